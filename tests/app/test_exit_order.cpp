// File > Exit and the main window's close box with every window that holds work open: the page
// (a drawn rectangle), the Macro Text window (a changed macro), the custom palette dialog (a
// button applied, not saved) and Pen and Brush (a colour picked, not applied). Every window is
// asked before anything closes, in one order; Cancel at any question leaves every window, the
// page and the files as they were; Yes applies Pen and Brush's change as one undo step before the
// page is saved, and saves the page, the macros and the buttons; No closes and keeps nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSessionManager>
#include <QTest>
#include <functional>
#include <memory>

#include "app/main_window_custom_palette.h"
#include "app/main_window_fixture.h"
#include "codecs/compress.h"
#include "dialogs/define_font_dialog.h"
#include "dialogs/macro_line_controls.h"
#include "dialogs/macro_text_window.h"
#include "dialogs/pen_brush_dialog.h"
#include "helpers/speed_button.h"
#include "page/document_format.h"
#include "page/macro_list.h"
#include "platform/ini_file.h"

namespace {

// The questions of the windows that hold work, in the order the end of the run asks them.
const std::string PenBrushQuestion = "Apply changes?";
const std::string PageQuestion = "Save Changes to untitled ?";
const std::string MacroQuestion = "Save changes";
const std::string PaletteQuestion = "Save changes ?";
const std::string DefaultsQuestion = "Do you want to save changes to application defaults";

// A recorder that runs a check at every question, before it is answered.
class TQuestionWatch : public TMessageRecorder {
public:
  std::function<void(const std::string&)> OnQuestion;
  TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx) override {
    if (OnQuestion) OnQuestion(text);
    return TMessageRecorder::MessageDlg(text, type, buttons, helpCtx);
  }
};

std::vector<uint8_t> EngineShapes() {
  TMemoryStream m;
  Figures->SaveToStream(m);
  return m.Data;
}

// The shapes of a document on disk, read with the document reader alone.
std::vector<uint8_t> ShapesOnDisk(const std::string& name) {
  TCompress compress;
  auto d = std::make_unique<TDocument>();
  EXPECT_EQ(ReadDocumentBytes(ReadWholeFile(name), compress, *d).Status, TDocReadStatus::Ok) << name;
  return d->Shapes;
}

struct ExitOrder : StartedWindowFixture {
  TQuestionWatch watch;
  TMessageService* previous = nullptr;
  std::string pageFile, macroFile;
  std::vector<uint8_t> shapesBefore;
  std::string caption5;  // custom button 5 as the palette dialog left it
  std::vector<std::string> closedAtAQuestion;

  void SetUp() override {
    StartedWindowFixture::SetUp();
    previous = SetMessageService(&watch);
    pageFile = AppDir() + "exit-page.zqv";
    macroFile = ProgramFile("Macros.zqm");  // the window's default file, which a Yes saves to
    // The default macro file is missing: its open dialog is cancelled; a save gets macroFile.
    MacroFileDialogHook = [this](bool save, const std::string&, const std::string&) {
      return save ? macroFile : std::string();
    };
    DocumentDialogHook = [this](const std::string&, const std::string&) { return pageFile; };
    form->show();
    // At every question, every window that holds work is still open.
    watch.OnQuestion = [this](const std::string& text) {
      const std::string closed = ClosedWindows();
      if (!closed.empty()) closedAtAQuestion.push_back(text + ": " + closed);
    };
  }
  void TearDown() override {
    SetMessageService(previous);
    if (MacroText1) {
      MacroText1->List->SetModified(false);
      MacroText1->Modified = false;
      delete MacroText1;
    }
    MacroFileDialogHook = nullptr;
    StartedWindowFixture::TearDown();
  }

