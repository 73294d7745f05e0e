/*
 * Plays a GIF picture's frames onto a rectangle of a canvas, or, with no canvas, only steps the
 * picture's shown frame. The constructor links the painter to its picture. When any frame uses
 * disposal 2 or 3, or the options ask for a restore on each loop, it also copies the canvas area
 * into off-screen bitmaps. Resume does all the work: after Begin resets the pass state, each call
 * paints frames until it must wait or ends. A threaded painter then returns and its single-shot
 * timer calls Resume again, while an inline painter sleeps in InlineWait. Finish fires the end
 * event, reports a kept error, unlinks the painter and frees its buffers, and the painter then
 * deletes itself from Start, its timer, Stop or Execute.
 */
#include "helpers/gif_painter.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

#include "platform/canvas.h"
#include "platform/numeric.h"
#include "platform/process_messages.h"

TGIFPainter::TGIFPainter(TGIFImage* image, TCanvas* canvas, TGIFDrawOptions drawOptions, const TRect& rect,
                         TGIFAnimationPainter** painterRef)
    : Canvas(canvas),
      Rect(rect),
      DrawOptions(drawOptions),
      AnimationSpeed(image->AnimationSpeed),
      PainterRef(painterRef) {
  // The caller's slot is pointed at this painter. DoOnTerminate clears it only while it still
  // names this painter, so a newer painter stored there is left alone.
  Image = image;
  if (PainterRef) *PainterRef = this;
  Image->Painters.push_back(this);
  OnPaintStart = Image->OnPaintStart;
  OnFramePaint = Image->OnFramePaint;
  OnFramePainted = Image->OnFramePainted;
  OnLoopRestart = Image->OnLoopRestart;
  OnPaintEnd = Image->OnPaintEnd;

  // The background comes from the picture's own colour if it is set. Otherwise it is the window
  // colour when the header has no global colour map, or else the header's background entry.
  if (Image->BackgroundColor != clNone)
    BackgroundColor = ColorToRGB(Image->BackgroundColor);
  else if (Image->Header.ColorMap.Count == 0)
    BackgroundColor = ColorToRGB(clWindow);
  else
    BackgroundColor = Image->Header.BackgroundColor();

  // The restore-on-loop option alone already asks for background restoring. The scan adds disposal
  // 2 (restore to background) and disposal 3 (restore previous) from every frame's graphic control
  // extension.
  bool restoreBackground = DrawOptions & gdoRestoreOnLoop, restorePrevious = false;
  for (TGIFSubImage* f : Image->Images.Items())
    for (TGIFExtension* e : f->Extensions.Items)
      if (auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(e)) {
        if (gce->Disposal() == 2) restoreBackground = true;
        if (gce->Disposal() == 3) restorePrevious = true;
      }
  // A painter on no canvas only steps through the frames (the picture draws the one it shows).
  if (!Canvas) return;
  // The sizes are clamped to at least 1 so no bitmap is zero-sized; an empty Rect gives 1x1
  // buffers.
  const int w = std::max(Rect.Width(), 1), h = std::max(Rect.Height(), 1);
  // For transparent drawing, the canvas under Rect is captured before any frame is drawn.
  // RestoreBackground copies from it, so disposal 2 reveals what was there instead of a flat fill.
  if (restoreBackground && (DrawOptions & gdoTransparent)) {
    Background = std::make_unique<TBitmap>(w, h, pf24bit);
    GIFCanvasDrawImage(Background->Canvas(), TRect(0, 0, w, h), GIFCanvasCopyRect(*Canvas, Rect));
  }
  // BackupBuffer holds the composed picture and FrameBuffer is scratch space for disposal-3
  // frames. Resume uses DoPaintFrame only while BackupBuffer exists, and DoPaint otherwise.
  if (restoreBackground || restorePrevious) {
    BackupBuffer = std::make_unique<TBitmap>(w, h, pf24bit);
    GIFCanvasDrawImage(BackupBuffer->Canvas(), TRect(0, 0, w, h), GIFCanvasCopyRect(*Canvas, Rect));
    FrameBuffer = std::make_unique<TBitmap>(w, h, pf24bit);
    GIFCanvasFillRect(FrameBuffer->Canvas(), TRect(0, 0, w, h), BackgroundColor);
  }
}

