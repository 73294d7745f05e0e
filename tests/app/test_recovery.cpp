// The system's request to end the run (SIGTERM) loses no work: a real editor window in a process of
// its own gets the signal with unsaved typed text, and the next start offers the page back; a
// request during a save lets the save finish and writes the settings as closing does.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <optional>

#include "app/main_window_fixture.h"
#include "app/saved_document.h"
#include "app/startup.h"
#include "app/written_documents.h"
#include "app/x_server_fixture.h"
#include "dialogs/macro_line_controls.h"
#include "dialogs/macro_text_window.h"
#include "helpers/page_surface.h"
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

// What the page holds, whatever its files are called: the text cells with their fonts, the
// figures, and the rectangles and file bytes of the pictures and pastes, the rectangles and
// picture bytes of the image objects; with the counts of each, readable, before the digest.
std::string PagePrint(TForm1& form) {
  QCryptographicHash h(QCryptographicHash::Sha1);
  const auto add = [&h](const void* data, size_t size) {
    h.addData(QByteArrayView(static_cast<const char*>(data), qsizetype(size)));
  };
  const auto addBytes = [&add](const std::vector<uint8_t>& b) {
    const uint64_t n = b.size();
    add(&n, sizeof n);
    add(b.data(), b.size());
  };
  const auto fileBytes = [](const std::string& name) {
    return FileExists(name) ? ReadWholeFile(name) : std::vector<uint8_t>{0xEE};
  };
  int textCells = 0;
  for (int i = 1; i < CellCount; ++i) {
    add(&form.CharCodes[size_t(i)], sizeof form.CharCodes[size_t(i)]);
    textCells += form.CharCodes[size_t(i)] > ' ';
    const TFont& font = *form.CharFonts[size_t(i)];
    const std::string f = font.Name + "/" + std::to_string(font.Size()) + "/" + std::to_string(font.Style) + "/" +
                          std::to_string(font.Color);
    add(f.data(), f.size());
  }
  int figures = 0;
  if (Figures) {
    TMemoryStream shapes;
    Figures->SaveToStream(shapes);
    addBytes(shapes.Data);
    figures = Figures->Count();
  }
  // Pictures and pastes alike (a save makes pastes pictures), in the order of their rectangles.
  std::vector<std::pair<std::vector<int32_t>, std::vector<uint8_t>>> placed;
  for (int i = 0; i < form.PictureCount; ++i) {
    const TStoredRect& r = Pictures[size_t(i)].Rect;
    placed.push_back({{r.Left, r.Top, r.Right, r.Bottom}, fileBytes(Pictures[size_t(i)].Name())});
  }
  for (int i = 0; i < form.PasteCount; ++i) {
    const TStoredRect& r = Pastes[size_t(i)].Rect;
    placed.push_back({{r.Left, r.Top, r.Right, r.Bottom}, fileBytes(Pastes[size_t(i)].Name())});
  }
  std::sort(placed.begin(), placed.end());
  for (const auto& [rect, bytes] : placed) {
    add(rect.data(), rect.size() * sizeof(int32_t));
    addBytes(bytes);
  }
  for (int i = 0; i < form.ImageCount; ++i) {
    const TStoredRect r = TStoredRect::From(form.ImageObjectRect(i));
    add(&r, sizeof r);
    TMemoryStream bytes;
    if (TGraphic* g = form.Images[size_t(i)] ? form.Images[size_t(i)]->Picture.Graphic() : nullptr) g->SaveToStream(bytes);
    addBytes(bytes.Data);
  }
  return "text " + std::to_string(textCells) + " figures " + std::to_string(figures) + " pictures " +
         std::to_string(placed.size()) + " objects " + std::to_string(form.ImageCount) + " " +
         h.result().toHex().toStdString();
}

// The page of the endings table: typed text, a rectangle, a picture of the user's file, a pasted
// bitmap (a file of the run's own) and an image object made from part of the page (only in
// memory).
void MakeWholePage(TForm1& form, const std::string& text, const std::string& picture) {
  TypeText(form, &form, text);
  ArrangePage([&] {
    AddSelectedRectangle();
    ASSERT_TRUE(form.AddPicture(&form, picture, TRect(200, 40, 260, 90)));
    ++form.PictureCount;
  });
  QImage image(23, 17, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 11, y * 13, (x * y) % 256));
  QApplication::clipboard()->setImage(image);
  SelectionRect = TRect();
  form.PastePictureClick(form.PasteImageatCaret1);
  ASSERT_EQ(form.PasteCount, 1);
  SelectionRect = TRect(300, 300, 360, 340);
  form.ConverttoImageObject1Click(&form);
  form.DeselectImage(&form, true);
  ASSERT_EQ(form.ImageCount, 1);
  ASSERT_EQ(form.ImageRecs[0].Name(), "");
}

