/*
 * Edits the page's picture and paste tables (the global ::Pictures and ::Pastes) through four
 * position boxes per tab. Two corner ticks are drawn over the host's page area to mark the
 * rectangle being edited. showEvent backs up both tables and their counts. The index spin boxes
 * switch entries and ask whether to apply an unwritten edit. Apply writes the boxes into the
 * current entry, and Undo restores that entry from the backup. Per-entry Changed and Committed
 * flags record edits; on close, FormCloseQuery lists changed entries and either pushes them as one
 * undo step per table or restores the backup.
 */
#include "dialogs/object_editor.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QShowEvent>
#include <QSignalBlocker>
#include <algorithm>

#include "cad/units.h"
#include "dialogs/help_viewer.h"
#include "page/page_part.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/graphic.h"
#include "platform/messages.h"
#include "platform/numeric.h"
#include "platform/process_messages.h"
#include "platform/screen.h"
#include "platform/streams.h"
#include "text/page_geometry.h"

// Set by the constructor; the destructor clears it only while it still points at that dialog, so a
// newer editor is never cleared by an older one.
TObjectEditor* ObjectEditor = nullptr;

namespace {
// The picture classes the preview loads, by upper-case extension.
bool PreviewLoads(const std::string& FileName) {
  // The extension is upper-cased first, so ".jpg" and ".JPG" both match; any other file gets no
  // graphic and only a zero-size readout.
  const std::string ext = UpperCase(ExtractFileExt(FileName));
  return ext == ".BMP" || ext == ".JPG" || ext == ".JPEG" || ext == ".EMF" || ext == ".WMF" || ext == ".GIF" ||
         ext == ".ZQG";
}

TRect BoxRect(const TNumSpinEdit* Left, const TNumSpinEdit* Top, const TNumSpinEdit* Width,
              const TNumSpinEdit* Height) {
  // Right and bottom are left plus width and top plus height, e.g. left 10 and width 30 give right
  // 40.
  const int l = Left->AsInteger(), t = Top->AsInteger();
  return TRect(l, t, l + Width->AsInteger(), t + Height->AsInteger());
}

// The reverse of BoxRect: a rectangle shown in the four boxes.
void ShowBoxes(TNumSpinEdit* Left, TNumSpinEdit* Top, TNumSpinEdit* Width, TNumSpinEdit* Height, const TRect& r) {
  // Each SetValue can fire valueChanged and so PositionChange; callers set Loading around this
  // call so the half-updated boxes neither move the ticks nor count as an edit.
  Top->SetValue(r.Top);
  Left->SetValue(r.Left);
  Width->SetValue(r.Right - r.Left);
  Height->SetValue(r.Bottom - r.Top);
}

QString Shortened(QLabel* Label, const std::string& Name) {
  // Elided in the middle, with at least 40 pixels of room so a label that has not been laid out
  // yet still shows some text.
  return Label->fontMetrics().elidedText(QString::fromStdString(Name), Qt::ElideMiddle, std::max(40, Label->width()));
}
}  // namespace

// ---- TTick

TTick::TTick(QWidget* parent, bool TopLeft) : QWidget(parent), TopLeft(TopLeft) {
  // A fixed 9 by 9 square that lets mouse events fall through to the page area beneath it.
  resize(9, 9);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TTick::SetPosition(TPoint P) {
  // The tick is placed so its drawn corner sits 2 pixels inside, e.g. P = (100, 50) puts a
  // top-left tick at (98, 48) and a bottom-right one at (93, 43); width() serves for both axes
  // because the tick is square.
  const QPoint at = TopLeft ? QPoint(P.X - 2, P.Y - 2) : QPoint(P.X - width() + 2, P.Y - width() + 2);
  // Moving only on a real difference avoids a repaint each time the ticks are repositioned.
  if (pos() != at) move(at);
}

void TTick::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(QPen(QColor(0x80, 0x80, 0x00), 2));
  const int w = width(), h = height();
  // The top-left tick draws lines along its top and left edges, the other along its right and
  // bottom, so together they bracket the rectangle.
  if (TopLeft) {
    p.drawLine(w - 2, 1, 1, 1);
    p.drawLine(1, 3, 1, h - 2);
  } else {
    p.drawLine(w - 1, 0, w - 1, h - 1);
    p.drawLine(w - 3, h - 1, 0, h - 1);
  }
}

