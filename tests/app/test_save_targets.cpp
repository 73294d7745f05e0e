// What a save writes, replaces and removes, through the real window's commands: the name written
// is the one asked about (an extension added after the dialog included), a page named by a text
// file asks before a save keeps its text alone, files the save did not write stay whatever their
// names, a name something already holds (a link that leads nowhere, a pipe, a folder) is never
// taken for a side file, every failure names its cause and leaves none of the side files it wrote
// (also when the saving process is killed), names that are not UTF-8 stay as they are, and Save
// on a new page does what Save As does.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <random>
#include <set>

#include "app/main_window_fixture.h"
#include "app/text_window_fixture.h"
#include "cad/engine.h"
#include "codecs/compress.h"
#include "helpers/speed_button.h"
#include "page/document_format.h"
#include "page/process_files.h"

namespace {
std::string TargetBytes(const std::string& name) {
  const auto b = ReadWholeFile(name);
  return std::string(b.begin(), b.end());
}

void WriteTargetText(const std::string& name, const std::string& text) {
  WriteFileAtomically(name, text.data(), text.size());
}

// A picture file of one colour, Side pixels square, under a name taken byte for byte.
std::string TargetPicture(const std::string& name, Qt::GlobalColor colour, int side = 16) {
  QImage img(side, side, QImage::Format_RGB888);
  img.fill(colour);
  img.setPixel(0, side - 1, qRgb(255, 255, 255));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(img.save(&buffer, "BMP"));
  WriteFileAtomically(name, bytes.constData(), size_t(bytes.size()));
  return name;
}

// Anything stands under the name (a link that leads nowhere included).
bool TargetNameHeld(const std::string& name) {
  struct stat st {};
  return lstat(name.c_str(), &st) == 0;
}

// Every entry of a folder, sorted.
std::vector<std::string> TargetEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const QString& n :
       QDir(QString::fromStdString(folder))
           .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
    names.push_back(n.toStdString());
  return names;
}

// The pictures a document on disk names, read with the document reader alone.
std::vector<std::string> PicturesOnDisk(const std::string& doc) {
  TCompress compress;
  auto d = std::make_unique<TDocument>();
  const TDocReadResult r = ReadDocumentBytes(ReadWholeFile(doc), compress, *d);
  EXPECT_EQ(r.Status, TDocReadStatus::Ok) << doc;
  std::vector<std::string> names;
  for (int i = 0; i < d->PictureCount; ++i) names.push_back(d->PictureTable[size_t(i)].Name());
  return names;
}

// A pasted bitmap of this run on the page, as a paste leaves it.
void PasteOnPage(int k, Qt::GlobalColor colour, int side = 16) {
  ArrangePage([&] {
    Pastes[size_t(k)].SetName(TargetPicture(NewProcessFileName("TempPasteImage", ".bmp"), colour, side));
    Pastes[size_t(k)].Rect = {100 + 20 * k, 300, 100 + 20 * k + side, 300 + side};
  });
}

struct SaveTargets : TextPageTest {
  QTemporaryDir dir;
  std::string Path(const std::string& name) { return dir.filePath(QString::fromStdString(name)).toStdString(); }
  // Every file dialog answered with Name; the titles asked are kept.
  std::vector<std::string> titles;
  void AnswerFiles(const std::string& name) {
    DocumentDialogHook = [this, name](const std::string& title, const std::string&) {
      titles.push_back(title);
      return name;
    };
    PictureDialogHook = [this, name](const std::string& title, const std::string&, const std::string&, int&) {
      titles.push_back(title);
      return name;
    };
  }
  // A line drawn on the page with the drawing tool, the text tool down again afterwards.
  void DrawLine(int y) {
    Figures->Template->SetKind(0);
    form->tbDraw->SetDown(true);
    form->tbDraw->click();
    DragOnPage(form, 100, 300, y);
    form->tbText->SetDown(true);
    form->tbText->click();
  }
  // The page saved as a document under Name, by Save As.
  void SaveAsDocument(const std::string& name) {
    AnswerFiles(name);
    form->_SaveAs->trigger();
    ASSERT_EQ(form->DocFileName, name);
    ASSERT_FALSE(form->Modified);
  }
  void TearDown() override {
    DocumentDialogHook = nullptr;
    TextPageTest::TearDown();
  }
};
}  // namespace