  // Work in every window, each through its own door.
  void OpenEveryWindowWithWork() {
    // A rectangle drawn with the mouse, selected with a rubber band.
    DrawRectangleOnPage(form, 100, 100, 300, 200);
    ASSERT_EQ(Figures->Count(), 1);
    ASSERT_TRUE(form->Modified);
    SelectTheRectangle();
    shapesBefore = EngineShapes();
    // The Macro Text window with a line's spacing changed.
    form->findChild<QAction*>("WriteMacros2")->trigger();
    ASSERT_NE(MacroText1, nullptr);
    MacroText1->List->GetLine(0)->SpinEdit->setValue(3);
    ASSERT_TRUE(MacroText1->List->Modified());
    // The custom palette dialog (a right click on button 5) with a new caption applied.
    TCustButPanel* button = form->CustomButton(5);
    button->OnRightClick(button);
    ASSERT_TRUE(DefineFontDg->isVisible());
    DefineFontDg->Character->setText("xy");
    DefineFontDg->Apply1->click();
    ASSERT_TRUE(DefineFontDg->AnyModified());
    caption5 = form->CustomButton(5)->Caption();
    // Pen and Brush with a pen colour picked in its grid and not applied.
    form->findChild<QAction*>("PenandBrushAttributes1")->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(ColorDlg->isVisible());
    ColorDlg->GridMouseDown(ColorDlg->CellRect(249).center());
    ColorDlg->GridMouseUp(Qt::LeftButton);
    ASSERT_NE(ChangedAttributes, 0u);
    watch.Clear();
  }

  void SelectTheRectangle() {
    SelectionRect = TRect(50, 50, 350, 250);
    SelectionRectShown = true;
    Figures->SelectInRect(SelectionRect);
    ASSERT_TRUE(Figures->HasSelection());
  }

  // The windows with work that are no longer open, by name ("" when all are).
  std::string ClosedWindows() {
    std::string closed;
    if (form->Closed || !form->isVisible() || !Figures) closed += " page";
    if (!MacroText1 || !MacroText1->isVisible()) closed += " macros";
    if (!DefineFontDg || !DefineFontDg->isVisible()) closed += " palette";
    if (!ColorDlg || !ColorDlg->isVisible()) closed += " pen-and-brush";
    return closed;
  }

  void Exit(bool closeBox) {
    if (closeBox)
      form->close();
    else
      form->findChild<QAction*>("Exit1")->trigger();
    QApplication::processEvents();
  }
};

TEST_F(ExitOrder, CancelAtAnyQuestionLeavesEveryWindowThePageAndTheFilesAsTheyWere) {
  OpenEveryWindowWithWork();
  const int undoSteps = form->UndoState.UndoKindCount;
  const struct {
    const char* name;
    std::vector<int> answers;
  } cases[] = {
      {"Cancel at the page", {mrNo, mrCancel}},
      {"Cancel at the macros", {mrNo, mrNo, mrCancel}},
      {"Cancel at the palette", {mrNo, mrNo, mrNo, mrCancel}},
      {"Cancel at the application defaults", {mrNo, mrNo, mrNo, mrNo, mrCancel}},
  };
  const std::vector<std::string> order = {PenBrushQuestion, PageQuestion, MacroQuestion, PaletteQuestion,
                                          DefaultsQuestion};
  for (const bool closeBox : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (closeBox ? " (close box)" : " (File > Exit)"));
      watch.Clear();
      for (int a : c.answers) watch.Answer(a);
      Exit(closeBox);
      // Asked in order, up to the Cancel, and nothing closed meanwhile or after.
      EXPECT_EQ(watch.Texts(), std::vector<std::string>(order.begin(), order.begin() + long(c.answers.size())));
      EXPECT_EQ(closedAtAQuestion, std::vector<std::string>{});
      EXPECT_EQ(ClosedWindows(), "");
      // Every window's work is still there, unsaved.
      EXPECT_EQ(EngineShapes(), shapesBefore);
      EXPECT_TRUE(form->Modified);
      EXPECT_EQ(form->UndoState.UndoKindCount, undoSteps);
      EXPECT_TRUE(MacroText1 && MacroText1->List->Modified());
      EXPECT_TRUE(DefineFontDg->AnyModified());
      EXPECT_EQ(form->CustomButton(5)->Caption(), caption5) << "the palette's No acts only when it closes";
      EXPECT_NE(ChangedAttributes, 0u);
      EXPECT_FALSE(FileExists(pageFile));
      EXPECT_FALSE(FileExists(macroFile));
      EXPECT_FALSE(FileExists(ProgramFile("Buttons.Ini")));
    }
  // A later send from the Macro Text window still reaches a page that is there.
  EXPECT_NE(Figures, nullptr);
}