// The recovery copies in the user's data folder, one folder each.
QStringList RecoveryCopies() {
  return QDir(QString::fromStdString(UserDataDir() + "Recovery")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// How a child editor is started.
struct ChildOptions {
  bool realBoxes = false;  // its messages are real message boxes, waiting for a click
  int splashMs = 10;       // how long its splash shows (the program's own second is waited for nowhere)
  std::string command{};   // mode "command": the command run
  std::string waitFor = ReadyLine;
  QString home{};                                  // its program folder, when not the test's
  std::vector<std::pair<QString, QString>> env{};  // more of its environment
  rlim_t fileSizeLimit = RLIM_INFINITY;            // the limit of a file's size it starts with
  std::vector<int> ignored{};                      // the signals it starts with "ignore" for (nohup)
};

struct RecoveryTest : MainWindowFixture {
  TForm1* form = nullptr;
  QTemporaryDir docs;
  // The temporary folder of this test and its editors: where a copy goes that the data folder
  // cannot hold.
  QTemporaryDir temp;
  QByteArray savedTemp = qgetenv("TMPDIR");
  const int savedSplash[2] = {SplashGifInterval, SplashBitmapInterval};
  void SetUp() override {
    MainWindowFixture::SetUp();
    qputenv("TMPDIR", temp.path().toUtf8());
    PrepareRecoveryPage();
    // The splash of each start of this process closes at once, as the editors' own do: the tests
    // start the window a few dozen times, and a second's wait each was most of their time.
    SplashGifInterval = SplashBitmapInterval = 10;
  }
  void TearDown() override {
    SplashGifInterval = savedSplash[0];
    SplashBitmapInterval = savedSplash[1];
    if (savedTemp.isNull())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", savedTemp);
    // This program's own end stays the default one.
    OnRunEnd(nullptr);
    for (const int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) signal(s, SIG_DFL);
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
    StartChild(child, mode, doc, text, options);
    childOutput.clear();
    if (mode == "save") return;
    ASSERT_TRUE(WaitForLine(child, options.waitFor, childOutput)) << childOutput.toStdString();
  }
  // The editor in a process of its own with unsaved macros in its Macro Text window (read from
  // macroFile, or none), ended by the request to end: it leaves one recovery copy.
  void EndAMacrosRun(const std::string& macroFile) {
    QProcess child;
    ChildOptions options;
    options.env.push_back({"KV_RECOVERY_MACRO_FILE", QString::fromStdString(macroFile)});
    RunChild(child, "macros", "", "", options);
    ASSERT_EQ(kill(pid_t(child.processId()), SIGTERM), 0);
    EndChild(child);
    ASSERT_EQ(RecoveryCopies().size(), 1);
  }
  // Starts the child (its program folder is home, or the test's).
  void StartChild(QProcess& child, const std::string& mode, const std::string& doc, const std::string& text,
                  const ChildOptions& options) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(ChildMode, QString::fromStdString(mode));
    env.insert("KV_RECOVERY_HOME", options.home.isEmpty() ? programFolder->path() : options.home);
    env.insert("KV_RECOVERY_DOC", QString::fromStdString(doc));
    env.insert("KV_RECOVERY_TEXT", QString::fromStdString(text));
    env.insert("KV_RECOVERY_COMMAND", QString::fromStdString(options.command));
    env.insert("KV_RECOVERY_SPLASH_MS", QString::number(options.splashMs));
    if (options.realBoxes) env.insert("KV_RECOVERY_REAL_BOXES", "1");
    for (const auto& [key, value] : options.env) env.insert(key, value);
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    child.setProcessEnvironment(env);
    // Set in the child between fork and exec, as a shell's ulimit and nohup set them.
    child.setChildProcessModifier([limit = options.fileSizeLimit, ignored = options.ignored] {
      struct rlimit l;
      getrlimit(RLIMIT_FSIZE, &l);
      l.rlim_cur = limit;
      setrlimit(RLIMIT_FSIZE, &l);
      for (const int s : ignored) signal(s, SIG_IGN);
    });
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=RecoveryChild.Run"});
    ASSERT_TRUE(child.waitForStarted(20000));
  }
  // Reads what the child prints into output until it has printed line (true) or has ended.
  static bool WaitForLine(QProcess& child, const std::string& line, QByteArray& output, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!output.contains(line.c_str()) && child.state() == QProcess::Running && t.elapsed() < ms) {
      child.waitForReadyRead(100);
      output += child.readAll();
    }
    output += child.readAll();
    return output.contains(line.c_str());
  }
  // The child ends by itself, normally and with the status of its ending (128 + the signal's
  // number for a signal), within ms; one that does not is killed.
  void EndChild(QProcess& child, int ms = 120000, int status = 128 + SIGTERM) {
    const bool ended = child.waitForFinished(ms);
    childOutput += child.readAll();
    if (!ended) {
      child.kill();
      child.waitForFinished();
    }
    ASSERT_TRUE(ended) << "still running " << ms / 1000 << " s after the request to end\n" << childOutput.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << childOutput.toStdString();
    EXPECT_EQ(child.exitCode(), status) << childOutput.toStdString();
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
  // closes normally: read where it is, marked as taken by this run.
  bool OnlyOwnCopy() {
    const QStringList copies = RecoveryCopies();
    if (copies.size() != 1) return false;
    QFile taken(QString::fromStdString(UserDataDir() + "Recovery/") + copies[0] + "/Taken");
    return taken.open(QIODevice::ReadOnly) && taken.readAll() == QByteArray::number(getpid());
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

namespace {
// The child's messages, each told on its output as it comes ("message: " + its text), since an
// ending from outside leaves no moment to tell them afterwards.
class TTellingRecorder : public TMessageRecorder {
public:
  void ShowMessage(const std::string& text) override {
    TMessageRecorder::ShowMessage(text);
    Tell(text);
  }
  TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx) override {
    Tell(text);
    return TMessageRecorder::MessageDlg(text, type, buttons, helpCtx);
  }

private:
  static void Tell(const std::string& text) {
    std::printf("message: %s\n", text.c_str());
    std::fflush(stdout);
  }
};
struct TTellingScope {
  TTellingScope() : Previous(SetMessageService(&Recorder)) {}
  ~TTellingScope() { SetMessageService(Previous); }
  TTellingScope(const TTellingScope&) = delete;
  TTellingScope& operator=(const TTellingScope&) = delete;
  TTellingRecorder* operator->() { return &Recorder; }
  TTellingRecorder Recorder;
  TMessageService* Previous;
};
}  // namespace

// The window of the child process: started as the editor starts, typed into, then ended from
// outside. Runs only when a recovery test starts it.
TEST(RecoveryChild, Run) {
  const std::string mode = qgetenv(ChildMode).toStdString();
  if (mode.empty()) GTEST_SKIP() << "the editor process of the recovery tests";
  std::optional<TTellingScope> rec;
  if (qgetenv("KV_RECOVERY_REAL_BOXES").isEmpty()) rec.emplace();
  // Save As answers its dialog with this name.
  if (const std::string saveAs = qgetenv("KV_RECOVERY_SAVE_AS").toStdString(); !saveAs.empty())
    DocumentDialogHook = [saveAs](const std::string&, const std::string&) { return saveAs; };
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
  // The session manager ends the session (its Quit sent to the application) at the moment
  // KV_RECOVERY_QUIT_AT names: "ready", "save", or the start of a modal window's text.
  const QString quitAt = QString::fromUtf8(qgetenv("KV_RECOVERY_QUIT_AT"));
  const auto endSession = [] { QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit)); };
  // Every modal window that opens is told, the splash and the questions of the start included.
  QTimer modalWatch;
  QWidget* modalSeen = nullptr;
  QObject::connect(&modalWatch, &QTimer::timeout, [&modalSeen, quitAt, endSession] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == modalSeen) return;
    modalSeen = modal;
    auto* box = qobject_cast<QMessageBox*>(modal);
    const QString what = box ? box->text() : modal->windowTitle();
    std::printf("%s%s %s\n", ModalLine, modal->metaObject()->className(), what.toUtf8().constData());
    std::fflush(stdout);
    if (!quitAt.isEmpty() && what.startsWith(quitAt)) endSession();
  });
  modalWatch.start(20);
  TForm1* form = CreateStartupWindows();
  ArrangePage([&] { form->FillCanvas(); });
  StartRun(form, doc.empty() ? nullptr : doc.c_str());
  const bool exitWhenReady = !qgetenv("KV_RECOVERY_EXIT").isEmpty();
  const auto ready = [quitAt, endSession, exitWhenReady] {
    std::printf("%s\n", ReadyLine);
    std::fflush(stdout);
    if (quitAt == "ready") endSession();
    // A library ends the process under the program, without a word (as the X libraries may when
    // the display goes away).
    if (exitWhenReady) std::exit(1);
    // A fault of the program's own: a write to an address nothing is mapped at, or abort().
    const QByteArray fault = qgetenv("KV_RECOVERY_FAULT");
    if (fault == "abort") std::abort();
    if (fault == "segv") *reinterpret_cast<volatile int*>(std::uintptr_t(16)) = 1;
  };
  if (mode == "start" && !RunEnding()) QTimer::singleShot(0, ready);
  if (mode == "page") {
    // The whole page, then the moment the ending comes at: the page idle, File > Close's question
    // open (a real message box), or a save under way (the signals sent, or the display closed, right
    // before it).
    MakeWholePage(*form, qgetenv("KV_RECOVERY_TEXT").toStdString(), qgetenv("KV_RECOVERY_PICTURE").toStdString());
    std::printf("page-print: %s\n", PagePrint(*form).c_str());
    std::fflush(stdout);
    const std::string moment = qgetenv("KV_RECOVERY_MOMENT").toStdString();
    if (moment == "question") {
      rec.reset();
      QTimer::singleShot(0, form->findChild<QAction*>("Close1"), &QAction::trigger);
    } else if (moment == "save") {
      const QStringList sent = QString::fromUtf8(qgetenv("KV_RECOVERY_SIGNALS")).split(',', Qt::SkipEmptyParts);
      const int gap = qEnvironmentVariableIntValue("KV_RECOVERY_GAP_MS");
      const pid_t server = pid_t(qEnvironmentVariableIntValue("KV_RECOVERY_XSERVER"));
      QTimer::singleShot(0, form, [form, sent, gap, server, quitAt, endSession] {
        // Arriving while the document is written.
        if (quitAt == "save") endSession();
        if (server > 0) kill(server, SIGKILL);
        if (!sent.isEmpty()) raise(sent[0].toInt());
        if (sent.size() > 1) QTimer::singleShot(gap, [s = sent[1].toInt()] { raise(s); });
        form->_Save->trigger();
      });
    } else {
      QTimer::singleShot(0, ready);
    }
  } else if (mode == "macros") {
    // The Macro Text window with unsaved macros: typed page text imported into the first line and
    // a description typed into the second; when KV_RECOVERY_MACRO_FILE names a file, the macros
    // are saved there first and the page is left as it was (only the description is unsaved).
    MacroFileDialogHook = [](bool, const std::string&, const std::string&) { return std::string(); };
    form->findChild<QAction*>("WriteMacros1")->trigger();
    ASSERT_NE(MacroText1, nullptr);
    const std::string file = qgetenv("KV_RECOVERY_MACRO_FILE").toStdString();
    TypeText(*form, form, "xy");
    form->SelStart = 1;
    form->SelEnd = 3;
    MacroText1->List->CurrentLine = 1;
    MacroText1->ImportSelection();
    if (!file.empty()) {
      MacroFileDialogHook = [file](bool, const std::string&, const std::string&) { return file; };
      ASSERT_TRUE(MacroText1->SaveAs1Click());
      ArrangePage([&] { form->NewFile(form); });
      ASSERT_FALSE(form->Modified || form->DocumentNeedsSave());
    }
    QTest::keyClicks(MacroText1->List->GetLine(1)->Edit, "note");
    ASSERT_TRUE(MacroText1->HoldsUnsavedText());
    QTimer::singleShot(0, ready);
  } else if (mode != "start" && !RunEnding()) {
    // A file opened through File > Open before the typing.
    if (const std::string open = qgetenv("KV_RECOVERY_OPEN").toStdString(); !open.empty()) {
      DocumentDialogHook = [open](const std::string&, const std::string&) { return open; };
      form->_Open->trigger();
      DocumentDialogHook = nullptr;
    }
    // The text typed as a superscript, by the toolbar's button.
    if (!qgetenv("KV_RECOVERY_SUPERSCRIPT").isEmpty()) form->tbSuperScript->click();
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
      QTimer::singleShot(0, ready);
    }
  }
  const int result = RunEventLoop(form);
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

