// The changes of the page's figures (platform/change_scope.h): the engine notes each change of
// its list and figures with itself; the window watches the engine it shows.
#pragma once

#include "platform/change_scope.h"

extern TChangeCounter FigureChanges;
