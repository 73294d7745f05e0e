#include "platform/terminate_signal.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {
// The signal handler only writes a byte; the event loop reads it and calls the handler.
int Pipe[2] = {-1, -1};
volatile sig_atomic_t FirstSignal = 0;
bool Ending = false;
int Waiting = 0;      // questions waiting in WaitForRunEnd
bool InHandler = false;  // the handler is running: an ending that comes meanwhile is the same one
// Every signal whose default action ends the process and that is no fault of the program's own
// (those, SIGSEGV and its kind, leave nothing sound to keep): the requests to end, the limits of
// the processor time, the timers and the user signals, the power's failure, input ready.
constexpr int EndSignals[] = {SIGTERM, SIGHUP,  SIGINT, SIGQUIT,   SIGXCPU, SIGUSR1, SIGUSR2,
                              SIGALRM, SIGVTALRM, SIGPROF, SIGPWR, SIGIO,   SIGSTKFLT};
// The signals of a fault: the program's own fault keeps its default (a core, the sanitizer's
// report); the same signal sent by another process (kill -SEGV) is a request to end like the others.
constexpr int FaultSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGTRAP, SIGSYS, SIGFPE, SIGILL};

// The ending signals of this system: the fixed ones and the real-time ones (SIGRTMIN..SIGRTMAX,
// those the C library keeps for itself below SIGRTMIN left out; Qt uses none of them).
std::vector<int> EndingSignals() {
  std::vector<int> all(std::begin(EndSignals), std::end(EndSignals));
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) all.push_back(s);
  return all;
}

// The signals the run was started with "ignore" for (nohup, a shell's trap '' SIGNAL): they stay
// ignored, as whoever started the program asked. Read before main, before anyone changed them.
struct TInheritedIgnores {
  sigset_t Set;
  TInheritedIgnores() {
    sigemptyset(&Set);
    for (const int s : EndingSignals()) {
      struct sigaction now = {};
      if (sigaction(s, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) sigaddset(&Set, s);
    }
    for (const int s : FaultSignals) {
      struct sigaction now = {};
      if (sigaction(s, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) sigaddset(&Set, s);
    }
    // From the first moment of the run: no write past a file-size limit ends it.
    signal(SIGXFSZ, SIG_IGN);
  }
};
const TInheritedIgnores InheritedIgnores;

TRunEndHandler& Handler() {
  static TRunEndHandler handler;
  return handler;
}

// Calls the handler once at a time; false when there is none or it declined.
bool CallHandler(TRunEnd How, int Signal) {
  if (!Handler() || InHandler) return false;
  InHandler = true;
  const TRunEndHandler handler = Handler();  // the handler may replace itself
  const bool taken = handler(How, Signal);
  InHandler = false;
  return taken;
}

void SignalArrived(int Signal) {
  const int saved = errno;
  if (FirstSignal == 0) FirstSignal = Signal;
  const char byte = char(Signal);
  [[maybe_unused]] const ssize_t n = write(Pipe[1], &byte, 1);
  errno = saved;
}

// The action each fault signal had before ours (the default, or the sanitizer's handler): a fault
// of the program's own goes there.
struct sigaction FaultActions[NSIG];

void FaultArrived(int Signal, siginfo_t* Info, void* Context) {
  // Sent by another process (kill, sigqueue, tkill from outside): a request to end.
  if (Info && Info->si_code <= 0 && Info->si_pid != getpid()) {
    SignalArrived(Signal);
    return;
  }
  // A fault of this process, or its own abort() or raise(): nothing here is sound any more, so
  // nothing is written; the signal goes where it went before, as if it had never been caught.
  const struct sigaction& before = FaultActions[Signal];
  sigaction(Signal, &before, nullptr);
  if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction) {
    before.sa_sigaction(Signal, Info, Context);
  } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN && before.sa_handler) {
    before.sa_handler(Signal);
  } else {
    // Held until this handler returns, then the default action ends the process (with a core
    // where cores are made); a fault instruction would fault again anyway.
    raise(Signal);
  }
}