// ---- TObjectEditor

TObjectEditor::TObjectEditor(TObjectEditorHost& Host, QWidget* parent) : QDialog(parent), Host(Host) {
  setupUi(this);
  // The dialog is deleted when it closes, which runs the destructor and removes the ticks.
  setAttribute(Qt::WA_DeleteOnClose);
  ObjectEditor = this;
  TPagePart& page = Host.Page();
  // The ticks are children of the host's page area, not of the dialog, so they sit over the page
  // and must be deleted explicitly.
  Tick1 = new TTick(Host.PageArea(), true);
  Tick2 = new TTick(Host.PageArea(), false);
  Tick1->show();
  Tick2->show();
  // All eight boxes hold whole numbers from 1 up to the page height (vertical boxes) or page width
  // (horizontal ones), never below 2. Every value change goes to PositionChange, and mouse presses
  // pass through eventFilter.
  for (TNumSpinEdit* b : {PicTop1, PicLeft1, PicWidth1, PicHeight1, PasteTop, PasteLeft, PasteWidth, PasteHeight}) {
    b->SetDecimal(0);
    b->SetMinValue(1);
    const bool vertical = b == PicTop1 || b == PicHeight1 || b == PasteTop || b == PasteHeight;
    b->SetMaxValue(std::max(2, int(vertical ? PageHeight : PageWidth)));
    connect(b, &TNumSpinEdit::valueChanged, this, [this] { PositionChange(); });
    b->installEventFilter(this);
  }
  // Leaving a box compares all four boxes with the stored entry, so tabbing through unchanged
  // boxes marks nothing.
  for (TNumSpinEdit* b : {PicTop1, PicLeft1, PicWidth1, PicHeight1})
    connect(b, &QLineEdit::editingFinished, this, [this] { PictureBoxLeft(); });
  for (TNumSpinEdit* b : {PasteTop, PasteLeft, PasteWidth, PasteHeight})
    connect(b, &QLineEdit::editingFinished, this, [this] { PasteBoxLeft(); });
  // The next free index can be typed (so that Apply adds a picture); never past the tables.
  picIndex->setRange(0, std::min(int(page.PictureCount), MaxPictures - 2));
  // Only existing pastes can be chosen, e.g. 4 pastes give 0..3; with none the range is 0..0.
  PasteIndex->setRange(0, std::max(0, std::min(int(page.PasteCount) - 1, MaxPastes - 1)));
  connect(picIndex, qOverload<int>(&QSpinBox::valueChanged), this, [this](int i) { PicIndexChange(i); });
  connect(PasteIndex, qOverload<int>(&QSpinBox::valueChanged), this, [this](int i) { PasteIndexChange(i); });
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int i) { PageChange(i); });
  connect(NewPicture, &QPushButton::clicked, this, [this] { NewPictureClick(); });
  connect(Apply, &QPushButton::clicked, this, [this] { ApplyClick(); });
  connect(UndoBtn, &QPushButton::clicked, this, [this] { UndoBtnClick(); });
  connect(Update1, &QPushButton::clicked, this, [this] { Update1Click(); });
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, [this] {
    // reject runs done and thus FormCloseQuery, which may copy whole tables back, so the wait
    // cursor covers that work.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    reject();
    QApplication::restoreOverrideCursor();
  });
  connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(299); });
}

TObjectEditor::~TObjectEditor() {
  delete Tick1;
  delete Tick2;
  if (ObjectEditor == this) ObjectEditor = nullptr;
}

