/*
 * Edits the pen and brush of CAD figures: the pen's colour, style, width and mode, and the brush's
 * colour and style. On each activation, FormActivate loads the values of the first selected
 * figure, or of the engine's template, and keeps them as the activation values. The combo boxes,
 * the width edit and the 16 x 16 colour grid then go through the six setters, which repaint the
 * swatches and mark each touched attribute in ChangedAttributes. ApplyChanges writes the marked
 * attributes to the template and offers them to the selected shapes through the host. CloseQuery
 * asks before pending marks are lost.
 */
#include "dialogs/pen_brush_dialog.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "cad/engine.h"
#include "cad/units.h"
#include "dialogs/app_palette.h"
#include "dialogs/draw_dialog_host.h"
#include "dialogs/form_placement.h"
#include "platform/app_dir.h"
#include "platform/canvas.h"
#include "platform/guarded.h"
#include "platform/messages.h"

TColorDlg* ColorDlg = nullptr;
uint32_t ChangedAttributes = 0;

namespace {
constexpr int PenBrushHelp = 785;
// One bit per attribute in ChangedAttributes; PutValues and the host's ApplyToSelectedShapes act
// only on the attributes whose bits are set.
constexpr uint32_t bitPenColor = 128, bitPenStyle = 256, bitPenWidth = 512, bitPenMode = 1024, bitBrushColor = 2048,
                   bitBrushStyle = 4096;

// Pen widths count as equal within 0.001, so a change smaller than that neither repaints the
// swatch nor marks the width.
bool PenWidthsEqual(double a, double b) { return SameValueEps(a, b, 0.001); }

void OpenHelp(int Context) {
  if (OnMessageHelp) OnMessageHelp(Context);
}

// The six attributes of a figure, in the order Apply works through them.
struct TPenBrushValues {
  TColor PenColor;
  TColor BrushColor;
  uint8_t PenStyle;
  double PenWidth;
  uint8_t PenMode;
  uint8_t BrushStyle;
};

TPenBrushValues ValuesOf(const TRealFig& F) {
  return {F.PenColor, F.BrushColor, F.PenStyle, F.PenWidth, F.PenMode, F.BrushStyle};
}

void PutValues(TRealFig& F, const TPenBrushValues& V, uint32_t Bits) {
  if (Bits & bitPenColor) F.SetPenColor(V.PenColor);
  if (Bits & bitBrushColor) F.SetBrushColor(V.BrushColor);
  if (Bits & bitPenStyle) F.SetPenStyle(V.PenStyle);
  if (Bits & bitPenWidth) F.SetPenWidth(V.PenWidth);
  if (Bits & bitPenMode) F.SetPenMode(V.PenMode);
  if (Bits & bitBrushStyle) F.SetBrushStyle(V.BrushStyle);
}
}  // namespace