// A name typed without its extension gets it after the dialog: the file of the completed name is
// asked about before it is replaced, at every door that completes a name. No keeps it; Yes
// replaces it.
TEST_F(SaveTargets, ANameTypedWithoutItsExtensionAsksBeforeTheFileOfTheFullNameIsReplaced) {
  Type("page text");
  DrawLine(200);
  struct Door {
    const char* what;
    std::string typed, written;
    std::function<void()> run;
    std::string exiting;
  };
  const std::vector<Door> doors = {
      {"File > Save As", Path("report"), Path("report.zqv"), [&] { form->_SaveAs->trigger(); }, "Exiting Save As"},
      {"File > Print to a file", Path("print"), Path("print.pdf"), [&] { form->Print1->trigger(); }, "Exiting Print"},
      {"File > Save *.zqs shapes", Path("lines"), Path("lines.zqs"),
       [&] {
         SelectionRect = TRect(50, 150, 350, 250);
         Figures->SelectInRect(SelectionRect);
         form->findChild<QAction*>("Savezqsshapes1")->trigger();
       },
       "Exiting save shapes"},
      {"Save at Exit", Path("exit"), Path("exit.zqv"), [&] { form->Exit1->trigger(); }, "Exiting Save As"},
  };
  for (const Door& d : doors) {
    SCOPED_TRACE(d.what);
    WriteTargetText(d.written, "the user's own file");
    AnswerFiles(d.typed);
    rec->Clear();
    // Exit asks to save the untitled page first; the question about replacing is answered No.
    if (std::string(d.what) == "Save at Exit") rec->Answer(mrYes);
    rec->Answer(mrNo);
    d.run();
    EXPECT_EQ(TargetBytes(d.written), "the user's own file");
    EXPECT_TRUE(std::find(rec->Texts().begin(), rec->Texts().end(),
                          "The File: " + d.written + " already exists. Overwrite?") != rec->Texts().end())
        << (rec->Texts().empty() ? "nothing asked" : rec->Texts().back());
    if (!rec->Texts().empty()) { EXPECT_EQ(rec->Texts().back(), d.exiting); }
  }
  // The window stayed open after the Exit whose save was refused; the page is still untitled.
  EXPECT_FALSE(form->Closed);
  EXPECT_TRUE(form->DocFileName.empty());
  // Yes replaces the file with the document.
  AnswerFiles(Path("report"));
  rec->Clear();
  rec->Answer(mrYes);
  form->_SaveAs->trigger();
  EXPECT_EQ(form->DocFileName, Path("report.zqv"));
  EXPECT_NE(TargetBytes(Path("report.zqv")), "the user's own file");
  EXPECT_FALSE(form->Modified);
}

// A page saved as a text file takes the text file's name, and every later save of it that would
// keep its text alone asks first: No keeps the file and the page as they were (Exit stays open),
// Yes writes the text. A page of text alone is saved as text without a question.
TEST_F(SaveTargets, ALaterSaveOfAPageNamedByATextFileAsksBeforeItDropsTheShapes) {
  Type("x2 + y2");
  const std::string notes = Path("notes.txt");
  AnswerFiles(notes);
  form->_SaveAs->trigger();
  ASSERT_EQ(form->DocFileName, notes);
  EXPECT_EQ(TargetBytes(notes), "x2 + y2\r\n");
  // Text alone: Save writes it again without a question.
  Type(" = r2");
  rec->Clear();
  form->_Save->trigger();
  EXPECT_TRUE(rec->Texts().empty()) << rec->Texts().front();
  EXPECT_EQ(TargetBytes(notes), "x2 + y2 = r2\r\n");
  // A shape drawn afterwards: each door that would save the text alone asks.
  DrawLine(200);
  ASSERT_EQ(Figures->Count(), 1);
  const std::string question = "The File: " + notes +
                               " is a text file: it keeps only the text of the page, not its shapes and pictures. "
                               "Save the text alone?";
  Type(" + z");
  struct Door {
    const char* what;
    std::vector<int> answers;  // the questions before ours
    std::function<void()> run;
  };
  const std::vector<Door> doors = {
      {"File > Save", {}, [&] { form->_Save->trigger(); }},
      {"Yes at Exit", {mrYes}, [&] { form->Exit1->trigger(); }},
      {"Yes at File > New", {mrYes}, [&] { form->New1->trigger(); }},
  };
  for (const Door& d : doors) {
    SCOPED_TRACE(d.what);
    rec->Clear();
    for (int a : d.answers) rec->Answer(a);
    rec->Answer(mrNo);
    d.run();
    EXPECT_EQ(TargetBytes(notes), "x2 + y2 = r2\r\n");
    EXPECT_FALSE(form->Closed);
    EXPECT_EQ(Figures->Count(), 1);
    EXPECT_EQ(form->DocFileName, notes);
    ASSERT_FALSE(rec->Texts().empty());
    EXPECT_TRUE(std::find(rec->Texts().begin(), rec->Texts().end(), question) != rec->Texts().end())
        << rec->Texts().front();
    // No is answer enough: nothing follows the question.
    EXPECT_EQ(rec->Texts().back(), question);
  }
  // Yes writes the text alone, as the user chose.
  rec->Clear();
  rec->Answer(mrYes);
  form->_Save->trigger();
  EXPECT_EQ(rec->Texts(), std::vector<std::string>{question});
  EXPECT_EQ(TargetBytes(notes), "x2 + y2 = r2 + z\r\n");
  // Save As to a document keeps everything.
  SaveAsDocument(Path("notes.zqv"));
  EXPECT_EQ(Figures->Count(), 1);
}

