// The changes of the page's text cells (platform/change_scope.h): the routines that write the
// cell table note each change with the table (&CharCodes); the window watches its own.
#pragma once

#include "platform/change_scope.h"

extern TChangeCounter TextCellChanges;
