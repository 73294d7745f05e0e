#include "dialogs/page_setup_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLocale>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cad/engine.h"
#include "cad/figure.h"
#include "cad/figure_transforms.h"
#include "cad/node_layout.h"
#include "cad/point_operations.h"
#include "cad/units.h"
#include "cad/zoom.h"
#include "dialogs/form_placement.h"
#include "dialogs/help_viewer.h"
#include "helpers/error_report.h"
#include "helpers/page_surface.h"
#include "helpers/para_panel.h"
#include "helpers/small_helpers.h"
#include "platform/app_dir.h"
#include "platform/change_scope.h"
#include "platform/messages.h"
#include "platform/numeric.h"
#include "platform/screen.h"
#include "platform/zqv_ini_file.h"
#include "text/page_geometry.h"
#include "text/text_page.h"

TPageSetupDialog* PageSetupDialog = nullptr;
bool PageSetupChanged = false;
bool MetricClickLocked = false;

const TPageStyleRec PageStyleTable[8] = {
    {"A4 Landscape", 297, 210}, {"A4 Portrait", 210, 297}, {"A5 Landscape", 210, 148}, {"A5 Portrait", 148, 210},
    {"B4 Landscape", 353, 250}, {"B4 Portrait", 250, 353}, {"B5 Landscape", 250, 176}, {"B5 Portrait", 176, 250}};

namespace {
constexpr int PageHelpContext = 70;
// The page size without a page style (the CAD engine's paper mapping gives the same).
constexpr int UnstyledPageSize = 500;
constexpr const char* MetricWarning =
    "The default metric setting should only be applied to\ra new file. Otherwise items drawn on the screen will\r"
    "have conflicting measurements.\rIf what you are trying to achieve is an alternative\rmeasurement, ie., the "
    "metric or Imperial/US equivalent\rthis is set in the Format>Dimension Settings dialog by\rchecking the Metric "
    "Dimensions box.\r\rDo you still want to change the setting?";

bool SystemLocaleIsMetric() { return QLocale::system().measurementSystem() == QLocale::MetricSystem; }
}  // namespace

double PageUnitFactor() { return PageSetupDialog && PageSetupDialog->DefaultMetric1->isChecked() ? 2.54 : 1.0; }

TPageSetupDialog::TPageSetupDialog(TPageSetupHost& Host, QWidget* parent) : QDialog(parent), Host(Host) {
  // The page set-up made below places the caret, which reads the page's unit from this dialog.
  PageSetupDialog = this;
  setupUi(this);
  setObjectName("PageSetupDialog");  // the section of its placement in the page settings file
  setModal(false);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  PageStyles = new QButtonGroup(this);
  auto* styles = new QVBoxLayout(PageStylesGp);
  for (int i = 0; i < 8; ++i) {
    auto* b = new QRadioButton(PageStyleTable[i].Name, PageStylesGp);
    styles->addWidget(b);
    PageStyles->addButton(b, i);
  }
  // Two decimals in steps of 0.01; the ranges are the same numbers in inches and centimetres.
  const std::pair<TNumSpinEdit*, double> edits[4] = {{Top1, 0.1}, {Left1, 0.01}, {Bottom1, 0.01}, {Right1, 0.1}};
  for (auto [e, low] : edits) {
    e->SetValueType(vtFloat);
    e->SetDecimal(2);
    e->SetMinValue(low);
    e->SetMaxValue(10);
    e->SetIncrement(0.01);
    e->SetValue(0.5);
  }
  SetPageStyle(1);
  // Changes made by the user while the dialog is shown; the program's own changes to the hidden
  // dialog (start-up, new page, document loading) set nothing.
  auto changed = [this] {
    if (isVisible() && isEnabled()) PageSetupChanged = true;
  };
  for (auto [e, low] : edits) connect(e, &TNumSpinEdit::valueChanged, this, changed);
  connect(PageStyles, &QButtonGroup::idClicked, this, changed);
  connect(DefaultMetric1, &QCheckBox::toggled, this, [this] { DefaultMetric1Click(); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(PageHelpContext); });
  connect(SetDefaults1, &QPushButton::clicked, this, [this] { SetDefaults1Click(); });
  LoadPageDefaults();
  if (Figures) Figures->Template->SetMetric(DefaultMetric1->isChecked());
  SavedMetric = DefaultMetric1->isChecked();  // the first page: no unit was shown before it
  PageReplaced(1);
  // The empty page's cells on the line grid from the margins: the start-up page, no undo step.
  TChangeScope startUp(TChangeKind::Load);
  Host.SetupTextPage().FillCanvas();
}

