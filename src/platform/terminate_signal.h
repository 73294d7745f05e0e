// The endings of a run that come from outside, delivered to the event loop as calls of one
// handler, so that every one of them ends the run the same way instead of cutting it off where it
// stands:
// - the signals that ask a program to end: SIGTERM (a log-out, a shutdown, kill), SIGHUP (the
//   terminal that started it closed), SIGINT (Ctrl+C in that terminal) and SIGQUIT (Ctrl+\), and
//   every other signal whose default action would end the process without it being the program's
//   own fault: SIGXCPU (the limit of processor time), SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
//   SIGPROF, SIGPWR, SIGIO, SIGSTKFLT and the real-time signals; the signals of a fault (SIGABRT,
//   SIGSEGV, SIGBUS, SIGTRAP, SIGSYS, SIGFPE, SIGILL) only when another process sent them (a
//   fault of the process's own goes to the action there before, the default or the sanitizer's);
//   however many arrive, and in whatever order, the first one is the ending. A signal the run was started with "ignore" for (nohup) stays ignored. SIGXFSZ
//   (the limit of a file's size) and SIGPIPE end nothing: they are ignored, and the write that
//   passed the limit fails (EFBIG) as on a full disk;
// - the end of the session: the session manager's request to quit (a Quit event sent to the
//   application; the program itself never quits with its main window open);
// - the loss of the display connection: the X platform plugin reports it as a warning and ends the
//   process at once, with exit(); the handler is called from the warning, and from exit() when
//   the process ends another way while the handler is installed.
#pragma once

#include <functional>

enum class TRunEnd {
  Signal,        // one of the signals above
  SessionEnded,  // the session manager ended the session
  DisplayLost,   // the connection to the display is gone
};

// The exit status of each ending whose work was kept: 128 + the signal's number for a signal (as a
// shell reports a program the signal ended: 129 SIGHUP, 130 SIGINT, 131 SIGQUIT, 143 SIGTERM, 152
// SIGXCPU), 0 for the end of the session (the session asked, the program ended as asked), 1 for
// the loss of the display (the status the X libraries end a program with when its display goes
// away).
int RunEndStatus(TRunEnd How, int Signal);
// The exit status of any ending whose unsaved work could not be kept anywhere (EX_CANTCREAT: no
// recovery copy could be made); the error output says why.
constexpr int RunEndLostStatus = 73;

// The handler of the endings: How, and for a signal its number. It returns false when the ending
// is none of its business (a Quit event that the program's own close posted), true otherwise; it
// normally ends the process itself.
using TRunEndHandler = std::function<bool(TRunEnd How, int Signal)>;

// Installs the handler (a later call replaces it; null leaves the signals caught and ignored).
// False when the signals cannot be caught.
bool OnRunEnd(TRunEndHandler Handler);
// The signal that came first since the handler was installed, 0 when none.
int FirstEndSignal();

// The program's own close takes the ending away: the handler is taken out, and an exit() after it
// is the program's own end.
void ForgetRunEnd();

// Calls the handler with the same ending again in Ms (an ending that must wait for work under way).
void RepeatRunEnd(TRunEnd How, int Signal, int Ms);

// The run is ending (the request to end has come): from then on nothing may wait for an answer.
// The message service writes its messages to the error output instead of showing them, and a
// question asked then waits for the end of the run without an answer (WaitForRunEnd). Set by the
// window that takes the request; tests set it back.
void SetRunEnding(bool Ending);
bool RunEnding();

// A question the end of the run cut off: it answers nothing. The event loop runs here until the
// ending has ended the process; only when the run stops ending (tests) does it return.
void WaitForRunEnd();
// A question waits in WaitForRunEnd: the ending need not wait for the work under way to finish,
// since that work waits for an answer that never comes.
bool QuestionWaitsForRunEnd();
