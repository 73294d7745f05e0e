// The drawing surface: the page image, its mouse handlers and the rubber-band rectangle.
#include "app/main_window.h"
#include "app/shape_change.h"

#include <QCursor>
#include <QScrollBar>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <memory>

#include "cad/engine.h"
#include "cad/mapping.h"
#include "cad/selectors.h"
#include "cad/units.h"
#include "codecs/gif_image.h"
#include "codecs/jpeg_image.h"
#include "codecs/png_image.h"
#include "dialogs/color_dialog.h"
#include "helpers/drag_rect.h"
#include "helpers/error_report.h"
#include "helpers/page_surface.h"
#include "helpers/speed_button.h"
#include "platform/canvas.h"
#include "platform/cursors.h"
#include "platform/font.h"
#include "platform/guarded.h"
#include "platform/keys.h"
#include "platform/messages.h"
#include "platform/numeric.h"
#include "platform/screen.h"
#include "platform/streams.h"
#include "text/page_geometry.h"
#include "text/text_glue.h"

// Each call empties the scroll position, picks the page buffer's pixel format from the screen
// depth, sizes and whitens the page image and resets its margins. The image widget is made only on
// the first call; later calls reuse it.
void TForm1::CreateNewImage(int width, int height) {
  ScrollBox1->horizontalScrollBar()->setValue(0);
  ScrollBox1->verticalScrollBar()->setValue(0);
  const int depth = ScreenColorDepth();
  // Only depths 4, 8 and 16 get their own format; any other depth, 24 or 32 for example, gets
  // pf24bit.
  PageBufferFormat = depth == 4 ? pf4bit : depth == 8 ? pf8bit : depth == 16 ? pf16bit : pf24bit;
  bool isNew = false;
  if (!MainImage) {
    MainImage = new TMainImage();
    MainImage->setObjectName("MainImage");
    isNew = true;
  }
  // A failure here is reported and the page is still built; nothing is thrown to the caller.
  try {
    MainImage->setGeometry(0, 0, width, height);
  } catch (...) {
    ShowUnknownError("CreateNewImage setting size");
  }
  // A new page image: nothing of the page before is owed to it.
  MainImage->ComposedWhole();
  try {
    MainImage->ComposedBitmap().SetPixelFormat(PageBufferFormat);
    // Over the page image's kept memory, as a zoom sizes it: a new page after a zoomed one neither
    // takes fresh memory nor copies the zoomed pixels it paints over.
    MainImage->SetImageSize(width, height);
    MainImage->ComposedBitmap().Image().fill(Qt::white);
  } catch (...) {
    ShowUnknownError("CreateNewImage Creating bitmap");
  }
  // Each new page starts with the text cursor and the margin guides hidden, whatever the last page
  // showed.
  MainImage->setCursor(Qt::IBeamCursor);
  MainImage->SetMarginGuides(false);
  MainImage->SetMargins(TRect(lMargin, tMargin, rMargin, bMargin));
  // Only the first call puts the image in the scroll box and sets its handlers, so a reused image
  // is not placed or wired twice.
  if (isNew) {
    try {
      // The page's popups open when the right button goes up (MainImageMouseUp); a context menu
      // on the press (as X11 delivers it) would grab the mouse and end every right-button drag.
      MainImage->setContextMenuPolicy(Qt::PreventContextMenu);
      ScrollBox1->setWidget(MainImage);
      // The handlers capture the form and pass each event on to its own mouse methods.
      MainImage->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        MainImageMouseDown(b, m, x, y);
      };
      MainImage->OnMouseMove = [this](Qt::MouseButtons b, Qt::KeyboardModifiers m, int x, int y) {
        MainImageMouseMove(b, m, x, y);
      };
      MainImage->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        MainImageMouseUp(b, m, x, y);
      };
      // The parts of the page the image asks to have composed are handed to ComposePagePart.
      MainImage->OnCompose = [this](const QRect& part) { ComposePagePart(part); };
    } catch (...) {
      ShowUnknownError("CreateNewImage assigning parent");
    }
  }
  // The size is set again after the image sits in the scroll box, so the scroll area takes the new
  // page size.
  MainImage->resize(width, height);
  MainImage->show();
  MainImage->update();
  // The printer check: warns when there is no printer to print the new page on.
  SetupPrinter1Click(nullptr);
}

