// What the main window paints while the user works: a step repaints what it changed, and what the
// window shows after it is what a full repaint of the window draws.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QWindow>
#include <map>

#include "app/main_window_fixture.h"
#include "cad/engine.h"
#include "dialogs/macro_text_window.h"
#include "helpers/page_surface.h"
#include "helpers/speed_button.h"

namespace {

// Counts the paint events each widget of the application gets while it lives.
struct TPaintCounter : QObject {
  std::map<const QObject*, int> Paints;
  TPaintCounter() { qApp->installEventFilter(this); }
  ~TPaintCounter() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++Paints[o];
    return false;
  }
  int Of(const QObject* o) const {
    const auto it = Paints.find(o);
    return it == Paints.end() ? 0 : it->second;
  }
};

struct WindowPaints : StartedWindowFixture {
  void SetUp() override {
    StartedWindowFixture::SetUp();
    ASSERT_NE(Figures, nullptr);
    form->show();
    Settle();
  }
  static void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  // What the window shows now (its backing store), and what a full repaint of it draws.
  QImage Shown() const {
    return form->screen()->grabWindow(form->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  }
  QImage FullRepaint() const { return form->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  void ExpectShownAsFullRepaint(const char* Step) const {
    const QImage shown = Shown(), full = FullRepaint();
    ASSERT_EQ(shown.size(), full.size()) << Step;
    EXPECT_TRUE(shown == full) << Step << ": the window shows other pixels than a full repaint draws";
  }
  QLabel* Panel(const char* Name) const { return form->StatusBar1->findChild<QLabel*>(Name); }
  // The status bar's panels and indicator other than the named ones.
  std::vector<QWidget*> OtherStatusWidgets(std::initializer_list<const char*> Changed) const {
    std::vector<QWidget*> others;
    for (QWidget* w : form->StatusBar1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!w->isVisible()) continue;
      bool named = false;
      for (const char* n : Changed) named = named || w->objectName() == n;
      if (!named) others.push_back(w);
    }
    return others;
  }
};

// A pointer move over the page with the drawing tool writes the position into its panel; the
// other panels, the node indicator and the bar behind them are not painted again.
TEST_F(WindowPaints, APointerMoveOverThePageRepaintsThePositionPanelAlone) {
  form->tbDraw->SetDown(true);
  form->tbDraw->click();
  form->MainImageMouseMove(Qt::NoButton, Qt::NoModifier, 120, 90);
  Settle();
  TPaintCounter counter;
  form->MainImageMouseMove(Qt::NoButton, Qt::NoModifier, 140, 95);
  Settle();
  EXPECT_EQ(form->PanelText(3).toStdString(), "X: 140 Y: 95");
  EXPECT_GE(counter.Of(Panel("StatusPanel3")), 1);
  EXPECT_EQ(counter.Of(form->MainImage), 0) << "the page was painted again though nothing was drawn on it";
  for (QWidget* w : OtherStatusWidgets({"StatusPanel3"}))
    EXPECT_EQ(counter.Of(w), 0) << w->objectName().toStdString() << " was painted again";
  ExpectShownAsFullRepaint("pointer move");
}

// A drag with the drawing tool draws the figure's rubber band on the page at each move: the page
// is repainted and shows it.
TEST_F(WindowPaints, ADragWithTheDrawingToolRepaintsThePageAtEachMove) {
  form->tbDraw->SetDown(true);
  form->tbDraw->click();
  Figures->Template->SetKind(5);
  form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, 60, 60);
  Settle();
  for (const QPoint p : {QPoint(120, 100), QPoint(180, 140)}) {
    TPaintCounter counter;
    form->MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, p.x(), p.y());
    Settle();
    EXPECT_GE(counter.Of(form->MainImage), 1);
    ExpectShownAsFullRepaint("rubber band");
  }
  form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, 180, 140);
  Settle();
  ExpectShownAsFullRepaint("figure drawn");
}

// A new text in one panel (the insert mode's, the tool's) repaints that panel: the bar is laid
// out again, nothing in it moves, and it is not repainted whole.
TEST_F(WindowPaints, ANewPanelTextRepaintsThatPanelAlone) {
  struct Case {
    const char* Panel;
    std::function<void()> Step;
  };
  const Case cases[] = {
      {"StatusPanel5", [&] { form->tbDraw->SetDown(true), form->tbDraw->click(); }},
      {"StatusPanel5", [&] { form->ToggleOnOff1->trigger(); }},
      {"StatusPanel4", [&] { form->SetPanelText(4, form->PanelText(4) == "Ins" ? "Ovr" : "Ins"); }},
  };
  for (const Case& c : cases) {
    Settle();
    const QRect bar = form->StatusBar1->geometry();
    TPaintCounter counter;
    c.Step();
    Settle();
    EXPECT_EQ(form->StatusBar1->geometry(), bar) << c.Panel;
    EXPECT_EQ(counter.Of(form->StatusBar1->findChild<QWidget*>("NodeLed")), 0) << c.Panel;
    for (QWidget* w : OtherStatusWidgets({c.Panel, "StatusPanel3"}))
      EXPECT_EQ(counter.Of(w), 0) << c.Panel << ": " << w->objectName().toStdString() << " was painted again";
    ExpectShownAsFullRepaint(c.Panel);
  }
}

