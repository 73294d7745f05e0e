// Seeded random sequences of user actions over the real window, through the doors the user uses:
// typing with Enter, Backspace and Delete, the mouse with the drawing, move and selection tools,
// every row of the command table that changes the page, with its dialogs answered OK or Cancel,
// Paste Special of each format it offers, pictures, shapes files and documents dropped on the
// page, and the image objects' tools (the pop-up's commands, the resize frame dragged to move or
// resize, the arrow keys). After every action: the document is marked modified exactly when the
// page it saves changed, and one Undo gives back the page as it was before the action (before the
// run of typed characters, for a typed character). The seed changes from run to run (the time);
// a failure prints it, and KV_RANDOM_ACTIONS_SEED=N runs that seed alone. Fixed seeds (those that
// found a fault) run every time.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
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
#include "dialogs/paste_special_dialog.h"
#include "helpers/page_surface.h"
#include "helpers/speed_button.h"
#include "page/page_part.h"
#include "text/text_keystrokes.h"

namespace {

using namespace page_model;

// Actions left out, by the start of their names: KV_RANDOM_ACTIONS_SKIP names them (separated by
// commas), to look for further faults while one is open.
bool LeftOut(const std::string& Action) {
  const char* more = std::getenv("KV_RANDOM_ACTIONS_SKIP");
  if (!more) return false;
  for (std::stringstream list(more); list.good();) {
    std::string name;
    std::getline(list, name, ',');
    if (!name.empty() && Action.compare(0, name.size(), name) == 0) return true;
  }
  return false;
}

// Fixed seeds, run every time besides the seeds of the run; a seed that found a fault joins them.
const unsigned FixedSeeds[] = {1u, 2u, 179708581u, 179708713u, 179709005u, 179709207u, 5132u, 5136u, 5214u, 179709636u, 179709690u, 1005u};

// Actions per sequence, and sequences per seed. A sequence starts on a new page.
constexpr int Steps = 120;
constexpr int Sequences = 3;
// The parts of a run: each takes a seed of its own, and each is a test of its own, so that they run
// side by side.
constexpr int Parts = 6;

// The seed named in the environment, if any.
std::optional<unsigned> NamedSeed() {
  if (const char* s = std::getenv("KV_RANDOM_ACTIONS_SEED"); s && *s) return unsigned(std::strtoul(s, nullptr, 10));
  return std::nullopt;
}

// The seed of a part of this run: the time of the run, minute by minute (so that the parts, started
// side by side, take neighbouring seeds), plus the part.
unsigned SeedOfPart(int Part) {
  const auto minutes =
      std::chrono::duration_cast<std::chrono::minutes>(std::chrono::system_clock::now().time_since_epoch()).count();
  return unsigned((uint64_t(minutes) * Parts) % 1000000007u) + unsigned(Part);
}

struct Action {
  std::string name;
  std::function<void()> run;
  bool typed = false;  // a typed character: characters typed one after the other are one step
};

struct RandomUserActions : StartedWindowFixture {
  QTemporaryDir files;
  QTimer answer;
  std::mt19937 rng;
  bool acceptDialogs = false;

