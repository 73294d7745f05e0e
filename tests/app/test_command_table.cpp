// The command table over the real window: every row has its item and every menu item its row; and
// every row, triggered through its item in each of several page states, with every dialog answered
// Cancel, crashes nothing and leaves nothing open; a row that changes the page marks the document
// modified and one press of the toolbar's Undo gives the page back; a row that changes nothing
// leaves the page and the modified mark alone; a disabled row's handler does not run.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <set>
#include <sstream>
#include <tuple>
#include <utility>

#include "app/command_table.h"
#include "app/main_window_fixture.h"
#include "app/page_model.h"
#include "app/saved_document.h"
#include "cad/engine.h"
#include "cad/figure.h"
#include "dialogs/color_combo.h"
#include "dialogs/font_dialog.h"
#include "dialogs/help_viewer.h"
#include "helpers/page_surface.h"
#include "helpers/speed_button.h"
#include "page/page_part.h"
#include "platform/streams.h"
#include "text/text_keystrokes.h"

namespace {

using namespace page_model;

enum class State { Empty, Text, Figures, SelectedFigures, Images, Zoomed, Scrolled };

std::string StateName(State s) {
  switch (s) {
    case State::Empty: return "Empty";
    case State::Text: return "Text";
    case State::Figures: return "Figures";
    case State::SelectedFigures: return "SelectedFigures";
    case State::Images: return "PicturesPastesImageObjects";
    case State::Zoomed: return "Zoomed";
    case State::Scrolled: return "Scrolled";
  }
  return "";
}

constexpr int Parts = 5;

struct CommandTableTest : StartedWindowFixture {
  QTemporaryDir files;
  QTimer cancel;
  // Set while a row is measured: a modal window is answered OK instead.
  bool accept = false;
  void SetUp() override {
    StartedWindowFixture::SetUp();
    // Every dialog is answered Cancel: the file dialogs, the message boxes, and any modal window
    // (font and colour dialogs, the size dialogs) is rejected as soon as it shows.
    CancelEveryFileAndPrintDialog();
    rec->DefaultAnswer = mrCancel;
    cancel.setInterval(20);
    QObject::connect(&cancel, &QTimer::timeout, [this] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        if (accept && ClickOkButton(w)) return;
        if (auto* d = qobject_cast<QDialog*>(w))
          d->reject();
        else
          w->close();
      }
      if (QWidget* p = QApplication::activePopupWidget()) p->close();
    });
    cancel.start();
    form->resize(900, 700);
    form->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    cancel.stop();
    TextFontDialogHook = nullptr;
    OpenUrlHook = nullptr;
    StartedWindowFixture::TearDown();
  }

  std::string Picture(const char* name, Qt::GlobalColor colour) {
    const QString path = files.filePath(name);
    if (!QFileInfo::exists(path)) {
      QImage img(12, 9, QImage::Format_RGB32);
      img.fill(colour);
      EXPECT_TRUE(img.save(path));
    }
    return path.toStdString();
  }
  void Draw(int kind, int x1, int y1, int x2, int y2) {
    Figures->Template->SetKind(kind);
    form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, x1, y1);
    form->MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, (x1 + x2) / 2, (y1 + y2) / 2);
    form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, x2, y2);
  }
  void Type(const std::string& text) { TypeText(*form, form, text); }

  // A new page, then the state's contents; the document is then marked saved, so that a command's
  // mark shows.
  void Build(State s) {
    // Windows a command left open go first.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != form && w->isVisible() && !qobject_cast<QMenu*>(w)) w->hide();
    StartBlankPage(form, *rec);
    switch (s) {
      case State::Empty: break;
      case State::Text:
        Type("ab cd");
        form->SelStart = 2;
        form->SelEnd = 4;
        break;
      case State::Figures:
      case State::SelectedFigures:
      case State::Zoomed:
      case State::Scrolled:
        Type("xy");
        form->tbDraw->SetDown(true);
        form->tbDrawClick(form->tbDraw);
        Draw(5, 100, 100, 200, 160);
        Draw(0, 100, 260, 300, 260);
        // A figure's text copied to the clipboard: the shape paste commands have something to paste.
        if (s == State::SelectedFigures) {
          SelectionRect = TRect(60, 60, 260, 200);
          Figures->SelectInRect(SelectionRect);
          Figures->CopySelected(SelectionRect);
          form->DrawDragRect(form->MainImage->Canvas(), false, SelectionRect.TopLeft(), SelectionRect.BottomRight());
          SelectionRectShown = true;
        }
        if (s == State::Zoomed) form->ApplyZoom(7, TRect(0, 0, 400, 300));
        if (s == State::Scrolled) {
          form->ScrollBox1->verticalScrollBar()->setValue(150);
          form->ScrollBox1->horizontalScrollBar()->setValue(40);
        }
        break;
      case State::Images: {
        Type("pq");
        ASSERT_TRUE(form->AddPicture(form, Picture("a.png", Qt::red), TRect(20, 20, 32, 29)));
        ++form->PictureCount;
        QImage img(7, 5, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QApplication::clipboard()->setImage(img);
        form->CaretPoint = TPoint(200, 200);
        form->PastePictureClick(form->PasteImageatCaret1);
        ASSERT_TRUE(form->LoadImageObject(Picture("b.png", Qt::green), TPoint(300, 100)));
        form->SelectImage(form->ImageCount - 1);
        SelectionRect = TRect(10, 10, 60, 60);
        form->DrawDragRect(form->MainImage->Canvas(), false, SelectionRect.TopLeft(), SelectionRect.BottomRight());
        SelectionRectShown = true;
        break;
      }
    }
    QApplication::processEvents();
    form->Modified = false;
    form->FileModified = false;
    rec->DefaultAnswer = mrCancel;
    rec->Clear();
  }

  // Lets the command finish; closes what it left open.
  void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    if (QWidget* p = QApplication::activePopupWidget()) p->close();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != form && w->isVisible()) w->hide();
    QApplication::processEvents();
  }

  // The rows of one part (a third of the table) in one state.
  void RunState(State state, int part) {
    ASSERT_TRUE(form->Commands);
    std::vector<std::string> faults;
    int triggered = 0, disabled = 0, undone = 0, index = 0;
    for (const TCommand& row : form->Commands->Rows()) {
      for (QAction* a : row.Actions) {
        if (index++ % Parts != part) continue;
        const std::string item =
            a->objectName().isEmpty() ? row.Name + "/" + a->text().toStdString() : a->objectName().toStdString();
        SCOPED_TRACE(item + " in state " + StateName(state));
        Build(state);
        if (HasFatalFailure()) return;
        OpenMenusOf(a);
        // A hidden item (hidden also by its menu's opening) is out of the user's reach, its keys too.
        if (!a->isVisible()) continue;
        const PageModel before = ModelOf(*form);
        const bool modifiedBefore = form->Modified;
        const int ranBefore = row.Ran;
        if (!a->isEnabled()) {
          ++disabled;
          a->trigger();
          Settle();
          EXPECT_EQ(row.Ran, ranBefore) << "a disabled item ran its handler";
          EXPECT_EQ(Difference(ModelOf(*form), before), "");
          continue;
        }
        // An item whose rule says no, though the item was left enabled (its key pressed while its
        // menu is closed), does not run either.
        if (row.Enabled && !row.Enabled(*form)) {
          ++disabled;
          a->trigger();
          Settle();
          EXPECT_EQ(row.Ran, ranBefore) << "a disabled row ran its handler";
          EXPECT_FALSE(a->isEnabled());
          continue;
        }
        ++triggered;
        a->trigger();
        Settle();
        ASSERT_TRUE(form->isVisible()) << "the window closed";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a modal window stayed open";
        const PageModel after = ModelOf(*form);
        const std::string changed = Difference(after, before);
        if (!(row.Changes & ccPage)) {
          if (!changed.empty()) faults.push_back(item + ": changed the page (" + changed + ")");
          if (form->Modified != modifiedBefore) faults.push_back(item + ": changed the modified mark");
          continue;
        }
        if (changed.empty() || row.NoUndo) continue;
        if (!form->Modified) faults.push_back(item + ": unmarked");
        // Image objects have no undo: a change of them alone is not taken back.
        if (changed == "image objects") continue;
        form->tbUndo->click();
        Settle();
        const std::string left = Difference(ModelOf(*form), before);
        if (!left.empty()) faults.push_back(item + ": not undone (" + left + ")");
        ++undone;
      }
    }
    std::ostringstream list;
    for (const std::string& f : faults) list << "\n  " << f;
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:" << list.str();
    EXPECT_GT(triggered, 20);
    RecordProperty("triggered", triggered);
    RecordProperty("disabled", disabled);
    RecordProperty("undone", undone);
  }

  // What a row changes is measured, not taken from the row: every row of one part, triggered
  // through its item in the state with its dialogs answered OK (a colour dialog with another
  // colour, a font dialog with a larger font, questions Yes, file dialogs cancelled), and the
  // document File > Save would write compared before and after. A row after which the document
  // differs must be classed as a change of the page and must mark it; one after which it does not
  // must leave the mark as it was (unmarked). The document is read from
  // the writer's bytes before their compression (the compression took most of the test's time);
  // the file itself is written and read too, before the first row and after the first row that
  // changes the document, and must hold the same document.
  void MeasureState(State state, int part) {
    ASSERT_TRUE(form->Commands);
    const std::string folder = files.filePath("measure").toStdString();
    std::vector<std::string> faults;
    int triggered = 0, index = 0;
    bool fileCheckedBefore = false, fileCheckedAfter = false;
    // The payload's document is the file's.
    const auto sameAsFile = [&](const TDocument* payload, const char* when) {
      EXPECT_EQ(DocumentDifference(payload, DocumentOfPage(*form, folder).get()), "") << when;
    };
    TColorDialog::ExecuteHook = [](TColorDialog& d) {
      d.Color = d.Color == RGBColor(1, 2, 3) ? RGBColor(3, 2, 1) : RGBColor(1, 2, 3);
      return true;
    };
    TZQVFontDlg1::ExecuteHook = [](TZQVFontDlg1& d) {
      d.Font.SetSize(d.Font.Size() + 3);
      d.OKBtn->click();
      return true;
    };
    TextFontDialogHook = [](TFont& f) {
      f.SetSize(f.Size() + 3);
      return true;
    };
    for (const TCommand& row : form->Commands->Rows()) {
      for (QAction* a : row.Actions) {
        if (index++ % Parts != part) continue;
        // Exit ends the window the test works on.
        if (row.Name == "Exit1") continue;
        const std::string item =
            a->objectName().isEmpty() ? row.Name + "/" + a->text().toStdString() : a->objectName().toStdString();
        SCOPED_TRACE(item + " in state " + StateName(state));
        Build(state);
        if (HasFatalFailure()) return;
        accept = true;
        rec->DefaultAnswer = mrYes;
        OpenMenusOf(a);
        if (!a->isVisible() || !a->isEnabled() || (row.Enabled && !row.Enabled(*form))) {
          accept = false;
          continue;
        }
        const auto before = DocumentPayloadOfPage(*form, folder);
        ASSERT_NE(before, nullptr);
        if (!std::exchange(fileCheckedBefore, true)) sameAsFile(before.get(), "before the first row");
        ++triggered;
        a->trigger();
        Settle();
        accept = false;
        rec->DefaultAnswer = mrCancel;
        ASSERT_TRUE(form->isVisible()) << "the window closed";
        const auto after = DocumentPayloadOfPage(*form, folder);
        const std::string changed = DocumentDifference(before.get(), after.get());
        // Nothing the page saves changed: the mark stays as the save left it.
        if (changed.empty()) {
          if (form->Modified) faults.push_back(item + ": marked without a change of the saved document");
          continue;
        }
        if (!std::exchange(fileCheckedAfter, true)) sameAsFile(after.get(), "after the first row that changed it");
        if (!(row.Changes & ccPage)) faults.push_back(item + ": changed the saved document (" + changed + ") unclassed");
        // A new page (New, Open, Close, a recent file) is the saved state itself.
        const std::string why = row.NoUndo ? row.NoUndo : "";
        const bool newPage = why.find("new page") != std::string::npos ||
                             why.find("replaces the page") != std::string::npos ||
                             why.find("page is closed") != std::string::npos;
        if (!form->Modified && !newPage)
          faults.push_back(item + ": changed the saved document (" + changed + ") unmarked");
      }
    }
    TColorDialog::ExecuteHook = nullptr;
    TZQVFontDlg1::ExecuteHook = nullptr;
    std::ostringstream list;
    for (const std::string& f : faults) list << "\n  " << f;
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:" << list.str();
    EXPECT_GT(triggered, 20);
    RecordProperty("triggered", triggered);
  }
};

}  // namespace

