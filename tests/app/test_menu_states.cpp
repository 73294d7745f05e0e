// Every menu item's enabled state is decided where its own menu opens: opened as the user opens it
// (its parent menus first), in each page state, a menu shows the same states for its items
// whatever the other menus left behind when they were opened in other page states.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <set>

#include "app/main_window_fixture.h"
#include "cad/engine.h"
#include "helpers/speed_button.h"
#include "text/text_keystrokes.h"

namespace {

struct MenuStates : StartedWindowFixture {
  QTemporaryDir files;
  void SetUp() override {
    StartedWindowFixture::SetUp();
    CancelEveryFileAndPrintDialog();
    form->resize(900, 700);
    form->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    QApplication::clipboard()->clear();
    TextFontDialogHook = nullptr;
    OpenUrlHook = nullptr;
    StartedWindowFixture::TearDown();
  }
  void Type(const std::string& text) { TypeText(*form, form, text); }
  void Draw(int kind, int x1, int y1, int x2, int y2) {
    Figures->Template->SetKind(kind);
    form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, x1, y1);
    form->MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, (x1 + x2) / 2, (y1 + y2) / 2);
    form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, x2, y2);
  }
  void DrawingTool() {
    form->tbDraw->SetDown(true);
    form->tbDrawClick(form->tbDraw);
  }
  void SelectFigures() {
    SelectionRect = TRect(60, 60, 320, 280);
    Figures->SelectInRect(SelectionRect);
    form->DrawDragRect(form->MainImage->Canvas(), false, SelectionRect.TopLeft(), SelectionRect.BottomRight());
    SelectionRectShown = true;
  }

  // The page states the menus are opened in.
  struct State {
    const char* name;
    std::function<void()> arrange;
  };
  std::vector<State> States() {
    return {
        {"an empty page", [] {}},
        {"text selected",
         [&] {
           Type("ab cd");
           form->SelStart = 2;
           form->SelEnd = 4;
         }},
        {"typing to undo", [&] { Type("ab"); }},
        {"figures selected",
         [&] {
           DrawingTool();
           Draw(5, 100, 100, 200, 160);
           Draw(0, 100, 260, 300, 260);
           SelectFigures();
         }},
        {"text on the clipboard", [] { QApplication::clipboard()->setText("copied"); }},
        {"a picture on the clipboard",
         [] {
           QImage img(7, 5, QImage::Format_RGB32);
           img.fill(Qt::blue);
           QApplication::clipboard()->setImage(img);
         }},
        {"shapes on the clipboard",
         [&] {
           DrawingTool();
           Draw(5, 100, 100, 200, 160);
           SelectFigures();
           Figures->CopySelected(SelectionRect);
           SelectionRect = TRect();
           SelectionRectShown = false;
           Figures->ClearSelection();
         }},
        {"an image object selected",
         [&] {
           const QString path = files.filePath("object.png");
           QImage img(12, 9, QImage::Format_RGB32);
           img.fill(Qt::green);
           ASSERT_TRUE(img.save(path));
           ASSERT_TRUE(form->LoadImageObject(path.toStdString(), TPoint(300, 100)));
           form->SelectImage(form->ImageCount - 1);
         }},
        {"a saved document changed",
         [&] {
           Type("kept");
           const std::string doc = files.filePath("page.zqv").toStdString();
           std::remove(doc.c_str());  // a new name: no question about replacing it
           DocumentDialogHook = [doc](const std::string&, const std::string&) { return doc; };
           form->_SaveAs->trigger();
           CancelEveryFileAndPrintDialog();
           ASSERT_EQ(form->DocFileName, doc);
           Type(" more");
         }},
    };
  }
  // A new page in State.
  void Build(const State& s) {
    StartBlankPage(form, *rec);
    s.arrange();
    QApplication::processEvents();
    rec->DefaultAnswer = mrCancel;
  }
  // The window's menus (the dialogs' own menus are theirs), menu bar and pop-ups.
  std::vector<QMenu*> Menus() {
    std::vector<QMenu*> menus;
    for (QMenu* m : form->findChildren<QMenu*>()) {
      QWidget* owner = m->parentWidget();
      while (owner && qobject_cast<QMenu*>(owner)) owner = owner->parentWidget();
      while (owner && owner != form && !owner->isWindow()) owner = owner->parentWidget();
      if (owner == form) menus.push_back(m);
    }
    return menus;
  }
  // Opens Menu as the user does: the menus it is in first, then itself.
  static void Open(QMenu* menu) {
    std::vector<QMenu*> chain;
    for (QMenu* m = menu; m; m = qobject_cast<QMenu*>(m->parentWidget())) chain.insert(chain.begin(), m);
    for (QMenu* m : chain) emit m->aboutToShow();
  }
  static std::string NameOf(const QAction* a) {
    if (a->menu() && !a->menu()->objectName().isEmpty()) return a->menu()->objectName().toStdString();
    return a->objectName().isEmpty() ? a->text().toStdString() : a->objectName().toStdString();
  }
};
}  // namespace

