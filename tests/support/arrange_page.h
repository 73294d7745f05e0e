// Tests that arrange their page by calling the page's routines (not through a door of the window)
// do what a load does: they put a page up. ArrangePage runs the arrangement in a change scope of
// that kind, so that the check of changes made outside every scope (which fails a test) finds
// only the doors that forget theirs.
#pragma once

#include "platform/change_scope.h"

template <class TArrange>
void ArrangePage(TArrange&& Arrange) {
  TChangeScope load(TChangeKind::Load);
  Arrange();
}
