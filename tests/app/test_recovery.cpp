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
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "app/main_window_fixture.h"
#include "app/startup.h"
#include "dialogs/splash_window.h"
#include "dialogs/transforms_window.h"
#include "platform/terminate_signal.h"
#include "platform/zqv_ini_file.h"
#include "text/text_glue.h"
#include "text/text_keystrokes.h"
#include "text/text_page.h"

namespace {
// The child's part: the program folder, the mode, the document named on the command line, the
// text typed, the command run and whether its messages are real boxes come in the environment.
// Modes: "type" (typed into, then ready), "save" (a save under way when the request comes),
// "start" (nothing typed: the request comes during the start), "command" (typed into, then the
// command KV_RECOVERY_COMMAND opens its dialog) and "settings" (typed into, then the settings
// file cannot be written).
const char* const ChildMode = "KV_RECOVERY_CHILD";
const char* const ReadyLine = "recovery-child-ready";
// The child prints a line for each modal window that opens: "modal: " + its class + ' ' + its
// text (a message box) or title.
const char* const ModalLine = "modal: ";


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

// How a child editor is started.
struct ChildOptions {
  bool realBoxes = false;  // its messages are real message boxes, waiting for a click
  int splashMs = 1000;     // how long its splash shows
  std::string command;     // mode "command": the command run
  std::string waitFor = ReadyLine;
};

struct RecoveryTest : MainWindowFixture {
  TForm1* form = nullptr;
  QTemporaryDir docs;
  // The temporary folder of this test and its editors: where a copy goes that the data folder
  // cannot hold.
  QTemporaryDir temp;
  QByteArray savedTemp = qgetenv("TMPDIR");
  void SetUp() override {
    MainWindowFixture::SetUp();
    qputenv("TMPDIR", temp.path().toUtf8());
    PrepareRecoveryPage();
  }
  void TearDown() override {
    if (savedTemp.isNull())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", savedTemp);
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
  // Returns once the child has printed waitFor (mode "save": at once).
  void RunChild(QProcess& child, const std::string& mode, const std::string& doc, const std::string& text,
                const ChildOptions& options = ChildOptions()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(ChildMode, QString::fromStdString(mode));
    env.insert("KV_RECOVERY_HOME", programFolder->path());
    env.insert("KV_RECOVERY_DOC", QString::fromStdString(doc));
    env.insert("KV_RECOVERY_TEXT", QString::fromStdString(text));
    env.insert("KV_RECOVERY_COMMAND", QString::fromStdString(options.command));
    env.insert("KV_RECOVERY_SPLASH_MS", QString::number(options.splashMs));
    if (options.realBoxes) env.insert("KV_RECOVERY_REAL_BOXES", "1");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=RecoveryChild.Run"});
    ASSERT_TRUE(child.waitForStarted(20000));
    childOutput.clear();
    if (mode == "save") return;
    QElapsedTimer t;
    t.start();
    while (!childOutput.contains(options.waitFor.c_str()) && child.state() == QProcess::Running &&
           t.elapsed() < 60000) {
      child.waitForReadyRead(200);
      childOutput += child.readAll();
    }
    ASSERT_TRUE(childOutput.contains(options.waitFor.c_str())) << childOutput.toStdString();
  }
  // The child ends by itself, normally and with success, within ms; one that does not is killed.
  void EndChild(QProcess& child, int ms = 120000) {
    const bool ended = child.waitForFinished(ms);
    childOutput += child.readAll();
    if (!ended) {
      child.kill();
      child.waitForFinished();
    }
    ASSERT_TRUE(ended) << "still running " << ms / 1000 << " s after the request to end\n" << childOutput.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << childOutput.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << childOutput.toStdString();
  }
  QByteArray childOutput;  // what the children printed
  // A child ended from outside with typed text left unsaved: one recovery copy.
  QString LeaveCopy(const std::string& text, const std::string& doc = "") {
    QProcess child;
    RunChild(child, "type", doc, text);
    EXPECT_EQ(kill(pid_t(child.processId()), SIGTERM), 0);
    EndChild(child);
    const QStringList copies = RecoveryCopies();
    EXPECT_EQ(copies.size(), 1);
    return copies.value(0);
  }
  // A new start of the program, its question about a recovered page answered.
  void Start(int answer, const char* file = nullptr) {
    rec->Clear();
    rec->Answer(answer);
    form = CreateStartupWindows();
    ArrangePage([&] { form->FillCanvas(); });
    StartRun(form, file);
  }
  // The copy of a page taken at a start is this run's own until the page is saved or the window
  // closes normally.
  bool OnlyOwnCopy() {
    const QStringList copies = RecoveryCopies();
    return copies.size() == 1 && copies[0].startsWith(QString("page-%1-").arg(getpid()));
  }
  void CloseNormally() {
    form->CloseQueryAnswered = true;
    form->close();
    FreeStartupWindows();
    form = nullptr;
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
  std::optional<TMessageRecorderScope> rec;
  if (qgetenv("KV_RECOVERY_REAL_BOXES").isEmpty()) rec.emplace();
  qputenv("KORVALIS_HOME", qgetenv("KV_RECOVERY_HOME"));
  ResetAppDir();
  PageIniName = AppDir() + "PageIni.ini";
  LogFileName = AppDir() + "logfile.txt";
  PrepareRecoveryPage();
  SplashGifInterval = SplashBitmapInterval = qEnvironmentVariableIntValue("KV_RECOVERY_SPLASH_MS");
  {
    // No tip of the day: the tips text is not in the test's program folder.
    TZQVIniFile ini(AppDir() + "ChildFms.ini");
    ini.WriteBool("TipsDlg_Messages", "ShowTips", true);
    ini.UpdateFile();
  }
  const std::string doc = qgetenv("KV_RECOVERY_DOC").toStdString();
  const std::string command = qgetenv("KV_RECOVERY_COMMAND").toStdString();
  // Every modal window that opens is told, the splash and the questions of the start included.
  QTimer modalWatch;
  QWidget* modalSeen = nullptr;
  QObject::connect(&modalWatch, &QTimer::timeout, [&modalSeen] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == modalSeen) return;
    modalSeen = modal;
    auto* box = qobject_cast<QMessageBox*>(modal);
    const QString what = box ? box->text() : modal->windowTitle();
    std::printf("%s%s %s\n", ModalLine, modal->metaObject()->className(), what.toUtf8().constData());
    std::fflush(stdout);
  });
  modalWatch.start(20);
  TForm1* form = CreateStartupWindows();
  ArrangePage([&] { form->FillCanvas(); });
  StartRun(form, doc.empty() ? nullptr : doc.c_str());
  if (mode == "start" && !RunEnding())
    QTimer::singleShot(0, [] {
      std::printf("%s\n", ReadyLine);
      std::fflush(stdout);
    });
  if (mode != "start" && !RunEnding()) {
    TypeText(*form, form, qgetenv("KV_RECOVERY_TEXT").toStdString());
    if (mode == "save") {
      QTimer::singleShot(0, form, [form] {
        raise(SIGTERM);  // arrives while the document is written
        form->_Save->trigger();
      });
    } else if (mode == "command" && command == "Transforms") {
      // An array of 120,000 copies: the question whether to carry on.
      AddSelectedRectangle();
      form->findChild<QAction*>("Transforms1")->trigger();
      TTransformShapes1* t = TransformShapes1;
      t->PageControl1->setCurrentIndex(4);
      t->HorzIter->SetValue(400);
      t->VertIter->SetValue(300);
      QTimer::singleShot(0, t->Apply1, &QPushButton::click);
    } else if (mode == "command") {
      QAction* action = form->findChild<QAction*>(QString::fromStdString(command));
      ASSERT_NE(action, nullptr) << command;
      QTimer::singleShot(0, action, &QAction::trigger);
    } else {
      if (mode == "settings") {
        // The drawing options cannot be written: their file's name is taken by a folder.
        DeleteFile(PageIniName);
        ASSERT_TRUE(ForceDirectories(PageIniName + "/taken"));
      }
      QTimer::singleShot(0, [] {
        std::printf("%s\n", ReadyLine);
        std::fflush(stdout);
      });
    }
  }
  const int result = RunEventLoop(form);
  if (rec)
    for (const std::string& t : (*rec)->Texts()) std::printf("message: %s\n", t.c_str());
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(form->Closed);
  FreeStartupWindows();
}

// Typed text that was never saved comes back at the next start, untitled or as the unsaved page
// of its document: the page names the document, a save of it over a document changed on disk in
// between asks, and the copy, taken by the new run, is gone once its window closes normally.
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
    EXPECT_TRUE(OnlyOwnCopy()) << RecoveryCopies().join(' ').toStdString();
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
    CloseNormally();
    EXPECT_TRUE(RecoveryCopies().isEmpty());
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
  EXPECT_TRUE(OnlyOwnCopy());
  CloseNormally();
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

// A request to end at any moment of the start ends the run at once and takes no copy away: with
// the splash up and with the question about a recovered page open (a real message box, nobody to
// answer it), the copy left by an earlier run is there for the next start.
TEST_F(RecoveryTest, TheRequestToEndDuringTheStartEndsTheRunAndKeepsTheCopies) {
  const QString copy = LeaveCopy("kept words");
  struct Moment {
    const char* name;
    int splashMs;
    const char* waitFor;
  };
  for (const Moment m : {Moment{"the splash", 600000, "modal: TSplashFm"},
                         Moment{"the recovery question", 10, "modal: QMessageBox Korvalis V was ended"}}) {
    SCOPED_TRACE(m.name);
    QProcess child;
    ChildOptions options;
    options.realBoxes = true;
    options.splashMs = m.splashMs;
    options.waitFor = m.waitFor;
    RunChild(child, "start", "", "", options);
    ASSERT_EQ(kill(pid_t(child.processId()), SIGTERM), 0);
    EndChild(child, 30000);
    EXPECT_EQ(RecoveryCopies(), QStringList{copy});
  }
  Start(mrYes);
  EXPECT_NE(RecoveryPageText(*form).find("kept words"), std::string::npos) << RecoveryPageText(*form);
}

// Escape and the close box on the recovery question keep the copy (only No discards it); Yes
// keeps it until the page is saved, so a run that dies right after Yes loses nothing.
TEST_F(RecoveryTest, OnlyNoDiscardsACopyAndATakenCopyStaysUntilThePageIsSaved) {
  const QString copy = LeaveCopy("escaped words");
  SplashGifInterval = SplashBitmapInterval = 10;
  TQtMessageService boxes;
  for (const char* way : {"Escape", "the close box"}) {
    SCOPED_TRACE(way);
    SetMessageService(&boxes);
    bool asked = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->text().contains("recovered")) return;
      asked = true;
      if (std::string(way) == "Escape")
        QTest::keyClick(box, Qt::Key_Escape);
      else
        box->close();
    });
    closer.start(20);
    form = CreateStartupWindows();
    ArrangePage([&] { form->FillCanvas(); });
    StartRun(form, nullptr);
    closer.stop();
    SetMessageService(&*rec);
    EXPECT_TRUE(asked);
    EXPECT_EQ(RecoveryPageText(*form), "");
    EXPECT_EQ(RecoveryCopies(), QStringList{copy});
    FreeStartupWindows();
    form = nullptr;
  }
  // Yes in an editor that is then killed: the copy is still there.
  QProcess child;
  RunChild(child, "start", "", "");  // its questions are answered Yes
  ASSERT_EQ(kill(pid_t(child.processId()), SIGKILL), 0);
  child.waitForFinished();
  ASSERT_EQ(RecoveryCopies().size(), 1);
  Start(mrYes);
  EXPECT_NE(RecoveryPageText(*form).find("escaped words"), std::string::npos) << RecoveryPageText(*form);
  EXPECT_TRUE(OnlyOwnCopy());
  // Saved: the copy has done its work.
  const std::string doc = Doc("escaped.zqv");
  DocumentDialogHook = [doc](const std::string&, const std::string&) { return doc; };
  form->_SaveAs->trigger();
  EXPECT_FALSE(form->Modified);
  EXPECT_TRUE(RecoveryCopies().isEmpty());
}

