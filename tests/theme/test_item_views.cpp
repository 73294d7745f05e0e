// The served item views and animation controls, painted offscreen and read pixel by pixel: the
// check list box's check column, highlight and grey text, clicks on the drawn check box, the list
// view's column images, and the transparent animation's own colour.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMovie>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "theme/theme_manager.h"
#include "theme/theme_test_fixture.h"

namespace {
void PumpEvents() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

const QColor kBase(255, 255, 255), kText(0, 0, 255), kGreyText(0, 160, 0), kHighlight(255, 0, 0),
    kHighlightText(255, 255, 0);

struct ItemViews : ThemeTest {
  // Shows the window and lets the manager serve it.
  static void ShowServed(QWidget& w, TThemeManager& manager) {
    w.show();
    PumpEvents();
    manager.Loaded();
    PumpEvents();
  }
};

// A window with a list of three check items ("Alpha" checked, "Beta" unchecked and selected,
// "Gamma" mixed) in colours that tell every part apart.
struct TCheckListWindow : QDialog {
  QListWidget* List;
  TCheckListWindow() {
    setObjectName("CheckListWindow");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(List = new QListWidget);
    QPalette palette = List->palette();
    palette.setColor(QPalette::Base, kBase);
    palette.setColor(QPalette::Text, kText);
    palette.setColor(QPalette::Disabled, QPalette::Text, kGreyText);
    palette.setColor(QPalette::Highlight, kHighlight);
    palette.setColor(QPalette::HighlightedText, kHighlightText);
    List->setPalette(palette);
    QFont font = List->font();
    font.setPixelSize(20);
    font.setBold(true);
    List->setFont(font);
    const std::pair<const char*, Qt::CheckState> items[] = {
        {"Alpha", Qt::Checked}, {"Beta", Qt::Unchecked}, {"Gamma", Qt::PartiallyChecked}};
    for (const auto& [text, state] : items) {
      auto* item = new QListWidgetItem(text, List);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(state);
    }
    List->setCurrentRow(1);
    resize(240, 200);
  }
  QRect Row(int i) const { return List->visualItemRect(List->item(i)); }
};

bool HasColour(const QImage& image, const QRect& r, const QColor& c) {
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (image.pixelColor(x, y) == c) return true;
  return false;
}

// The check column of a row as the theme services draw it alone: the list's base colour with the
// check box element centred in a column of the check width + 2, the check width used for both
// directions.
QImage ExpectedColumn(const QRect& row, TThemedButton detail) {
  const QSize check(QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth),
                    QApplication::style()->pixelMetric(QStyle::PM_IndicatorHeight));
  QImage image(check.width() + 2, row.height(), QImage::Format_RGB32);
  image.fill(kBase);
  QPainter p(&image);
  ThemeServices()->DrawElement(p, TThemeServices::GetElementDetails(detail),
                               QRect(1, (row.height() - check.width()) / 2, check.width(), check.height()));
  return image;
}
}  // namespace

TEST_F(ItemViews, CheckListItemsArePaintedInTheThemeColours) {
  ASSERT_TRUE(ThemeServices()->ThemesEnabled());
  TCheckListWindow w;
  TThemeManager manager;
  ShowServed(w, manager);
  ASSERT_TRUE(manager.IsSubclassed(w.List));
  const int columnWidth = QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth) + 2;
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "enabled list" : "disabled list");
    w.List->setEnabled(enabled);
    PumpEvents();
    const QImage image = w.List->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const struct {
      int row;
      TThemedButton normal, disabled;
      bool selected;
    } rows[] = {{0, TThemedButton::CheckBoxCheckedNormal, TThemedButton::CheckBoxCheckedDisabled, false},
                {1, TThemedButton::CheckBoxUncheckedNormal, TThemedButton::CheckBoxUncheckedDisabled, true},
                {2, TThemedButton::CheckBoxMixedNormal, TThemedButton::CheckBoxMixedDisabled, false}};
    for (const auto& r : rows) {
      SCOPED_TRACE(r.row);
      const QRect row = w.Row(r.row);
      const QRect column(row.left(), row.top(), columnWidth, row.height());
      const QImage expected = ExpectedColumn(row, enabled ? r.normal : r.disabled);
      EXPECT_EQ(image.copy(column), expected) << "the check column holds the themed check box on the list's colour";
      const QRect item = row.adjusted(columnWidth, 0, 0, 0);
      // The item (not the check column) takes the highlight.
      EXPECT_EQ(image.pixelColor(item.right() - 4, item.center().y()), r.selected ? kHighlight : kBase);
      const QColor text = !enabled ? kGreyText : r.selected ? kHighlightText : kText;
      EXPECT_TRUE(HasColour(image, item, text));
      for (const QColor& other : {kGreyText, kHighlightText, kText}) {
        if (other != text) { EXPECT_FALSE(HasColour(image, item, other)); }
      }
    }
  }
}

