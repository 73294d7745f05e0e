// What the raster canvas keeps from one repaint for the next.
#pragma once

#include <QImage>
#include <cstddef>

#include "platform/shared_bytes.h"

// Per thread, the canvas keeps pictures converted to its drawing format, stretched pictures, the
// masks QPainter made, and the coverage of shape calls and of texts, so that a repaint of an
// unchanged page only puts down pixels. Each store has a byte budget (a new entry that would pass
// it drops what was not drawn since the last trim, then everything). TrimDrawCaches drops every
// entry not drawn since the trim before: the page calls it after each composition, so that the
// stores hold what the page on screen needs, not what earlier zoom levels, places and figures did.
void TrimDrawCaches();

// The bytes each store holds (DrawCacheSizes) or may hold (DrawCacheBudgets).
struct TDrawCacheSizes {
  size_t ConvertedPictures = 0, ScaledPictures = 0, Masks = 0, ShapeCoverage = 0, Texts = 0, PlayedBitmaps = 0;
  size_t Total() const { return ConvertedPictures + ScaledPictures + Masks + ShapeCoverage + Texts + PlayedBitmaps; }
};
TDrawCacheSizes DrawCacheSizes();
TDrawCacheSizes DrawCacheBudgets();

// The bitmaps of a metafile's records as a raster canvas draws them: the pixels the canvas would
// pick from the bitmap for the drawn rectangle (never more than the bitmap holds, never more than
// that rectangle), found by the records' buffer, the record's offset in it and the size made. Every
// copy of a picture shares its records, so the copies drawn at one size share one entry; an entry
// whose records are gone is never found again and goes at the next trim. A null image: not kept.
QImage FindPlayedBitmap(const TSharedBytes& records, size_t offset, int width, int height);
void KeepPlayedBitmap(const TSharedBytes& records, size_t offset, const QImage& image);
