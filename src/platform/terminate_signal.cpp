#include "platform/terminate_signal.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace {
// The signal handler only writes a byte; the event loop reads it and calls the handler.
int Pipe[2] = {-1, -1};
bool Ending = false;
std::function<void()>& Handler() {
  static std::function<void()> handler;
  return handler;
}

void SignalArrived(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(Pipe[1], &byte, 1);
  errno = saved;
}
}  // namespace

bool OnTerminateSignal(std::function<void()> handler) {
  Handler() = std::move(handler);
  if (Pipe[0] < 0) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, Pipe) != 0) return false;
    // The notifier lives as long as the process; the static keeps it reachable.
    static QSocketNotifier* notifier = nullptr;
    notifier = new QSocketNotifier(Pipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
      char bytes[16];
      while (read(Pipe[0], bytes, sizeof bytes) > 0) {}
      if (Handler()) Handler()();
    });
  }
  // Installed again on every call: someone may have put the default action back in between.
  struct sigaction action = {};
  action.sa_handler = SignalArrived;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(SIGTERM, &action, nullptr) == 0;
}

void SetRunEnding(bool Value) { Ending = Value; }
bool RunEnding() { return Ending; }
