// Seeded random sequences of user actions over the real window, through the doors the user uses:
// typing with Enter, Backspace and Delete, the mouse with the drawing, move and selection tools,
// every row of the command table that changes the page, with its dialogs answered OK or Cancel,
// Paste Special of each format it offers, pictures, shapes files and documents dropped on the
// page, and the image objects' tools (the pop-up's commands, the resize frame dragged to move or
// resize, the arrow keys), text selections (Shift and the arrows, a drag over the text), Save and
// Save As, the toolbar Undo and Undo > Last, the rows that take no undo step, Page Settings, the
// Main Font dialog, Set Selection Offset, the Macro Text window's sending and the Transforms
// window. After every action: when what the document saves (the page and its settings) differs
// from the page before the action, the document is marked; an action that changed nothing and no
// part's change count leaves the mark and the undo stack as they were; and one Undo gives back the
// page as it was before the action (before the run of typed characters, for a typed character),
// unless the action is one that takes no step. The seed changes from run to run (the time); a
// failure prints it, and KV_RANDOM_ACTIONS_SEED=N runs that seed alone. Fixed seeds (those that
// found a fault) run every time, each a test of its own; each counts the rows, dialog answers and
// key classes it reached, and a test of its own holds that the fixed seeds together reach them
// all.
#include <cstdio>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QDir>
#include <QDateTime>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "app/command_table.h"
#include "app/main_window_fixture.h"
#include "app/page_model.h"
#include "cad/figure_changes.h"
#include "cad/engine.h"
#include "cad/figure.h"
#include "cad/mapping.h"
#include "dialogs/help_viewer.h"
#include "dialogs/macro_line_controls.h"
#include "dialogs/macro_text_window.h"
#include "dialogs/main_font_dialog.h"
#include "dialogs/page_setup_dialog.h"
#include "dialogs/selection_offset_dialog.h"
#include "dialogs/transforms_window.h"
#include "helpers/num_spin_edit.h"
#include "page/macro_list.h"
#include "page/table_changes.h"
#include "platform/change_scope.h"
#include "text/cell_changes.h"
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
const unsigned FixedSeeds[] = {1u,    2u,    179708581u, 179708713u, 179709005u, 179709207u, 5132u,
                               5136u, 5214u, 179709636u, 179709690u, 1005u,      8100007u,   8100029u,
                               8100356u, 8100341u, 8100430u, 8300255u, 8300356u, 8300545u, 179711985u,
                               8100382u, 8100671u};

// Seeds the coverage test runs besides the fixed ones when these left a door unreached.
const unsigned ReserveSeeds[] = {8100001u, 8100002u, 8100003u, 8100004u, 8100005u, 8100006u, 8100008u};

// Actions per sequence, and sequences per seed. A sequence starts on a new page.
constexpr int Steps = 80;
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

// What an action may do besides being one undo step.
enum class Step {
  One,      // one undo step: one Undo gives back the page before it
  None,     // takes no step (a row exempted from undo, a page-wide setting): it marks what it changes
  Replace,  // puts a new page up (New, Open, Close): the page it leaves is the saved state
  Save,     // writes the document: the page as saved is the saved state
};

struct Action {
  std::string name;
  std::function<void()> run;
  bool typed = false;  // a typed character: characters typed one after the other are one step
  Step step = Step::One;
};

// What the document saves besides the page model: the line height, the margins, the paper and the
// units of the page set-up, the main font and its script settings.
std::string SettingsOf(TForm1& f) {
  std::ostringstream out;
  out << int(LineHeight);
  if (PageSetupDialog)
    out << " " << PageSetupDialog->Left1->Value() << " " << PageSetupDialog->Top1->Value() << " "
        << PageSetupDialog->Bottom1->Value() << " " << PageSetupDialog->Right1->Value() << " "
        << PageSetupDialog->PageStyle();
  out << " " << (Figures && Figures->Metric);
  if (MainFontDlg) {
    const TFont& m = MainFontDlg->GetMainFont();
    out << " " << m.Name << "/" << m.Size() << "/" << int(m.Style) << "/" << m.Color << "/" << int(m.Charset) << " "
        << MainFontDlg->ScriptPercent << " " << MainFontDlg->CustomOffset;
  }
  (void)f;
  return out.str();
}

