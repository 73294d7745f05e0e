/*
 * Lays out the macro text window's column of lines and keeps it in step with the macro data.
 * TZQVCheckList owns one TZQVCheckEdit row per line in Lines and one entry per line in Data.Lines;
 * SetLineCount grows and shrinks both together, so a 0-based index n means the same line in each,
 * while rows and edits carry a 1-based LineNumber. Edits pass clicks and keys to the list (Touch
 * sets CurrentLine; LastKey and LastShift track the keyboard), and a drag of one edit onto another
 * ends in DropLine. Descriptions, spacings and checks live in the controls and are copied into
 * Data by SyncToData before saving or moving, and back by SyncFromData after loading.
 */
#include "dialogs/macro_line_controls.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <algorithm>

#include "platform/messages.h"

namespace {
// The drag of a line's edit carries its 1-based line number.
const char* const LineMime = "application/x-korvalis-macro-line";

// Built once, on first use, and shared by every edit, so DescriptionBytes and SetDescriptionBytes
// always convert with the same font.
const TFont& EditFont() {
  static const TFont f("ZQVSerif", 9);
  return f;
}

// Gives 0 for no data or another format; toInt also gives 0 for bytes that are not a number, so
// callers treat anything below 1 as not a line drag.
int DraggedLine(const QMimeData* data) {
  if (!data || !data->hasFormat(LineMime)) return 0;
  return data->data(LineMime).toInt();
}
}  // namespace

// ---- TZQVSpinEdit

TZQVSpinEdit::TZQVSpinEdit(QWidget* parent) : QSpinBox(parent) {
  // Same range as TZQVCheckEdit::SetSpacing clamps to.
  setRange(0, MacroMaxSpacing);
  setValue(0);
  setFixedWidth(35);
  QFont f("Arial");
  f.setPointSize(8);
  setFont(f);
  setToolTip("Insert lines below");
  setFocusPolicy(Qt::ClickFocus);
}

// ---- TZQVEdit

TZQVEdit::TZQVEdit(TZQVCheckList* List, QWidget* parent) : QLineEdit(parent), List(List) {
  setFont(EditFont().ToQFont());
  setMaxLength(149);
  setAcceptDrops(true);
}

// LineNumber must be from 1 to LineCount, as SetLineCount sets it; 0 would index before the first
// line.
TMacroLineBuffer& TZQVEdit::Buffer() { return List->Data.Lines[size_t(LineNumber - 1)].Buffer; }

bool TZQVEdit::IsBlank() const { return List->Data.Lines[size_t(LineNumber - 1)].IsBlank(); }

void TZQVEdit::ClearChars() { List->Data.Lines[size_t(LineNumber - 1)].ClearChars(); }

std::string TZQVEdit::DescriptionBytes() const { return FontTextToBytes(EditFont(), text()); }

void TZQVEdit::SetDescriptionBytes(const std::string& Bytes) { setText(BytesToFontText(EditFont(), Bytes)); }

void TZQVEdit::keyPressEvent(QKeyEvent* e) {
  QLineEdit::keyPressEvent(e);
  // Recorded after the base handling; the check box filter reads LastShift to tell a Ctrl click.
  List->LastKey = uint16_t(e->key());
  List->LastShift = e->modifiers();
}

void TZQVEdit::keyReleaseEvent(QKeyEvent* e) {
  QLineEdit::keyReleaseEvent(e);
  // Releasing the key last pressed clears LastKey to 0; releasing any other key leaves that key in
  // LastKey.
  List->LastKey = List->LastKey == uint16_t(e->key()) ? 0 : uint16_t(e->key());
  List->LastShift = Qt::NoModifier;
}

void TZQVEdit::mousePressEvent(QMouseEvent* e) {
  QLineEdit::mousePressEvent(e);
  PressPoint = e->pos();
  List->Touch(LineNumber);
}

void TZQVEdit::mouseMoveEvent(QMouseEvent* e) {
  setToolTip(QString("(%1)").arg(LineNumber) + text());
  // A drag starts only with the left button held, after the pointer has moved the platform's drag
  // distance from PressPoint, and only while no text is selected.
  if ((e->buttons() & Qt::LeftButton) &&
      (e->pos() - PressPoint).manhattanLength() >= QApplication::startDragDistance() && !hasSelectedText()) {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setData(LineMime, QByteArray::number(LineNumber));
    drag->setMimeData(data);
    // exec runs until the drop ends; returning here keeps the base handler from also treating the
    // move as a text selection.
    drag->exec(Qt::MoveAction);
    return;
  }
  QLineEdit::mouseMoveEvent(e);
}

