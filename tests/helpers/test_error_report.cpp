/*
 * These tests cover the error log and message routines through shared globals. LogFileName chooses
 * the log file, DebugLevel decides whether unknown errors are logged, and TMessageRecorderScope
 * captures the message boxes and beeps instead of showing them. LogError takes a routine name, an
 * error code, a show level, a second code and an error count passed by reference, and it raises
 * the count by one for each entry it writes. The fixture points LogFileName into a temporary
 * folder before each test and puts the saved name back afterwards.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "helpers/error_report.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/streams.h"

namespace {
std::string ReadText(const std::string& name) {
  // The bytes are turned into a string so that find and rfind can search the log text.
  const auto b = ReadWholeFile(name);
  return std::string(b.begin(), b.end());
}

struct LogFixture : ::testing::Test {
  QTemporaryDir dir;
  // This member is initialised when the fixture is constructed, which happens before SetUp
  // replaces the name. TearDown can therefore restore the program's own file name.
  std::string saved = LogFileName;
  void SetUp() override { LogFileName = dir.filePath("logfile.txt").toStdString(); }
  void TearDown() override { LogFileName = saved; }
};
}  // namespace

TEST_F(LogFixture, FirstEntryWritesDateLineThenEntries) {
  TMessageRecorderScope rec;
  int32_t count = 0;
  LogError("Form1 Create:0", 2, 0, 0, count);
  LogError("Step", 0, 0, 13, count);
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(rec->Calls.empty());  // ShowLevel 0 shows nothing
  const std::string text = ReadText(LogFileName);
  // Date line, then one entry line per call, each entry line ending in CR CR LF.
  const auto first = text.find("\r\r\n");
  ASSERT_NE(first, std::string::npos);
  // The date line ends at the first CR CR LF, and the first entry starts straight after it with
  // its [Time] line.
  EXPECT_EQ(text.find("[Time]"), first + 3);
  EXPECT_NE(text.find("[Time]:Error Count:0 - Time:"), std::string::npos);
  EXPECT_NE(text.find("[Name]:Form1 Create:0; error:" + SysErrorMessage(2) + ";\r\r\n"), std::string::npos);
  EXPECT_NE(text.find("[Time]:Error Count:1 - Time:"), std::string::npos);
  // The second line of the second entry carries SecondCode's message right after the name.
  EXPECT_NE(text.find("[Name]:Step" + SysErrorMessage(13) + "\r\r\n"), std::string::npos);
  // Only one date line.
  size_t lines = 0;
  // Counting every CR CR LF pins the total at four. A second date line would push that count
  // higher.
  for (size_t p = text.find("\r\r\n"); p != std::string::npos; p = text.find("\r\r\n", p + 1)) ++lines;
  EXPECT_EQ(lines, 4u);
}

TEST_F(LogFixture, LogRestartsPast60000BytesInWhole128ByteUnits) {
  // The two sizes straddle the limit when it is counted in 128-byte units. 60032 is 469 units,
  // which is 60032 bytes and over 60000, so the log restarts. 60031 is only 468 whole units, which
  // is 59904 bytes, so the entry is appended.
  for (const auto& [size, restarted] : {std::pair{60032, true}, std::pair{60031, false}}) {
    const std::string filler(size_t(size), 'x');
    WriteFileAtomically(LogFileName, filler.data(), filler.size());
    int32_t count = 5;
    LogError("n", 0, 0, 0, count);
    const std::string text = ReadText(LogFileName);
    // rfind with position 0 tests whether the text starts with the filler. No match means the file
    // was started anew.
    EXPECT_EQ(text.rfind("xx", 0) == std::string::npos, restarted) << size;
    // The count rises by one whether or not the file was restarted.
    EXPECT_EQ(count, 6);
  }
}

TEST_F(LogFixture, ShowLevelOneShowsEachEntryAndSecondCode) {
  TMessageRecorderScope rec;
  int32_t count = 3;
  LogError("n", 2, 1, 0, count);
  EXPECT_EQ(rec->Messages().size(), 1u);
  // The box shows the count as it was before the entry was written (3), although the entry itself
  // raises it.
  EXPECT_EQ(rec->Texts()[0], SysErrorMessage(2) + "\r\rError Count: 3");
  LogError("n", 2, 1, 13, count);
  // A second code adds one box per code, so two boxes arrive and the third box carries code 13
  // with the count already at 4.
  EXPECT_EQ(rec->Messages().size(), 3u);
  EXPECT_EQ(rec->Texts()[2], SysErrorMessage(13) + "\r\rError Count: 4");
}

TEST_F(LogFixture, NoLogFileNameOrUnwritableLogIsReportedNotRaised) {
  TMessageRecorderScope rec;
  int32_t count = 0;
  LogFileName.clear();
  LogError("n", 0, 0, 0, count);
  // When the log cannot be written, no entry is counted and the failure comes back as a message
  // instead of an exception.
  EXPECT_EQ(count, 0);
  ASSERT_EQ(rec->Texts().size(), 1u);
  // rfind at position 0 checks the message as a prefix. The reason that follows it is not pinned
  // down.
  EXPECT_EQ(rec->Texts()[0].rfind("Unable to create log file for the following reason:\r\r", 0), 0u);

  // A missing folder makes the file impossible to create. This case shows a different message from
  // an empty name.
  LogFileName = dir.filePath("no/such/folder/logfile.txt").toStdString();
  LogError("n", 0, 0, 0, count);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(rec->Texts().size(), 2u);
  EXPECT_EQ(rec->Texts()[1].rfind(std::string("De Bugging Problem. Please contact: ") + SupportAddress + "\r\r", 0),
            0u);
}

TEST(ShowUnknownError, NamesTheExceptionTextAsReason) {
  TMessageRecorderScope rec;
  try {
    throw EReadError("Stream read error");
  } catch (...) {
    // The call is made inside the handler, so the reason comes from the exception being handled.
    ShowUnknownError("RefreshAllImages RefreshText");
  }
  ASSERT_EQ(rec->Texts().size(), 1u);
  // The routine's name is not shown: it means nothing to the user.
  EXPECT_EQ(rec->Texts()[0], std::string("Unknown error. Possible reason: \rStream read error\r") +
                                 "Please report this to:" + SupportAddress + " if the problem recurrs.");
  // Outside any handler, the message for errno serves as the reason.
  errno = 2;
  ShowUnknownError("FillCanvas");
  EXPECT_NE(rec->Texts()[1].find("Possible reason: \r" + SysErrorMessage(2) + "\r"), std::string::npos);
}

// The routine's name goes to the debug log when the debug level asks for logging, and only there.
TEST_F(LogFixture, UnknownErrorsLogTheirRoutineAtADebugLevel) {
  TMessageRecorderScope rec;
  const int32_t savedLevel = DebugLevel;
  DebugLevel = -1;
  ShowUnknownError("NewFile ClearImageBuffers");
  EXPECT_FALSE(FileExists(LogFileName)) << "no debug level, no log";
  DebugLevel = 0;
  ShowUnknownError("NewFile ClearImageBuffers");
  // The level is restored before the assertions below, so a failing ASSERT cannot leave the global
  // changed for later tests.
  DebugLevel = savedLevel;
  ASSERT_TRUE(FileExists(LogFileName));
  EXPECT_NE(ReadText(LogFileName).find("[Name]:Unknown error in NewFile ClearImageBuffers; error:"), std::string::npos);
  ASSERT_EQ(rec->Texts().size(), 2u) << "one box each, and no more";
  // The routine name reaches only the log and never either box.
  for (const std::string& t : rec->Texts()) EXPECT_EQ(t.find("ClearImageBuffers"), std::string::npos) << t;
}
