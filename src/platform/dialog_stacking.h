// Windows of the program above its windows that stay on top. The program keeps some windows on
// top of every other (Macro Text, Pen and Brush, the image files window, Transforms, and the main
// window when the user asks): a dialog that opened under one of them would leave the program
// waiting for an answer the user cannot see, and a modeless one (Settings > Permissions, Paste
// Special, Page Settings, About, Information) would make its command look dead. One
// application-wide rule, not one per dialog: every window of the program that opens over another
// of its windows (its own dialogs, modal or not, file, font, colour and print dialogs, message
// boxes) and opens while one of the program's windows stays on top opens on top as well, and so
// above them; one that opens when none does opens as it was made. A window that stays on top and
// opens over such windows shown already takes them into its layer (a click brings each back in
// front of it), and when the last window that stays on top by itself is gone they take back the
// hint the rule gave them. The main window is not one of them: the windows that stay on top stay
// above it.
#pragma once

class QWidget;

// Installs the rule for the running application (once; later calls do nothing): every window it
// applies to is placed by PlaceModalWindow as it is shown, and when it closes while it has the
// keyboard, the keyboard goes back to the window the user worked in (a modal window still open,
// else the window it opened over), with or without a window manager.
void KeepModalWindowsAboveOnTopWindows();
// Gives the window (a modal one, or any window of the program over another) the stay-on-top hint
// while another window of the program stays on top, or takes back the one this gave it at an
// earlier showing (a window made to stay on top keeps its own). Called before a window is first
// shown (a message box), the hint is there when the system window is made; called as it is shown,
// the toolkit makes the system window anew with it before mapping it.
void PlaceModalWindow(QWidget* Modal);
// Makes a window shown (the main window) stay on top, or stay on top no more, in the system
// window it has: the program's other windows keep theirs, follow the rule above as when the window
// is shown or hidden, and stay in front of it, the active one in front.
void SetStaysOnTop(QWidget* Window, bool On);
// A window's command while the window is open: the window comes back (from minimized too) in
// front of the program's windows, active.
void BringToFront(QWidget* Window);
