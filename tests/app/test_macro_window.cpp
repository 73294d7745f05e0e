// The macro text window on the real main window: a selection imported into a macro and sent back
// at the caret, check boxes clicked plainly and with Ctrl, the checked range sent by Edit > Paste
// Macro, plain and padded sending, sending at the page's cell limit, macro files that are
// damaged, and the object editor's way of changing the picture and paste tables.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>

#include "app/main_window_fixture.h"
#include "app/window_hosts.h"
#include "codecs/compress.h"
#include "dialogs/macro_line_controls.h"
#include "dialogs/macro_text_window.h"
#include "dialogs/object_editor.h"
#include "helpers/num_spin_edit.h"
#include "helpers/page_surface.h"
#include "page/image_objects.h"
#include "page/macro_list.h"
#include "text_window_fixture.h"

namespace {

struct TCell {
  uint8_t Code;
  std::string Font;
  int Size;
  int32_t Offset;
  friend bool operator==(const TCell&, const TCell&) = default;
};

// An edit of the macros made as the user makes it, and whether it is still there.
struct TMacroEdit {
  const char* edit;
  std::function<void()> make;
  std::function<bool()> kept;
};

struct MacroWindowTest : TextPageTest {
  std::string dir;
  void SetUp() override {
    TextPageTest::SetUp();
    dir = AppDir();
    // The default macro file is missing: the window says so and the open dialog is cancelled.
    MacroFileDialogHook = [](bool, const std::string&, const std::string&) { return std::string(); };
    form->WriteMacros1Click(nullptr);
    ASSERT_NE(MacroText1, nullptr);
    rec->Clear();
  }
  void TearDown() override {
    if (MacroText1) {
      MacroText1->List->SetModified(false);
      MacroText1->Modified = false;
      delete MacroText1;
    }
    MacroFileDialogHook = nullptr;
    TextPageTest::TearDown();
  }
  std::vector<TCell> Read(int first, int count) {
    std::vector<TCell> cells;
    for (int i = first; i < first + count; ++i)
      cells.push_back({form->CharCodes[i], form->CharFonts[i]->Name, form->CharFonts[i]->Size(), form->CharOffsets[i]});
    return cells;
  }
  // "ab2cd", a line break, "ef": the 2 raised in a smaller font, the e in Symbol.
  void TypeFormula() {
    Type("ab2cd\nef");
    form->CharOffsets[3] = -10;
    form->CharFonts[3]->SetSize(8);
    form->CharFonts[7]->Name = "Symbol";
    form->CharOffsets[8] = 3;
  }
  void ImportIntoLine1(int first, int end) {
    form->SelStart = first;
    form->SelEnd = end;
    MacroText1->List->CurrentLine = 1;
    MacroText1->ImportSelection();
    MacroText1->List->SetSpacing(0, 0);
  }
  // The close question before command drops unsaved macros: Cancel keeps them, No lets them go.
  void CancelKeepsNoLetsGo(QAction* command, const std::function<bool()>& kept) {
    rec->Clear();
    rec->Answer(mrCancel);
    command->trigger();
    ASSERT_EQ(rec->Texts().size(), 1u);
    EXPECT_EQ(rec->Texts()[0], "Save changes");
    EXPECT_TRUE(kept());
    rec->Clear();
    rec->Answer(mrNo);
    command->trigger();
    EXPECT_EQ(rec->Texts().size(), 1u);
    EXPECT_FALSE(kept());
  }
  void ClearPage() {
    ArrangePage([&] { form->ClearTextBuffers(); });
    form->SelStart = form->SelEnd = 0;
  }
  // A click on a line's check box (1-based), as the user makes it; the window finishes the click
  // before the next one.
  void ClickCheck(int line, Qt::KeyboardModifiers modifiers = {}) {
    TZQVCheckEdit* l = MacroText1->List->GetLine(line - 1);
    QTest::mouseClick(l->CheckBox, Qt::LeftButton, modifiers, l->CheckBox->rect().center());
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  std::vector<int> CheckedLines() {
    std::vector<int> lines;
    for (int n = 0; n < MacroText1->List->LineCount(); ++n)
      if (MacroText1->List->IsChecked(n)) lines.push_back(n + 1);
    return lines;
  }
  // Edit > Paste Macro, as the user reaches it.
  QAction* PasteMacro() {
    QAction* a = form->findChild<QAction*>("PasteMacro1");
    EXPECT_NE(a, nullptr);
    if (a) OpenMenusOf(a);
    return a;
  }
  void SetMacro(int line, const std::string& chars, int spacing) {
    MacroText1->List->ClearLine(line - 1);
    for (size_t i = 0; i < std::max<size_t>(chars.size(), 2); ++i)
      MacroText1->List->SetChar(line - 1, int(i), uint8_t(i >= chars.size() || chars[i] == '|' ? 0 : chars[i]));
    MacroText1->List->SetSpacing(line - 1, spacing);
  }
  int LineBreaks() {
    int n = 0;
    for (int i = 1; i <= form->LastTextCell(); ++i) n += form->CharCodes[size_t(i)] == 0;
    return n;
  }
};

TEST_F(MacroWindowTest, AnImportedSelectionSentAtTheCaretGivesBackTheSameCells) {
  TypeFormula();
  const std::vector<TCell> typed = Read(1, 8);
  ImportIntoLine1(1, 9);
  EXPECT_EQ(MacroText1->List->GetLine(0)->Edit->DescriptionBytes(),
            "ab2cd\xAC"
            "ef");
  ClearPage();
  const int undoBefore = TextUndoCount;
  MacroText1->SendToEditor(nullptr);
  EXPECT_EQ(Read(1, 8), typed);
  EXPECT_EQ(form->CurrentI, 9);
  EXPECT_EQ(TextUndoCount, undoBefore + 1) << "one snapshot for the whole send";
  EXPECT_FALSE(form->TextBurst);
  EXPECT_TRUE(form->Modified);
  EXPECT_TRUE(rec->Texts().empty());

  // Sent again further right, the second line starts under the first character.
  ClearPage();
  Type("xxxxxxxxxx");
  const int x0 = form->CharPositions[form->CurrentI].X;
  MacroText1->SendToEditor(nullptr);
  const int e = form->CurrentI - 2;  // the last two cells sent are e and f
  EXPECT_EQ(form->CharCodes[e], 'e');
  EXPECT_GE(form->CharPositions[e].X, x0);
  EXPECT_LT(form->CharPositions[e].X, x0 + 12);
  EXPECT_EQ(form->CharFonts[e]->Name, "Symbol");
  EXPECT_EQ(form->CharOffsets[e + 1], 3);
}

TEST_F(MacroWindowTest, SendingPastTheCellLimitStopsWithOneMessageAndKeepsThePage) {
  // The page nearly full: lines of 40 characters.
  ClearPage();
  for (int i = 1; i <= 4085; ++i) form->CharCodes[i] = i % 41 == 0 ? 0 : uint8_t('a' + i % 26);
  form->LayoutTextCells();
  form->CurrentI = 1;
  const std::vector<uint8_t> before(form->CharCodes.begin() + 1, form->CharCodes.begin() + 4086);
  for (int i = 0; i < 20; ++i) MacroText1->List->SetChar(0, i, uint8_t('A' + i));
  MacroText1->List->CurrentLine = 1;
  MacroText1->SendToEditor(nullptr);
  const std::vector<std::string> texts = rec->Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], kCellLimitMessage);
  const int sent = form->CurrentI - 1;
  EXPECT_GT(sent, 0);
  EXPECT_LT(sent, 20);
  for (int i = 0; i < sent; ++i) EXPECT_EQ(form->CharCodes[1 + i], 'A' + i);
  const std::vector<uint8_t> after(form->CharCodes.begin() + 1 + sent, form->CharCodes.begin() + 4086 + sent);
  EXPECT_EQ(after, before) << "every cell that was on the page is still there, in order";
}