// Every part's count of changes and the marking changes: an action that leaves all of them as they
// were changed nothing of the page.
uint64_t ChangeCounts() {
  return FigureChanges.Count() + TextCellChanges.Count() + PictureChanges.Count() + PasteChanges.Count() +
         ImageObjectChanges.Count() + TDocumentMark::Changes();
}

// The doors the fixed seeds must reach, besides every row of the command table that changes the
// page: each dialog's answers and each class of key.
const char* const Doors[] = {
    "key: typed",         "key: Enter",           "key: Backspace",      "key: Delete",
    "key: Shift+arrow",   "key: nudge",           "key: frame arrow",    "mouse: text drag",
    "mouse: draw",        "mouse: move figure",   "mouse: drag node",    "mouse: frame drag",
    "mouse: image right", "drop: picture",        "drop: shapes",        "drop: document",
    "dialog: OK",         "dialog: Cancel",       "Paste Special: OK",   "Paste Special: Cancel",
    "Page Settings: OK",  "Page Settings: Cancel", "Main Font: OK",      "Main Font: Cancel",
    "Main Font: Yes",     "Main Font: No",        "Offset: OK",          "Offset: Cancel",
    "Macro: line",        "Macro: blank line",    "Transforms: identity", "Transforms: scale",
    "Undo: toolbar",      "Undo: Last",           "File: Save",          "File: Save As",
};

// Rows no fixed seed reaches yet: pop-up rows and rows that need a state the sequences seldom set up
// (a text selection inside the pop-up's own context, figures cut or copied, a file answered in a
// dialog). A row leaves this list once a seed reaches it; a row not listed must be reached.
const std::set<std::string> RowsNotYetReached = {
    "Close1",          "Cut1",           "DeleteText1",          "PasteMacro1",          "PasteCutFiguresatCaret1",
    "PasteSelectedFigures1", "PasteShapes1", "PasteCutFiguresAtCaret2", "AddNode1",    "DeleteNode1",
    "BringToFront1",   "ChangeSelectedTextAttributes1", "ChangeSelectedTextAttributes3", "WrapSelectiontoMargin1",
    "WraptoX1",        "StripBlankLines1", "InsertBlankLines1",  "Pictures2",            "Pictures3",
    "Pastes2",         "CutSelectedText1", "PasteCutShapes1",    "PasteMacro2",          "DeleteText2",
    "ConverttoImageObject1", "PastePicture", "LoadPicture",      "ConverttoImageObject3", "CutSelectedShapes1",
    "DeleteSelectedShapes1", "BringShapestoFront1", "SendShapestoBack1", "ConverttoMultiline1", "BringtoFront2",
    "PasteinSelection1", "Pastes3",  "SendtoBack1",     "ConverttoMultiline2",
};

// Where each fixed seed leaves the doors it reached (beside the test program), so that the
// coverage test can add them up.
std::string CoverageFile(unsigned Seed) {
  return QCoreApplication::applicationDirPath().toStdString() + "/random_actions_coverage/" + std::to_string(Seed) +
         ".txt";
}

