/*
 * Scopes nest as a count of open ones plus the innermost kind; each Open hands back the kind it
 * replaced, so scopes must close in the reverse order they opened. A change reported outside every
 * scope is printed to standard error and kept, up to a cap, until TakeChangeFaults returns the
 * list and empties it.
 */
#include "platform/change_scope.h"

#include <cstdio>
#include <utility>

namespace {
int OpenScopes = 0;
TChangeKind InnermostKind = TChangeKind::Edit;
std::vector<std::string> Faults;
// A door that faults on every repaint must not grow the list for the length of a run.
constexpr size_t MaxFaults = 100;
}  // namespace

// With no scope open the kind handed back is Edit.
TChangeKind TChangeScope::Open(TChangeKind Kind) {
  ++OpenScopes;
  return std::exchange(InnermostKind, Kind);
}

void TChangeScope::Close(TChangeKind Outer) {
  --OpenScopes;
  InnermostKind = Outer;
}

bool TChangeScope::AnyOpen() { return OpenScopes > 0; }

TChangeKind TChangeScope::Innermost() { return InnermostKind; }

bool ChangeCheckEnabled() {
#ifdef KV_CHANGE_CHECK
  return true;
#else
  return false;
#endif
}

void TChangeCounter::ReportChangeOutsideScope(const char* Part, const char* File, unsigned Line, const char* Function) {
  if (!ChangeCheckEnabled()) return;
  std::string text = std::string("The page's ") + Part + " changed outside a change scope, in " + Function + " (" +
                     File + ":" + std::to_string(Line) + ")";
  std::fprintf(stderr, "%s\n", text.c_str());
  // Past the cap a fault is still printed but no longer kept.
  if (Faults.size() < MaxFaults) Faults.push_back(std::move(text));
}

std::vector<std::string> TakeChangeFaults() { return std::exchange(Faults, {}); }