void TZQVEdit::mouseDoubleClickEvent(QMouseEvent* e) {
  QLineEdit::mouseDoubleClickEvent(e);
  List->Touch(LineNumber);
  if (List->OnLineDblClick) List->OnLineDblClick();
}

void TZQVEdit::contextMenuEvent(QContextMenuEvent* e) {
  List->Touch(LineNumber);
  // Touch first, so PopupClick acts on the line whose menu was opened.
  List->PopupMenu->popup(e->globalPos());
}

void TZQVEdit::dragEnterEvent(QDragEnterEvent* e) {
  if (DraggedLine(e->mimeData()) > 0) e->acceptProposedAction();
}

void TZQVEdit::dragMoveEvent(QDragMoveEvent* e) {
  if (DraggedLine(e->mimeData()) > 0) e->acceptProposedAction();
}

void TZQVEdit::dropEvent(QDropEvent* e) {
  const int source = DraggedLine(e->mimeData());
  // A drag dropped back on its own line, or one that carries no line, does nothing; both numbers
  // become 0-based here.
  if (source < 1 || source == LineNumber) return;
  e->acceptProposedAction();
  List->DropLine(source - 1, LineNumber - 1);
}

// ---- TZQVCheckEdit

TZQVCheckEdit::TZQVCheckEdit(TZQVCheckList* List, QWidget* parent) : QWidget(parent), List(List) {
  setFixedHeight(24);
  SpinEdit = new TZQVSpinEdit(this);
  SpinEdit->setToolTip("Number of line spaces between successive insertions");
  SpinEdit->setGeometry(0, 1, 35, 22);
  CheckBox = new QCheckBox(this);
  CheckBox->setToolTip("Ctrl + click to include");
  CheckBox->setFocusPolicy(Qt::NoFocus);
  CheckBox->setGeometry(38, 4, 16, 16);
  Edit = new TZQVEdit(List, this);
  // The first 56 pixels hold the spin (0 to 35) and the check box (38 to 54).
  Edit->setGeometry(56, 0, width() - 56, 23);
  CheckBox->installEventFilter(this);
  SpinEdit->installEventFilter(this);
  // A description typed or a spacing changed by the user is a change of the macros: closing,
  // New, Open and Reopen ask before it goes.
  connect(Edit, &QLineEdit::textEdited, this, [this] { this->List->SetModified(true); });
  // Only user changes mark the list: textEdited is not sent for setText, and SetSpacing blocks
  // this signal.
  connect(SpinEdit, &QSpinBox::valueChanged, this, [this] { this->List->SetModified(true); });
}

void TZQVCheckEdit::SetSpacing(int Value) {
  const QSignalBlocker quiet(SpinEdit);
  SpinEdit->setValue(std::clamp(Value, 0, MacroMaxSpacing));
}

void TZQVCheckEdit::SetChecked(bool On) { CheckBox->setChecked(On); }

void TZQVCheckEdit::mousePressEvent(QMouseEvent* e) {
  QWidget::mousePressEvent(e);
  List->Touch(LineNumber);
}

void TZQVCheckEdit::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // At least 10 pixels wide, so a narrow row never gives the edit a zero or negative width.
  Edit->setGeometry(56, 0, std::max(10, width() - 56), 23);
}

bool TZQVCheckEdit::eventFilter(QObject* watched, QEvent* event) {
  // Never consumes the event, so the spin and the box still handle the release themselves.
  if (event->type() != QEvent::MouseButtonRelease) return false;
  auto* me = static_cast<QMouseEvent*>(event);
  if (watched == SpinEdit) {
    List->Touch(LineNumber);
    Edit->setFocus();
  } else if (watched == CheckBox) {
    // Let the box toggle first, then a plain click leaves this line the only one checked.
    const bool ctrl = (me->modifiers() & Qt::ControlModifier) || (List->LastShift & Qt::ControlModifier);
    List->Touch(LineNumber);
    // Queued so it runs after the box has handled the release and toggled.
    QMetaObject::invokeMethod(
        this,
        [this, ctrl] {
          if (!ctrl) List->UncheckOthers(LineNumber - 1);
          Edit->setFocus();
        },
        Qt::QueuedConnection);
  }
  return false;
}

