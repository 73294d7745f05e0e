#include "dialogs/angled_text_dialog.h"

#include <QKeyEvent>
#include <QSignalBlocker>

#include "cad/engine.h"
#include "dialogs/draw_dialog_host.h"
#include "dialogs/font_dialog.h"
#include "dialogs/form_placement.h"
#include "platform/app_dir.h"
#include "platform/font_unicode.h"
#include "platform/guarded.h"
#include "platform/messages.h"

TAngledTextFm* AngledTextFm = nullptr;

namespace {
constexpr int AngledTextHelp = 270;
// Font (bit 1) and text (bit 24) of TFigurePropertyIndex.
constexpr uint32_t FontAndTextMask = (1u << 1) | (1u << 24);
static_assert(FontAndTextMask == 16777218u);

// The special characters with their codes, in two columns. The platform's Alt + numeric-pad entry
// does not exist under X11 (the digits are typed), so the characters are copied from the list.
// "The font Arial has no character U+03B1 (α): " and what became of it.
std::string MissingCharacterMessage(const TFont& font, char32_t ch, const char* outcome) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", unsigned(ch));
  return "The font " + font.Name + " has no character " + code + " (" +
         QString::fromStdU32String(std::u32string(1, ch)).toStdString() + "): " + outcome;
}

QString AltCodes(int from, int to) {
  QString s;
  for (int code = from; code <= to; ++code) {
    const QString ch = BytesToFontText(TFont(), std::string(1, char(code)));
    if (ch.isEmpty() || !ch.at(0).isPrint()) continue;
    s += QString("%1 %2  ").arg(code, 4, 10, QChar('0')).arg(ch);
  }
  return s;
}
}  // namespace

