/*
 * Works out the resize frame's geometry in pixels: where its handles sit and which one a point
 * hits, how a drag from the mouse-down bounds moves the frame's edges, and the frame's size in
 * inches or centimetres.
 */
#include "helpers/drag_frame_geometry.h"

#include <algorithm>

#include "platform/numeric.h"

#include <cstdio>

TRect HandleRect(int Id, int W, int H) {
  const int s = HandleSize, hw = W / 2, hh = H / 2;
  switch (Id) {
    case 1: return TRect(0, 0, s, s);
    case 2: return TRect(W - s, 0, W, s);
    case 3: return TRect(W - s, H - s, W, H);
    case 4: return TRect(0, H - s, s, H);
    // Middle handles are 4 pixels along their edge, so W=40 puts the top-middle handle at x 18 to
    // 22.
    case 5: return TRect(hw - 2, 0, hw + 2, s);
    case 6: return TRect(W - s, hh - 2, W, hh + 2);
    case 7: return TRect(hw - 2, H - s, hw + 2, H);
    case 8: return TRect(0, hh - 2, s, hh + 2);
    default: return TRect();
  }
}

int HandleAt(int X, int Y, int Width, int Height) {
  for (int id = 1; id <= 8; ++id)
    if (HandleRect(id, Width, Height).Contains(TPoint(X, Y))) return id;
  return 0;
}

TRect DraggedFrame(int Handle, const TRect& Start, int DX, int DY) {
  TRect r = Start;
  switch (Handle) {
    case 0: r = TRect(Start.Left + DX, Start.Top + DY, Start.Right + DX, Start.Bottom + DY); break;
    case 1: r.Left += DX, r.Top += DY; break;
    case 2: r.Top += DY, r.Right += DX; break;
    case 3: r.Right += DX, r.Bottom += DY; break;
    case 4: r.Left += DX, r.Bottom += DY; break;
    case 5: r.Top += DY; break;
    case 6: r.Right += DX; break;
    case 7: r.Bottom += DY; break;
    case 8: r.Left += DX; break;
    default: break;
  }
  // A drag never makes the frame smaller than MinFrameSize, nor larger than it was when it was
  // smaller than that already: a small object moved, or pressed and let go, keeps its size.
  const int width = std::min(MinFrameSize, Start.Width()), height = std::min(MinFrameSize, Start.Height());
  // Only Right and Bottom are corrected, so Left and Top stay where the pointer put them.
  if (r.Width() < width) r.Right = r.Left + width;
  if (r.Height() < height) r.Bottom = r.Top + height;
  return r;
}

std::string FrameSizeReadout(int Width, int Height, bool Metric, int PixelsPerInch) {
  const double f = Metric ? 2.54 : 1.0;
  // A PixelsPerInch of 0 or less falls back to 96. At 96, 192 pixels reads 2.00 inches, or 5.08
  // when Metric.
  const double p = PixelsPerInch > 0 ? PixelsPerInch : 96;
  return "W/H = " + FormatFixed(Width * f / p, 2) + " : " + FormatFixed(Height * f / p, 2);
}