// However long the tool's status or the last item's name, the status bar keeps its width and the
// node indicator its place: the text is cut at its panel's edge.
TEST_F(WindowPaints, LongStatusTextsLeaveTheStatusBarAsItIs) {
  const QRect bar = form->StatusBar1->geometry();
  QWidget* led = form->StatusBar1->findChild<QWidget*>("LEDPnl");
  ASSERT_NE(led, nullptr);
  const QRect ledPlace = led->geometry();
  form->tbDraw->SetDown(true);
  form->tbDraw->click();  // "*1 Tool:... Snap:Off   Default:...   Alt:...  View:..."
  form->LastItemLabel->setText(QString(200, 'x'));
  Settle();
  QLabel* tool = form->StatusBar1->findChild<QLabel*>("StatusPanel5");
  EXPECT_GT(tool->sizeHint().width(), tool->width());  // the text is longer than its panel
  EXPECT_EQ(form->StatusBar1->geometry(), bar);
  EXPECT_EQ(led->geometry(), ledPlace);
  ExpectShownAsFullRepaint("long texts");
}

// The page is disabled while the Macro Text window opens (or comes up again) and enabled after:
// the page image shows the same picture either way and is not painted again for it.
TEST_F(WindowPaints, ThePageImageIsNotRepaintedForBeingDisabledAndEnabled) {
  auto* macros = form->findChild<TZQVSpeedButton*>("WriteMacros1");
  ASSERT_NE(macros, nullptr);
  MacroFileDialogHook = [](bool, const std::string&, const std::string&) { return std::string(); };
  struct TUnhook {
    ~TUnhook() { MacroFileDialogHook = nullptr; }
  } unhook;
  macros->click();
  Settle();
  ASSERT_TRUE(MacroText1 && MacroText1->isVisible());
  TPaintCounter counter;
  macros->click();  // the window is there: the page is disabled and enabled again
  Settle();
  EXPECT_EQ(counter.Of(form->MainImage), 0);
  ExpectShownAsFullRepaint("page disabled and enabled");
}

// A page composed again (Refresh Image > All, F9) repaints the page in its scroll box: the
// reference selector put away and shown again on the view does not have the scroll bars laid out
// and repainted, and nothing else of the window is painted again.
TEST_F(WindowPaints, ThePageRepaintedWholeRepaintsNothingBesideItsView) {
  DrawRectangleOnPage(form, 60, 60, 220, 160);
  Settle();
  ASSERT_GT(form->MainImage->height(), form->ScrollBox1->viewport()->height());  // the page reaches past the view
  QAction* all = form->findChild<QAction*>("All1");
  ASSERT_NE(all, nullptr);
  all->trigger();
  Settle();
  TPaintCounter counter;
  all->trigger();
  Settle();
  EXPECT_GE(counter.Of(form->MainImage), 1);
  for (QWidget* w : form->findChildren<QWidget*>()) {
    if (w == form->MainImage || !w->isVisible() || w->isWindow()) continue;
    if (w == form->ScrollBox1->viewport() || w->parentWidget() == form->ScrollBox1->viewport()) continue;
    if (w->isAncestorOf(form->MainImage)) continue;
    EXPECT_EQ(counter.Of(w), 0) << w->metaObject()->className() << " " << w->objectName().toStdString()
                                << " was painted again";
  }
  EXPECT_EQ(counter.Of(form), 0);
  ExpectShownAsFullRepaint("page composed again");
}

// Drawing a figure and typing repaint the page image from its bitmap: what the window shows is
// what a full repaint draws, the white beyond the page included.
TEST_F(WindowPaints, ThePageShownAfterDrawingAndTypingIsTheFullRepaint) {
  DrawRectangleOnPage(form, 60, 60, 220, 160);
  Settle();
  ExpectShownAsFullRepaint("rectangle drawn");
  form->tbText->SetDown(true);
  form->tbText->click();
  form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, 40, 40);
  form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, 40, 40);
  for (char ch : std::string("ab")) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (ch - 'a'), Qt::NoModifier, QString(QChar(ch)));
    QApplication::sendEvent(form, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + (ch - 'a'), Qt::NoModifier, QString(QChar(ch)));
    QApplication::sendEvent(form, &release);
  }
  Settle();
  ExpectShownAsFullRepaint("typed");
  // A page image narrower than its control: white beyond it.
  form->MainImage->resize(form->MainImage->width() + 40, form->MainImage->height());
  form->MainImage->ComposedBitmap();  // the bitmap keeps its size
  Settle();
  const QImage shown = form->MainImage->grab().toImage();
  const int x = form->MainImage->width() - 10;
  EXPECT_EQ(shown.pixel(x, 10) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
