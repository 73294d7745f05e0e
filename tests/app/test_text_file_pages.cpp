// A page made from a text file by File > Open: named after the file only when it holds the whole
// text, and then written back by File > Save as the file was read while its text is unchanged. A
// page that holds only part of the file stays untitled, so Save asks for a name and the file is
// never replaced by the part.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "app/main_window_fixture.h"
#include "app/text_window_fixture.h"
#include "helpers/speed_button.h"

namespace {

// The file's bytes read with the standard library, not with the program's own reader.
std::string BytesOnDisk(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PutBytes(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

struct TextFilePages : TextPageTest {
  QTemporaryDir dir;
  std::vector<std::string> asked;  // the file dialogs' titles
  std::string Path(const std::string& name) { return dir.filePath(QString::fromStdString(name)).toStdString(); }
  // The Open dialog answers Name; every later dialog (Save's question for a name) is cancelled.
  void OpenThroughTheMenu(const std::string& name) {
    asked.clear();
    DocumentDialogHook = [this, name](const std::string& title, const std::string&) {
      asked.push_back(title);
      return asked.size() == 1 ? name : std::string();
    };
    form->Modified = false;
    form->_Open->trigger();
  }
  void TearDown() override {
    DocumentDialogHook = nullptr;
    TextPageTest::TearDown();
  }
};

// The same, with the window shown and active, so that keys and clicks reach it as the user's do.
struct ShownTextFilePages : TextFilePages {
  void SetUp() override {
    TextFilePages::SetUp();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  }
  void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(form, key, mods); }
  // Name written with Bytes and opened through File > Open (No to any question): the page is named
  // after it.
  void OpenWritten(const std::string& name, const std::string& bytes) {
    PutBytes(name, bytes);
    rec->DefaultAnswer = mrNo;
    OpenThroughTheMenu(name);
    ASSERT_EQ(form->DocFileName, name);
  }
  std::string PageText() { return form->VisibleText(1, form->LastTextCell() + 1).toStdString(); }
  // The item taken from its menu, opened as the user opens it.
  void Trigger(const char* item) { TriggerEnabledItem(form, item); }
  // "c" typed after "ab" and a save: one Undo (the toolbar button, clicked) takes back only "c",
  // and a second one "ab".
  void TypeCAndUndoTwice() {
    QTest::keyClicks(form, "c");
    ASSERT_EQ(PageText(), "abc");
    QTest::mouseClick(form->tbUndo, Qt::LeftButton);
    EXPECT_EQ(PageText(), "ab");
    QTest::mouseClick(form->tbUndo, Qt::LeftButton);
    EXPECT_EQ(PageText(), "");
  }
};

std::string Lines(int count, const std::string& text) {
  std::string s;
  for (int i = 1; i <= count; ++i) s += text + " " + std::to_string(i) + "\n";
  return s;
}

}  // namespace

// Each way the page can fail to hold a file: the page stays untitled, the reader says why, and
// File > Save asks for a name (cancelled here) instead of writing over the file.
TEST_F(TextFilePages, APageHoldingPartOfATextFileIsNotNamedAfterItAndSaveLeavesTheFile) {
  const std::string wide(300, 'w');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<int> answers;  // the reader's questions
  };
  const std::vector<Case> cases = {
      {"120 lines, stopped at the bottom margin", Lines(120, "line"), {mrYes}},
      {"4,200 characters, truncated", Lines(300, "abcdefghij"), {mrYes, mrNo}},
      {"4,200 characters, Abort", Lines(300, "abcdefghij"), {mrAbort}},
      {"a word wider than the margin", "short words then " + wide + " and more\n", {}},
      {"a character no page font has", "tea \xE4\xB8\xAD cup\n", {}},
      {"a control character", "page one\fpage two\n", {}},
      {"a line the margin wraps", [] {
         std::string words;
         for (int k = 0; k < 60; ++k) words += "word ";
         return words + "end\n";
       }(), {}},
      {"line feeds and carriage returns mixed", "one\ntwo\r\nthree\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = Path("notes.txt");
    PutBytes(name, c.bytes);
    rec->Clear();
    for (int a : c.answers) rec->Answer(a);
    rec->DefaultAnswer = mrNo;
    OpenThroughTheMenu(name);
    EXPECT_TRUE(form->DocFileName.empty()) << form->DocFileName;
    EXPECT_TRUE(form->Modified);  // a page no file holds
    const std::vector<std::string> texts = rec->Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "The page could not hold all of the text of " + name +
                                ". It stays untitled, so that saving it does not replace the file.");
    // File > Save asks for a name; cancelled, nothing is written.
    form->_Save->trigger();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(BytesOnDisk(name), c.bytes);
    rec->DefaultAnswer = 0;
  }
}

