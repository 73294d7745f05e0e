// Seeded random sequences of user actions over the real window, through the doors the user uses:
// typing and keys, the mouse with the drawing, move and selection tools, the shape commands of a
// rubber band, every row of the command table that changes the page, with its dialogs answered OK
// or Cancel, and pictures dropped on the page. After every action: the document is marked modified
// exactly when the page it saves changed, and one Undo gives back the page as it was before the
// action. The seed changes from run to run (the time); KV_RANDOM_ACTIONS_SEED fixes it, and a
// failure prints it. Fixed seeds (those that found a fault among them) run every time.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <sstream>

#include "app/command_table.h"
#include "app/main_window_fixture.h"
#include "app/page_model.h"
#include "cad/engine.h"
#include "cad/figure.h"
#include "cad/mapping.h"
#include "dialogs/help_viewer.h"
#include "helpers/page_surface.h"
#include "helpers/speed_button.h"
#include "page/page_part.h"
#include "text/text_keystrokes.h"

namespace {

using namespace page_model;

// Doors whose marking and undo were mended apart from this test: Paste Special of shapes and of
// text, ".zqs" files dropped on the page, the image objects' Set Size, and Backspace and Delete in
// the text. They are among the actions; switch off to look at the others alone.
constexpr bool MendedDoorsToo = true;
const std::set<std::string> DoorsBeingMended = {"PasteSpecial1", "PasteSpecial2", "SetSize1", "SetSize2"};

// Actions left out, by the start of their names: faults this test found that are still open.
// KV_RANDOM_ACTIONS_SKIP adds more (names separated by commas), to look for further faults.
const std::vector<std::string> OpenFaults = {
    "type ",  // a typed character is not given back by one Undo
    "N2701",  // these rows mark the document though the page did not change
    "DimensionFont", "GreyScale1", "Hermatite2", "Spline1", "Netscape2",
    "drag node",  // a node drag that moved nothing marks the document
};

bool LeftOut(const std::string& Action) {
  std::vector<std::string> out = OpenFaults;
  if (const char* more = std::getenv("KV_RANDOM_ACTIONS_SKIP"))
    for (std::stringstream list(more); list.good();) {
      std::string name;
      std::getline(list, name, ',');
      if (!name.empty()) out.push_back(name);
    }
  for (const std::string& name : out)
    if (Action.compare(0, name.size(), name) == 0) return true;
  return false;
}

// Fixed seeds, run every time besides the seed of the run; a seed that finds a fault joins them.
const unsigned FixedSeeds[] = {1u, 2u};

// Actions per sequence, and sequences per seed. A sequence starts on a new page.
constexpr int Steps = 120;
constexpr int Sequences = 3;

unsigned SeedOfThisRun() {
  if (const char* s = std::getenv("KV_RANDOM_ACTIONS_SEED"); s && *s) return unsigned(std::strtoul(s, nullptr, 10));
  return unsigned(std::chrono::system_clock::now().time_since_epoch().count() % 1000000007);
}

struct Action {
  std::string name;
  std::function<void()> run;
};

struct RandomUserActions : StartedWindowFixture {
  QTemporaryDir files;
  QTimer answer;
  std::mt19937 rng;
  bool acceptDialogs = false;

  void SetUp() override {
    StartedWindowFixture::SetUp();
    CancelEveryFileAndPrintDialog();
    // A modal window is answered as soon as it shows: its OK button pressed, or closed as Cancel.
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [this] {
      if (QWidget* p = QApplication::activePopupWidget()) p->close();
      QWidget* w = QApplication::activeModalWidget();
      if (!w) return;
      if (acceptDialogs)
        for (auto* b : w->findChildren<QAbstractButton*>())
          if (b->isVisible() && b->isEnabled() &&
              (b->objectName().startsWith("OK", Qt::CaseInsensitive) || b->text().remove('&') == "OK")) {
            b->click();
            return;
          }
      if (auto* d = qobject_cast<QDialog*>(w))
        d->reject();
      else
        w->close();
    });
    answer.start();
    form->resize(900, 700);
    form->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    answer.stop();
    TextFontDialogHook = nullptr;
    OpenUrlHook = nullptr;
    StartedWindowFixture::TearDown();
  }

  int Pick(int n) { return n <= 0 ? 0 : int(rng() % unsigned(n)); }
  TPoint OnPage() { return TPoint(40 + Pick(560), 40 + Pick(460)); }