TEST_F(ItemViews, ACheckListBoxLetGoPaintsAsBefore) {
  TCheckListWindow w;
  w.show();
  PumpEvents();
  QAbstractItemDelegate* own = w.List->itemDelegate();
  const QImage plain = w.List->viewport()->grab().toImage();
  {
    TThemeManager manager;
    manager.Loaded();
    PumpEvents();
    EXPECT_NE(w.List->itemDelegate(), own);
    EXPECT_NE(w.List->viewport()->grab().toImage(), plain);
  }
  PumpEvents();
  EXPECT_EQ(w.List->itemDelegate(), own);
  EXPECT_EQ(w.List->viewport()->grab().toImage(), plain);

  // A list that draws its items itself keeps its painter while it is served.
  struct TOwnDrawn : QStyledItemDelegate {
    using QStyledItemDelegate::QStyledItemDelegate;
  };
  auto* ownDrawn = new TOwnDrawn(w.List);
  w.List->setItemDelegate(ownDrawn);
  TThemeManager manager;
  manager.Loaded();
  PumpEvents();
  EXPECT_TRUE(manager.IsSubclassed(w.List));
  EXPECT_EQ(w.List->itemDelegate(), ownDrawn);
}

// A click on the drawn check box toggles the item; a click on its text only selects it.
TEST_F(ItemViews, AClickOnTheDrawnCheckBoxTogglesTheItem) {
  TCheckListWindow w;
  TThemeManager manager;
  ShowServed(w, manager);
  const int columnWidth = QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth) + 2;
  const struct {
    const char* label;
    int row;
    int x;  // from the row's left edge
    Qt::CheckState after;
  } cases[] = {{"box of a checked item", 0, columnWidth / 2, Qt::Unchecked},
               {"box of an unchecked item", 1, columnWidth / 2, Qt::Checked},
               {"text of an item", 2, columnWidth + 20, Qt::PartiallyChecked}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const QRect row = w.Row(c.row);
    QTest::mouseClick(w.List->viewport(), Qt::LeftButton, {}, QPoint(row.left() + c.x, row.center().y()));
    PumpEvents();
    EXPECT_EQ(w.List->item(c.row)->checkState(), c.after);
  }
  EXPECT_EQ(w.List->currentRow(), 2);
}

// A column whose image is an image index of none reaches the list view without it, with the
// visual-style library there or not; a column with a picture keeps it.
TEST_F(ItemViews, ListViewColumnsLoseTheirImageOfNone) {
  for (const bool library : {true, false}) {
    SCOPED_TRACE(library ? "with the library" : "without the library");
    FreeThemeServices();
    SetThemeLibraryPresent(library);
    TThemeManager manager;
    manager.Loaded();
    QDialog w;
    auto* tree = new QTreeWidget(&w);
    tree->setColumnCount(2);
    w.show();
    PumpEvents();
    manager.CollectForms(&w);
    ASSERT_TRUE(manager.IsSubclassed(tree));
    QPixmap picture(8, 8);
    picture.fill(Qt::red);
    tree->headerItem()->setData(0, Qt::DecorationRole, -1);
    tree->headerItem()->setData(1, Qt::DecorationRole, QIcon(picture));
    tree->setColumnCount(3);
    tree->headerItem()->setData(2, Qt::DecorationRole, QIcon());
    QAbstractItemModel* model = tree->model();
    EXPECT_FALSE(model->headerData(0, Qt::Horizontal, Qt::DecorationRole).isValid());
    EXPECT_FALSE(qvariant_cast<QIcon>(model->headerData(1, Qt::Horizontal, Qt::DecorationRole)).isNull());
    EXPECT_FALSE(model->headerData(2, Qt::Horizontal, Qt::DecorationRole).isValid());
  }
}

// A transparent animation shows its own colour behind the frame's transparent pixels, not its
// window's, while themed drawing is on.
TEST_F(ItemViews, ATransparentAnimationShowsItsOwnColour) {
  QImage frame(40, 40, QImage::Format_ARGB32);
  frame.fill(Qt::transparent);
  QPainter(&frame).fillRect(20, 0, 20, 40, Qt::black);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(frame.save(&buffer, "PNG"));
  buffer.close();
  QBuffer movieData(&bytes);
  QMovie movie(&movieData, "PNG");
  ASSERT_TRUE(movie.isValid());

  QDialog w;
  QPalette windowPalette = w.palette();
  windowPalette.setColor(QPalette::Window, Qt::blue);
  w.setPalette(windowPalette);
  auto* label = new QLabel(&w);
  QPalette own = label->palette();
  own.setColor(QPalette::Window, Qt::green);
  label->setPalette(own);
  label->setMovie(&movie);
  label->setGeometry(10, 10, 40, 40);
  movie.start();
  w.resize(80, 80);
  w.show();
  PumpEvents();
  const QPoint transparent = label->geometry().topLeft() + QPoint(5, 20);
  const QPoint drawn = label->geometry().topLeft() + QPoint(30, 20);
  auto pixel = [&](QPoint at) { return w.grab().toImage().pixelColor(at); };
  EXPECT_EQ(pixel(transparent), QColor(Qt::blue));

  TThemeManager manager;
  manager.SetOptions(DefaultThemeOptions | ThemeOptionBit(toSubclassAnimate));
  manager.Loaded();
  PumpEvents();
  ASSERT_TRUE(manager.IsSubclassed(label));
  EXPECT_EQ(pixel(transparent), QColor(Qt::green));
  EXPECT_EQ(pixel(drawn), QColor(Qt::black));
  // Themed drawing off: the animation is drawn as it draws itself.
  SetVisualStylesEnabled(false);
  ThemeServices()->UpdateThemes();
  EXPECT_EQ(pixel(transparent), QColor(Qt::blue));
}
