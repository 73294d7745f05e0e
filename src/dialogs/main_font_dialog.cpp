/*
 * Edits the main page font (face, size, style, character set, colour) with the script percentage,
 * script offset and line spacing, and keeps them as user defaults in the "Main_Font" section of
 * "Main.ini". The controls feed MainFont through change handlers; some ignore changes while the
 * dialog is hidden, and where a value is only being displayed, signals are blocked so no handler
 * runs. Each showing snapshots the font and the three numbers into SavedFont and the
 * MainFont...AtShow globals, and lists the page's script cells. Cancel and Escape restore from
 * that snapshot, while OK compares against it to set MainFontChanged. After done(), the accepted
 * path applies a requested line-spacing reset, offers to save defaults and to rescale existing
 * scripts, and marks the text page changed.
 */
#include "dialogs/main_font_dialog.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QSignalBlocker>
#include <memory>

#include "dialogs/define_font_dialog.h"
#include "dialogs/font_sample.h"
#include "dialogs/form_placement.h"
#include "helpers/small_helpers.h"
#include "platform/app_dir.h"
#include "platform/exceptions.h"
#include "platform/ini_file.h"
#include "platform/font_text_layer.h"
#include "platform/messages.h"
#include "platform/numeric.h"
#include "text/cell_changes.h"
#include "text/page_geometry.h"
#include "text/text_page.h"

// The dialog instance, null until one is stored here; the globals below hold what FormShow
// captured, so OK can compare against them and Cancel can restore them.
TMainFontDlg* MainFontDlg = nullptr;
int32_t MainFontPercentAtShow = 50;
int32_t MainFontOffsetAtShow = -4;
int32_t MainFontLineSpacingAtShow = 13;
// Set by OKBtnClick when anything differs from the values at show, and by a line-spacing reset in
// FormClose; cleared at each showing and by Cancel.
bool MainFontChanged = false;

namespace {
// The Charsets list: names and the character-set values they stand for; the item index is what
// is stored.
struct TCharsetName {
  // Charsets shows one item per entry, in this order, so an entry's array index is the item index
  // stored under "Charset"; entry 1 (DEFAULT_CHARSET) is the stored default.
  const char* Name;
  TFontCharset Value;
};
const TCharsetName kCharsets[19] = {{"ANSI_CHARSET", ANSI_CHARSET},
                                    {"DEFAULT_CHARSET", DEFAULT_CHARSET},
                                    {"SYMBOL_CHARSET", SYMBOL_CHARSET},
                                    {"MAC_CHARSET", MAC_CHARSET},
                                    {"SHIFTJIS_CHARSET", SHIFTJIS_CHARSET},
                                    {"HANGEUL_CHARSET", HANGEUL_CHARSET},
                                    {"JOHAB_CHARSET", JOHAB_CHARSET},
                                    {"GB2312_CHARSET", GB2312_CHARSET},
                                    {"CHINESEBIG5_CHARSET", CHINESEBIG5_CHARSET},
                                    {"GREEK_CHARSET", GREEK_CHARSET},
                                    {"TURKISH_CHARSET", TURKISH_CHARSET},
                                    {"VIETNAMESE_CHARSET", VIETNAMESE_CHARSET},
                                    {"HEBREW_CHARSET", HEBREW_CHARSET},
                                    {"ARABIC_CHARSET", ARABIC_CHARSET},
                                    {"BALTIC_CHARSET", BALTIC_CHARSET},
                                    {"RUSSIAN_CHARSET", RUSSIAN_CHARSET},
                                    {"THAI_CHARSET", THAI_CHARSET},
                                    {"EASTEUROPE_CHARSET", EASTEUROPE_CHARSET},
                                    {"OEM_CHARSET", OEM_CHARSET}};

constexpr const char* kSection = "Main_Font";
constexpr const char* kDefaultName = "Times New Roman";

std::string MainIniPath() { return ProgramFile("Main.ini"); }

// Shows Name in the font box without a change event; a face the system does not have is put
// first in the list (StoredFontNameRow) instead of the box standing blank.
void ShowFontName(QComboBox* Box, const std::string& Name) {
  const QSignalBlocker block(Box);
  Box->setCurrentIndex(StoredFontNameRow(*Box->model(), QString::fromStdString(Name)));
}

void ShowFontHelp(int context) {
  if (OnMessageHelp) OnMessageHelp(context);
}
}  // namespace