namespace {

// Only the right and middle buttons map to their own engine buttons; every other button, extra
// buttons included, reaches the engine as the left one.
TMouseButton EngineButton(Qt::MouseButton b) {
  return b == Qt::RightButton ? mbRight : b == Qt::MiddleButton ? mbMiddle : mbLeft;
}

// Holds only for a positive width and height, so an inverted or zero-size rectangle counts as no
// rectangle.
bool SurfaceRectValid(const TRect& r) { return r.Right > r.Left && r.Bottom > r.Top; }

// The cursor the engine suggests: one of the program's numbered cursors, or the cross.
void SetSuggestedCursor(QWidget* w, int Index) {
  // Index -3 asks for the cross; every other index is looked up among the screen cursors.
  if (!w) return;
  if (Index == -3)
    w->setCursor(Qt::CrossCursor);
  else
    w->setCursor(ScreenCursor(Index));
}

}  // namespace

// The start and end of the Select tool's rubber band. The press sets both, each move moves the
// end, and the release builds SelectionRect from them.
TPoint DragStartPoint;
TPoint DragEndPoint;
// Set on every move while the left button is held with Draw down. The release reads the last
// value, so right-click popups and the text caret update are skipped after a left-button drawing.
bool LeftDrawing = false;
// The reference selector's centre at a right press, so the release can shift SelectionRect by the
// distance the selector moved.
TPoint SelectorDownCentre;

// The engine gets mouse events only while Draw or Move is down.
bool TForm1::DrawingTool() const { return tbDraw->Down() || tbMove->Down(); }

// The flags are read fresh for each event, so a toggle changed mid-drag takes effect on the next
// move.
void TForm1::EngineMouseFlags(bool& Draw, bool& Move, bool& Snapping, bool& DimTracking) const {
  Draw = tbDraw->Down();
  Move = tbMove->Down();
  Snapping = ToggleOnOff1->isChecked();
  DimTracking = DimensionTracking1->isChecked();
}

// The steps run in a fixed order: framing an image object, dropping an image selection, a busy
// file, and colour picking can each end the press. Then the selector and caret are hidden, and the
// press goes to the Select rubber band, the engine or caret placement.
void TForm1::MainImageMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, int X, int Y) {
  if (!MainImage) return;
  if (!FileBusy && FrameImageAtPress(Button, Modifiers, X, Y)) return;
  // The flag set here makes the move and release handlers ignore the rest of this click; the
  // release clears it.
  ImageClickConsumed = DeselectImage(this, true);
  if (FileBusy || ImageClickConsumed) return;
  if (PickingColor(X, Y, 0)) return;
  if (Figures && Figures->Selector) {
    Figures->Selector->setEnabled(false);
    Figures->Selector->hide();
  }
  HideTextCaret();
  TCanvas& canvas = MainImage->Canvas();
  if (Button == Qt::LeftButton) {
    // The rectangle is drawn with a NotXor pen, so drawing it again over itself erases it;
    // ClearAfter then forgets it.
    if (SelectionRectShown) DrawDragRect(canvas, true, SelectionRect.TopLeft(), SelectionRect.BottomRight());
    if (HasTextSelection()) ClearSelection(true);
  }
  if (tbSelect->Down()) {
    // Both points start at the press, because each move first erases the band from DragStartPoint
    // to DragEndPoint before drawing the new one.
    DragStartPoint = DragEndPoint = TPoint(X, Y);
    MainImage->update();
    return;
  }
  if (DrawingTool() && Figures) {
    bool draw, move, snapping, dims;
    EngineMouseFlags(draw, move, snapping, dims);
    Figures->MouseDown(canvas, EngineButton(Button), ShiftStateOf(Modifiers, Button), X, Y, draw, move, snapping, dims,
                       MouseSpeed);
  }
  PaletteInsertCount = 0;
  if (tbText->Down() && Button == Qt::LeftButton) {
    MouseClickActive = true;  // the caret is being placed: drag selection waits
    // The flag is cleared before the exception goes on, so a failed caret placement cannot block
    // drag selection for good.
    try {
      CaretFromPoint(X, Y, 1);
    } catch (...) {
      MouseClickActive = false;
      throw;
    }
    MouseClickActive = false;
    // The selection collapses to a caret at CurrentI.
    SelStart = SelEnd = CurrentI;
    SetCaretPosition(this, 0, 0);
    if (!MainFontPending) UpdateStyleButtons(this, false, 0);  // the buttons follow the text under the caret
  }
  MainImage->update();
}