TEST_F(MacroWindowTest, ALongSelectionIsTruncatedOnlyWhenTheUserAgrees) {
  ClearPage();
  for (int i = 1; i <= 152; ++i) form->CharCodes[size_t(i)] = 'q';
  form->LayoutTextCells();
  struct {
    int Answer;
    bool Imported;
  } cases[] = {{mrAbort, false}, {mrYes, true}};
  for (auto c : cases) {
    MacroText1->List->ClearLine(0);
    rec->Answer(c.Answer);
    ImportIntoLine1(1, 153);
    EXPECT_EQ(MacroText1->List->GetChar(0, 150), c.Imported ? 'q' : 0);
    EXPECT_EQ(form->SelEnd, c.Imported ? 152 : 153);
    ASSERT_FALSE(rec->Texts().empty());
    EXPECT_EQ(rec->Last().Text.rfind("The maximum number of characters fro macros is 151\r", 0), 0u);
    rec->Clear();
  }
  ImportIntoLine1(1, 152);  // 151 characters: no question
  EXPECT_TRUE(rec->Texts().empty());
}

TEST_F(MacroWindowTest, ADamagedMacroFileLeavesTheMacrosAndTheirFile) {
  Type("xy");
  ImportIntoLine1(1, 3);
  MacroText1->List->GetLine(0)->Edit->SetDescriptionBytes("kept");
  const std::string good = dir + "good.zqm";
  ASSERT_TRUE(MacroText1->SaveMacroFile(good));

  // A container whose data are changed fails its checksum; a sound container around a cut stream
  // fails the stream check.
  std::vector<uint8_t> flipped = ReadWholeFile(good);
  flipped[flipped.size() / 2] ^= 0x55;
  TMemoryStream plain;
  MacroText1->List->SaveToStream(plain);
  plain.Data.resize(plain.Data.size() - 100);
  plain.SetPosition(0);
  TMemoryStream packed;
  TCompress compress;
  compress.CompressStream(packed, plain, cmLH5);
  struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
  } files[] = {{"flipped.zqm", flipped}, {"cut.zqm", packed.Data}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.Name);
    const std::string name = dir + f.Name;
    WriteFileAtomically(name, f.Bytes.data(), f.Bytes.size());
    MacroFileDialogHook = [name](bool, const std::string&, const std::string&) { return name; };
    rec->Clear();
    MacroText1->Open1Click();
    ASSERT_EQ(rec->Texts().size(), 1u);
    EXPECT_EQ(rec->Texts()[0], " A Problem occurred while trying to load the Macro Text file " + name + " , sorry :-(");
    EXPECT_EQ(MacroText1->CurrentFile, good);
    EXPECT_EQ(MacroText1->List->GetChar(0, 0), 'x');
    EXPECT_EQ(MacroText1->List->GetLine(0)->Edit->DescriptionBytes(), "kept");
    EXPECT_TRUE(FileExists(ChangeFileExt(name, ".bak")));
  }
  // The sound file reads back into a cleared window.
  MacroText1->New1Click();
  EXPECT_EQ(MacroText1->List->GetChar(0, 0), ' ');
  MacroFileDialogHook = [good](bool, const std::string&, const std::string&) { return good; };
  MacroText1->List->CurrentLine = 3;
  MacroText1->Open1Click();
  EXPECT_EQ(MacroText1->List->CurrentLine, 3) << "loading touches no line";
  EXPECT_EQ(MacroText1->List->GetChar(0, 1), 'y');
  EXPECT_EQ(MacroText1->List->GetLine(0)->Edit->DescriptionBytes(), "kept");
  EXPECT_EQ(MacroText1->List->GetSpacing(0), 0);
  EXPECT_FALSE(MacroText1->Modified);
}