// Creating stays true until the end of the constructor, so handlers triggered while controls are
// filled skip their previews and LoadUserDefaultsFrom skips the caption; both are done once at the
// end instead.
TMainFontDlg::TMainFontDlg(TMainFontHost& Host, QWidget* parent)
    : QDialog(parent),
      SavedFont(kDefaultName, 12),
      Host(Host),
      MainFont(kDefaultName, 12, 0, clBlack, DEFAULT_CHARSET) {
  setupUi(this);
  setObjectName("MainFontDlg");
  // The four style radios get ids 0 to 3, the same numbering StyleOfIndex, IndexOfStyle and the
  // stored "Style" key use.
  ftStyleGroup = new QButtonGroup(this);
  ftStyleGroup->addButton(ftStyle0, 0);
  ftStyleGroup->addButton(ftStyle1, 1);
  ftStyleGroup->addButton(ftStyle2, 2);
  ftStyleGroup->addButton(ftStyle3, 3);
  ftStyle0->setChecked(true);
  MainMenu = new QMenuBar(this);
  QMenu* defaults = MainMenu->addMenu("&Defaults");
  Save1 = defaults->addAction("&Save");
  Save1->setShortcut(QKeySequence("Ctrl+S"));
  QMenu* restore = defaults->addMenu("&Restore");
  UserDefaults1 = restore->addAction("&User Defaults");
  UserDefaults1->setShortcut(QKeySequence("Ctrl+U"));
  FactoryDefaults1 = restore->addAction("&Factory Defaults");
  FactoryDefaults1->setShortcut(QKeySequence("Ctrl+F"));
  layout()->setMenuBar(MainMenu);

  FontCombo->addItems(PageFontFamilies());
  for (const auto& c : kCharsets) Charsets->addItem(c.Name);
  // The spin ranges also bound what LoadUserDefaultsFrom accepts from the ini, since it reads
  // values back from the spins after setting them.
  SpinEdit1->SetMinValue(6);
  SpinEdit1->SetMaxValue(40);
  SpinEdit1->SetIncrement(2);
  SpinEdit1->SetValue(12);
  Custom_Offset1->SetMinValue(-20);
  Custom_Offset1->SetMaxValue(20);
  Custom_Offset1->SetValue(-4);
  ScriptPercent1->SetMinValue(20);
  ScriptPercent1->SetMaxValue(99);
  ScriptPercent1->SetValue(50);
  Line_Spacing->SetMinValue(8);
  Line_Spacing->SetMaxValue(100);
  Line_Spacing->SetValue(15);
  Charsets->setCurrentIndex(1);
  MainFontColor1.Parent = this;
  MainFontColor1.OnShow = [this] { MainFontColor1.Caption = "Main Font Color"; };

  SpinEdit1->OnChange = [this](QObject*) { SpinEdit1Change(); };
  ScriptPercent1->OnChange = [this](QObject*) {
    // The percentage follows its spin only while the dialog is visible; while hidden,
    // ScriptPercent is set directly by whoever sets the spin.
    if (isVisible() && ScriptPercent1->AsInteger() != ScriptPercent) ScriptPercent = ScriptPercent1->AsInteger();
  };
  Custom_Offset1->OnChange = [this](QObject*) {
    if (Custom_Offset1->AsInteger() != CustomOffset) CustomOffset = Custom_Offset1->AsInteger();
  };
  connect(FontCombo, &QComboBox::currentIndexChanged, this, [this] { FontComboChange(); });
  connect(Charsets, &QComboBox::currentIndexChanged, this, [this] { CharsetsChange(); });
  connect(ftStyleGroup, &QButtonGroup::idClicked, this, [this] { ftStyleClick(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [] { ShowFontHelp(350); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  connect(Save1, &QAction::triggered, this, [this] { SaveAsDefaults(); });
  connect(UserDefaults1, &QAction::triggered, this, [this] { LoadUserDefaults(); });
  connect(FactoryDefaults1, &QAction::triggered, this, [this] { FactoryDefaults1Click(); });

  // With no readable "Main.ini", loading from an empty in-memory ini makes every ReadXxx return
  // its default, so the dialog starts at the factory values.
  try {
    LoadUserDefaults();
  } catch (...) {
    // An unreadable "Main.ini" is reported by the application settings; the dialog starts with
    // the defaults.
    TMemIniFile empty("");
    LoadUserDefaultsFrom(empty);
  }
  Creating = false;
  SetCaption();
  UpdateColorGlyph();
}

// Raises a value below the spin's minimum to 20 and stores it, so every later reader sees at least
// 20.
int TMainFontDlg::GetScriptPercent() {
  if (ScriptPercent < 20) ScriptPercent = 20;
  return ScriptPercent;
}

// ---------------------------------------------------------------- small conversions

TFontStyles TMainFontDlg::StyleOfIndex(int Index) {
  // Index 0 plain, 1 italic, 2 bold, 3 bold italic; any other index gives no style.
  switch (Index) {
    case 1: return fsItalic;
    case 2: return fsBold;
    case 3: return TFontStyles(fsBold | fsItalic);
    default: return 0;
  }
}

int TMainFontDlg::IndexOfStyle(TFontStyles Style) {
  const bool bold = Style & fsBold, italic = Style & fsItalic;
  return bold && italic ? 3 : bold ? 2 : italic ? 1 : 0;
}

// An index outside the table, such as -1 from an empty list, gives ANSI_CHARSET.
TFontCharset TMainFontDlg::CharsetOfIndex(int Index) {
  return Index >= 0 && Index < 19 ? kCharsets[Index].Value : ANSI_CHARSET;
}

// -1 when Charset is not in the table; callers fall back to DEFAULT_CHARSET's index or to 0.
int TMainFontDlg::IndexOfCharset(TFontCharset Charset) {
  for (int i = 0; i < 19; ++i)
    if (kCharsets[i].Value == Charset) return i;
  return -1;
}

int TMainFontDlg::StyleIndex() const { return ftStyleGroup->checkedId(); }

void TMainFontDlg::SetStyleIndex(int Index) {
  if (QAbstractButton* b = ftStyleGroup->button(Index)) b->setChecked(true);
}

void TMainFontDlg::SetCaption() {
  Label1->setText(QString::fromStdString(MainFont.Name) + "* / #");
  ShowPreview();
}

void TMainFontDlg::ShowPreview() { ShowFontSample(*Label1, MainFont); }

void TMainFontDlg::UpdateColorGlyph() {
  // The button's colour square shows the main font's colour.
  QPixmap square(14, 14);
  const TColor rgb = ColorToRGB(MainFont.Color);
  square.fill(QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)));
  QPainter p(&square);
  p.setPen(Qt::black);
  p.drawRect(0, 0, 13, 13);
  p.end();
  BitBtn1->setIcon(QIcon(square));
}

// ---------------------------------------------------------------- stored defaults

void TMainFontDlg::LoadUserDefaults() {
  TMemIniFile ini(MainIniPath());
  LoadUserDefaultsFrom(ini);
}

void TMainFontDlg::LoadUserDefaultsFrom(TCustomIniFile& ini) {
  // 1. The standard size; its change handler sets the main font size, the recommendation and the
  //    palette sizes.
  const int size = ini.ReadInteger(kSection, "Size", 12);
  // SetValue on an unchanged value is not relied on to fire the handler, so the else branch calls
  // it directly; the size's side effects happen either way.
  if (SpinEdit1->AsInteger() != size)
    SpinEdit1->SetValue(size);
  else
    SpinEdit1Change();
  // 2. and 3. Percentage and offset, kept within the ranges of their spins.
  const int percent = ini.ReadInteger(kSection, "Script_PC", 50);
  // The value is read back after SetValue so that ScriptPercent holds what the spin accepted, not
  // the raw ini number.
  ScriptPercent1->SetValue(percent);
  ScriptPercent = ScriptPercent1->AsInteger();
  const int offset = ini.ReadInteger(kSection, "Custom_Offset", -4);
  // CustomOffset is set before the spin so its OnChange sees no difference, then replaced by the
  // spin's accepted value, which lies within -20 to 20.
  CustomOffset = offset;
  Custom_Offset1->SetValue(offset);
  CustomOffset = Custom_Offset1->AsInteger();
  // 4. The character set by its item index.
  const int charset = ini.ReadInteger(kSection, "Charset", 1);
  // Signals are blocked so CharsetsChange does not run here; MainFont.Charset is set from the
  // index in step 7. An out-of-range stored index falls back to item 0.
  Charsets->blockSignals(true);
  Charsets->setCurrentIndex(charset >= 0 && charset < Charsets->count() ? charset : 0);
  Charsets->blockSignals(false);
  // 5. and 6.
  Line_Spacing->SetValue(ini.ReadInteger(kSection, "Line_Spacing", 13));
  int style = ini.ReadInteger(kSection, "Style", 0);
  if (style < 0 || style > 3) style = 0;
  SetStyleIndex(style);
  MainFont.Style = StyleOfIndex(style);
  // 7. The main font.
  MainFont.SetSize(SpinEdit1->AsInteger());
  MainFont.Charset = CharsetOfIndex(Charsets->currentIndex());
  // An empty stored name falls back to the default face.
  std::string name = ini.ReadString(kSection, "Name", kDefaultName);
  if (name.empty()) name = kDefaultName;
  MainFont.Name = name;
  MainFont.Color = TColor(ini.ReadColor(kSection, "Color", 0));
  // 8.
  if (isVisible() || Creating) ShowFontName(FontCombo, MainFont.Name);
  if (!Creating) {
    SetCaption();
    UpdateColorGlyph();
  }
}

// Writes the eight keys LoadUserDefaultsFrom and SameAsDefaults read; the character set goes out
// as its item index and the colour as its integer value.
void TMainFontDlg::SaveAsDefaults() {
  TMemIniFile ini(MainIniPath());
  ini.WriteInteger(kSection, "Size", SpinEdit1->AsInteger());
  ini.WriteInteger(kSection, "Script_PC", GetScriptPercent());
  ini.WriteInteger(kSection, "Custom_Offset", Custom_Offset1->AsInteger());
  ini.WriteString(kSection, "Name", MainFont.Name);
  ini.WriteInteger(kSection, "Charset", Charsets->currentIndex());
  ini.WriteInteger(kSection, "Line_Spacing", Line_Spacing->AsInteger());
  ini.WriteInteger(kSection, "Style", StyleIndex());
  ini.WriteInteger(kSection, "Color", int(MainFont.Color));
  ini.UpdateFile();
}

// Compares each current setting with the stored value, using the same defaults as loading, so a
// missing key matches the factory value.
bool TMainFontDlg::SameAsDefaults() {
  std::unique_ptr<TMemIniFile> file;
  try {
    file = std::make_unique<TMemIniFile>(MainIniPath());
  } catch (...) {
    return false;  // stored defaults that cannot be read are no match
  }
  TMemIniFile& ini = *file;
  // The name comparison goes through SameFontName; every other setting is compared as an exact
  // integer.
  return ini.ReadInteger(kSection, "Size", 12) == SpinEdit1->AsInteger() &&
         ini.ReadInteger(kSection, "Script_PC", 50) == GetScriptPercent() &&
         ini.ReadInteger(kSection, "Custom_Offset", -4) == GetCustomOffset() &&
         SameFontName(ini.ReadString(kSection, "Name", kDefaultName), MainFont.Name.c_str()) &&
         ini.ReadInteger(kSection, "Charset", 1) == Charsets->currentIndex() &&
         ini.ReadInteger(kSection, "Line_Spacing", 13) == Line_Spacing->AsInteger() &&
         ini.ReadInteger(kSection, "Style", 0) == StyleIndex() &&
         ini.ReadInteger(kSection, "Color", 0) == int(MainFont.Color);
}

void TMainFontDlg::SetFactoryDefaults() {
  SpinEdit1->SetValue(12);
  ScriptPercent1->SetValue(50);
  Custom_Offset1->SetValue(-4);
  Charsets->blockSignals(true);
  // Item 1 is DEFAULT_CHARSET, matching the MainFont.Charset set below.
  Charsets->setCurrentIndex(Charsets->count() > 1 ? 1 : 0);
  Charsets->blockSignals(false);
  Line_Spacing->SetValue(13);
  SetStyleIndex(0);
  MainFont.Style = 0;
  MainFont.SetSize(12);
  MainFont.Charset = DEFAULT_CHARSET;
  MainFont.Name = kDefaultName;
  MainFont.Color = clBlack;
  if (isVisible()) ShowFontName(FontCombo, kDefaultName);
  SetCaption();
  UpdateColorGlyph();
}

// The new line spacing is applied only to an empty page, or when no page exists: ResetLineSpacing
// makes FormClose apply it on OK.
void TMainFontDlg::FactoryDefaults1Click() {
  SetFactoryDefaults();
  TTextPage* page = Host.MainFontTextPage();
  if (!page || page->LastTextCell() == 0) ResetLineSpacing = true;
}

// ---------------------------------------------------------------- handlers

void TMainFontDlg::SpinEdit1Change() {
  const int s = SpinEdit1->AsInteger();
  MainFont.SetSize(s);
  // Only while visible does a new size recompute the offset from the percentage; for example, size
  // 12 at 50 percent gives an offset of -6.
  if (isVisible()) Custom_Offset1->SetValue(-MulDiv(s, GetScriptPercent(), 100));
  // The recommendation is the size plus one: 12 gives 13.
  Label6->setText(QString("Recommended LineSpacing = %1").arg(s + 1));
  // Integer division steps the panel size: 10 gives 0 + 12 = 12, 12 gives 12 + 12 = 24, and 24
  // gives 48 + 12 = 60.
  Host.SetLargeBracketPanelSize(s * (s / 12) + 12);
  if (DefineFontDg) {
    // With the define-font dialog open, its sizes follow: size 20 gives q = 2, so SpinEdit1
    // becomes 52 and SpinEdit2 becomes 40; both handlers are then run explicitly.
    const int q = int(Round(s / 12.0));
    DefineFontDg->SpinEdit1->SetValue(s * q + 12);
    DefineFontDg->SpinEdit2->SetValue(s * 2);
    DefineFontDg->SpinEdit1Change();
    DefineFontDg->SpinEdit2Change();
  }
  if (!Creating) ShowPreview();
}

void TMainFontDlg::FontComboChange() {
  // Ignored while hidden, so setting the box during load or show does not overwrite the font's
  // name or character set.
  if (!isVisible()) return;
  MainFont.Name = FontCombo->currentText().toStdString();
  int index;
  // The serif face takes DEFAULT_CHARSET, and any other face takes the main window's; a value
  // missing from the table falls back to DEFAULT, then to item 0.
  if (SameFontName(MainFont.Name, kZQVSerifFont))
    index = IndexOfCharset(DEFAULT_CHARSET);
  else
    index = IndexOfCharset(Host.MainWindowCharset());
  if (index < 0) index = IndexOfCharset(DEFAULT_CHARSET);
  if (index < 0) index = 0;
  // The box's own signal is blocked and CharsetsChange is called once by hand, so the charset is
  // applied exactly once.
  Charsets->blockSignals(true);
  Charsets->setCurrentIndex(index);
  Charsets->blockSignals(false);
  CharsetsChange();
  SetCaption();
}

void TMainFontDlg::CharsetsChange() {
  MainFont.Charset = CharsetOfIndex(Charsets->currentIndex());
  if (!Creating) ShowPreview();
}

void TMainFontDlg::ftStyleClick() {
  if (!isVisible()) return;
  MainFont.Style = StyleOfIndex(StyleIndex());
  ShowPreview();
}

void TMainFontDlg::BitBtn1Click() {
  ExecuteWithCustomColors(MainFontColor1, [this](TColor color) {
    MainFont.Color = color;
    ShowPreview();
    UpdateColorGlyph();
  });
}

void TMainFontDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

// An unreadable placement file only keeps the window where it is; KeepFormOnScreen then pulls it
// onto a screen.
void TMainFontDlg::FormShow() {
  try {
    RestoreFormPlacement(this, ProgramFile("ChildFms.ini"));
  } catch (const Exception&) {
    // An unreadable placement leaves the window where it is.
  }
  KeepFormOnScreen(this);
  // This snapshot is what Cancel restores and what OK and FormClose compare against.
  SavedFont = MainFont;
  MainFontPercentAtShow = ScriptPercent;
  MainFontOffsetAtShow = GetCustomOffset();
  // The spacing spin shows the page's current LineHeight, not the stored default.
  Line_Spacing->SetValue(LineHeight);
  MainFontLineSpacingAtShow = Line_Spacing->AsInteger();
  ShowFontName(FontCombo, MainFont.Name);
  // Showing the size must not recompute the offset: the values at show are the ones in force.
  SpinEdit1->blockSignals(true);
  SpinEdit1->SetValue(MainFont.Size());
  SpinEdit1->blockSignals(false);
  Label1->setText(QString::fromStdString(MainFont.Name) + "* / #");
  Label6->setText(QString("Recommended LineSpacing = %1").arg(SpinEdit1->AsInteger() + 1));
  // A character set missing from the table is shown as DEFAULT_CHARSET.
  int charset = IndexOfCharset(MainFont.Charset);
  if (charset < 0) charset = IndexOfCharset(DEFAULT_CHARSET);
  Charsets->blockSignals(true);
  Charsets->setCurrentIndex(charset);
  Charsets->blockSignals(false);
  SetStyleIndex(IndexOfStyle(MainFont.Style));
  MainFontChanged = false;
  ScriptsRescaled = false;
  // A Reset Line Spacing asked for in a showing that was cancelled went with it.
  ResetLineSpacing = false;
  ShowPreview();
  UpdateColorGlyph();
  CollectScripts();
}

// Lists cell index and script kind for every cell from 1 to the page's last text cell whose kind
// is not skNone; a page that is missing or not ready leaves the list empty.
void TMainFontDlg::CollectScripts() {
  Scripts.clear();
  TTextPage* page = Host.MainFontTextPage();
  if (!page || !page->TextPageReady()) return;
  const int32_t last = page->LastTextCell();
  for (int32_t i = 1; i <= last; ++i) {
    const int32_t kind = page->CellScriptKind(i);
    if (kind != skNone) Scripts.push_back({i, uint8_t(kind)});
  }
}

// Recomputes the offset and size of each collected script cell from the base size it follows,
// using the page's own script rules.
void TMainFontDlg::RescaleScripts() {
  TTextPage* page = Host.MainFontTextPage();
  if (!page || !page->TextPageReady()) return;
  for (const TScriptRec& s : Scripts) {
    // Cells beyond CellCount, below 1 or without a font are skipped, since the page may have
    // changed since the list was made.
    if (s.Index < 1 || s.Index >= CellCount || !page->CharFonts[size_t(s.Index)]) continue;
    const TFont* before = page->FontBefore(s.Index);
    // The base is the size of the font before the cell, or the main font's size when none precedes
    // it.
    const int base = before ? before->Size() : MainFont.Size();
    const int16_t offset = int16_t(page->ScriptOffset(base, s.Kind));
    const int size = page->ScriptFontSize(base);
    TFont& font = *page->CharFonts[size_t(s.Index)];
    // A change is noted only when the offset or size actually differs, and before the cell is
    // written.
    if (page->CharOffsets[size_t(s.Index)] != offset || font.Size() != size) TextCellChanges.Note(&page->CharCodes);
    page->CharOffsets[size_t(s.Index)] = offset;
    font.SetSize(size);
  }
}

void TMainFontDlg::OKBtnClick() {
  // An empty caption leaves the typing and standard fonts untouched; either pointer may be null
  // and is then skipped.
  if (!Label1->text().isEmpty()) {
    if (TypingFont) *TypingFont = MainFont;
    if (StandardFont) *StandardFont = MainFont;
  }
  // Names are compared with SameFontName; colour, size, style and charset must match exactly.
  const bool fontDiffers = MainFont.Color != SavedFont.Color || MainFont.Size() != SavedFont.Size() ||
                           MainFont.Style != SavedFont.Style || MainFont.Charset != SavedFont.Charset ||
                           !SameFontName(MainFont.Name, SavedFont.Name.c_str());
  // ORed with the existing flag, so a change already recorded in this showing is not lost.
  MainFontChanged = MainFontChanged || fontDiffers || GetScriptPercent() != MainFontPercentAtShow ||
                    GetCustomOffset() != MainFontOffsetAtShow || Line_Spacing->AsInteger() != MainFontLineSpacingAtShow;
  done(QDialog::Accepted);
}

// Restores every control and field from the show-time snapshot with change signals blocked, so no
// handler recomputes the offset or charset on the way back.
void TMainFontDlg::CancelBtnClick() {
  MainFont = SavedFont;
  Label1->setText(QString::fromStdString(MainFont.Name) + "* / #");
  // Matching is case-insensitive; a face not in the list gives -1 and leaves the box without a
  // selection.
  const int font = FontCombo->findText(QString::fromStdString(MainFont.Name), Qt::MatchFixedString);
  FontCombo->blockSignals(true);
  FontCombo->setCurrentIndex(font);
  FontCombo->blockSignals(false);
  int charset = IndexOfCharset(MainFont.Charset);
  if (charset < 0) charset = 0;
  Charsets->blockSignals(true);
  Charsets->setCurrentIndex(charset);
  Charsets->blockSignals(false);
  SpinEdit1->blockSignals(true);
  SpinEdit1->SetValue(MainFont.Size());
  SpinEdit1->blockSignals(false);
  ScriptPercent = MainFontPercentAtShow;
  ScriptPercent1->SetValue(MainFontPercentAtShow);
  MainFontColor1.Color = MainFont.Color;
  // Restores the page's line height to the value shown when the dialog opened.
  LineHeight = uint8_t(MainFontLineSpacingAtShow);
  Custom_Offset1->SetValue(MainFontOffsetAtShow);
  CustomOffset = MainFontOffsetAtShow;
  MainFontChanged = false;
  ShowPreview();
  UpdateColorGlyph();
  done(QDialog::Rejected);
}

// Escape goes through CancelBtnClick so the snapshot is restored; a plain reject would not do
// that.
void TMainFontDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    CancelBtnClick();
    return;
  }
  QDialog::keyPressEvent(event);
}

