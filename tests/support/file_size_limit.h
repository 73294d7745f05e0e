// A file-size limit standing in for a full disk (also for root): while the scope lives, no file of
// the process grows past Room bytes and a write past it fails with EFBIG instead of raising
// SIGXFSZ. The limit and the signal's handling are put back when the scope ends.
#pragma once

#include <sys/resource.h>

#include <csignal>

class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t Room) {
    getrlimit(RLIMIT_FSIZE, &Saved);
    Previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = Saved;
    small.rlim_cur = Room;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &Saved);
    std::signal(SIGXFSZ, Previous);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
  struct rlimit Saved {};
  void (*Previous)(int) = nullptr;
};
