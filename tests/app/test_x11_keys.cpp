// Keys pressed on the real keyboard of a real X server (sent by another program, xdotool): the
// selection grown with Shift in two strokes, and the Alt keys the toolbar hints name, whichever of
// the two keys is let go first. Runs when the test program is on the xcb platform (the xserver
// test starts it under xvfb-run); skipped elsewhere.
#include <QApplication>
#include <QColorDialog>
#include <QMenu>
#include <QTimer>

#include "cad/engine.h"
#include "helpers/page_surface.h"
#include "helpers/speed_button.h"
#include "x_server_fixture.h"

struct XKeysTest : XServerTest {
  XKeysTest() : XServerTest({"xdotool", "xclip"}) {}

  void SetUp() override {
    XServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    form->resize(1000, 700);
    form->show();
    form->raise();
    form->activateWindow();
    ASSERT_TRUE(Exposed(form));
    QProcess::execute(Tool("xdotool"), {"windowfocus", "--sync", QString::number(form->winId())});
    ASSERT_TRUE(WaitFor([&] { return form->isActiveWindow(); }));
    form->MainImage->setFocus();
    Pause(100);
  }

  // Sends xdotool commands ("key --delay 20 a b", "keydown shift key Down keyup shift", ...) to the
  // window with the focus, then answers the X server until the keys are handled.
  void Keys(const QString& commands) {
    ASSERT_EQ(QProcess::execute("/bin/sh", {"-c", "'" + Tool("xdotool") + "' " + commands}), 0)
        << commands.toStdString();
    Pause(400);
  }

  // The clipboard's text as another program reads it.
  QString ClipboardText() { return QString::fromUtf8(RunServing(Tool("xclip"), {"-o", "-selection", "clipboard"})); }
};

TEST_F(XKeysTest, ShiftLetGoBetweenShiftDownAndShiftEndLosesNoCharacter) {
  // Shift+Down, Shift let go, then Shift+End: from the first line's start to the second line's end.
  // Shift is let go after the arrow as users mostly do, or before it.
  struct TOrder {
    const char* name;
    const char* down;
    const char* end;
  } orders[] = {{"Shift let go last", "keydown shift key Down keyup shift", "keydown shift key End keyup shift"},
                {"Shift let go first", "keydown shift keydown Down keyup shift keyup Down",
                 "keydown shift keydown End keyup shift keyup End"}};
  for (const TOrder& order : orders) {
    SCOPED_TRACE(order.name);
    rec->DefaultAnswer = mrNo;  // the page need not be saved
    form->_NewWorkSpaceClick(form);
    ASSERT_TRUE(form->ButtonDown(TextButton::tbText));
    Keys("type --delay 20 abc");
    Keys("key Return");
    Keys("type --delay 20 defgh");
    Keys("key --delay 20 Up Home");
    ASSERT_EQ(form->CurrentI, 1);
    Keys(order.down);
    Keys(order.end);
    EXPECT_EQ(form->CurrentI, 10);
    Keys("key ctrl+c");
    EXPECT_EQ(ClipboardText().simplified().toStdString(), "abc defgh");
    Keys("key ctrl+x");
    EXPECT_EQ(ClipboardText().simplified().toStdString(), "abc defgh");
    EXPECT_EQ(Cells(1, 1), "|");
  }
}

TEST_F(XKeysTest, TheToolbarHintsAltKeysDoWhatTheHintsSay) {
  // Whichever key the user lets go first, Alt or the letter, the Alt key does its work.
  struct TOrder {
    const char* name;
    const char* keys;  // xdotool commands; %1 is the letter
  } orders[] = {{"letter let go first", "keydown alt key %1 keyup alt"},
                {"Alt let go first", "keydown alt keydown %1 keyup alt keyup %1"}};
  // A shown menu or the pen colour dialog: what the key opened, then closed again.
  QString opened;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      opened = popup->objectName();
      popup->close();
    }
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QColorDialog*>(w); d && d->isVisible()) {
        opened = d->windowTitle();
        d->reject();
      }
  });
  watch.start(50);
  const bool dimensions = Figures->Template->WantDimensions;
  for (const TOrder& order : orders) {
    SCOPED_TRACE(order.name);
    const auto press = [&](const char* letter) {
      opened.clear();
      Keys(QString(order.keys).arg(letter));
      WaitFor([&] { return !opened.isEmpty(); }, 1500);
    };
    // The tools: draw, a line drawn with the mouse, move, text.
    press("d");
    EXPECT_TRUE(form->ButtonDown(TextButton::tbDraw));
    if (Figures->Count() == 0) {
      const QPoint a = form->MainImage->mapToGlobal(QPoint(300, 300));
      const QPoint b = form->MainImage->mapToGlobal(QPoint(500, 300));
      QProcess::execute(Tool("xdotool"),
                        {"mousemove", "--sync", QString::number(a.x()), QString::number(a.y()), "mousedown", "1",
                         "mousemove", "--sync", QString::number(b.x()), QString::number(b.y()), "mouseup", "1"});
      ASSERT_TRUE(WaitFor([&] { return Figures->Count() == 1; })) << "a line drawn";
      form->MainImage->setFocus();
    }
    press("v");
    EXPECT_TRUE(form->ButtonDown(TextButton::tbMove));
    press("x");
    EXPECT_TRUE(form->ButtonDown(TextButton::tbText));
    // The menus under their buttons and the pen colour.
    const struct {
      const char* letter;
      QString opens;
    } opening[] = {{"p", "Shapes1"},      {"w", "LineThickness"}, {"y", "LineStyles1"},
                   {"b", "BrushStyles1"}, {"m", "PenMode1"},      {"l", "Pen Color"}};
    for (const auto& o : opening) {
      SCOPED_TRACE(o.letter);
      press(o.letter);
      EXPECT_EQ(opened.toStdString(), o.opens.toStdString());
      form->MainImage->setFocus();
    }
    // No letter was typed on the page, and none was taken as a drawing key (D alone toggles the
    // dimensions).
    EXPECT_EQ(Cells(1, 1), "|");
    EXPECT_EQ(Figures->Template->WantDimensions, dimensions);
  }
  EXPECT_TRUE(rec->Texts().empty()) << rec->Texts().front();
}
