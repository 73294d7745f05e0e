/*
 * TWindowHosts forwards each host-interface call to the TForm1 held in F, mostly by reading or
 * setting a form field, a menu action or a widget, and otherwise by calling a form method that
 * lays out, recomposes or edits the page. Calls that touch drawings go through the shared Figures
 * engine, and each one first checks that Figures is not null. Edits that must mark the document
 * are wrapped in change scopes: TTextChange and TShapeChange for pastes, and TChangeScope with a
 * Note for dialog results. The burst flag that PasteText sets is cleared on every way out of the
 * call.
 */
#include "app/window_hosts.h"

#include <QAction>
#include <QScrollArea>
#include <QScrollBar>

#include "app/main_window.h"
#include "app/main_window_custom_palette.h"
#include "app/shape_change.h"
#include "cad/engine.h"
#include "cad/figure.h"
#include "codecs/compress.h"
#include "helpers/drag_rect.h"
#include "helpers/page_surface.h"
#include "helpers/para_panel.h"
#include "helpers/small_helpers.h"
#include "helpers/speed_button.h"
#include "page/table_changes.h"
#include "platform/app_dir.h"
#include "platform/ini_file.h"
#include "settings/custom_button_sets.h"
#include "text/cell_changes.h"
#include "text/text_change.h"

namespace {
// A box of the permissions dialog, kept in "Main.Ini"; on by default.
bool PermissionCheck(const char* key) {
  // Any exception from opening or reading the file gives true, as a missing key does, so a box
  // counts as checked unless the file says otherwise.
  try {
    TMemIniFile ini(ProgramFile("Main.Ini"));
    return ini.ReadBool("Form_Position", key, true);
  } catch (...) {
    return true;
  }
}

void SetPanelFontSize(QWidget* panel, int Size) {
  // A null panel or a size of zero or less leaves the font untouched; only the point size changes,
  // and the rest of the panel's font is kept.
  if (!panel || Size <= 0) return;
  QFont f = panel->font();
  f.setPointSize(Size);
  panel->setFont(f);
}

// The action is looked up by object name on each call, so this is null while the Settings menu
// lacks the item, and every caller checks for that.
QAction* WantDimension(TForm1& F) { return F.findChild<QAction*>("WantDimension1"); }
}  // namespace

// ---- application settings