// Returns true only when a plain left press with the Text tool lands on an enabled image object
// and a drag helper exists. The press then becomes a move of that object's frame, and MouseDown
// stops.
bool TForm1::FrameImageAtPress(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, int X, int Y) {
  if (Button != Qt::LeftButton || Modifiers != Qt::NoModifier || !tbText->Down() || ImageCount <= 0 ||
      DisableImageSelection1->isChecked())
    return false;
  const int i = ImageObjectAt(X, Y);
  // A colour being picked takes the click, whatever lies under it.
  if (i < 0 || !Images[size_t(i)] || PickingColor(X, Y, 0)) return false;
  // Another object's frame goes (its new place kept); this one is framed and the press goes on as
  // a move of the frame.
  DeselectImage(this, true);
  SelectedImage = i;
  SelectImage(i);
  // With no drag helper the object stays selected, but the press goes on as an ordinary click.
  if (!aDrag) return false;
  ImageClickConsumed = true;
  ImageDragFromPage = true;
  // The drag works in global coordinates; the move handler maps each point the same way.
  aDrag->BeginDrag(MainImage->mapToGlobal(QPoint(X, Y)), 0);
  return true;
}

// While a framed image is being dragged from the page, moves only feed the drag. Otherwise each
// move sets the page cursor, the hover label and the acceleration timer, then does text
// drag-selection, auto-scroll, the Select rubber band or the engine's move.
void TForm1::MainImageMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers, int X, int Y) {
  if (ImageDragFromPage) {
    if (aDrag && (Buttons & Qt::LeftButton)) aDrag->DragTo(MainImage->mapToGlobal(QPoint(X, Y)));
    return;
  }
  if (!MainImage || FileBusy || ImageClickConsumed || PickingColor(X, Y, 1)) return;
  const TShiftState shift = ShiftStateOf(Modifiers, Buttons);
  const bool left = (Buttons & Qt::LeftButton) != 0;
  LeftDrawing = left && tbDraw->Down();
  // Cursor of the page.
  if (tbText->Down() && !SelectionRectShown) {
    MainImage->setCursor(Qt::IBeamCursor);
  } else if (tbSelect->Down()) {
    if (SurfaceRectValid(SelectionRect) || SelectionRectShown) {
      const bool inside =
          X >= SelectionRect.Left && X < SelectionRect.Right && Y >= SelectionRect.Top && Y < SelectionRect.Bottom;
      if (inside)
        MainImage->setCursor(ScreenCursor(5));
      else
        MainImage->setCursor(Qt::ArrowCursor);
    } else {
      MainImage->setCursor(ScreenCursor(1));
    }
  } else if (!left && Figures) {
    SetSuggestedCursor(MainImage, Figures->Measure.Cursor);
  }
  ScrollBox1->setCursor(MainImage->cursor());
  // Hover work is done only while neither the left nor the right button is held.
  if (!(Buttons & (Qt::LeftButton | Qt::RightButton))) {
    if (!LastItemLabel->text().isEmpty() && ImageCount == 0) LastItemLabel->clear();
    // The name of the topmost image object under the pointer.
    if (ImageCount > 0 && !DisableImageSelection1->isChecked()) ShowImageObjectName(ImageObjectAt(X, Y));
  }
  // The speed sampler runs only for a drawing tool with grid scanning on; otherwise the speed is
  // held at zero.
  const bool timer = DrawingTool() && ScanGrids1->isChecked();
  if (AccnTimer) {
    if (timer && !AccnTimer->isActive()) AccnTimer->start();
    if (!timer && AccnTimer->isActive()) AccnTimer->stop();
  }
  if (!timer) MouseSpeed.Speed = 0;
  // No drag-selection while a selection rectangle is shown, or while a press is still placing the
  // caret.
  if (tbText->Down() && left && !SelectionRectShown && !MouseClickActive) {
    DragSelectText(X, Y);
    MainImage->update();
  }
  // Any nonzero shift state, built from the modifiers and the held buttons, lets a drag near the
  // edge scroll the page.
  if (shift != 0) AutoScroll(X, Y);
  TCanvas& canvas = MainImage->Canvas();
  if (tbSelect->Down() && left) {
    // The old band is erased with the same XOR draw before the end moves and the new band is
    // drawn.
    DrawDragRect(canvas, false, DragStartPoint, DragEndPoint);
    DragEndPoint = TPoint(X, Y);
    DrawDragRect(canvas, false, DragStartPoint, DragEndPoint);
    SelectionRectShown = true;
    ShowRectangleReadouts();
    return;
  }
  if (DrawingTool() && Figures) {
    bool draw, move, snapping, dims;
    EngineMouseFlags(draw, move, snapping, dims);
    // The canvas change counter, read before and after the engine's move, shows whether that move
    // drew anything.
    const uint64_t drawn = canvas.Backend().Changes;
    try {
      Figures->MouseMove(canvas, shift, X, Y, draw, move, snapping, dims, MouseSpeed);
    } catch (...) {
      // One failed rubber-band step must not stop the drag.
    }
    // The page is repainted when the move drew on it (a rubber band, a mark): the pointer passing
    // over the page with no button held draws nothing there and repaints only its position.
    if (canvas.Backend().Changes != drawn) MainImage->update();
    SetSuggestedCursor(MainImage, Figures->Measure.Cursor);
    try {
      ShowMeasurements(Figures->CurrentFigure->Kind, shift, Figures->DrawInfo, TPoint(X, Y));
    } catch (...) {}
    SetNodeLed(!Figures->Measure.OnNode);
    if (Figures->Measure.OnNode && BeepTicks1->isChecked()) MessageBeep(0);
  }
}