struct RandomUserActions : StartedWindowFixture {
  QTemporaryDir files;
  QTimer answer;
  std::mt19937 rng;
  bool acceptDialogs = false;
  // Set by an action that answers its dialog itself: run on the next modal window instead of OK or
  // Cancel.
  std::function<void(QWidget*)> onModal;
  // How often each door was reached.
  std::map<std::string, int> reached;
  int actionsRun = 0;
  void Reach(const std::string& door) { ++reached[door]; }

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
      if (onModal) {
        auto act = std::exchange(onModal, nullptr);
        act(w);
        return;
      }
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
    MacroFileDialogHook = [](bool, const std::string&, const std::string&) { return std::string(); };
    form->resize(900, 700);
    form->show();
    QApplication::processEvents();
    MakeFiles();
  }
  void TearDown() override {
    answer.stop();
    MacroFileDialogHook = nullptr;
    if (MacroText1) {
      MacroText1->List->SetModified(false);
      MacroText1->Modified = false;
    }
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
  // The rows that change the page, each item once: those given back by one Undo, or (Undo false)
  // those that take no step.
  std::vector<QAction*> PageRows(bool Undo = true) {
    std::vector<QAction*> out;
    for (const TCommand& row : form->Commands->Rows()) {
      if (!(row.Changes & ccPage) || !row.NoUndo != Undo) continue;
      for (QAction* a : row.Actions) out.push_back(a);
    }
    return out;
  }
  // One of the items whose rows were reached least so far.
  QAction* LeastReached(const std::vector<QAction*>& all) {
    // The items the page's state allows now, when there are any.
    std::vector<QAction*> items;
    for (QAction* a : all) {
      OpenMenusOf(a);
      if (a->isEnabled() && a->isVisible()) items.push_back(a);
    }
    if (items.empty()) items = all;
    int fewest = INT_MAX;
    std::vector<QAction*> least;
    for (QAction* a : items) {
      const int n = reached["row: " + RowName(a)];
      if (n < fewest) least.clear();
      if (n <= fewest) {
        fewest = n;
        least.push_back(a);
      }
    }
    return least[size_t(Pick(int(least.size())))];
  }
  // The row an item runs, by name.
  std::string RowName(QAction* a) {
    const TCommand* row = form->Commands->RowOf(a);
    return row ? row->Name : a->objectName().toStdString();
  }
  // Whether a row without undo puts a new page up (New, Open, Close, the recent files).
  bool ReplacesPage(QAction* a) {
    const TCommand* row = form->Commands->RowOf(a);
    if (!row || !row->NoUndo) return false;
    const std::string why = row->NoUndo;
    return why.find("new page") != std::string::npos || why.find("replaces the page") != std::string::npos ||
           why.find("page is closed") != std::string::npos;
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
    switch (Pick(27)) {
      case 0: {
        const std::string text(1, char('a' + Pick(26)));
        return {"type \"" + text + "\"",
                [this, text] {
                  Reach("key: typed");
                  Press(form->tbText);
                  TypeText(*form, form, text);
                },
                true};
      }
      case 1: {
        const uint16_t keys[] = {vk::Return, vk::Back, vk::Delete};
        const char* names[] = {"Enter", "Backspace", "Delete"};
        const int k = Pick(3);
        return {names[k], [this, key = keys[k], name = std::string(names[k])] {
                  Reach("key: " + name);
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
                  Reach("mouse: draw");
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
                  Reach(whole ? "mouse: move figure" : "mouse: drag node");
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
                  Reach("key: nudge");
                  Press(form->tbMove);
                  uint16_t k = key;
                  form->FormKeyDown(form, k, 0);
                  k = key;
                  form->FormKeyUp(form, k, 0);
                }};
      }
      case 5:
      case 6:
      case 7:
      case 24:
      case 25: {
        // A row of the command table, sometimes over a rubber band, its dialogs answered OK or
        // Cancel: one of the rows this seed has reached least, so that every row is tried.
        // Some rows need a text selection or figures in a band: either is made first, at times.
        if (Pick(2) == 0 && form->LastTextCell() > 2) {
          Press(form->tbText);
          PressKey(*form, form, vk::Left, ssShift);
          PressKey(*form, form, vk::Left, ssShift);
        }
        const bool band = Pick(2) == 0, ok = Pick(2) == 0;
        const TPoint c1 = OnPage(), c2 = OnPage();
        if (band) RubberBand(c1, c2);
        QAction* a = LeastReached(PageRows());
        const std::string name = a->objectName().isEmpty() ? a->text().toStdString() : a->objectName().toStdString();
        return {name + (band ? " over a band" : "") + (ok ? " (OK)" : " (Cancel)"), [this, a, band, ok, c1, c2] {
                  if (band) RubberBand(c1, c2);
                  acceptDialogs = ok;
                  OpenMenusOf(a);
                  if (a->isVisible() && a->isEnabled()) {
                    Reach("row: " + RowName(a));
                    Reach(ok ? "dialog: OK" : "dialog: Cancel");
                    a->trigger();
                  }
                  acceptDialogs = false;
                }};
      }
      case 8: {
        const TPoint at = OnPage();
        const char* const kinds[] = {"drop.png", "line.zqs", "page.zqv"};
        const std::string file = kinds[Pick(3)];
        return {"drop " + file + " at " + At(at), [this, file, at] {
                  Reach(file == "drop.png" ? "drop: picture" : file == "line.zqs" ? "drop: shapes" : "drop: document");
                  Drop(File(file), at);
                }};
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
                  Reach(ok ? "Paste Special: OK" : "Paste Special: Cancel");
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
                  Reach("mouse: image right");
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
                    if (!form->aDrag && form->ImageCount > 0) {
                      form->SelectedImage = 0;
                      form->SelectImage(0);
                    }
                    if (!form->aDrag) return;
                    Reach("key: frame arrow");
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
                  Reach("mouse: frame drag");
                  const int w = form->aDrag->width(), h = form->aDrag->height();
                  const QPoint from = where == 0   ? QPoint(w / 2, h / 2)
                                      : where == 1 ? QPoint(w - 1, h - 1)
                                                   : QPoint(w - 1, h / 2);
                  DragImageFrame(form, from, by);
                }};
      }
      case 15: {
        // A text selection, made before the next action works on it: Shift and an arrow key, or a
        // drag over the text.
        if (Pick(2) == 0) {
          const uint16_t keys[] = {vk::Left, vk::Right, vk::Up, vk::Down};
          const uint16_t key = keys[Pick(4)];
          const int times = 1 + Pick(4);
          return {"Shift+" + std::to_string(key) + " x" + std::to_string(times), [this, key, times] {
                    // With an image object framed the arrows move the frame: the frame keys' action.
                    if (form->aDrag && form->aDrag->isVisible()) return;
                    Reach("key: Shift+arrow");
                    Press(form->tbText);
                    for (int i = 0; i < times; ++i) PressKey(*form, form, key, ssShift);
                  }};
        }
        const int from = 1 + Pick(40), to = 1 + Pick(40);
        return {"drag over the text from cell " + std::to_string(from) + " to " + std::to_string(to), [this, from, to] {
                  Reach("mouse: text drag");
                  Press(form->tbText);
                  const TPoint a = form->CharPositions[size_t(from)], b = form->CharPositions[size_t(to)];
                  const int dy = std::max(1, int(LineHeight) / 2);
                  form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, a.X + 1, a.Y + dy);
                  form->MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, (a.X + b.X) / 2 + 1, b.Y + dy);
                  form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, b.X + 1, b.Y + dy);
                }};
      }
      case 16: {
        // File > Save, or Save As under the page's name; the Undo of a later action is tried on the
        // page as saved.
        const bool as = Pick(2) == 0;
        Action a{as ? "File > Save As" : "File > Save", [this, as] {
                   Reach(as ? "File: Save As" : "File: Save");
                   DocumentDialogHook = [this](const std::string&, const std::string&) { return File("named.zqv"); };
                   form->findChild<QAction*>(as ? "_SaveAs" : "_Save")->trigger();
                   CancelEveryFileAndPrintDialog();
                 }};
        a.step = Step::Save;
        return a;
      }
      case 17: {
        // Undo as an action of its own: the toolbar's in the tool that is down, or Undo > Last.
        const bool last = Pick(2) == 0;
        Action a{last ? "Undo > Last" : "toolbar Undo", [this, last] {
                   Reach(last ? "Undo: Last" : "Undo: toolbar");
                   if (last) {
                     QAction* item = form->findChild<QAction*>("UndoLast1");
                     OpenMenusOf(item);
                     if (item->isEnabled()) {
                       Reach("row: UndoLast1");
                       item->trigger();
                     }
                   } else if (form->tbUndo->isEnabled()) {
                     form->tbUndo->click();
                   }
                 }};
        a.step = Step::None;
        return a;
      }
      case 18: {
        // A row that takes no undo step (New, Clear Shapes, Remove Selected Shapes, the undo items,
        // ...), its dialogs answered OK or Cancel.
        QAction* item = LeastReached(PageRows(false));
        const bool ok = Pick(2) == 0;
        const TPoint c1 = OnPage(), c2 = OnPage();
        Action a{item->objectName().toStdString() + (ok ? " (OK)" : " (Cancel)"), [this, item, ok, c1, c2] {
                   if (Pick(2) == 0) RubberBand(c1, c2);
                   acceptDialogs = ok;
                   OpenMenusOf(item);
                   if (item->isVisible() && item->isEnabled()) {
                     Reach("row: " + RowName(item));
                     item->trigger();
                   }
                   acceptDialogs = false;
                 }};
        a.step = ReplacesPage(item) ? Step::Replace : Step::None;
        return a;
      }
      case 19: {
        // Page Settings: a paper or orientation, sometimes the units, then OK or Cancel.
        const int style = Pick(6);
        const bool units = Pick(4) == 0, ok = Pick(3) != 0;
        Action a{"Page Settings style " + std::to_string(style) + (units ? " and units" : "") + (ok ? " OK" : " Cancel"),
                 [this, style, units, ok] {
                   Reach(ok ? "Page Settings: OK" : "Page Settings: Cancel");
                   form->PageSettings1->trigger();
                   QApplication::processEvents();
                   if (!PageSetupDialog || !PageSetupDialog->isVisible()) return;
                   PageSetupDialog->PageStyles->button(style)->click();
                   if (units) PageSetupDialog->DefaultMetric1->click();
                   (ok ? PageSetupDialog->OKBtn : PageSetupDialog->CancelBtn)->click();
                 }};
        a.step = Step::None;
        return a;
      }
      case 20: {
        // Format > Main Font: the script size, sometimes the line spacing reset, OK or Cancel, and
        // the questions answered Yes or No.
        const int percent = 30 + Pick(50), spacing = 10 + Pick(20);
        const bool reset = Pick(2) == 0, ok = Pick(3) != 0, yes = Pick(2) == 0;
        Action a{"Main Font " + std::to_string(percent) + "%" + (reset ? " spacing " + std::to_string(spacing) : "") +
                     (ok ? " OK" : " Cancel") + (yes ? " Yes" : " No"),
                 [this, percent, spacing, reset, ok, yes] {
                   Reach("row: MainFont1");
                   Reach(ok ? "Main Font: OK" : "Main Font: Cancel");
                   Reach(yes ? "Main Font: Yes" : "Main Font: No");
                   rec->DefaultAnswer = yes ? mrYes : mrNo;
                   onModal = [percent, spacing, reset, ok](QWidget* w) {
                     auto* d = qobject_cast<TMainFontDlg*>(w);
                     if (!d) {
                       w->close();
                       return;
                     }
                     d->ScriptPercent1->SetValue(percent);
                     if (reset) {
                       d->Line_Spacing->SetValue(spacing);
                       d->Button1->click();
                     }
                     (ok ? d->OKBtn : d->CancelBtn)->click();
                   };
                   form->MainFont1->trigger();
                   onModal = nullptr;
                 }};
        a.step = Step::None;
        return a;
      }
      case 21: {
        // Set Selection Offset on the text selection, OK or Cancel.
        const int amount = Pick(11) - 5;
        const bool ok = Pick(3) != 0;
        return {"Set Selection Offset " + std::to_string(amount) + (ok ? " OK" : " Cancel"), [this, amount, ok] {
                  QAction* item = form->findChild<QAction*>("SetSelectionOffset1");
                  OpenMenusOf(item);
                  if (!item->isEnabled()) return;
                  Reach("row: SetSelectionOffset1");
                  Reach(ok ? "Offset: OK" : "Offset: Cancel");
                  onModal = [amount, ok](QWidget* w) {
                    auto* d = qobject_cast<TSetSelectionOffset*>(w);
                    if (!d) {
                      w->close();
                      return;
                    }
                    d->OffsetValue1->SetValue(amount);
                    (ok ? d->OKBtn : d->CancelBtn)->click();
                  };
                  item->trigger();
                  onModal = nullptr;
                }};
      }
      case 22: {
        // The Macro Text window sends its current line (a few characters, or none) to the caret.
        const int length = Pick(3) == 0 ? 0 : 1 + Pick(4);
        const int spacing = Pick(3);
        return {"send a macro line of " + std::to_string(length) + " spacing " + std::to_string(spacing),
                [this, length, spacing] {
                  Reach(length == 0 ? "Macro: blank line" : "Macro: line");
                  Press(form->tbText);
                  if (!MacroText1) form->WriteMacros1Click(nullptr);
                  if (!MacroText1) return;
                  MacroText1->List->ClearLine(0);
                  for (int i = 0; i < length; ++i) MacroText1->List->SetChar(0, i, uint8_t('p' + i));
                  MacroText1->List->GetLine(0)->SpinEdit->setValue(spacing);
                  for (int n = 0; n < MacroText1->List->LineCount(); ++n) MacroText1->List->GetLine(n)->SetChecked(false);
                  MacroText1->List->CurrentLine = 1;
                  MacroText1->List->PopupItems[4]->trigger();  // Send to Editor
                }};
      }
      case 23: {
        // The Transforms window's Apply over a band: scaling by 1 x 1 or rotating by 0 (nothing to
        // do), or a real scale.
        const int what = Pick(3);
        const TPoint c1 = OnPage(), c2 = OnPage();
        return {std::string("Transforms ") + (what == 0 ? "scale 1 x 1" : what == 1 ? "rotate 0" : "scale 1.5 x 0.5"),
                [this, what, c1, c2] {
                  Reach(what == 2 ? "Transforms: scale" : "Transforms: identity");
                  RubberBand(c1, c2);
                  form->findChild<QAction*>("Transforms1")->trigger();
                  if (!TransformShapes1) return;
                  TransformShapes1->PageControl1->setCurrentIndex(what == 1 ? 2 : 0);
                  TransformShapes1->Horz1->SetValue(what == 2 ? 1.5 : 1);
                  TransformShapes1->Vert1->SetValue(what == 2 ? 0.5 : 1);
                  TransformShapes1->AngleSpin->SetValue(0);
                  TransformShapes1->Apply1->click();
                  TransformShapes1->close();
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
      const std::string settingsBefore = SettingsOf(*form);
      // The files the objects name that are there before the action: one the action deletes with
      // its object is not given back by an Undo (a file missing already is still named).
      std::set<std::string> filesBefore;
      for (const TImageObjectRec& r : before.images)
        if (!r.Name().empty() && QFileInfo::exists(QString::fromStdString(r.Name()))) filesBefore.insert(r.Name());
      if (action.typed && (!typingBefore || form->CurrentI != typingCaret)) typingBefore = before;
      // The page before the action is taken as the saved one: what the action changes must mark.
      form->Modified = false;
      const int stepsBefore = form->UndoState.UndoKindCount;
      const uint64_t serialBefore = form->UndoState.Serial;
      const uint64_t countsBefore = ChangeCounts();
      rec->DefaultAnswer = Pick(2) ? mrYes : mrCancel;
      rec->Clear();
      action.run();
      Settle();
      if (!form->isVisible()) return "the window closed";
      const PageModel after = ModelOf(*form);
      std::string changed = Difference(after, before);
      if (changed.empty() && SettingsOf(*form) != settingsBefore) changed = "settings";
      auto fault = [&](const std::string& what) {
        std::ostringstream out;
        out << what << " at step " << step << "; the actions:";
        for (const std::string& d : done) out << "\n  " << d;
        return out.str();
      };
      ++actionsRun;
      // A save or a new page is the saved state itself. A save does not end a run of typing; a new
      // page does (an Open or New answered Cancel puts none up), and it gets the name the
      // sequence's page has.
      if (action.step == Step::Save) {
        if (form->Modified && !form->DocFileName.empty() && rec->Texts().empty())
          return fault("a save left the page marked");
        // A save names the files it writes beside the document (the objects' pictures; pastes
        // become pictures): an Undo of the typing run the save came in takes back the typed text
        // and leaves the rest as saved.
        if (typingBefore) {
          PageModel saved = after;
          saved.codes = typingBefore->codes;
          saved.fonts = typingBefore->fonts;
          saved.offsets = typingBefore->offsets;
          saved.layers = typingBefore->layers;
          typingBefore = saved;
        }
        continue;
      }
      if (action.step == Step::Replace) {
        if (form->DocFileName.empty()) form->DocFileName = File("named.zqv");
        // A new page ends the run of typing; a New or Open cancelled, that touched nothing, does
        // not.
        if (!changed.empty() || ChangeCounts() != countsBefore || form->UndoState.UndoKindCount != stepsBefore ||
            form->UndoState.Serial != serialBefore)
          typingBefore.reset();
        continue;
      }
      if (changed.empty()) {
        // Nothing of the document changed: when no part noted a change either, the mark and the undo
        // stack are as they were.
        if (ChangeCounts() == countsBefore) {
          if (form->Modified) return fault("marked modified though nothing changed");
          if (form->UndoState.UndoKindCount != stepsBefore) return fault("took an undo step though nothing changed");
        } else if (form->Modified && action.step == Step::One) {
          return fault("marked modified though the page did not change");
        }
        continue;
      }
      if (!form->Modified) return fault("changed the page (" + changed + ") without marking it");
      if (action.step != Step::One) {
        typingBefore.reset();
        continue;
      }
      // One Undo: the toolbar's, in the text tool, takes back the newest change of any kind.
      PageModel expected = action.typed ? *typingBefore : before;
      // An object whose file the user chose to delete with it comes back without the file.
      for (TImageObjectRec& r : expected.images)
        if (filesBefore.count(r.Name()) && !QFileInfo::exists(QString::fromStdString(r.Name()))) r.SetName("");
      SelectionRect = TRect();
      SelectionRectShown = false;
      Press(form->tbText);
      form->Modified = false;
      form->tbUndo->click();
      Settle();
      const std::string left = Difference(ModelOf(*form), expected);
      if (!left.empty()) return fault("one Undo did not give the page back (" + left + ")");
      if (!form->Modified) return fault("an Undo gave the page back without marking it");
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
    std::cout << "random user actions: seed " << seed << ", " << actionsRun << " actions" << std::endl;
  }
  // Runs a fixed seed and leaves the doors it reached for the coverage test.
  void RunFixedSeed(unsigned seed) {
    RunSeed(seed);
    if (HasFatalFailure()) return;
    const std::string file = CoverageFile(seed);
    QDir().mkpath(QString::fromStdString(file).section('/', 0, -2));
    // Written whole under another name first: the coverage test, running beside the seeds, reads
    // either the old counts or the new ones, never half of them.
    {
      std::ofstream out(file + ".part");
      for (const auto& [door, count] : reached) out << count << " " << door << "\n";
    }
    std::rename((file + ".part").c_str(), file.c_str());
  }
};

struct RandomUserActionsFixed : RandomUserActions, ::testing::WithParamInterface<unsigned> {};
struct RandomUserActionsOfThisRun : RandomUserActions, ::testing::WithParamInterface<int> {};

}  // namespace