// A page opened whole from a text file and left unsaved comes back as that file's page: its save
// writes the file in its own form (line ends, the line ends after the last character, encoding,
// byte order mark) without a question, and the page is saved. A copy whose note of the form is
// wrong gives an untitled page: its save asks for a name and the file stays as it was.
TEST_F(RecoveryTest, ARecoveredTextPageIsSavedInItsFilesForm) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string saved;        // empty: the save asks for a name (cancelled) and the file stays
    const char* noteLineEnd;  // written over the copy's note when not null
    const char* typed = "Y";  // at the caret after the Open ('\n' is Enter)
  };
  const std::vector<Case> cases = {
      {"line feeds, no last line end", "alpha\nbeta", "Yalpha\nbeta", nullptr},
      {"Windows-1252", "caf\xE9\n", "Ycaf\xE9\n", nullptr},
      {"a byte order mark and two line ends at the end", "\xEF\xBB\xBFx\r\n\r\n", "\xEF\xBB\xBFYx\r\n\r\n", nullptr},
      {"carriage returns", "one\rtwo\r", "Yone\rtwo\r", nullptr},
      {"a note with a line end no file has", "alpha\nbeta\n", "", "LFCR"},
      {"blank lines typed after the last character", "", "Y\r\n\r\n", nullptr, "Y\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = Doc("lf.txt");
    WriteFileAtomically(name, c.bytes.data(), c.bytes.size());
    QProcess child;
    RunChild(child, "type", "", c.typed, ChildOptions{.env = {{"KV_RECOVERY_OPEN", QString::fromStdString(name)}}});
    ASSERT_EQ(kill(pid_t(child.processId()), SIGTERM), 0);
    EndChild(child);
    const QStringList copies = RecoveryCopies();
    ASSERT_EQ(copies.size(), 1);
    if (c.noteLineEnd) {
      TZQVIniFile note(UserDataDir() + "Recovery/" + copies[0].toStdString() + "/Page.ini");
      note.WriteString("Recovered", "TextLineEnd", c.noteLineEnd);
      note.UpdateFile();
    }
    Start(mrYes);
    ASSERT_EQ(Questions().size(), 1u);
    EXPECT_EQ(form->DocFileName, c.saved.empty() ? std::string() : name);
    std::vector<std::string> named;
    DocumentDialogHook = [&named](const std::string& title, const std::string&) {
      named.push_back(title);
      return std::string();
    };
    rec->Clear();
    form->_Save->trigger();
    EXPECT_TRUE(rec->Texts().empty()) << rec->Texts().front();
    QFile saved(QString::fromStdString(name));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().toStdString(), c.saved.empty() ? c.bytes : c.saved);
    EXPECT_EQ(named.size(), c.saved.empty() ? 1u : 0u);
    EXPECT_EQ(form->Modified, c.saved.empty());
    if (!c.saved.empty()) { EXPECT_TRUE(RecoveryCopies().isEmpty()); }
    rec->DefaultAnswer = mrNo;
    CloseNormally();
    for (const QString& copy : RecoveryCopies())
      QDir(QString::fromStdString(UserDataDir() + "Recovery/") + copy).removeRecursively();
  }
}