// The session manager's request to quit comes as a Quit event to the application.
class TQuitFilter : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Quit && Watched == QCoreApplication::instance())
      return CallHandler(TRunEnd::SessionEnded, 0);
    return false;
  }
};

// The X platform plugin's words right before it ends the process for a display that went away
// (both of its ways of finding out: the connection's error, and the X library's input/output
// error).
QtMessageHandler PreviousMessages = nullptr;
void WatchMessages(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
  if (PreviousMessages) PreviousMessages(Type, Context, Text);
  if (Type == QtWarningMsg && Text.startsWith(QLatin1String("The X11 connection broke")) &&
      QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
    CallHandler(TRunEnd::DisplayLost, 0);
}

// exit() while the handler is installed: the platform plugin ended the process in a way it did not
// tell. The last moment the work can be kept.
void AtExit() { CallHandler(TRunEnd::DisplayLost, 0); }
}  // namespace

int RunEndStatus(TRunEnd How, int Signal) {
  switch (How) {
    case TRunEnd::Signal: return 128 + Signal;
    case TRunEnd::SessionEnded: return 0;
    case TRunEnd::DisplayLost: return 1;
  }
  return 1;
}

bool OnRunEnd(TRunEndHandler NewHandler) {
  Handler() = std::move(NewHandler);
  FirstSignal = 0;
  if (Pipe[0] < 0) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, Pipe) != 0) return false;
    // The notifier lives as long as the process; the static keeps it reachable.
    static QSocketNotifier* notifier = nullptr;
    notifier = new QSocketNotifier(Pipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
      char bytes[16];
      while (read(Pipe[0], bytes, sizeof bytes) > 0) {}
      // However many signals came, the first one is the ending.
      if (FirstSignal != 0) CallHandler(TRunEnd::Signal, FirstSignal);
    });
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(new TQuitFilter(notifier));
    PreviousMessages = qInstallMessageHandler(WatchMessages);
    std::atexit(AtExit);
  }
  // Installed again on every call: someone may have put the default action back in between. Each
  // signal is held while the handler of another runs.
  struct sigaction action = {};
  action.sa_handler = SignalArrived;
  sigemptyset(&action.sa_mask);
  const std::vector<int> ending = EndingSignals();
  for (const int s : ending) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;
  bool installed = true;
  for (const int s : ending)
    if (!sigismember(&InheritedIgnores.Set, s)) installed = sigaction(s, &action, nullptr) == 0 && installed;
  // The fault signals: on the alternate stack where there is one (a stack that overflowed), the
  // action before ours kept for the program's own faults.
  struct sigaction fault = action;
  fault.sa_handler = nullptr;
  fault.sa_sigaction = FaultArrived;
  fault.sa_flags = SA_RESTART | SA_SIGINFO | SA_ONSTACK;
  for (const int s : FaultSignals) {
    if (sigismember(&InheritedIgnores.Set, s)) continue;
    struct sigaction now = {};
    if (sigaction(s, nullptr, &now) != 0) {
      installed = false;
      continue;
    }
    if (!((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == FaultArrived)) FaultActions[s] = now;
    installed = sigaction(s, &fault, nullptr) == 0 && installed;
  }
  // A limit of the file size ends no run: a write past it fails (EFBIG) as on a full disk, and the
  // writer says so and keeps what it replaces. A write to a pipe or socket nobody reads fails
  // likewise (EPIPE) instead of ending the run.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  return installed;
}

int FirstEndSignal() { return FirstSignal; }

void ForgetRunEnd() { Handler() = nullptr; }

void SetRunEnding(bool Value) { Ending = Value; }
bool RunEnding() { return Ending; }

void RepeatRunEnd(TRunEnd How, int Signal, int Ms) {
  QTimer::singleShot(Ms, QCoreApplication::instance(), [How, Signal] { CallHandler(How, Signal); });
}

void WaitForRunEnd() {
  // The ending's own work (which asks nothing) is not waited for by itself.
  if (InHandler) return;
  ++Waiting;
  while (RunEnding()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  --Waiting;
}

bool QuestionWaitsForRunEnd() { return Waiting > 0; }