TEST_F(MacroWindowTest, SendingWithNothingCheckedAndNoLineTouchedInsertsNothing) {
  ClearPage();
  MacroText1->List->SetChar(0, 0, 'z');
  MacroText1->List->CurrentLine = 0;
  const int undoBefore = TextUndoCount;
  MacroText1->SendToEditor(nullptr);
  EXPECT_EQ(form->CurrentI, 1);
  EXPECT_EQ(TextUndoCount, undoBefore);
  // Checked lines go in order; an unchecked line inside the range is skipped.
  for (int n : {0, 1, 2}) MacroText1->List->SetChar(n, 0, uint8_t('k' + n));
  for (int n : {0, 1, 2}) MacroText1->List->SetSpacing(n, 0);
  MacroText1->List->GetLine(0)->SetChecked(true);
  MacroText1->List->GetLine(2)->SetChecked(true);
  MacroText1->SendToEditor(nullptr);
  EXPECT_EQ(Cells(1, 4), "k m ");
}

TEST_F(MacroWindowTest, APastedPictureBecomesAnImageObjectAtTheCaretUpToTheLimit) {
  ClearPage();
  Type("abc");
  auto* data = new QMimeData;
  data->setImageData(QImage(30, 20, QImage::Format_RGB32));
  QApplication::clipboard()->setMimeData(data);
  const TPoint at = form->CaretPoint;
  form->PasteClipboardPicture(false);
  ASSERT_EQ(form->ImageCount, 1);
  // At the caret's column, at the caret or (when the caret is outside the visible page) in the
  // middle of what is visible.
  const TRect placed = form->ImageRecs[0].Rect.ToRect();
  EXPECT_EQ(placed.Left, at.X);
  EXPECT_EQ(placed.Width(), 30);
  EXPECT_EQ(placed.Height(), 20);
  ASSERT_NE(form->Images[0], nullptr);
  EXPECT_EQ(form->Images[0]->Picture.Graphic()->Width(), 30);
  form->ImageCount = MaxImageObjects;
  form->PasteClipboardPicture(false);
  EXPECT_EQ(rec->Last().Text, ImageLimitMessage);
  form->ImageCount = 1;
}

// ---- object editor

// Runs Fn once the modal window's own event loop runs (the window's show handler lets pending
// events run before that loop starts, when closing the window could not end it yet).
void WhenModal(std::function<void()> Fn) {
  QTimer::singleShot(0, [Fn] {
    if (QThread::currentThread()->loopLevel() == 0)
      WhenModal(Fn);
    else
      Fn();
  });
}

struct ObjectEditorTest : TextPageTest {
  TPictureRec Picture(int left) {
    TPictureRec p;
    // A real file: a missing picture would make the page ask for it at the next repaint.
    const std::string file = AppDir() + "p" + std::to_string(left) + ".png";
    QImage(30, 40, QImage::Format_RGB32).save(QString::fromStdString(file));
    p.SetName(file);
    p.Rect = TStoredRect::From(TRect(left, 20, left + 30, 60));
    return p;
  }
  // Two pictures (the second further left) on an unchanged document.
  void TwoPictures() {
    form->PictureCount = 2;
    Pictures[0] = Picture(100);
    Pictures[1] = Picture(10);
    form->Modified = false;
  }
};