void RegisterGIFPainter() {
  SetGIFPainterMaker([](TGIFImage* image, TCanvas* canvas, TGIFDrawOptions drawOptions, const TRect& rect,
                        TGIFAnimationPainter** painterRef) -> TGIFAnimationPainter* {
    return new TGIFPainter(image, canvas, drawOptions, rect, painterRef);
  });
}

// DoOnTerminate can run twice, once from Finish and once here. The second time Image is null, so
// only the already-empty pointers are reset.
TGIFPainter::~TGIFPainter() { DoOnTerminate(); }

void TGIFPainter::DoOnTerminate() {
  if (Image) {
    if (PainterRef && *PainterRef == this) *PainterRef = nullptr;
    std::erase(Image->Painters, this);
    Image = nullptr;
  }
  Timer.reset();
  BackupBuffer.reset();
  FrameBuffer.reset();
  Background.reset();
}

void TGIFPainter::FireEvent(const TGIFNotify& handler) {
  if (handler && !TerminatedFlag) handler(this);
}

// An inline painter does nothing here. Each timeout of the single-shot timer sets WaitDone so that
// Resume skips the wait that already passed. Nothing touches the painter after `delete this`.
void TGIFPainter::Start() {
  if (!Threaded()) return;
  Timer = std::make_unique<QTimer>();
  Timer->setSingleShot(true);
  QObject::connect(Timer.get(), &QTimer::timeout, [this] {
    WaitDone = true;
    Resume();
    if (Finished) delete this;
  });
  // PendingDelay starts at 0 for a threaded painter, so its first frame is painted right away.
  Resume();
  if (Finished) delete this;
}

// While Resume is running, for example when a painter event handler calls Stop, only the flag is
// set, and the loop finishes and frees the painter on its way out. A painter that has not begun is
// never freed here.
void TGIFPainter::Stop() {
  TerminatedFlag = true;
  if (Threaded() && !Running && !Finished && Begun) {
    // Between steps: end now.
    if (Timer) Timer->stop();
    Finish();
    delete this;
  }
}

void TGIFPainter::Execute() {
  Resume();
  // The exception is copied out first because it lives in the painter being deleted.
  std::exception_ptr kept = KeptException;
  delete this;
  if (kept) std::rethrow_exception(kept);
}

// A delay of 0, or no graphic control extension, gives DefaultDelay. The cap for inline painters
// limits how long a blocking Draw can wait on one frame.
int TGIFPainter::FrameDelay(const TGIFSubImage& frame, bool threaded) {
  int delay = DefaultDelay;
  if (frame.GraphicControlExtension && frame.GraphicControlExtension->Delay() > 0) {
    delay = std::max<int>(frame.GraphicControlExtension->Delay(), MinimumDelay);
    if (!threaded) delay = std::min(delay, MaximumDelay);
  }
  return delay;
}

// The base, in milliseconds, is scaled by 100/speed: a base of 100 at speed 200 gives 50, and at
// speed 50 gives 200. The range check keeps base*100 inside 32 bits for MulDiv. A late frame can
// make the base negative, and Resume treats that as no wait.
qint64 TGIFPainter::WaitTime(int delay, int speed, qint64 overrun) {
  const qint64 base = qint64(delay) * DelayUnit - overrun / 2;
  if (speed <= 0 || base > INT32_MAX / 100 || base < INT32_MIN / 100) return qint64(MaximumDelay) * DelayUnit;
  return MulDiv(int32_t(base), 100, speed);
}

void TGIFPainter::Begin() {
  Begun = true;
  Clock.start();
  // The canvas image is recorded so that DoPaintFrame can stop the painter if the canvas is given
  // another image.
  if ((DrawOptions & gdoCheckCanvas) && Canvas) CanvasHandle = Canvas->Image();
  ActiveImage = 0;
  FireEvent(OnPaintStart);
  Painted = false;
  LoopCount = 1;
  LoopStart = 0;
  LoopMet = false;
  // An inline painter waits one delay unit before its first frame; a threaded painter paints it at
  // once.
  PendingDelay = Threaded() ? 0 : 1;
  PreviousDisposal = 1;
  LastTime = Clock.elapsed();
  DelayError = 0;
  InPass = false;
  FirstPass = true;
}