void TObjectEditor::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A show from the window system, such as restoring a minimised window, keeps the backups and the
  // state already taken.
  if (e->spontaneous()) return;
  TPagePart& page = Host.Page();
  PicIndexShown = picIndex->value();
  PasteIndexShown = PasteIndex->value();
  // These copies are what Undo and a refused close restore to, so each programmatic show starts a
  // new baseline.
  PicBackup = ::Pictures;
  PasteBackup = ::Pastes;
  PicCountBackup = page.PictureCount;
  PasteCountBackup = page.PasteCount;
  const bool pics = page.PictureCount > 0, pastes = page.PasteCount > 0;
  if (pics) {
    ShowPicture(::Pictures[size_t(page.PictureCount - 1)]);
    // If the spin box already holds the last index, setValue would emit no valueChanged, so the
    // handler is called directly.
    if (picIndex->value() == page.PictureCount - 1)
      PicIndexChange(picIndex->value());
    else
      picIndex->setValue(page.PictureCount - 1);
  }
  if (pastes) {
    ShowPaste(::Pastes[size_t(page.PasteCount - 1)]);
    if (PasteIndex->value() == page.PasteCount - 1)
      PasteIndexChange(PasteIndex->value());
    else
      PasteIndex->setValue(page.PasteCount - 1);
  }
  // A tab with no entries is disabled; the picture tab is chosen unless only pastes exist.
  PageControl1->setTabEnabled(0, pics);
  PageControl1->setTabEnabled(1, pastes);
  ActivePanel1->setEnabled(pics || pastes);
  PageControl1->setCurrentIndex(pics || !pastes ? 0 : 1);
  ActiveTab = PageControl1->currentIndex();
  Tick1->show();
  Tick2->show();
  Tick1->raise();
  Tick2->raise();
  MoveTicks();
  IndexSettled = false;
}

// ---- showing and writing entries

void TObjectEditor::ShowPicture(const TPictureRec& Entry) {
  // Loading makes PositionChange ignore the four value changes that ShowBoxes causes.
  Loading = true;
  ShowBoxes(PicLeft1, PicTop1, PicWidth1, PicHeight1, Entry.Rect.ToRect());
  Loading = false;
  ShowSizeLabels();
}

void TObjectEditor::ShowPaste(const TPasteRec& Entry) {
  Loading = true;
  ShowBoxes(PasteLeft, PasteTop, PasteWidth, PasteHeight, Entry.Rect.ToRect());
  Loading = false;
  ShowSizeLabels();
}

TRect TObjectEditor::PictureBoxes() const { return BoxRect(PicLeft1, PicTop1, PicWidth1, PicHeight1); }
TRect TObjectEditor::PasteBoxes() const { return BoxRect(PasteLeft, PasteTop, PasteWidth, PasteHeight); }

void TObjectEditor::WritePicture(int Index) {
  if (Index < 0 || Index >= MaxPictures) return;
  TPictureRec& e = ::Pictures[size_t(Index)];
  // The name stored is the one in Label3, which LoadPreview sets, capped at 255 characters.
  e.SetName(Label3->text().toStdString().substr(0, 255));
  e.Rect = TStoredRect::From(PictureBoxes());
  e.Missing = 0;
  PicFlags[size_t(Index)].Committed = true;
}

void TObjectEditor::WritePaste(int Index) {
  if (Index < 0 || Index >= MaxPastes) return;
  TPasteRec& e = ::Pastes[size_t(Index)];
  const TRect r = PasteBoxes();
  // Coordinates are clamped into the 16-bit range, e.g. 40000 is stored as 32767.
  e.Y = int16_t(std::clamp(r.Top, -32768, 32767));
  e.X = int16_t(std::clamp(r.Left, -32768, 32767));
  e.Rect = TStoredRect::From(r);
  e.NoFile = 0;
  PasteFlags[size_t(Index)].Committed = true;
}

void TObjectEditor::FlagPictureChanged() {
  const int i = picIndex->value();
  // Marks the entry at the current index as edited but not yet written, which PicIndexChange and
  // FormCloseQuery check.
  PicFlags[size_t(i)] = {true, false};
  EditTouched = true;
}