// Files beside the document that the save did not write stay, whatever their names: the user's
// "P" + number + document name ".bmp" files among them.
TEST_F(SaveTargets, ASaveRemovesNoFileItDidNotWrite) {
  const std::string doc = Path("doc.zqv");
  const std::vector<std::string> users = {Path("P0doc.bmp"), Path("P7doc.bmp"), Path("P255doc.bmp")};
  for (const std::string& u : users) TargetPicture(u, Qt::green);
  Type("text");
  SaveAsDocument(doc);
  Type(" more");
  form->_Save->trigger();
  ASSERT_FALSE(form->Modified);
  for (const std::string& u : users) EXPECT_TRUE(FileExists(u)) << u;
}

// Something already under the name the next picture would take (a link that leads nowhere, a link
// into another folder, a pipe, a folder): the save takes another name, writes nothing through it
// and leaves it as it was.
TEST_F(SaveTargets, APictureNameSomethingAlreadyHoldsIsNeverTaken) {
  const std::string doc = Path("doc.zqv");
  Type("text");
  SaveAsDocument(doc);
  ASSERT_TRUE(QDir(dir.path()).mkdir("elsewhere"));
  const std::string elsewhere = Path("elsewhere/planted.bmp");
  struct Planted {
    const char* what;
    std::function<void(const std::string&)> make;
  };
  const std::vector<Planted> cases = {
      {"a link that leads nowhere",
       [&](const std::string& n) { ASSERT_EQ(symlink("/nonexistent/x.bmp", n.c_str()), 0); }},
      {"a link into another folder",
       [&](const std::string& n) { ASSERT_EQ(symlink(elsewhere.c_str(), n.c_str()), 0); }},
      {"a pipe", [](const std::string& n) { ASSERT_EQ(mkfifo(n.c_str(), 0600), 0); }},
      {"a folder", [](const std::string& n) { ASSERT_EQ(mkdir(n.c_str(), 0700), 0); }},
  };
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.what);
    // The name the next paste's side file would take: the first free one from the picture count.
    std::string next;
    for (int k = form->PictureCount; next.empty() || TargetNameHeld(next); ++k)
      next = Path("doc" + std::to_string(k) + ".bmp");
    c.make(next);
    struct stat before {};
    ASSERT_EQ(lstat(next.c_str(), &before), 0);
    PasteOnPage(0, Qt::blue);
    ArrangePage([&] { form->PasteCount = 1; });
    Type(" more");
    rec->Clear();
    form->_Save->trigger();
    EXPECT_TRUE(rec->Texts().empty()) << rec->Texts().front();
    EXPECT_FALSE(form->Modified);
    struct stat after {};
    ASSERT_EQ(lstat(next.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(TargetNameHeld(elsewhere));
    ASSERT_GT(form->PictureCount, 0);
    const std::string side = Pictures[size_t(form->PictureCount - 1)].Name();
    EXPECT_NE(side, next);
    EXPECT_TRUE(FileExists(side));
    EXPECT_EQ(PicturesOnDisk(doc).back(), side);
  }
}