// Sleeping in slices of at most 100 ms with events processed in between keeps the program
// responsive and lets Stop end the wait early. The time left is measured again after each slice.
void TGIFPainter::InlineWait(int ms) {
  if (ms < 1) ms = 1;
  QElapsedTimer t;
  t.start();
  qint64 left = ms;
  while (left > 0 && !TerminatedFlag) {
    QThread::msleep(unsigned(std::min<qint64>(left, 100)));
    ProcessMessages();
    left = ms - t.elapsed();
  }
}

void TGIFPainter::Resume() {
  Running = true;
  try {
    if (!Begun) Begin();
    for (;;) {
      if (TerminatedFlag || !Image) break;
      // Passes after the first restart at LoopStart, the frame that carried the loop extension,
      // rather than at frame 0.
      if (!InPass) {
        if (!FirstPass) {
          ActiveImage = LoopStart;
          if (Painted) FireEvent(OnLoopRestart);
        }
        FirstPass = false;
        InPass = true;
      }
      // An empty frame ends the pass, so any frames after it in that pass are never shown.
      bool endPass = ActiveImage >= Image->Images.Count() || TerminatedFlag;
      TGIFSubImage* frame = endPass ? nullptr : Image->Images[ActiveImage];
      if (frame && frame->Empty()) endPass = true;
      if (!endPass) {
        // The wait here is the previous frame's delay, taken before this frame is drawn.
        if (PendingDelay > 0 && !WaitDone) {
          frame->GetBitmap();  // rendering falls inside the wait
          const qint64 now = Clock.elapsed();
          qint64 wait;
          bool frozen = false;
          if (AnimationSpeed > 0) {
            // The overrun is how much longer the last step took than the wait planned for it. For
            // example, a planned 100 ms wait that took 130 ms shortens the next base by 15 ms.
            // DelayError keeps this wait so the next step can measure against it.
            wait = WaitTime(PendingDelay, AnimationSpeed, now - LastTime - DelayError);
            DelayError = wait;
          } else if (Threaded()) {
            // Speed 0 freezes the animation until it is stopped; a negative speed plays without delays.
            frozen = AnimationSpeed == 0;
            // A negative speed reaches the zero-length timer below.
            wait = -1;
          } else {
            wait = int64_t(MaximumDelay) * DelayUnit;
          }
          LastTime = now;
          if (Threaded()) {
            if (frozen) {
              Running = false;
              return;  // frozen until stopped
            }
            if (wait > 0 || AnimationSpeed == 0) {
              // The interval is clamped to the int range QTimer takes.
              Timer->start(int(std::min<qint64>(wait, INT32_MAX)));
              Running = false;
              return;
            }
            // No wait left: go on from the event loop so that the program stays responsive.
            Timer->start(0);
            Running = false;
            return;
          }
          InlineWait(int(std::min<qint64>(wait, INT32_MAX)));
        }
        // Cleared so that the next frame waits again.
        WaitDone = false;
        if (TerminatedFlag) break;
        FireEvent(OnFramePaint);
        // A handler may stop the painter or detach the picture, so both are checked again.
        if (TerminatedFlag || !Image) break;
        // A frame without a graphic control extension counts as disposal 1. Only the first loop
        // extension met sets the loop count and start.
        Disposal = 1;
        for (TGIFExtension* e : frame->Extensions.Items) {
          if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(e)) {
            if (!LoopMet) {
              LoopMet = true;
              // Endless only in a painter of its own: a painter drawing inside the call would never
              // return to its caller.
              LoopCount = ((loop->Loops == 0 || (DrawOptions & gdoLoopForever)) && Threaded()) ? -1 : loop->Loops;
              LoopStart = ActiveImage;
            }
          } else if (auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(e)) {
            Disposal = gce->Disposal();
          }
        }
        if (BackupBuffer)
          DoPaintFrame();
        else
          DoPaint();
        // DoPaintFrame's disposal-3 branch reads PreviousDisposal.
        PreviousDisposal = Disposal;
        if (TerminatedFlag) break;
        // This frame's delay is waited before the next frame.
        PendingDelay = FrameDelay(*frame, Threaded());
        const int shown = ActiveImage;
        FireEvent(OnFramePainted);
        if (TerminatedFlag || !Image) break;
        // If the OnFramePainted handler moved ActiveImage, play goes on from there instead of
        // advancing.
        if (ActiveImage == shown) ++ActiveImage;
        // Without animation only the first drawable frame is painted, and play then stops.
        if (!(DrawOptions & gdoAnimate)) endPass = true;
        if (!endPass) {
          if (Threaded()) {
            // One frame per step: the next one follows from the event loop.
            if (PendingDelay <= 0) {
              Timer->start(0);
              Running = false;
              return;
            }
          }
          // With a delay pending, the wait step at the top starts the timer and returns.
          continue;
        }
      }
      // End of a pass.
      if (LoopCount > 0) --LoopCount;
      InPass = false;
      if ((DrawOptions & gdoAnimate) && (DrawOptions & gdoLoop) && (LoopCount != 0 || (DrawOptions & gdoLoopForever)) &&
          !TerminatedFlag)
        continue;
      break;
    }
  } catch (...) {
    TerminatedFlag = true;
    KeptException = std::current_exception();
  }
  Running = false;
  Finish();
}

