// The windows that live for the whole run, created in their fixed order after the special-font
// check: the main window, then the dialogs the page state reads.
#pragma once

class TForm1;

TForm1* CreateStartupWindows();
// Frees them again (tests, and the end of the run).
void FreeStartupWindows();
// The start once the windows exist: the endings from outside (signals, the end of the session,
// the loss of the display) are taken, the splash and the tip of the day show, the pages that ended runs left
// unsaved are offered, and the file named on the command line (FileArgument, the bytes the system
// gave; null for none) opens.
void StartRun(TForm1* form, const char* FileArgument);
// The run: the start, then the event loop until the window closes (an ending from outside ends
// the process itself, with its own status). Returns the exit code.
int RunEditor(TForm1* form, const char* FileArgument);
// The part of RunEditor after the start.
int RunEventLoop(TForm1* form);