void TObjectEditor::FlagPasteChanged() {
  const int i = PasteIndex->value();
  PasteFlags[size_t(i)] = {true, false};
  EditTouched = true;
}

void TObjectEditor::ShowChangedState(bool Changed) {
  UndoBtn->setEnabled(Changed);
  UndoLabel->setText(Changed ? "Changed" : "Unchanged");
}

// ---- lengths, ticks, previews

std::string TObjectEditor::LengthText(int Pixels) const {
  // Pixels divided by the screen's pixels per inch give inches, e.g. 96 pixels at 96 dpi is 1
  // inch, formatted in metric or not as the host chooses.
  return FormatLength(Host.MetricLengths(), double(Pixels) / ScreenPixelsPerInch());
}

void TObjectEditor::ShowSizeLabels() {
  pWidth->setText(QString::fromStdString("Width: " + LengthText(PicWidth1->AsInteger())));
  pHeight->setText(QString::fromStdString("Height: " + LengthText(PicHeight1->AsInteger())));
  Label4->setText(QString::fromStdString("Width: " + LengthText(PasteWidth->AsInteger())));
  Label5->setText(QString::fromStdString("Height: " + LengthText(PasteHeight->AsInteger())));
}

void TObjectEditor::MoveTicks() {
  // The boxes of the active tab are in page coordinates; subtracting the scroll offset gives
  // positions inside the page area.
  const TRect r = ActiveTab == 0 ? PictureBoxes() : PasteBoxes();
  const TPoint s = Host.ScrollOffset();
  ProcessMessages();
  // Checked after ProcessMessages because pending events may have hidden or closed the dialog.
  if (!isVisible()) return;
  Tick1->SetPosition(TPoint(r.Left - s.X, r.Top - s.Y));
  Tick2->SetPosition(TPoint(r.Right - s.X, r.Bottom - s.Y));
}

void TObjectEditor::ClearPreview(QLabel* Image) {
  Image->clear();
  Image->repaint();
}

std::string TObjectEditor::LoadPreview(const std::string& FileName, QLabel* Image) {
  // Loading into the picture preview also changes Label3, and so the name the next Apply writes.
  if (Image == PicPrev) Label3->setText(QString::fromStdString(FileName));
  std::unique_ptr<TGraphic> g;
  if (PreviewLoads(FileName)) g = CreateGraphicForFile(FileName);
  if (g) g->LoadFromFile(FileName);  // an unreadable file reports its own error
  const int gw = g ? g->Width() : 0, gh = g ? g->Height() : 0;
  const std::string readout = "Width = " + LengthText(gw) + "  " + "Height = " + LengthText(gh);
  // The readout is built before this check, so a file that cannot be previewed still reports a
  // zero width and height.
  if (!g) return readout;
  const int aw = std::max(1, Image->width()), ah = std::max(1, Image->height());
  TBitmap canvasBitmap(aw, ah);
  TCanvas& c = canvasBitmap.Canvas();
  const QColor back = PicPanel->palette().color(QPalette::Window);
  // TColor packs red in the low byte, then green, then blue.
  c.Brush.Color = TColor(back.red() | (back.green() << 8) | (back.blue() << 16));
  c.FillRect(TRect(0, 0, aw, ah));
  TRect r;
  // A picture that fits is centred; otherwise it is scaled to the label's width if wider than
  // tall, else to its height. With a 200 by 150 label, a 100 by 80 picture sits at (50, 35), and a
  // 400 by 300 one becomes 0,0,200,150 since 300 times 200 over 400 is 150.
  if (gw > 0 && gw <= aw && gh <= ah) {
    r = TRect((aw - gw) / 2, (ah - gh) / 2, (aw - gw) / 2 + gw, (ah - gh) / 2 + gh);
  } else if (gw > gh) {
    r = TRect(0, 0, aw, MulDiv(gh, aw, gw));
  } else {
    r = TRect(0, 0, MulDiv(gw, ah, std::max(1, gh)), ah);
  }
  g->Draw(c, r);
  Image->setPixmap(QPixmap::fromImage(canvasBitmap.ToRgbImage()));
  Image->repaint();
  return readout;
}