// Ends a frame drag, or a click that was consumed, before anything else. It then opens popups for
// right clicks, finishes the Select rectangle, and lets the engine complete and record the shape.
void TForm1::MainImageMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, int X, int Y) {
  if (!MainImage) return;
  // Its destructor runs FinishMouseUp on every way out, early returns and exceptions included, and
  // swallows that method's own errors.
  struct TFinalPart {
    TForm1& w;
    ~TFinalPart() {
      try {
        w.FinishMouseUp();
      } catch (...) {}
    }
  } finalPart{*this};
  if (ImageDragFromPage && Button == Qt::LeftButton) {
    ImageDragFromPage = false;
    ImageClickConsumed = false;
    if (aDrag) aDrag->EndDrag();
    return;
  }
  if (PickingColor(X, Y, 2)) return;
  // A click taken by an image deselect or made during file work ends here, and the flag is cleared
  // for the next click.
  if (FileBusy || ImageClickConsumed) {
    ImageClickConsumed = false;
    return;
  }
  if (Figures) LastItemLabel->setText("Last Line: " + QString::number(Figures->LastSelectedIndex()));
  TCanvas& canvas = MainImage->Canvas();
  const TPoint p(X, Y);
  // With Draw down, the right button finishes multi-node figures, so no popup opens for it then.
  const bool engineCompletes = tbDraw->Down() && Figures && MultiNodeKinds.Has(Figures->CurrentFigure->Kind);
  if (Button == Qt::RightButton && !engineCompletes && !(Figures && Figures->Dragging)) {
    bool opened = false;
    if (SelectionRectShown && X >= SelectionRect.Left && X <= SelectionRect.Right && Y >= SelectionRect.Top &&
        Y <= SelectionRect.Bottom) {
      PopupMenu2->popup(MainImage->mapToGlobal(QPoint(X, Y)));
      opened = true;
    }
    // The image object menu is offered only when no left drawing preceded the release and no text
    // is selected.
    if (!opened && !LeftDrawing && !HasTextSelection() && ImageCount > 0 && !DisableImageSelection1->isChecked()) {
      const int i = ImageObjectAt(X, Y);
      if (i >= 0) {
        SelectedImage = i;
        MetaPopup->popup(MainImage->mapToGlobal(QPoint(X, Y)));
        opened = true;
      }
    }
    // The general page menu is offered only with no selection rectangle at all and neither Select
    // nor Move down.
    if (!opened && !SelectionRectShown && !SurfaceRectValid(SelectionRect) && !tbSelect->Down() && !tbMove->Down()) {
      PopupMenu1->popup(MainImage->mapToGlobal(QPoint(X, Y)));
    }
  }
  if (tbSelect->Down() && Button == Qt::LeftButton && SelectionRectShown) {
    // The rectangle from press to release is drawn once to erase the band left by the last move at
    // that point. It is then normalised and drawn again to show it. For example, a drag from
    // (100,80) to (40,20) becomes (40,20,100,80).
    SelectionRect = TRect(DragStartPoint.X, DragStartPoint.Y, X, Y);
    DrawDragRect(canvas, false, SelectionRect.TopLeft(), SelectionRect.BottomRight());
    SelectionRect =
        TRect(std::min(SelectionRect.Left, SelectionRect.Right), std::min(SelectionRect.Top, SelectionRect.Bottom),
              std::max(SelectionRect.Left, SelectionRect.Right), std::max(SelectionRect.Top, SelectionRect.Bottom));
    DrawDragRect(canvas, false, SelectionRect.TopLeft(), SelectionRect.BottomRight());
    // A rectangle 5 pixels or less across in either direction is taken as a click: it is erased
    // and forgotten, and no figures are selected.
    if (SelectionRect.Width() <= 5 || SelectionRect.Height() <= 5) {
      DrawDragRect(canvas, true, SelectionRect.TopLeft(), SelectionRect.BottomRight());
    } else if (Figures) {
      Figures->SelectInRect(SelectionRect);
    }
    if (!SelectionRect.IsEmpty() && Figures && Figures->Selector) {
      TReferenceSelector* s = Figures->Selector;
      // The selector is centred on the rectangle, less the scroll offsets. For example, with rect
      // (40,20,100,80), a 16x16 selector and no scroll, it goes to (62,42).
      s->SetBounds(
          SelectionRect.Left + SelectionRect.Width() / 2 - s->width() / 2 - ScrollBox1->horizontalScrollBar()->value(),
          SelectionRect.Top + SelectionRect.Height() / 2 - s->height() / 2 - ScrollBox1->verticalScrollBar()->value(),
          s->width(), s->height());
    }
    ShowRectangleReadouts();
    MainImage->update();
  }
  if (DrawingTool() && Figures) {
    bool draw, move, snapping, dims;
    EngineMouseFlags(draw, move, snapping, dims);
    bool recorded = false;
    // A snapshot of the stored figures from before the engine's release, to compare against once
    // the change is recorded.
    const std::vector<uint8_t> figuresBefore = StoredFiguresDigest();
    const TFigureMarks marks;
    {
      // One shape entry for what this mouse-up recorded; nothing when the engine recorded nothing.
      TShapeChange change(*this, this);
      Figures->MouseUpPlain(canvas, EngineButton(Button), 0, X, Y, draw, move, snapping, dims);
      recorded = change.Changed();
    }
    // A drag that left every figure as it was (a node dragged back to its place) is no change.
    if (recorded) DropShapeStepIfUnchanged(*this, figuresBefore, marks);
    // An edited figure would otherwise still show where it was until the next full repaint.
    if (recorded && tbMove->Down() && !Figures->AutoRefresh && !AlwaysRefresh1->isChecked())
      RefreshAllImages(this, false);
    else if (recorded)
      RefreshText(&canvas, 1.0, 1.0, false, 1);  // the page keeps its text over the new figure
    SetSuggestedCursor(MainImage, Figures->Measure.Cursor);
    try {
      ShowMeasurements(Figures->CurrentFigure->Kind, 0, Figures->DrawInfo, p);
    } catch (...) {}
    MainImage->update();
  }
  if (tbText->Down() && !LeftDrawing) {
    if (!MainFontPending) UpdateStyleButtons(this, HasTextSelection(), 0);
    MainImage->setCursor(Qt::IBeamCursor);
    if (HasTextSelection()) TrimSelectionToText();
    SetCaretPosition(this, 0, 0);
  }
}