// A text file the page holds whole is named after it and unchanged until the user changes it, and
// File > Save with the text unchanged writes it back byte for byte (line ends, trailing blanks,
// tabs, encoding, the last line end); once the text is changed, Save writes the page's text.
TEST_F(TextFilePages, ATextFileOpenedWholeAndSavedUnchangedIsWrittenBackAsItWasRead) {
  const std::vector<std::pair<const char*, std::string>> files = {
      {"line feeds, trailing blanks and a tab", "first line  \nsecond\tline\n\nlast line"},
      {"carriage returns and line feeds", "x2 + y2 = r2\r\nsecond line\r\n"},
      {"Greek and operators in UTF-8", "\xCE\xB1 \xE2\x88\x92 \xCE\xB2 \xE2\x89\xA4 \xE2\x86\x92 \xCE\xB3\n"},
      {"Windows-1252", "caf\xE9 cr\xE8me\r\n"},
      {"a byte order mark", "\xEF\xBB\xBFmarked\n"},
  };
  for (const auto& [what, bytes] : files) {
    SCOPED_TRACE(what);
    const std::string name = Path("whole.txt");
    PutBytes(name, bytes);
    rec->Clear();
    OpenThroughTheMenu(name);
    ASSERT_EQ(form->DocFileName, name);
    EXPECT_TRUE(rec->Texts().empty()) << rec->Texts().front();
    // The page is the file as it stands: unchanged, so File > New asks nothing.
    EXPECT_FALSE(form->Modified);
    form->New1->trigger();
    EXPECT_TRUE(rec->Texts().empty()) << rec->Texts().front();
    OpenThroughTheMenu(name);
    ASSERT_EQ(form->DocFileName, name);
    form->_Save->trigger();
    EXPECT_EQ(asked.size(), 1u) << "Save asked for a name";
    EXPECT_TRUE(rec->Texts().empty()) << rec->Texts().front();
    EXPECT_EQ(BytesOnDisk(name), bytes);
  }
  // Changed text: the page's lines are written.
  const std::string name = Path("changed.txt");
  PutBytes(name, "abc\n");
  OpenThroughTheMenu(name);
  ASSERT_EQ(form->DocFileName, name);
  Type("z");
  EXPECT_TRUE(form->Modified);
  form->_Save->trigger();
  const std::string written = BytesOnDisk(name);
  EXPECT_NE(written, "abc\n");
  EXPECT_EQ(written.rfind("zabc", 0), 0u) << written;
}