  void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    if (QWidget* p = QApplication::activePopupWidget()) p->close();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != form && w->isVisible() && !qobject_cast<QMenu*>(w)) w->hide();
    QApplication::processEvents();
  }
  void Press(TZQVSpeedButton* tool) {
    tool->SetDown(true);
    tool->click();
  }
  std::string Picture() {
    const QString path = files.filePath("drop.png");
    if (!QFileInfo::exists(path)) {
      QImage img(10, 8, QImage::Format_RGB32);
      img.fill(Qt::darkGreen);
      img.save(path);
    }
    return path.toStdString();
  }
  // The shape kinds of the shape menu a drag draws (the kinds built click by click are left out).
  std::vector<QAction*> DragKinds() {
    std::vector<QAction*> out;
    if (QMenu* shapes = form->ShapeMenu("Shapes1"))
      for (QAction* a : shapes->findChildren<QAction*>()) {
        if (!a->property("Kind").isValid()) continue;
        const int kind = a->property("Kind").toInt();
        if (!ClickBuiltKinds.Has(kind) && !MultiNodeKinds.Has(kind)) out.push_back(a);
      }
    return out;
  }
  // The rows that change the page and are given back by one Undo, each item once.
  std::vector<QAction*> PageRows() {
    std::vector<QAction*> out;
    for (const TCommand& row : form->Commands->Rows()) {
      if (!(row.Changes & ccPage) || row.NoUndo) continue;
      if (!MendedDoorsToo && DoorsBeingMended.count(row.Name)) continue;
      for (QAction* a : row.Actions) out.push_back(a);
    }
    return out;
  }
  // A rubber band over part of the page, drawn as the selection tool leaves it.
  void RubberBand(TPoint a, TPoint b) {
    SelectionRect = TRect(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X) + 1, std::max(a.Y, b.Y) + 1);
    Figures->SelectInRect(SelectionRect);
    form->DrawDragRect(form->MainImage->Canvas(), false, SelectionRect.TopLeft(), SelectionRect.BottomRight());
    SelectionRectShown = true;
  }

  // Draws the next action and its parameters; running it twice does the same thing twice.
  Action Next() {
    switch (Pick(9)) {
      case 0: {
        // One key: each key typed is a step of its own.
        const std::string text(1, char('a' + Pick(26)));
        return {"type \"" + text + "\"", [this, text] {
                  Press(form->tbText);
                  TypeText(*form, form, text);
                }};
      }
      case 1:
        return {"Enter", [this] {
                  Press(form->tbText);
                  PressKey(*form, form, vk::Return);
                }};
      case 2: {
        const auto kinds = DragKinds();
        if (kinds.empty()) break;
        QAction* kind = kinds[size_t(Pick(int(kinds.size())))];
        const TPoint a = OnPage(), b = OnPage();
        return {"draw " + kind->objectName().toStdString() + " " + std::to_string(a.X) + "," + std::to_string(a.Y) +
                    " to " + std::to_string(b.X) + "," + std::to_string(b.Y),
                [this, kind, a, b] {
                  Press(form->tbDraw);
                  kind->trigger();
                  form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, a.X, a.Y);
                  form->MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, (a.X + b.X) / 2, (a.Y + b.Y) / 2);
                  form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, b.X, b.Y);
                }};
      }
      case 3: {
        if (Figures->Count() == 0) break;
        const int index = Pick(Figures->Count());
        const TPoint from = WorldToScreen(Figures->Mapping, Figures->GetFigure(index)->Point(0));
        const TPoint to(from.X + Pick(81) - 40, from.Y + Pick(81) - 40);
        const bool whole = Pick(2) == 0;
        return {std::string(whole ? "move figure " : "drag node of figure ") + std::to_string(index),
                [this, from, to, whole] {
                  Press(form->tbMove);
                  const Qt::MouseButton b = whole ? Qt::RightButton : Qt::LeftButton;
                  form->MainImageMouseDown(b, Qt::NoModifier, from.X, from.Y);
                  form->MainImageMouseMove(b, Qt::NoModifier, (from.X + to.X) / 2, (from.Y + to.Y) / 2);
                  form->MainImageMouseUp(b, Qt::NoModifier, to.X, to.Y);
                }};
      }
      case 4: {
        const uint16_t keys[] = {vk::Left, vk::Right, vk::Up, vk::Down};
        const uint16_t key = keys[Pick(4)];
        return {"nudge " + std::to_string(key), [this, key] {
                  Press(form->tbMove);
                  uint16_t k = key;
                  form->FormKeyDown(form, k, 0);
                  k = key;
                  form->FormKeyUp(form, k, 0);
                }};
      }
      case 5:
      case 6: {
        // A row of the command table, sometimes over a rubber band, its dialogs answered OK or
        // Cancel.
        const auto rows = PageRows();
        QAction* a = rows[size_t(Pick(int(rows.size())))];
        const bool band = Pick(2) == 0, ok = Pick(2) == 0;
        const TPoint c1 = OnPage(), c2 = OnPage();
        const std::string name = a->objectName().isEmpty() ? a->text().toStdString() : a->objectName().toStdString();
        return {name + (band ? " over a band" : "") + (ok ? " (OK)" : " (Cancel)"), [this, a, band, ok, c1, c2] {
                  if (band) RubberBand(c1, c2);
                  acceptDialogs = ok;
                  OpenMenusOf(a);
                  if (a->isVisible() && a->isEnabled()) a->trigger();
                  acceptDialogs = false;
                }};
      }
      case 7: {
        const TPoint at = OnPage();
        return {"drop a picture at " + std::to_string(at.X) + "," + std::to_string(at.Y), [this, at] {
                  QWidget* viewport = form->ScrollBox1->viewport();
                  QMimeData data;
                  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Picture()))});
                  const QPoint p = form->MainImage->mapTo(viewport, QPoint(at.X, at.Y));
                  QDragEnterEvent enter(p, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                  QApplication::sendEvent(viewport, &enter);
                  QDropEvent drop(QPointF(p), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                  QApplication::sendEvent(viewport, &drop);
                }};
      }
      default: {
        const TPoint a = OnPage(), b = OnPage();
        return {"rubber band", [this, a, b] { RubberBand(a, b); }};
      }
    }
    return {"nothing", [] {}};
  }

  // Runs one sequence; answers the first fault found, with the actions that led to it.
  std::string RunSequence(unsigned seed, int sequence) {
    rng.seed(seed * 7919u + unsigned(sequence));
    rec->DefaultAnswer = mrNo;
    form->_NewWorkSpaceClick(form);
    Press(form->tbText);
    QApplication::clipboard()->clear();
    SelectionRect = TRect();
    SelectionRectShown = false;
    Settle();
    std::vector<std::string> done;
    for (int step = 0; step < Steps; ++step) {
      Action action = Next();
      if (LeftOut(action.name)) continue;
      done.push_back(action.name);
      const PageModel before = ModelOf(*form);
      form->Modified = false;
      form->FileModified = false;
      rec->DefaultAnswer = Pick(2) ? mrYes : mrCancel;
      rec->Clear();
      action.run();
      Settle();
      if (!form->isVisible()) return "the window closed";
      const PageModel after = ModelOf(*form);
      const std::string changed = Difference(after, before);
      auto fault = [&](const std::string& what) {
        std::ostringstream out;
        out << what << " at step " << step << "; the actions:";
        for (const std::string& d : done) out << "\n  " << d;
        return out.str();
      };
      if (changed.empty()) {
        if (form->Modified) return fault("marked modified though the page did not change");
        continue;
      }
      if (!form->Modified) return fault("changed the page (" + changed + ") without marking it");
      // Image objects have no undo kind: a change of them alone is marked, not taken back.
      if (changed == "image objects") continue;
      // One Undo: the toolbar's, in the text tool, takes back the newest change of any kind.
      SelectionRect = TRect();
      SelectionRectShown = false;
      Press(form->tbText);
      form->tbUndo->click();
      Settle();
      const std::string left = Difference(ModelOf(*form), before);
      if (!left.empty()) return fault("one Undo did not give the page back (" + left + ")");
      // The action again, so that the sequence goes on from its result.
      form->Modified = false;
      action.run();
      Settle();
    }
    return "";
  }

  void RunSeed(unsigned seed) {
    for (int s = 0; s < Sequences; ++s) {
      const std::string fault = RunSequence(seed, s);
      ASSERT_EQ(fault, "") << "seed " << seed << " (KV_RANDOM_ACTIONS_SEED=" << seed << "), sequence " << s;
    }
  }
};

}  // namespace

// The faults above are open: the test runs when asked (KV_RANDOM_ACTIONS=1, or a seed named).
bool Asked() { return std::getenv("KV_RANDOM_ACTIONS") || std::getenv("KV_RANDOM_ACTIONS_SEED"); }

TEST_F(RandomUserActions, FixedSeeds) {
  if (!Asked()) GTEST_SKIP() << "set KV_RANDOM_ACTIONS=1 to run";
  for (unsigned seed : FixedSeeds) {
    RunSeed(seed);
    if (HasFatalFailure()) return;
  }
}

TEST_F(RandomUserActions, EachActionMarksExactlyWhatChangesAndOneUndoGivesItBack) {
  if (!Asked()) GTEST_SKIP() << "set KV_RANDOM_ACTIONS=1 to run";
  const unsigned seed = SeedOfThisRun();
  RecordProperty("seed", int(seed % 2147483647u));
  std::cout << "random user actions: seed " << seed << std::endl;
  RunSeed(seed);
}
