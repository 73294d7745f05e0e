/*
 * Wraps Qt's colour dialog, provides a combo box of fixed colours whose last item is a user-chosen
 * colour, and reads and writes the custom colours file both of them use. TZQVColorCombo fills its
 * items from the shared ComboColors table and draws a swatch for each one. Activating the last
 * item opens TColorDialog, and the colour chosen there is stored in that item and in
 * ComboColors[18]. TColorDialog::Execute puts its CustomColors lines into Qt's process-wide custom
 * colour slots before each run and reads every slot back after an accepted run.
 * ExecuteWithCustomColors runs any TColorDialog the same way and keeps a ".bak" copy of the file
 * before it writes.
 */
#include "dialogs/color_combo.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>
#include <cstdio>

#include "dialogs/custom_colors_file.h"
#include "dialogs/font_dialog.h"
#include "helpers/error_report.h"
#include "platform/app_dir.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/streams.h"

// When set, Execute calls this hook after OnShow instead of showing the Qt dialog, and returns its
// result.
std::function<bool(TColorDialog&)> TColorDialog::ExecuteHook;

// This table is shared by every combo. Entry 18 is overwritten with each custom colour chosen or
// set, so combos filled later start with it. Several entries hold equal values, and because
// SetSelectedColor keeps the last match, 0xC0C0C0 selects "Light Gray" rather than "Silver".
std::array<TComboColor, 19> ComboColors = {{{RGBColor(0x00, 0x00, 0x00), "Black"},
                                            {RGBColor(0x80, 0x00, 0x00), "Maroon"},
                                            {RGBColor(0x00, 0x80, 0x00), "Green"},
                                            {RGBColor(0x80, 0x80, 0x00), "Olive"},
                                            {RGBColor(0x00, 0x00, 0x80), "Navy"},
                                            {RGBColor(0x80, 0x00, 0x80), "Purple"},
                                            {RGBColor(0x00, 0x80, 0x80), "Teal"},
                                            {RGBColor(0x80, 0x80, 0x80), "Gray"},
                                            {RGBColor(0xC0, 0xC0, 0xC0), "Silver"},
                                            {RGBColor(0xFF, 0x00, 0x00), "Red"},
                                            {RGBColor(0x00, 0xFF, 0x00), "Lime"},
                                            {RGBColor(0xFF, 0xFF, 0x00), "Yellow"},
                                            {RGBColor(0x00, 0x00, 0xFF), "Blue"},
                                            {RGBColor(0xFF, 0x00, 0xFF), "Fuchsia"},
                                            {RGBColor(0x00, 0xFF, 0xFF), "Aqua"},
                                            {RGBColor(0xC0, 0xC0, 0xC0), "Light Gray"},
                                            {RGBColor(0x80, 0x80, 0x80), "Dark Gray"},
                                            {RGBColor(0xFF, 0xFF, 0xFF), "White"},
                                            {RGBColor(0x00, 0x00, 0x00), "Custom"}}};

namespace {
QColor ToQColor(TColor c) {
  // ColorToRGB runs first so that the QColor gets plain RGB. GetRValue reads the low byte, so
  // TColor keeps red in its lowest byte.
  const TColor rgb = ColorToRGB(c);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}
// The inverse of ToQColor: RGBColor puts red back into the low byte.
TColor FromQColor(const QColor& c) { return RGBColor(c.red(), c.green(), c.blue()); }

// Reads the custom colours file into Lines; false when it cannot be read.
bool ReadCustomColorsFile(const std::string& path, std::vector<std::string>& lines) {
  try {
    // Reading is capped at CustomColorsMaxBytes. If reading or parsing throws, the function
    // returns false and Lines keeps what it held.
    const auto bytes = ReadWholeFile(path, int64_t(CustomColorsMaxBytes));
    lines = CustomColorLinesFromBytes(bytes.data(), bytes.size());
    return true;
  } catch (const Exception&) {
    return false;
  }
}

void WriteCustomColorsFile(const std::string& path, const std::vector<std::string>& lines) {
  const std::string text = CustomColorsText(lines);
  // The lines are joined with CRLF. Exceptions are not caught here; callers catch them and show a
  // message.
  WriteFileAtomically(path, text.data(), text.size());
}
}  // namespace