// A text page given a superscript and left unsaved comes back with it, and its save (File > Save)
// asks before it writes the text alone: No leaves the file as it was, Yes writes the text, and
// either way the page stays marked.
TEST_F(RecoveryTest, ARecoveredFormattedTextPageAsksBeforeItsSaveDropsTheFormatting) {
  const std::string name = Doc("formula.txt");
  const std::string bytes = "E = mc\n";
  WriteFileAtomically(name, bytes.data(), bytes.size());
  QProcess child;
  RunChild(child, "type", "", "2",
           ChildOptions{.env = {{"KV_RECOVERY_OPEN", QString::fromStdString(name)}, {"KV_RECOVERY_SUPERSCRIPT", "1"}}});
  ASSERT_EQ(kill(pid_t(child.processId()), SIGTERM), 0);
  EndChild(child);
  ASSERT_EQ(RecoveryCopies().size(), 1);
  Start(mrYes);
  ASSERT_EQ(Questions().size(), 1u);
  ASSERT_EQ(form->DocFileName, name);
  const std::string question = "The File: " + name +
                               " is a text file: it keeps only the text of the page, not the fonts, styles, sizes, "
                               "scripts, colours and spacing of its text. Save the text alone?";
  for (const int answer : {int(mrNo), int(mrYes)}) {
    SCOPED_TRACE(answer == mrNo ? "No" : "Yes");
    rec->Clear();
    rec->Answer(answer);
    form->_Save->trigger();
    EXPECT_EQ(rec->Texts(), std::vector<std::string>{question});
    QFile saved(QString::fromStdString(name));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().toStdString(), answer == mrNo ? bytes : "2" + bytes);
    EXPECT_TRUE(form->Modified);
  }
  CloseNormally();
  for (const QString& copy : RecoveryCopies())
    QDir(QString::fromStdString(UserDataDir() + "Recovery/") + copy).removeRecursively();
}