// The common tail of every mouse-up: the edit buttons, the scroll box cursor and the last-item
// label are brought up to date. With Move down it also does optional full refreshes and node
// ticks.
void TForm1::FinishMouseUp() {
  UpdateEditButtons();
  if (MainImage) ScrollBox1->setCursor(MainImage->cursor());
  if (Figures) LastItemLabel->setText("Last Item Selected = " + QString::number(Figures->LastSelectedIndex() + 1));
  if (tbMove->Down() && Figures && MainImage) {
    if (!Figures->AutoRefresh && AlwaysRefresh1->isChecked()) RefreshAllImages(this, false);
    if (WantTicks1->isChecked()) {
      const int last = Figures->LastSelectedIndex();
      // Ticks are drawn only for the last selected figure, inverting the pixels under them.
      Figures->DrawNodeTicks(MainImage->Canvas(), last, last, NOTSRCCOPY, false, -1);
      MainImage->update();
    }
  }
  UpdateCadSelector();
}

void TForm1::SetNodeLed(bool State) {
  // The LED is touched only when its state changes.
  if (NodeLed && NodeLed->State() != State) NodeLed->SetState(State);
}

// Moves a scroll bar by 10 pixels when the pointer, in viewport coordinates, is past the bottom or
// right edge, or within 5 pixels of the top or left edge and the bar is not at 0. For example, in
// a 400 pixel high viewport, y = 410 scrolls down 10.
void TForm1::AutoScroll(int X, int Y) {
  QScrollBar* v = ScrollBox1->verticalScrollBar();
  QScrollBar* h = ScrollBox1->horizontalScrollBar();
  const QPoint pt = MainImage->mapTo(ScrollBox1->viewport(), QPoint(X, Y));
  const int height = ScrollBox1->viewport()->height(), width = ScrollBox1->viewport()->width();
  auto step = [this](QScrollBar* bar, int delta) {
    bar->setValue(bar->value() + delta);
    // A positive ScrollBarSnooze pauses for that many milliseconds and repaints, so each step
    // shows before the next.
    if (ScrollBarSnooze > 0) {
      QThread::msleep(unsigned(ScrollBarSnooze));
      MainImage->repaint();
    }
  };
  if (pt.y() > height && v->isVisible())
    step(v, 10);
  else if (pt.y() < 5 && v->isVisible() && v->value() > 0)
    step(v, -10);
  if (pt.x() > width && h->isVisible())
    step(h, 10);
  else if (pt.x() < 5 && h->isVisible() && h->value() > 0)
    step(h, -10);
}

