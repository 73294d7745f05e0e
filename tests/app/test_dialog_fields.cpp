// Every dialog the window opens shows its fields' whole values at the size it opens with: each
// numeric field as wide as the longest value its bounds let in (and the value it shows), each
// spin box as wide as its minimum and its maximum, each text field as wide as its text. Measured
// with the font's metrics and the style's frame, through the commands that open the dialogs.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <set>

#include "app/main_window.h"
#include "app/main_window_fixture.h"
#include "cad/engine.h"
#include "helpers/num_spin_edit.h"

namespace {

// The width a one-line edit needs to show Text whole: the text, the edit's text margins (the spin
// button's room), its frame on both sides and the edit's own margin of 2 on both sides.
int NeededWidth(const QLineEdit* e, const QString& Text) {
  QStyleOptionFrame option;
  option.initFrom(e);
  option.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, e) : 0;
  const QMargins m = e->textMargins();
  return QFontMetrics(e->font()).horizontalAdvance(Text) + m.left() + m.right() + 2 * option.lineWidth + 2 * 2;
}

// What a field of the dialog fails to show whole, one line each ("" when every field shows all).
std::string FieldsCutShort(QWidget* Dialog) {
  std::string cut;
  auto check = [&](const QLineEdit* e, const QString& text, const QString& name) {
    if (text.isEmpty()) return;
    const int need = NeededWidth(e, text);
    if (need > e->width())
      cut += name.toStdString() + " \"" + text.toStdString() + "\" needs " + std::to_string(need) + " has " +
             std::to_string(e->width()) + "\n";
  };
  for (TNumSpinEdit* e : Dialog->findChildren<TNumSpinEdit*>()) {
    if (!e->isVisibleTo(Dialog)) continue;
    check(e, e->text(), e->objectName());
    if (e->MinValue() != e->MaxValue()) {
      check(e, e->TextOf(e->MinValue()), e->objectName());
      check(e, e->TextOf(e->MaxValue()), e->objectName());
    }
  }
  for (QAbstractSpinBox* s : Dialog->findChildren<QAbstractSpinBox*>()) {
    if (!s->isVisibleTo(Dialog)) continue;
    QLineEdit* e = s->findChild<QLineEdit*>();
    if (!e) continue;
    QStringList texts;
    if (auto* i = qobject_cast<QSpinBox*>(s))
      texts = {i->prefix() + QString::number(i->minimum()) + i->suffix(),
               i->prefix() + QString::number(i->maximum()) + i->suffix()};
    if (auto* d = qobject_cast<QDoubleSpinBox*>(s))
      texts = {d->prefix() + QLocale().toString(d->minimum(), 'f', d->decimals()) + d->suffix(),
               d->prefix() + QLocale().toString(d->maximum(), 'f', d->decimals()) + d->suffix()};
    texts << e->text();
    for (const QString& t : texts) check(e, t, s->objectName());
  }
  for (QLineEdit* e : Dialog->findChildren<QLineEdit*>()) {
    if (!e->isVisibleTo(Dialog) || qobject_cast<TNumSpinEdit*>(e) || qobject_cast<QAbstractSpinBox*>(e->parent()))
      continue;
    if (e->echoMode() != QLineEdit::Normal) continue;
    check(e, e->text(), e->objectName());
  }
  return cut;
}

struct DialogFields : MainWindowFixture {
  TForm1* form = nullptr;
  void SetUp() override {
    MainWindowFixture::SetUp();
    form = CreateStartupWindows();
    form->resize(900, 700);
    form->show();
    QApplication::processEvents();
  }
  // Triggers the command and measures the dialog it opens (modal or not) at the size it opens
  // with; the dialog is then closed with Escape's answer. The name of the dialog, "" for none.
  std::string OpenAndMeasure(const char* command, std::string& cut) {
    QAction* a = form->findChild<QAction*>(command);
    if (!a) {
      ADD_FAILURE() << "no command " << command;
      return {};
    }
    std::set<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) shown.insert(w);
    std::string name;
    auto measure = [&](QWidget* w) {
      name = w->objectName().toStdString();
      cut += FieldsCutShort(w);
    };
    bool modal = false;
    QTimer::singleShot(0, [&] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        modal = true;
        measure(w);
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        else w->close();
      }
    });
    a->trigger();
    QApplication::processEvents();
    if (!modal)
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !shown.count(w) && w != form) {
          measure(w);
          w->close();
        }
    QApplication::processEvents();
    return name;
  }
};

}  // namespace

TEST_F(DialogFields, EveryDialogShowsItsFieldsWholeAtTheSizeItOpensWith) {
  const char* commands[] = {"SetupSine1",      "DimensionSettings1", "AngledText2",     "Permissions1",
                            "PenandBrushAttributes1", "Transforms1", "ArrowHeadLength1", "ArcRadius2",
                            "WavyLineSize1",   "RectangleRadius1",   "TickLength1",     "LineThickness1",
                            "GridCells1",      "PolygonSides1",      "LineDivisions1",  "SetNodeCount1",
                            "PageSettings1",   "SpecialFonts1",      "MainFont1",       "JPegQuality1",
                            "SetSelectionOffset1", "WriteMacros1",   "PasteSpecial1"};
  std::set<std::string> opened;
  for (const char* c : commands) {
    SCOPED_TRACE(c);
    std::string cut;
    const std::string name = OpenAndMeasure(c, cut);
    EXPECT_FALSE(name.empty()) << "no dialog opened";
    opened.insert(name);
    EXPECT_EQ(cut, "");
  }
  EXPECT_GE(opened.size(), 15u);
}
