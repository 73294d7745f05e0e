// The drawing-tool front end: the shape, line-thickness, line-style, pen-mode and brush popups and
// the colour buttons. Every choice goes into the engine's property template; with figures
// selected it goes to them instead and the template keeps its value.
#include <QActionGroup>
#include <QMenu>

#include "app/main_window.h"
#include "app/shape_change.h"
#include "cad/engine.h"
#include "cad/figure.h"
#include "cad/units.h"
#include "dialogs/color_combo.h"
#include "helpers/page_surface.h"
#include "helpers/speed_button.h"
#include "platform/canvas.h"
#include "platform/numeric.h"
#include "settings/settings_store.h"

namespace {

// Multipliers of the radius and thickness items.
constexpr int RadiusSteps[19] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16, 18, 20, 30, 40, 50, 60};
constexpr int ThicknessSteps[25] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12, 14, 16,
                                    18, 20, 22, 24, 26, 28, 30, 35, 40, 45, 50, 60};

// Property bits of the selection changes.
constexpr uint32_t PenColorBit = 1u << 7, PenStyleBit = 1u << 8, PenWidthBit = 1u << 9, PenModeBit = 1u << 10,
                   BrushColorBit = 1u << 11, BrushStyleBit = 1u << 12, RadiusBit = 1u << 15;

// Items are checkable only when they join a group. A QActionGroup is exclusive by default, so
// ticking one item of a group unticks the others.
QAction* ShapeMenuItem(QMenu* menu, const char* name, const QString& caption, QActionGroup* group = nullptr) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(name);
  a->setCheckable(group != nullptr);
  if (group) group->addAction(a);
  return a;
}

// A member of a family of the command table: the family's handler, the item's place and what else
// the handler reads.
void Member(QAction* a, const char* command, int position, QMenu* group = nullptr, int kind = 0, bool clear = false) {
  // These properties carry the arguments that the family handlers take. ShapeKindClick uses Group,
  // Kind and Clear; Radius1 uses Group, Kind and Position; P6Click, DashDotDot1Click, NotXor1Click
  // and DiagonalCross1Click use Position. Group is wrapped as a QObject* in the QVariant and is
  // null for families without submenus.
  a->setProperty("Command", command);
  a->setProperty("Position", position);
  a->setProperty("Group", QVariant::fromValue<QObject*>(group));
  a->setProperty("Kind", kind);
  a->setProperty("Clear", clear);
}

// The submenu's own action is named with an "Item" suffix and is checkable, so TickShapeGroups can
// tick the path of submenus that leads to the chosen shape.
QMenu* Submenu(QMenu* parent, const char* name, const QString& caption) {
  QMenu* m = parent->addMenu(caption);
  m->setObjectName(name);
  m->menuAction()->setObjectName(QString(name) + "Item");
  m->menuAction()->setCheckable(true);
  return m;
}

}  // namespace

// findChild searches every descendant of the form, not only its direct children, and returns null
// when no object has the name. Callers must therefore check the result.
QMenu* TForm1::ShapeMenu(const char* Name) const { return findChild<QMenu*>(Name); }

// The menu opens at the button's bottom-left corner, mapped to screen coordinates, so it hangs
// directly under the button.
void TForm1::PopupUnder(TZQVSpeedButton* Button, const char* MenuName) {
  if (QMenu* menu = ShapeMenu(MenuName)) menu->popup(Button->mapToGlobal(QPoint(0, Button->height())));
}

