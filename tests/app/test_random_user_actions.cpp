// Seeded random sequences of user actions over the real window, through the doors the user uses:
// typing with Enter, Backspace and Delete, the mouse with the drawing, move and selection tools,
// every row of the command table that changes the page, through its menu, its tool button or its
// pop-up menu opened with the right button where it opens (over the text, inside a rubber band,
// over an image object), with what it needs made first through the same doors (characters typed
// and selected, figures drawn or built click by click and banded, figures or a picture on the
// clipboard, pictures dropped, a picture loaded from the file dialog, the Macro Text window with
// a ticked line, a saved page changed), its dialogs answered OK or Cancel and its questions Yes,
// OK or Cancel, Paste Special of each format it offers, pictures, shapes files and documents
// dropped on the page, and the image objects' tools (the pop-up's commands, the resize frame dragged to move or
// resize, the arrow keys), text selections (Shift and the arrows, a drag over the text), Save and
// Save As, the toolbar Undo and Undo > Last, the rows that take no undo step, Page Settings, the
// Main Font dialog, Set Selection Offset, the Macro Text window's sending and the Transforms
// window, and the modeless windows (Page Settings, Transforms, Pen and Brush, the Macro Text window,
// the custom palette's editor, Paste Special, Information, Permissions) opened and changed, left open
// while the main window types, draws, saves and undoes and while the page is replaced under them
// (File > Open, File > New, a recovered page), then answered OK, Apply, Cancel or Close by clicks
// on their windows at the buttons' places. After every action: a page that
// differs from what the last save wrote is not in the state it was saved in (it is marked,
// whatever saves, Cancels and undos came between); when what the document saves (the page and its
// settings) differs from the page before the action, the document is marked; an action that changed nothing and no
// part's change count leaves the mark and the undo stack as they were; and one Undo gives back the
// page as it was before the action (before the run of typed characters, for a typed character),
// unless the action is one that takes no step. Each seed chooses the rows one after the other from
// a place in the table of its own, the least chosen first, so that the fixed seeds together take
// every row. The seed changes from run to run (the time); a failure prints it, and
// KV_RANDOM_ACTIONS_SEED=N runs that seed alone. Fixed seeds (those that found a fault) run every
// time, each a test of its own; each counts the rows, dialog answers and key classes it reached,
// and a test of its own holds that the fixed seeds together reach them all.
#include <cstdio>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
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
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <deque>
#include <functional>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <sys/stat.h>

#include "app/command_table.h"
#include "app/main_window_custom_palette.h"
#include "app/main_window_fixture.h"
#include "app/page_model.h"
#include "app/saved_document.h"
#include "app/written_documents.h"
#include "cad/figure_changes.h"
#include "cad/engine.h"
#include "cad/figure.h"
#include "cad/mapping.h"
#include "dialogs/help_viewer.h"
#include "dialogs/macro_line_controls.h"
#include "dialogs/define_font_dialog.h"
#include "dialogs/macro_text_window.h"
#include "dialogs/main_font_dialog.h"
#include "dialogs/page_setup_dialog.h"
#include "dialogs/pen_brush_dialog.h"
#include "dialogs/selection_offset_dialog.h"
#include "dialogs/transforms_window.h"
#include "helpers/drag_rect.h"
#include "helpers/num_spin_edit.h"
#include "page/macro_list.h"
#include "page/table_changes.h"
#include "platform/change_scope.h"
#include "text/cell_changes.h"
#include "dialogs/paste_special_dialog.h"
#include "dialogs/permissions_dialog.h"
#include "app/file_information.h"
#include <QTest>
#include <QWindow>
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
                               8100382u, 8100671u, 8500020u, 8500250u, 8500195u,
                               8700055u, 8900108u, 9100143u, 179715986u, 9720010u, 9800131u, 5003u,
                               60000908u, 70001317u, 11009308u, 13000887u, 16000077u};

// Seeds the coverage test runs besides the fixed ones when these left a door unreached.
const unsigned ReserveSeeds[] = {8900192u, 8900605u, 8900929u, 8901613u, 8901180u, 8100001u,
                                 8100002u, 8100003u, 8400002u, 8100005u, 8100006u, 8100008u};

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
  // The paper and margins a save writes (the dialog, open, may hold others not applied yet).
  if (PageSetupDialog) {
    const TPageSetupDialog::TSavedSetup s = PageSetupDialog->SetupToSave(Figures && Figures->Metric);
    out << " " << s.Left << " " << s.Top << " " << s.Bottom << " " << s.Right << " " << int(s.Style);
  }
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
         ImageObjectChanges.Count() + TDocumentMark::Now().Noted;
}

// The doors the fixed seeds must reach, besides every row of the command table that changes the
// page: each dialog's answers and each class of key.
const char* const Doors[] = {
    "key: typed",         "key: Enter",           "key: Backspace",      "key: Delete",
    "key: Shift+arrow",   "key: nudge",           "key: frame arrow",    "mouse: text drag",
    "mouse: draw",        "mouse: clicks",        "mouse: move figure",   "mouse: drag node",    "mouse: frame drag",
    "mouse: image right", "drop: picture",        "drop: shapes",        "drop: document",
    "dialog: OK",         "dialog: Cancel",       "Paste Special: OK",   "Paste Special: Cancel",
    "Page Settings: OK",  "Page Settings: Cancel", "Main Font: OK",      "Main Font: Cancel",
    "Main Font: Yes",     "Main Font: No",        "Offset: OK",          "Offset: Cancel",
    "Macro: line",        "Macro: blank line",    "Transforms: identity", "Transforms: scale",
    "Undo: toolbar",      "Undo: Last",           "File: Save",          "File: Save As",
    "open: Page Settings", "open: Transforms",    "open: Pen and Brush", "open: Macro Text",
    "open: custom palette", "open: Paste Special", "open: Information", "open: Permissions",
    "menu key",           "modeless: File > Open", "modeless: File > New", "modeless: recovered page",
};