void TGIFPainter::Finish() {
  // The Finished flag makes Finish run only once. OnPaintEnd is called directly rather than
  // through FireEvent, so it fires even after Stop.
  if (Finished) return;
  Finished = true;
  ActiveImage = -1;
  if (OnPaintEnd) {
    try {
      OnPaintEnd(this);
    } catch (...) {
      // An earlier error from the run takes precedence over one from the end handler.
      if (!KeptException) KeptException = std::current_exception();
    }
  }
  // An inline painter keeps the exception for Execute to rethrow.
  if (KeptException && Threaded() && Image) {
    // A timer painter has no caller to receive its error: it goes to the picture's warnings.
    try {
      std::rethrow_exception(KeptException);
    } catch (const std::exception& e) {
      Image->Warning(this, 2, e.what());
    } catch (...) {
      Image->Warning(this, 2, "Animation stopped by an error");
    }
    KeptException = nullptr;
  }
  DoOnTerminate();
}

// Scales the frame's place on the logical screen into area. For a 100x50 image, area
// (10,10,210,110) and a 30x20 frame at (20,10), the result is (50,30,110,70).
TRect TGIFPainter::FrameArea(TGIFSubImage& frame, const TRect& area) const {
  const int iw = std::max(Image->Width(), 1), ih = std::max(Image->Height(), 1);
  const int rw = area.Width(), rh = area.Height();
  return TRect(MulDiv(frame.Left(), rw, iw) + area.Left, MulDiv(frame.Top(), rh, ih) + area.Top,
               MulDiv(frame.Left() + frame.Width(), rw, iw) + area.Left,
               MulDiv(frame.Top() + frame.Height(), rh, ih) + area.Top);
}

void TGIFPainter::DoPaint() {
  if (TerminatedFlag || !Image) return;
  if (Canvas)
    Image->Images[ActiveImage]->StretchDraw(*Canvas, Rect, DrawOptions & gdoTransparent, DrawOptions & gdoTile);
  else
    Image->ShownFrame = ActiveImage;
  Painted = true;
  // gdoDirect suppresses the picture's change notice.
  if (!(DrawOptions & gdoDirect)) Image->Changed(this);
}