bool TWindowHosts::ShowHints() { return F.ShowHint; }
void TWindowHosts::SetShowHints(bool On) { F.ShowHint = On; }
bool TWindowHosts::ScrollBarVisible(bool Horizontal) {
  const auto policy = Horizontal ? F.ScrollBox1->horizontalScrollBarPolicy() : F.ScrollBox1->verticalScrollBarPolicy();
  // Only AlwaysOff counts as hidden, so both AsNeeded and AlwaysOn report the bar as visible.
  return policy != Qt::ScrollBarAlwaysOff;
}
void TWindowHosts::SetScrollBarVisible(bool Horizontal, bool Visible) {
  // Showing a bar sets AsNeeded rather than AlwaysOn, so the bar appears only when the page
  // overflows the scroll box.
  const auto policy = Visible ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  if (Horizontal)
    F.ScrollBox1->setHorizontalScrollBarPolicy(policy);
  else
    F.ScrollBox1->setVerticalScrollBarPolicy(policy);
}
bool TWindowHosts::AlwaysRefresh() { return F.AlwaysRefresh1->isChecked(); }
void TWindowHosts::SetAlwaysRefresh(bool On) { F.AlwaysRefresh1->setChecked(On); }
void TWindowHosts::SetRecentFileCaption(int Index, const std::string& Caption) {
  // The eight recent-file actions in menu order: Index 0 is FirstFile and 7 is EigthFile, and any
  // other index is ignored.
  QAction* items[8] = {F.FirstFile, F.SecondFile, F.ThirdFile,   F.FourthFile,
                       F.FifthFile, F.SixthFile,  F.SeventhFile, F.EigthFile};
  if (Index >= 0 && Index < 8) SetRecentFileItem(items[Index], Caption);
}
void TWindowHosts::SetBackgroundColor(TColor Color) {
  // The colour is stored even when no figure engine exists yet; the engine is only updated if it
  // is present.
  BackgroundColor = Color;
  if (Figures) Figures->SetBackgroundColor(Color);
}
bool TWindowHosts::SpecialFontsEnabled() { return F.SpecialFonts1->isEnabled(); }
int TWindowHosts::DimensionFontSize() { return F.DimensionFontSize; }
void TWindowHosts::SetDimensionFontSize(int Size) { F.DimensionFontSize = Size; }
bool TWindowHosts::DimensionsOnChecked() { return F.On1->isChecked(); }
bool TWindowHosts::WantDimensionEnabled() {
  // Before the Settings menu has the item, nothing disables it.
  const QAction* want = WantDimension(F);
  return !want || want->isEnabled();
}
bool TWindowHosts::DimensionTrackingChecked() { return F.DimensionTracking1->isChecked(); }
void TWindowHosts::SetDimensionTrackingChecked(bool On) { F.DimensionTracking1->setChecked(On); }
void TWindowHosts::SetDimensionTrackingEnabled(bool On) { F.DimensionTracking1->setEnabled(On); }
bool TWindowHosts::AllowDimensions() { return PermissionCheck("CheckBox3"); }
bool TWindowHosts::AllowDimensionTracking() { return PermissionCheck("CheckBox4"); }
bool TWindowHosts::CanHaveLength() { return F.CanHaveLength; }
bool TWindowHosts::CanHaveAngle() { return F.CanHaveAngle; }
void TWindowHosts::SetShowSnapMessage(bool On) { F.ShowSnapMessage = On; }
uint8_t TWindowHosts::CustomSet() { return F.CustomSet; }
void TWindowHosts::SetCustomSet(uint8_t Set) { F.CustomSet = Set; }
void TWindowHosts::CheckCustomSetsItem(int Index) {
  const auto items = F.CustomSets1->actions();
  // An out-of-range index does nothing; this only checks the chosen item.
  if (Index >= 0 && Index < items.size()) items[Index]->setChecked(true);
}
bool TWindowHosts::MetricUnits() {
  if (!Figures) return false;
  // With no engine the units are not metric; otherwise the current figure's own Metric flag takes
  // precedence over the engine's default.
  return Figures->CurrentFigure ? Figures->CurrentFigure->Metric : Figures->Metric;
}

// ---- custom palette buttons

bool TWindowHosts::GetCustomButton(int N, std::string& Caption, TFont& Font) {
  TCustButPanel* b = F.CustomButton(N);
  // Returns false when N names no button, leaving Caption and Font as the caller passed them.
  if (!b) return false;
  Caption = b->Caption();
  Font = b->Font();
  return true;
}
void TWindowHosts::SetCustomButton(int N, const std::string& Caption, const TFont& Font) {
  if (TCustButPanel* b = F.CustomButton(N)) b->SetCaptionAndFont(Caption, Font);
}
void TWindowHosts::SetCustomButtonFont(int N, const TFont& Font) {
  if (TCustButPanel* b = F.CustomButton(N)) b->SetFont(Font);
}
void TWindowHosts::SetCustomButtonRaised(int N, bool Raised) {
  if (TCustButPanel* b = F.CustomButton(N)) b->SetRaised(Raised);
}
uint8_t TWindowHosts::CurrentCustomSet() { return F.CustomSet; }
void TWindowHosts::LoadCustomButtonSet(uint8_t Set) { LoadButtonSet(*this, Set); }
void TWindowHosts::SaveCustomButtons(uint8_t Set, int Index) { SaveButtons(*this, Set, Index); }
void TWindowHosts::SetPaletteToolsEnabled(bool Enabled) {
  F.ToolPanel1->setEnabled(Enabled);
  F.CustomSets1->setEnabled(Enabled);
  // Format > Set Custom Fonts would show the open dialog a second time, modally.
  F.SpecialFonts1->setEnabled(F.CustomPanelVisible());
}
void TWindowHosts::SetLargeBracketPanelSize(int Size) { SetPanelFontSize(F.LgBktsPnl, Size); }
void TWindowHosts::SetLargeRootPanelSize(int Size) { SetPanelFontSize(F.LgRootPnl, Size); }

// ---- main font dialog