int TPageSetupDialog::PageStyle() const { return PageStyles->checkedId(); }

void TPageSetupDialog::SetPageStyle(int style) {
  if (style > 7) style = 7;
  if (style < 0) {
    if (auto* b = PageStyles->checkedButton()) {
      PageStyles->setExclusive(false);
      b->setChecked(false);
      PageStyles->setExclusive(true);
    }
    return;
  }
  PageStyles->button(style)->setChecked(true);
}

double TPageSetupDialog::UnitFactor() const { return DefaultMetric1->isChecked() ? 2.54 : 1.0; }

int TPageSetupDialog::GetPageWidth() const {
  const int style = PageStyle();
  if (style < 0 || style > 7) return UnstyledPageSize;
  return int(Round(PageStyleTable[style].WidthMm / 25.4 * ScreenPixelsPerInch()));
}

int TPageSetupDialog::GetPageHeight() const {
  const int style = PageStyle();
  if (style < 0 || style > 7) return UnstyledPageSize;
  return int(Round(PageStyleTable[style].HeightMm / 25.4 * ScreenPixelsPerInch()));
}

int TPageSetupDialog::LeftMarginPx() const { return int(Round(ScreenPixelsPerInch() * Left1->Value() / UnitFactor())); }
int TPageSetupDialog::TopMarginPx() const { return int(Round(ScreenPixelsPerInch() * Top1->Value() / UnitFactor())); }
int TPageSetupDialog::RightEdgePx() const {
  return GetPageWidth() - int(Round(ScreenPixelsPerInch() * Right1->Value() / UnitFactor()));
}
int TPageSetupDialog::BottomEdgePx() const {
  return GetPageHeight() - int(Round(ScreenPixelsPerInch() * Bottom1->Value() / UnitFactor()));
}

void TPageSetupDialog::LoadPageDefaults() {
  // The program's own change of the fields (start-up, New): no change handler runs, so the unit
  // box asks nothing and converts nothing.
  const QSignalBlocker blockTop(Top1), blockLeft(Left1), blockBottom(Bottom1), blockRight(Right1),
      blockMetric(DefaultMetric1), blockStyles(PageStyles);
  try {
    TZQVIniFile ini(Host.PageSettingsFile());
    const bool unitDefault = SystemLocaleIsMetric();
    DefaultMetric1->setChecked(ini.ReadBool("Margin_Defaults", "Metric", unitDefault));
    const std::string def = DefaultMetric1->isChecked() ? "1.27" : "0.5";
    const char* keys[4] = {"Left_Margin", "Top_Margin", "Right_Margin", "Bottom_Margin"};
    TNumSpinEdit* edits[4] = {Left1, Top1, Right1, Bottom1};
    for (int i = 0; i < 4; ++i) {
      // A value written under another decimal separator does not parse and is skipped.
      bool ok = false;
      const QString text = QString::fromStdString(ini.ReadString("Margin_Defaults", keys[i], def)).trimmed();
      const double v = QLocale::system().toDouble(text, &ok);
      if (ok) edits[i]->SetValue(v);
    }
    SetPageStyle(ini.ReadInteger("Margin_Defaults", "Page_Style", 1));
  } catch (const std::exception& e) {
    MessageDlg(std::string("Some systems report this error when attempting to create an\rinitialization file for the "
                           "first time.") +
                   e.what(),
               mtInformation, mbOK, 0);
  }
  SetMarginLines();
}