// Panel 3 gets the band's size in pixels and panel 2 its size in world units from the engine's
// mapping. Without an engine, panel 2 shows the pixel sizes.
void TForm1::ShowRectangleReadouts() {
  const int dx = DragEndPoint.X - DragStartPoint.X, dy = DragEndPoint.Y - DragStartPoint.Y;
  double dxw = dx, dyw = dy;
  if (Figures) {
    const TMappingRec map = Figures->Mapping;
    dxw = double(ScreenToWorldX(map, DragEndPoint.X) - ScreenToWorldX(map, DragStartPoint.X));
    dyw = double(ScreenToWorldX(map, DragEndPoint.Y) - ScreenToWorldX(map, DragStartPoint.Y));
  }
  SetPanelText(2, QString::fromStdString("rx=" + FormatFloat("0.000", dxw) + " ry=" + FormatFloat("0.000", dyw)));
  SetPanelText(3, QString("px=%1 py=%2").arg(dx).arg(dy));
}

// Without the left button only the position goes to panel 3. While drawing, panels 0 to 3 show the
// size, the angle, the deltas and the grid cell or position, in pixels or in units as InPixels1
// chooses.
void TForm1::ShowMeasurements(int Kind, TShiftState Shift, const TDrawInfoRec& Info, TPoint Mouse) {
  if (!StatusBar1->isEnabled()) return;
  if (!Figures) return;
  const long double z = Figures->ZoomFactor();
  const TMappingRec map = Figures->Mapping;
  // The extents in pixels at 100 %.
  const auto toPixels = [&](double v) {
    // A world length as screen pixels at 100 %: its screen extent from the origin, divided by the
    // zoom and rounded. For example, 200 pixels at zoom 2 gives 100.
    const long double px = WorldToScreenX(map, v) - WorldToScreenX(map, 0);
    return float(std::lround(z != 0 ? px / z : px));
  };
  const float W = toPixels(Info.DX), H = toPixels(Info.DY);
  const auto N = [](double v) { return QString::number(std::llround(v)); };
  // Grid indices are shown only when both are non-negative; otherwise the mouse position is.
  const QString position = Info.GridColumn > -1 && Info.GridRow > -1
                               ? QString("Grid  X:%1 Y:%2").arg(Info.GridColumn).arg(Info.GridRow)
                               : QString("X: %1 Y: %2").arg(Mouse.X).arg(Mouse.Y);
  if ((Shift & ssLeft) == 0) {
    SetPanelText(3, position);
    return;
  }
  const bool pixels = InPixels1->isChecked();
  const bool measure = Kind == fkMeasure;
  const char* F = measure ? "0.00000000000000" : "0.0000";
  // The Measure kind shows 14 decimals, and its panels widen to fit.
  const int widths[3] = {measure ? 170 : 110, measure ? 200 : 110, measure ? 280 : 130};
  for (int i = 0; i < 3; ++i) StatusPanels[size_t(i)]->setFixedWidth(widths[i]);
  const bool metric = Figures->Metric;
  // Widths and heights as lengths: FormatLength takes inches (and shows millimetres when metric),
  // the drawing information is in world units, centimetres when metric.
  const auto length = [metric](double world) {
    return QString::fromStdString(FormatLength(metric, metric ? world / 2.54 : world));
  };
  QString size;
  if (Kind == fkCircle || Kind == fkPolygon || Kind == fkFilledPolygon)
    size = "Radius: " + (pixels ? N(std::hypot(W, H)) : QString::fromStdString(FormatFloat(F, Info.Length)));
  else if (HorizontalLineKinds.Has(Kind))
    size = "Width: " + (pixels ? N(W) : length(Info.DX));
  else if (Kind == fkVerticalLine)
    size = "Height: " + (pixels ? N(H) : length(Info.DY));
  else if (CentredKinds.Has(Kind))
    size = "Width: " + (pixels ? N(W * 2) : length(Info.DX * 2));
  else if (CanHaveLength)
    size = "Length:" + (pixels ? N(W) : QString::fromStdString(FormatFloat(F, Info.Length)));
  SetPanelText(0, size);
  SetPanelText(1, CanHaveAngle ? "Angle: " + QString::fromStdString(
                                                 FormatFloat(WaveKinds.Has(Kind) ? "0.000" : F, double(Info.Angle)))
                               : QString());
  if (Kind == fkGrid && DrawingTool()) {
    const auto cell = [&](double v) {
      return pixels ? N(double(WorldToScreenX(map, v) - WorldToScreenX(map, 0)))
                    : QString::fromStdString(FormatFloat("0.000", v));
    };
    SetPanelText(3, "Grid:X,Y=" + cell(Info.GridCellWidth) + " " + cell(Info.GridCellHeight));
  } else {
    SetPanelText(3, position);
  }
  if (pixels)
    SetPanelText(2, "pdx:" + N(W) + " \rpdy:" + N(H));
  else
    SetPanelText(2, QString::fromStdString("dx:" + FormatFloat(F, Info.DX) + " \rdy:" + FormatFloat(F, Info.DY)));
}