// ---- boxes

void TObjectEditor::PositionChange() {
  // Any edit of a box unsettles the index, so PasteIndexChange asks about it before moving on.
  if (Loading || !isVisible()) return;
  IndexSettled = false;
  ShowSizeLabels();
  MoveTicks();
}

bool TObjectEditor::eventFilter(QObject* watched, QEvent* event) {
  // A press on any watched box other than PicTop1 counts as touching the edit.
  if (event->type() == QEvent::MouseButtonPress && watched != PicTop1) {
    EditTouched = true;
    IndexSettled = false;
  }
  return QDialog::eventFilter(watched, event);
}

void TObjectEditor::PictureBoxLeft() {
  const int i = picIndex->value();
  if (PictureBoxes() != ::Pictures[size_t(i)].Rect.ToRect()) FlagPictureChanged();
}

void TObjectEditor::PasteBoxLeft() {
  const int i = PasteIndex->value();
  // Only a rectangle that differs from the stored one marks the paste changed.
  if (PasteBoxes() != ::Pastes[size_t(i)].Rect.ToRect()) FlagPasteChanged();
}

// ---- index and page changes

int TObjectEditor::AskApplyEdit(int Entry) {
  // No drops the edit: Escape and the close box answer mrCancel instead.
  return MessageDlg("Figure No: " + std::to_string(Entry) + " has changed, \rDo you wish to apply these changes ",
                    mtInformation, mbYes | mbNo | mbNoLosesWork, 299);
}

void TObjectEditor::PicIndexChange(int Index) {
  TPagePart& page = Host.Page();
  if (Index < 0 || Index >= MaxPictures) return;
  // Asked before anything of the new index shows: Escape or the close box stays on the entry with
  // its edit, as if the index had not been changed.
  const TEntryFlags shown = PicFlags[size_t(PicIndexShown)];
  if (shown.Changed && !shown.Committed) {
    const int answer = AskApplyEdit(PicIndexShown);
    if (answer == mrCancel) {
      // The blocker keeps reverting the index from re-entering this handler.
      const QSignalBlocker still(picIndex);
      picIndex->setValue(PicIndexShown);
      return;
    }
    if (answer == mrYes) {
      // The answer Yes writes the old entry before anything of the new index is shown.
      WritePicture(PicIndexShown);
      IndexSettled = true;
    }
  }
  // An index at or past the count is the next free slot; its preview is cleared, but the boxes
  // still show what that table slot holds.
  if (Index >= page.PictureCount) {
    ShowMessage("It is easier to introduce pictures in \rthe editor and adjust them later.");
    ClearPreview(PicPrev);
    Label6->setText("Width =    Height =");
  }
  PicIndexShown = Index;
  const TPictureRec& e = ::Pictures[size_t(Index)];
  ShowPicture(e);
  const bool hasFile = !e.Name().empty() && !e.Missing;
  if (hasFile) {
    Label3->setText(QString::fromStdString(e.Name()));
    // An entry with a file starts unchanged and counted as written, and its picture is previewed.
    PicFlags[size_t(Index)] = {false, true};
    Label6->setText(QString::fromStdString(LoadPreview(e.Name(), PicPrev)));
    picFileLbl->setText(Shortened(picFileLbl, e.Name()));
  }
  ShowChangedState(PicFlags[size_t(Index)].Changed);
  MoveTicks();
}