void TPageSetupDialog::SetMarginLines() {
  lMargin = int16_t(LeftMarginPx());
  tMargin = int16_t(TopMarginPx());
  bMargin = int16_t(BottomEdgePx());
  rMargin = int16_t(RightEdgePx());
  const TNumSpinEdit* edits[4] = {Left1, Top1, Bottom1, Right1};
  for (int i = 0; i < 4; ++i) AppliedMargins[i] = edits[i]->Value();
  AppliedMetric = DefaultMetric1->isChecked();
}

TPageSetupDialog::TSavedSetup TPageSetupDialog::SetupToSave(bool Metric) {
  // A margin kept in the other unit is converted as the unit box converts the edits, through the
  // edit's own range and decimals (its text is put back as it was, without a signal).
  TNumSpinEdit* edits[4] = {Left1, Top1, Bottom1, Right1};
  float values[4];
  for (int i = 0; i < 4; ++i) {
    double v = AppliedMargins[i];
    if (Metric != AppliedMetric) {
      const QSignalBlocker block(edits[i]);
      const double shown = edits[i]->Value();
      edits[i]->SetValue(v * (Metric ? 2.54 : 0.3937007874015748));
      v = edits[i]->Value();
      edits[i]->SetValue(shown);
    }
    values[i] = float(v);
  }
  return {values[0], values[1], values[2], values[3], uint8_t(std::max(0, AppliedStyle))};
}

void TPageSetupDialog::TakeFieldsAsShown() {
  SavedTop = Top1->Value();
  SavedLeft = Left1->Value();
  SavedBottom = Bottom1->Value();
  SavedRight = Right1->Value();
  SavedMetric = DefaultMetric1->isChecked();
  SavedPageStyle = PageStyle();
  UnitSwitched = UnitMarksOnly = false;
  MetricClickLocked = false;     // cleared again at each activation
  PageSetupChanged = false;
  ApplyOnClose = false;
}

void TPageSetupDialog::PageReplaced(int CellIndex) {
  // The new page's unit against the one the fields showed for the page before.
  const bool unitChanged = DefaultMetric1->isChecked() != SavedMetric;
  SetMarginLines();
  SetUpPage(nullptr, false, CellIndex);
  // What the user had changed belonged to the page that is gone: the open dialog starts again
  // from this page, and its Cancel comes back to it. The figures' places kept for moves back are
  // the old page's.
  TakeFieldsAsShown();
  KeptFigures.clear();
  // A page of the other unit is a unit switch of the dialog's fields: the caption names the unit
  // from then on, as after a click on the unit box. A caption that names the unit names this
  // page's.
  if (unitChanged || GroupBox1->title() != "Margins")
    GroupBox1->setTitle(DefaultMetric1->isChecked() ? "Margins Metric" : "Margins Imperial/US");
}

void TPageSetupDialog::PageEmptied(int CellIndex) {
  // The emptied page keeps the set-up it had: the paper and margins last applied, in the unit the
  // engine has now (a unit switched in the open dialog was applied to the page when it was made).
  // The fields take them back with the signals blocked, so that edits not applied yet are dropped
  // with the page instead of being set up on the empty one.
  const bool metric = Figures ? Figures->Metric : AppliedMetric;
  {
    const QSignalBlocker blockTop(Top1), blockLeft(Left1), blockBottom(Bottom1), blockRight(Right1),
        blockMetric(DefaultMetric1), blockStyles(PageStyles);
    TNumSpinEdit* edits[4] = {Left1, Top1, Bottom1, Right1};
    const double factor = metric == AppliedMetric ? 1.0 : metric ? 2.54 : 0.3937007874015748;
    for (int i = 0; i < 4; ++i) edits[i]->SetValue(AppliedMargins[i] * factor);
    DefaultMetric1->setChecked(metric);
    SetPageStyle(AppliedStyle);
  }
  PageReplaced(CellIndex);
}