TEST_F(CommandTableTest, EveryRowHasItsItemAndEveryItemItsRow) {
  ASSERT_TRUE(form->Commands);
  std::ostringstream list;
  for (const std::string& f : form->Commands->Faults()) list << "\n  " << f;
  EXPECT_TRUE(form->Commands->Faults().empty()) << list.str();
  // The rows the older wiring missed are there, on items of their menus.
  for (const char* name : {"Measure1", "Select1", "DrawShapeTicks1", "ToggleOnOff1", "Toggles1", "DimensionFont1",
                           "DimensionFont2", "DimensionFont3", "Shortcuts1", "Gettingstarted1", "Copy3", "InPixels1",
                           "Undo_", "TextOnly1", "Pictures4", "Pastes4", "RefreshLines1", "All1"}) {
    const TCommand* row = form->Commands->Find(name);
    ASSERT_NE(row, nullptr) << name;
    EXPECT_FALSE(row->Actions.empty()) << name;
  }
  EXPECT_EQ(form->Commands->Find("Select1")->Actions.front()->shortcut(), QKeySequence("Ctrl+E"));
  EXPECT_EQ(form->Commands->Find("ToggleOnOff1")->Actions.front()->shortcut(), QKeySequence("Ctrl+L"));
  EXPECT_EQ(form->Commands->Find("Toggles1")->Actions.front()->shortcut(), QKeySequence("Ctrl+Z"));
}