TTextPage* TWindowHosts::MainFontTextPage() { return &F; }
void TWindowHosts::RelayoutFromTopMargin() {
  // Does nothing until the text page is ready; the cells are laid out before the page is composed
  // from them.
  if (!F.TextPageReady()) return;
  F.LayoutTextCells();
  // The cells stand on their new lines: the page is composed again from them, so that what it
  // shows (and where a click lands) is the spacing the cells have.
  F.RefreshAllImages(&F, false);
}
void TWindowHosts::InvalidatePageImage() { F.InvalidatePage(); }
// Always returns DEFAULT_CHARSET, whatever font the form uses.
TFontCharset TWindowHosts::MainWindowCharset() { return DEFAULT_CHARSET; }
void TWindowHosts::ResetEmptyCellFonts() { F.ResetEmptyCellFonts(); }

// ---- drawing dialogs

bool TWindowHosts::ApplyToSelectedShapes(QObject* Sender, uint32_t Mask) {
  return F.ApplyToSelectedShapes(Sender, Mask);
}
void TWindowHosts::RefreshAllImages(QObject* Sender, bool NoHourglass) { F.RefreshAllImages(Sender, NoHourglass); }
bool TWindowHosts::SelectionRectShown() { return ::SelectionRectShown; }
// Gives false while no page-setup dialog exists.
bool TWindowHosts::PageDefaultMetric() { return PageSetupDialog && PageSetupDialog->DefaultMetric1->isChecked(); }
void TWindowHosts::SetWantDimensionEnabled(bool On) {
  if (QAction* a = WantDimension(F)) a->setEnabled(On);
}
void TWindowHosts::SetWantDimensionChecked(bool On) {
  if (QAction* a = WantDimension(F)) a->setChecked(On);
}
void TWindowHosts::SetWantDimensionOnEnabled(bool On) { F.On1->setEnabled(On); }
void TWindowHosts::SetCanHaveLength(bool On) { F.CanHaveLength = On; }
void TWindowHosts::SetCanHaveAngle(bool On) { F.CanHaveAngle = On; }
void TWindowHosts::ChooseDimensionFont(QObject* Sender) { F.ChooseDimensionFont(Sender); }
// Copies the shared StandardFont when one is set, and otherwise falls back to the base interface's
// default.
TFont TWindowHosts::StandardFont() { return ::StandardFont ? TFont(*::StandardFont) : TDrawDialogHost::StandardFont(); }
void TWindowHosts::PushShapeUndo(QObject* Sender) { F.PushShapeUndo(Sender); }
// A shape undo is carried out by the form's transform undo.
void TWindowHosts::UndoShape(QObject* Sender) { F.UndoTransform(Sender); }
// With no engine, the reference position is a default-constructed point.
TRealPoint TWindowHosts::ReferencePosition() { return Figures ? Figures->ReferenceWorldPosition() : TRealPoint{}; }
QWidget* TWindowHosts::PageImage() { return F.MainImage; }

// ---- image-object chooser

int TWindowHosts::ImageObjectCount() { return F.ImageCount; }
void TWindowHosts::SelectImageObject(int Index) {
  // An out-of-range index changes nothing. For example, with SelectedImage 2: Index 2 skips the
  // deselect and selects image 2 again, while Index 0 first deselects image 2.
  if (Index < 0 || Index >= F.ImageCount) return;
  F.ChosenImage = Index;
  if (Index != F.SelectedImage) F.DeselectImage(&F, true);
  F.SelectImage(Index);
}
void TWindowHosts::DeselectImageObject() {
  F.DeselectImage(&F, true);
  // ChosenImage is cleared only after the form has deselected.
  F.ChosenImage = -1;
}
void TWindowHosts::SetFrameDynamicResize(bool On) {
  // Does nothing when no image is selected (SelectedImage below zero) or when its slot is empty.
  if (F.SelectedImage >= 0 && F.SelectedImage < F.ImageCount && F.Images[size_t(F.SelectedImage)])
    F.Images[size_t(F.SelectedImage)]->SetDynamicResize(On);
}
void TWindowHosts::RepaintFrame() {
  // aDrag is null when no drag frame is shown.
  if (F.aDrag) F.aDrag->update();
}

// ---- macro window

TTextPage& TWindowHosts::MacroPage() { return F; }
// Compress1 is dereferenced without a check, so it must exist before the macro window asks for it.
TCompress& TWindowHosts::MacroCompress() { return *F.Compress1; }
void TWindowHosts::SetPageImageEnabled(bool On) {
  if (F.MainImage) F.MainImage->setEnabled(On);
}
void TWindowHosts::FocusPage() {
  F.activateWindow();
  if (F.MainImage) F.MainImage->setFocus();
}
void TWindowHosts::MacroWindowClosed() {
  // The button is found by object name and released; if it is absent, nothing happens.
  if (auto* b = F.findChild<TZQVSpeedButton*>("WriteMacros1")) b->SetDown(false);
}