void TObjectEditor::PasteIndexChange(int Index) {
  TPagePart& page = Host.Page();
  if (Index < 0 || Index >= MaxPastes) return;
  // Pastes use the shared IndexSettled and EditTouched state, not per-entry flags, so any box
  // touched since the index last settled prompts.
  if (!IndexSettled && EditTouched) {
    const int answer = AskApplyEdit(PasteIndexShown);
    if (answer == mrCancel) {
      const QSignalBlocker still(PasteIndex);
      PasteIndex->setValue(PasteIndexShown);
      return;
    }
    if (answer == mrYes) WritePaste(PasteIndexShown);
  }
  if (Index >= page.PasteCount) {
    ShowMessage(
        "Editing previously undefined pastes is \rnot possible. Try creating the paste first and editing after.");
    ClearPreview(PasteImage);
    Label7->setText("Width =      Height =   ");
  }
  PasteIndexShown = Index;
  const TPasteRec& e = ::Pastes[size_t(Index)];
  ShowPaste(e);
  // Every paste shown starts unchanged, with or without a file.
  PasteFlags[size_t(Index)] = {false, true};
  if (!e.Name().empty() && !e.NoFile) {
    Label7->setText(QString::fromStdString(LoadPreview(e.Name(), PasteImage)));
    pstFileLbl->setText(Shortened(pstFileLbl, e.Name()));
  }
  ShowChangedState(PasteFlags[size_t(Index)].Changed);
  // The new index is settled and untouched until a box is pressed or changed again.
  EditTouched = false;
  IndexSettled = true;
  MoveTicks();
}

void TObjectEditor::PageChange(int Index) {
  // Pending events run first; switching tabs reloads the preview, moves the ticks to that tab's
  // boxes and asks nothing.
  ProcessMessages();
  ActiveTab = Index;
  if (Index == 0) {
    const int i = picIndex->value();
    const TPictureRec& e = ::Pictures[size_t(i)];
    if (!e.Name().empty() && !e.Missing) Label6->setText(QString::fromStdString(LoadPreview(e.Name(), PicPrev)));
    MoveTicks();
    PicIndexShown = i;
    ShowChangedState(PicFlags[size_t(i)].Changed);
  } else {
    const int i = PasteIndex->value();
    const TPasteRec& e = ::Pastes[size_t(i)];
    if (!e.Name().empty() && !e.NoFile) Label7->setText(QString::fromStdString(LoadPreview(e.Name(), PasteImage)));
    MoveTicks();
    PasteIndexShown = i;
    ShowChangedState(PasteFlags[size_t(i)].Changed);
  }
}

// ---- buttons

void TObjectEditor::NewPictureClick() {
  const int i = picIndex->value();
  const std::string stored = ::Pictures[size_t(i)].Name();
  // An empty name means no file was chosen, and nothing changes.
  const std::string name = Host.ChoosePicture(stored);
  if (name.empty()) return;
  Label6->setText(QString::fromStdString(LoadPreview(name, PicPrev)));
  picFileLbl->setText(Shortened(picFileLbl, stored));
  // LoadPreview has put the new name into Label3; a case-insensitive difference from the stored
  // name marks the entry changed.
  if (!SameText(Label3->text().toStdString(), stored)) FlagPictureChanged();
}

void TObjectEditor::ApplyClick() {
  TPagePart& page = Host.Page();
  if (ActiveTab == 0) {
    const int i = picIndex->value();
    WritePicture(i);
    // The next free index becomes a new picture (the table counts at most 255).
    if (i == page.PictureCount && page.PictureCount < MaxPictures - 1) {
      ++page.PictureCount;
      picIndex->setMaximum(std::min(int(page.PictureCount), MaxPictures - 2));
    }
    // Changed as well as written, so the closing prompt lists this entry.
    PicFlags[size_t(i)] = {true, true};
    PicIndexShown = i;
  } else {
    const int i = PasteIndex->value();
    WritePaste(i);
    PasteFlags[size_t(i)] = {true, true};
    PasteIndexShown = i;
  }
  ShowChangedState(true);
}