TEST_F(ExitOrder, YesAppliesPenAndBrushBeforeThePageIsSavedAndSavesEveryWindowsWork) {
  OpenEveryWindowWithWork();
  const int undoSteps = form->UndoState.UndoKindCount;
  // Yes in Pen and Brush and Cancel at the page: the change is on the page as one undo step, and
  // every window stays.
  watch.Answer(mrYes);
  watch.Answer(mrCancel);
  Exit(false);
  EXPECT_EQ(watch.Texts(), (std::vector<std::string>{PenBrushQuestion, PageQuestion}));
  EXPECT_EQ(ClosedWindows(), "");
  const std::vector<uint8_t> applied = EngineShapes();
  EXPECT_NE(applied, shapesBefore);
  EXPECT_EQ(ChangedAttributes, 0u);
  EXPECT_EQ(form->UndoState.UndoKindCount, undoSteps + 1);
  // Edit > Undo > Last (the toolbar is disabled while the palette dialog is open).
  QAction* undoLast = form->findChild<QAction*>("UndoLast1");
  OpenMenusOf(undoLast);
  ASSERT_TRUE(undoLast->isEnabled());
  undoLast->trigger();
  EXPECT_EQ(form->UndoState.UndoKindCount, undoSteps);
  EXPECT_EQ(EngineShapes(), shapesBefore) << "one undo gives back exactly the page before the change";
  // The rectangle selected and the colour picked again, then Yes everywhere.
  SelectTheRectangle();
  ColorDlg->GridMouseDown(ColorDlg->CellRect(249).center());
  ColorDlg->GridMouseUp(Qt::LeftButton);
  ASSERT_NE(ChangedAttributes, 0u);
  watch.Clear();
  std::vector<uint8_t> atThePageQuestion;
  watch.OnQuestion = [&](const std::string& text) {
    if (!ClosedWindows().empty()) closedAtAQuestion.push_back(text + ":" + ClosedWindows());
    if (text == PageQuestion) atThePageQuestion = EngineShapes();
  };
  for (int i = 0; i < 5; ++i) watch.Answer(mrYes);
  Exit(true);
  EXPECT_EQ(watch.Texts(),
            (std::vector<std::string>{PenBrushQuestion, PageQuestion, MacroQuestion, PaletteQuestion, DefaultsQuestion}));
  EXPECT_EQ(closedAtAQuestion, std::vector<std::string>{});
  EXPECT_EQ(atThePageQuestion, applied);
  EXPECT_TRUE(form->Closed);
  EXPECT_EQ(Figures, nullptr);
  EXPECT_TRUE(MacroText1 == nullptr || !MacroText1->isVisible());
  EXPECT_FALSE(DefineFontDg->isVisible());
  EXPECT_FALSE(ColorDlg->isVisible());
  // What each Yes wrote, read back by readers of their own.
  EXPECT_EQ(ShapesOnDisk(pageFile), applied) << "the page saved holds Pen and Brush's change";
  ASSERT_TRUE(FileExists(macroFile));
  TMacroList macros;
  TCompress compress;
  EXPECT_EQ(ReadMacroFileBytes(ReadWholeFile(macroFile), compress, macros).Status, TMacroReadStatus::Ok);
  EXPECT_EQ(macros.Lines[0].Spacing, 3);
  TMemIniFile buttons(ProgramFile("Buttons.Ini"));
  EXPECT_EQ(buttons.ReadString("0-CustBut5", "Caption", ""), "xy");
  EXPECT_TRUE(FileExists(PageIniName));
}

TEST_F(ExitOrder, NoToEveryQuestionClosesEveryWindowAndKeepsNothing) {
  OpenEveryWindowWithWork();
  for (int i = 0; i < 5; ++i) watch.Answer(mrNo);
  Exit(false);
  EXPECT_EQ(watch.Texts(),
            (std::vector<std::string>{PenBrushQuestion, PageQuestion, MacroQuestion, PaletteQuestion, DefaultsQuestion}));
  EXPECT_EQ(closedAtAQuestion, std::vector<std::string>{});
  EXPECT_TRUE(form->Closed);
  EXPECT_TRUE(MacroText1 == nullptr || !MacroText1->isVisible());
  EXPECT_FALSE(DefineFontDg->isVisible());
  EXPECT_FALSE(ColorDlg->isVisible());
  EXPECT_NE(form->CustomButton(5)->Caption(), "xy") << "No puts the buttons back from the stored set";
  EXPECT_FALSE(FileExists(pageFile));
  EXPECT_FALSE(FileExists(macroFile));
  EXPECT_FALSE(FileExists(ProgramFile("Buttons.Ini")));
}