// A copy that is declined is removed; the copy an editor that is still running holds (it took it
// at its start) is not offered and stays, and a normal close of the new window leaves none of its
// own; once that editor has ended, however, its copy is offered.
TEST_F(RecoveryTest, ADeclinedCopyGoesAndARunningEditorsCopyStays) {
  QProcess child;
  RunChild(child, "type", "", "declined words");
  ASSERT_EQ(kill(pid_t(child.processId()), SIGTERM), 0);
  EndChild(child);
  ASSERT_EQ(RecoveryCopies().size(), 1);
  const QString ended = RecoveryCopies()[0];
  // The same copy twice; an editor that is still going takes the first one at its start.
  const QString root = QString::fromStdString(UserDataDir() + "Recovery/");
  const QString second = ended + "second";
  ASSERT_TRUE(QDir(root).mkdir(second));
  for (const QString& f : QDir(root + ended).entryList(QDir::Files))
    if (f != "Lock") {
      ASSERT_TRUE(QFile::copy(root + ended + "/" + f, root + second + "/" + f));
    }
  QProcess running;
  RunChild(running, "start", "", "");  // its question is answered Yes
  const QString held = std::min(ended, second);
  Start(mrNo);
  EXPECT_EQ(Questions().size(), 1u);
  EXPECT_EQ(RecoveryPageText(*form), "");
  EXPECT_FALSE(form->Modified);
  EXPECT_EQ(RecoveryCopies(), QStringList{held});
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

// A recovery copy whose page holds one figure past the bounds a figure keeps comes back with its
// text and the other figures, and says how many figures were left out and why; the page stays
// marked, and its save opens again whole.
TEST_F(RecoveryTest, ARecoveredPageWithAFigurePastTheBoundsComesBackWithTheRest) {
  const QString copy = LeaveCopy("bounded words");
  ASSERT_FALSE(copy.isEmpty());
  // The copy's page, written again by the test with three lines, the second past the bounds.
  const std::string page = UserDataDir() + "Recovery/" + copy.toStdString() + "/Page.zqv";
  TCompress compress;
  TDocument doc;
  ASSERT_EQ(ReadDocumentBytes(ReadWholeFile(page), compress, doc).Status, TDocReadStatus::Ok);
  doc.MetricFlag = 0;
  doc.Shapes = ShapesWithOneBeyondTheBounds(3, 1);
  WriteDocumentFile(page, BuildDocumentPayload(doc), compress);
  Start(mrYes);
  EXPECT_NE(RecoveryPageText(*form).find("bounded words"), std::string::npos) << RecoveryPageText(*form);
  EXPECT_EQ(Figures->Count(), 2);
  EXPECT_TRUE(form->Modified);
  const std::vector<std::string> said = rec->Texts();
  EXPECT_NE(std::find(said.begin(), said.end(),
                      "1 shape was left out: beyond what a shape can hold (points and sizes at most 10000 inches "
                      "from the page's origin). Everything else was read."),
            said.end());
  const std::string saved = Doc("bounded.zqv");
  DocumentDialogHook = [saved](const std::string&, const std::string&) { return saved; };
  form->_SaveAs->trigger();
  DocumentDialogHook = nullptr;
  EXPECT_FALSE(form->Modified);
  const std::unique_ptr<TDocument> written = DocumentInFile(saved);
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(FiguresReadWhole(written->Shapes), 2);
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

// Every ending the program can see, at every moment, keeps the page whole: each signal, two
// signals 0 to 200 ms apart, the display closed (the editor's own X server killed) and the end of
// the session (the session manager's Quit), with the page idle, with File > Close's question
// "Save changes to ...?" open, during a save and during the start (the question about an earlier
// copy open); the next start offers a page equal to the one left (text, figures, the pictures and
// the pasted bitmap with their bytes, the image object that was only in memory), and the editor
// ends with the status of its ending. The editors of the cases run side by side, each with a
// program folder of its own. The endings are taken in EndingParts tests, every EndingParts-th
// ending from the test's own number on, which run side by side.
constexpr int EndingParts = 9;
struct RecoveryEndings : RecoveryTest, ::testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(Parts, RecoveryEndings, ::testing::Range(0, EndingParts));

TEST_P(RecoveryEndings, EveryEndingAtEveryMomentKeepsThePageWhole) {
  struct Ending {
    const char* name;
    std::vector<int> sent;  // the signals, in order; none: the display closed, or the session ended
    int gapMs;
    bool session = false;   // the session manager ends the session
  };
  const std::vector<Ending> endings = {
      {"SIGTERM", {SIGTERM}, 0},
      {"SIGHUP", {SIGHUP}, 0},
      {"SIGINT", {SIGINT}, 0},
      {"SIGQUIT", {SIGQUIT}, 0},
      {"SIGTERM and SIGHUP together", {SIGTERM, SIGHUP}, 0},
      {"SIGINT, SIGTERM 100 ms later", {SIGINT, SIGTERM}, 100},
      {"SIGHUP, SIGQUIT 200 ms later", {SIGHUP, SIGQUIT}, 200},
      {"the display closed", {}, 0},
      {"the end of the session", {}, 0, true},
  };
  const bool xvfb = !QStandardPaths::findExecutable("Xvfb").isEmpty();
  struct Case {
    Ending ending;
    std::string moment;
    std::unique_ptr<QTemporaryDir> home;
    std::string doc;
    std::unique_ptr<QProcess> child, server;
    QByteArray output;
    std::string print;  // the page left
  };
  std::vector<Case> cases;
  for (size_t k = 0; k < endings.size(); ++k) {
    const Ending& e = endings[k];
    if (int(k % EndingParts) != GetParam()) continue;
    if (e.sent.empty() && !e.session && !xvfb) continue;
    for (const char* moment : {"idle", "question", "save", "start"}) {
      Case c;
      c.ending = e;
      c.moment = moment;
      c.home = std::make_unique<QTemporaryDir>();
      WriteFileAtomically(c.home->filePath("MnSymFt.dat").toStdString(), "Symbol\r\n", 8);
      cases.push_back(std::move(c));
    }
  }
  if (!xvfb) std::printf("Xvfb is not installed: the display's ending is left out\n");
  // A document for each case, and the user's picture its page shows.
  const std::string picture = Doc("picture.png");
  {
    QImage image(9, 7, QImage::Format_RGB32);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 9; ++x) image.setPixel(x, y, qRgb(x * 25, y * 31, 200));
    ASSERT_TRUE(image.save(QString::fromStdString(picture), "PNG"));
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    cases[i].doc = Doc("case" + std::to_string(i) + ".zqv");
    MakeDocument(cases[i].doc, "first");
  }
  const auto tell = [](const Case& c) { return std::string(c.ending.name) + " at " + c.moment; };
  // The editor of a case on its own X server (the display's ending) or on none.
  const auto start = [&](Case& c, const std::string& mode, ChildOptions options) {
    c.output.clear();
    c.child = std::make_unique<QProcess>();
    options.home = c.home->path();
    const bool theCase = mode == "start" || c.moment != "start";
    if (c.ending.session && theCase)
      options.env.push_back({"KV_RECOVERY_QUIT_AT", mode == "start"            ? "Korvalis V was ended"
                                                    : c.moment == "question" ? "Save changes to"
                                                    : c.moment == "save"     ? "save"
                                                                             : "ready"});
    if (c.ending.sent.empty() && !c.ending.session && theCase) {
      c.server = std::make_unique<QProcess>();
      const QString display = StartPrivateXServer(*c.server);
      ASSERT_FALSE(display.isEmpty()) << tell(c);
      options.env.push_back({"DISPLAY", display});
      options.env.push_back({"KV_TEST_PLATFORM", "xcb"});
      if (c.moment == "save") options.env.push_back({"KV_RECOVERY_XSERVER", QString::number(c.server->processId())});
    }
    StartChild(*c.child, mode, mode == "page" ? c.doc : std::string(), "left words", options);
  };
  // The ending, once the case's moment has come.
  const auto end = [&](Case& c, bool asTheCase) {
    const pid_t pid = pid_t(c.child->processId());
    // The editor sends it itself right before its save, and ends its session itself.
    if (asTheCase && (c.moment == "save" || c.ending.session)) return;
    if (!asTheCase) {
      kill(pid, SIGTERM);
    } else if (c.ending.sent.empty()) {
      if (c.moment != "save") c.server->kill();  // at a save the editor closes it itself
    } else {
      kill(pid, c.ending.sent[0]);
      for (size_t k = 1; k < c.ending.sent.size(); ++k) {
        QThread::msleep(unsigned(c.ending.gapMs));
        kill(pid, c.ending.sent[k]);
      }
    }
  };
  const auto finish = [&](Case& c, bool asTheCase) {
    const bool ended = c.child->waitForFinished(120000);
    c.output += c.child->readAll();
    if (!ended) c.child->kill(), c.child->waitForFinished();
    EXPECT_TRUE(ended) << tell(c) << "\n" << c.output.toStdString();
    // The first signal is the ending; two sent at once arrive in the system's order.
    std::vector<int> statuses = {!asTheCase              ? 128 + SIGTERM
                                 : c.ending.session      ? RunEndStatus(TRunEnd::SessionEnded, 0)
                                 : c.ending.sent.empty() ? RunEndStatus(TRunEnd::DisplayLost, 0)
                                                         : RunEndStatus(TRunEnd::Signal, c.ending.sent[0])};
    if (asTheCase && c.ending.gapMs == 0)
      for (size_t k = 1; k < c.ending.sent.size(); ++k) statuses.push_back(RunEndStatus(TRunEnd::Signal, c.ending.sent[k]));
    EXPECT_EQ(c.child->exitStatus(), QProcess::NormalExit) << tell(c) << "\n" << c.output.toStdString();
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), c.child->exitCode()), statuses.end())
        << tell(c) << ": status " << c.child->exitCode() << "\n" << c.output.toStdString();
    if (c.server) {
      c.server->kill();
      c.server->waitForFinished(5000);
      c.server.reset();
    }
  };
  // Runs a stage for the cases given, a few editors side by side.
  const auto stage = [&](const std::vector<Case*>& some, const std::function<void(Case&)>& begin,
                         const std::function<std::string(Case&)>& waitFor, const std::function<bool(Case&)>& asTheCase) {
    constexpr size_t side = 4;
    for (size_t first = 0; first < some.size(); first += side) {
      const size_t last = std::min(some.size(), first + side);
      for (size_t i = first; i < last; ++i) begin(*some[i]);
      for (size_t i = first; i < last; ++i) {
        Case& c = *some[i];
        const std::string line = waitFor(c);
        if (!line.empty()) {
          EXPECT_TRUE(WaitForLine(*c.child, line, c.output)) << tell(c) << "\n" << c.output.toStdString();
        }
        end(c, asTheCase(c));
      }
      for (size_t i = first; i < last; ++i) finish(*some[i], asTheCase(*some[i]));
    }
  };
  std::vector<Case*> all, starts;
  for (Case& c : cases) {
    all.push_back(&c);
    if (c.moment == "start") starts.push_back(&c);
  }
  // The page made and left at the case's moment (for the start: left by SIGTERM, for the next run).
  stage(
      all,
      [&](Case& c) {
        ChildOptions options;
        options.splashMs = 10;
        options.env.push_back({"KV_RECOVERY_PICTURE", QString::fromStdString(picture)});
        options.env.push_back({"KV_RECOVERY_MOMENT", QString::fromStdString(c.moment == "start" ? "idle" : c.moment)});
        QStringList sent;
        for (const int k : c.ending.sent) sent << QString::number(k);
        options.env.push_back({"KV_RECOVERY_SIGNALS", sent.join(',')});
        options.env.push_back({"KV_RECOVERY_GAP_MS", QString::number(c.ending.gapMs)});
        start(c, "page", options);
      },
      [](Case& c) -> std::string {
        if (c.moment == "question") return "modal: QMessageBox Save changes to " + c.doc;
        if (c.moment == "save") return "page-print: ";
        return ReadyLine;
      },
      [](Case& c) { return c.moment != "start"; });
  for (Case& c : cases) {
    const int at = c.output.indexOf("page-print: ");
    ASSERT_GE(at, 0) << tell(c) << "\n" << c.output.toStdString();
    c.print = c.output.mid(at + 12, c.output.indexOf('\n', at) - at - 12).toStdString();
    EXPECT_NE(c.print.find("figures 1 pictures 2 objects 1"), std::string::npos) << c.print;
  }
  // The next run, ended while it asks about the page left.
  stage(
      starts,
      [&](Case& c) {
        ChildOptions options;
        options.realBoxes = true;
        options.splashMs = 10;
        start(c, "start", options);
      },
      [](Case&) { return std::string("modal: QMessageBox Korvalis V was ended"); },
      [](Case&) { return true; });
  // Each case's next start offers the page left (a save that finished holds it in its document).
  const std::string root = UserDataDir() + "Recovery";
  for (Case& c : cases) {
    SCOPED_TRACE(tell(c));
    const QDir caseRoot(c.home->filePath("Recovery"));
    const QStringList copies = caseRoot.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_TRUE(ForceDirectories(root));
    for (const QString& copy : copies) ASSERT_TRUE(QDir().rename(caseRoot.filePath(copy), QString::fromStdString(root + "/") + copy));
    if (copies.isEmpty() && c.moment != "save") {
      ADD_FAILURE() << "no recovery copy\n" << c.output.toStdString();
      continue;
    }
    if (copies.isEmpty()) {
      Start(mrYes, c.doc.c_str());
      EXPECT_FALSE(form->Modified);
    } else {
      EXPECT_EQ(copies.size(), 1) << c.output.toStdString();
      Start(mrYes);
      EXPECT_EQ(Questions().size(), 1u);
      EXPECT_TRUE(form->Modified);
      EXPECT_EQ(form->DocFileName, c.doc);
    }
    EXPECT_EQ(PagePrint(*form), c.print) << c.output.toStdString();
    CloseNormally();
    EXPECT_TRUE(RecoveryCopies().isEmpty());
  }
}