TColorDlg::TColorDlg(TDrawDialogHost& Host, QWidget* parent)
    : TDrawDialogBase(Host, parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setupUi(this);
  setModal(false);
  for (const char* s : {"Not", "Copy", "Not Copy", "Merge Pen Not", "Mask Pen Not", "Merge Not Pen", "Mask Not Pen",
                        "Merge", "Not Merge", "Mask", "Not Mask", "Xor", "Not Xor"})
    PenModes1->addItem(s);
  for (const char* s : {"Solid", "Dash", "Dot", "Dash Dot", "Dash Dot Dot"}) PenStyles1->addItem(s);
  for (const char* s :
       {"Solid", "Clear", "Horizontal", "Vertical", "Forward Diagonal", "Backward Diagonal", "Cross", "Diagonal Cross"})
    BrushStyle1->addItem(s);
  PenWidth1->SetValueType(vtFloat);
  PenWidth1->SetDecimal(4);
  PenWidth1->SetIncrement(0.005);
  PenWidth1->SetMinValue(0.0001);
  PenWidth1->SetMaxValue(1);
  for (QWidget* w : {PaintBoxPalette, PenSwatch, brushSwatch}) w->installEventFilter(this);

  // Combo index i is pen mode i + 3: the item "Copy" at index 1 gives mode 4, the default set
  // below, and FormActivate shows mode m at index m - 3.
  connect(PenModes1, &QComboBox::activated, this,
          [this](int i) { Guarded("PenModes1", [&] { SetPenMode(uint8_t(i + 3)); }); });
  connect(PenStyles1, &QComboBox::activated, this, [this](int i) {
    Guarded("PenStyles1", [&] {
      SetPenStyle(uint8_t(i));
      PenStyles1Change();
    });
  });
  connect(BrushStyle1, &QComboBox::activated, this,
          [this](int i) { Guarded("BrushStyle1", [&] { SetBrushStyle(uint8_t(i)); }); });
  // FLoading keeps the width edit's own SetValue calls, at creation and in FormActivate, from
  // counting as the user's change.
  PenWidth1->OnChange = [this](QObject*) {
    if (FLoading) return;
    Guarded("PenWidth1", [&] {
      SetPenWidth(PenWidth1->Value());
      // Above width 1 the style box is shown as Solid with its signals blocked; the stored
      // PenStyle stays as chosen.
      if (PenWidth > 1.0) ShowItem(PenStyles1, 0);
    });
  };
  connect(Apply1, &QPushButton::clicked, this, [this] {
    Guarded("Apply1", [&] { ApplyChanges(Apply1); });
    Apply1->setEnabled(false);
  });
  connect(Cancel1, &QPushButton::clicked, this, [this] { Guarded("Cancel1", [&] { Cancel1Click(); }); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { close(); });
  connect(Button1, &QPushButton::clicked, this, [] { OpenHelp(PenBrushHelp); });

  // Creation: the defaults, a fresh palette and the grid.
  PenMode = 4;
  PenStyle = 0;
  BrushStyle = 0;
  BrushColor = clBlack;
  PenColor = clBlack;
  ShowItem(PenModes1, 1);
  ShowItem(BrushStyle1, 0);
  ShowItem(PenStyles1, 0);
  // The flag keeps the starting width of 0.005 from running the OnChange handler.
  FLoading = true;
  PenWidth1->SetValue(0.005);
  FLoading = false;
  FPalette = CreateAppPalette(GetColorDepth());
  TrueColorMode = GetColorDepth() > 8;
  BuildPaletteBitmap(false);
  PaintPenSwatch();
  PaintBrushSwatch();
}

void TColorDlg::ShowItem(QComboBox* Box, int Index) {
  const QSignalBlocker block(Box);
  Box->setCurrentIndex(Index >= 0 && Index < Box->count() ? Index : -1);
}

void TColorDlg::SetTrueColorMode(bool Value) {
  if (Value == TrueColorMode) return;
  TrueColorMode = Value;
  FPalette = CreateAppPalette(GetColorDepth());
}

// Cells run 16 to a row: index 37 is column 5, row 2. The rectangle's right and bottom are
// inclusive, one pixel short of the next cell.
QRect TColorDlg::CellRect(int Index) const {
  const int column = Index % 16, row = Index / 16;
  return QRect(QPoint(FCell.width() * column, FCell.height() * row),
               QPoint(FCell.width() * (column + 1) - 1, FCell.height() * (row + 1) - 1));
}

// The cell size is the palette box's minimum size divided by 16 in integers. The grid image is
// created only once and is repainted on later calls.
void TColorDlg::BuildPaletteBitmap(bool) {
  const QSize size = PaintBoxPalette->minimumSize();
  FCell = QRect(0, 0, size.width() / 16, size.height() / 16);
  if (FGrid.isNull()) {
    FGrid = QImage(size, QImage::Format_RGB32);
    FGrid.fill(Qt::white);
  }
  const bool paletteScreen = ScreenColorDepth() <= 8;
  TCanvas canvas(&FGrid);
  canvas.Pen = TPen{};
  for (int i = 0; i < 256; ++i) {
    TColor colour = AppPaletteColor(i);
    // Palette screens show palette entry i; deeper screens the table, with the static colours
    // of the system palette in cells 0-9 when it was read.
    if (FPalette && (paletteScreen || (SystemPaletteEntryCount > 0 && i < 10)) && size_t(i) < FPalette->size())
      colour = (*FPalette)[size_t(i)];
    canvas.Brush = TBrush{colour, bsSolid};
    const QRect r = CellRect(i);
    // Rectangle takes an exclusive right and bottom, hence the + 1 on CellRect's inclusive
    // corners.
    canvas.Rectangle(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
  }
}

// ---- the six setters

template <class T>
void TColorDlg::SetAttribute(T& Field, T Value, T AtActivation, uint32_t Bit, bool PenSwatch, bool BrushSwatch) {
  // A bit is set when the value moves or when it differs from the activation value, and moving
  // back does not clear it. A colour set away and back again keeps its bit until FormActivate or
  // ApplyChanges clears ChangedAttributes.
  const bool changed = Value != Field;
  if (changed) {
    Field = Value;
    if (PenSwatch) PaintPenSwatch();
    if (BrushSwatch) PaintBrushSwatch();
    Apply1->setEnabled(true);
  }
  if (changed || Value != AtActivation) ChangedAttributes |= Bit;
  update();
}

void TColorDlg::SetPenColor(TColor Value) {
  SetAttribute(PenColor, Value, PenColorAtActivation, bitPenColor, true, true);
}

void TColorDlg::SetPenStyle(uint8_t Value) {
  SetAttribute(PenStyle, Value, PenStyleAtActivation, bitPenStyle, true, false);
}

void TColorDlg::SetPenWidth(double Value) {
  const bool changed = !PenWidthsEqual(Value, PenWidth);
  if (changed) {
    // A zero width is stored as 1e-7, so the stored width is never zero.
    PenWidth = Value == 0 ? 1e-7 : Value;
    PaintPenSwatch();
    Apply1->setEnabled(true);
  }
  if (changed || !PenWidthsEqual(Value, PenWidthAtActivation)) ChangedAttributes |= bitPenWidth;
  update();
}

void TColorDlg::SetPenMode(uint8_t Value) {
  SetAttribute(PenMode, Value, PenModeAtActivation, bitPenMode, true, false);
}

void TColorDlg::SetBrushColor(TColor Value) {
  SetAttribute(BrushColor, Value, BrushColorAtActivation, bitBrushColor, false, true);
}

void TColorDlg::SetBrushStyle(uint8_t Value) {
  SetAttribute(BrushStyle, Value, BrushStyleAtActivation, bitBrushStyle, false, true);
}

void TColorDlg::PenStyles1Change() {
  // The question only changes what the style box shows; PenStyle keeps the chosen style, which
  // applies again once the width is 1 or less. The isVisible check skips the reset when the dialog
  // was closed while the message was up.
  if (PenWidth > 1.0 && PenStyles1->currentIndex() != 0) {
    if (MessageDlg("Pen style has no effect for pen widths greater than 1\rYou can leave the pen style as selected but "
                   "subsequently\rediting the pen width to 1 will result in the line style\rreverting to the selected "
                   "style\r\rChange to solid pen?",
                   mtInformation, mbYes | mbNo, PenBrushHelp) == mrYes &&
        isVisible())
      ShowItem(PenStyles1, 0);
  }
}

// ---- swatches

namespace {
// On palette screens a colour shows as its nearest palette entry.
TColor ShownColor(const HPALETTE& Palette, TColor Color) {
  // Deeper screens and a missing palette show the colour unchanged, and so does a nearest index
  // outside the palette.
  if (ScreenColorDepth() > 8 || !Palette) return Color;
  const int index = GetNearestPaletteIndex(Palette, Color);
  return index >= 0 && size_t(index) < Palette->size() ? (*Palette)[size_t(index)] : Color;
}
}  // namespace

void TColorDlg::PaintPenSwatch() {
  const QSize size = PenSwatch->size().expandedTo(PenSwatch->minimumSize());
  PenSwatchImage = QImage(size, QImage::Format_RGB32);
  TCanvas c(&PenSwatchImage);
  const TColor colour = ShownColor(FPalette, PenColor);
  c.Brush = TBrush{clWhite, bsSolid};
  c.Pen = TPen{clBlack, 0, psSolid, pmCopy};
  c.Rectangle(0, 0, size.width(), size.height());
  const TColor stripes[8] = {RGBColor(0, 0, 0),          RGBColor(0, 0x80, 0),   RGBColor(0, 0x80, 0x80),
                             RGBColor(0xff, 0, 0),       RGBColor(0, 0xff, 0),   RGBColor(0xff, 0, 0xff),
                             RGBColor(0x80, 0x80, 0x80), RGBColor(0, 0xff, 0xff)};
  for (int i = 0; i < 8; ++i) {
    c.Pen = TPen{stripes[i], 10, psSolid, pmCopy};
    c.MoveTo(15 + 20 * i, 0);
    c.LineTo(15 + 20 * i, size.height());
  }
  c.Brush.Style = bsClear;
  // The swatch line's width in screen pixels: at 96 pixels per inch a width of 0.005 gives
  // lround(0.48) = 0. Style and mode values beyond the known range draw as solid and copy.
  const int width = int(std::lround(ScreenPixelsPerInch() * PenWidth));
  c.Pen = TPen{colour, width, PenStyle <= psDashDotDot ? TPenStyle(PenStyle) : psSolid,
               PenMode <= pmNotXor ? TPenMode(PenMode) : pmCopy};
  c.MoveTo(10, size.height() / 2);
  c.LineTo(size.width() - 10, size.height() / 2);
  PenSwatch->update();
}

void TColorDlg::PaintBrushSwatch() {
  const QSize size = brushSwatch->size().expandedTo(brushSwatch->minimumSize());
  BrushSwatchImage = QImage(size, QImage::Format_RGB32);
  BrushSwatchImage.fill(Qt::white);
  TCanvas c(&BrushSwatchImage);
  c.Brush = TBrush{ShownColor(FPalette, BrushColor), BrushStyle <= bsDiagCross ? TBrushStyle(BrushStyle) : bsSolid};
  c.Pen = TPen{ShownColor(FPalette, PenColor), 4, psSolid, pmCopy};
  c.Rectangle(0, 0, size.width(), size.height());
  brushSwatch->update();
}

// ---- activation, apply, closing

void TColorDlg::FormActivate() {
  // Values come from the first selected figure, else from the template; with no engine the fields
  // keep their last values.
  const TRealFig* source = nullptr;
  if (Figures) {
    source = Figures->FirstSelectedFigure();
    if (!source) source = Figures->Template.get();
  }
  if (source) {
    PenColorAtActivation = source->PenColor;
    PenStyleAtActivation = source->PenStyle;
    PenWidthAtActivation = source->PenWidth;
    PenModeAtActivation = source->PenMode;
    BrushColorAtActivation = source->BrushColor;
    BrushStyleAtActivation = source->BrushStyle;
    FLoading = true;
    SetPenColor(source->PenColor);
    SetPenStyle(source->PenStyle);
    ShowItem(PenStyles1, source->PenStyle);
    SetPenWidth(source->PenWidth);
    PenWidth1->SetValue(PenWidth);
    SetPenMode(source->PenMode);
    ShowItem(PenModes1, int(source->PenMode) - 3);
    SetBrushColor(source->BrushColor);
    SetBrushStyle(source->BrushStyle);
    ShowItem(BrushStyle1, source->BrushStyle);
    FLoading = false;
  }
  // The setters above mark every attribute that moved and enable Apply, so the marks and the
  // button are cleared after them: an activation alone is no change.
  PaintPenSwatch();
  PaintBrushSwatch();
  update();
  AppliedToSelection = false;
  Apply1->setEnabled(false);
  ChangedAttributes = 0;
}

void TColorDlg::ApplyChanges(QObject* Sender) {
  if (ChangedAttributes == 0 || !Figures) return;
  TRealFig& t = *Figures->Template;
  const uint32_t bits = ChangedAttributes;
  // The template's own values, put back when the selection took the change.
  const TPenBrushValues before = ValuesOf(t);
  PutValues(t, {PenColor, BrushColor, PenStyle, PenWidth, PenMode, BrushStyle}, bits);
  // When the host applied the change to selected shapes, the template gets its previous values
  // back for the marked attributes; otherwise the template keeps the change.
  if (DrawHost.ApplyToSelectedShapes(Sender, bits)) {
    AppliedToSelection = true;
    PutValues(t, before, bits);
  }
  // Cleared in both cases, so a second Apply without new edits does nothing.
  ChangedAttributes = 0;
}

void TColorDlg::GridMouseDown(QPoint P) { FMouseDown = P; }

void TColorDlg::GridMouseUp(Qt::MouseButton Button) {
  for (int i = 0; i < 256; ++i) {
    const QRect r = CellRect(i);
    if (!r.contains(FMouseDown)) continue;
    FocusRect = r;
    // The colour is read from the grid image at the press point, so it is what the cell shows,
    // which may differ from the table entry. The left button sets the pen and the right button the
    // brush; other buttons only move the focus rectangle.
    const TColor colour = TColor(
        RGBColor(qRed(FGrid.pixel(FMouseDown)), qGreen(FGrid.pixel(FMouseDown)), qBlue(FGrid.pixel(FMouseDown))));
    if (Button == Qt::LeftButton)
      SetPenColor(colour);
    else if (Button == Qt::RightButton)
      SetBrushColor(colour);
    PaintBoxPalette->update();
    break;
  }
  // Apply is enabled after any release, even one outside every cell.
  Apply1->setEnabled(true);
}

bool TColorDlg::CloseQuery() {
  if (ChangedAttributes == 0) return true;
  const TModalResult answer = MessageDlg("Apply changes?", mtConfirmation, mbYes | mbNo | mbNoLosesWork, PenBrushHelp);
  if (answer == mrCancel) return false;  // Escape or the close box: nothing happens
  if (answer == mrYes) ApplyChanges(this);
  return true;
}

void TColorDlg::FormClose() {
  try {
    SaveFormPlacement(this, ProgramFile("ChildFms.ini"));
  } catch (const Exception&) {
    // The placement is a convenience: an unwritable ChildFms.ini keeps the window working.
  }
}

void TColorDlg::Cancel1Click() {
  hide();
  // The page is refreshed only when an Apply since the last activation reached selected shapes.
  if (AppliedToSelection) DrawHost.RefreshAllImages(this, false);
  close();
}

void TColorDlg::showEvent(QShowEvent* event) {
  try {
    RestoreFormPlacement(this, ProgramFile("ChildFms.ini"));
  } catch (const Exception&) {}
  // With hints off, tooltips last one millisecond; -1 lets their duration follow the text's
  // length.
  setToolTipDuration(DrawHost.ShowHints() ? -1 : 1);
  TDrawDialogBase::showEvent(event);
}

void TColorDlg::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) {
    if (isActiveWindow()) {
      // Coming back from a message box of its own is no new activation: pending changes stay.
      if (!FActivateAfterMessage) Guarded("TColorDlg.FormActivate", [&] { FormActivate(); });
      FActivateAfterMessage = false;
    } else {
      QWidget* modal = QApplication::activeModalWidget();
      // Only a modal widget other than this dialog counts. Losing focus to an ordinary window
      // leaves the flag clear, so coming back reloads the figure's values.
      FActivateAfterMessage = modal != nullptr && modal != this;
    }
  }
  TDrawDialogBase::changeEvent(event);
}

