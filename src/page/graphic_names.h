// Names of image objects for the user: the display name of a graphic's class, and the bounds of
// an object after a quarter-turn command.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/win_types.h"

class TGraphic;

// "Metafile Image", "PNG Image", "Bitmap Image", "JPeg Image", "ZQV Image" (the program's own
// GIF class), "GIF Image", or "Unknown Graphics Format" for none or any other class.
void GraphicClassName(const TGraphic* Graphic, std::string& Name);
// The bounds of an object turned by the rotate submenu's item Position (0 a quarter turn, 1 a half
// turn, 2 three quarters): the size is swapped for quarter turns; the corner stays.
TRect QuarterTurnedBounds(const TRect& Bounds, int Position);
// The one message for a picture that failed to load, as a picture or as an image object, with the
// reader's reason (an error's text) on the next line when there is one.
std::string PictureLoadFailedText(const std::string& FileName, const std::string& Reason = {});
// A reader's reason for a picture that failed to load, as the user reads it: without the blank
// lines some readers add, the codec's error numbers or a library's own type names.
std::string PictureProblemText(const std::string& Reason);
// The one message for the pictures of a page that failed to load in one pass (a document's
// pictures, pastes and image objects as it opens): each file named with its reason, the first
// MostListedPictures of them, and that they stay in the document.
using TUnloadedPicture = std::pair<std::string, std::string>;  // file name, reason
constexpr size_t MostListedPictures = 10;
std::string PicturesLoadFailedText(const std::vector<TUnloadedPicture>& Files);