// A save that fails, for a picture file or for the document after its picture files were written,
// leaves the document as it was and none of the files it wrote, and says why: a disk that is full
// (a file-size limit stands in for it, also for root) gives the disk-full message.
TEST_F(SaveTargets, AFailedSaveNamesItsCauseAndLeavesNoPictureFileBehind) {
  const std::string doc = Path("doc.zqv");
  Type("x2 + y2 = r2");
  SaveAsDocument(doc);
  std::string before = TargetBytes(doc);
  ASSERT_GT(before.size(), 1280u);  // beyond the room of the second case, whose pictures fit it
  struct Case {
    const char* what;
    int side;     // of the pasted pictures
    rlim_t room;  // the largest file that may be written
  };
  for (const Case c : {Case{"a picture larger than the room", 200, 65536}, Case{"a document larger", 16, 1024}}) {
    SCOPED_TRACE(c.what);
    for (int k = 0; k < 3; ++k) PasteOnPage(k, Qt::blue, c.side);
    ArrangePage([&] { form->PasteCount = 3; });
    Type(" and more");
    rec->Clear();
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = c.room;
    setrlimit(RLIMIT_FSIZE, &small);
    form->_Save->trigger();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(TargetBytes(doc), before);
    EXPECT_EQ(TargetEntries(dir.path().toStdString()), (std::vector<std::string>{"doc.zqv"}));
    EXPECT_EQ(form->PasteCount, 3);
    ASSERT_FALSE(rec->Texts().empty());
    EXPECT_EQ(rec->Texts().back().rfind("There is not enough space on the disk to save " + doc + ".\r", 0), 0u)
        << rec->Texts().back();
    EXPECT_NE(rec->Texts().back().find(doc + " on disk is unchanged."), std::string::npos);
    // With room, the same save completes, with its picture files.
    form->_Save->trigger();
    EXPECT_FALSE(form->Modified);
    EXPECT_EQ(PicturesOnDisk(doc).size(), size_t(form->PictureCount));
    for (const std::string& p : PicturesOnDisk(doc)) EXPECT_TRUE(FileExists(p)) << p;
    // The next case starts from the document as it now is, without its pictures.
    ArrangePage([&] { form->PictureCount = 0; });
    form->_Save->trigger();
    for (const std::string& p : TargetEntries(dir.path().toStdString()))
      if (p != "doc.zqv") DeleteFile(Path(p));
    before = TargetBytes(doc);
  }
}

// A folder whose writes fail for another reason (a picture name that is a file the user may not
// replace is never chosen, so a read-only folder stands in): the message names the cause.
TEST_F(SaveTargets, ASaveThatCannotWriteItsPictureFileSaysWhy) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  const std::string folder = Path("locked") + "/";
  ASSERT_TRUE(QDir(dir.path()).mkdir("locked"));
  const std::string doc = folder + "doc.zqv";
  Type("text");
  SaveAsDocument(doc);
  PasteOnPage(0, Qt::blue);
  ArrangePage([&] { form->PasteCount = 1; });
  Type(" more");
  ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
  rec->Clear();
  form->_Save->trigger();
  chmod(folder.c_str(), 0700);
  EXPECT_TRUE(form->Modified);
  ASSERT_FALSE(rec->Texts().empty());
  EXPECT_NE(rec->Texts().back().find(std::strerror(EACCES)), std::string::npos) << rec->Texts().back();
  EXPECT_EQ(rec->Texts().back().find("Unable to write"), std::string::npos) << rec->Texts().back();
}