TEST_F(CommandTableTest, TheStatusBarPopupCopiesAllSixPanels) {
  for (int i = 0; i < 6; ++i) form->SetPanelText(i, QString("panel %1").arg(i));
  form->findChild<QAction*>("Copy3")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "panel 0\r\npanel 1\r\npanel 2\r\npanel 3\r\npanel 4\r\npanel 5\r\n");
  auto* popup = form->findChild<QMenu*>("StatBarPopup");
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->actions().contains(form->InPixels1));
}

TEST_F(CommandTableTest, TheSelectionPopupEnablesItsItemsByTheSelection) {
  // Nothing selected: the shape items, Copy and the picture items are disabled.
  SelectionRect = TRect();
  SelectionRectShown = false;
  emit form->PopupMenu2->aboutToShow();
  for (const char* name :
       {"CutSelectedShapes1", "CopySelectedFigures1", "DeleteSelectedShapes1", "RemoveSelectedShapes1",
        "BringShapestoFront1", "SendShapestoBack1", "Transforms2", "ConverttoMultiline1", "ConverttoImageObject3",
        "LoadPicture", "PastePicture", "CopySelection1"})
    EXPECT_FALSE(form->findChild<QAction*>(name)->isEnabled()) << name;
  // A valid rubber band: Load Picture and Convert to Image Object.
  SelectionRect = TRect(10, 10, 80, 60);
  SelectionRectShown = true;
  emit form->PopupMenu2->aboutToShow();
  EXPECT_TRUE(form->findChild<QAction*>("LoadPicture")->isEnabled());
  EXPECT_TRUE(form->findChild<QAction*>("ConverttoImageObject3")->isEnabled());
  EXPECT_FALSE(form->findChild<QAction*>("DeleteSelectedShapes1")->isEnabled());
}