// Every popup is parented to the form and given an object name, because the handlers and popup
// slots find these menus again with ShapeMenu.
void TForm1::BuildShapeMenus() {
  // ---- the shape menu
  auto* shapes = new QMenu(this);
  shapes->setObjectName("Shapes1");
  // A single exclusive group spans all the shape submenus. Only one shape item in the whole tree
  // can therefore be ticked at a time.
  auto* kinds = new QActionGroup(shapes);
  auto* groupTicks = new QActionGroup(shapes);
  groupTicks->setExclusive(true);
  struct TKindItem {
    const char* name;
    const char* caption;
    int kind;
    bool clear;
  };
  // Each kind item joins the shared group and stores its own submenu as Group. ShapeKindClick then
  // knows which branch of submenus to tick.
  auto addKinds = [&](QMenu* menu, std::initializer_list<TKindItem> items) {
    for (const TKindItem& k : items) {
      Member(ShapeMenuItem(menu, k.name, k.caption, kinds), "ShapeKindClick", 0, menu, k.kind, k.clear);
    }
  };
  QMenu* lines = Submenu(shapes, "Lines1", "Lines");
  addKinds(lines, {{"NoArrows1", "No Arrows", 0, false},
                   {"OneArrow1", "Right Arrow", 1, false},
                   {"TwoArrows1", "Left Arrow", 2, false},
                   {"BothArrows1", "Both Arrows", 3, false},
                   {"OneSlash1", "One Slash", 46, false},
                   {"TwoSlash1", "Two Slash", 47, false},
                   {"HorizontalLine1", "Horizontal Line", 18, false},
                   {"VerticalLine1", "Vertical Line", 19, false},
                   {"Underlines1", "Underlines", 20, false}});
  addKinds(Submenu(lines, "BezierCurve1", "Bezier Curve"), {{"Bezier1", "Bezier", 23, false},
                                                            {"LeftArrow1", "Left Arrow", 51, false},
                                                            {"RightArrow1", "Right Arrow", 52, false},
                                                            {"BothArrows2", "Both Arrows", 53, false}});
  addKinds(Submenu(lines, "Multilines1", "Multilines"), {{"Closed1", "Closed", 49, true}, {"Open1", "Open", 50, true}});
  addKinds(Submenu(lines, "HorizontalWavyLine1", "Horizontal Wavy Line"), {{"WavyLine1", "Wavy Line", 21, false}});
  addKinds(shapes, {{"Rectangle1", "Rectangle (Filled)", 5, false}});
  // Round rectangles and rounded squares: the first item keeps the radius, the others set one.
  auto addRadii = [&](QMenu* menu, const char* first, const char* caption, int kind, int count, const char* lastName) {
    Member(ShapeMenuItem(menu, first, caption, kinds), "Radius1", 0, menu, kind);
    for (int p = 1; p <= count; ++p) {
      // Position 1 gets a fixed name, and the last position gets lastName. The positions in
      // between are named from the first item plus the position, for example
      // "RoundRectangle2Radius5".
      const QString name = p == 1       ? QString(kind == fkRoundRectangle ? "N102" : "N12")
                           : p == count ? QString(lastName)
                                        : QString("%1Radius%2").arg(first).arg(p);
      // These items start with no caption. Shapes1Popup writes their radius labels each time the
      // shape menu opens.
      QAction* a = ShapeMenuItem(menu, "", QString(), kinds);
      a->setObjectName(name);
      Member(a, "Radius1", p, menu, kind);
    }
  };
  // The round-rectangle submenu holds the keep-radius item at action 0 and radius items 1 to 19.
  // The rounded-square submenu below it holds items 1 to 18.
  addRadii(Submenu(shapes, "Roundrectangle1", "Round rectangle (Filled)"), "RoundRectangle2", "Round Rectangle", 7, 19,
           "N1401");
  addKinds(shapes, {{"Squarefilled1", "Square (filled)", 11, false}});
  addRadii(Submenu(shapes, "RoundedSquare1", "Rounded Square (Filled)"), "RoundedSquare2", "Rounded Square", 12, 18,
           "N30");
  addKinds(shapes, {{"Frame1", "Frame", 8, false}, {"SquareFrame1", "Square Frame", 9, false}});
  QMenu* triangles = Submenu(shapes, "Triangles1", "Triangles");
  addKinds(Submenu(triangles, "RightAngled1", "RightAngled"),
           {{"Empty2", "Empty", 13, false}, {"Filled2", "Filled", 26, false}});
  addKinds(Submenu(triangles, "Scalar1", "Scalar"), {{"Empty1", "Empty", 42, true},
                                                     {"EmptywithArcs1", "Empty with Arcs", 44, true},
                                                     {"Filled1", "Filled", 43, true},
                                                     {"FilledwithArcs1", "Filled with Arcs", 45, true}});
  addKinds(Submenu(shapes, "AngleArc1", "Angle Arcs"), {{"AngleArc2", "Angle Arc", 38, true},
                                                        {"DoubleArc1", "Double Arc", 39, true},
                                                        {"AngleArc1Slash1", "Angle Arc 1 Slash", 40, true},
                                                        {"AngleArc2Slash1", "Angle Arc 2 Slash", 41, true}});
  addKinds(
      shapes,
      {{"Ellipse1", "Ellipse", 6, false}, {"Circle1", "Circle", 10, false}, {"FillArea1", "Fill Area", 16, false}});
  addKinds(Submenu(shapes, "Arcs1", "Arcs"), {{"NWSE1", "NWSE", 14, false}, {"NESW1", "NESW", 15, false}});
  // Angled Text and Waves join the exclusive group but get no Member properties.
  ShapeMenuItem(shapes, "AngledText1", "Angled Text", kinds);
  ShapeMenuItem(shapes, "SineWave1", "Waves", kinds);
  QMenu* grid = Submenu(shapes, "Grid1", "Grid");
  addKinds(grid, {{"Grid2", "Grid", 22, false}});
  // The grid options and set-up beside the grid item (the same commands as in Options and Setup).
  ShapeMenuItem(grid, "DrawGridsDynamically2", "Draw Grids Dynamically")->setCheckable(true);
  ShapeMenuItem(grid, "ScanGrids2", "Scan Grids")->setCheckable(true);
  ShapeMenuItem(grid, "SetupGrid2", "Setup Grid");
  // The caption and the two ticks are read from the engine each time the submenu opens, so they
  // show the current grid settings rather than those at build time.
  connect(grid, &QMenu::aboutToShow, this, [grid] {
    if (!Figures) return;
    if (QAction* g = grid->findChild<QAction*>("Grid2"))
      g->setText(QString("Grid H:%1 V:%2").arg(Figures->Template->GridCellsX).arg(Figures->Template->GridCellsY));
    if (QAction* a = grid->findChild<QAction*>("DrawGridsDynamically2")) a->setChecked(Figures->DynamicGrids);
    if (QAction* a = grid->findChild<QAction*>("ScanGrids2")) a->setChecked(Figures->ScanGrids);
  });
  QMenu* polygons = Submenu(shapes, "Polygon1", "Regular Polygons");
  addKinds(polygons, {{"Polygon2", "Polygon", 24, false}, {"FilledPolygon1", "Filled Polygon", 25, false}});
  ShapeMenuItem(polygons, "SetupPolygon2", "Setup Polygon");
  connect(polygons, &QMenu::aboutToShow, this, [polygons] {
    if (!Figures) return;
    if (QAction* a = polygons->findChild<QAction*>("SetupPolygon2"))
      a->setText(QString("Setup Polygon (%1)").arg(Figures->Template->PolygonSides));
  });
  connect(shapes, &QMenu::aboutToShow, this, [this] { Shapes1Popup(this); });
  // The window's defaults: "No Arrows" and the radius item 5 of both radius menus.
  if (QAction* a = shapes->findChild<QAction*>("NoArrows1")) a->setChecked(true);

  // ---- line thickness
  auto* thickness = new QMenu(this);
  thickness->setObjectName("LineThickness");
  auto* thicknessGroup = new QActionGroup(thickness);
  // The menu has 26 items. Item 0 is "Minimum", and items 1 to 25 get their captions in
  // LineThicknessPopup. Position 6 is named "P6" and the rest stay unnamed.
  for (int p = 0; p <= 25; ++p) {
    QAction* a = ShapeMenuItem(thickness, p == 0 ? "Minimum1" : "", p == 0 ? "Minimum" : QString(), thicknessGroup);
    if (p == 6) a->setObjectName("P6");
    Member(a, "P6Click", p);
  }
  // The group's first action, "Minimum", starts ticked.
  thicknessGroup->actions().front()->setChecked(true);
  connect(thickness, &QMenu::aboutToShow, this, [this] { LineThicknessPopup(this); });

  // ---- line style
  auto* styles = new QMenu(this);
  styles->setObjectName("LineStyles1");
  auto* styleGroup = new QActionGroup(styles);
  const char* styleNames[5] = {"Solid1", "Dash1", "Dot1", "DashDot1", "DashDotDot1"};
  const char* styleCaptions[5] = {"Solid", "Dash", "Dot", "Dash Dot", "Dash Dot Dot"};
  for (int p = 0; p < 5; ++p) {
    // A style item's position is the pen style it stores, so Solid is 0 and Dash Dot Dot is 4.
    Member(ShapeMenuItem(styles, styleNames[p], styleCaptions[p], styleGroup), "DashDotDot1Click", p);
  }
  styleGroup->actions().front()->setChecked(true);
  connect(styles, &QMenu::aboutToShow, this, [this] { ReleasePickButtons(); });

  // ---- pen mode
  auto* modes = new QMenu(this);
  modes->setObjectName("PenMode1");
  // The disabled title is action 0 of the menu, so mode position p sits at action index p.
  // NotXor1Click and its restore step index the menu this way.
  QAction* title = modes->addAction("Pen Modes");
  title->setObjectName("PenModes1");
  title->setEnabled(false);
  title->setProperty("Title", true);
  auto* modeGroup = new QActionGroup(modes);
  const char* modeCaptions[13] = {"Not",           "Copy (Color)", "Not Copy", "Merge Pen Not", "Mask Pen Not",
                                  "Merge Not Pen", "Mask Not Pen", "Merge",    "Not Merge",     "Mask",
                                  "Not Mask",      "Xor",          "NotXor"};
  for (int p = 1; p <= 13; ++p) {
    Member(ShapeMenuItem(modes,
                p == 13  ? "NotXor1"
                : p == 2 ? "CopyColor1"
                         : "",
                modeCaptions[p - 1], modeGroup),
           "NotXor1Click", p);
  }
  // The group's actions hold only the 13 modes. Index 1 is therefore "Copy (Color)", position 2,
  // which stores pen mode 4.
  modeGroup->actions()[1]->setChecked(true);
  connect(modes, &QMenu::aboutToShow, this, [this] { PenMode1Popup(this); });

  // ---- brush
  auto* brushes = new QMenu(this);
  brushes->setObjectName("BrushStyles1");
  // The brush menu's action indexes are: 0 for Fill Color, 1 for the separator, 2 for the Styles
  // title, and 3 to 10 for the styles. A style's position therefore equals its action index.
  brushes->addAction("Fill Color")->setObjectName("BrushColor1");
  brushes->addSeparator();
  QAction* stylesTitle = brushes->addAction("Styles");
  stylesTitle->setEnabled(false);
  stylesTitle->setProperty("Title", true);
  auto* brushGroup = new QActionGroup(brushes);
  const char* brushCaptions[8] = {"Solid",        "Clear",        "Horizontal", "Vertical",
                                  "Fwd Diagonal", "Bwd Diagonal", "Cross",      "Diagonal Cross"};
  for (int p = 3; p <= 10; ++p) {
    Member(ShapeMenuItem(brushes, p == 10 ? "DiagonalCross1" : "", brushCaptions[p - 3], brushGroup), "DiagonalCross1Click", p);
  }
  brushGroup->actions().front()->setChecked(true);
  connect(brushes, &QMenu::aboutToShow, this, [this] { ReleasePickButtons(); });
}