// ---- TZQVCheckList

TZQVCheckList::TZQVCheckList(QWidget* parent) : QWidget(parent) {
  setObjectName("ZQVCheckList");
  setAutoFillBackground(true);
  QFont f("Arial");
  setFont(f);
  PopupMenu = new QMenu(this);
  // Index 3 is the separator; only the first three items are connected here, and the rest are
  // reached through PopupItems.
  const char* captions[9] = {"Cut",         "Copy",  "Paste",    "-", "Send to Editor", "Import Selection",
                             "Stay on Top", "Clear", "Clear All"};
  for (int i = 0; i < 9; ++i) {
    if (i == 3) {
      PopupItems[size_t(i)] = PopupMenu->addSeparator();
      continue;
    }
    QAction* a = PopupMenu->addAction(captions[i]);
    PopupItems[size_t(i)] = a;
    if (i < 3) connect(a, &QAction::triggered, this, [this, i] { PopupClick(i); });
  }
  // Creating the rows is not a change of the macros, so Modified is cleared afterwards.
  SetLineCount(MacroLines);
  Data.Modified = false;
}

void TZQVCheckList::PopupClick(int Item) {
  // Nothing happens until a line has been touched (CurrentLine 0).
  if (CurrentLine < 1 || CurrentLine > LineCount()) return;
  TZQVEdit* e = GetLine(CurrentLine - 1)->Edit;
  if (Item == 0) e->cut();
  if (Item == 1) e->copy();
  if (Item == 2) e->paste();
}

void TZQVCheckList::SetLineCount(int n) {
  // Also keeps front() below from being reached on an empty list.
  if (n <= 0) return;
  while (LineCount() < n) {
    auto* line = new TZQVCheckEdit(this, this);
    const int number = LineCount() + 1;
    line->LineNumber = number;
    line->Edit->LineNumber = number;
    // 300 is the row width used before the list has a usable width.
    line->setGeometry(3, NextTop, width() > 6 ? width() - 6 : 300, line->height());
    NextTop += line->height();
    Lines.push_back(line);
    Data.Lines.emplace_back();
    Data.Lines.back().ClearChars();
    line->show();
  }
  while (LineCount() > n) {
    NextTop -= Lines.back()->height();
    delete Lines.back();
    Lines.pop_back();
    Data.Lines.pop_back();
  }
  // Rows are 24 high, so 3 lines give 3 × 24 + 8 = 80 pixels.
  setMinimumHeight(Lines.front()->height() * n + 8);
  resize(width(), Lines.front()->height() * n + 8);
}

void TZQVCheckList::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  for (TZQVCheckEdit* l : Lines) l->resize(width() - 6, l->height());
}

void TZQVCheckList::keyPressEvent(QKeyEvent* e) {
  QWidget::keyPressEvent(e);
  LastKey = uint16_t(e->key());
  LastShift = e->modifiers();
}

void TZQVCheckList::keyReleaseEvent(QKeyEvent* e) {
  QWidget::keyReleaseEvent(e);
  LastKey = LastKey == uint16_t(e->key()) ? 0 : uint16_t(e->key());
  LastShift = Qt::NoModifier;
}

const TFont& TZQVCheckList::GetCharFont(int n, int i) {
  // Every call unpacks into the same ScratchFont, so a returned reference changes with the next
  // call.
  RecordToFont(Data.Lines[size_t(n)].Buffer.Fonts[size_t(i)], ScratchFont);
  return ScratchFont;
}

void TZQVCheckList::SetCharFont(int n, int i, const TFont& Font) {
  FontToRecord(Font, Data.Lines[size_t(n)].Buffer.Fonts[size_t(i)]);
}

int TZQVCheckList::GetSpacing(int n) const {
  if (n < 0 || n >= LineCount()) {
    ShowMessage("List Index out of bounds");
    return 0;
  }
  return Lines[size_t(n)]->SpinEdit->value();
}

void TZQVCheckList::SetSpacing(int n, int v) {
  if (n >= 0 && n < LineCount()) Lines[size_t(n)]->SetSpacing(v);
}

bool TZQVCheckList::IsChecked(int n) const {
  if (n < 0 || n >= LineCount()) {
    ShowMessage("List Index out of bounds");
    return false;
  }
  return Lines[size_t(n)]->CheckBox->isChecked();
}