// Unsaved macro text is kept at the end of the run as the page is: with an unsaved page (one copy
// of both) and alone (macros saved to a file, then changed); the next start asks about it and
// Yes shows the Macro Text window with the macros as they were left (the imported text and the
// typed description), unsaved, named after their file.
TEST_F(RecoveryTest, UnsavedMacroTextComesBackAfterTheRequestToEnd) {
  struct Case {
    const char* name;
    bool withFile;
  };
  for (const Case c : {Case{"with the unsaved page", false}, Case{"alone", true}}) {
    SCOPED_TRACE(c.name);
    const std::string file = c.withFile ? Doc("macros.zqm") : std::string();
    EndAMacrosRun(file);
    if (HasFatalFailure()) return;
    MacroFileDialogHook = [](bool, const std::string&, const std::string&) {
      ADD_FAILURE() << "the macro window asked for a file";
      return std::string();
    };
    Start(mrYes);
    MacroFileDialogHook = nullptr;
    const auto asked = Questions();
    ASSERT_EQ(asked.size(), 1u);
    // Without a file of their own the macros are named after the window's default file.
    const std::string named = c.withFile ? file : AppDir() + "Macros.zqm";
    EXPECT_NE(asked[0].find("the macro text " + named), std::string::npos) << asked[0];
    EXPECT_EQ(asked[0].find("untitled page") != std::string::npos, !c.withFile) << asked[0];
    ASSERT_NE(MacroText1, nullptr);
    EXPECT_TRUE(MacroText1->isVisible());
    EXPECT_EQ(MacroText1->List->GetChar(0, 0), 'x');
    EXPECT_EQ(MacroText1->List->GetChar(0, 1), 'y');
    MacroText1->List->SyncToData();
    EXPECT_EQ(MacroText1->List->Data.Lines[1].Description, "note");
    EXPECT_TRUE(MacroText1->HoldsUnsavedText());
    EXPECT_EQ(MacroText1->CurrentFile, named);
    EXPECT_EQ(RecoveryPageText(*form), c.withFile ? "" : "xy");
    EXPECT_EQ(form->Modified, !c.withFile);
    // Stay on Top changes the window's stacking only: the macros brought back stay as they are,
    // unsaved and named after their file, no file is read or asked for, and closing asks.
    rec->Clear();
    MacroFileDialogHook = [](bool, const std::string&, const std::string&) {
      ADD_FAILURE() << "the macro window asked for a file";
      return std::string();
    };
    for (int i = 0; i < 2; ++i) {
      MacroText1->StayOnTop->trigger();
      QApplication::processEvents();
      EXPECT_TRUE(MacroText1->isVisible());
      EXPECT_EQ(MacroText1->List->GetChar(0, 0), 'x');
      MacroText1->List->SyncToData();
      EXPECT_EQ(MacroText1->List->Data.Lines[1].Description, "note");
      EXPECT_TRUE(MacroText1->HoldsUnsavedText());
      EXPECT_EQ(MacroText1->CurrentFile, named);
    }
    MacroFileDialogHook = nullptr;
    EXPECT_TRUE(rec->Texts().empty()) << rec->Texts()[0];
    rec->Answer(mrCancel);
    EXPECT_FALSE(MacroText1->close());
    ASSERT_EQ(rec->Texts().size(), 1u);
    EXPECT_EQ(rec->Texts()[0], "Save changes");
    MacroText1->List->SetModified(false);
    MacroText1->Modified = false;
    delete MacroText1;
    CloseNormally();
    EXPECT_TRUE(RecoveryCopies().isEmpty());
  }
}