// Each tick sets the speed to a third of the pointer's travel since the last tick. For example, a
// move of (30,40) gives 50 / 3, about 16.67.
void TForm1::AccnTimerTimer(QObject*) {
  const QPoint p = QCursor::pos();
  MouseSpeed.Speed =
      float(std::hypot(double(p.x() - MouseSpeed.LastPos.X), double(p.y() - MouseSpeed.LastPos.Y)) / 3.0);
  MouseSpeed.LastPos = TPoint(p.x(), p.y());
}

// Moves SelEnd by highlighting cells. Forward, it runs row by row when the pointer is right of and
// below the end cell, or along the end's line when the pointer is right of it on that line.
// Backward, it unhighlights cells above the pointer's line, then cells right of the pointer.
void TForm1::DragSelectText(int X, int Y) {
  const int last = LastTextCell();
  // An inverted selection is first collapsed to its start.
  if (SelStart > SelEnd) SelEnd = SelStart;
  int e = SelEnd;
  // Indexes are clamped into the cell table, so reads past either end use the edge cell.
  const auto cellX = [this](int i) { return CharPositions[size_t(std::clamp(i, 0, CellCount - 1))].X; };
  const auto cellY = [this](int i) { return CharPositions[size_t(std::clamp(i, 0, CellCount - 1))].Y; };
  if (X > cellX(e) || Y > cellY(e)) {
    if (Y > cellY(e) && X > cellX(e)) {
      do {
        if (e >= last + 1 || e >= 4094) break;
        HighlightChar(e);
        ++e;
      } while (Y >= cellY(e));
    } else if (e < 4094 && X > cellX(e) && Y < cellY(e) && cellY(e + 1) == cellY(e)) {
      while (X > cellX(e)) {
        if (e >= last + 1 || CharCodes[size_t(e)] == 0) break;
        HighlightChar(e);
        ++e;
      }
    }
  }
  // The end is capped at 4095 before walking back.
  if (e > 4095) e = 4095;
  if (e > SelStart && (cellX(e - 1) > X || Y < cellY(e) - (LineHeight + 1))) {
    while (e > 0 && Y < cellY(e) - (LineHeight + 1)) {
      UnhighlightChar(e);
      --e;
    }
    while (e > 0 && cellX(e) > X) {
      UnhighlightChar(e);
      --e;
    }
  }
  SelEnd = e;
}

namespace {
// The shape change a right drag of the reference selector makes: opened when the button goes
// down, closed when it comes up (the engine moves the selection in between).
std::unique_ptr<TShapeChange> SelectorChange;
}  // namespace