// A shapes file named on the command line of a start that takes a recovered page joins the page's
// figures, as one undo step.
TEST_F(RecoveryTest, AShapesFileOpenedAtTheStartJoinsTheRecoveredFigures) {
  const std::string shapes = Doc("rectangle.zqs");
  form = CreateStartupWindows();
  AddSelectedRectangle();
  Figures->SaveShapesFile(shapes);
  FreeStartupWindows();
  form = nullptr;
  // An editor started with the file, typed into and ended from outside: a page of one figure and
  // text.
  QProcess child;
  RunChild(child, "type", shapes, "figure words");
  ASSERT_EQ(kill(pid_t(child.processId()), SIGTERM), 0);
  EndChild(child);
  // The next start takes the page and opens the file again.
  Start(mrYes, shapes.c_str());
  EXPECT_NE(RecoveryPageText(*form).find("figure words"), std::string::npos) << RecoveryPageText(*form);
  EXPECT_EQ(Figures->Count(), 2);
  EXPECT_TRUE(form->Modified);
  form->UndoShape(nullptr);
  EXPECT_EQ(Figures->Count(), 1);
}

// A request to end with a dialog of a command open (Set Node Count, Polygon Sides, the Transforms
// window's question whether to carry on) ends the run: the command finishes on a page that is
// still there, the window closes after it, and the typed text is kept.
TEST_F(RecoveryTest, TheRequestToEndWithADialogOpenEndsTheRunAndKeepsThePage) {
  struct Case {
    const char* command;
    const char* dialog;
  };
  for (const Case c : {Case{"SetNodeCount1", "modal: TNodeSettings1"}, Case{"PolygonSides1", "modal: TSetUpPolygon"},
                       Case{"Transforms", "modal: QMessageBox This array operation could take some time"}}) {
    SCOPED_TRACE(c.command);
    QProcess child;
    ChildOptions options;
    options.realBoxes = true;
    options.splashMs = 10;
    options.command = c.command;
    options.waitFor = c.dialog;
    RunChild(child, "command", "", "dialog words", options);
    ASSERT_EQ(kill(pid_t(child.processId()), SIGTERM), 0);
    EndChild(child, 60000);
    Start(mrYes);
    EXPECT_NE(RecoveryPageText(*form).find("dialog words"), std::string::npos) << RecoveryPageText(*form);
    CloseNormally();
    EXPECT_TRUE(RecoveryCopies().isEmpty());
  }
}

// The end of a run waits for no click: the settings that cannot be written are told in the
// error output, and the page is kept, in the temporary folder when the data folder cannot hold it
// (as in a full home folder).
TEST_F(RecoveryTest, TheEndOfARunToldOfAFailureWaitsForNoClick) {
  const std::string taken = UserDataDir() + "Recovery";
  WriteFileAtomically(taken, "taken", 5);
  QProcess child;
  ChildOptions options;
  options.realBoxes = true;
  options.splashMs = 10;
  RunChild(child, "settings", "", "unsaved options", options);
  ASSERT_EQ(kill(pid_t(child.processId()), SIGTERM), 0);
  EndChild(child, 30000);
  EXPECT_TRUE(childOutput.contains("Unable to save the drawing options.")) << childOutput.toStdString();
  QDir(QString::fromStdString(PageIniName)).removeRecursively();
  const QDir spare(temp.filePath(QString("korvalis-recovery-%1").arg(getuid())));
  EXPECT_EQ(spare.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
  Start(mrYes);
  EXPECT_NE(RecoveryPageText(*form).find("unsaved options"), std::string::npos) << RecoveryPageText(*form);
}