// A document naming pictures whose names are not UTF-8 (one relative, one absolute): opening it
// finds them, and the next save keeps their names byte for byte.
TEST_F(SaveTargets, PictureNamesThatAreNotUtf8AreFoundAndKept) {
  const std::string latin = "Bild\xE9";  // "Bildé" in Latin-1
  const std::string folder = Path("docs") + "/";
  ASSERT_TRUE(QDir(dir.path()).mkdir("docs"));
  const std::string relative = TargetPicture(folder + latin + "1.bmp", Qt::blue);
  const std::string absolute = TargetPicture(folder + latin + "2.bmp", Qt::green);
  ASSERT_TRUE(FileExists(relative));
  const std::string doc = folder + "doc.zqv";
  {
    auto d = std::make_unique<TDocument>();
    d->Cells[1].FontName = "Times New Roman";
    d->Cells[1].Size = 12;
    d->Cells[1].Code = 'a';
    d->Cells[1].Position = TPoint(10, 28);
    d->LineHeight = 16;
    d->CurrentI = 2;
    d->SavedPixelsPerInch = 96;
    d->MainFont.Name = "Times New Roman";
    d->MainFont.Size = 12;
    d->PictureTable[0].SetName(latin + "1.bmp");
    d->PictureTable[0].Rect = {100, 100, 116, 116};
    d->PictureTable[1].SetName(absolute);
    d->PictureTable[1].Rect = {200, 100, 216, 116};
    d->PictureCount = 2;
    TCompress compress;
    WriteDocumentFile(doc, BuildDocumentPayload(*d), compress);
  }
  // The test's folder is removed by names that are UTF-8: these go by their own.
  struct TRemove {
    std::vector<std::string> names;
    ~TRemove() {
      for (const std::string& n : names) unlink(n.c_str());
    }
  } remove{{relative, absolute}};
  AnswerFiles(doc);
  rec->Clear();
  form->_Open->trigger();
  ASSERT_EQ(form->DocFileName, doc) << (rec->Texts().empty() ? "" : rec->Texts().front());
  EXPECT_TRUE(rec->Texts().empty()) << rec->Texts().front();
  ASSERT_EQ(form->PictureCount, 2);
  EXPECT_EQ(Pictures[0].Name(), relative);
  EXPECT_EQ(Pictures[1].Name(), absolute);
  Type(" more");
  form->_Save->trigger();
  ASSERT_FALSE(form->Modified);
  EXPECT_EQ(PicturesOnDisk(doc), (std::vector<std::string>{relative, absolute}));
}

// Ctrl+S and File > Save on a new page with changes ask for a name as Save As does, and save.
TEST_F(SaveTargets, SaveOnANewPageWithChangesDoesWhatSaveAsDoes) {
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  struct Door {
    const char* what;
    std::string name;
    std::function<void()> run;
  };
  const std::vector<Door> doors = {
      {"Ctrl+S", Path("keys.zqv"), [&] { QTest::keyClick(form, Qt::Key_S, Qt::ControlModifier); }},
      {"File > Save", Path("menu.zqv"),
       [&] {
         OpenMenusOf(form->_Save);
         form->_Save->trigger();
       }},
  };
  for (const Door& d : doors) {
    SCOPED_TRACE(d.what);
    rec->DefaultAnswer = mrNo;
    form->New1->trigger();
    QTest::keyClicks(form, "abc");
    ASSERT_TRUE(form->Modified);
    titles.clear();
    AnswerFiles(d.name);
    d.run();
    EXPECT_EQ(titles, std::vector<std::string>{"Save As"});
    EXPECT_TRUE(FileExists(d.name));
    EXPECT_EQ(form->DocFileName, d.name);
    EXPECT_FALSE(form->Modified);
  }
  // An unchanged new page has nothing to save.
  form->New1->trigger();
  OpenMenusOf(form->_Save);
  EXPECT_FALSE(form->_Save->isEnabled());
}

namespace {
const char* const KillChildDoc = "KV_SAVE_KILL_DOC";
const char* const KillChildReady = "save-kill-ready";

// A page of text with twelve pasted bitmaps of this run, 200 pixels square.
void PasteTwelve(TForm1& form) {
  for (int k = 0; k < 12; ++k) PasteOnPage(k, k % 2 ? Qt::blue : Qt::red, 200);
  ArrangePage([&] { form.PasteCount = 12; });
}
}  // namespace

// The saving process of the killed-save test: a window that saves a page with new pasted bitmaps
// again and again until it is killed. Runs only when that test starts it.
TEST(SaveKillChild, Run) {
  const std::string doc = qgetenv(KillChildDoc).toStdString();
  if (doc.empty()) GTEST_SKIP() << "the saving process of the killed-save test";
  TMessageRecorderScope rec;
  qputenv("KORVALIS_HOME", qgetenv("KV_SAVE_KILL_HOME"));
  ResetAppDir();
  PageIniName = AppDir() + "PageIni.ini";
  LogFileName = AppDir() + "logfile.txt";
  SetScreenPixelsPerInch(96);
  InitMainWindowModule();
  WriteFileAtomically(AppDir() + "MnSymFt.dat", "Symbol\r\n", 8);
  TForm1* form = CreateStartupWindows();
  ArrangePage([&] { form->FillCanvas(); });
  TypeText(*form, form, "killed saves");
  PasteTwelve(*form);
  DocumentDialogHook = [doc](const std::string&, const std::string&) { return doc; };
  QElapsedTimer t;
  t.start();
  form->_SaveAs->trigger();
  ASSERT_EQ(form->DocFileName, doc);
  std::printf("%s %lld\n", KillChildReady, static_cast<long long>(t.nsecsElapsed() / 1000));
  std::fflush(stdout);
  for (;;) {
    PasteTwelve(*form);
    TypeText(*form, form, "x");
    form->_Save->trigger();
    ASSERT_FALSE(form->Modified) << (rec->Texts().empty() ? "" : rec->Texts().back());
  }
}

