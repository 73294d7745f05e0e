/*
 * Edits the dimension attributes of the template figure, or of the first selected figure when a
 * selection rectangle is shown. Showing the dialog copies the source's values into both Held and
 * Current and clears the global change mask. Each control then reports through its own ...Change
 * method, which updates Current and sets the attribute's bit in DimChangedAttributes through
 * Track. Apply writes only the flagged attributes to the template, lets the host pass them to the
 * selected shapes, clears the mask and saves the template's values in Main.Ini. Closing with bits
 * pending asks whether to apply, but Cancel closes without asking.
 */
#include "dialogs/dimension_settings_dialog.h"

#include <QRadioButton>

#include "cad/engine.h"
#include "dialogs/draw_dialog_host.h"
#include "dialogs/form_placement.h"
#include "platform/app_dir.h"
#include "platform/font.h"
#include "platform/guarded.h"
#include "platform/messages.h"
#include "platform/zqv_ini_file.h"

// Bit mask of the attributes changed since the dialog was shown or last applied. Only FormShow and
// ApplySettings clear it, and while it is non-zero CloseQuery asks before closing.
uint32_t DimChangedAttributes = 0;

namespace {
// Help context number passed to OnMessageHelp and to the apply question's MessageDlg.
constexpr int DimensionSettingsHelp = 787;
// One bit per attribute. ApplySettings tests each bit to pick the template setters, then hands the
// whole mask to the host.
constexpr uint32_t bitWant = 1, bitMultiplier = 4, bitPrecision = 8, bitDigits = 16, bitMetric = 32, bitSuffix = 64,
                   bitFormat = 16384;

// Text comparison without regard to letter case.
bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// The change pattern of every attribute: a new value becomes current; its bit is set unless it
// did not change and equals the value held at show.
template <class T, class Eq>
void Track(T& current, const T& held, const T& value, uint32_t bit, Eq same) {
  // Example with Held 2 and Current 2: choosing 3 sets Current to 3 and the bit. Going back to 2
  // changes Current again and sets the bit again. Repeating 2 adds nothing, but the bit already
  // set stays set, because Track only ever ORs into the mask.
  const bool changed = !same(value, current);
  if (changed) current = value;
  if (changed || !same(value, held)) DimChangedAttributes |= bit;
}
template <class T>
void Track(T& current, const T& held, const T& value, uint32_t bit) {
  Track(current, held, value, bit, [](const T& a, const T& b) { return a == b; });
}
}  // namespace

