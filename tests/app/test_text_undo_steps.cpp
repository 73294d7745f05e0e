// One undo step per text command in the real main window: a style, script, layer or font step
// command on a text selection marks the document modified, records one undo entry, and one press
// of the toolbar's Undo button gives back the cells (codes, fonts, offsets, layers) as they were.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <functional>
#include <memory>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include "app/main_window_fixture.h"
#include "app/saved_document.h"
#include "helpers/speed_button.h"
#include "page/process_files.h"
#include "text/text_keystrokes.h"

namespace {

// What the page text holds, cell by cell: code, font, offset and layer.
std::vector<std::string> CellsOf(TForm1& f) {
  std::vector<std::string> cells;
  for (int i = 1; i <= 8; ++i) {
    const TFont& font = *f.CharFonts[size_t(i)];
    cells.push_back(std::to_string(f.CharCodes[size_t(i)]) + " " + font.Name + "/" + std::to_string(font.Size()) + "/" +
                    std::to_string(font.Style) + " " + std::to_string(f.CharOffsets[size_t(i)]) + " " +
                    (f.CharZOrder[size_t(i)] ? "front" : "back"));
  }
  return cells;
}

struct TextUndoStepsInWindow : StartedWindowFixture {
  void SetUp() override {
    StartedWindowFixture::SetUp();
    form->resize(900, 700);
    form->show();
    QApplication::processEvents();
  }
  // "ab cd" typed in the text tool, "b " selected, the document saved.
  void PrepareSelection() {
    form->tbText->SetDown(true);
    form->tbTextClick(form->tbText);
    TypeText(*form, form, "ab cd");
    form->SelStart = 2;
    form->SelEnd = 4;
    form->Modified = false;
  }
  // A menu item is triggered; a tool button is clicked with the mouse.
  void Run(const char* name) {
    if (auto* button = form->findChild<QAbstractButton*>(name)) {
      QTest::mouseClick(button, Qt::LeftButton);
    } else {
      QAction* a = form->findChild<QAction*>(name);
      ASSERT_NE(a, nullptr) << name;
      a->setEnabled(true);
      a->trigger();
    }
    QApplication::processEvents();
  }
};

}  // namespace