TEST_F(MenuStates, EachMenuSetsItsItemsWhateverTheOtherMenusLeft) {
  const std::vector<State> states = States();
  // What every menu opened in each state leaves on every item of the window that is shown (a
  // hidden item is greyed by being hidden, and takes its own state back when shown again).
  std::vector<std::map<QAction*, bool>> left;
  for (const State& s : states) {
    Build(s);
    if (HasFatalFailure()) return;
    for (QMenu* m : Menus()) Open(m);
    std::map<QAction*, bool> items;
    for (QAction* a : form->findChildren<QAction*>())
      if (a->isVisible()) items[a] = a->isEnabled();
    left.push_back(items);
  }
  std::set<std::string> faults;
  const std::vector<QMenu*> menus = Menus();
  for (const State& s : states) {
    SCOPED_TRACE(s.name);
    for (QMenu* menu : menus) {
      Build(s);
      // Each menu opened after the others were opened in each state.
      std::map<QAction*, std::vector<bool>> seen;
      for (const auto& before : left) {
        for (const auto& [a, on] : before) a->setEnabled(on);
        Open(menu);
        for (QAction* a : menu->actions())
          if (!a->isSeparator() && a->isVisible()) seen[a].push_back(a->isEnabled());
      }
      for (const auto& [a, on] : seen)
        for (size_t k = 1; k < on.size() && on.size() == left.size(); ++k)
          if (on[k] != on[0]) {
            faults.insert(NameOf(a) + " in " + menu->objectName().toStdString() + " with " + s.name + ": " +
                          (on[0] ? "enabled" : "greyed") + " after the menus were opened with " + states[0].name +
                          ", " + (on[k] ? "enabled" : "greyed") + " after " + states[k].name);
            break;
          }
    }
  }
  std::string list;
  for (const std::string& f : faults) list += f + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " items not decided by their menu:\n" << list;
}

// The Format menu decides its own items: Strip Blank Lines and Insert Blank Lines follow the text
// selection when Format is the only menu opened.
TEST_F(MenuStates, FormatsBlankLineItemsFollowTheSelection) {
  QAction* strip = form->findChild<QAction*>("StripBlankLines1");
  QAction* insert = form->findChild<QAction*>("InsertBlankLines1");
  ASSERT_NE(strip, nullptr);
  ASSERT_NE(insert, nullptr);
  ASSERT_TRUE(form->Format1->actions().contains(strip));
  for (const bool selected : {true, false, true}) {
    Type("ab cd");
    form->SelStart = selected ? 2 : 0;
    form->SelEnd = selected ? 4 : 0;
    Open(form->Format1);
    EXPECT_EQ(strip->isEnabled(), selected);
    EXPECT_EQ(insert->isEnabled(), selected);
  }
}