TEST_F(ObjectEditorTest, EditsReachTheTablesOnlyThroughApplyAndTheCloseQuestion) {
  struct {
    bool Ok;
    int Answer;
    int Left;  // of picture 1 afterwards
    bool Modified;
  } cases[] = {{true, mrYes, 55, true}, {true, mrNo, 10, false}, {false, mrYes, 55, true}, {false, mrNo, 10, false}};
  for (auto c : cases) {
    SCOPED_TRACE(std::to_string(c.Ok) + "/" + std::to_string(c.Answer));
    TwoPictures();
    bool seen = false;
    WhenModal([&] {
      TObjectEditor* e = ObjectEditor;
      ASSERT_NE(e, nullptr);
      seen = true;
      EXPECT_EQ(e->picIndex->value(), 1) << "the last picture is shown";
      EXPECT_EQ(e->PicLeft1->AsInteger(), 10);
      e->PicLeft1->SetValue(55);
      e->PictureBoxLeft();
      EXPECT_EQ(Pictures[1].Rect.Left, 10) << "an edit alone stays in the window";
      EXPECT_TRUE(e->PicFlags[1].Changed);
      EXPECT_FALSE(e->UndoBtn->isEnabled());
      e->ApplyClick();
      EXPECT_EQ(Pictures[1].Rect.Left, 55);
      EXPECT_EQ(Pictures[1].Rect.Right, 85);
      EXPECT_EQ(e->UndoLabel->text(), "Changed");
      // Undo Changes puts the entry back; Apply again.
      e->UndoBtnClick();
      EXPECT_EQ(Pictures[1].Rect.Left, 10);
      e->PicLeft1->SetValue(55);
      e->ApplyClick();
      rec->Answer(c.Answer);
      if (c.Ok)
        e->OKBtn->click();
      else
        e->CancelBtn->click();
    });
    form->ObjectEditor1Click(nullptr);
    EXPECT_TRUE(seen);
    EXPECT_EQ(ObjectEditor, nullptr);
    EXPECT_EQ(Pictures[1].Rect.Left, c.Left);
    EXPECT_EQ(Pictures[0].Rect.Left, 100);
    EXPECT_EQ(form->Modified, c.Modified);
    EXPECT_EQ(rec->Last().Text, "The following pictures have changed: 1 Keep changes?");
    if (c.Modified) {
      // The kept changes are one step of the page's undo.
      form->Pictures2Click(nullptr);
      EXPECT_EQ(Pictures[1].Rect.Left, 10);
    }
    rec->Clear();
  }
}

}  // namespace

// File > Reopen: the file last saved under a name is the first Reopen item; chosen after New, it
// opens again with its macros and becomes the window's file.
TEST_F(MacroWindowTest, ReopenOpensTheFileSavedLastWithItsMacros) {
  Type("xy");
  ImportIntoLine1(1, 3);
  const auto saved = MacroText1->List->Data.Lines[0].Buffer.Chars;
  const std::string file = dir + "reopened.zqm";
  MacroFileDialogHook = [&](bool, const std::string&, const std::string&) { return file; };
  MacroText1->SaveAs1->trigger();
  MacroFileDialogHook = [](bool, const std::string&, const std::string&) { return std::string(); };
  ASSERT_TRUE(FileExists(file));
  MacroText1->New1->trigger();
  ASSERT_TRUE(MacroText1->List->Data.Lines[0].IsBlank());
  ASSERT_TRUE(MacroText1->CurrentFile.empty());
  emit MacroText1->File1->aboutToShow();
  EXPECT_EQ(MacroText1->N11->text().toStdString(), file);
  EXPECT_TRUE(MacroText1->N11->isVisible());
  MacroText1->N11->trigger();
  EXPECT_TRUE(rec->Texts().empty()) << rec->Texts()[0];
  EXPECT_EQ(MacroText1->CurrentFile, file);
  EXPECT_EQ(MacroText1->List->Data.Lines[0].Buffer.Chars, saved);
}

TEST_F(MacroWindowTest, ALineSpacingSetInItsSpinIsSentWithoutSavingFirst) {
  Type("xy");
  ImportIntoLine1(1, 3);
  QSpinBox* spin = MacroText1->List->GetLine(0)->SpinEdit;
  for (int spacing : {2, 0, 1}) {
    SCOPED_TRACE(spacing);
    ClearPage();
    spin->setValue(spacing);
    MacroText1->List->CurrentLine = 1;
    MacroText1->List->PopupItems[4]->trigger();  // Send to Editor
    EXPECT_EQ(Cells(1, 2), "xy");
    EXPECT_EQ(form->CurrentI, 3 + spacing) << "a line break for each line of spacing";
  }
}