// What a row needs of the page before its item does anything; the row's action makes it through
// the user's doors (rows not named need nothing, or take what the page happens to hold).
enum Need : unsigned {
  kTextSelection = 1,     // characters selected with Shift and the arrows (a few typed first)
  kFigures = 2,           // a band around a figure, the figure selected (two figures drawn first)
  kFiguresCopied = 4,     // figures copied by Edit > Shapes > Copy Selected Shapes over a band
  kPictureCopied = 8,     // a picture on the clipboard
  kBand = 16,             // a rubber band
  kMultiNode = 32,        // a figure built click by click, the last one drawn
  kTwoImageObjects = 64,  // two image objects (pictures dropped first)
  kTickedMacro = 128,     // the Macro Text window open with a ticked line
  kPictureStep = 256,     // a picture loaded into a band, to undo
  kPasteStep = 512,       // a picture pasted into a band, to undo
  kSavedAndChanged = 1024,  // the page saved under its name and changed since
  kOlderFigureLast = 2048,  // an older figure last chosen (clicked with the move tool first)
};
const std::map<std::string, unsigned> RowNeeds = {
    {"Cut1", kTextSelection},
    {"DeleteText1", kTextSelection},
    {"CutSelectedText1", kTextSelection},
    {"DeleteText2", kTextSelection},
    {"tbCutText", kTextSelection},
    {"BringToFront1", kTextSelection},
    {"SwopTextZOrder1", kTextSelection},
    {"ChangeSelectedTextAttributes1", kTextSelection},
    {"ChangeSelectedTextAttributes3", kTextSelection},
    {"WrapSelectiontoMargin1", kTextSelection},
    {"WraptoX1", kTextSelection},
    {"StripBlankLines1", kTextSelection},
    {"InsertBlankLines1", kTextSelection},
    {"PasteMacro1", kTickedMacro},
    {"PasteMacro2", kTickedMacro},
    {"PasteCutFiguresatCaret1", kFiguresCopied},
    {"PasteCutFiguresAtCaret2", kFiguresCopied},
    {"PasteSelectedFigures1", kFiguresCopied},
    {"PasteShapes1", kFiguresCopied},
    {"PasteCutShapes1", kFiguresCopied},
    {"AddNode1", kMultiNode},
    {"DeleteNode1", kMultiNode},
    {"PastePicture", kBand | kPictureCopied},
    {"PasteinSelection1", kBand | kPictureCopied},
    {"PasteImageatCaret1", kPictureCopied},
    {"LoadPicture", kBand},
    {"ConverttoImageObject1", kBand},
    {"ConverttoImageObject2", kBand},
    {"ConverttoImageObject3", kBand},
    {"CutSelectedShapes1", kFigures},
    {"DeleteSelectedShapes1", kFigures},
    {"DeleteSelectedShapes2", kFigures},
    {"RemoveSelectedShapes1", kFigures},
    {"RemoveSelectedShapes2", kFigures},
    {"BringShapestoFront1", kFigures},
    {"SendShapestoBack1", kFigures},
    {"ConverttoMultiline1", kFigures},
    {"ConverttoMultiline2", kFigures},
    {"BringtoFront2", kTwoImageObjects},
    {"SendtoBack1", kTwoImageObjects},
    {"Pictures2", kPictureStep},
    {"Pictures3", kPictureStep},
    {"Pastes2", kPasteStep},
    {"Pastes3", kPasteStep},
    {"Close1", kSavedAndChanged},
    {"BringLastShapetoFront1", kOlderFigureLast},
    {"SendLastShapetoBack1", kOlderFigureLast},
};

// Rows no seed can reach, each with the reason (none: Convert to Image Object of the page's pop-up,
// enabled only over a rubber band, is reached through the window's menu key, which opens the page's
// pop-up over any page).
const std::set<std::string> RowsNotYetReached = {};

// Where each fixed seed leaves the doors it reached (beside the test program), so that the
// coverage test can add them up.
std::string CoverageFile(unsigned Seed) {
  return QCoreApplication::applicationDirPath().toStdString() + "/random_actions_coverage/" + std::to_string(Seed) +
         ".txt";
}

// What a coverage file's first line names: the program that wrote it (its path, size and time)
// and that no action was left out. The coverage test trusts only a file of this very program run
// in full: a copy of another build beside it, or a seed run with actions left out, would
// otherwise pass its counts off as this program's.
std::string CoverageStamp() {
  const QFileInfo program(QCoreApplication::applicationFilePath());
  const char* skip = std::getenv("KV_RANDOM_ACTIONS_SKIP");
  return program.absoluteFilePath().toStdString() + " " + std::to_string(program.size()) + " " +
         std::to_string(program.lastModified().toMSecsSinceEpoch()) +
         (skip && *skip ? std::string(" left out: ") + skip : std::string());
}