void TPageSetupDialog::showEvent(QShowEvent* event) {
  TakeFieldsAsShown();
  if (!event->spontaneous()) RestoreFormPlacement(this, Host.PageSettingsFile());
  QDialog::showEvent(event);
}

void TPageSetupDialog::changeEvent(QEvent* event) {
  // Each return to the dialog is a new activation: the unit box answers again. The style Cancel
  // goes back to stays the one of the showing: a paper picked before the dialog was left and
  // activated again is not the page's, and a later OK must not apply it unasked.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) MetricClickLocked = false;
  QDialog::changeEvent(event);
}

void TPageSetupDialog::hideEvent(QHideEvent* event) {
  if (!event->spontaneous()) SaveFormPlacement(this, Host.PageSettingsFile());
  QDialog::hideEvent(event);
}

void TPageSetupDialog::closeEvent(QCloseEvent* event) {
  // The close box is Cancel: the dialog's own close event rejects it, and rejecting cancels.
  QDialog::closeEvent(event);
}

void TPageSetupDialog::reject() {
  // Escape and the close box: the page goes back to the one shown, as with Cancel.
  if (!Closing && isVisible()) CancelBtnClick();
}

void TPageSetupDialog::OKBtnClick() {
  ApplyOnClose = PageSetupChanged && ChangesThePage();
  // A unit switched and switched back leaves the page as it was shown.
  if (!ApplyOnClose) TakeBackUnitMarks();
  FormClose();
}

bool TPageSetupDialog::ChangesThePage() {
  if (PageStyle() != AppliedStyle) return true;
  if (Figures && Figures->Metric != SavedMetric) return true;
  // The margins as the page would save them in the box's unit, against the edits.
  const bool metric = DefaultMetric1->isChecked();
  const TSavedSetup page = SetupToSave(metric);
  const float edits[4] = {float(Left1->Value()), float(Top1->Value()), float(Bottom1->Value()), float(Right1->Value())};
  return edits[0] != page.Left || edits[1] != page.Top || edits[2] != page.Bottom ||
         edits[3] != page.Right;
}

bool TPageSetupDialog::PageHoldsFigures() const {
  if (!Figures) return false;
  if (Figures->Count() > 0) return true;
  bool held = false;
  Figures->ForEachUndoCopy([&held](TRealFig&) { held = true; });
  return held;
}

void TPageSetupDialog::TakeBackUnitMarks() {
  // The unit is the one the dialog found: when its switches were all that marked the document
  // since (nothing was changed by another door meanwhile), the page is in the state it was in
  // then, and is marked as that state is (a save made meanwhile saved the other unit: the page
  // differs from the file and stays marked).
  const bool unitAsShown = !Figures || Figures->Metric == SavedMetric;
  if (unitAsShown && UnitSwitched && UnitMarksOnly && TDocumentMark::Now().Noted == UnitNotedTo)
    TDocumentMark::TakeBack(UnitMarksFrom);
  if (unitAsShown) UnitSwitched = UnitMarksOnly = false;
}