// The template is set before the selection is changed. It is put back only when
// ApplyToSelectedShapes reports that it changed selected figures, so the template changes only
// when nothing was selected.
void TForm1::ApplyTemplateChoice(uint32_t Mask, const std::function<void()>& Set,
                                 const std::function<void()>& Restore) {
  Set();
  if (ApplyToSelectedShapes(this, Mask)) Restore();
}

// The template's kind is set before the ticks change. Kinds built with Clear true, the multilines,
// scalar triangles and angle arcs, also drop the figure being drawn.
void TForm1::ShapeKindClick(QAction* Item, QMenu* Group, int Kind, bool Clear) {
  if (!Figures) return;
  Figures->Template->SetKind(uint8_t(Kind));
  Item->setChecked(true);
  TickShapeGroups(Group);
  if (Clear) ClearCurrentFigure();
  ShowToolStatus();
}

void TForm1::TickShapeGroups(QMenu* Group) {
  // The groups leading to the chosen item are ticked, every other group item is not.
  QMenu* shapes = ShapeMenu("Shapes1");
  if (!shapes) return;
  // Every submenu action is unticked first, so a branch chosen earlier does not stay ticked.
  for (QMenu* m : shapes->findChildren<QMenu*>()) m->menuAction()->setChecked(false);
  // The walk climbs the parent chain from the chosen item's submenu up to the shape menu. For
  // Bezier, it ticks the Bezier Curve submenu and then the Lines submenu.
  for (QObject* o = Group; o && o != shapes; o = o->parent())
    if (auto* m = qobject_cast<QMenu*>(o)) m->menuAction()->setChecked(true);
}

