#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include "helpers/para_panel.h"
#include "helpers/speed_button.h"
#include "platform/exceptions.h"
#include "platform/screen.h"

TEST(ParaPanel, TickStepsAndBounds) {
  SetScreenPixelsPerInch(96);
  TParaPanel ruler;
  ruler.resize(400, 11);
  EXPECT_EQ(ruler.Increment(), 10);  // 9.6 rounded
  EXPECT_EQ(TParaPanel::TicksPerMajor, 10);
  ruler.SetMetric(true);
  EXPECT_EQ(ruler.Increment(), 9);  // 9.45 rounded
  EXPECT_EQ(TParaPanel::TicksPerMajor, 4);

  ruler.SetMax(40);
  EXPECT_THROW(ruler.SetMin(-1), ERangeError);
  EXPECT_THROW(ruler.SetMin(50), ERangeError);
  ruler.SetMax(0);  // no upper limit; the marker moves to 0
  EXPECT_EQ(ruler.GetMarkerPos(), 0);
  ruler.SetMin(50);
  EXPECT_GE(ruler.GetMarkerPos(), 50);
}

// The marker dragged with the mouse: it follows the mouse within the ruler and its Min and Max,
// OnChange fires on every move, and the release reports the marker's place.
TEST(ParaPanel, TheMarkerIsDraggedWithinItsBounds) {
  TParaPanel ruler;
  ruler.resize(400, 11);
  ruler.SetMax(300);
  ruler.SetMin(50);
  ruler.SetMarkerPos(100);
  ruler.show();
  QWidget* marker = ruler.childAt(105, 5);
  ASSERT_NE(marker, nullptr);
  int changes = 0;
  std::vector<std::pair<int, int>> releases;
  ruler.OnChange = [&](QObject* sender) {
    EXPECT_EQ(sender, &ruler);
    ++changes;
  };
  ruler.OnMouseUp = [&](int x, int y) { releases.emplace_back(x, y); };
  auto drag = [&](std::initializer_list<int> steps) {
    // The mouse moves on the screen; the marker under it moves with it.
    const QPointF start = marker->mapToGlobal(QPointF(5, 5));
    QTest::mousePress(marker, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    double at = 0;
    for (int dx : steps) {
      at += dx;
      const QPointF global = start + QPointF(at, 0);
      QMouseEvent move(QEvent::MouseMove, marker->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
      QApplication::sendEvent(marker, &move);
    }
    QTest::mouseRelease(marker, Qt::LeftButton, Qt::NoModifier,
                        marker->mapFromGlobal(start + QPointF(at, 0)).toPoint());
  };
  drag({10, 20});
  EXPECT_EQ(ruler.GetMarkerPos(), 130);
  EXPECT_EQ(changes, 2);
  drag({-200});  // below Min: the marker stays
  EXPECT_EQ(ruler.GetMarkerPos(), 130);
  drag({500});  // beyond Max
  EXPECT_EQ(ruler.GetMarkerPos(), 130);
  drag({150, 30});  // to Max, then beyond it
  EXPECT_EQ(ruler.GetMarkerPos(), 280);
  EXPECT_EQ(changes, 6);
  ASSERT_EQ(releases.size(), 4u);
  EXPECT_EQ(releases.back(), std::make_pair(279, 0));
}

TEST(SpeedButton, GlyphPictureMustBe16PixelsHigh) {
  QTemporaryDir dir;
  const QString bad = dir.filePath("tall.png");
  QImage(16, 20, QImage::Format_RGB32).save(bad);
  TZQVSpeedButton button;
  try {
    button.SetPicture(bad.toStdString());
    FAIL() << "a 20-pixel picture was accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "TZQVSpeedButton.SetPicture:Invalid picture size->W:16 H:20");
  }
  button.SetPicture(dir.filePath("missing.png").toStdString());  // nothing happens
  EXPECT_TRUE(button.Picture.empty());
  const QString good = dir.filePath("ok.png");
  QImage(20, 16, QImage::Format_RGB32).save(good);
  button.SetPicture(good.toStdString());
  EXPECT_EQ(button.Picture, good.toStdString());
}
