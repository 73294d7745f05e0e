// What the raster canvas keeps from one repaint for the next.
#pragma once

#include <cstddef>

// Per thread, the canvas keeps pictures converted to its drawing format, stretched pictures, the
// masks QPainter made, and the coverage of shape calls and of texts, so that a repaint of an
// unchanged page only puts down pixels. Each store has a byte budget (a new entry that would pass
// it drops what was not drawn since the last trim, then everything). TrimDrawCaches drops every
// entry not drawn since the trim before: the page calls it after each composition, so that the
// stores hold what the page on screen needs, not what earlier zoom levels, places and figures did.
void TrimDrawCaches();

// The bytes each store holds (DrawCacheSizes) or may hold (DrawCacheBudgets).
struct TDrawCacheSizes {
  size_t ConvertedPictures = 0, ScaledPictures = 0, Masks = 0, ShapeCoverage = 0, Texts = 0;
  size_t Total() const { return ConvertedPictures + ScaledPictures + Masks + ShapeCoverage + Texts; }
};
TDrawCacheSizes DrawCacheSizes();
TDrawCacheSizes DrawCacheBudgets();