TEST_P(RandomUserActionsFixed, MarkExactlyWhatChangesAndOneUndoGivesItBack) { RunFixedSeed(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Seed, RandomUserActionsFixed, ::testing::ValuesIn(FixedSeeds));

// Every row of the command table that changes the page, every dialog answer and every class of
// key is reached by the fixed seeds together, so that a new door cannot stay untried. The counts
// are those the fixed seeds' tests left (newer than this program); a seed whose count is missing
// runs here.
TEST_F(RandomUserActions, TheFixedSeedsReachEveryRowDialogAnswerAndKeyClass) {
  std::map<std::string, int> total;
  const QDateTime built = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
  for (unsigned seed : FixedSeeds) {
    const QFileInfo file(QString::fromStdString(CoverageFile(seed)));
    if (!file.exists() || file.lastModified() < built) {
      reached.clear();
      RunFixedSeed(seed);
      ASSERT_FALSE(HasFatalFailure());
    }
    std::ifstream in(CoverageFile(seed));
    int count = 0;
    std::string door;
    while (in >> count && std::getline(in >> std::ws, door)) total[door] += count;
  }
  std::vector<std::string> wanted(std::begin(Doors), std::end(Doors));
  for (const TCommand& row : form->Commands->Rows())
    if ((row.Changes & ccPage) && !row.Actions.empty() && !RowsNotYetReached.count(row.Name))
      wanted.push_back("row: " + row.Name);
  const auto unreached = [&] {
    std::vector<std::string> never;
    for (const std::string& door : wanted)
      if (total[door] == 0) never.push_back(door);
    return never;
  };
  // A door the fixed seeds reach only now and then (the page's state decides what some actions
  // find to do) may be missed by them in a run: the reserve seeds run then, each checked as any
  // seed is, until every door is reached or the reserve is used up.
  for (unsigned seed : ReserveSeeds) {
    if (unreached().empty()) break;
    reached.clear();
    RunSeed(seed);
    ASSERT_FALSE(HasFatalFailure());
    for (const auto& [door, count] : reached) total[door] += count;
  }
  std::ostringstream table;
  for (const std::string& door : wanted) table << "  " << total[door] << "  " << door << "\n";
  const std::vector<std::string> never = unreached();
  std::cout << "doors reached by the fixed seeds:\n" << table.str();
  EXPECT_TRUE(never.empty()) << "never reached: " << testing::PrintToString(never);
}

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