// Opening the shape menu presses the draw button if it is up. It also drops the current figure and
// the pick buttons before it refreshes the radius captions.
void TForm1::Shapes1Popup(QObject*) {
  if (!Figures) return;
  const bool metric = Figures->Metric;
  const double s = metric ? 0.5 : 0.025;
  const std::string suffix = metric ? "mm" : "\"";
  const std::string format = metric ? "0.00" : "0.000";
  if (!tbDraw->Down()) {
    tbDraw->SetDown(true);
    tbDrawClick(this);
  }
  ClearCurrentFigure();
  ReleasePickButtons();
  tbMoveClick(this);
  QMenu* round = ShapeMenu("Roundrectangle1");
  QMenu* square = ShapeMenu("RoundedSquare1");
  if (!round || !square) return;
  const QList<QAction*> r = round->actions();
  // Action index p is radius position p, because action 0 is the keep-radius item. For example,
  // metric position 11 shows 12 × 0.5, or "6.00mm".
  for (int p = 1; p <= 19 && p < r.size(); ++p)
    r[p]->setText(QString::fromStdString(FormatFloat(format, RadiusSteps[p - 1] * s) + suffix));
  // The rounded-square items show the radius they store (the round-rectangle item of the same
  // position).
  const QList<QAction*> q = square->actions();
  // Each rounded-square item copies the caption of the round-rectangle item at the same position.
  // Both captions come from the same step table.
  for (int p = 1; p <= 18 && p < q.size() && p < r.size(); ++p) q[p]->setText(r[p]->text());
}