// Each state in five parts of the table, so that each test stays within its time.
struct CommandTableInState : CommandTableTest, ::testing::WithParamInterface<std::tuple<State, int>> {};

TEST_P(CommandTableInState, EveryRowThroughItsItem) { RunState(std::get<0>(GetParam()), std::get<1>(GetParam())); }

INSTANTIATE_TEST_SUITE_P(States, CommandTableInState,
                         ::testing::Combine(::testing::Values(State::Empty, State::Text, State::Figures,
                                                              State::SelectedFigures, State::Images, State::Zoomed,
                                                              State::Scrolled),
                                            ::testing::Range(0, Parts)),
                         [](const ::testing::TestParamInfo<std::tuple<State, int>>& i) {
                           return StateName(std::get<0>(i.param)) + "_Part" + std::to_string(std::get<1>(i.param));
                         });

// Each state in five parts of the table, measured.
struct CommandTableMeasured : CommandTableTest, ::testing::WithParamInterface<std::tuple<State, int>> {};

TEST_P(CommandTableMeasured, EveryRowThatChangesTheSavedDocumentIsAPageChangeThatMarks) {
  MeasureState(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(States, CommandTableMeasured,
                         ::testing::Combine(::testing::Values(State::Text, State::SelectedFigures, State::Images),
                                            ::testing::Range(0, Parts)),
                         [](const ::testing::TestParamInfo<std::tuple<State, int>>& i) {
                           return StateName(std::get<0>(i.param)) + "_Part" + std::to_string(std::get<1>(i.param));
                         });

TEST_F(CommandTableTest, HelpShortcutsAndGettingStartedOpenTheirTopics) {
  QDir().mkpath(QString::fromStdString(AppDir() + "help"));
  for (const char* page : {"375.html", "1030.html", "index.html"}) {
    QFile f(QString::fromStdString(AppDir() + "help/" + page));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  std::vector<QString> opened;
  OpenUrlHook = [&](const QUrl& url) {
    opened.push_back(url.fileName());
    return true;
  };
  form->findChild<QAction*>("Shortcuts1")->trigger();
  form->findChild<QAction*>("Gettingstarted1")->trigger();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], "375.html");
  EXPECT_EQ(opened[1], "1030.html");
  // Both are on the Help menu.
  EXPECT_TRUE(form->Help2->actions().contains(form->findChild<QAction*>("Shortcuts1")));
  EXPECT_TRUE(form->Help2->actions().contains(form->findChild<QAction*>("Gettingstarted1")));
}

TEST_F(CommandTableTest, OpeningTheSnappingAndZoomInSubmenusShowsTheEngineState) {
  auto* snapping = form->findChild<QMenu*>("ToggleLineSnapping1");
  ASSERT_NE(snapping, nullptr);
  EXPECT_TRUE(snapping->actions().contains(form->ToggleOnOff1));
  EXPECT_TRUE(snapping->actions().contains(form->ScanGrids1));
  for (bool scan : {true, false}) {
    Figures->ScanGrids = scan;
    form->ScanGrids1->setChecked(!scan);
    emit snapping->aboutToShow();
    EXPECT_EQ(form->ScanGrids1->isChecked(), scan);
  }
  for (QAction* z : {form->Z9, form->Z10, form->Z11, form->Z12}) z->setEnabled(false);
  emit form->ZoomIn1->menu()->aboutToShow();
  for (QAction* z : {form->Z9, form->Z10, form->Z11, form->Z12}) EXPECT_TRUE(z->isEnabled());
}

TEST_F(CommandTableTest, TheDimensionFontItemsOpenTheFontDialogFromEachMenu) {
  // Format, Settings and the shape pop-up's Shape Attributes.
  const std::pair<const char*, const char*> places[] = {
      {"DimensionFont1", "Format1"}, {"DimensionFont2", "Setup1"}, {"DimensionFont3", "ShapeAttributes1"}};
  for (const auto& [item, menu] : places) {
    SCOPED_TRACE(item);
    QAction* a = form->findChild<QAction*>(item);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(form->findChild<QMenu*>(menu)->actions().contains(a));
    const int ran = form->Commands->Find(item)->Ran;
    bool shown = false;
    QTimer::singleShot(0, [&] {
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        shown = true;
        d->reject();
      }
    });
    a->trigger();
    EXPECT_EQ(form->Commands->Find(item)->Ran, ran + 1);
    EXPECT_TRUE(shown) << "no font dialog";
    EXPECT_FALSE(form->Modified);
  }
}