bool TPageSetupDialog::ApplyUnitToEngine(bool GivingBack) {
  // The engine rescales its templates; the drawing-defaults files are left as they are (they
  // are converted to the engine's unit whenever they are loaded). The unit is the page's setting,
  // chosen here as the page's size and margins are: a change of the page made by this dialog.
  const TDocumentMark::TPoint before = TDocumentMark::Now();
  const bool metric = DefaultMetric1->isChecked();
  if (Figures && bool(Figures->Metric) != metric) {
    // The figures keep their numbers' distance from the paper's top edge, where the text hangs,
    // on the paper the page has: the numbers are read in the other unit from that edge. The
    // engine judges the switch whole first: a refused one changes nothing, the mark neither.
    TChangeScope unit;
    if (!KeepFiguresOnThePage(AppliedStyle, Figures->Metric, AppliedStyle, metric, GivingBack)) return false;
    if (metric != SavedMetric) UnitLeftAt = Moves;
    Host.Ruler().SetMetric(metric);
  }
  if (!UnitSwitched) {
    UnitSwitched = UnitMarksOnly = true;
    UnitMarksFrom = before;
  } else if (before.Noted != UnitNotedTo) {
    UnitMarksOnly = false;  // the page changed by another door between two switches
  }
  UnitNotedTo = TDocumentMark::Now().Noted;
  return true;
}

void TPageSetupDialog::DefaultMetric1Click() {
  if (!isVisible()) return;
  // The box shows the page's unit, which is the engine's: a click asks for the other unit, and
  // whatever the answer the box ends showing the unit the engine has.
  const bool wanted = DefaultMetric1->isChecked();
  const bool pageUnit = Figures ? bool(Figures->Metric) : !wanted;
  const auto keepPageUnit = [this, pageUnit] {
    const QSignalBlocker block(DefaultMetric1);
    DefaultMetric1->setChecked(pageUnit);
  };
  if (wanted == pageUnit) return;
  if (MetricClickLocked) {
    keepPageUnit();
    return;
  }
  // The switch leaves the figures' numbers as they are, read in the other unit from the paper's
  // top edge: every figure changes its place and size on the paper. A page that holds figures is
  // asked first, changed since its save or not; an empty page switches at once.
  if (PageHoldsFigures()) {
    TZQVIniFile main(ProgramFile("Main.Ini"));
    if (!main.ReadBool("Form_Position", "Metric_Default_Shown", false)) {
      const TModalResult answer = MessageDlg(MetricWarning, mtInformation, mbYes | mbNo, PageHelpContext);
      if (!AskShowAgain()) {
        main.WriteBool("Form_Position", "Metric_Default_Shown", true);
        try {
          main.UpdateFile();
        } catch (const std::exception&) {
          // Not remembering the answer only means the question comes again.
        }
      }
      MetricClickLocked = true;
      if (answer != mrYes) {
        keepPageUnit();
        return;
      }
    }
  }
  // A switch the figures' bounds refuse leaves the page, the box and the margins as they were.
  if (!ApplyUnitToEngine()) {
    keepPageUnit();
    return;
  }
  // Only the user's clicks get here: the program's own changes of the box (document loading,
  // Cancel) are made with its signals blocked, so the values are always converted.
  SwitchMarginUnits(DefaultMetric1->isChecked());
  if (isEnabled()) PageSetupChanged = true;  // the margin values are read in the new unit
  // The figures stand where the switch put them: the page shows them there at once, so that
  // what is drawn next is drawn on the page the engine holds.
  Host.RedrawPage(this);
}

void TPageSetupDialog::SwitchMarginUnits(bool Metric) {
  GroupBox1->setTitle(Metric ? "Margins Metric" : "Margins Imperial/US");
  const double factor = Metric ? 2.54 : 0.3937007874015748;
  for (auto* e : {Left1, Top1, Bottom1, Right1}) e->SetValue(e->Value() * factor);  // clamped to the range
}