  void SetUp() override {
    StartedWindowFixture::SetUp();
    CancelEveryFileAndPrintDialog();
    // The picture dialog answered OK picks the picture of the drops.
    PictureDialogHook = [this](const std::string&, const std::string&, const std::string&, int&) {
      return acceptDialogs ? File("drop.png") : std::string();
    };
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
    MakeFiles();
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
  // The files dropped on the page: a picture, a shapes file of one line, a document (made in SetUp).
  std::string File(const std::string& name) { return files.filePath(QString::fromStdString(name)).toStdString(); }
  void MakeFiles() {
    QImage img(10, 8, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    img.setPixel(2, 3, qRgb(200, 10, 10));
    img.save(QString::fromStdString(File("drop.png")));
    Press(form->tbDraw);
    Figures->Template->SetKind(0);
    DragOnPage(form, 100, 300, 150);
    Figures->SaveShapesFile(File("line.zqs"));
    WriteFileAtomically(File("page.zqv"), "not a page", 10);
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
  void Drop(const std::string& file, TPoint at) {
    QWidget* viewport = form->ScrollBox1->viewport();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
    const QPoint p = form->MainImage->mapTo(viewport, QPoint(at.X, at.Y));
    QDragEnterEvent enter(p, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(p), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
  }
  static std::string At(TPoint p) { return std::to_string(p.X) + "," + std::to_string(p.Y); }

  // Draws the next action and its parameters; running it twice does the same thing twice.
  Action Next() {
    switch (Pick(15)) {
      case 0: {
        const std::string text(1, char('a' + Pick(26)));
        return {"type \"" + text + "\"",
                [this, text] {
                  Press(form->tbText);
                  TypeText(*form, form, text);
                },
                true};
      }
      case 1: {
        const uint16_t keys[] = {vk::Return, vk::Back, vk::Delete};
        const char* names[] = {"Enter", "Backspace", "Delete"};
        const int k = Pick(3);
        return {names[k], [this, key = keys[k]] {
                  Press(form->tbText);
                  PressKey(*form, form, key);
                }};
      }
      case 2: {
        const auto kinds = DragKinds();
        if (kinds.empty()) break;
        QAction* kind = kinds[size_t(Pick(int(kinds.size())))];
        const TPoint a = OnPage(), b = OnPage();
        return {"draw " + kind->objectName().toStdString() + " " + At(a) + " to " + At(b), [this, kind, a, b] {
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
        return {std::string(whole ? "move figure " : "drag node of figure ") + std::to_string(index) + " by " +
                    At(TPoint(to.X - from.X, to.Y - from.Y)),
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
      case 6:
      case 7: {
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
      case 8: {
        const TPoint at = OnPage();
        const char* const kinds[] = {"drop.png", "line.zqs", "page.zqv"};
        const std::string file = kinds[Pick(3)];
        return {"drop " + file + " at " + At(at), [this, file, at] { Drop(File(file), at); }};
      }
      case 9: {
        // Something on the clipboard, as the page's Copy or another program leaves it.
        const TPoint a = OnPage(), b = OnPage();
        switch (Pick(3)) {
          case 0:
            return {"copy a band " + At(a) + " to " + At(b), [this, a, b] {
                      Press(form->tbSelect);
                      RubberBand(a, b);
                      form->tbCopy->click();
                    }};
          case 1:
            return {"a picture on the clipboard", [] {
                      QImage img(12, 9, QImage::Format_RGB32);
                      img.fill(Qt::magenta);
                      QApplication::clipboard()->setImage(img);
                    }};
          default: return {"text on the clipboard", [] { QApplication::clipboard()->setText("ab\r\ncd"); }};
        }
      }
      case 10: {
        // Paste Special of one of the formats it offers, OK or Cancel.
        const int choice = Pick(8);
        const bool ok = Pick(3) != 0;
        return {std::string("Paste Special format ") + std::to_string(choice) + (ok ? " (OK)" : " (Cancel)"),
                [this, choice, ok] {
                  Press(form->tbText);
                  form->findChild<QAction*>("PasteSpecial1")->trigger();
                  if (!PasteSpecialDlg || !PasteSpecialDlg->isVisible()) return;
                  QListWidget* list = PasteSpecialDlg->ClipBoardFormatList;
                  if (list->count() > 0) {
                    QListWidgetItem* item = list->item(choice % list->count());
                    list->setCurrentItem(item);
                    item->setSelected(true);
                  }
                  (ok ? PasteSpecialDlg->OKBtn : PasteSpecialDlg->CancelBtn)->click();
                }};
      }
      case 11: {
        // An image object chosen with the right button (its pop-up's commands then act on it) or
        // framed by Edit > Images > Select Image Object.
        if (form->ImageCount == 0) break;
        const int index = Pick(form->ImageCount);
        const bool framed = Pick(2) == 0;
        return {std::string(framed ? "frame" : "right-click") + " image object " + std::to_string(index),
                [this, index, framed] {
                  if (index >= form->ImageCount) return;
                  if (framed) {
                    form->DeselectImage(form, true);
                    form->SelectedImage = index;
                    form->SelectImage(index);
                    return;
                  }
                  const TRect r = form->ImageRecs[size_t(index)].Rect.ToRect();
                  const TPoint p((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
                  form->MainImageMouseDown(Qt::RightButton, Qt::NoModifier, p.X, p.Y);
                  form->MainImageMouseUp(Qt::RightButton, Qt::NoModifier, p.X, p.Y);
                }};
      }
      case 12:
      case 13: {
        // The resize frame dragged: from inside (a move) or from a corner or side (a resize), or
        // moved by an arrow key.
        const int where = Pick(4);
        const QPoint by(Pick(61) - 30, Pick(61) - 30);
        if (where == 3) {
          const uint16_t keys[] = {vk::Left, vk::Right, vk::Up, vk::Down};
          const uint16_t key = keys[Pick(4)];
          return {"frame key " + std::to_string(key), [this, key] {
                    if (!form->aDrag) return;
                    uint16_t k = key;
                    form->FormKeyDown(form, k, 0);
                    k = key;
                    form->FormKeyUp(form, k, 0);
                  }};
        }
        return {"drag the frame " +
                    std::string(where == 0   ? "inside"
                                : where == 1 ? "corner"
                                             : "side") +
                    " by " + std::to_string(by.x()) + "," + std::to_string(by.y()),
                [this, where, by] {
                  if (!form->aDrag) return;
                  const int w = form->aDrag->width(), h = form->aDrag->height();
                  const QPoint from = where == 0   ? QPoint(w / 2, h / 2)
                                      : where == 1 ? QPoint(w - 1, h - 1)
                                                   : QPoint(w - 1, h / 2);
                  DragImageFrame(form, from, by);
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
    // A page with a name, as a page with changes behaves: a dropped shapes file joins its figures
    // (on an untitled page without changes it would replace them).
    form->DocFileName = File("named.zqv");
    Press(form->tbText);
    QApplication::clipboard()->clear();
    SelectionRect = TRect();
    SelectionRectShown = false;
    Settle();
    std::vector<std::string> done;
    // The page before the run of typed characters that the last action belongs to, and the caret
    // cell that run left.
    std::optional<PageModel> typingBefore;
    int typingCaret = -1;
    for (int step = 0; step < Steps; ++step) {
      Action action = Next();
      if (LeftOut(action.name)) continue;
      done.push_back(action.name);
      const PageModel before = ModelOf(*form);
      if (action.typed && (!typingBefore || form->CurrentI != typingCaret)) typingBefore = before;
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
      // One Undo: the toolbar's, in the text tool, takes back the newest change of any kind.
      PageModel expected = action.typed ? *typingBefore : before;
      // An object whose file the user chose to delete with it comes back without the file.
      for (TImageObjectRec& r : expected.images)
        if (!r.Name().empty() && !QFileInfo::exists(QString::fromStdString(r.Name()))) r.SetName("");
      SelectionRect = TRect();
      SelectionRectShown = false;
      Press(form->tbText);
      form->tbUndo->click();
      Settle();
      const std::string left = Difference(ModelOf(*form), expected);
      if (!left.empty()) return fault("one Undo did not give the page back (" + left + ")");
      // The action again, so that the sequence goes on from its result (a typed character then
      // starts a run of its own on the page the Undo gave back).
      if (action.typed) typingBefore = ModelOf(*form);
      form->Modified = false;
      action.run();
      Settle();
      if (action.typed)
        typingCaret = form->CurrentI;
      else
        typingBefore.reset();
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

struct RandomUserActionsFixed : RandomUserActions, ::testing::WithParamInterface<unsigned> {};
struct RandomUserActionsOfThisRun : RandomUserActions, ::testing::WithParamInterface<int> {};

}  // namespace

TEST_P(RandomUserActionsFixed, MarkExactlyWhatChangesAndOneUndoGivesItBack) { RunSeed(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Seed, RandomUserActionsFixed, ::testing::ValuesIn(FixedSeeds));

// The parts of this run's seeds; with KV_RANDOM_ACTIONS_SEED the first part runs that seed and the
// others nothing.
TEST_P(RandomUserActionsOfThisRun, MarkExactlyWhatChangesAndOneUndoGivesItBack) {
  const std::optional<unsigned> named = NamedSeed();
  if (named && GetParam() != 0) GTEST_SKIP() << "the named seed runs in the first part";
  const unsigned seed = named ? *named : SeedOfPart(GetParam());
  RecordProperty("seed", int(seed % 2147483647u));
  std::cout << "random user actions: seed " << seed << std::endl;
  RunSeed(seed);
}

INSTANTIATE_TEST_SUITE_P(Part, RandomUserActionsOfThisRun, ::testing::Range(0, Parts));
