// The changes of the page's pictures, pastes and image objects (platform/change_scope.h), noted
// with their tables (&Pictures, &Pastes, &ImageRecs) where they are changed; the window watches
// its own.
#pragma once

#include "platform/change_scope.h"

extern TChangeCounter PictureChanges;
extern TChangeCounter PasteChanges;
extern TChangeCounter ImageObjectChanges;