TAngledTextFm::TAngledTextFm(TDrawDialogHost& Host, QWidget* parent)
    : TDrawDialogBase(Host, parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setupUi(this);
  setSizeGripEnabled(true);
  AltCodes1->setText(AltCodes(131, 192));
  AltCodes2->setText(AltCodes(193, 254));
  for (QLabel* codes : {AltCodes1, AltCodes2}) {
    codes->setWordWrap(true);
    codes->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  }
  AltCodesTitle->setWordWrap(true);
  Edit1->installEventFilter(this);
  connect(Edit1, &QLineEdit::textChanged, this, [this] {
    if (!RefuseMissingCharacter()) UpdateSample();
  });
  connect(atFont, &QToolButton::clicked, this, [this] { Guarded("atFont", [&] { atFontClick(); }); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { Guarded("OKBtn", [&] { OKBtnClick(OKBtn); }); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  connect(Button1, &QPushButton::clicked, this, [] {
    if (OnMessageHelp) OnMessageHelp(AngledTextHelp);
  });
  // The splash window shown at this point of start-up belongs to the start-up code.
}

void TAngledTextFm::FormShow() {
  try {
    RestoreFormPlacement(this, ProgramFile("ChildFms.ini"));
  } catch (const Exception&) {}
  Edit1->setFocus();
  if (Figures) {
    try {
      const TRealFig* first = Figures->FirstSelectedFigure();
      if (DrawHost.SelectionRectShown() && first) {
        first->AssignTo(SampleFont);
        Edit1->setText(BytesToFontText(SampleFont, first->GetText()));
        WithLine1->setChecked(first->Kind != fkTextNoLine);
      } else {
        Figures->Template->AssignTo(SampleFont);
        Edit1->setText(BytesToFontText(SampleFont, Figures->Template->GetText()));
      }
    } catch (const Exception&) {
      // What could not be read keeps the dialog's previous values.
    }
  } else {
    SampleFont = DrawHost.StandardFont();
  }
  UpdateSample();
}

bool TAngledTextFm::TextToFigureBytes(const TFont& font, const QString& Text, std::string& Bytes, char32_t& Missing) {
  Bytes.clear();
  for (char32_t ch : Text.toStdU32String()) {
    uint8_t b = 0;
    if (font.DrawsByteGlyphs() && (ch <= 0xFF || (ch >= 0xF000 && ch <= 0xF0FF)))
      b = uint8_t(ch & 0xFF);  // the byte glyph typed as its code
    else if (!VisibleCharToByte(font, ch, b)) {
      Missing = ch;
      return false;
    }
    Bytes.push_back(char(b));
  }
  return true;
}

bool TAngledTextFm::RefuseMissingCharacter() {
  std::string bytes;
  char32_t missing = 0;
  if (TextToFigureBytes(SampleFont, Edit1->text(), bytes, missing)) {
    AcceptedText = Edit1->text();
    return false;
  }
  const int caret = std::max(0, Edit1->cursorPosition() - int(Edit1->text().size() - AcceptedText.size()));
  {
    const QSignalBlocker block(Edit1);
    Edit1->setText(AcceptedText);
    Edit1->setCursorPosition(std::min(caret, int(AcceptedText.size())));
  }
  MessageDlg(MissingCharacterMessage(SampleFont, missing, "it was not typed"), mtWarning, mbOK, AngledTextHelp);
  UpdateSample();
  return true;
}

void TAngledTextFm::UpdateSample() {
  // The first character as the page draws it: the figure's byte in the figure's font.
  std::string bytes;
  char32_t missing = 0;
  TextToFigureBytes(SampleFont, Edit1->text(), bytes, missing);
  FontClrLbl1->setText(bytes.empty() ? "F" : BytesToFontText(SampleFont, bytes.substr(0, 1)));
  QFont f = SampleFont.ToQFont();
  FontClrLbl1->setFont(f);
  QPalette p = FontClrLbl1->palette();
  p.setColor(QPalette::WindowText, QColor(int(SampleFont.Color & 0xFF), int((SampleFont.Color >> 8) & 0xFF),
                                          int((SampleFont.Color >> 16) & 0xFF)));
  FontClrLbl1->setPalette(p);
}

void TAngledTextFm::ShowCaretPosition() {
  CharLbl1->setText(
      QString("Char:%1").arg(Edit1->hasSelectedText() ? Edit1->selectionStart() : Edit1->cursorPosition()));
  UpdateSample();
}

void TAngledTextFm::atFontClick() {
  // The program's own font dialog, with its colour field, started on the sample font.
  if (!ZQVFontDlg1) return;
  ZQVFontDlg1->Font = SampleFont;
  if (ZQVFontDlg1->Execute()) {
    SampleFont = ZQVFontDlg1->Font;
    UpdateSample();
  }
}

void TAngledTextFm::OKBtnClick(QObject* Sender) {
  // A font chosen after the text may lack one of its characters: the dialog stays open.
  std::string bytes;
  char32_t missing = 0;
  if (!TextToFigureBytes(SampleFont, Edit1->text(), bytes, missing)) {
    MessageDlg(MissingCharacterMessage(SampleFont, missing, "choose a font that has it or leave it out"), mtWarning, mbOK, AngledTextHelp);
    Edit1->setFocus();
    return;
  }
  if (ZQVFontDlg1) SavedFont = ZQVFontDlg1->Font;
  if (Figures) {
    TRealFig& t = *Figures->Template;
    TFont oldFont;
    t.AssignTo(oldFont);
    const std::string oldText = t.GetText();
    const TFigureKind oldKind = t.Kind;
    t.Assign(SampleFont);
    t.SetText(bytes);
    t.SetKind(WithLine1->isChecked() ? fkText : fkTextNoLine);
    if (DrawHost.ApplyToSelectedShapes(Sender, FontAndTextMask)) {
      t.SetText(oldText);
      t.SetKind(oldKind);
      t.Assign(oldFont);
    }
  }
  setResult(QDialog::Accepted);
  close();
}

void TAngledTextFm::CancelBtnClick() {
  // The font dialog gets back the font it had at the last OK here.
  if (ZQVFontDlg1) ZQVFontDlg1->Font = SavedFont;
  setResult(QDialog::Rejected);
  close();
}

void TAngledTextFm::FormClose() {
  try {
    SaveFormPlacement(this, ProgramFile("ChildFms.ini"));
  } catch (const Exception&) {}
}

void TAngledTextFm::showEvent(QShowEvent* event) {
  TDrawDialogBase::showEvent(event);
  Guarded("TAngledTextFm.FormShow", [&] { FormShow(); });
}

bool TAngledTextFm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit1) {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::MouseButtonRelease:
        // After the edit has handled it: the caret has moved by then.
        QMetaObject::invokeMethod(
            this, [this] { ShowCaretPosition(); }, Qt::QueuedConnection);
        break;
      case QEvent::KeyRelease: UpdateSample(); break;
      default: break;
    }
  }
  return TDrawDialogBase::eventFilter(watched, event);
}

TAngledTextFm::~TAngledTextFm() {
  if (AngledTextFm == this) AngledTextFm = nullptr;
}