bool TColorDialog::Execute() {
  if (OnShow) OnShow();
  if (ExecuteHook) return ExecuteHook(*this);
  // Qt keeps one set of custom colours for all its colour dialogs; the program's set is put in
  // before every run and taken back after it.
  const TCustomColorSet set = CustomColorsFromLines(CustomColors);
  // A slot that the lines leave empty is shown as white (0xFFFFFF).
  for (int i = 0; i < CustomColorCount; ++i)
    QColorDialog::setCustomColor(i, ToQColor(set[size_t(i)].value_or(0xFFFFFF)));
  QColorDialog dialog(ToQColor(Color), Parent);
  if (!Caption.empty()) dialog.setWindowTitle(QString::fromStdString(Caption));
  // On Cancel, Color and CustomColors stay as they were.
  if (dialog.exec() != QDialog::Accepted) return false;
  Color = FromQColor(dialog.selectedColor());
  TCustomColorSet chosen{};
  // All CustomColorCount slots are read back, so the new lines list every letter, including slots
  // the user did not touch.
  for (int i = 0; i < CustomColorCount; ++i) chosen[size_t(i)] = FromQColor(QColorDialog::customColor(i));
  CustomColors = CustomColorLines(chosen);
  return true;
}

std::string CustomColorsFileName() { return ProgramFile("ZQVCustomClrs.Dat"); }

// The value is formatted as eight hex digits, then the last three byte pairs are reversed so that
// the low (red) byte comes first. For example, 0x0000FF80 gives "#0000FF80", and the pairs "80",
// "FF", "00" give "#80FF00".
std::string ColorToHexCode(TColor Color) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%08X", unsigned(Color));
  const std::string s = buf;
  if (s.size() != 9) return "Error";
  return "#" + s.substr(7, 2) + s.substr(5, 2) + s.substr(3, 2);
}

bool ExecuteWithCustomColors(TColorDialog& Dialog, const std::function<void(TColor)>& Apply) {
  std::string path;
  // When the font dialog exists, the path comes from it, so colours edited there and here share
  // one file.
  if (ZQVFontDlg1)
    ZQVFontDlg1->GetCustomColorsFile(path);
  else
    path = CustomColorsFileName();
  if (FileExists(path)) {
    std::vector<std::string> lines;
    if (ReadCustomColorsFile(path, lines)) Dialog.CustomColors = lines;
  }
  // A cancelled dialog writes nothing. Apply runs before the file is written, so the colour is
  // applied even if saving then fails.
  if (!Dialog.Execute()) return false;
  if (Apply) Apply(Dialog.Color);
  bool write = true;
  // A first run has no file to keep a copy of.
  if (FileExists(path) && !CopyFile(path, ChangeFileExt(path, ".bak"))) {
    const int error = GetLastError();
    write = MessageDlg("Unable to write backup file for custom colors.\rReason=" + SysErrorMessage(error) +
                           "\rDo you still want to save these colors?",
                       mtWarning, mbYes | mbNo, 1140) == mrYes;
  }
  if (write) {
    try {
      WriteCustomColorsFile(path, Dialog.CustomColors);
    } catch (const Exception&) {
      MessageBox("Unable to Save Custom Colors", ApplicationTitle(), MB_OK);
    }
  }
  // Returns true once a colour was accepted, whether or not the colours were saved.
  return true;
}

// ---------------------------------------------------------------- TZQVColorCombo

TZQVColorCombo::TZQVColorCombo(QWidget* parent) : QComboBox(parent) {
  ColorDialog.Parent = this;
  // OnShow reloads the file before every Execute, so colours saved by another combo or dialog are
  // picked up.
  ColorDialog.OnShow = [this] { LoadCustomColors(); };
  LoadCustomColors();
  FillColors();
  // activated is emitted only for user choices, not for setCurrentIndex from code.
  connect(this, &QComboBox::activated, this, [this](int) { Click(); });
}

