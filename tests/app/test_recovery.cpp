// The system's request to end the run (SIGTERM) loses no work: a real editor window in a process of
// its own gets the signal with unsaved typed text, and the next start offers the page back; a
// request during a save lets the save finish and writes the settings as closing does.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <cstdio>

#include "app/main_window_fixture.h"
#include "app/startup.h"
#include "platform/terminate_signal.h"
#include "platform/zqv_ini_file.h"
#include "text/text_glue.h"
#include "text/text_keystrokes.h"
#include "text/text_page.h"

namespace {
// The child's part: the program folder, the mode ("type" or "save"), the document named on the
// command line and the text typed come in the environment.
const char* const ChildMode = "KV_RECOVERY_CHILD";
const char* const ReadyLine = "recovery-child-ready";

void PrepareRecoveryPage() {
  SetScreenPixelsPerInch(96);
  InitMainWindowModule();
  const std::string symbols = "Symbol\r\nPeriod\r\nZQVRelMath\r\n";
  WriteFileAtomically(AppDir() + "MnSymFt.dat", symbols.data(), symbols.size());
  ASSERT_TRUE(AddSpecialFonts());
  UseTestPage();
}

std::string RecoveryPageText(TForm1& form) {
  std::string text;
  for (int i = 1; i <= 200; ++i)
    if (form.CharCodes[size_t(i)] >= ' ') text += char(form.CharCodes[size_t(i)]);
  return text;
}

// The recovery copies in the user's data folder, one folder each.
QStringList RecoveryCopies() {
  return QDir(QString::fromStdString(UserDataDir() + "Recovery")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

struct RecoveryTest : MainWindowFixture {
  TForm1* form = nullptr;
  QTemporaryDir docs;
  void SetUp() override {
    MainWindowFixture::SetUp();
    PrepareRecoveryPage();
  }
  void TearDown() override {
    // This program's own end stays the default one.
    OnTerminateSignal(nullptr);
    signal(SIGTERM, SIG_DFL);
    MainWindowFixture::TearDown();
  }
  std::string Doc(const std::string& name) { return docs.filePath(QString::fromStdString(name)).toStdString(); }
  // A document holding text, written by a window of the program.
  void MakeDocument(const std::string& name, const std::string& text) {
    form = CreateStartupWindows();
    ArrangePage([&] { form->FillCanvas(); });
    TypeText(*form, form, text);
    DocumentDialogHook = [name](const std::string&, const std::string&) { return name; };
    form->_SaveAs->trigger();
    DocumentDialogHook = [](const std::string& title, const std::string&) {
      ADD_FAILURE() << "unanswered file dialog: " << title;
      return std::string();
    };
    ASSERT_FALSE(form->Modified);
    FreeStartupWindows();
    form = nullptr;
  }
  // The editor in a process of its own, started as the program starts with doc on its command
  // line, types text; in mode "save" it then saves with the request to end already under way.
  // Returns once the child is ready (type) or has ended (save).
  void RunChild(QProcess& child, const std::string& mode, const std::string& doc, const std::string& text) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(ChildMode, QString::fromStdString(mode));
    env.insert("KV_RECOVERY_HOME", programFolder->path());
    env.insert("KV_RECOVERY_DOC", QString::fromStdString(doc));
    env.insert("KV_RECOVERY_TEXT", QString::fromStdString(text));
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=RecoveryChild.Run"});
    ASSERT_TRUE(child.waitForStarted(20000));
    if (mode == "save") return;
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.contains(ReadyLine) && child.state() == QProcess::Running && t.elapsed() < 120000) {
      child.waitForReadyRead(200);
      out += child.readAll();
    }
    ASSERT_TRUE(out.contains(ReadyLine)) << out.toStdString();
  }
  void EndChild(QProcess& child) {
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray out = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  }
  // A new start of the program, its question about a recovered page answered.
  void Start(int answer) {
    rec->Clear();
    rec->Answer(answer);
    form = CreateStartupWindows();
    ArrangePage([&] { form->FillCanvas(); });
    StartRun(form, nullptr);
  }
  std::vector<std::string> Questions() {
    std::vector<std::string> asked;
    for (const std::string& t : rec->Texts())
      if (t.find("recovered") != std::string::npos) asked.push_back(t);
    return asked;
  }
};
}  // namespace

// The window of the child process: started as the editor starts, typed into, then ended from
// outside. Runs only when a recovery test starts it.
TEST(RecoveryChild, Run) {
  const std::string mode = qgetenv(ChildMode).toStdString();
  if (mode.empty()) GTEST_SKIP() << "the editor process of the recovery tests";
  TMessageRecorderScope rec;
  qputenv("KORVALIS_HOME", qgetenv("KV_RECOVERY_HOME"));
  ResetAppDir();
  PageIniName = AppDir() + "PageIni.ini";
  LogFileName = AppDir() + "logfile.txt";
  PrepareRecoveryPage();
  const std::string doc = qgetenv("KV_RECOVERY_DOC").toStdString();
  TForm1* form = CreateStartupWindows();
  ArrangePage([&] { form->FillCanvas(); });
  StartRun(form, doc.empty() ? nullptr : doc.c_str());
  TypeText(*form, form, qgetenv("KV_RECOVERY_TEXT").toStdString());
  if (mode == "save") {
    QTimer::singleShot(0, form, [form] {
      raise(SIGTERM);  // arrives while the document is written
      form->_Save->trigger();
    });
  } else {
    QTimer::singleShot(0, [] {
      std::printf("%s\n", ReadyLine);
      std::fflush(stdout);
    });
  }
  const int result = QApplication::exec();
  for (const std::string& t : rec->Texts()) std::printf("message: %s\n", t.c_str());
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(form->Closed);
  FreeStartupWindows();
}