// A text file opened whole (File > Open), changed in one line by typed keys and saved with Ctrl+S
// is written back as it was read but for that change: its line ends, the blanks at its line ends,
// its blank lines (before, between and after the text), its last line end or none, its tabs, its
// encoding and byte order mark. The caret after Open is at the start: typing goes there.
TEST_F(ShownTextFilePages, ATextFileChangedInOneLineIsWrittenBackInItsOwnForm) {
  struct Case {
    const char* what;
    std::string bytes;
    int down;          // Down presses from the caret after Open
    bool end;          // then End
    const char* typed;
    std::string expected;
  };
  const std::string longLine = "a long line of words that stays one line on the page: 0123456789";
  const std::vector<Case> cases = {
      {"typed at the caret after Open", "first line\nsecond line\n", 0, false, "added",
       "addedfirst line\nsecond line\n"},
      {"line feeds", "first line\nsecond line\nthird\n", 1, true, "!", "first line\nsecond line!\nthird\n"},
      {"carriage returns and line feeds", "x = 1\r\ny = 2\r\n", 1, false, "new ", "x = 1\r\nnew y = 2\r\n"},
      {"no last line end", "alpha\nbeta", 1, true, "!", "alpha\nbeta!"},
      {"a long line", longLine + "\nshort\n", 1, true, "s", longLine + "\nshorts\n"},
      {"tabs", "a\tb\n\tindented\n", 1, true, "x", "a\tb\n\tindentedx\n"},
      {"blank lines", "\n\ntop\n\n\nbottom\n\n", 2, true, "!", "\n\ntop!\n\n\nbottom\n\n"},
      {"blanks at line ends", "keep  \nthis \n", 1, false, ">", "keep  \n>this \n"},
      {"UTF-8 beyond ASCII", "caf\xC3\xA9 \xCE\xB1 \xE2\x89\xA4 \xCE\xB2\n", 0, true, "!",
       "caf\xC3\xA9 \xCE\xB1 \xE2\x89\xA4 \xCE\xB2!\n"},
      {"Windows-1252", "caf\xE9 cr\xE8me\r\nna\xEFve\r\n", 1, true, "s", "caf\xE9 cr\xE8me\r\nna\xEFves\r\n"},
      {"a byte order mark", "\xEF\xBB\xBFmarked\n", 0, true, "!", "\xEF\xBB\xBFmarked!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = Path("edited.txt");
    PutBytes(name, c.bytes);
    rec->Clear();
    rec->DefaultAnswer = mrNo;
    OpenThroughTheMenu(name);
    ASSERT_EQ(form->DocFileName, name);
    for (int k = 0; k < c.down; ++k) Press(Qt::Key_Down);
    if (c.end) Press(Qt::Key_End);
    QTest::keyClicks(form, c.typed);
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(asked.size(), 1u) << "Save asked for a name";
    EXPECT_TRUE(rec->Texts().empty()) << rec->Texts().front();
    EXPECT_EQ(BytesOnDisk(name), c.expected);
  }
}

// A Windows-1252 file given a character it has no byte for: Save asks before writing it as UTF-8;
// No leaves the file as it was.
TEST_F(ShownTextFilePages, AWindows1252FileThatCannotHoldATypedCharacterIsWrittenAsUtf8OnlyWhenTheUserSaysSo) {
  const std::string name = Path("latin.txt");
  const std::string bytes = "caf\xE9\r\n";
  for (const int answer : {int(mrNo), int(mrYes)}) {
    SCOPED_TRACE(answer);
    PutBytes(name, bytes);
    OpenThroughTheMenu(name);
    ASSERT_EQ(form->DocFileName, name);
    Press(Qt::Key_End);
    // Less or equal, as a keyboard layout types it: no Windows-1252 byte has it.
    QTest::sendKeyEvent(QTest::Click, form, Qt::Key_unknown, QString::fromUtf8("\xE2\x89\xA4"), Qt::NoModifier);
    rec->Clear();
    rec->Answer(answer);
    form->_Save->trigger();
    ASSERT_EQ(rec->Texts().size(), 1u);
    EXPECT_EQ(rec->Texts()[0], "The File: " + name + " was read as Windows-1252 text, which cannot hold every " +
                                   "character of the page. Save it as UTF-8 text?");
    EXPECT_EQ(BytesOnDisk(name), answer == mrNo ? bytes : std::string("caf\xC3\xA9\xE2\x89\xA4\r\n"));
    rec->DefaultAnswer = mrNo;
  }
}

// A save ends the run of typing: "ab", a save, "c": one Undo (the toolbar button, clicked) takes
// back only "c", whichever way the page was saved.
TEST_F(ShownTextFilePages, ASaveEndsTheRunOfTyping) {
  struct Door {
    const char* what;
    std::string name;  // the name Save As is answered with
    std::function<void()> save;
  };
  const std::vector<Door> doors = {
      {"Ctrl+S of a document", Path("typed.zqv"), [&] { Press(Qt::Key_S, Qt::ControlModifier); }},
      {"File > Save As", Path("typed-as.zqv"), [&] { form->_SaveAs->trigger(); }},
      {"Ctrl+S of a text file", Path("typed.txt"), [&] { Press(Qt::Key_S, Qt::ControlModifier); }},
  };
  for (const Door& d : doors) {
    SCOPED_TRACE(d.what);
    rec->DefaultAnswer = mrNo;
    form->New1->trigger();
    DocumentDialogHook = [&d](const std::string&, const std::string&) { return d.name; };
    QTest::keyClicks(form, "ab");
    d.save();
    ASSERT_TRUE(FileExists(d.name));
    TypeCAndUndoTwice();
  }
}

// A save that writes the document ends the run of typing whatever its door, and wherever the
// caret is at the save: "ab" typed, the caret moved away from the run's end and back (before the
// save or after it), "c" typed at the run's end: one Undo (the toolbar button, clicked) takes back
// only "c", and a second one "ab".
TEST_F(ShownTextFilePages, ASaveThatWritesEndsTheRunOfTypingWhereverTheCaretIs) {
  const std::string name = Path("typed.zqv");
  const struct {
    const char* what;
    std::function<void(ShownTextFilePages&)> save;
  } doors[] = {
      {"Ctrl+S", [](ShownTextFilePages& t) { t.Press(Qt::Key_S, Qt::ControlModifier); }},
      {"File > Save", [](ShownTextFilePages& t) { t.Trigger("_Save"); }},
      {"the toolbar's Save", [](ShownTextFilePages& t) { QTest::mouseClick(t.form->tbSave, Qt::LeftButton); }},
      // Save As under the document's own name: Yes to replacing it.
      {"File > Save As",
       [](ShownTextFilePages& t) {
         t.rec->Answer(mrYes);
         t.Trigger("_SaveAs");
       }},
      // Exit: the page saved (Yes), then Cancel at the application defaults' question keeps the
      // window open.
      {"File > Exit, Yes, then Cancel",
       [](ShownTextFilePages& t) {
         t.rec->Answer(mrYes);
         t.rec->Answer(mrCancel);
         t.Trigger("Exit1");
         ASSERT_TRUE(t.form->isVisible());
       }},
  };
  for (const auto& door : doors)
    for (const bool backBeforeTheSave : {false, true}) {
      SCOPED_TRACE(std::string(door.what) + (backBeforeTheSave ? ", the caret back before the save"
                                                                 : ", the caret away at the save"));
      // A named page on the disk, empty, saved: the text tool down and no question pending.
      rec->DefaultAnswer = mrNo;
      form->New1->trigger();
      std::remove(name.c_str());
      DocumentDialogHook = [name](const std::string&, const std::string&) { return name; };
      Trigger("_SaveAs");
      ASSERT_EQ(form->DocFileName, name);
      ASSERT_FALSE(form->Modified);
      const std::string empty = BytesOnDisk(name);
      form->tbText->SetDown(true);
      form->tbText->click();
      rec->Clear();
      QTest::keyClicks(form, "ab");
      Press(Qt::Key_Left);
      if (backBeforeTheSave) Press(Qt::Key_Right);
      door.save(*this);
      ASSERT_FALSE(form->Modified);
      ASSERT_NE(BytesOnDisk(name), empty) << "the save wrote nothing";
      if (!backBeforeTheSave) Press(Qt::Key_Right);
      TypeCAndUndoTwice();
      EXPECT_TRUE(rec->Answers.empty());
    }
}

// A text page that is its file and nothing more, changed and saved with Ctrl+S, is saved: File >
// Close and File > New ask nothing, and the next save of it writes what the page holds (a
// Windows-1252 file the user let become UTF-8 is not asked about again).
TEST_F(ShownTextFilePages, ATextPageSavedWholeIsNoLongerMarkedChanged) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* typed;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"line feeds", "first\nsecond\n", "Y", "firstY\nsecond\n"},
      {"Windows-1252", "caf\xE9\r\n", "\xE2\x89\xA4", "caf\xC3\xA9\xE2\x89\xA4\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (QAction* after : {form->Close1, form->New1}) {
      const std::string name = Path("lf.txt");
      PutBytes(name, c.bytes);
      OpenThroughTheMenu(name);
      ASSERT_EQ(form->DocFileName, name);
      Press(Qt::Key_End);
      if (uint8_t(c.typed[0]) < 0x80)
        QTest::keyClicks(form, c.typed);
      else  // as a keyboard layout types it
        QTest::sendKeyEvent(QTest::Click, form, Qt::Key_unknown, QString::fromUtf8(c.typed), Qt::NoModifier);
      rec->Clear();
      rec->DefaultAnswer = mrYes;
      Press(Qt::Key_S, Qt::ControlModifier);
      ASSERT_EQ(BytesOnDisk(name), c.expected);
      rec->Clear();
      Press(Qt::Key_S, Qt::ControlModifier);
      EXPECT_TRUE(rec->Texts().empty()) << rec->Texts().front();
      EXPECT_EQ(BytesOnDisk(name), c.expected);
      rec->DefaultAnswer = mrCancel;
      after->trigger();
      EXPECT_TRUE(rec->Texts().empty()) << rec->Texts().front();
      EXPECT_EQ(form->DocFileName, "") << "the page was not emptied";
      rec->DefaultAnswer = mrNo;
    }
  }
}