void TPageSetupDialog::CancelBtnClick() {
  // The unit of the showing is given back first, judged whole by the engine: when the figures
  // cannot take it (one drawn meanwhile would pass the bounds converted), the dialog stays open as
  // it is, and says so.
  if (Figures && Figures->Metric != SavedMetric) {
    bool givenBack = false;
    {
      const QSignalBlocker blockMetric(DefaultMetric1);
      DefaultMetric1->setChecked(SavedMetric);
      givenBack = ApplyUnitToEngine(true);
      if (!givenBack) DefaultMetric1->setChecked(Figures->Metric);
    }
    if (!givenBack) return;
  }
  ApplyOnClose = false;
  PageSetupChanged = false;
  {
    const QSignalBlocker blockTop(Top1), blockLeft(Left1), blockBottom(Bottom1), blockRight(Right1),
        blockMetric(DefaultMetric1);
    Top1->SetValue(SavedTop);
    Left1->SetValue(SavedLeft);
    Bottom1->SetValue(SavedBottom);
    Right1->SetValue(SavedRight);
    DefaultMetric1->setChecked(SavedMetric);
    TakeBackUnitMarks();
    UnitSwitched = UnitMarksOnly = false;
    SetPageStyle(SavedPageStyle);
    if (GroupBox1->title() != "Margins") GroupBox1->setTitle(SavedMetric ? "Margins Metric" : "Margins Imperial/US");
  }
  FormClose();
}

void TPageSetupDialog::SetDefaults1Click() {
  const auto text = [](double v) {
    return QLocale::system().toString(v, 'f', 3).remove(QLocale::system().groupSeparator()).toStdString();
  };
  try {
    TZQVIniFile ini(Host.PageSettingsFile());
    ini.WriteString("Margin_Defaults", "Left_Margin", text(Left1->Value()));
    ini.WriteString("Margin_Defaults", "Top_Margin", text(Top1->Value()));
    ini.WriteString("Margin_Defaults", "Right_Margin", text(Right1->Value()));
    ini.WriteString("Margin_Defaults", "Bottom_Margin", text(Bottom1->Value()));
    ini.WriteBool("Margin_Defaults", "Metric", DefaultMetric1->isChecked());
    ini.WriteInteger("Margin_Defaults", "Page_Style", PageStyle());
    ini.UpdateFile();
  } catch (...) {
    ShowUnknownError("SetDefaults1Click");
  }
}

void TPageSetupDialog::FormClose() {
  if (Closing) return;
  if (ApplyOnClose && Figures && PageStyle() != AppliedStyle) {
    // The paper's move of the figures is judged before anything changes: refused, the dialog
    // stays open with what the user chose, and the page, its figures and its mark stay as they
    // are. The figures' numbers are in the engine's unit (a unit switch kept them from the top
    // edge): the move is measured in that unit.
    TChangeScope paper;
    if (!KeepFiguresOnThePage(AppliedStyle, Figures->Metric, PageStyle(), Figures->Metric)) {
      ApplyOnClose = false;
      return;
    }
  }
  Closing = true;
  if (isVisible()) hide();
  if (ApplyOnClose) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
      Host.PageSetupApplied();
      SetUpPage(this, PageSetupChanged, 1);
    } catch (...) {
      QApplication::restoreOverrideCursor();
      Closing = false;
      ApplyOnClose = false;
      PageSetupChanged = false;
      throw;
    }
    QApplication::restoreOverrideCursor();
  }
  ApplyOnClose = false;
  PageSetupChanged = false;
  Closing = false;
  // The page is composed again: a new page image starts blank, and the text is drawn on it.
  Host.PageSetupClosed(this);
}

double TPageSetupDialog::PaperTopInWorld(int Style, bool Metric) { return TZQVCad::PaperTop(Style, Metric); }