// Position 0, the first item, only sets the kind and keeps the current radius. Positions 1 to 19
// also set a radius from RadiusSteps.
void TForm1::Radius1(QAction* Item, QMenu* Group, int Kind, int Position) {
  if (!Figures) return;
  Item->setChecked(true);
  TickShapeGroups(Group);
  Figures->Template->SetKind(uint8_t(Kind));
  if (Position >= 1 && Position <= 19) {
    const double r = Figures->Metric ? 0.1 : 0.05;
    const double previous = Figures->Template->RectangleRadius;
    // The radius is the step times 0.1 (metric) or 0.05 (imperial). For example, imperial position
    // 5 stores 5 × 0.05 = 0.25.
    ApplyTemplateChoice(
        RadiusBit, [&] { Figures->Template->SetRectangleRadius(RadiusSteps[Position - 1] * r); },
        [&] { Figures->Template->SetRectangleRadius(previous); });
  }
  ShowToolStatus();
}

// Captions are written on each opening, so a change between metric and imperial shows at once. For
// example, metric position 11 reads 12 × 0.1 = "1.20mm", and imperial position 11 reads "0.060"".
void TForm1::LineThicknessPopup(QObject*) {
  ReleasePickButtons();
  QMenu* menu = ShapeMenu("LineThickness");
  if (!menu || !Figures) return;
  const bool metric = Figures->Metric;
  const double t = metric ? 0.1 : 0.005;
  const std::string suffix = metric ? "mm" : "\"";
  const std::string format = metric ? "0.00" : "0.000";
  const QList<QAction*> items = menu->actions();
  for (int p = 1; p <= 25 && p < items.size(); ++p)
    items[p]->setText(QString::fromStdString(FormatFloat(format, ThicknessSteps[p - 1] * t) + suffix));
}