// The file the disk holds under the name (its inode, modification time and size; empty when there
// is none): a save that wrote puts a new file in its place, one that wrote nothing leaves it.
std::string FileOnDisk(const std::string& Name) {
  struct stat s {};
  if (stat(Name.c_str(), &s) != 0) return "";
  return std::to_string(s.st_ino) + " " + std::to_string(s.st_mtim.tv_sec) + "." + std::to_string(s.st_mtim.tv_nsec) +
         " " + std::to_string(s.st_size);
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
  // How often each row was chosen in this seed, and where in the table the seed starts choosing:
  // the rows are chosen one after the other from there, the least chosen first, so that each seed
  // takes a stretch of the table of its own and the seeds together take all of it.
  std::map<std::string, int> chosen;
  size_t firstRow = 0;
  // The actions that make what a chosen row needs, run before it, and the row then.
  std::deque<Action> queued;
  QAction* pendingRow = nullptr;
  int pendingRounds = 0;
  // The modeless window the sequence keeps open while main-window actions run, its name, and the
  // actions left before it is answered.
  QPointer<QWidget> modeless;
  std::string modelessName;
  int modelessActions = 0;
  // The recovery copy of the page written when the modeless window opened.
  std::string recoveryCopy;
  // The page a row's preparation saved before it typed on: a save ends the run of typing, so the
  // characters typed after it begin a run of their own from this page.
  std::optional<PageModel> preparedSave;
  // The saved point: the page and settings the last save (or new page) left, and the page's state
  // then. While the page differs from them it must not be in that state (it must be marked).
  std::optional<PageModel> savedModel;
  std::string savedSettings;
  uint64_t savedState = 0;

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
      if (acceptDialogs) {
        const QPointer<QWidget> pressed(w);
        if (ClickOkButton(w)) {
          // Still showing after its OK: the answer to its question kept it open (Cancel keeps the
          // typed values). It is ended as Cancel ends it, not pressed again and again.
          if (pressed && pressed->isVisible() && QApplication::activeModalWidget() == pressed) {
            if (auto* d = qobject_cast<QDialog*>(pressed.data()))
              d->reject();
            else
              pressed->close();
          }
          return;
        }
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
      if (w != form && w != modeless && w->isVisible() && !qobject_cast<QMenu*>(w)) w->hide();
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

  // A character typed in the text tool.
  Action Typed(const std::string& text) {
    return {"type \"" + text + "\"",
            [this, text] {
              Reach("key: typed");
              Press(form->tbText);
              TypeText(*form, form, text);
            },
            true};
  }
  // A figure of a kind of the shape menu drawn by a drag.
  Action Draw(QAction* kind, TPoint a, TPoint b) {
    return {"draw " + kind->objectName().toStdString() + " " + At(a) + " to " + At(b), [this, kind, a, b] {
              Reach("mouse: draw");
              Press(form->tbDraw);
              kind->trigger();
              form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, a.X, a.Y);
              form->MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, (a.X + b.X) / 2, (a.Y + b.Y) / 2);
              form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, b.X, b.Y);
            }};
  }
  // A figure built click by click (a kind of the shape menu whose nodes are set one click each),
  // ended with the right button.
  Action BuildByClicks(std::vector<TPoint> points) {
    std::string name = "build a figure by clicks at";
    for (TPoint p : points) name += " " + At(p);
    return {name, [this, points] {
              Reach("mouse: clicks");
              QAction* kind = nullptr;
              if (QMenu* shapes = form->ShapeMenu("Shapes1"))
                for (QAction* a : shapes->findChildren<QAction*>())
                  if (a->property("Kind").isValid() && ClickBuiltKinds.Has(a->property("Kind").toInt()) &&
                      MultiNodeKinds.Has(a->property("Kind").toInt()))
                    kind = a;
              if (!kind) return;
              Press(form->tbDraw);
              kind->trigger();
              for (TPoint p : points) {
                form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, p.X, p.Y);
                form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, p.X, p.Y);
              }
              const TPoint end = points.back();
              form->MainImageMouseDown(Qt::RightButton, Qt::NoModifier, end.X, end.Y);
              form->MainImageMouseUp(Qt::RightButton, Qt::NoModifier, end.X, end.Y);
            }};
  }
  // A click with the move tool on the first node of a figure: it becomes the last one chosen (no
  // drag: nothing moves, though the figure may come to the front).
  Action ClickFigure(int index) {
    return {"click figure " + std::to_string(index) + " with the move tool", [this, index] {
              if (index >= Figures->Count()) return;
              Press(form->tbMove);
              const TPoint p = WorldToScreen(Figures->Mapping, Figures->GetFigure(index)->Point(0));
              form->MainImageMouseMove(Qt::NoButton, Qt::NoModifier, p.X, p.Y);
              form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, p.X, p.Y);
              form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, p.X, p.Y);
            }};
  }
  Action DropFile(const std::string& file, TPoint at) {
    return {"drop " + file + " at " + At(at), [this, file, at] {
              Reach(file == "drop.png" ? "drop: picture" : file == "line.zqs" ? "drop: shapes" : "drop: document");
              Drop(File(file), at);
            }};
  }
  // The document a save wrote, opened again by the program's readers: the document reader takes
  // it, the engine reads every figure of it (none left out), and it holds the page's text and
  // figures as they are now ("" when it does).
  std::string ReopenedDifference(const std::string& Name) {
    const std::unique_ptr<TDocument> doc = DocumentInFile(Name);
    if (!doc) return "the document reader refuses it";
    for (size_t i = 1; i < doc->Cells.size() && i < form->CharCodes.size(); ++i)
      if (doc->Cells[i].Code != form->CharCodes[i]) return "the text at cell " + std::to_string(i);
    TMemoryStream page;
    if (Figures) Figures->SaveToStream(page);
    if (doc->Shapes != page.Data) return "the figures it holds";
    if (const int figures = FiguresReadWhole(doc->Shapes); figures != (Figures ? Figures->Count() : 0))
      return figures < 0 ? "its figures are refused or left out" : "the count of its figures";
    return "";
  }
  // File > Save, or Save As, under the sequence's name.
  void SaveUnderItsName(bool as) {
    DocumentDialogHook = [this](const std::string&, const std::string&) { return File("named.zqv"); };
    form->findChild<QAction*>(as ? "_SaveAs" : "_Save")->trigger();
    DocumentDialogHook = [](const std::string&, const std::string&) { return std::string(); };
  }
  // The mouse moved to the point, then its right button pressed and released there.
  void RightClick(TPoint p) {
    form->MainImageMouseMove(Qt::NoButton, Qt::NoModifier, p.X, p.Y);
    form->MainImageMouseDown(Qt::RightButton, Qt::NoModifier, p.X, p.Y);
    form->MainImageMouseUp(Qt::RightButton, Qt::NoModifier, p.X, p.Y);
  }
  // The pop-up menu the item is opened from with the right button: the page's, the rubber band's or
  // an image object's, when the item is in no menu of the menu bar (or, with Either, also when it
  // is in both).
  QMenu* PopupOf(QAction* a, bool Either) {
    QMenu* popup = nullptr;
    bool inBar = false;
    for (const std::vector<QMenu*>& chain : MenuChains(a)) {
      QMenu* m = chain.front();
      if (m == form->PopupMenu1 || m == form->PopupMenu2 || m == form->MetaPopup)
        popup = m;
      else
        inBar = true;
    }
    return !inBar || Either ? popup : nullptr;
  }
  // The ways to the item through the menus, each from the menu the user opens first: a submenu is
  // reached through the item that opens it.
  static std::vector<std::vector<QMenu*>> MenuChains(QAction* a) {
    std::vector<std::vector<QMenu*>> out;
    for (QObject* o : a->associatedObjects())
      if (auto* m = qobject_cast<QMenu*>(o)) {
        std::vector<QMenu*> chain{m};
        for (int depth = 0; depth < 8; ++depth) {
          QMenu* up = nullptr;
          for (QObject* p : chain.front()->menuAction()->associatedObjects())
            if (auto* pm = qobject_cast<QMenu*>(p)) up = pm;
          if (!up) break;
          chain.insert(chain.begin(), up);
        }
        out.push_back(chain);
      }
    return out;
  }
  // Opens the menus on one way to the item, as the user does on the way to it.
  static void OpenWayTo(QAction* a) {
    const auto chains = MenuChains(a);
    if (!chains.empty())
      for (QMenu* m : chains.front()) emit m->aboutToShow();
  }
  // Opens the pop-up with the right button where it opens (the page's over the page in the text
  // tool, the band's inside the band, an image object's over the object), then the submenus on the
  // way to the item, and closes it as a click on the item does. Answers whether the item could
  // be clicked.
  bool OpenPopupFor(QMenu* popup, QAction* a, TPoint at, int image, bool menuKey = false) {
    if (menuKey && popup == form->PopupMenu1) {
      // The window's menu key: the page's pop-up at the caret, over a rubber band too.
      Reach("menu key");
      QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(0, 0), form->mapToGlobal(QPoint(0, 0)));
      QApplication::sendEvent(form, &e);
      if (!popup->isVisible()) return false;
      popup->hide();
      return a->isVisible() && a->isEnabled();
    }
    TPoint p = at;
    if (popup == form->PopupMenu2) {
      if (!SelectionRectShown) return false;
      p = TPoint((SelectionRect.Left + SelectionRect.Right) / 2, (SelectionRect.Top + SelectionRect.Bottom) / 2);
    } else if (popup == form->MetaPopup) {
      if (form->ImageCount == 0) return false;
      const TRect r = form->ImageRecs[size_t(image % form->ImageCount)].Rect.ToRect();
      p = TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    if (popup == form->MetaPopup && form->aDrag && form->aDrag->isVisible()) {
      // A framed object: the right click lands on its frame, which opens the object's pop-up.
      TDragRect* frame = form->aDrag;
      const QPoint at(frame->width() / 2, frame->height() / 2);
      for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, QPointF(at), QPointF(frame->mapToGlobal(at)), Qt::RightButton,
                      type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(frame, &e);
      }
    } else {
      RightClick(p);
    }
    if (!popup->isVisible()) return false;
    for (const std::vector<QMenu*>& chain : MenuChains(a))
      if (chain.front() == popup) {
        for (size_t i = 1; i < chain.size(); ++i) emit chain[i]->aboutToShow();
        break;
      }
    popup->hide();
    return a->isVisible() && a->isEnabled();
  }
  // A click on the page that takes an image object's frame off: at the point, or, when an image
  // object lies there (a press of the text tool on an object frames it and drags it), at the
  // first point of the page clear of every object.
  void TakeFrameOff(TPoint at) {
    if (!form->aDrag) return;
    for (int y = 40; y < 500 && form->ImageObjectAt(at.X, at.Y) >= 0; y += 8)
      for (int x = 40; x < 600 && form->ImageObjectAt(at.X, at.Y) >= 0; x += 8) at = TPoint(x, y);
    form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, at.X, at.Y);
    form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, at.X, at.Y);
  }
  // A rubber band around a figure, the figure selected.
  void BandAroundFigure(int index) {
    if (Figures->Count() == 0) return;
    const TRealFig& f = *Figures->GetFigure(index % Figures->Count());
    const int nodes = std::min(std::max(2, int(f.NodeCountUsed)), int(f.Nodes.size()));
    TPoint lo(INT_MAX, INT_MAX), hi(INT_MIN, INT_MIN);
    for (int k = 0; k < nodes; ++k) {
      const TPoint q = WorldToScreen(Figures->Mapping, f.Point(k));
      lo = TPoint(std::min(lo.X, q.X), std::min(lo.Y, q.Y));
      hi = TPoint(std::max(hi.X, q.X), std::max(hi.Y, q.Y));
    }
    if (lo.X > hi.X) return;
    RubberBand(TPoint(lo.X - 40, lo.Y - 40), TPoint(hi.X + 40, hi.Y + 40));
  }
  // The rows of a kind, the least chosen first, from the seed's place in the table on.
  QAction* LeastChosen(const std::vector<QAction*>& all) {
    QAction* best = all.front();
    int fewest = INT_MAX;
    for (size_t k = 0; k < all.size(); ++k) {
      QAction* a = all[(firstRow + k) % all.size()];
      const int n = chosen[RowName(a)];
      if (n < fewest) {
        fewest = n;
        best = a;
      }
    }
    return best;
  }
  // What the page lacks of what the row needs, as actions of their own (each checked as any
  // action is): characters typed, figures drawn, a figure built by clicks, pictures dropped, a
  // picture loaded or pasted into a band.
  std::vector<Action> Preparing(QAction* item, unsigned need) {
    std::vector<Action> out;
    if ((need & kTextSelection) && form->LastTextCell() <= 4)
      for (const char* c : {"a", "b", "c"}) out.push_back(Typed(c));
    if ((need & (kFigures | kFiguresCopied | kOlderFigureLast)) && Figures->Count() < 2) {
      const auto kinds = DragKinds();
      if (!kinds.empty()) {
        const TPoint a = OnPage(), b = OnPage();
        out.push_back(Draw(kinds[size_t(Pick(int(kinds.size())))], a, b));
      }
    }
    if ((need & kOlderFigureLast) && Figures->Count() > 1) {
      OpenWayTo(item);
      if (!item->isEnabled()) out.push_back(ClickFigure(Pick(Figures->Count() - 1)));
    }
    if (need & kMultiNode) {
      OpenWayTo(item);
      if (!item->isEnabled()) {
        std::vector<TPoint> points;
        for (int k = 3 + Pick(3); k > 0; --k) points.push_back(OnPage());
        out.push_back(BuildByClicks(points));
      }
    }
    const int images = (need & kTwoImageObjects) ? 2 : PopupOf(item, false) == form->MetaPopup ? 1 : 0;
    for (int k = form->ImageCount; k < images; ++k) out.push_back(DropFile("drop.png", OnPage()));
    if (need & (kPictureStep | kPasteStep)) {
      OpenWayTo(item);
      // A picture step is taken by Embed Image of an image object loaded from a file, a paste step
      // by a picture pasted into a band.
      const char* first = "PastePicture";
      if (need & kPictureStep) {
        first = "LoadPicture";
        for (int i = 0; i < form->ImageCount; ++i)
          if (!form->ImageRecs[size_t(i)].Name().empty()) first = "EmbedImage1";
      }
      if (!item->isEnabled()) {
        const int rounds = pendingRounds;
        out.push_back(RowAction(form->findChild<QAction*>(first), true));
        pendingRounds = rounds;
      }
    }
    return out;
  }
  // A row of the command table through its menu, its pop-up (opened with the right button where
  // it opens) or its tool button, sometimes over a rubber band or a text selection, its dialogs
  // answered OK or Cancel; what it needs is made first.
  Action RowAction(QAction* a, std::optional<bool> answer = std::nullopt) {
    const std::string row = RowName(a);
    const auto found = RowNeeds.find(row);
    const unsigned need = found == RowNeeds.end() ? 0 : found->second;
    if (pendingRounds < 2) {
      std::vector<Action> first = Preparing(a, need);
      if (!first.empty()) {
        ++pendingRounds;
        pendingRow = a;
        for (size_t i = 1; i < first.size(); ++i) queued.push_back(first[i]);
        return first[0];
      }
    }
    pendingRounds = 0;
    ++chosen[row];
    const bool ok = answer ? *answer : Pick(2) == 0;
    // A row run to make what another needs answers its questions Yes.
    const bool yes = answer.has_value();
    QMenu* popup = PopupOf(a, Pick(2) == 0);
    // The page's pop-up is opened by the window's menu key where the row needs a rubber band.
    const bool menuKey = popup == form->PopupMenu1 && (need & kBand);
    const bool textTool = (popup == form->PopupMenu1 && !menuKey) || popup == form->MetaPopup;
    const bool select = popup != form->MetaPopup && ((need & kTextSelection) || Pick(2) == 0);
    const int shifts = 1 + Pick(3);
    const bool band =
        !textTool && ((need & (kBand | kFigures)) || popup == form->PopupMenu2 || Pick(2) == 0);
    const int figure = Pick(1000), image = Pick(1000);
    const TPoint c1 = OnPage(), c2 = OnPage();
    std::string name = a->objectName().isEmpty() ? a->text().toStdString() : a->objectName().toStdString();
    if (popup) name += " from " + popup->objectName().toStdString() + (menuKey ? " (menu key)" : "");
    if (select) name += " over " + std::to_string(shifts) + " characters";
    if (band) name += " over a band";
    Action action{name + (ok ? " (OK)" : " (Cancel)"), [=, this] {
                    acceptDialogs = ok;
                    if (yes) rec->DefaultAnswer = row == "EmbedImage1" ? mrOk : mrYes;
                    MakeWhatItNeeds(need);
                    if (popup == form->PopupMenu2) Press(form->tbSelect);
                    if (textTool) Press(form->tbText);
                    if (select) {
                      // A click on the page takes an image object's frame off (the arrows would move
                      // the frame).
                      TakeFrameOff(c2);
                      Press(form->tbText);
                      for (int i = 0; i < shifts; ++i) PressKey(*form, form, vk::Left, ssShift);
                    } else if (popup == form->MetaPopup && form->HasTextSelection() && !form->aDrag) {
                      // The text selection goes (an arrow key would move a frame).
                      PressKey(*form, form, vk::Right);
                    }
                    if (textTool) {
                      SelectionRect = TRect();
                      SelectionRectShown = false;
                    } else if (need & kFigures) {
                      BandAroundFigure(figure);
                    } else if (band) {
                      RubberBand(c1, c2);
                    }
                    // Bring to Front and Send to Back are clicked over an object they can move: the
                    // back one, or the front one (a frame, which would take the click, goes first).
                    int target = image;
                    if (need & kTwoImageObjects) {
                      TakeFrameOff(c2);
                      target = row == "SendtoBack1" ? std::max(form->ImageCount - 1, 0) : 0;
                    }
                    bool open = false;
                    if (popup) {
                      open = OpenPopupFor(popup, a, c1, target, menuKey);
                    } else {
                      OpenWayTo(a);
                      open = a->isVisible() && a->isEnabled();
                    }
                    if (open) {
                      Reach("row: " + row);
                      Reach(ok ? "dialog: OK" : "dialog: Cancel");
                      a->trigger();
                    }
                    acceptDialogs = false;
                  }};
    const TCommand* r = form->Commands->RowOf(a);
    if (r && r->NoUndo) action.step = ReplacesPage(a) ? Step::Replace : Step::None;
    return action;
  }
  // The state a row needs that takes no undo step: the clipboard, the Macro Text window, a save.
  void MakeWhatItNeeds(unsigned need) {
    if (need & kFiguresCopied) {
      // A band over the whole page: every figure.
      Press(form->tbSelect);
      RubberBand(TPoint(2, 2), TPoint(form->MainImage->width() - 3, form->MainImage->height() - 3));
      QAction* copy = form->findChild<QAction*>("CopySelectedFigures2");
      OpenWayTo(copy);
      if (copy->isEnabled()) copy->trigger();
      SelectionRect = TRect();
      SelectionRectShown = false;
    }
    if (need & kPictureCopied) {
      QImage img(12, 9, QImage::Format_RGB32);
      img.fill(Qt::magenta);
      QApplication::clipboard()->setImage(img);
    }
    if (need & kTickedMacro) {
      form->WriteMacros1Click(nullptr);
      if (MacroText1) {
        MacroText1->show();
        MacroText1->List->ClearLine(0);
        MacroText1->List->SetChar(0, 0, uint8_t('m'));
        MacroText1->List->GetLine(0)->SetChecked(true);
      }
    }
    if (need & kSavedAndChanged) {
      Press(form->tbText);
      TypeText(*form, form, "s");
      if (!QFileInfo::exists(QString::fromStdString(form->DocFileName))) {
        SaveUnderItsName(false);
        // A save refused or failed leaves the run going on.
        if (QFileInfo::exists(QString::fromStdString(form->DocFileName)) && !form->Modified) preparedSave = ModelOf(*form);
      }
      TypeText(*form, form, "t");
    }
  }

  // A modeless window opened and changed, left open for the actions that follow: Page Settings
  // (a paper, sometimes the unit), Transforms over a band (a scale), Pen and Brush (a pen width),
  // the Macro Text window (a line written), the custom palette (a custom button's editor), Paste
  // Special (a format chosen), File > Information or Settings > Permissions. A recovery copy of
  // the page is written as it opens: the page recovered while the window is open is that one.
  Action OpenModeless() {
    const char* const names[] = {"Page Settings", "Transforms",    "Pen and Brush", "Macro Text",
                                 "custom palette", "Paste Special", "Information",   "Permissions"};
    const int which = Pick(8), style = Pick(6), width = 1 + Pick(6), button = 1 + Pick(42), length = 1 + Pick(4);
    const bool units = Pick(3) == 0;
    const int figure = Pick(1000);
    const TPoint c1 = OnPage(), c2 = OnPage();
    const std::string name = names[which];
    const int actions = 1 + Pick(4);
    Action a{"open " + name + " and change it" + (which == 0 && units ? " (and the unit)" : ""), [=, this] {
               Reach("open: " + name);
               QWidget* w = nullptr;
               switch (which) {
                 case 0:
                   form->PageSettings1->trigger();
                   QApplication::processEvents();
                   if (!PageSetupDialog || !PageSetupDialog->isVisible()) break;
                   ClickThroughWindow(PageSetupDialog->PageStyles->button(style));
                   if (units) ClickThroughWindow(PageSetupDialog->DefaultMetric1);
                   w = PageSetupDialog;
                   break;
                 case 1:
                   Press(form->tbSelect);
                   if (Figures->Count() > 0)
                     BandAroundFigure(figure);
                   else
                     RubberBand(c1, c2);
                   form->findChild<QAction*>("Transforms1")->trigger();
                   if (!TransformShapes1 || !TransformShapes1->isVisible()) break;
                   TransformShapes1->PageControl1->setCurrentIndex(0);
                   TransformShapes1->Horz1->SetValue(1.5);
                   TransformShapes1->Vert1->SetValue(0.5);
                   w = TransformShapes1;
                   break;
                 case 2:
                   form->findChild<QAction*>("PenandBrushAttributes1")->trigger();
                   if (!ColorDlg || !ColorDlg->isVisible()) break;
                   ColorDlg->SetPenWidth(width);
                   w = ColorDlg;
                   break;
                 case 3:
                   form->WriteMacros1Click(nullptr);
                   if (!MacroText1 || !MacroText1->isVisible()) break;
                   MacroText1->List->ClearLine(0);
                   for (int i = 0; i < length; ++i) MacroText1->List->SetChar(0, i, uint8_t('k' + i));
                   for (int n = 0; n < MacroText1->List->LineCount(); ++n) MacroText1->List->GetLine(n)->SetChecked(false);
                   MacroText1->List->CurrentLine = 1;
                   w = MacroText1;
                   break;
                 case 4:
                   if (TCustButPanel* b = form->CustomButton(button); b && b->OnRightClick) b->OnRightClick(b);
                   if (!DefineFontDg || !DefineFontDg->isVisible()) break;
                   w = DefineFontDg;
                   break;
                 case 5: {
                   Press(form->tbText);
                   QAction* item = form->findChild<QAction*>("PasteSpecial1");
                   OpenWayTo(item);
                   item->trigger();
                   if (!PasteSpecialDlg || !PasteSpecialDlg->isVisible()) break;
                   QListWidget* list = PasteSpecialDlg->ClipBoardFormatList;
                   if (list->count() > 0) list->setCurrentRow(style % list->count());
                   w = PasteSpecialDlg;
                   break;
                 }
                 case 6:
                   form->findChild<QAction*>("Information1")->trigger();
                   if (!GetFileInfoDlg()->isVisible()) break;
                   w = GetFileInfoDlg();
                   break;
                 default:
                   form->findChild<QAction*>("Permissions1")->trigger();
                   if (!SetDimensioningDefaults || !SetDimensioningDefaults->isVisible()) break;
                   w = SetDimensioningDefaults;
                   break;
               }
               if (w) recoveryCopy = form->WriteRecoveryCopy(File("recovery"), true, false);
               modeless = w;
               modelessName = name;
               modelessActions = actions;
             }};
    a.step = Step::None;
    return a;
  }
  // A click on the button as the window system delivers it: pressed and released on the button's
  // window at the button's place.
  static void ClickThroughWindow(QAbstractButton* b) {
    QWidget* top = b->window();
    QWindow* window = top->windowHandle();
    if (!window) {
      b->click();  // a window never shown has no native window to click on
      return;
    }
    // A box or a round button is clicked on its mark, a push button in its middle.
    const bool mark = b->isCheckable() && !qobject_cast<QPushButton*>(b);
    const QPoint at = mark ? QPoint(6, b->height() / 2) : b->rect().center();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, b->mapTo(top, at));
  }
  // The page replaced while the modeless window is open: File > Open of the sequence's document
  // (or, before it was saved, of a file that is no document), File > New, or the page recovered
  // from the copy written when the window opened. The window stays open.
  Action ReplacedUnderModeless(int how) {
    const char* const names[] = {"File > Open", "File > New", "recovered page"};
    const std::string name = names[how];
    Action a{name + " under " + modelessName, [this, how, name] {
               Reach("modeless: " + name);
               switch (how) {
                 case 0: {
                   const std::string doc =
                       QFileInfo::exists(QString::fromStdString(File("named.zqv"))) ? File("named.zqv") : File("page.zqv");
                   DocumentDialogHook = [doc](const std::string&, const std::string&) { return doc; };
                   QAction* open = form->findChild<QAction*>("_Open");
                   OpenWayTo(open);
                   open->trigger();
                   DocumentDialogHook = [](const std::string&, const std::string&) { return std::string(); };
                   break;
                 }
                 case 1: {
                   QAction* item = form->findChild<QAction*>("New1");
                   OpenWayTo(item);
                   item->trigger();
                   break;
                 }
                 default:
                   if (!recoveryCopy.empty() && QFileInfo::exists(QString::fromStdString(recoveryCopy)))
                     form->OpenRecoveredPage(recoveryCopy);
                   break;
               }
             }};
    a.step = Step::Replace;
    return a;
  }
  // The open modeless window answered: one of its OK, Apply, Cancel and Close buttons (the Macro
  // Text window: Send to Editor, or closed), then closed if it is still open.
  Action AnswerModeless() {
    QPointer<QWidget> w = modeless;
    const std::string name = modelessName;
    std::vector<std::string> answers;
    for (auto* b : w->findChildren<QAbstractButton*>()) {
      const std::string text = b->text().remove('&').toStdString();
      if (b->isVisible() && b->isEnabled() && (text == "OK" || text == "Apply" || text == "Cancel" || text == "Close"))
        answers.push_back(text);
    }
    if (w == MacroText1) answers = {"Send to Editor", "Close"};
    const std::string answer = answers.empty() ? std::string("Close") : answers[size_t(Pick(int(answers.size())))];
    Action a{"answer " + name + " " + answer, [this, w, name, answer] {
               modeless = nullptr;
               if (!w || !w->isVisible()) return;
               Reach("answer: " + name + " " + answer);
               if (w == MacroText1 && answer == "Send to Editor") {
                 Press(form->tbText);
                 MacroText1->List->PopupItems[4]->trigger();
               } else {
                 for (auto* b : w->findChildren<QAbstractButton*>())
                   if (b->isVisible() && b->isEnabled() && b->text().remove('&').toStdString() == answer) {
                     ClickThroughWindow(b);
                     break;
                   }
               }
               QApplication::processEvents();
               if (w && w->isVisible()) w->close();
             }};
    // What one Undo gives back: a transform applied, the pen given to the selection, a macro line
    // sent, a Paste Special; Page Settings, the custom palette, Information and Permissions take
    // no step.
    const bool step = answer == "Send to Editor" || (answer == "Apply" && (name == "Transforms" || name == "Pen and Brush")) ||
                      (answer == "OK" && name == "Paste Special");
    a.step = step ? Step::One : Step::None;
    return a;
  }

  // Draws the next action and its parameters; running it twice does the same thing twice.
  Action Next() {
    if (!queued.empty()) {
      Action a = queued.front();
      queued.pop_front();
      return a;
    }
    if (pendingRow) return RowAction(std::exchange(pendingRow, nullptr));
    // While a modeless window is open, the main window's own actions (typing, drawing, Save,
    // Undo), then the window's answer.
    int which = Pick(28);
    if (modeless) {
      if (!modeless->isVisible()) {
        modeless = nullptr;
      } else {
        if (modelessActions-- <= 0) return AnswerModeless();
        // The custom palette's editor turns the tool panel off: no tool can be taken up to draw.
        // The page is also replaced under the window: File > Open, File > New, a recovered page.
        const int main[] = {0, 1, 2, 16, 17, 0, 28, 29, 30}, toolsOff[] = {0, 1, 0, 16, 17, 0, 28, 29, 30};
        which = (modeless == DefineFontDg ? toolsOff : main)[Pick(9)];
      }
    }
    switch (which) {
      case 27: return OpenModeless();
      case 28:
      case 29:
      case 30: return ReplacedUnderModeless(which - 28);
      case 0: return Typed(std::string(1, char('a' + Pick(26))));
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
        return Draw(kind, a, b);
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
      case 25:
        // A row of the command table that one Undo gives back: the one this seed has chosen least.
        return RowAction(LeastChosen(PageRows()));
      case 8: {
        const TPoint at = OnPage();
        const char* const kinds[] = {"drop.png", "line.zqs", "page.zqv"};
        return DropFile(kinds[Pick(3)], at);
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
                  ClickThroughWindow(ok ? PasteSpecialDlg->OKBtn : PasteSpecialDlg->CancelBtn);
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
                   SaveUnderItsName(as);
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
                     OpenWayTo(item);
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
      case 18:
        // A row that takes no undo step (New, Clear Shapes, Remove Selected Shapes, the undo items,
        // Close, ...).
        return RowAction(LeastChosen(PageRows(false)));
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
                   ClickThroughWindow(PageSetupDialog->PageStyles->button(style));
                   if (units) ClickThroughWindow(PageSetupDialog->DefaultMetric1);
                   ClickThroughWindow(ok ? PageSetupDialog->OKBtn : PageSetupDialog->CancelBtn);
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
        const int shifts = 1 + Pick(3);
        return {"Set Selection Offset " + std::to_string(amount) + (ok ? " OK" : " Cancel"), [this, amount, ok, shifts] {
                  // Characters selected first for a Cancel, when none are (an OK works on the
                  // selection the actions before left: see the open faults in the notes).
                  if (!ok && !form->HasTextSelection() && !form->aDrag) {
                    Press(form->tbText);
                    for (int i = 0; i < shifts; ++i) PressKey(*form, form, vk::Left, ssShift);
                  }
                  QAction* item = form->findChild<QAction*>("SetSelectionOffset1");
                  OpenWayTo(item);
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
                  ClickThroughWindow(TransformShapes1->Apply1);
                  QApplication::processEvents();  // the operation runs after the click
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
    queued.clear();
    pendingRow = nullptr;
    pendingRounds = 0;
    rec->DefaultAnswer = mrNo;
    if (modeless && modeless->isVisible()) modeless->close();
    modeless = nullptr;
    form->_NewWorkSpaceClick(form);
    // The mouse-speed timer measures the pointer's travel since its last sample: the pointer is put
    // where the last sample was, so that no sample sees a travel the actions did not make and a
    // seed takes the same path whenever the timer fires.
    QCursor::setPos(0, 0);
    form->MouseSpeed.LastPos = TPoint(QCursor::pos().x(), QCursor::pos().y());
    form->MouseSpeed.Speed = 0;
    // A page with a name, as a page with changes behaves: a dropped shapes file joins its figures
    // (on an untitled page without changes it would replace them).
    form->DocFileName = File("named.zqv");
    Press(form->tbText);
    QApplication::clipboard()->clear();
    SelectionRect = TRect();
    SelectionRectShown = false;
    Settle();
    savedModel = ModelOf(*form);
    savedSettings = SettingsOf(*form);
    savedState = TDocumentMark::Changes();
    std::vector<std::string> done;
    // The page before the run of typed characters that the last action belongs to, and the caret
    // cell that run left.
    std::optional<PageModel> typingBefore;
    int typingCaret = -1;
    // The run of typing a change that took no step left: the page before the run, its caret cell
    // and its step, and the page and settings the change left it with.
    struct LeftRun {
      PageModel before;
      int caret = -1;
      uint64_t serial = 0;
      PageModel left;
      std::string settings;
    };
    std::optional<LeftRun> leftRun;
    for (int step = 0; step < Steps; ++step) {
      Action action = Next();
      if (LeftOut(action.name)) continue;
      done.push_back(action.name);
      preparedSave.reset();
      const PageModel before = ModelOf(*form);
      const std::string settingsBefore = SettingsOf(*form);
      // The files the objects name that are there before the action: one the action deletes with
      // its object is not given back by an Undo (a file missing already is still named).
      std::set<std::string> filesBefore;
      for (const TImageObjectRec& r : before.images)
        if (!r.Name().empty() && QFileInfo::exists(QString::fromStdString(r.Name()))) filesBefore.insert(r.Name());
      // A typed character goes on with the run of typing while the program's run goes on (the same
      // undo entry, caret cell and page state since the last one); otherwise it starts a run.
      if (action.typed) {
        const TUndoState& u = form->UndoState;
        const bool goesOn = u.TypingSerial == u.Serial && u.TypingCell == form->CurrentI &&
                            u.TypingMarks == TDocumentMark::Changes();
        if (!typingBefore || form->CurrentI != typingCaret || !goesOn) typingBefore = before;
      }
      // The page before the action is taken as the saved one: what the action changes must mark.
      form->Modified = false;
      const int stepsBefore = form->UndoState.UndoKindCount;
      const uint64_t serialBefore = form->UndoState.Serial;
      const uint64_t countsBefore = ChangeCounts();
      // The program's questions answered Yes, OK or Cancel.
      const TModalResult answers[] = {mrYes, mrOk, mrCancel};
      rec->DefaultAnswer = answers[Pick(3)];
      rec->Clear();
      // Whether the next typed character would go on with the program's run of typing.
      auto runOfTypingGoesOn = [this] {
        const TUndoState& u = form->UndoState;
        return u.TypingSerial == u.Serial && u.TypingCell == form->CurrentI && u.TypingMarks == TDocumentMark::Changes();
      };
      const uint64_t typingSerialBefore = form->UndoState.TypingSerial;
      const std::string documentBefore = FileOnDisk(File("named.zqv"));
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
      // The page differs from what the last save wrote: it is not in the state it was saved in,
      // whatever saves, Cancels and undos came between (the mark follows the file).
      if (action.step != Step::Save && action.step != Step::Replace && savedModel &&
          TDocumentMark::Changes() == savedState &&
          (Difference(after, *savedModel) != "" || SettingsOf(*form) != savedSettings))
        return fault("the page differs from its saved file (" + Difference(after, *savedModel) +
                     ") but is in the state it was saved in");
      if ((action.step == Step::Save || action.step == Step::Replace) && !form->Modified) {
        savedModel = after;
        savedSettings = SettingsOf(*form);
        savedState = TDocumentMark::Changes();
      }
      // A save or a new page is the saved state itself. A save that wrote the document ends the
      // run of typing wherever the caret is, as a new page does (an Open or New answered Cancel
      // puts none up), and a new page gets the name the sequence's page has. A Save whose item is
      // greyed (the page as it was saved) writes nothing and leaves the run as it was: a character
      // typed with the caret back at the run's cell goes on with it.
      if (action.step == Step::Save) {
        if (form->Modified && !form->DocFileName.empty() && rec->Texts().empty())
          return fault("a save left the page marked");
        if (FileOnDisk(File("named.zqv")) != documentBefore) {
          if (const std::string reopened = ReopenedDifference(File("named.zqv")); !reopened.empty())
            return fault("the saved document does not open again as the page was (" + reopened + ")");
          if (runOfTypingGoesOn()) return fault("a save that wrote the document left the run of typing going on");
          typingBefore.reset();
          continue;
        }
        // A save that wrote nothing: an Undo of the typing run the save came in takes back the
        // typed text and leaves the rest as the save left it.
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
        // A row that left the page in place with the program's run of typing going on: the next
        // typed character goes on with that run, from where it began. The characters the row's
        // preparation typed began it (Close of a saved page changed since), or the run is the one
        // before the row (a Reopen that found nothing to open, after the caret came back to the
        // cell the last typed character left it in).
        if (runOfTypingGoesOn()) {
          if (form->UndoState.TypingSerial != typingSerialBefore || !typingBefore)
            typingBefore = preparedSave ? *preparedSave : before;
          typingCaret = form->CurrentI;
          continue;
        }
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
        // A change that takes no step gives back the page a run of typing was left with (Page
        // Settings cancelled after a switch of the units): the program's run goes on over the two,
        // no step between, and the next typed character goes on with it, from where it began.
        if (leftRun && runOfTypingGoesOn() && form->UndoState.TypingSerial == leftRun->serial &&
            Difference(after, leftRun->left).empty() && SettingsOf(*form) == leftRun->settings) {
          typingBefore = leftRun->before;
          typingCaret = leftRun->caret;
          leftRun.reset();
          continue;
        }
        if (typingBefore) leftRun = LeftRun{*typingBefore, typingCaret, typingSerialBefore, before, settingsBefore};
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
      // The toolbar's Undo; Undo > Last while the toolbar is off (the custom palette's editor
      // is open).
      if (form->tbUndo->isEnabled()) {
        form->tbUndo->click();
      } else {
        QAction* last = form->findChild<QAction*>("UndoLast1");
        OpenWayTo(last);
        last->trigger();
      }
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
    chosen.clear();
    firstRow = std::mt19937(seed)();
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
      out << CoverageStamp() << "\n";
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
// are those the fixed seeds' tests of this very program left (run in full); a seed whose counts
// are missing, or came from another program or a run with actions left out, runs here.
TEST_F(RandomUserActions, TheFixedSeedsReachEveryRowDialogAnswerAndKeyClass) {
  std::map<std::string, int> total;
  const std::string stamp = CoverageStamp();
  // Each seed run here gets a window and a program folder of its own, as its own test has: what
  // one seed leaves (settings, defaults, option ticks) would take the next elsewhere.
  const auto freshWindow = [this] {
    TearDown();
    QObject::disconnect(&answer, nullptr, nullptr, nullptr);
    SetUp();
  };
  for (unsigned seed : FixedSeeds) {
    const auto written = [&] {
      std::ifstream in(CoverageFile(seed));
      std::string first;
      return std::getline(in, first) && first == stamp;
    };
    if (!written()) {
      freshWindow();
      reached.clear();
      RunFixedSeed(seed);
      ASSERT_FALSE(HasFatalFailure());
    }
    std::ifstream in(CoverageFile(seed));
    int count = 0;
    std::string door;
    std::getline(in, door);  // the stamp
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
    freshWindow();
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