// Clears the current frame's area in BackupBuffer, filling it with BackgroundColor or copying from
// the captured Background. When tiled, one cell is cleared per image-sized tile.
void TGIFPainter::RestoreBackground(const TRect& area) {
  TGIFSubImage& frame = *Image->Images[ActiveImage];
  TCanvas& buffer = BackupBuffer->Canvas();
  const int iw = std::max(Image->Width(), 1), ih = std::max(Image->Height(), 1);
  auto forEachTile = [&](auto&& fn) {
    for (int x = area.Left + frame.Left(); x < area.Right; x += iw)
      for (int y = area.Top + frame.Top(); y < area.Bottom; y += ih)
        fn(TRect(x, y, x + frame.Width(), y + frame.Height()));
  };
  const bool tile = DrawOptions & gdoTile;
  if (!(DrawOptions & gdoTransparent) || !Background) {
    // The per-tile fill is used only when the frame differs from the image in both width and
    // height; otherwise one fill of FrameArea is made.
    if (tile && frame.Width() != Image->Width() && frame.Height() != Image->Height())
      forEachTile([&](const TRect& cell) { GIFCanvasFillRect(buffer, cell, BackgroundColor); });
    else
      GIFCanvasFillRect(buffer, FrameArea(frame, area), BackgroundColor);
    return;
  }
  const QImage& bg = Background->Image();
  auto copyFromBackground = [&](const TRect& cell) {
    if (cell.IsEmpty()) return;
    GIFCanvasDrawImage(buffer, cell, bg.copy(cell.Left, cell.Top, cell.Width(), cell.Height()));
  };
  if (tile)
    forEachTile(copyFromBackground);
  else
    copyFromBackground(FrameArea(frame, area));
}

void TGIFPainter::DoPaintFrame() {
  if (TerminatedFlag || !Image) return;
  // The painter stops if the canvas image changed, was never recorded, or is null.
  if ((DrawOptions & gdoCheckCanvas) && (Canvas->Image() != CanvasHandle || !CanvasHandle || CanvasHandle->isNull())) {
    TerminatedFlag = true;
    return;
  }
  TGIFSubImage& frame = *Image->Images[ActiveImage];
  // Only frame 0's area is restored, not the whole buffer.
  const bool restoreFirst = (DrawOptions & gdoRestoreOnLoop) && ActiveImage == 0;
  const TRect whole(0, 0, BackupBuffer->Width(), BackupBuffer->Height());
  TCanvas* surface = nullptr;
  TRect surfaceRect;
  bool show = false, copyBackup = false;
  // Disposals 0–2 draw into BackupBuffer and copy it to the canvas, so the buffer keeps the
  // composed picture. Disposal 3 draws elsewhere so the buffer stays as it was before the frame.
  switch (Disposal) {
    case 0:
    case 1:
    case 2:
      surface = &BackupBuffer->Canvas();
      surfaceRect = whole;
      show = true;
      break;
    case 3:
      // After disposal 0 or 1 the canvas already shows the buffer, so the frame is drawn straight
      // onto the canvas. Otherwise the frame is drawn over a copy of the buffer in FrameBuffer,
      // and that copy is shown.
      if (PreviousDisposal == 0 || PreviousDisposal == 1) {
        surface = Canvas;
        surfaceRect = Rect;
      } else {
        surface = &FrameBuffer->Canvas();
        surfaceRect = whole;
        show = copyBackup = true;
      }
      break;
    // Other disposal values draw nothing but still count as painted.
    default: break;
  }
  if (!surface) {
    Painted = true;
    return;
  }
  if (restoreFirst) RestoreBackground(whole);
  if (copyBackup) GIFCanvasDrawImage(FrameBuffer->Canvas(), whole, BackupBuffer->Image());
  frame.StretchDraw(*surface, surfaceRect, DrawOptions & gdoTransparent, DrawOptions & gdoTile);
  if (show) {
    const QImage& shown = surface == &FrameBuffer->Canvas() ? FrameBuffer->Image() : BackupBuffer->Image();
    GIFCanvasDrawImage(*Canvas, Rect, shown);
  }
  // The canvas keeps showing this frame; only the buffer is cleared, so the next frame starts
  // without it.
  if (Disposal == 2) RestoreBackground(whole);
  Painted = true;
  if (!(DrawOptions & gdoDirect)) Image->Changed(this);
}
