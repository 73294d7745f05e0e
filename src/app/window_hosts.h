// The main window as every lower part sees it. The window makes one TWindowHosts when it is
// constructed and hands it (as the one interface each part declares) to every dialog, window and
// settings routine when that part is made or called; no part finds the window in any other way,
// and there are no global host pointers.
#pragma once

#include <string>

#include "dialogs/define_font_dialog.h"
#include "dialogs/draw_dialog_host.h"
#include "dialogs/file_info_dialog.h"
#include "dialogs/image_object_host.h"
#include "dialogs/macro_text_window.h"
#include "dialogs/main_font_dialog.h"
#include "dialogs/object_editor.h"
#include "dialogs/page_setup_dialog.h"
#include "dialogs/paste_special_dialog.h"
#include "settings/settings_host.h"

// A forward declaration is enough because only a reference to the form is held.
class TForm1;

// One object implements all ten host interfaces, and each part receives it typed as the interface
// it declares, so it can reach only that group of calls.
class TWindowHosts : public TSettingsHost,
                     public TCustomPaletteHost,
                     public TMainFontHost,
                     public TDrawDialogHost,
                     public TImageObjectHost,
                     public TMacroWindowHost,
                     public TPasteSpecialHost,
                     public TObjectEditorHost,
                     public TPageSetupHost,
                     public TFileInfoHost {
public:
  // Only a reference is kept, so the form must outlive this object.
  explicit TWindowHosts(TForm1& Form) : F(Form) {}

  // ---- application settings
  bool ShowHints() override;
  void SetShowHints(bool On) override;
  // Horizontal chooses the scroll bar: true for the horizontal one, false for the vertical one.
  bool ScrollBarVisible(bool Horizontal) override;
  void SetScrollBarVisible(bool Horizontal, bool Visible) override;
  bool AlwaysRefresh() override;
  void SetAlwaysRefresh(bool On) override;
  // Index runs from 0 to 7 over the recent-file menu items, and other values are ignored.
  void SetRecentFileCaption(int Index, const std::string& Caption) override;
  void SetBackgroundColor(TColor Color) override;
  bool SpecialFontsEnabled() override;
  int DimensionFontSize() override;
  void SetDimensionFontSize(int Size) override;
  bool DimensionsOnChecked() override;
  bool WantDimensionEnabled() override;
  bool DimensionTrackingChecked() override;
  void SetDimensionTrackingChecked(bool On) override;
  void SetDimensionTrackingEnabled(bool On) override;
  // Read from Main.Ini on each call rather than cached, so a changed permission takes effect at
  // once.
  bool AllowDimensions() override;
  bool AllowDimensionTracking() override;
  bool CanHaveLength() override;
  bool CanHaveAngle() override;
  void SetShowSnapMessage(bool On) override;
  uint8_t CustomSet() override;
  void SetCustomSet(uint8_t Set) override;
  void CheckCustomSetsItem(int Index) override;
  bool MetricUnits() override;

  // ---- custom palette buttons
  bool GetCustomButton(int N, std::string& Caption, TFont& Font) override;
  void SetCustomButton(int N, const std::string& Caption, const TFont& Font) override;
  void SetCustomButtonFont(int N, const TFont& Font) override;
  void SetCustomButtonRaised(int N, bool Raised) override;
  uint8_t CurrentCustomSet() override;
  // Loading and saving are delegated to LoadButtonSet and SaveButtons, with this object passed as
  // their host.
  void LoadCustomButtonSet(uint8_t Set) override;
  void SaveCustomButtons(uint8_t Set, int Index) override;
  void SetPaletteToolsEnabled(bool Enabled) override;
  void SetLargeBracketPanelSize(int Size) override;
  void SetLargeRootPanelSize(int Size) override;

  // ---- main font dialog
  TTextPage* MainFontTextPage() override;
  void RelayoutFromTopMargin() override;
  void InvalidatePageImage() override;
  TFontCharset MainWindowCharset() override;
  void ResetEmptyCellFonts() override;

  // ---- drawing dialogs
  bool ApplyToSelectedShapes(QObject* Sender, uint32_t Mask) override;
  // Overloads the paste-special RefreshAllImages below; both go to the form's refresh.
  void RefreshAllImages(QObject* Sender, bool NoHourglass) override;
  bool SelectionRectShown() override;
  bool PageDefaultMetric() override;
  void SetWantDimensionEnabled(bool On) override;
  void SetWantDimensionChecked(bool On) override;
  void SetWantDimensionOnEnabled(bool On) override;
  void SetCanHaveLength(bool On) override;
  void SetCanHaveAngle(bool On) override;
  void ChooseDimensionFont(QObject* Sender) override;
  TFont StandardFont() override;
  void PushShapeUndo(QObject* Sender) override;
  void UndoShape(QObject* Sender) override;
  TRealPoint ReferencePosition() override;
  QWidget* PageImage() override;

  // ---- image-object chooser
  int ImageObjectCount() override;
  // An out-of-range Index leaves the selection unchanged.
  void SelectImageObject(int Index) override;
  void DeselectImageObject() override;
  void SetFrameDynamicResize(bool On) override;
  void RepaintFrame() override;

  // ---- macro window
  TTextPage& MacroPage() override;
  TCompress& MacroCompress() override;
  void SetPageImageEnabled(bool On) override;
  void FocusPage() override;
  void MacroWindowClosed() override;

  // ---- paste special
  bool PasteText(QObject* Sender, TPasteKind Kind) override;
  void PasteShapes(QObject* Sender) override;
  void PastePicture(QObject* Sender, TPasteKind Kind) override;
  void PlaceCaret() override;
  // Swaps a null Sender for the form and always passes false for NoHourglass.
  void RefreshAllImages(QObject* Sender) override;

  // ---- object editor
  TPagePart& Page() override;
  QWidget* PageArea() override;
  TPoint ScrollOffset() override;
  void RecomposePage() override;
  // The document is marked modified by noting the picture table inside a change scope.
  void FlagDocumentModified() override;
  bool MetricLengths() override;
  std::string ChoosePicture(const std::string& Start) override;

  // ---- page set-up
  TTextPage& SetupTextPage() override;
  std::string PageSettingsFile() override;
  // Called on the dialog's OK; it notes the text page's character codes as changed, whether or not
  // the document has a name.
  void PageSetupApplied() override;
  void CreatePageImage(int Width, int Height) override;
  int PageImageWidth() override;
  TParaPanel& Ruler() override;
  void RedrawPage(QObject* Sender) override;
  // Re-enables the page and restores its state after the set-up dialog closes.
  void PageSetupClosed(QObject* Sender) override;

  // ---- information window
  std::string InformationFileName() override;

private:
  // The only state this class keeps; every member works through it.
  TForm1& F;
};