TEST_F(MacroWindowTest, ReopenAsksBeforeUnsavedMacrosGo) {
  Type("xy");
  ImportIntoLine1(1, 3);
  const std::string saved = dir + "saved.zqm";
  MacroFileDialogHook = [saved](bool, const std::string&, const std::string&) { return saved; };
  ASSERT_TRUE(MacroText1->SaveAs1Click());
  QAction* reopen = nullptr;
  for (QAction* a : MacroText1->Reopen1->actions())
    if (a->text().toStdString() == saved) reopen = a;
  ASSERT_NE(reopen, nullptr);
  TZQVCheckEdit* line2 = MacroText1->List->GetLine(1);
  const TMacroEdit edits[] = {
      {"a description typed", [line2] { QTest::keyClicks(line2->Edit, "note"); },
       [line2] { return line2->Edit->text() == "note"; }},
      {"a spacing stepped", [line2] { line2->SpinEdit->stepUp(); }, [line2] { return line2->SpinEdit->value() != 0; }},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.edit);
    ASSERT_FALSE(MacroText1->List->Modified());
    line2->SpinEdit->setValue(0);
    e.make();
    ASSERT_TRUE(e.kept());
    // Cancel keeps the window as it is; No reads the file again.
    CancelKeepsNoLetsGo(reopen, e.kept);
    EXPECT_EQ(MacroText1->List->GetChar(0, 0), 'x');
  }
}

// File > New and File > Open ask before unsaved macros go, with a file or without one: Cancel
// keeps them, No lets them go.
TEST_F(MacroWindowTest, NewAndOpenAskBeforeUnsavedMacrosGo) {
  const std::string other = dir + "other.zqm";
  MacroFileDialogHook = [other](bool, const std::string&, const std::string&) { return other; };
  ASSERT_TRUE(MacroText1->SaveAs1Click());  // blank macros
  TZQVCheckEdit* line2 = MacroText1->List->GetLine(1);
  const TMacroEdit edits[] = {
      {"a macro imported before any file",
       [this] {
         MacroText1->New1->trigger();
         ClearPage();
         Type("xy");
         ImportIntoLine1(1, 3);
       },
       [this] { return MacroText1->List->GetChar(0, 0) == 'x'; }},
      {"a description typed into a file's macros",
       [this, line2] {
         MacroText1->Open1->trigger();
         QTest::keyClicks(line2->Edit, "note");
       },
       [line2] { return line2->Edit->text() == "note"; }},
  };
  for (const auto& e : edits)
    for (QAction* command : {MacroText1->New1, MacroText1->Open1}) {
      SCOPED_TRACE(e.edit + (" then " + command->objectName().toStdString()));
      e.make();
      ASSERT_TRUE(e.kept());
      CancelKeepsNoLetsGo(command, e.kept);
    }
}

// The check boxes as the user clicks them: a plain click leaves its line the only one checked, a
// Ctrl-click adds its line to the checked ones or takes it out; every click makes its line
// current. Edit > Paste Macro is offered while a line is checked.
TEST_F(MacroWindowTest, CtrlClicksCollectCheckedLinesAndAPlainClickKeepsOne) {
  const struct {
    int line;
    bool ctrl;
    std::vector<int> checked;
  } clicks[] = {{2, false, {2}}, {4, true, {2, 4}}, {7, true, {2, 4, 7}}, {4, true, {2, 7}},
                {5, false, {5}}, {9, true, {5, 9}}, {9, false, {}}};
  for (const auto& c : clicks) {
    SCOPED_TRACE("line " + std::to_string(c.line) + (c.ctrl ? " with Ctrl" : ""));
    ClickCheck(c.line, c.ctrl ? Qt::ControlModifier : Qt::NoModifier);
    EXPECT_EQ(CheckedLines(), c.checked);
    EXPECT_EQ(MacroText1->List->CurrentLine, c.line);
    QAction* paste = PasteMacro();
    ASSERT_NE(paste, nullptr);
    EXPECT_EQ(paste->isEnabled(), !c.checked.empty());
  }
}