TEST_F(TextUndoStepsInWindow, EachTextCommandOnASelectionIsOneUndoStepAndMarksTheDocument) {
  for (const char* name : {"Bold1", "tbItalics", "Underline2", "tbStrikeOut", "Superscripts1", "tbSubscript",
                           "tbMidscript", "SwopTextZOrder1", "BringToFront1", "FontUp", "FontDown1"}) {
    SCOPED_TRACE(name);
    form->Modified = false;
    form->FileModified = false;
    form->_NewWorkSpaceClick(form);
    PrepareSelection();
    const std::vector<std::string> before = CellsOf(*form);
    const int entries = form->UndoState.UndoKindCount;
    Run(name);
    EXPECT_NE(CellsOf(*form), before) << "the command changed nothing";
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(form->UndoState.UndoKindCount, entries + 1);
    QTest::mouseClick(form->tbUndo, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(CellsOf(*form), before);
    EXPECT_EQ(form->UndoState.UndoKindCount, entries);
    // The style and script buttons are up again for the next command.
    for (const char* b :
         {"tbBold", "tbItalics", "tbUnderline", "tbStrikeOut", "tbSuperScript", "tbSubscript", "tbMidscript"})
      if (auto* button = form->findChild<TZQVSpeedButton*>(b); button && button->Down()) button->click();
  }
}

TEST_F(TextUndoStepsInWindow, AStyleOnOneCellMarksTheDocumentAndACommandThatChangesNothingDoesNot) {
  PrepareSelection();
  form->SelEnd = 3;  // one cell, "b"
  const int entries = form->UndoState.UndoKindCount;
  Run("tbBold");
  EXPECT_EQ(form->CharFonts[2]->Style, fsBold);
  EXPECT_TRUE(form->Modified);
  EXPECT_EQ(form->UndoState.UndoKindCount, entries + 1);  // a single cell is a step as a longer selection is
  // The buttons follow the plain "d" before the caret: the next click adds bold, to two cells that
  // are bold already. Nothing changes: no mark, no entry.
  ASSERT_FALSE(form->tbBold->Down());
  form->CharFonts[4]->Style = fsBold;
  form->CharFonts[5]->Style = fsBold;
  form->Modified = false;
  form->SelStart = 4;
  form->SelEnd = 6;
  Run("tbBold");
  EXPECT_EQ(form->CharFonts[4]->Style, fsBold);
  EXPECT_FALSE(form->Modified);
  EXPECT_EQ(form->UndoState.UndoKindCount, entries + 1);
}

TEST_F(TextUndoStepsInWindow, AFontStepFromTheDrawToolIsTakenBackByOneUndo) {
  for (const char* name : {"FontUp", "FontDown1"}) {
    SCOPED_TRACE(name);
    form->Modified = false;
    form->FileModified = false;
    form->_NewWorkSpaceClick(form);
    PrepareSelection();
    form->SelStart = form->SelEnd = 0;
    form->tbDraw->SetDown(true);
    form->tbDrawClick(form->tbDraw);
    const std::vector<std::string> before = CellsOf(*form);
    Run(name);
    EXPECT_NE(CellsOf(*form), before) << "the step changed nothing";
    EXPECT_TRUE(form->Modified);
    QTest::mouseClick(form->tbUndo, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(CellsOf(*form), before);
  }
}

// Text steps one after another, some changing nothing (their records are given up again), then
// Undo pressed once per step: each press gives back the document saved before that step, the
// file written and read back, down to the page before the first step.
TEST_F(TextUndoStepsInWindow, EveryStepOfARunIsTakenBackToTheSavedDocumentBeforeIt) {
  QTemporaryDir dir;
  const std::string folder = dir.filePath("doc").toStdString();
  PrepareSelection();
  std::vector<std::unique_ptr<TDocument>> before;
  int unchanged = 0;
  for (const char* name : {"Bold1", "Underline2", "Superscripts1", "FontUp", "tbStrikeOut", "SwopTextZOrder1",
                           "FontDown1", "tbMidscript"}) {
    SCOPED_TRACE(name);
    form->SelStart = 2;
    form->SelEnd = 4;
    auto saved = DocumentOfPage(*form, folder);
    ASSERT_TRUE(saved);
    const int entries = form->UndoState.UndoKindCount;
    Run(name);
    const int added = form->UndoState.UndoKindCount - entries;
    ASSERT_TRUE(added == 0 || added == 1) << added;
    if (added == 1) {
      EXPECT_NE(DocumentDifference(DocumentOfPage(*form, folder).get(), saved.get()), "");
      before.push_back(std::move(saved));
    } else {
      ++unchanged;
    }
    // The same command again on a page where it is done already changes nothing (bold on bold
    // cells) or takes it back: either way a text step whose records the store handles.
    if (std::string(name) == "Bold1" || std::string(name) == "tbStrikeOut") {
      form->SelStart = 2;
      form->SelEnd = 4;
      auto again = DocumentOfPage(*form, folder);
      const int entriesAgain = form->UndoState.UndoKindCount;
      Run(name);
      if (form->UndoState.UndoKindCount > entriesAgain)
        before.push_back(std::move(again));
      else
        ++unchanged;
    }
  }
  ASSERT_GE(before.size(), 6u);
  ASSERT_GE(unchanged, 1);
  while (!before.empty()) {
    SCOPED_TRACE("undo " + std::to_string(before.size()));
    QTest::mouseClick(form->tbUndo, Qt::LeftButton);
    QApplication::processEvents();
    const auto now = DocumentOfPage(*form, folder);
    EXPECT_EQ(DocumentDifference(now.get(), before.back().get()), "");
    before.pop_back();
  }
}

namespace {
// A way of running out of room for the undo records, and of getting it back.
struct NoRoom {
  const char* name;
  // Prepares the room (false: this machine cannot make it); Take fills it, Give frees it.
  std::function<bool(QTemporaryDir&)> prepare;
  std::function<void()> take, give, end;
};

// A limit of a file's size of 0 bytes for the process.
NoRoom FileSizeLimit() {
  auto saved = std::make_shared<rlimit>();
  getrlimit(RLIMIT_FSIZE, saved.get());
  return {"file-size limit", [](QTemporaryDir&) { return true; },
          [saved] {
            rlimit none = *saved;
            none.rlim_cur = 0;
            setrlimit(RLIMIT_FSIZE, &none);
          },
          [saved] { setrlimit(RLIMIT_FSIZE, saved.get()); }, [] {}};
}

// A small file system of its own holds the run's temporary folder, and so the undo files; a
// filler file takes its free room.
NoRoom FullDisk() {
  auto mountPoint = std::make_shared<std::string>();
  auto savedTemp = std::make_shared<QByteArray>(qgetenv("TMPDIR"));
  const auto filler = [mountPoint] { return *mountPoint + "/filler"; };
  return {"full disk",
          [mountPoint](QTemporaryDir& dir) {
            *mountPoint = dir.filePath("small").toStdString();
            if (!QDir().mkpath(QString::fromStdString(*mountPoint))) return false;
            if (mount("tmpfs", mountPoint->c_str(), "tmpfs", 0, "size=64m") != 0) return false;
            qputenv("TMPDIR", QByteArray::fromStdString(*mountPoint));
            RemoveProcessTempFolder();
            return true;
          },
          [filler] {
            FILE* f = std::fopen(filler().c_str(), "wb");
            ASSERT_NE(f, nullptr);
            const std::vector<char> block(4096, 'x');
            while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
            }
            std::fclose(f);
          },
          [filler] { std::remove(filler().c_str()); },
          [mountPoint, savedTemp] {
            if (savedTemp->isNull())
              qunsetenv("TMPDIR");
            else
              qputenv("TMPDIR", *savedTemp);
            umount2(mountPoint->c_str(), MNT_DETACH);
          }};
}
}  // namespace

// With no room for the undo records (a full disk, or a limit of a file's size), every step still
// changes the page, the newest step can be taken back, the older ones that no longer fit are
// forgotten, and the user is told once in the disk-full words; with room again the steps are kept
// one by one as before. Each Undo gives back exactly the page before its step.
TEST_F(TextUndoStepsInWindow, WithNoRoomForUndoRecordsThePageStaysAndItsNewestStepCanBeTakenBack) {
  for (NoRoom room : {FileSizeLimit(), FullDisk()}) {
    SCOPED_TRACE(room.name);
    QTemporaryDir dir;
    if (!room.prepare(dir)) {
      room.end();
      std::printf("[ SKIPPED CASE ] %s: cannot be made here\n", room.name);
      continue;
    }
    // Whatever happens below, the room is given back and the next case starts on a new page whose
    // undo files are in the usual temporary folder.
    struct TRoomBack {
      NoRoom& Room;
      TForm1* Form;
      TMessageRecorder& Rec;
      ~TRoomBack() {
        Room.give();
        RemoveProcessTempFolder();
        Room.end();
        Rec.DefaultAnswer = 0;
        Rec.Answer(mrNo);
        Form->New1->trigger();
      }
    } roomBack{room, form, *rec};
    // A new page makes the undo files anew, in the run's temporary folder (the page before it is
    // not saved).
    rec->Answer(mrNo);
    form->New1->trigger();
    ASSERT_FALSE(form->Modified);
    const std::string folder = dir.filePath("doc").toStdString();
    PrepareSelection();
    const auto step = [&](const char* name) {
      form->SelStart = 2;
      form->SelEnd = 4;
      Run(name);
    };
    // The pages before each step that can still be taken back, written with room.
    std::vector<std::unique_ptr<TDocument>> before;
    const auto keep = [&] {
      before.push_back(DocumentOfPage(*form, folder));
      ASSERT_TRUE(before.back());
    };
    for (const char* name : {"Bold1", "Underline2"}) step(name);
    rec->Clear();
    rec->DefaultAnswer = IDCANCEL;
    keep();
    room.take();
    step("Superscripts1");
    room.give();
    keep();
    room.take();
    step("tbStrikeOut");
    room.give();
    const auto last = DocumentOfPage(*form, folder);
    // Both steps changed the page, and the user heard of the lost steps once, in the words of a full
    // disk (beside the question on the low free space a full disk asks, answered Cancel).
    std::vector<std::string> told;
    for (const std::string& t : rec->Texts())
      if (t.find("not enough space") != std::string::npos || t.find("temporary file for undoing") != std::string::npos)
        told.push_back(t);
    ASSERT_EQ(told.size(), 1u) << (told.empty() ? "" : told.back());
    EXPECT_EQ(told[0].rfind("There is not enough space on the disk to save ", 0), 0u) << told[0];
    EXPECT_NE(told[0].find("Earlier text operations can no longer be undone."), std::string::npos) << told[0];
    EXPECT_NE(DocumentDifference(last.get(), before.back().get()), "");
    QTest::mouseClick(form->tbUndo, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(DocumentDifference(DocumentOfPage(*form, folder).get(), before.back().get()), "");
    // The next Undo gives back the page before the step before, when its record found room where
    // an older one had been (a full disk); else nothing older is left and the page stays.
    before.pop_back();
    const auto undone = DocumentOfPage(*form, folder);
    QTest::mouseClick(form->tbUndo, Qt::LeftButton);
    QApplication::processEvents();
    const auto now = DocumentOfPage(*form, folder);
    EXPECT_TRUE(DocumentDifference(now.get(), undone.get()).empty() ||
                DocumentDifference(now.get(), before.back().get()).empty())
        << DocumentDifference(now.get(), undone.get());
    before.pop_back();
    // With room again, each step is kept once more.
    for (const char* name : {"FontUp", "SwopTextZOrder1", "tbMidscript"}) {
      keep();
      step(name);
    }
    while (!before.empty()) {
      SCOPED_TRACE("undo " + std::to_string(before.size()));
      QTest::mouseClick(form->tbUndo, Qt::LeftButton);
      QApplication::processEvents();
      EXPECT_EQ(DocumentDifference(DocumentOfPage(*form, folder).get(), before.back().get()), "");
      before.pop_back();
    }
  }
}


// Under a limit of a file's size that holds a few text records, the undo file runs out of room
// again every few steps (the steps start again from its beginning): the user is told once, not at
// each of them. Once a record reaches as far into the file again (the limit lifted) the room has
// come back, and the next lack of it is told again.
TEST_F(TextUndoStepsInWindow, UnderANarrowFileSizeLimitTheLackOfRoomIsToldOnceUntilRoomComesBack) {
  rec->Answer(mrNo);
  form->New1->trigger();
  PrepareSelection();
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit narrow = saved;
  narrow.rlim_cur = 3 * TextUndoRecSize + TextUndoRecSize / 2;
  struct TLimitBack {
    rlimit Saved;
    ~TLimitBack() { setrlimit(RLIMIT_FSIZE, &Saved); }
  } limitBack{saved};
  const auto told = [this] {
    int n = 0;
    for (const std::string& t : rec->Texts())
      n += t.find("not enough space") != std::string::npos || t.find("temporary file for undoing") != std::string::npos;
    return n;
  };
  // Each step changes the size of "b ": up, then down, and so on.
  const auto steps = [&](int count) {
    for (int i = 0; i < count; ++i) {
      form->SelStart = 2;
      form->SelEnd = 4;
      const int entries = form->UndoState.UndoKindCount;
      Run(i % 2 ? "FontDown1" : "FontUp");
      ASSERT_TRUE(form->UndoState.UndoKindCount > entries || form->UndoState.UndoKindCount == 1) << i;
    }
  };
  rec->Clear();
  rec->DefaultAnswer = IDCANCEL;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &narrow), 0);
  steps(16);
  EXPECT_EQ(told(), 1);
  // Room again: the records reach past where they found none.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  steps(6);
  EXPECT_EQ(told(), 1);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &narrow), 0);
  steps(6);
  EXPECT_EQ(told(), 2);
  rec->DefaultAnswer = 0;
}