bool TPageSetupDialog::KeepFiguresOnThePage(int OldStyle, bool OldMetric, int NewStyle, bool NewMetric,
                                            bool KeepNewWork) {
  // The engine's world grows upwards from the paper's bottom edge, while the page, its text and
  // its pictures hang from the top edge: when the paper's height changes, or the unit its numbers
  // are read in, every figure moves by the change of the top so that its numbers keep their
  // distance from the top and it stays with the rest of the page. The engine judges and makes the
  // move (ChangePageOfFigures); the places below only refine where each figure goes.
  if (!Figures || (OldStyle == NewStyle && OldMetric == NewMetric)) return true;
  const double dy = PaperTopInWorld(NewStyle, NewMetric) - PaperTopInWorld(OldStyle, OldMetric);
  const uint64_t move = Moves + 1;
  // A figure drawn or changed since the engine last left the unit shown, when that unit is given
  // back: converted to it where it stands on the paper (then hung from the top edge of the paper
  // it goes to, as every figure is).
  const double unitFactor = NewMetric == OldMetric ? 1.0 : NewMetric ? 2.54 : 1 / 2.54;
  const double paperDy = PaperTopInWorld(NewStyle, NewMetric) - PaperTopInWorld(OldStyle, NewMetric);
  const auto keyOf = [](int Style, bool Metric) { return (std::max(Style, -1) + 1) * 2 + int(Metric); };
  const int from = keyOf(OldStyle, OldMetric), to = keyOf(NewStyle, NewMetric);
  const auto nodesOf = [](const TRealFig& f) {
    std::vector<TRealXYZ> nodes(size_t(std::clamp(LastPointIndex(f) + 1, 0, int(f.Nodes.size()))));
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i] = f.Nodes[i].GetPoint();
    return nodes;
  };
  // Moving by dy and back by -dy rounds: a figure that no other door changed since the last move
  // takes back its nodes of the paper and unit it goes to, when it was there before. Figures that
  // are gone drop out of the record.
  // The record is kept for a page of ordinary size only: a page of millions of nodes (a large
  // array) is moved by the difference, and holds no copy of its nodes for the rest of its life.
  int64_t nodesInUse = 0;
  const auto countNodes = [&nodesInUse](TRealFig& f) { nodesInUse += std::max(LastPointIndex(f) + 1, 0); };
  for (int i = 0; i < Figures->Count(); ++i)
    if (TRealFig* f = Figures->GetFigure(i)) countNodes(*f);
  Figures->ForEachUndoCopy(countNodes);
  const bool recorded = nodesInUse <= KeptNodesLimit;
  std::unordered_map<const TRealFig*, TKeptFigure> kept;
  const TMappingRec map = Figures->Zoom->GetLevelMapping(4);
  // Each figure's place; the record of places is taken only when the engine makes the move (Result
  // is the figure itself), not while it judges it on a scratch copy.
  auto keep = [&](const TRealFig& f, TRealFig& out) {
    const bool making = &f == &out;
    if (!recorded) {
      MoveFigure(map, out, 0, -dy);
      if (RegeneratedKinds.Has(out.Kind)) UpdateFigurePoints(out);
      return;
    }
    if (making && kept.count(&f)) return;
    TKeptFigure record;
    record.Born = move;
    const auto place = [&record](int key) {
      for (auto& p : record.Places)
        if (p.first == key) return &p.second;
      return static_cast<std::vector<TRealXYZ>*>(nullptr);
    };
    const std::vector<TRealXYZ> now = nodesOf(f);
    if (const auto was = KeptFigures.find(&f); was != KeptFigures.end() && was->second.At == from) {
      record = was->second;
      if (const auto* left = place(from); !left || *left != now) {
        record.Places.clear();
        record.Born = move;
      }
    }
    if (!place(from)) record.Places.emplace_back(from, now);
    std::vector<TRealXYZ>* back = place(to);
    if (KeepNewWork && record.Born > UnitLeftAt) {
      ConvertFigureUnits(out, unitFactor);
      if (paperDy != 0) {
        MoveFigure(map, out, 0, -paperDy);
        if (RegeneratedKinds.Has(out.Kind)) UpdateFigurePoints(out);
      }
      record.Places.clear();
      record.Born = move;
      record.Places.emplace_back(to, nodesOf(out));
    } else if (back && back->size() == now.size()) {
      for (size_t i = 0; i < back->size(); ++i) out.Nodes[i].SetPoint((*back)[i]);
    } else {
      MoveFigure(map, out, 0, -dy);
      if (RegeneratedKinds.Has(out.Kind)) UpdateFigurePoints(out);
      if (back)
        *back = nodesOf(out);
      else
        record.Places.emplace_back(to, nodesOf(out));
    }
    record.At = to;
    if (making) kept.emplace(&f, std::move(record));
  };
  // The copies the shape undo holds move with the figures (the engine moves both): an undo
  // compares the figures with its copies and gives the copies back, so copies left at the old
  // place would bring a figure back off its place or find nothing to take back.
  if (!Figures->ChangePageOfFigures(OldStyle, OldMetric, NewStyle, NewMetric, keep)) return false;
  Moves = move;
  KeptFigures = std::move(kept);
  return true;
}