// All ways out pass here: FormClose acts only on an accepted result, and the placement is saved in
// every case, with write errors ignored.
void TMainFontDlg::done(int result) {
  QDialog::done(result);
  FormClose(result == QDialog::Accepted);
  // Whatever the way out, the window's place is kept.
  try {
    SaveFormPlacement(this, ProgramFile("ChildFms.ini"));
  } catch (const Exception&) {}
}

void TMainFontDlg::FormClose(bool ok) {
  if (!ok) return;
  // 1. The new line spacing, when asked for.
  if (ResetLineSpacing) {
    // Applied only when Factory Defaults asked for it on an empty page; the relayout and redraw
    // follow.
    const uint8_t height = uint8_t(Line_Spacing->AsInteger());
    // A new line height is a change of the text page that the document saves.
    if (TTextPage* page = Host.MainFontTextPage(); page && height != LineHeight) TextCellChanges.Note(&page->CharCodes);
    LineHeight = height;
    Host.RelayoutFromTopMargin();
    Host.InvalidatePageImage();
    ResetLineSpacing = false;
    MainFontChanged = true;
  }
  // 2. The settings as the user's defaults.
  bool prompt = true;
  // An unreadable "PageIni.ini" counts as the switch's default, so the question is asked.
  try {
    TMemIniFile page(ProgramFile("PageIni.ini"));
    prompt = page.ReadBool("Prompts", "Save_Main_Font_Changes", true);
  } catch (...) {
    prompt = true;  // the switch's default
  }
  // Asked only when the settings differ from the stored defaults; Yes writes them and then asks
  // whether to keep asking.
  if (prompt && !SameAsDefaults() &&
      MessageDlg("Save settings as default?", mtConfirmation, mbYes | mbNo, 350) == mrYes) {
    SaveAsDefaults();
    // Escape and the close box keep the prompt, as Yes does.
    const bool again = MessageDlg("Prompt next time?", mtConfirmation, mbYes | mbNo | mbNoLosesWork, 350) != mrNo;
    TMemIniFile page(ProgramFile("PageIni.ini"));
    page.WriteBool("Prompts", "Save_Main_Font_Changes", again);
    page.UpdateFile();
  }
  // 3. The scripts already on the page.
  if ((GetScriptPercent() != MainFontPercentAtShow || GetCustomOffset() != MainFontOffsetAtShow) && !Scripts.empty() &&
      MessageDlg("Change all current scripts?", mtConfirmation, mbYes | mbNo, 350) == mrYes) {
    // Runs only when the percentage or offset changed since show and the page had script cells
    // when the dialog opened; the cells are then laid out again and the list is cleared.
    RescaleScripts();
    if (TTextPage* page = Host.MainFontTextPage()) page->LayoutTextCells();
    ScriptsRescaled = true;
    Scripts.clear();
  }
  // 4. The main font, its script settings and the line spacing are saved with the page: a change
  // of them is a change of the text page (no undo step: the empty cells follow the setting).
  if (MainFontChanged) {
    // The page is marked changed before the empty cells take the new font.
    if (TTextPage* page = Host.MainFontTextPage()) TextCellChanges.Note(&page->CharCodes);
    Host.ResetEmptyCellFonts();
  }
}