// After a recovery the Macro Text window's Save asks before it replaces a macro file another run
// saved since the ended run last read or wrote it, as a document's save does: No (and Escape)
// leaves the other run's file whole and the macros unsaved. A file as the ended run left it is
// saved over without a question.
TEST_F(RecoveryTest, ARecoveredMacroWindowAsksBeforeReplacingAFileSavedSince) {
  for (const bool savedSince : {true, false}) {
    SCOPED_TRACE(savedSince ? "saved since by another run" : "as the ended run left it");
    const std::string file = Doc("macros.zqm");
    DeleteFile(file);
    EndAMacrosRun(file);
    if (HasFatalFailure()) return;
    // Another run's save: other macros, written as every file is (a new file renamed over it).
    std::vector<uint8_t> other = ReadWholeFile(file);
    ASSERT_FALSE(other.empty());
    if (savedSince) {
      other.push_back(0);
      WriteFileAtomically(file, other.data(), other.size());
    }
    Start(mrYes);
    ASSERT_NE(MacroText1, nullptr);
    ASSERT_TRUE(MacroText1->HoldsUnsavedText());
    ASSERT_EQ(MacroText1->CurrentFile, file);
    const std::string question =
        "The File: " + file + " has been changed on disk since it was opened or saved. Overwrite?";
    if (savedSince) {
      for (const int answer : {int(mrNo), EscapeAnswer}) {
        rec->Clear();
        rec->Answer(answer);
        MacroText1->Save1->trigger();
        EXPECT_EQ(rec->Texts(), std::vector<std::string>{question});
        EXPECT_EQ(ReadWholeFile(file), other);
        EXPECT_TRUE(MacroText1->HoldsUnsavedText());
      }
      rec->Clear();
      rec->Answer(mrYes);
    } else {
      rec->Clear();
    }
    MacroText1->Save1->trigger();
    EXPECT_EQ(rec->Texts(), savedSince ? std::vector<std::string>{question} : std::vector<std::string>{});
    EXPECT_NE(ReadWholeFile(file), other);
    EXPECT_FALSE(MacroText1->HoldsUnsavedText());
    delete MacroText1;
    CloseNormally();
    EXPECT_TRUE(RecoveryCopies().isEmpty());
  }
}

// A library that ends the process under the program with exit() (the X libraries do when the
// display goes away) still leaves the page and the settings: the end is kept at exit, with the
// status the library gave.
TEST_F(RecoveryTest, AnExitUnderTheProgramKeepsThePage) {
  DeleteFile(AppDir() + "ChildFms.ini");
  QProcess child;
  ChildOptions options;
  options.env.push_back({"KV_RECOVERY_EXIT", "1"});
  RunChild(child, "type", "", "exit words", options);
  EndChild(child, 60000, 1);
  {
    TZQVIniFile ini(AppDir() + "ChildFms.ini");
    EXPECT_GT(ini.ReadInteger("Form1", "Width", 0), 0);
  }
  Start(mrYes);
  EXPECT_NE(RecoveryPageText(*form).find("exit words"), std::string::npos) << RecoveryPageText(*form);
}

// A limit of a file's size (ulimit -f) ends no run: in an editor started under one, the undo
// records that pass it are given up with the full disk's words, once, the page kept whole, and a
// Save or Save As that passes it fails as on a full disk, with the full disk's message, the document on disk as it was and no temporary file left; the editor
// goes on. Ended from outside, it keeps the page once the limit allows the copy (143, offered at
// the next start), and when nothing can hold the copy it says so on its error output and in its
// status.
TEST_F(RecoveryTest, AFileSizeLimitEndsNoRunAndLosesNothing) {
  struct Case {
    const char* name;
    const char* command;
    bool saveAs;
    bool lifted;  // the limit is lifted before the ending
  };
  int n = 0;
  for (const Case c : {Case{"Save", "_Save", false, true}, Case{"Save As", "_SaveAs", true, true},
                       Case{"no room for the copy", "_Save", false, false}}) {
    SCOPED_TRACE(c.name);
    const std::string doc = Doc("limited" + std::to_string(n) + ".zqv");
    const std::string other = Doc("other" + std::to_string(n++) + ".zqv");
    // A document larger than the settings file the editor writes at its start: the limit lies
    // between them.
    MakeDocument(doc, "first");
    const std::vector<uint8_t> before = ReadWholeFile(doc);
    DeleteFile(AppDir() + "ChildFms.ini");  // the placements an earlier editor wrote
    QProcess child;
    ChildOptions options;
    options.command = c.command;
    options.waitFor = std::string("message: There is not enough space on the disk to save ") + (c.saveAs ? other : doc);
    options.fileSizeLimit = rlim_t(before.size() / 2);
    if (c.saveAs) options.env.push_back({"KV_RECOVERY_SAVE_AS", QString::fromStdString(other)});
    // Three text steps (typing, Enter, typing): the records of the older ones pass the limit.
    RunChild(child, "command", doc, " limited\nwords", options);
    // Said once, in the full disk's words; the undo files were not given up.
    EXPECT_EQ(childOutput.count("message: There is not enough space on the disk to save "), 2)
        << childOutput.toStdString();
    EXPECT_EQ(childOutput.count("TextStm.tmp.\rEarlier text operations can no longer be undone."), 1)
        << childOutput.toStdString();
    EXPECT_FALSE(childOutput.contains("temporary file for undoing")) << childOutput.toStdString();
    // Alive (a process id of 0 would make the signals below go to the whole process group).
    ASSERT_EQ(child.state(), QProcess::Running) << childOutput.toStdString();
    EXPECT_TRUE(ReadWholeFile(doc) == before);
    EXPECT_FALSE(FileExists(other));
    EXPECT_TRUE(QDir(docs.path()).entryList({"*.tmp"}, QDir::Files | QDir::Hidden).isEmpty());
    if (c.lifted) {
      struct rlimit none = {RLIM_INFINITY, RLIM_INFINITY};
      ASSERT_EQ(prlimit(pid_t(child.processId()), RLIMIT_FSIZE, &none, nullptr), 0);
    }
    ASSERT_EQ(kill(pid_t(child.processId()), SIGTERM), 0);
    EndChild(child, 120000, c.lifted ? 128 + SIGTERM : RunEndLostStatus);
    if (!c.lifted) {
      EXPECT_TRUE(childOutput.contains("could not keep your unsaved work")) << childOutput.toStdString();
      EXPECT_TRUE(RecoveryCopies().isEmpty());
      continue;
    }
    Start(mrYes);
    ASSERT_EQ(Questions().size(), 1u) << childOutput.toStdString();
    std::string page;
    for (int i = 1; i < CellCount; ++i)
      if (form->CharCodes[size_t(i)] >= ' ') page += char(form->CharCodes[size_t(i)]);
    EXPECT_NE(page.find(" limited"), std::string::npos) << page;
    EXPECT_NE(page.find("words"), std::string::npos) << page;
    EXPECT_EQ(form->DocFileName, doc);
    CloseNormally();
  }
}

