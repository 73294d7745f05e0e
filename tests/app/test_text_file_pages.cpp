// A page made from a text file by File > Open: named after the file only when it holds the whole
// text, and then written back by File > Save as the file was read while its text is unchanged. A
// page that holds only part of the file stays untitled, so Save asks for a name and the file is
// never replaced by the part.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/main_window_fixture.h"
#include "app/text_window_fixture.h"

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

// A text file the page holds whole is named after it, and File > Save with the text unchanged
// writes it back byte for byte (line ends, trailing blanks, tabs, encoding, the last line end);
// once the text is changed, Save writes the page's text.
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
  form->_Save->trigger();
  const std::string written = BytesOnDisk(name);
  EXPECT_NE(written, "abc\n");
  EXPECT_EQ(written.rfind("zabc", 0), 0u) << written;
}