// ---- paste special

bool TWindowHosts::PasteText(QObject* Sender, TPasteKind Kind) {
  // One undo step that marks the document, as the Paste command's: the paste is one burst, so its
  // line breaks take no snapshots of their own halfway through.
  TTextChange change(F, Sender);
  // The guard's destructor clears TextBurst on every return path, exceptions included. Because it
  // is declared after change, it is destroyed first, so the burst has ended by the time
  // TTextChange's destructor runs.
  struct TBurst {
    TForm1& F;
    ~TBurst() { F.TextBurst = false; }
  } burst{F};
  F.TextBurst = true;
  // Formatted and ASCII text have their own paste routines, and any other kind is pasted as rich
  // text.
  if (Kind == TPasteKind::FormattedText) return F.PasteZQVText(Sender);
  if (Kind == TPasteKind::AsciiText) return F.PasteAsciiText(Sender);
  return F.PasteRichText();
}
void TWindowHosts::PasteShapes(QObject* Sender) {
  if (!Figures) return;
  // The shape change scope is opened before Figures->Paste, so the whole paste is one change.
  TShapeChange change(F, Sender);
  Figures->Paste();
}
// Sender is unused; only Metafile passes true to the form, and every other kind passes false.
void TWindowHosts::PastePicture(QObject*, TPasteKind Kind) { F.PasteClipboardPicture(Kind == TPasteKind::Metafile); }
void TWindowHosts::PlaceCaret() { F.SetCaretPosition(&F, 0, 0); }
// A null Sender is replaced by the form itself, and the hourglass is never suppressed.
void TWindowHosts::RefreshAllImages(QObject* Sender) { F.RefreshAllImages(Sender ? Sender : &F, false); }

// ---- object editor

TPagePart& TWindowHosts::Page() { return F; }
// The page area is the scroll area's content widget, not the scroll area.
QWidget* TWindowHosts::PageArea() { return F.ScrollBox1->widget(); }
TPoint TWindowHosts::ScrollOffset() { return F.GetScrollOffset(); }
void TWindowHosts::RecomposePage() { F.RefreshAllImages(&F, false); }
void TWindowHosts::FlagDocumentModified() {
  // The kept table is a change of the pictures.
  TChangeScope edit;
  PictureChanges.Note(&Pictures);
}
// Gives false with no engine; unlike MetricUnits, this reads only the engine's flag and not the
// current figure's.
bool TWindowHosts::MetricLengths() { return Figures && Figures->Metric; }
std::string TWindowHosts::ChoosePicture(const std::string& Start) { return F.ChoosePictureFile(Start); }

// ---- page set-up

TTextPage& TWindowHosts::SetupTextPage() { return F; }
std::string TWindowHosts::PageSettingsFile() { return PageIniName; }
void TWindowHosts::PageSetupApplied() {
  // New margins, paper or units are a change of the page the document saves (the text page's
  // geometry), made by the dialog's OK: it marks the document, named or not.
  TChangeScope edit;
  TextCellChanges.Note(&F.CharCodes);
}
void TWindowHosts::CreatePageImage(int Width, int Height) { F.CreateNewImage(Width, Height); }
int TWindowHosts::PageImageWidth() { return F.MainImage ? F.MainImage->width() : 0; }
TParaPanel& TWindowHosts::Ruler() { return *F.ParaPanel1; }
void TWindowHosts::RedrawPage(QObject* Sender) { F.RefreshAllImages(Sender, false); }
void TWindowHosts::PageSetupClosed(QObject* Sender) {
  // The steps run in order: the printer check, a full refresh, a restack only when image objects
  // exist, re-enabling the page image, clearing PageDisabled, and finally the tool status.
  F.SetupPrinter1Click(nullptr);  // the printer check
  F.RefreshAllImages(Sender, false);
  if (F.ImageCount > 0) F.RestackImageObjects();
  if (F.MainImage) F.MainImage->setEnabled(true);
  F.PageDisabled = false;
  F.ShowToolStatus();
}

// ---- information window

std::string TWindowHosts::InformationFileName() { return F.DocFileName; }