// Every signal that would end the process from outside goes through the one ending that keeps the
// page, with its own status: the signals of a fault too when another process sends them (kill
// -SEGV), and the real-time ones; a signal the editor was started with "ignore" for (nohup) stays
// ignored. The signals are taken in two tests, every other one, which run side by side; the
// inherited ignore in the second.
struct RecoverySignals : RecoveryTest, ::testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(Parts, RecoverySignals, ::testing::Range(0, 2));

TEST_P(RecoverySignals, EveryCatchableSignalKeepsThePageAndAnInheritedIgnoreStays) {
  const std::vector<int> every = {SIGXCPU, SIGUSR1, SIGALRM, SIGPWR, SIGABRT, SIGSEGV, SIGBUS,
                                  SIGTRAP, SIGSYS,  SIGFPE,  SIGILL, SIGRTMIN, SIGRTMAX};
  for (size_t k = 0; k < every.size(); ++k) {
    if (int(k % 2) != GetParam()) continue;
    const int sent = every[k];
    SCOPED_TRACE(strsignal(sent));
    QProcess child;
    RunChild(child, "type", "", "signalled words");
    ASSERT_EQ(child.state(), QProcess::Running) << childOutput.toStdString();
    ASSERT_EQ(kill(pid_t(child.processId()), sent), 0);
    EndChild(child, 120000, 128 + sent);
    Start(mrYes);
    EXPECT_NE(RecoveryPageText(*form).find("signalled words"), std::string::npos) << RecoveryPageText(*form);
    CloseNormally();
  }
  if (GetParam() != 1) return;
  QProcess child;
  ChildOptions options;
  options.ignored = {SIGHUP};
  RunChild(child, "type", "", "nohup words", options);
  ASSERT_EQ(child.state(), QProcess::Running) << childOutput.toStdString();
  ASSERT_EQ(kill(pid_t(child.processId()), SIGHUP), 0);
  ASSERT_FALSE(child.waitForFinished(3000)) << childOutput.toStdString();
  ASSERT_EQ(child.state(), QProcess::Running);
  ASSERT_EQ(kill(pid_t(child.processId()), SIGTERM), 0);
  EndChild(child);
  Start(mrYes);
  EXPECT_NE(RecoveryPageText(*form).find("nohup words"), std::string::npos) << RecoveryPageText(*form);
}

// A fault of the editor's own is not taken for a request to end: it ends the run as it always did,
// with the sanitizer's report or the signal's default end, and no ending of the program's runs.
TEST_F(RecoveryTest, AFaultOfTheEditorsOwnEndsAsBefore) {
  for (const char* fault : {"segv", "abort"}) {
    SCOPED_TRACE(fault);
    QProcess child;
    ChildOptions options;
    options.env = {{"KV_RECOVERY_FAULT", fault}};
    StartChild(child, "type", "", "faulted words", options);
    childOutput.clear();
    ASSERT_TRUE(child.waitForFinished(120000));
    childOutput += child.readAll();
    const bool sanitizerReport = childOutput.contains("ERROR: AddressSanitizer: SEGV");
    const bool signalled = child.exitStatus() == QProcess::CrashExit;
    EXPECT_TRUE(signalled || (std::string(fault) == "segv" && sanitizerReport)) << childOutput.toStdString();
    if (signalled) {
      EXPECT_EQ(child.exitCode(), std::string(fault) == "segv" ? SIGSEGV : SIGABRT);
    }
    EXPECT_FALSE(childOutput.contains("Korvalis V was ended")) << childOutput.toStdString();
  }
}

// A copy belongs to the run that holds its lock, not to whatever process has the id in its name
// or in its "Taken" file: ids are given again (after a restart of the machine, from the start), so
// a copy nobody holds is offered whoever has them. A copy of an older version (no lock file) is
// judged by its ids as before. The copy is private: its folder 0700, its files 0600, the mark of
// the run that took it too.
TEST_F(RecoveryTest, ACopyNobodyHoldsIsOfferedWhoeverHasItsProcessId) {
  const QString left = LeaveCopy("orphan words");
  const QString root = QString::fromStdString(UserDataDir() + "Recovery/");
  // The folder and every file in it, as left and as taken by a new run.
  const auto expectPrivate = [&root](const QString& copy) {
    struct stat st;
    ASSERT_EQ(stat((root + copy).toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const QString& f : QDir(root + copy).entryList(QDir::Files | QDir::Hidden)) {
      ASSERT_EQ(stat((root + copy + "/" + f).toUtf8().constData(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u) << f.toStdString();
    }
  };
  expectPrivate(left);
  EXPECT_TRUE(QFile::exists(root + left + "/Lock"));
  // Another process, alive, has the id of the run that left it.
  QProcess other;
  other.start("sleep", {"120"});
  ASSERT_TRUE(other.waitForStarted());
  const QString named = "page-" + QString::number(other.processId()) + "-reused";
  ASSERT_TRUE(QDir(root).rename(left, named));
  Start(mrCancel);
  EXPECT_EQ(Questions().size(), 1u);
  FreeStartupWindows();
  // And the id in its "Taken" file.
  WriteFileAtomically((root + named + "/Taken").toStdString(), std::to_string(other.processId()).data(),
                      std::to_string(other.processId()).size());
  Start(mrYes);
  ASSERT_EQ(Questions().size(), 1u);
  EXPECT_NE(RecoveryPageText(*form).find("orphan words"), std::string::npos) << RecoveryPageText(*form);
  ASSERT_TRUE(QFile::exists(root + named + "/Taken"));
  expectPrivate(named);
  CloseNormally();
  EXPECT_TRUE(RecoveryCopies().isEmpty());
  // An older version's copy: without a lock file, waited for while the process of its id runs.
  const QString old = LeaveCopy("older words");
  ASSERT_TRUE(QFile::remove(root + old + "/Lock"));
  ASSERT_TRUE(QDir(root).rename(old, named));
  Start(mrYes);
  EXPECT_TRUE(Questions().empty());
  FreeStartupWindows();
  other.kill();
  other.waitForFinished();
  Start(mrYes);
  EXPECT_EQ(Questions().size(), 1u);
  EXPECT_NE(RecoveryPageText(*form).find("older words"), std::string::npos) << RecoveryPageText(*form);
  ASSERT_TRUE(QFile::exists(root + named + "/Taken"));
  expectPrivate(named);
  CloseNormally();
}