// Typed text that was never saved comes back at the next start, untitled or as the unsaved page
// of its document: the page names the document, a save of it over a document changed on disk in
// between asks, and the copy is gone once taken.
TEST_F(RecoveryTest, UnsavedTextComesBackAfterTheRequestToEnd) {
  struct Case {
    bool named;
    const char* typed;
  };
  for (const Case c : {Case{false, "unsaved words"}, Case{true, " and more"}}) {
    SCOPED_TRACE(c.named ? "a document" : "untitled");
    const std::string doc = c.named ? Doc("letter.zqv") : std::string();
    if (c.named) MakeDocument(doc, "first");
    const auto before = c.named ? ReadWholeFile(doc) : std::vector<uint8_t>();
    QProcess child;
    RunChild(child, "type", doc, c.typed);
    ASSERT_EQ(kill(pid_t(child.processId()), SIGTERM), 0);
    EndChild(child);
    Start(mrYes);
    const auto asked = Questions();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(c.named ? doc : std::string("an untitled page")), std::string::npos) << asked[0];
    EXPECT_NE(RecoveryPageText(*form).find(c.typed), std::string::npos) << RecoveryPageText(*form);
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(form->DocFileName, doc);
    EXPECT_TRUE(RecoveryCopies().isEmpty());
    if (c.named) {
      EXPECT_NE(RecoveryPageText(*form).find("first"), std::string::npos);
      EXPECT_EQ(ReadWholeFile(doc), before);  // the original is untouched until saved
      // Another editor saved the document meanwhile: the save asks, and No keeps theirs.
      const std::string theirs = "not a page";
      WriteFileAtomically(doc, theirs.data(), theirs.size());
      rec->Clear();
      rec->Answer(mrNo);
      form->_Save->trigger();
      ASSERT_FALSE(rec->Texts().empty());
      EXPECT_NE(rec->Texts()[0].find("changed on disk"), std::string::npos) << rec->Texts()[0];
      const auto now = ReadWholeFile(doc);
      EXPECT_EQ(std::string(now.begin(), now.end()), theirs);
      EXPECT_TRUE(form->Modified);
    }
    FreeStartupWindows();
    form = nullptr;
  }
}

// A copy that is declined is removed; the copy of an editor that is still running is not offered
// and stays, and a normal close of the new window leaves none of its own.
TEST_F(RecoveryTest, ADeclinedCopyGoesAndARunningEditorsCopyStays) {
  QProcess child;
  RunChild(child, "type", "", "declined words");
  ASSERT_EQ(kill(pid_t(child.processId()), SIGTERM), 0);
  EndChild(child);
  ASSERT_EQ(RecoveryCopies().size(), 1);
  const QString ended = RecoveryCopies()[0];
  // The same copy under the name of a run that is still going (a second editor).
  QProcess running;
  running.start("sleep", {"60"});
  ASSERT_TRUE(running.waitForStarted());
  const QString root = QString::fromStdString(UserDataDir() + "Recovery/");
  const QString liveName = "page-" + QString::number(running.processId()) + "-live";
  ASSERT_TRUE(QDir(root).mkdir(liveName));
  for (const QString& f : QDir(root + ended).entryList(QDir::Files))
    ASSERT_TRUE(QFile::copy(root + ended + "/" + f, root + liveName + "/" + f));
  Start(mrNo);
  EXPECT_EQ(Questions().size(), 1u);
  EXPECT_EQ(RecoveryPageText(*form), "");
  EXPECT_FALSE(form->Modified);
  EXPECT_EQ(RecoveryCopies(), QStringList{liveName});
  form->CloseQueryAnswered = true;
  form->close();
  FreeStartupWindows();
  // The next start asks nothing while that editor runs; once it has ended its copy is offered.
  Start(mrNo);
  EXPECT_TRUE(Questions().empty());
  FreeStartupWindows();
  running.kill();
  running.waitForFinished();
  Start(mrYes);
  EXPECT_EQ(Questions().size(), 1u);
  EXPECT_NE(RecoveryPageText(*form).find("declined words"), std::string::npos);
  EXPECT_TRUE(RecoveryCopies().isEmpty());
}

// The request to end that arrives while the document is written lets the save finish: the
// document is the new one, the settings and the window's placement are written as closing writes
// them, and no recovery copy is left for work that was saved.
TEST_F(RecoveryTest, TheRequestToEndDuringASaveFinishesTheSaveAndWritesTheSettings) {
  const std::string doc = Doc("report.zqv");
  MakeDocument(doc, "old");
  DeleteFile(AppDir() + "ChildFms.ini");
  QProcess child;
  RunChild(child, "save", doc, " new");
  EndChild(child);
  {
    TZQVIniFile ini(AppDir() + "ChildFms.ini");
    EXPECT_GT(ini.ReadInteger("Form1", "Width", 0), 0);
  }
  EXPECT_TRUE(RecoveryCopies().isEmpty());
  // The document as the next start opens it from the command line.
  form = CreateStartupWindows();
  ArrangePage([&] { form->FillCanvas(); });
  StartRun(form, doc.c_str());
  EXPECT_EQ(form->DocFileName, doc);
  EXPECT_NE(RecoveryPageText(*form).find("old new"), std::string::npos) << RecoveryPageText(*form);
}