// Undo right after File > Open takes nothing away: the opened page is where the undo starts,
// for a text file as for a document.
TEST_F(ShownTextFilePages, UndoAfterOpenKeepsTheOpenedPage) {
  const std::string document = Path("opened.zqv");
  DocumentDialogHook = [&](const std::string&, const std::string&) { return document; };
  QTest::keyClicks(form, "held");
  form->_SaveAs->trigger();
  ASSERT_TRUE(FileExists(document));
  const std::string text = Path("opened.txt");
  PutBytes(text, "held\n");
  for (const std::string& name : {text, document}) {
    SCOPED_TRACE(name);
    rec->DefaultAnswer = mrNo;
    form->New1->trigger();
    OpenThroughTheMenu(name);
    ASSERT_EQ(form->DocFileName, name);
    ASSERT_EQ(PageText(), "held");
    QTest::mouseClick(form->tbUndo, Qt::LeftButton);
    form->UndoLast1->trigger();
    EXPECT_EQ(PageText(), "held");
    EXPECT_EQ(form->DocFileName, name);
  }
}

// The blank lines at the end of a text page are written by Ctrl+S as the page holds them, in the
// file's own line end: line ends typed after the last character, line ends taken off there with
// Backspace, text typed on a line below the last one. The page is then saved (File > Save greyed)
// and comes back the same after the window is closed and a new one opens the file.
TEST_F(ShownTextFilePages, BlankLinesAtTheEndAreWrittenAsThePageHoldsThem) {
  struct Row {
    const char* what;
    std::string bytes;
    int below;       // Down presses from the end of the last line before Typed
    int enters;      // after Typed
    int takenOff;    // Down and Backspace, each this many times, from the end of the last line
    const char* typed;
    std::string expected;
  };
  const std::string crlf = "x = 1\r\ny = 2\r\n", lf = "first\nsecond\n", cr = "one\rtwo\r", none = "alpha\nbeta",
                    several = "top\n\n\n\n";
  const std::vector<Row> rows = {
      {"CR LF, unchanged", crlf, 0, 0, 0, "", crlf},
      {"CR LF, two added", crlf, 0, 2, 0, "", crlf + "\r\n\r\n"},
      {"CR LF, the last taken off", crlf, 0, 0, 1, "", "x = 1\r\ny = 2"},
      {"LF, unchanged", lf, 0, 0, 0, "", lf},
      {"LF, two added", lf, 0, 2, 0, "", lf + "\n\n"},
      {"LF, the last taken off", lf, 0, 0, 1, "", "first\nsecond"},
      {"LF, typed and one added", lf, 0, 1, 0, "!", "first\nsecond!\n\n"},
      {"CR, unchanged", cr, 0, 0, 0, "", cr},
      {"CR, two added", cr, 0, 2, 0, "", cr + "\r\r"},
      {"CR, the last taken off", cr, 0, 0, 1, "", "one\rtwo"},
      {"no last line end, unchanged", none, 0, 0, 0, "", none},
      {"no last line end, two added", none, 0, 2, 0, "", none + "\n\n"},
      {"no last line end, one taken off that the file never had", none, 0, 0, 1, "", none},
      {"LF, typed on the line after the last line end", lf, 1, 0, 0, "x", "first\nsecond\nx"},
      {"LF, typed two lines below the text", lf, 2, 0, 0, "x", "first\nsecond\n\nx"},
      {"several blank lines, typed on the third line", several, 2, 0, 0, "x", "top\n\nx\n\n"},
      {"several blank lines, unchanged", several, 0, 0, 0, "", several},
      {"several blank lines, two added", several, 0, 2, 0, "", several + "\n\n"},
      {"several blank lines, two taken off", several, 0, 0, 2, "", "top\n\n"},
      {"several blank lines, all taken off", several, 0, 0, 4, "", "top"},
  };
  const auto saveGreyed = [&] {
    OpenMenusOf(form->_Save);
    return !form->_Save->isEnabled();
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string name = Path("blank.txt");
    ASSERT_NO_FATAL_FAILURE(OpenWritten(name, r.bytes));
    // To the end of the last line of text.
    for (size_t k = 0; k < r.bytes.find_last_not_of("\r\n"); ++k)
      if (r.bytes[k] == '\n' || (r.bytes[k] == '\r' && r.bytes[k + 1] != '\n')) Press(Qt::Key_Down);
    Press(Qt::Key_End);
    for (int k = 0; k < r.below; ++k) Press(Qt::Key_Down);
    QTest::keyClicks(form, r.typed);
    for (int k = 0; k < r.enters; ++k) Press(Qt::Key_Return);
    for (int k = 0; k < r.takenOff; ++k) Press(Qt::Key_Down);
    for (int k = 0; k < r.takenOff; ++k) Press(Qt::Key_Backspace);
    const bool changed = r.enters + r.takenOff > 0 || *r.typed;
    EXPECT_EQ(form->Modified, changed);
    const std::string text = PageText();
    rec->Clear();
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(rec->Texts().empty()) << rec->Texts().front();
    EXPECT_EQ(BytesOnDisk(name), r.expected);
    EXPECT_FALSE(form->Modified);
    EXPECT_TRUE(saveGreyed());
    // The window closed (No to its questions) and a new one: the file gives the page back.
    ASSERT_TRUE(form->close());
    FreeStartupWindows();
    form = CreateStartupWindows();
    UseTestPage();
    ArrangePage([this] { form->FillCanvas(); });
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    OpenThroughTheMenu(name);
    ASSERT_EQ(form->DocFileName, name);
    EXPECT_EQ(PageText(), text);
    EXPECT_TRUE(saveGreyed());
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(BytesOnDisk(name), r.expected);
  }
}