TDimSettings1::TDimSettings1(TDrawDialogHost& Host, QWidget* parent) : TDrawDialogBase(Host, parent) {
  setupUi(this);
  // Ten entries, so combo index 0..9 is itself the stored multiplier: MultiplierChange receives
  // the index, and FormShow selects by the stored value.
  for (const char* s : {"0.00001", "0.0001", "0.001", "0.01", "0.10", "1.0", "10.0", "100.0", "1000.0", "10000.0"})
    DimMultiplier1->addItem(s);
  // The entry order is the stored NumberFormat value 0..4, which FormShow selects by.
  for (const char* s : {"General", "Exponent", "Fixed", "Number", "Currency"}) NumberFormat1->addItem(s);
  Precision1->SetMinValue(0);
  Precision1->SetMaxValue(15);
  Digits1->SetMinValue(0);
  Digits1->SetMaxValue(18);
  connect(WantDimensions2_0, &QRadioButton::clicked, this, [this] { WantDimensionsChange(true); });
  connect(WantDimensions2_1, &QRadioButton::clicked, this, [this] { WantDimensionsChange(false); });
  // clicked is emitted only by user action, so FormShow's setChecked never reaches MetricChange.
  connect(Metric1, &QCheckBox::clicked, this, [this](bool on) {
    // Setting the suffix text emits textChanged, so SuffixChange also runs, and bitSuffix joins
    // bitMetric whenever the text differs.
    Guarded("Metric1", [&] {
      MetricChange(on);
      // The suffix follows the units, as if typed.
      DimensionSuffixEdit->setText(on ? "cm" : "''");
    });
  });
  connect(DimensionSuffixEdit, &QLineEdit::textChanged, this,
          [this](const QString& t) { SuffixChange(t.toStdString()); });
  // activated comes only from the user, not from FormShow's setCurrentIndex.
  connect(DimMultiplier1, &QComboBox::activated, this, [this](int i) { MultiplierChange(uint8_t(i)); });
  connect(NumberFormat1, &QComboBox::activated, this, [this](int i) { NumberFormatChange(uint8_t(i)); });
  Precision1->OnChange = [this](QObject*) { PrecisionChange(Precision1->AsInteger()); };
  Digits1->OnChange = [this](QObject*) { DigitsChange(Digits1->AsInteger()); };
  connect(DimFont1, &QPushButton::clicked, this, [this] {
    Guarded("DimFont1", [&] {
      DrawHost.ChooseDimensionFont(DimFont1);
      // After the host's font choice, the button shows the template's font; without figures it
      // keeps its own.
      if (Figures) ShowFont(*Figures->Template);
    });
  });
  connect(Apply1, &QPushButton::clicked, this, [this] { Guarded("Apply1", [&] { ApplySettings(Apply1); }); });
  connect(ExitBtn, &QPushButton::clicked, this, [this] { close(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { Guarded("CancelBtn", [&] { Cancel1Click(); }); });
  connect(HelpBtn, &QPushButton::clicked, this, [] {
    if (OnMessageHelp) OnMessageHelp(DimensionSettingsHelp);
  });
}

void TDimSettings1::ShowFont(const TRealFig& Source) {
  TFont font;
  Source.AssignTo(font);
  DimFont1->setFont(font.ToQFont());
}

void TDimSettings1::FormShow() {
  const TRealFig* source = nullptr;
  if (Figures) {
    // With a selection rectangle shown the first selected figure is the source; otherwise, or when
    // none is selected, the template is.
    const bool rect = DrawHost.SelectionRectShown();
    if (rect) source = Figures->FirstSelectedFigure();
    if (!source) source = Figures->Template.get();
  }
  try {
    // An Exception from restoring the placement is swallowed, so the fields are still filled.
    RestoreFormPlacement(this, ProgramFile("ChildFms.ini"));
  } catch (const Exception&) {}
  if (source) {
    // Held keeps the shown values for Track's comparisons, and Current starts equal to them.
    Held.Metric = Current.Metric = source->Metric;
    Metric1->setChecked(source->Metric);
    WantDimensions2->setEnabled(DrawHost.WantDimensionEnabled());
    Held.WantDimensions = Current.WantDimensions = source->WantDimensions;
    (source->WantDimensions ? WantDimensions2_0 : WantDimensions2_1)->setChecked(true);
    Held.Suffix = Current.Suffix = source->GetDimSuffix();
    Held.Multiplier = Current.Multiplier = source->DimMultiplier;
    Held.Precision = Current.Precision = source->Precision;
    Held.Digits = Current.Digits = source->Digits;
    Held.NumberFormat = Current.NumberFormat = source->NumberFormat;
    DimensionSuffixEdit->setText(QString::fromStdString(source->GetDimSuffix()));
    // A multiplier beyond the ten entries shows entry 5, "1.0". For example, a stored 12 selects
    // "1.0" while Current keeps 12.
    DimMultiplier1->setCurrentIndex(source->DimMultiplier <= 9 ? source->DimMultiplier : 5);
    Precision1->SetValue(source->Precision);
    Digits1->SetValue(source->Digits);
    // Likewise, an unknown number format shows "General" while Current keeps its value.
    NumberFormat1->setCurrentIndex(source->NumberFormat <= 4 ? source->NumberFormat : 0);
  }
  setWindowTitle(DrawHost.PageDefaultMetric() ? "Page Default = Metric" : "Page Default = Imperial/US");
  Applied = false;
  // Cleared after the controls are filled, because setting the suffix text above already ran
  // SuffixChange.
  DimChangedAttributes = 0;
  if (source) ShowFont(*source);
}

void TDimSettings1::MetricChange(bool Value) { Track(Current.Metric, Held.Metric, Value, bitMetric); }
void TDimSettings1::WantDimensionsChange(bool Value) {
  Track(Current.WantDimensions, Held.WantDimensions, Value, bitWant);
}
void TDimSettings1::SuffixChange(const std::string& Value) {
  // The suffix compares without case: "cm" changed to "CM" leaves Current alone, and, being equal
  // to Held ignoring case, sets no bit.
  Track(Current.Suffix, Held.Suffix, Value, bitSuffix, SameTextIgnoringCase);
}
void TDimSettings1::MultiplierChange(uint8_t Value) {
  Track(Current.Multiplier, Held.Multiplier, Value, bitMultiplier);
}
void TDimSettings1::PrecisionChange(int32_t Value) { Track(Current.Precision, Held.Precision, Value, bitPrecision); }
void TDimSettings1::DigitsChange(int32_t Value) { Track(Current.Digits, Held.Digits, Value, bitDigits); }
void TDimSettings1::NumberFormatChange(uint8_t Value) {
  Track(Current.NumberFormat, Held.NumberFormat, Value, bitFormat);
}

void TDimSettings1::ApplySettings(QObject* Sender) {
  // With nothing flagged or no figures, nothing is written, Applied stays as it was and the ini
  // file is untouched.
  if (DimChangedAttributes == 0 || !Figures) return;
  TRealFig& t = *Figures->Template;
  // Snapshot of the template before the setters run, used to restore it below.
  TStoredProperties kept;
  kept.Assign(t);
  const uint32_t bits = DimChangedAttributes;
  // Metric, Precision and Digits are read from the controls; the other attributes come from
  // Current.
  if (bits & bitMetric) t.SetMetric(Metric1->isChecked());
  if (bits & bitSuffix) t.SetDimSuffix(Current.Suffix);
  if (bits & bitMultiplier) t.SetDimMultiplier(Current.Multiplier);
  if (bits & bitPrecision) t.SetPrecision(Precision1->AsInteger());
  if (bits & bitDigits) t.SetDigits(Digits1->AsInteger());
  if (bits & bitWant) t.SetWantDimensions(Current.WantDimensions);
  if (bits & bitFormat) t.SetNumberFormat(Current.NumberFormat);
  // When the host applies the mask to the selected shapes and returns true, the template gets its
  // earlier properties back, so only the shapes change.
  if (DrawHost.ApplyToSelectedShapes(Sender, bits)) t.Assign(kept);
  Applied = true;
  DimChangedAttributes = 0;
  // Saves the template's values as they now stand, restored or new; Metric and WantDimensions are
  // not written.
  TZQVIniFile ini(ProgramFile("Main.Ini"));
  ini.WriteString("Form_Position", "Dimension_Suffix", t.GetDimSuffix());
  ini.WriteInteger("Form_Position", "Dim_Multiplier", t.DimMultiplier);
  ini.WriteInteger("Form_Position", "Dim_Precision", t.Precision);
  ini.WriteInteger("Form_Position", "Dim_Digits", t.Digits);
  ini.WriteInteger("Form_Position", "Float_Format", t.NumberFormat);
  ini.UpdateFile();
}

bool TDimSettings1::CloseQuery() {
  if (DimChangedAttributes == 0) return true;
  const TModalResult answer =
      MessageDlg("Apply changes?", mtConfirmation, mbYes | mbNo | mbNoLosesWork, DimensionSettingsHelp);
  if (answer == mrCancel) return false;  // Escape or the close box: nothing happens
  // Yes applies first. No closes with the bits left set until the next FormShow clears them.
  if (answer == mrYes) ApplySettings(this);
  return true;
}

void TDimSettings1::Cancel1Click() {
  // Hiding first makes the base closeEvent skip CloseQuery, which it asks only while visible.
  // Cancel therefore drops pending changes without the question.
  hide();
  // Settings applied earlier in this showing already reached the figures, so every image is
  // redrawn.
  if (Applied) DrawHost.RefreshAllImages(this, false);
  // Set before close, so closeEvent's done(result()) ends a modal run as Rejected.
  setResult(QDialog::Rejected);
  close();
}

void TDimSettings1::FormClose() {
  try {
    // An Exception while saving the placement is ignored, and the close goes ahead.
    SaveFormPlacement(this, ProgramFile("ChildFms.ini"));
  } catch (const Exception&) {}
}

void TDimSettings1::showEvent(QShowEvent* event) {
  TDrawDialogBase::showEvent(event);
  // FormShow runs after the base show has run, wrapped in Guarded under its own label.
  Guarded("TDimSettings1.FormShow", [&] { FormShow(); });
}