// The custom palette's answer at File > Exit holds for Buttons.Ini whatever the application
// defaults' answer after it: No keeps the file as it was saved (the defaults' Yes writes the
// buttons with the refused edit taken back), Yes saves the edit, Cancel writes nothing and keeps
// the edit in the open dialog.
TEST_F(ExitOrder, ThePalettesAnswerHoldsForTheButtonsFileWhateverTheDefaultsAnswer) {
  const auto applyCaption = [&](const char* caption) {
    TCustButPanel* button = form->CustomButton(5);
    button->OnRightClick(button);
    ASSERT_TRUE(DefineFontDg->isVisible());
    DefineFontDg->Character->setText(caption);
    DefineFontDg->Apply1->click();
    ASSERT_TRUE(DefineFontDg->AnyModified());
  };
  // A set saved before: button 5 as "ab", saved by the palette's own close question.
  applyCaption("ab");
  watch.Answer(mrYes);
  DefineFontDg->close();
  ASSERT_FALSE(DefineFontDg->isVisible());
  const std::string buttonsFile = ProgramFile("Buttons.Ini");
  const std::vector<uint8_t> saved = ReadWholeFile(buttonsFile);
  ASSERT_EQ(TMemIniFile(buttonsFile).ReadString("0-CustBut5", "Caption", ""), "ab");
  const struct {
    int palette, defaults;
    const char* caption;  // button 5 in the file after, "" when the file is as it was saved
  } cases[] = {
      {mrNo, mrYes, ""}, {mrNo, mrNo, ""}, {mrYes, mrYes, "xy"}, {mrYes, mrNo, "xy"}, {mrCancel, 0, ""},
      {EscapeAnswer, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("palette " + std::to_string(c.palette) + ", defaults " + std::to_string(c.defaults));
    WriteFileAtomically(buttonsFile, reinterpret_cast<const char*>(saved.data()), saved.size());
    if (form->Closed) {
      FreeStartupWindows();
      form = CreateStartupWindows();
      form->show();
    }
    applyCaption("xy");
    watch.Clear();
    watch.Answer(c.palette);
    if (c.defaults) watch.Answer(c.defaults);
    Exit(false);
    const std::vector<std::string> asked =
        c.defaults ? std::vector<std::string>{PaletteQuestion, DefaultsQuestion} : std::vector<std::string>{PaletteQuestion};
    EXPECT_EQ(watch.Texts(), asked);
    if (*c.caption)
      EXPECT_EQ(TMemIniFile(buttonsFile).ReadString("0-CustBut5", "Caption", ""), c.caption);
    else
      EXPECT_EQ(ReadWholeFile(buttonsFile), saved) << "Buttons.Ini as it was saved";
    if (!c.defaults) {
      // Nothing closed: the edit is still in the dialog and on the button.
      EXPECT_FALSE(form->Closed);
      EXPECT_TRUE(DefineFontDg->isVisible());
      EXPECT_EQ(form->CustomButton(5)->Caption(), "xy");
      watch.Answer(mrNo);
      DefineFontDg->close();
      ASSERT_FALSE(DefineFontDg->isVisible());
    } else {
      EXPECT_TRUE(form->Closed);
    }
  }
}

// The end of the session asks the windows only when the session manager lets the program ask (a
// session manager that does is not there in a test): without that leave nothing waits for an
// answer and every window stays as it was.
TEST_F(ExitOrder, TheEndOfTheSessionAsksNothingWithoutTheSessionManagersLeave) {
  OpenEveryWindowWithWork();
  auto* manager = qApp->findChild<QSessionManager*>();
  ASSERT_NE(manager, nullptr);
  ASSERT_FALSE(manager->allowsInteraction());
  emit qApp->commitDataRequest(*manager);
  EXPECT_EQ(watch.Texts(), std::vector<std::string>{});
  EXPECT_EQ(ClosedWindows(), "");
  EXPECT_EQ(EngineShapes(), shapesBefore);
  EXPECT_TRUE(MacroText1->List->Modified());
  EXPECT_TRUE(DefineFontDg->AnyModified());
  EXPECT_NE(ChangedAttributes, 0u);
}

}  // namespace