// Line ends added after the last character, saved, then taken back by Undo (the toolbar's): the
// page is marked again, and the next Ctrl+S writes the file without them; one more Undo back to
// the page as opened, and the file is as it was read.
TEST_F(ShownTextFilePages, UndoOfBlankLinesAtTheEndIsWrittenByTheNextSave) {
  const std::string name = Path("undo.txt");
  const std::string bytes = "line one\r\nline two\r\n";
  PutBytes(name, bytes);
  rec->DefaultAnswer = mrNo;
  OpenThroughTheMenu(name);
  ASSERT_EQ(form->DocFileName, name);
  Press(Qt::Key_Down);
  Press(Qt::Key_End);
  Press(Qt::Key_Return);
  Press(Qt::Key_Return);
  Press(Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(BytesOnDisk(name), bytes + "\r\n\r\n");
  ASSERT_FALSE(form->Modified);
  QTest::mouseClick(form->tbUndo, Qt::LeftButton);
  EXPECT_TRUE(form->Modified);
  Press(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(BytesOnDisk(name), bytes + "\r\n");
  EXPECT_FALSE(form->Modified);
  QTest::mouseClick(form->tbUndo, Qt::LeftButton);
  EXPECT_TRUE(form->Modified);
  Press(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(BytesOnDisk(name), bytes);
  EXPECT_FALSE(form->Modified);
}

namespace {

// What the opened file "E = mc\nsecond line\n" is given, each beyond what a text file holds, and
// the text alone then written.
struct Formatting {
  const char* what;
  std::function<void(ShownTextFilePages&)> give;
  std::string textAlone;
};

// A "2" typed as a superscript after "E = mc", by the toolbar's button.
void SuperscriptTwo(ShownTextFilePages& t) {
  t.Press(Qt::Key_End);
  QTest::mouseClick(t.form->tbSuperScript, Qt::LeftButton);
  QTest::keyClicks(t.form, "2");
}

// "second" selected on the second line.
void SelectSecond(ShownTextFilePages& t) {
  t.Press(Qt::Key_Down);
  t.Press(Qt::Key_Home);
  for (int k = 0; k < 6; ++k) t.Press(Qt::Key_Right, Qt::ShiftModifier);
  ASSERT_TRUE(t.form->HasTextSelection());
}

const std::string FormattedFile = "E = mc\nsecond line\n";

const std::vector<Formatting>& FormattingKinds() {
  static const std::vector<Formatting> kinds = {
      {"a superscript", SuperscriptTwo, "E = mc2\nsecond line\n"},
      {"bold",
       [](ShownTextFilePages& t) {
         SelectSecond(t);
         QTest::mouseClick(t.form->tbBold, Qt::LeftButton);
       },
       FormattedFile},
      {"another font",
       [](ShownTextFilePages& t) {
         SelectSecond(t);
         TextFontDialogHook = [](TFont& f) {
           f.Name = f.Name == "Courier" ? "Helvetica" : "Courier";
           return true;
         };
         t.Trigger("ChangeSelectedTextAttributes3");
         TextFontDialogHook = nullptr;
       },
       FormattedFile},
  };
  return kinds;
}

// The cells as the page holds them: code, font and offset of each, up to the last character.
std::string CellsOf(const TForm1& form) {
  std::ostringstream s;
  for (int i = 1; i <= form.LastTextCell(); ++i) {
    const TFont& f = *form.CharFonts[size_t(i)];
    s << int(form.CharCodes[size_t(i)]) << ' ' << f.Name << ' ' << f.Size() << ' ' << int(f.Style) << ' '
      << uint32_t(f.Color) << ' ' << form.CharOffsets[size_t(i)] << '\n';
  }
  return s.str();
}

std::string TextAloneQuestion(const std::string& name) {
  return "The File: " + name +
         " is a text file: it keeps only the text of the page, not the fonts, styles, sizes, scripts, colours and "
         "spacing of its text. Save the text alone?";
}

}  // namespace

// An opened text file given a superscript, bold or another font: Ctrl+S asks before it writes the
// text alone. Yes writes the text (the page's characters, the formatting left out) and the page
// stays marked: Ctrl+S asks again, and File > Close asks to save. Taken back by Undo, the page is
// its file again: Ctrl+S asks nothing, writes the file as it was read and marks the page saved.
TEST_F(ShownTextFilePages, FormattingATextFileCannotHoldIsAskedAboutAndKeepsThePageMarked) {
  for (const Formatting& kind : FormattingKinds()) {
    SCOPED_TRACE(kind.what);
    const std::string name = Path("formatted.txt");
    ASSERT_NO_FATAL_FAILURE(OpenWritten(name, FormattedFile));
    kind.give(*this);
    const std::string cells = CellsOf(*form);
    ASSERT_TRUE(form->Modified);
    for (int second = 0; second < 2; ++second) {
      rec->Clear();
      rec->Answer(mrYes);
      Press(Qt::Key_S, Qt::ControlModifier);
      EXPECT_EQ(rec->Texts(), std::vector<std::string>{TextAloneQuestion(name)});
      EXPECT_EQ(BytesOnDisk(name), kind.textAlone);
      EXPECT_TRUE(form->Modified);
      EXPECT_EQ(CellsOf(*form), cells);
    }
    // Still marked: Close asks to save (Cancel, by Escape, keeps the page).
    rec->Clear();
    rec->Answer(mrCancel);
    Trigger("Close1");
    ASSERT_FALSE(rec->Texts().empty());
    EXPECT_EQ(rec->Texts().front(), "Save changes to " + name + " ?");
    EXPECT_EQ(form->DocFileName, name);
    EXPECT_EQ(CellsOf(*form), cells);
  }
  // Taken back by Undo: the page is the file as read.
  const std::string name = Path("undone.txt");
  ASSERT_NO_FATAL_FAILURE(OpenWritten(name, FormattedFile));
  SelectSecond(*this);
  QTest::mouseClick(form->tbBold, Qt::LeftButton);
  QTest::mouseClick(form->tbUndo, Qt::LeftButton);
  ASSERT_TRUE(form->Modified);
  rec->Clear();
  Press(Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(rec->Texts().empty()) << rec->Texts().front();
  EXPECT_EQ(BytesOnDisk(name), FormattedFile);
  EXPECT_FALSE(form->Modified);
  // What plain text gives back is no formatting: a Greek letter (in the symbol font that draws it)
  // and a tab, typed, are saved without a question.
  ASSERT_NO_FATAL_FAILURE(OpenWritten(name, FormattedFile));
  Press(Qt::Key_End);
  QTest::sendKeyEvent(QTest::Click, form, Qt::Key_unknown, QString::fromUtf8("\xCE\xB1"), Qt::NoModifier);
  Press(Qt::Key_Tab);
  rec->Clear();
  Press(Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(rec->Texts().empty()) << rec->Texts().front();
  EXPECT_EQ(BytesOnDisk(name), "E = mc\xCE\xB1\t\nsecond line\n");
  EXPECT_FALSE(form->Modified);
}

// Every door that saves a formatted text page to a text file asks the same question, and No or
// Cancel (Escape) there writes nothing, keeps the page as it is and marked, and stops the command
// that wanted the save (the window stays open, the page is not emptied).
TEST_F(ShownTextFilePages, EverySaveDoorAsksBeforeItDropsTheFormattingOfATextFile) {
  const std::string name = Path("formatted.txt"), other = Path("other.txt");
  struct Door {
    const char* what;
    std::vector<int> before;  // the answers to the questions before ours
    std::string target;       // the file the save would write
    std::function<void(ShownTextFilePages&)> run;
  };
  const std::vector<Door> doors = {
      {"Ctrl+S", {}, name, [](ShownTextFilePages& t) { t.Press(Qt::Key_S, Qt::ControlModifier); }},
      {"File > Save", {}, name, [](ShownTextFilePages& t) { t.Trigger("_Save"); }},
      {"the toolbar's Save", {}, name,
       [](ShownTextFilePages& t) { QTest::mouseClick(t.form->tbSave, Qt::LeftButton); }},
      {"File > Save As, its own name", {mrYes}, name, [](ShownTextFilePages& t) { t.Trigger("_SaveAs"); }},
      {"File > Save As, another text file", {}, other, [](ShownTextFilePages& t) { t.Trigger("_SaveAs"); }},
      {"File > Close, Yes", {mrYes}, name, [](ShownTextFilePages& t) { t.Trigger("Close1"); }},
      {"File > New, Yes", {mrYes}, name, [](ShownTextFilePages& t) { t.Trigger("New1"); }},
      {"File > Exit, Yes", {mrYes}, name, [](ShownTextFilePages& t) { t.Trigger("Exit1"); }},
      {"the window's close box, Yes", {mrYes}, name, [](ShownTextFilePages& t) { t.form->close(); }},
  };
  for (const Door& door : doors)
    for (const int answer : {int(mrNo), int(mrCancel)}) {
      SCOPED_TRACE(std::string(door.what) + (answer == mrNo ? ", No" : ", Cancel"));
      std::remove(other.c_str());
      ASSERT_NO_FATAL_FAILURE(OpenWritten(name, FormattedFile));
      SuperscriptTwo(*this);
      const std::string cells = CellsOf(*form);
      DocumentDialogHook = [&door](const std::string&, const std::string&) { return door.target; };
      rec->Clear();
      for (int a : door.before) rec->Answer(a);
      rec->Answer(answer);
      door.run(*this);
      ASSERT_FALSE(rec->Texts().empty());
      // The question, and nothing after it: the answer is answer enough.
      EXPECT_EQ(rec->Texts().back(), TextAloneQuestion(door.target));
      EXPECT_EQ(BytesOnDisk(name), FormattedFile);
      EXPECT_FALSE(FileExists(other));
      EXPECT_TRUE(form->isVisible());
      EXPECT_FALSE(form->Closed);
      EXPECT_EQ(form->DocFileName, name);
      EXPECT_TRUE(form->Modified);
      EXPECT_EQ(CellsOf(*form), cells);
    }
}

// Line ends before the first character are written as the page holds them: Return at cell 1,
// one or both of two leading blank lines taken off (Delete at cell 1, Backspace on the line after),
// then Ctrl+S writes exactly that, in the file's line end, and the page is saved. Undo (the
// toolbar's) then marks the page again and the next Ctrl+S writes the file as it was read. A page
// saved as text under a new name keeps its leading blank lines too.
TEST_F(ShownTextFilePages, LineEndsBeforeTheFirstCharacterAreWrittenAsThePageHoldsThem) {
  struct Row {
    const char* what;
    std::string bytes;
    std::vector<Qt::Key> keys;  // from the caret after the Open, at cell 1
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"Return at cell 1, LF", "first\nsecond\n", {Qt::Key_Return}, "\nfirst\nsecond\n"},
      {"Return at cell 1, CR LF", "x = 1\r\n", {Qt::Key_Return}, "\r\nx = 1\r\n"},
      // A file without a line end of its own gets CR LF.
      {"Return twice at cell 1, no line end", "alpha", {Qt::Key_Return, Qt::Key_Return}, "\r\n\r\nalpha"},
      {"one of two blank lines deleted", "\n\ntop\n", {Qt::Key_Delete}, "\ntop\n"},
      {"one of two blank lines taken off by Backspace", "\r\n\r\ntop\r\n", {Qt::Key_Down, Qt::Key_Backspace},
       "\r\ntop\r\n"},
      {"both blank lines deleted", "\n\ntop\n", {Qt::Key_Delete, Qt::Key_Delete}, "top\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string name = Path("leading.txt");
    ASSERT_NO_FATAL_FAILURE(OpenWritten(name, r.bytes));
    for (Qt::Key k : r.keys) Press(k);
    ASSERT_TRUE(form->Modified);
    rec->Clear();
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(rec->Texts().empty()) << rec->Texts().front();
    EXPECT_EQ(BytesOnDisk(name), r.expected);
    EXPECT_FALSE(form->Modified);
    // Undone, the page is the file as read again.
    for (size_t k = 0; k < r.keys.size(); ++k)
      if (r.keys[k] != Qt::Key_Down) QTest::mouseClick(form->tbUndo, Qt::LeftButton);
    EXPECT_TRUE(form->Modified);
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(BytesOnDisk(name), r.bytes);
    EXPECT_FALSE(form->Modified);
  }
  // An untitled page saved as text.
  rec->DefaultAnswer = mrNo;
  form->New1->trigger();
  Press(Qt::Key_Return);
  Press(Qt::Key_Return);
  QTest::keyClicks(form, "x");
  const std::string notes = Path("notes.txt");
  DocumentDialogHook = [&](const std::string&, const std::string&) { return notes; };
  Trigger("_SaveAs");
  EXPECT_EQ(BytesOnDisk(notes), "\r\n\r\nx\r\n");
}