void TObjectEditor::UndoBtnClick() {
  if (ActiveTab == 0) {
    const int i = picIndex->value();
    ::Pictures[size_t(i)] = PicBackup[size_t(i)];
    ShowPicture(::Pictures[size_t(i)]);
    Host.RecomposePage();
    const TPictureRec& e = ::Pictures[size_t(i)];
    if (!e.Name().empty() && !e.Missing) Label6->setText(QString::fromStdString(LoadPreview(e.Name(), PicPrev)));
    // Marked unchanged, so the closing prompt no longer lists it.
    PicFlags[size_t(i)] = {false, true};
  } else {
    const int i = PasteIndex->value();
    ::Pastes[size_t(i)] = PasteBackup[size_t(i)];
    ShowPaste(::Pastes[size_t(i)]);
    Host.RecomposePage();
    const TPasteRec& e = ::Pastes[size_t(i)];
    if (!e.Name().empty() && !e.NoFile) Label7->setText(QString::fromStdString(LoadPreview(e.Name(), PasteImage)));
    PasteFlags[size_t(i)] = {false, true};
  }
  MoveTicks();
}

void TObjectEditor::Update1Click() { Host.RecomposePage(); }

// ---- closing

bool TObjectEditor::FormCloseQuery() {
  TPagePart& page = Host.Page();
  // Joins the indices of changed entries, e.g. flags set at 2 and 5 give "2, 5".
  auto listOf = [](const auto& Flags) {
    std::string list;
    for (size_t i = 0; i < Flags.size(); ++i)
      if (Flags[i].Changed) list += (list.empty() ? "" : ", ") + std::to_string(i);
    return list;
  };
  // An edit still in the boxes goes into the entry it was made on; an entry whose edit was left
  // behind when the index changed keeps what it holds.
  if (PicFlags[size_t(PicIndexShown)].Changed && !PicFlags[size_t(PicIndexShown)].Committed)
    WritePicture(PicIndexShown);
  if (PasteFlags[size_t(PasteIndexShown)].Changed && !PasteFlags[size_t(PasteIndexShown)].Committed)
    WritePaste(PasteIndexShown);
  const std::string pics = listOf(PicFlags), pastes = listOf(PasteFlags);
  bool picsDecided = pics.empty(), keepPics = false;
  if (!pics.empty()) {
    const int a = MessageDlg("The following pictures have changed: " + pics + " Keep changes?", mtInformation,
                             mbYes | mbNo | mbCancel, 299);
    // Cancel on either prompt refuses the close and leaves the tables as edited.
    if (a == mrCancel) return false;
    keepPics = a == mrYes;
    picsDecided = true;
  }
  bool keepPastes = false;
  if (!pastes.empty()) {
    const int a = MessageDlg("The following pasted images have changed: " + pastes + " Keep changes?", mtInformation,
                             mbYes | mbNo | mbCancel, 299);
    if (a == mrCancel) return false;
    keepPastes = a == mrYes;
  }
  (void)picsDecided;
  // Kept changes go on the page's undo as one step per table, so that Undo takes them back whole;
  // refused ones leave the table as it was when the window opened.
  if (!pics.empty()) {
    // The table is put back to its opening contents before PushPictureUndo is called, and the
    // edits are copied in again afterwards only if kept.
    const TPictureTable edited = ::Pictures;
    const uint8_t editedCount = page.PictureCount;
    ::Pictures = PicBackup;
    page.PictureCount = PicCountBackup;
    if (keepPics) {
      page.PushPictureUndo(this);
      ::Pictures = edited;
      page.PictureCount = editedCount;
    }
  }
  if (!pastes.empty()) {
    const TPasteTable edited = ::Pastes;
    ::Pastes = PasteBackup;
    page.PasteCount = PasteCountBackup;
    if (keepPastes) {
      page.PushPasteUndo(this);
      ::Pastes = edited;
    }
  }
  // The document counts as modified only when some change was kept.
  if (keepPics || keepPastes) Host.FlagDocumentModified();
  ProcessMessages();
  return true;
}

void TObjectEditor::done(int r) {
  // Both OK and Cancel come through here; if the close query refuses, the dialog stays open with
  // its ticks shown.
  if (!FormCloseQuery()) return;
  Tick1->hide();
  Tick2->hide();
  QDialog::done(r);
}
