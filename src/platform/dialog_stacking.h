// Modal windows above the windows that stay on top. The program keeps some windows on top of
// every other (Macro Text, Pen and Brush, the image files window, Transforms, and the main window
// when the user asks): a dialog that opened under one of them would leave the program waiting for
// an answer the user cannot see. One application-wide rule, not one per dialog: every modal
// window of the program (its own dialogs, file, font, colour and print dialogs, message boxes)
// that opens while one of the program's windows stays on top opens on top as well, and so above
// them; one that opens when none does opens as it was made.
#pragma once

class QWidget;

// Installs the rule for the running application (once; later calls do nothing): every modal
// window is placed by PlaceModalWindow as it is shown.
void KeepModalWindowsAboveOnTopWindows();
// Gives the modal window the stay-on-top hint while another window of the program stays on top,
// or takes back the one this gave it at an earlier showing (a window made to stay on top keeps
// its own). Called before a window is first shown (a message box), the hint is there when the
// system window is made; called as it is shown, the toolkit makes the system window anew with it
// before mapping it.
void PlaceModalWindow(QWidget* Modal);