// Any right press opens a shape change. Only with a valid selection rectangle shown is that
// rectangle erased and, unless AlwaysRefresh1 is checked, the figures' extents filled with the
// background one pixel wider, so the engine redraws them at their new place.
void TForm1::SelectorMouseDown(QObject* Sender, Qt::MouseButton Button, int, int) {
  if (Button == Qt::RightButton) SelectorChange = std::make_unique<TShapeChange>(*this, Sender);
  if (Button != Qt::RightButton || !SelectionRectShown || !SurfaceRectValid(SelectionRect) || !MainImage || !Figures) return;
  TCanvas& canvas = MainImage->Canvas();
  // The caller's brush is kept and put back after the fill.
  const TBrush brush = canvas.Brush;
  if (Figures->Selector) SelectorDownCentre = Figures->Selector->GetCentre();
  DrawDragRect(canvas, false, SelectionRect.TopLeft(), SelectionRect.BottomRight());
  SelectionRectShown = false;
  if (!AlwaysRefresh1->isChecked()) {
    TRect r;
    Figures->GetExtents(SelectionRect, r);
    canvas.Brush.Color = Figures->BackgroundColor;
    canvas.Brush.Style = bsSolid;
    canvas.FillRect(TRect(r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1));
  }
  canvas.Brush = brush;
  MainImage->update();
}

// Closes the shape change opened on the right press. If the figures moved, the page is composed
// again, with the shown flag kept across the refresh. The rectangle is then shifted by the
// selector's move and shown, and the figures in it are selected again.
void TForm1::SelectorMouseUp(QObject* Sender, Qt::MouseButton Button, int, int) {
  bool moved = false;
  if (Button == Qt::RightButton && SelectorChange) {
    moved = SelectorChange->Changed();
    SelectorChange.reset();  // one undo entry for the move
  }
  // The figures moved: compose the page again, so that nothing shows where they were.
  if (moved && MainImage) {
    const bool shown = SelectionRectShown;
    RefreshAllImages(this, false);
    SelectionRectShown = shown;
  }
  if (!Figures || Sender != Figures->Selector || Button != Qt::RightButton || !SurfaceRectValid(SelectionRect) || !MainImage)
    return;
  const TPoint c = Figures->Selector->GetCentre();
  // The shift is the centre's move since the press: from (70,50) to (90,45) the rectangle moves by
  // (20,-5).
  const int dx = c.X - SelectorDownCentre.X, dy = c.Y - SelectorDownCentre.Y;
  SelectionRect =
      TRect(SelectionRect.Left + dx, SelectionRect.Top + dy, SelectionRect.Right + dx, SelectionRect.Bottom + dy);
  DrawDragRect(MainImage->Canvas(), false, SelectionRect.TopLeft(), SelectionRect.BottomRight());
  SelectionRectShown = true;
  Figures->SelectInRect(SelectionRect);
}

void TForm1::SelectorNodeSnap(QObject* Sender) {
  // The LED gets the inverse of the selector's node state, as the page move handler passes it.
  if (auto* s = dynamic_cast<TReferenceSelector*>(Sender)) SetNodeLed(!s->OnNode);
}

// Draws a dotted NotXor rectangle, so a second draw at the same corners erases it. The pen and
// brush are restored, and the page is repainted only when the page's own canvas was drawn on.
void TForm1::DrawDragRect(TCanvas& Canvas, bool ClearAfter, TPoint Corner1, TPoint Corner2) {
  const TPen pen = Canvas.Pen;
  const TBrush brush = Canvas.Brush;
  Canvas.Pen = TPen{clBlack, 1, psDot, pmNotXor};
  // On screens of 8 bits or fewer, black is taken as the palette's nearest entry.
  if (ScreenColorDepth() <= 8 && !AppPalette.empty())
    Canvas.Pen.Color = AppPalette[size_t(NearestPaletteIndex(AppPalette.data(), int(AppPalette.size()), clBlack))];
  Canvas.Brush.Style = bsClear;
  Canvas.Rectangle(Corner1.X, Corner1.Y, Corner2.X, Corner2.Y);
  Canvas.Pen = pen;
  Canvas.Brush = brush;
  if (MainImage && &Canvas == &MainImage->Canvas()) MainImage->update();
  // ClearAfter draws first, which erases a shown rectangle, and then forgets it.
  if (ClearAfter) {
    SelectionRect = TRect();
    SelectionRectShown = false;
  }
}
