// Typing overtaken by a click, through real events in a real X server: keys and a click on the
// Draw tool sent by another program (xdotool) in one burst while the window is busy, so that all
// of them wait in the queue together. The keys pressed before the click are typed; the click
// then switches the tool. Runs when the test program is on the xcb platform (the xserver test
// starts it under xvfb-run); skipped elsewhere.
#include "helpers/page_surface.h"
#include "helpers/speed_button.h"
#include "x_server_fixture.h"

struct XTypingTest : XServerTest {
  XTypingTest() : XServerTest({"xdotool"}) {}
};

TEST_F(XTypingTest, KeysSentBeforeAClickOnTheDrawToolAreTyped) {
  const QString xdotool = Tool("xdotool");
  form->resize(1000, 700);
  form->show();
  form->raise();
  form->activateWindow();
  ASSERT_TRUE(Exposed(form));
  ASSERT_TRUE(form->ButtonDown(TextButton::tbText));
  const QPoint page = form->MainImage->mapToGlobal(QPoint(200, 100));
  const QPoint draw = form->tbDraw->mapToGlobal(form->tbDraw->rect().center());
  // The pointer over the page and the keyboard focus on the window first.
  QProcess::execute(xdotool, {"mousemove", "--sync", QString::number(page.x()), QString::number(page.y()),
                              "windowfocus", "--sync", QString::number(form->winId())});
  Pause(300);
  form->MainImage->setFocus();
  Pause(100);
  // One burst: while it is sent this process handles nothing, as a busy window would not.
  const QString typed = "typed before the click";
  // (xdotool takes every word after "type" as text: the click is a second command.)
  const QString burst = QString("'%1' type --delay 1 '%2' && '%1' mousemove %3 %4 click 1")
                            .arg(xdotool, typed, QString::number(draw.x()), QString::number(draw.y()));
  ASSERT_EQ(QProcess::execute("/bin/sh", {"-c", burst}), 0);
  ASSERT_TRUE(WaitFor([&] { return form->ButtonDown(TextButton::tbDraw); })) << "the click switched the tool";
  Pause(300);
  EXPECT_EQ(Cells(1, int(typed.size())), typed.toStdString());
}