void TPageSetupDialog::ChangeMargins() {
  try {
    const int ppi = ScreenPixelsPerInch();
    const double f = UnitFactor();
    const int16_t dx = int16_t(int(Round(ppi * (Left1->Value() / f))) - lMargin);
    const int16_t dy = int16_t(int(Round(ppi * (Top1->Value() / f))) - tMargin);
    SetMarginLines();
    TTextPage& page = Host.SetupTextPage();
    if (!page.TextPageReady()) return;
    if (dx != 0 || dy != 0) {
      // Every cell of the page moves, up to the last one (the cell after it has Y = 0) or the
      // page's last cell: a full page keeps its last cells on their lines.
      for (int i = 1; i <= MaxCharacters; ++i) {
        page.CharPositions[size_t(i)].X += dx;
        page.CharPositions[size_t(i)].Y += dy;
        if (i == MaxCharacters || page.CharPositions[size_t(i + 1)].Y == 0) break;
      }
    }
    page.CurrentI = 1;
    page.MoveCaretTo(page.CharPositions[1]);
  } catch (...) {
    ShowUnknownError("ChangeMargins");
  }
}

void TPageSetupDialog::SetUpPage(QObject* Sender, bool ChangeMarginsToo, int CellIndex) {
  try {
    PageWidth = uint16_t(GetPageWidth());
  } catch (...) {
    ShowUnknownError("SetUpPage GetPageWidth");
  }
  try {
    PageHeight = uint16_t(GetPageHeight());
  } catch (...) {
    ShowUnknownError("SetUpPage GetPageHeight");
  }
  if (ChangeMarginsToo) {
    try {
      ChangeMargins();
    } catch (...) {
      ShowUnknownError("SetUpPage ChangeMargins");
    }
  }
  Host.CreatePageImage(PageWidth, PageHeight);
  AppliedStyle = PageStyle();
  try {
    if (Figures) Figures->SetupPage(uint8_t(PageStyle() < 0 ? 255 : PageStyle()), DefaultMetric1->isChecked());
  } catch (...) {
    ShowUnknownError("CreateNewImage Figures.SetupPage");
  }
  TParaPanel& ruler = Host.Ruler();
  ruler.SetMetric(Figures ? Figures->Metric : DefaultMetric1->isChecked());
  const int width = Host.PageImageWidth();
  ruler.SetMax(width);
  // Margins wider than the page leave the ruler's minimum at its maximum instead of refusing it.
  ruler.SetMin(std::clamp(lMargin + 60, 0, width));
  // The marker (the margin Wrap to X wraps at) goes to the page's right margin line, as at
  // start-up: left where it was, it stood at the old page's edge, or beyond the new page's.
  ruler.SetMarkerPos(std::clamp(int(rMargin), ruler.Min(), std::max(ruler.Min(), width)));
  // The caret goes to the given cell; the text itself keeps its cells and positions.
  TTextPage& page = Host.SetupTextPage();
  if (!page.TextPageReady()) return;
  page.CurrentI = std::clamp(CellIndex, 1, MaxCharacters);
  page.MoveCaretTo(page.CharPositions[size_t(page.CurrentI)]);
  page.SetCaretPosition(Sender, 0, 0);
}