// Saves killed at random moments (a second process, the editor's window, twelve new pictures a
// save) leave no picture file that the document on disk does not name: only temporary files, which
// the next open of a document in the folder removes. Every other round kills the process while a
// save holds a temporary file (stopped when one is seen, killed when it is still there), so that
// kills land in a save however loaded the machine is.
TEST_F(SaveTargets, KilledSavesLeaveNoPictureFileTheDocumentDoesNotName) {
  const std::string folder = dir.path().toStdString() + "/";
  std::mt19937 rng(47);
  int midSave = 0;  // temporary files seen after the kills: kills that landed in a save
  auto temporaries = [&] {
    std::set<std::string> names;
    for (const std::string& name : TargetEntries(folder))
      if (ExtractFileExt(name) == ".tmp") names.insert(name);
    return names;
  };
  // Stops the process when a temporary file that was not there before appears, and kills it when
  // the file is still there; one that went meanwhile lets it go on.
  auto killInASave = [&](pid_t pid, const std::set<std::string>& before) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 120000) {
      std::set<std::string> now = temporaries();
      for (const std::string& b : before) now.erase(b);
      if (!now.empty()) {
        kill(pid, SIGSTOP);
        for (const std::string& n : temporaries())
          if (now.count(n)) {
            kill(pid, SIGKILL);
            return true;
          }
        kill(pid, SIGCONT);
      }
      usleep(200);
    }
    return false;
  };
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const std::string doc = folder + "round" + std::to_string(round) + ".zqv";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(KillChildDoc, QString::fromStdString(doc));
    env.insert("KV_SAVE_KILL_HOME", QString::fromStdString(AppDir()));
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SaveKillChild.Run"});
    ASSERT_TRUE(child.waitForStarted(20000));
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.contains(KillChildReady) && child.state() == QProcess::Running && t.elapsed() < 120000) {
      child.waitForReadyRead(100);
      out += child.readAll();
    }
    const qsizetype at = out.indexOf(KillChildReady);
    ASSERT_GE(at, 0) << out.toStdString();
    child.waitForReadyRead(100);
    out += child.readAll();
    const long long saveMicros =
        out.mid(at + qsizetype(std::strlen(KillChildReady))).trimmed().split('\n')[0].toLongLong();
    if (round % 2) {
      ASSERT_TRUE(killInASave(pid_t(child.processId()), temporaries())) << "no save began";
    } else {
      // Somewhere in the next two saves.
      usleep(useconds_t(rng() % uint32_t(std::max(2 * saveMicros, 1000LL))));
      kill(pid_t(child.processId()), SIGKILL);
    }
    ASSERT_TRUE(child.waitForFinished(20000));
    for (const std::string& name : TargetEntries(folder)) midSave += ExtractFileExt(name) == ".tmp";
    std::set<std::string> named;
    for (const std::string& name : TargetEntries(folder))
      if (ExtractFileExt(name) == ".zqv")
        for (const std::string& p : PicturesOnDisk(folder + name)) named.insert(p);
    for (const std::string& name : TargetEntries(folder))
      if (ExtractFileExt(name) == ".bmp") {
        EXPECT_TRUE(named.count(folder + name)) << name << " is named by no document";
      }
  }
  EXPECT_GT(midSave, 0);
  // Opening one of the documents removes what the killed saves left.
  AnswerFiles(folder + "round0.zqv");
  rec->DefaultAnswer = mrNo;
  form->_Open->trigger();
  ASSERT_EQ(form->DocFileName, folder + "round0.zqv");
  for (const std::string& name : TargetEntries(folder)) {
    const std::string ext = ExtractFileExt(name);
    EXPECT_TRUE(ext == ".zqv" || ext == ".bmp" || ext == ".Bak") << name;
  }
}