// Edit > Paste Macro sends the lines from the first checked to the last checked: the unchecked
// lines between them are skipped, each line is followed by its spacing in line breaks, and the
// whole send is one text undo step that marks the document.
TEST_F(MacroWindowTest, PasteMacroSendsTheCheckedRangeAsOneUndoStep) {
  const struct {
    const char* label;
    std::vector<int> clicks;    // the first plain, the others with Ctrl
    std::vector<int> spacings;  // of lines 1 to 4
    std::string page;
  } cases[] = {
      {"one line", {2}, {0, 0, 0, 0}, "l"},
      {"a gap in the range", {1, 3}, {0, 0, 0, 0}, "km"},
      {"the whole range", {4, 1, 2, 3}, {0, 0, 0, 0}, "klmn"},
      {"spacings", {1, 3}, {2, 0, 1, 0}, "k||m|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ClearPage();
    for (int line = 1; line <= 4; ++line)
      SetMacro(line, std::string(1, char('j' + line)), c.spacings[size_t(line - 1)]);
    for (size_t i = 0; i < c.clicks.size(); ++i) ClickCheck(c.clicks[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
    form->Modified = false;
    const int undoBefore = TextUndoCount;
    const auto pageBefore = form->CharCodes;
    QAction* paste = PasteMacro();
    ASSERT_TRUE(paste && paste->isEnabled());
    paste->trigger();
    const int sent = int(c.page.size());
    EXPECT_EQ(Cells(1, sent), c.page);
    EXPECT_EQ(form->CurrentI, 1 + sent);
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(TextUndoCount, undoBefore + 1);
    QAction* undo = form->findChild<QAction*>("Text1");
    ASSERT_NE(undo, nullptr);
    OpenMenusOf(undo);
    undo->trigger();
    EXPECT_TRUE(form->CharCodes == pageBefore) << "one Undo takes the whole send back";
  }
}

// A macro of two parts ("ab", a break, "cd") sent at the end of a line of x's: plainly the second
// part goes onto a new line under the caret's starting column; padded, the caret moves down into
// the next line instead, and where that line is short it is padded out to the starting column with
// the invisible tab glyph and spaces; on the last line a line is made below it.
TEST_F(MacroWindowTest, PaddedSendingContinuesInTheNextLineUnderTheStartingColumn) {
  const struct {
    const char* label;
    bool padding;
    std::string next;  // the page's second line; empty: the x's are the last line
    int breaksAdded;
    bool padded;        // pad characters before the c
    bool straightDown;  // the c under the end of "ab", else near the starting column
  } cases[] = {
      {"plain", false, "yyyyyyyyyyyyyyyyyyyy", 1, true, false},
      {"padded into a long line", true, "yyyyyyyyyyyyyyyyyyyy", 0, false, true},
      {"padded into a short line", true, "yy", 0, true, false},
      {"padded on the last line", true, "", 1, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ClearPage();
    Type("xxxxxxxxxx");
    if (!c.next.empty()) {
      Type("\n" + c.next);
      Key(vk::Up);
      Key(vk::End);
    }
    ASSERT_EQ(form->CurrentI, 11);
    const int x0 = form->CharPositions[size_t(form->CurrentI)].X;
    const int firstLineY = form->CharPositions[1].Y;
    const int breaks = LineBreaks();
    SetMacro(1, "ab|cd", 0);
    if (MacroText1->UsePadding1->isChecked() != c.padding) MacroText1->UsePadding1->trigger();
    ClickCheck(1);
    PasteMacro()->trigger();
    EXPECT_EQ(LineBreaks(), breaks + c.breaksAdded);
    EXPECT_EQ(Cells(11, 12), "ab");
    EXPECT_EQ(form->CharPositions[11].Y, firstLineY);
    int cAt = -1;
    for (int i = 13; i <= form->LastTextCell(); ++i)
      if (form->CharCodes[size_t(i)] == 'c') cAt = i;
    ASSERT_GT(cAt, 0);
    EXPECT_EQ(form->CharCodes[size_t(cAt + 1)], 'd');
    EXPECT_GT(form->CharPositions[size_t(cAt)].Y, firstLineY) << "the second part is on the next line";
    // What stands before the c on its line: the line's own text, then pad characters.
    int first = cAt;
    while (first > 1 && form->CharCodes[size_t(first - 1)] != 0) --first;
    int pads = 0;
    for (int i = first; i < cAt; ++i) {
      const uint8_t code = form->CharCodes[size_t(i)];
      if (code == 185) {
        ++pads;
        EXPECT_EQ(form->CharFonts[size_t(i)]->Name, "ZQVSerif");
      } else if (code == ' ') {
        ++pads;
        EXPECT_EQ(form->CharFonts[size_t(i)]->Name, "Arial");
      } else {
        EXPECT_EQ(code, 'y');
      }
    }
    EXPECT_EQ(pads > 0, c.padded);
    const int cx = form->CharPositions[size_t(cAt)].X;
    if (c.straightDown)
      EXPECT_LE(std::abs(cx - (x0 + W(11) + W(12))), W(cAt - 1)) << "the caret went straight down";
    else if (c.padding)
      EXPECT_LT(std::abs(cx - x0), 12) << "padded out to the starting column";
    else
      EXPECT_TRUE(cx >= x0 && cx < x0 + 12) << "spaced out to the starting column";
    // The rest of the page is still there, in order.
    int ys = 0;
    for (int i = 1; i <= form->LastTextCell(); ++i) ys += form->CharCodes[size_t(i)] == 'y';
    EXPECT_EQ(ys, int(c.next.size()));
  }
}

// "Figure No: N has changed ..." comes when the index leaves a picture whose boxes were edited:
// its No leaves the entry as it was, so Escape and the close box of the question stay on that
// picture with the edit in its boxes; OK and Yes at the close then give the page the edit.
TEST_F(ObjectEditorTest, EscapeAtTheIndexQuestionStaysOnTheEditedPicture) {
  TwoPictures();
  bool seen = false;
  WhenModal([&] {
    TObjectEditor* e = ObjectEditor;
    ASSERT_NE(e, nullptr);
    seen = true;
    e->activateWindow();
    ASSERT_EQ(e->picIndex->value(), 1);
    e->PicLeft1->SetValue(55);
    e->PictureBoxLeft();
    ASSERT_TRUE(e->PicFlags[1].Changed);
    for (int i = 0; i < 2; ++i) {
      rec->Clear();
      rec->Answer(EscapeAnswer);
      QTest::keyClick(e->picIndex, Qt::Key_Down);
      EXPECT_EQ(rec->Texts(), std::vector<std::string>{"Figure No: 1 has changed, \rDo you wish to apply these changes "});
      EXPECT_TRUE(e->isVisible());
      EXPECT_EQ(e->picIndex->value(), 1);
      EXPECT_EQ(e->PicLeft1->AsInteger(), 55);
      EXPECT_TRUE(e->PicFlags[1].Changed);
      EXPECT_EQ(Pictures[1].Rect.Left, 10);
    }
    rec->Clear();
    rec->Answer(mrYes);
    e->OKBtn->click();
  });
  QAction* editor = form->findChild<QAction*>("ObjectEditor1");
  ASSERT_NE(editor, nullptr);
  OpenMenusOf(editor);
  editor->trigger();
  ASSERT_TRUE(seen);
  EXPECT_EQ(rec->Texts(), std::vector<std::string>{"The following pictures have changed: 1 Keep changes?"});
  EXPECT_EQ(Pictures[1].Rect.Left, 55);
  EXPECT_EQ(Pictures[0].Rect.Left, 100);
  EXPECT_TRUE(form->Modified);
}

// The object editor as the user reaches it: Edit > Object Editor, another picture chosen by its
// index, its four boxes typed into and left, then OK or Cancel and the close question: Yes gives
// that picture exactly the typed rectangle (applied or not: the close writes the boxes of the
// shown picture), leaves the other, marks the document and is one step that Undo takes back; No
// changes nothing.
TEST_F(ObjectEditorTest, TypedBoxesChangeOnlyThatPictureAndUndoTakesItBack) {
  const struct {
    const char* label;
    bool apply, ok;
    int answer;
    bool kept;
  } cases[] = {{"Apply, OK, Yes", true, true, mrYes, true},
               {"Apply, OK, No", true, true, mrNo, false},
               {"Cancel, Yes", false, false, mrYes, true},
               {"Cancel, No", false, false, mrNo, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TwoPictures();
    const TRect first = Pictures[0].Rect.ToRect(), second = Pictures[1].Rect.ToRect();
    bool seen = false;
    WhenModal([&] {
      TObjectEditor* e = ObjectEditor;
      ASSERT_NE(e, nullptr);
      seen = true;
      e->activateWindow();
      e->picIndex->setValue(0);
      ASSERT_EQ(e->PicLeft1->AsInteger(), 100);
      const std::pair<TNumSpinEdit*, const char*> typed[] = {
          {e->PicLeft1, "55"}, {e->PicTop1, "33"}, {e->PicWidth1, "44"}, {e->PicHeight1, "22"}};
      for (const auto& [box, text] : typed) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Tab);
      }
      EXPECT_TRUE(e->PicFlags[0].Changed);
      if (c.apply) e->Apply->click();
      rec->Answer(c.answer);
      (c.ok ? e->OKBtn : e->CancelBtn)->click();
    });
    QAction* editor = form->findChild<QAction*>("ObjectEditor1");
    ASSERT_NE(editor, nullptr);
    OpenMenusOf(editor);
    editor->trigger();
    ASSERT_TRUE(seen);
    EXPECT_EQ(rec->Last().Text, "The following pictures have changed: 0 Keep changes?");
    EXPECT_EQ(Pictures[0].Rect.ToRect(), c.kept ? TRect(55, 33, 99, 55) : first);
    EXPECT_EQ(Pictures[1].Rect.ToRect(), second);
    EXPECT_EQ(form->PictureCount, 2);
    EXPECT_EQ(form->Modified, c.kept);
    if (c.kept) {
      QAction* undo = form->findChild<QAction*>("UndoLast1");
      ASSERT_NE(undo, nullptr);
      OpenMenusOf(undo);
      undo->trigger();
      EXPECT_EQ(Pictures[0].Rect.ToRect(), first);
      EXPECT_EQ(Pictures[1].Rect.ToRect(), second);
    }
    rec->Clear();
  }
}

// The pop-up's Stay on Top changes only how the window stacks: the macros as they stand (a
// selection imported, a description typed into the macros of the window's default file) stay, with
// their unsaved mark, the window reads no file, and its close still asks about them.
TEST_F(MacroWindowTest, StayOnTopKeepsTheUnsavedMacrosAndTheirMark) {
  // The window's default file holds blank macros: showing the window again would read them.
  const std::string defaultFile = ProgramFile("Macros.zqm");
  MacroFileDialogHook = [defaultFile](bool, const std::string&, const std::string&) { return defaultFile; };
  ASSERT_TRUE(MacroText1->SaveAs1Click());
  MacroFileDialogHook = [](bool, const std::string&, const std::string&) { return std::string(); };
  TZQVCheckEdit* line2 = MacroText1->List->GetLine(1);
  const TMacroEdit edits[] = {
      {"a selection imported",
       [this] {
         Type("xy");
         ImportIntoLine1(1, 3);
       },
       [this] { return MacroText1->List->GetChar(0, 0) == 'x' && MacroText1->List->GetChar(0, 1) == 'y'; }},
      {"a description typed", [line2] { QTest::keyClicks(line2->Edit, "note"); },
       [line2] { return line2->Edit->text() == "note"; }},
  };
  QAction* stayOnTop = MacroText1->List->PopupItems[6];
  ASSERT_EQ(stayOnTop, MacroText1->StayOnTop);
  for (const auto& e : edits) {
    SCOPED_TRACE(e.edit);
    e.make();
    ASSERT_TRUE(e.kept());
    ASSERT_TRUE(MacroText1->HoldsUnsavedText());
    rec->Clear();
    for (bool onTop : {false, true}) {
      stayOnTop->trigger();
      QApplication::processEvents();
      ASSERT_NE(MacroText1, nullptr);
      EXPECT_TRUE(MacroText1->isVisible());
      EXPECT_EQ(bool(MacroText1->windowFlags() & Qt::WindowStaysOnTopHint), onTop);
      EXPECT_TRUE(e.kept());
      EXPECT_TRUE(MacroText1->HoldsUnsavedText());
      EXPECT_EQ(MacroText1->CurrentFile, defaultFile);
    }
    EXPECT_TRUE(rec->Texts().empty()) << rec->Texts()[0];
    // Closing asks; Cancel keeps the window and the macros.
    rec->Answer(mrCancel);
    EXPECT_FALSE(MacroText1->close());
    ASSERT_EQ(rec->Texts().size(), 1u);
    EXPECT_EQ(rec->Texts()[0], "Save changes");
    EXPECT_TRUE(MacroText1->isVisible());
    EXPECT_TRUE(e.kept());
  }
}

// Two editors on one macro file (each window read the default file at its opening): the first
// one's save writes it; the second one's save asks the question a document's save asks about a
// file changed on disk. No writes nothing (the file keeps the first one's macros, byte for byte)
// and keeps the second window's macros unsaved; Yes writes them.
TEST_F(MacroWindowTest, ASaveOverMacrosAnotherEditorSavedAsksFirst) {
  const std::string file = ProgramFile("Macros.zqm");
  MacroFileDialogHook = [file](bool, const std::string&, const std::string&) { return file; };
  ASSERT_TRUE(MacroText1->SaveAs1Click());
  MacroFileDialogHook = [](bool, const std::string&, const std::string&) { return std::string(); };
  // The other editor's window opens on the default file as well.
  TMacroText1* first = MacroText1;
  auto* second = new TMacroText1(form->Hosts(), form);
  second->show();
  MacroText1 = first;
  ASSERT_EQ(first->CurrentFile, file);
  ASSERT_EQ(second->CurrentFile, file);
  rec->Clear();

  Type("xy");
  ImportIntoLine1(1, 3);
  first->Save1->trigger();
  EXPECT_TRUE(rec->Texts().empty()) << rec->Texts()[0];
  EXPECT_FALSE(first->HoldsUnsavedText());
  const std::vector<uint8_t> saved = ReadWholeFile(file);

  QTest::keyClicks(second->List->GetLine(1)->Edit, "note");
  const std::string question = "The File: " + file + " has been changed on disk since it was opened or saved. Overwrite?";
  rec->Answer(mrNo);
  second->Save1->trigger();
  ASSERT_EQ(rec->Texts().size(), 1u);
  EXPECT_EQ(rec->Texts()[0], question);
  EXPECT_EQ(ReadWholeFile(file), saved);
  EXPECT_TRUE(second->HoldsUnsavedText());

  rec->Clear();
  rec->Answer(mrYes);
  second->Save1->trigger();
  ASSERT_EQ(rec->Texts().size(), 1u);
  EXPECT_EQ(rec->Texts()[0], question);
  EXPECT_FALSE(second->HoldsUnsavedText());
  TMacroList read;
  TCompress compress;
  ASSERT_EQ(ReadMacroFileBytes(ReadWholeFile(file), compress, read, file).Status, TMacroReadStatus::Ok);
  EXPECT_EQ(read.Lines[1].Description, "note");
  // Its own save is no change on disk: the next one asks nothing.
  rec->Clear();
  QTest::keyClicks(second->List->GetLine(2)->Edit, "more");
  second->Save1->trigger();
  EXPECT_TRUE(rec->Texts().empty()) << rec->Texts()[0];
  delete second;
}