void TForm1::P6Click(QAction* Item, int Position) {
  if (!Figures) return;
  Item->setChecked(true);
  const double w = Figures->Metric ? 0.01 : 0.005;
  // Position 0, "Minimum", gives 0.0001. Other positions are clamped to 1 to 25 before they index
  // the table, so imperial position 6 gives 6 × 0.005 = 0.030.
  const double width = Position == 0 ? 0.0001 : ThicknessSteps[std::clamp(Position, 1, 25) - 1] * w;
  const double previous = Figures->Template->PenWidth;
  ApplyTemplateChoice(
      PenWidthBit, [&] { Figures->Template->SetPenWidth(width); }, [&] { Figures->Template->SetPenWidth(previous); });
}

void TForm1::DashDotDot1Click(QAction* Item, int Position) {
  if (!Figures) return;
  Item->setChecked(true);
  const uint8_t previous = Figures->Template->PenStyle;
  ApplyTemplateChoice(
      PenStyleBit, [&] { Figures->Template->SetPenStyle(uint8_t(Position)); },
      [&] {
        Figures->Template->SetPenStyle(previous);
        // The restore step re-ticks the old style's item because the user's click ticked the new
        // one. The size check keeps an out-of-range stored style from indexing past the menu.
        if (QMenu* m = ShapeMenu("LineStyles1"); m && previous < m->actions().size())
          m->actions()[previous]->setChecked(true);
      });
}

void TForm1::PenMode1Popup(QObject*) {
  ReleasePickButtons();
  QMenu* menu = ShapeMenu("PenMode1");
  if (!menu || !Figures) return;
  // The title item at position 0 is never ticked: 0 means no mode item is, and the mode stays.
  if (const int p = CheckedSubItemIndex(menu); p > 0) Figures->Template->SetPenMode(uint8_t(p + 2));
}

void TForm1::NotXor1Click(QAction* Item, int Position) {
  if (!Figures) return;
  QMenu* menu = ShapeMenu("PenMode1");
  int mode = Position + 2;
  // Positions outside 1 to 13 fall back to pmCopy. The tick then moves to action 2, "Copy
  // (Color)", because action 0 is the title.
  if (Position < 1 || Position > 13) {
    mode = pmCopy;
    if (menu) menu->actions()[2]->setChecked(true);
  } else {
    Item->setChecked(true);
  }
  const uint8_t previous = Figures->Template->PenMode;
  ApplyTemplateChoice(
      PenModeBit, [&] { Figures->Template->SetPenMode(uint8_t(mode)); },
      [&] {
        Figures->Template->SetPenMode(previous);
        // Only modes of 3 or more have an item. For example, mode 3 re-ticks action 1, "Not".
        if (menu && previous >= 3 && previous - 2 < menu->actions().size())
          menu->actions()[previous - 2]->setChecked(true);
      });
}