int TZQVCheckList::FirstChecked() const {
  for (int n = 0; n < LineCount(); ++n)
    if (Lines[size_t(n)]->CheckBox->isChecked()) return n;
  return -1;
}

int TZQVCheckList::LastChecked() const {
  for (int n = LineCount() - 1; n >= 0; --n)
    if (Lines[size_t(n)]->CheckBox->isChecked()) return n;
  return -1;
}

void TZQVCheckList::UncheckOthers(int Keep) {
  for (int n = 0; n < LineCount(); ++n)
    if (n != Keep) Lines[size_t(n)]->CheckBox->setChecked(false);
}

void TZQVCheckList::SetCurrentText(const std::string& Bytes) {
  if (CurrentLine >= 1 && CurrentLine <= LineCount()) GetLine(CurrentLine - 1)->Edit->SetDescriptionBytes(Bytes);
}

void TZQVCheckList::ClearLine(int n) {
  if (n < 0 || n >= LineCount()) return;
  Data.Lines[size_t(n)].ClearChars();
  TZQVCheckEdit* l = Lines[size_t(n)];
  l->Edit->clear();
  // A cleared line gets spacing 1, not 0.
  l->SetSpacing(1);
  l->SetChecked(false);
}

void TZQVCheckList::ClearAll() {
  for (int n = 0; n < LineCount(); ++n) ClearLine(n);
}

void TZQVCheckList::CopyLineData(TMacroLineBuffer& Dest, const TMacroLineBuffer& Source) {
  Data.CopyLineData(Dest, Source);
}

void TZQVCheckList::MoveLine(int Target, int Source) {
  if (Target < 0 || Source < 0 || Target >= LineCount() || Source >= LineCount() || Target == Source) return;
  // Synced first so that Data.MoveLine moves the descriptions as they now stand in the edits.
  SyncToData();
  // The data model moves the macro and its description; spacings and checks stay in place.
  Data.MoveLine(Target, Source);
  // Only the rows from the lower to the higher position change: Source 5 to Target 2 refreshes
  // rows 2 to 5.
  for (int n = std::min(Target, Source); n <= std::max(Target, Source); ++n)
    Lines[size_t(n)]->Edit->SetDescriptionBytes(Data.Lines[size_t(n)].Description);
}

void TZQVCheckList::DropLine(int Source, int Target) {
  const int answer = MessageDlg("Clicking Ok will replace contents\rClicking No will insert.", mtInformation,
                                mbOK | mbNo | mbCancel, 130);
  if (answer == mrOk) {
    TZQVEdit* from = Lines[size_t(Source)]->Edit;
    TZQVEdit* to = Lines[size_t(Target)]->Edit;
    to->setText(from->text());
    // Text and buffer are copied; the target keeps its own spacing and check, and the source is
    // then cleared in full.
    CopyLineData(to->Buffer(), from->Buffer());
    ClearLine(Source);
  } else if (answer == mrNo) {
    MoveLine(Target, Source);
  }
}

void TZQVCheckList::SyncToData() {
  for (int n = 0; n < LineCount(); ++n) {
    TMacroLine& l = Data.Lines[size_t(n)];
    // Descriptions are converted to bytes with the shared edit font.
    l.Description = Lines[size_t(n)]->Edit->DescriptionBytes();
    l.Spacing = Lines[size_t(n)]->SpinEdit->value();
    l.Checked = Lines[size_t(n)]->CheckBox->isChecked();
  }
}

void TZQVCheckList::SyncFromData() {
  for (int n = 0; n < LineCount(); ++n) {
    const TMacroLine& l = Data.Lines[size_t(n)];
    Lines[size_t(n)]->Edit->SetDescriptionBytes(l.Description);
    Lines[size_t(n)]->SetSpacing(l.Spacing);
    Lines[size_t(n)]->SetChecked(l.Checked);
  }
}

void TZQVCheckList::SaveToStream(TStream& Stream) {
  SyncToData();
  Data.SaveToStream(Stream);
}

void TZQVCheckList::LoadFromStream(TStream& Stream) {
  Data.LoadFromStream(Stream);  // raises before anything changes when the stream is damaged
  SyncFromData();
  // A freshly loaded list counts as unchanged.
  Data.Modified = false;
}
