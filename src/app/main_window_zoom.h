// The page view while zoomed and scrolled: the helpers of the Zoom menu's handlers.
#pragma once

#include <QPoint>

class TForm1;

// The point the user zooms at, kept in its place in the view: where it lies in the view and where
// in the drawing shown (as fractions of the zoomed page's width and height).
struct TZoomAnchor {
  QPoint View;
  double FractionX = 0, FractionY = 0;
  bool Valid = false;
};
// The reference square when it is in view, otherwise the middle of the page shown.
TZoomAnchor ZoomAnchorInView(TForm1& Form);
// The page image holds the whole zoomed page (up to a size limit), the scroll bars reach it, and
// the anchor's point lies under the anchor again.
void FitPageImageToZoom(TForm1& Form, const TZoomAnchor& Anchor);
// Ticks the Zoom In item of the level in use; the level the settings ticked becomes the toggle's.
void TickZoomInUse(TForm1& Form);
// Ticks the item of the toggle's level (what the settings keep for the next run).
void TickZoomToggleLevel(TForm1& Form);
// The text caret follows the page when it scrolls.
void KeepCaretOnScroll(TForm1& Form);