void TForm1::DiagonalCross1Click(QAction* Item, int Position) {
  if (!Figures) return;
  Item->setChecked(true);
  const uint8_t previous = Figures->Template->BrushStyle;
  ApplyTemplateChoice(
      BrushStyleBit, [&] { Figures->Template->SetBrushStyle(uint8_t(Position - 3)); },
      [&] {
        Figures->Template->SetBrushStyle(previous);
        QMenu* m = ShapeMenu("BrushStyles1");
        if (m && previous + 3 < m->actions().size()) m->actions()[previous + 3]->setChecked(true);
      });
}

// The pen and fill colours go through the custom colours sequence: the shared custom colours are
// loaded before the dialog runs and, when it is confirmed, written back after a ".bak" copy.
void TForm1::tbPenColorClick(QObject*) {
  if (!Figures) return;
  TColorDialog dialog;
  dialog.Parent = this;
  dialog.Color = Figures->Template->PenColor;
  dialog.Caption = "Pen Color";
  // The callback receives the confirmed colour. It releases the pick buttons, then either applies
  // the colour to the selection or leaves it in the template, as the other property choices do.
  ExecuteWithCustomColors(dialog, [this](TColor colour) {
    ReleasePickButtons();
    const TColor previous = Figures->Template->PenColor;
    ApplyTemplateChoice(
        PenColorBit, [&] { Figures->Template->SetPenColor(colour); },
        [&] { Figures->Template->SetPenColor(previous); });
  });
}

void TForm1::BrushColor1Click(QObject*) {
  if (!Figures) return;
  TColorDialog dialog;
  dialog.Parent = this;
  dialog.Color = Figures->Template->BrushColor;
  dialog.Caption = "Brush or Fill Color";
  ExecuteWithCustomColors(dialog, [this](TColor colour) {
    ReleasePickButtons();
    const TColor previous = Figures->Template->BrushColor;
    ApplyTemplateChoice(
        BrushColorBit, [&] { Figures->Template->SetBrushColor(colour); },
        [&] { Figures->Template->SetBrushColor(previous); });
  });
}

void TForm1::Measure1Click(QObject*) {
  if (!Figures) return;
  // Choosing Measure also presses the draw button and runs its handler, so the next drag on the
  // page draws with the measure kind.
  Figures->Template->SetKind(fkMeasure);
  tbDraw->SetDown(true);
  tbDrawClick(this);
}

void TForm1::DrawshapeTicks1Click(QObject*) {
  // The empty check matters because the last index would otherwise be −1. The ticks are drawn over
  // every figure with the NOTSRCCOPY raster operation.
  if (!Figures || !MainImage || Figures->Count() == 0) return;
  Figures->DrawNodeTicks(MainImage->Canvas(), 0, Figures->Count() - 1, NOTSRCCOPY, false, -1);
  MainImage->update();
}

bool TForm1::ApplyToSelectedShapes(QObject* Sender, uint32_t Mask) {
  // The comparisons are strict, so a selection rectangle of zero width or height counts as no
  // selection. In that case the choice stays in the template.
  const bool rectValid = SelectionRect.Right > SelectionRect.Left && SelectionRect.Bottom > SelectionRect.Top;
  if (!Figures || !Figures->HasSelection() || !rectValid) return false;
  // The property change runs through EditFiguresUndoably over the touched selection. Only the
  // properties named by Mask are passed on, and the page is redrawn before true is returned, which
  // tells ApplyTemplateChoice to restore the template.
  EditFiguresUndoably(*this, Sender, Figures->TouchedSelection,
                      [Mask] { Figures->ChangeSelectedProperties(Mask); });
  RefreshAllImages(Sender, false);
  return true;
}