bool TColorDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PaintBoxPalette) {
    if (event->type() == QEvent::Paint) {
      QPainter p(PaintBoxPalette);
      p.drawImage(0, 0, FGrid);
      if (!FocusRect.isNull()) {
        p.setPen(QPen(Qt::white, 1, Qt::DotLine));
        p.drawRect(FocusRect.adjusted(1, 1, -1, -1));
      }
      return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
      GridMouseDown(static_cast<QMouseEvent*>(event)->position().toPoint());
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      Guarded("PaintBoxPalette", [&] { GridMouseUp(static_cast<QMouseEvent*>(event)->button()); });
      return true;
    }
  } else if (event->type() == QEvent::Paint && (watched == PenSwatch || watched == brushSwatch)) {
    QWidget* w = static_cast<QWidget*>(watched);
    const QImage& image = watched == PenSwatch ? PenSwatchImage : BrushSwatchImage;
    // A swatch whose widget was resized after its image was painted is painted again at the new
    // size before it is drawn.
    if (image.size() != w->size()) watched == PenSwatch ? PaintPenSwatch() : PaintBrushSwatch();
    QPainter p(w);
    p.drawImage(0, 0, watched == PenSwatch ? PenSwatchImage : BrushSwatchImage);
    return true;
  }
  return TDrawDialogBase::eventFilter(watched, event);
}

TColorDlg::~TColorDlg() {
  if (ColorDlg == this) ColorDlg = nullptr;
}