void TZQVColorCombo::FillColors() {
  // Signals stay blocked while the items are rebuilt, so clearing and refilling emit nothing to
  // listeners.
  blockSignals(true);
  clear();
  // Each item's data is its colour as an int; GetSelectedColor and SetSelectedColor read it back
  // from there.
  for (const auto& c : ComboColors) addItem(QString::fromLatin1(c.Name), QVariant::fromValue(int(c.Color)));
  for (int i = 0; i < count(); ++i) {
    QPixmap swatch(22, 12);
    swatch.fill(ToQColor(ComboColors[size_t(i)].Color));
    QPainter p(&swatch);
    p.setPen(Qt::black);
    // The 21×11 rectangle gives a one-pixel black border inside the 22×12 swatch.
    p.drawRect(0, 0, 21, 11);
    setItemIcon(i, QIcon(swatch));
  }
  setIconSize(QSize(22, 12));
  // The Custom item's text becomes the hex code of its colour instead of "Custom".
  UpdateCustomItem();
  blockSignals(false);
}

void TZQVColorCombo::UpdateCustomItem() {
  // The custom item is always the last item.
  const int last = count() - 1;
  if (last < 0) return;
  const TColor c = TColor(itemData(last).toInt());
  setItemText(last, QString::fromStdString(ColorToHexCode(c)));
  QPixmap swatch(22, 12);
  swatch.fill(ToQColor(c));
  QPainter p(&swatch);
  p.setPen(Qt::black);
  p.drawRect(0, 0, 21, 11);
  p.end();
  setItemIcon(last, QIcon(swatch));
}

TColor TZQVColorCombo::GetSelectedColor() const {
  const int i = currentIndex();
  // With no current item, the result is 0.
  return i < 0 ? TColor(0) : TColor(itemData(i).toInt());
}

void TZQVColorCombo::SetSelectedColor(TColor Color) {
  if (!parentWidget() || count() == 0) return;
  const int last = count() - 1;
  int candidate = last;
  // The candidate starts at the custom item. If no item matches, the colour is stored in the
  // custom item. For example, 0x123456 matches nothing, so the last item becomes "#563412".
  for (int i = 0; i < count(); ++i)
    if (TColor(itemData(i).toInt()) == Color) candidate = i;  // the last match wins
  if (candidate == last) {
    setItemData(last, QVariant::fromValue(int(Color)));
    ComboColors[18].Color = Color;
    UpdateCustomItem();
  }
  // The index changes with signals blocked, so setting a colour from code does not run Click or
  // OnClick.
  if (candidate != currentIndex()) {
    blockSignals(true);
    setCurrentIndex(candidate);
    blockSignals(false);
  }
}

void TZQVColorCombo::Click() {
  const int last = count() - 1;
  // The dialog opens only from a visible combo when the custom item is picked, and it starts on
  // that item's current colour.
  if (isVisible() && currentIndex() == last && last >= 0) {
    ColorDialog.Color = GetSelectedColor();
    if (ColorDialog.Execute()) {
      setItemData(last, QVariant::fromValue(int(ColorDialog.Color)));
      ComboColors[18].Color = ColorDialog.Color;
      UpdateCustomItem();
      SaveCustomColors();
    }
  }
  // OnClick runs for any item, even when the dialog was cancelled.
  if (OnClick) OnClick(this);
}

void TZQVColorCombo::LoadCustomColors() {
  const std::string path = CustomColorsFileName();
  // The file need not exist: the dialog then starts with the custom colours it has.
  if (!FileExists(path)) return;
  std::vector<std::string> lines;
  // If the file exists but cannot be read, the dialog keeps its previous custom colours and a
  // message is shown.
  if (ReadCustomColorsFile(path, lines))
    ColorDialog.CustomColors = lines;
  else
    MessageBox("Unable to load Custom Colors", ApplicationTitle(), MB_OK);
}

void TZQVColorCombo::SaveCustomColors() {
  try {
    // This always writes the default file name, not the font dialog's path.
    WriteCustomColorsFile(CustomColorsFileName(), ColorDialog.CustomColors);
  } catch (const Exception&) {
    MessageBox("Unable to Save Custom Colors", ApplicationTitle(), MB_OK);
  }
}
