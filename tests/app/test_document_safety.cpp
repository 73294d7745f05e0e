// Saving never deletes, overwrites or loses a file the program does not own, through the real
// window's Open and Save commands: a received document whose names point anywhere, side-file names
// taken from the document's folder, a new paste beside files of the same name, a disk that runs
// out of space, links planted in a shared folder, read-only, foreign and hard-linked documents, a
// document another editor replaced, settings files that are links, and what killed saves left.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

#include "app/main_window_fixture.h"
#include "app/text_window_fixture.h"
#include "app/written_documents.h"
#include "codecs/compress.h"
#include "helpers/page_surface.h"
#include "page/document_format.h"
#include "page/process_files.h"
#include "platform/bitmap.h"
#include "platform/graphic.h"

namespace {
struct SafetyFolder {
  QTemporaryDir dir;
  std::string Path(const std::string& name) { return dir.filePath(QString::fromStdString(name)).toStdString(); }
  std::string Folder(const std::string& name) {
    EXPECT_TRUE(QDir(dir.path()).mkpath(QString::fromStdString(name)));
    return Path(name) + "/";
  }
};

struct DocumentSafety : TextPageTest, SafetyFolder {
  // File > Open with the dialog answered by name.
  void OpenByCommand(const std::string& name) {
    DocumentDialogHook = [name](const std::string&, const std::string&) { return name; };
    form->_Open->trigger();
    DocumentDialogHook = nullptr;
  }
  // A change to the page, then File > Save.
  void ChangeAndSave(const std::string& text = " more") {
    Type(text);
    form->_Save->trigger();
  }
  void TearDown() override {
    DocumentDialogHook = nullptr;
    TextPageTest::TearDown();
  }
};

// A window with a program folder of its own: its settings files are the test's.
struct ProgramFileSafety : StartedWindowFixture, SafetyFolder {};

std::string SafetyBytes(const std::string& name) {
  const auto b = ReadWholeFile(name);
  return std::string(b.begin(), b.end());
}

void WriteSafetyText(const std::string& name, const std::string& text) {
  WriteFileAtomically(name, text.data(), text.size());
}

std::string SavePicture(const std::string& name, Qt::GlobalColor colour) {
  QImage img(16, 16, QImage::Format_RGB32);
  img.fill(colour);
  // The page draws pictures see-through by default, the colour of the bottom-left pixel taken
  // out: that pixel is white, so the picture's own colour shows.
  img.setPixel(0, 15, qRgb(255, 255, 255));
  EXPECT_TRUE(img.save(QString::fromStdString(name)));
  return name;
}

QRgb CentreColour(const std::string& name) {
  const QImage img(QString::fromStdString(name));
  return img.isNull() ? 0 : img.pixel(img.width() / 2, img.height() / 2) & 0xFFFFFF;
}

// A document as someone else may have written it: a line of text and whatever tables Fill puts in.
void WriteDocument(const std::string& name, const std::function<void(TDocument&)>& Fill) {
  WriteTestDocument(name, "hello", Fill);
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const QString& n : QDir(QString::fromStdString(folder))
                              .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    names.push_back(n.toStdString());
  return names;
}

bool IsLink(const std::string& name) {
  struct stat st;
  return lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
}  // namespace

// A received document naming files outside its folder in its paste table (absolute, through "..",
// relative): opening and saving it deletes and overwrites none of them and writes nothing there.
TEST_F(DocumentSafety, AReceivedDocumentsPasteNamesDeleteAndWriteNothingOutsideItsFolder) {
  const std::string outside = Folder("victim"), docs = Folder("docs");
  const std::vector<std::string> victims = {SavePicture(outside + "a.bmp", Qt::red),
                                            SavePicture(outside + "b.bmp", Qt::green),
                                            SavePicture(outside + "c.bmp", Qt::blue)};
  std::vector<std::string> before;
  for (const std::string& v : victims) before.push_back(SafetyBytes(v));
  const std::string doc = docs + "received.zqv";
  WriteDocument(doc, [&](TDocument& d) {
    const std::string names[] = {victims[0], docs + "../victim/b.bmp", "../victim/c.bmp"};
    for (int i = 0; i < 3; ++i) {
      d.PasteTable[size_t(i)].SetName(names[i]);
      d.PasteTable[size_t(i)].Rect = {100 + 30 * i, 100, 116 + 30 * i, 116};
    }
    d.PasteCount = 3;
  });
  OpenByCommand(doc);
  ASSERT_EQ(form->DocFileName, doc);
  ChangeAndSave();
  EXPECT_FALSE(form->Modified);
  for (size_t i = 0; i < victims.size(); ++i) {
    SCOPED_TRACE(victims[i]);
    ASSERT_TRUE(FileExists(victims[i]));
    EXPECT_EQ(SafetyBytes(victims[i]), before[i]);
  }
  EXPECT_EQ(Entries(outside), (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp"}));
  // The pastes became pictures of the files they name; closing the page deletes none of them.
  EXPECT_EQ(form->PictureCount, 3);
  form->Close1->trigger();
  EXPECT_EQ(Entries(outside), (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp"}));
}

// Relative side-file names are the document's folder's, wherever the editor was started.
TEST_F(DocumentSafety, RelativeSideFileNamesAreTakenFromTheDocumentsFolder) {
  const std::string docs = Folder("docs"), shared = Folder("shared"), elsewhere = Folder("elsewhere/docs");
  SavePicture(docs + "pic.png", Qt::red);
  SavePicture(shared + "pic2.png", Qt::green);
  // The same names from the working folder give other pictures.
  SavePicture(elsewhere + "pic.png", Qt::blue);
  SavePicture(Folder("elsewhere/shared") + "pic2.png", Qt::blue);
  const std::string doc = docs + "page.zqv";
  WriteDocument(doc, [](TDocument& d) {
    d.PictureTable[0].SetName("pic.png");
    d.PictureTable[0].Rect = {300, 100, 316, 116};
    d.PictureTable[1].SetName("../shared/pic2.png");
    d.PictureTable[1].Rect = {400, 100, 416, 116};
    d.PictureCount = 2;
  });
  const QString saved = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(elsewhere));
  OpenByCommand(doc);
  const QImage page = form->MainImage->Bitmap().Image();
  QDir::setCurrent(saved);
  ASSERT_EQ(form->DocFileName, doc);
  EXPECT_EQ(Pictures[0].Name(), docs + "pic.png");
  EXPECT_EQ(Pictures[1].Name(), shared + "pic2.png");
  EXPECT_EQ(page.pixel(308, 108) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(page.pixel(408, 108) & 0xFFFFFF, 0x00FF00u);
  EXPECT_TRUE(rec->Texts().empty()) << rec->Texts()[0];
}

// A document whose pictures and image-object files are decoded for the first time: the sound ones
// are on the page, and each file that cannot be decoded (cut short, or its header wiped) is named
// once, at every open, whatever the order in which the files were decoded.
TEST_F(DocumentSafety, FilesThatCannotBeDecodedAreEachNamedOnceWhenTheDocumentOpens) {
  const std::string docs = Folder("docs");
  SavePicture(docs + "red.png", Qt::red);
  SavePicture(docs + "green.bmp", Qt::green);
  SavePicture(docs + "blue.png", Qt::blue);
  SavePicture(docs + "object.bmp", Qt::yellow);
  struct Damage {
    std::string name;
    bool cut;  // cut to 12 bytes; otherwise its first 16 bytes are zeroed
  };
  const Damage pictures[] = {{"cut.png", true}, {"wiped.jpg", false}, {"wiped.bmp", false}};
  const Damage objects[] = {{"cutobject.jpg", true}, {"wipedobject.png", false}};
  auto damage = [&](const Damage& d) {
    SavePicture(docs + d.name, Qt::black);
    QFile f(QString::fromStdString(docs + d.name));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    if (d.cut)
      f.resize(12);
    else
      f.write(QByteArray(16, '\0'));
  };
  for (const Damage& d : pictures) damage(d);
  for (const Damage& d : objects) damage(d);
  const std::string doc = docs + "page.zqv";
  WriteDocument(doc, [&](TDocument& d) {
    const std::string names[] = {"red.png", pictures[0].name, "green.bmp", pictures[1].name, pictures[2].name};
    for (int i = 0; i < 5; ++i) {
      d.PictureTable[size_t(i)].SetName(names[i]);
      d.PictureTable[size_t(i)].Rect = {300 + 40 * i, 100, 316 + 40 * i, 116};
    }
    d.PictureCount = 5;
    const std::string objectNames[] = {objects[0].name, "object.bmp", objects[1].name, "blue.png"};
    for (int i = 0; i < 4; ++i) {
      d.ImageRecs[size_t(i)].SetName(objectNames[i]);
      d.ImageRecs[size_t(i)].Rect = {300 + 40 * i, 200, 316 + 40 * i, 216};
    }
    d.ImageCount = 4;
  });
  std::vector<std::string> damaged;
  for (const Damage& d : objects) damaged.push_back(docs + d.name);
  for (const Damage& d : pictures) damaged.push_back(docs + d.name);
  for (int open = 0; open < 2; ++open) {
    SCOPED_TRACE(open);
    form->ClearPictureCache();
    form->KeptImageObjects.Clear();
    rec->Clear();
    OpenByCommand(doc);
    ASSERT_EQ(form->DocFileName, doc);
    // One message, naming each damaged file once (the objects' first, as they are made first).
    const std::vector<std::string> said = rec->Texts();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said[0].starts_with("Sorry, 5 pictures failed to load:\r")) << said[0];
    size_t from = 0;
    for (const std::string& name : damaged) {
      const size_t at = said[0].find("\r" + name + ": ");
      EXPECT_NE(at, std::string::npos) << name;
      EXPECT_GE(at, from) << name;
      from = at;
    }
    const QImage page = form->MainImage->Bitmap().Image();
    EXPECT_EQ(page.pixel(308, 108) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(page.pixel(388, 108) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(page.pixel(348, 208) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(page.pixel(428, 208) & 0xFFFFFF, 0x0000FFu);
    // The objects keep their entries (and so their file names); the damaged ones hold no picture.
    ASSERT_EQ(form->ImageCount, 4);
    for (int i = 0; i < 4; ++i) {
      TGraphic* g = form->Images[size_t(i)] ? form->Images[size_t(i)]->Picture.Graphic() : nullptr;
      EXPECT_EQ(g != nullptr && !g->Empty(), i % 2 == 1) << i;
    }
  }
}

// A pasted bitmap is saved under a name no file has: not over a picture of the page that kept
// its file after another was removed, nor over a file of the user's.
TEST_F(DocumentSafety, ANewPasteNeverTakesTheNameOfAFileThatExists) {
  const std::string doc = Path("page.zqv");
  ASSERT_TRUE(form->SaveFile(form, doc));
  form->SetDocumentFileName(doc);
  // Picture 0 was removed: picture 1's file "page1.bmp" is now the only picture; "page2.bmp" is
  // the user's own.
  Pictures[0].SetName(SavePicture(Path("page1.bmp"), Qt::green));
  Pictures[0].Rect = {300, 100, 316, 116};
  form->PictureCount = 1;
  const std::string users = SavePicture(Path("page2.bmp"), Qt::yellow);
  const std::string picture = SafetyBytes(Path("page1.bmp")), own = SafetyBytes(users);
  Pastes[0].SetName(SavePicture(NewProcessFileName("TempPasteImage", ".bmp"), Qt::blue));
  Pastes[0].Rect = {400, 300, 416, 316};
  form->PasteCount = 1;
  ChangeAndSave();
  EXPECT_FALSE(form->Modified);
  EXPECT_EQ(SafetyBytes(Path("page1.bmp")), picture);
  EXPECT_EQ(SafetyBytes(users), own);
  ASSERT_EQ(form->PictureCount, 2);
  EXPECT_EQ(Pictures[0].Name(), Path("page1.bmp"));
  const std::string side = Pictures[1].Name();
  EXPECT_NE(side, Path("page1.bmp"));
  EXPECT_NE(side, users);
  EXPECT_EQ(ExtractFilePath(side), ExtractFilePath(doc));
  EXPECT_EQ(CentreColour(side), 0x0000FFu);
}

// A document whose name is as long as a name can be still gets its side files, each name within
// the limit.
TEST_F(DocumentSafety, ADocumentOfTheLongestNameStillGetsItsSideFiles) {
  const std::string doc = Path(std::string(251, 'x') + ".zqv");
  ASSERT_EQ(ExtractFileName(doc).size(), 255u);
  auto* image = new TSizeChangedImage(form->ScrollBox1->widget());
  image->hide();
  image->setGeometry(500, 400, 20, 20);
  auto bmp = std::make_unique<TBitmap>(20, 20, pf24bit);
  bmp->Image().fill(Qt::magenta);
  image->Picture.SetGraphic(std::move(bmp));
  form->ImageRecs[0].Rect = {500, 400, 520, 420};
  form->Images[0] = image;
  form->ImageCount = 1;
  Pastes[0].SetName(SavePicture(NewProcessFileName("TempPasteImage", ".bmp"), Qt::blue));
  Pastes[0].Rect = {400, 300, 416, 316};
  form->PasteCount = 1;
  ASSERT_TRUE(form->SaveFile(form, doc)) << rec->Texts().back();
  for (const std::string& side : {form->ImageRecs[0].Name(), Pictures[0].Name()}) {
    SCOPED_TRACE(side);
    EXPECT_TRUE(FileExists(side));
    EXPECT_LE(ExtractFileName(side).size(), 255u);
    EXPECT_EQ(ExtractFilePath(side), ExtractFilePath(doc));
  }
}

// A disk that runs out of space during Save (a file-size limit stands in for it, also for root):
// the document on disk stays as it was, no temporary file stays, and the message says why. The
// limit's signal is the program's own business: it ends no run (the editor under a limit in a
// process of its own: test_recovery.cpp).
TEST_F(DocumentSafety, ASaveThatRunsOutOfSpaceKeepsTheDocumentAndSaysSo) {
  const std::string doc = Path("full.zqv");
  // Enough page that the compressed document is several kilobytes.
  for (int line = 0; line < 30; ++line) {
    Type("line " + std::to_string(line * 7919 % 1000) + " of the page, x2 + y2 = " + std::to_string(line * 31));
    Key(VK_RETURN);
  }
  ASSERT_TRUE(form->SaveFile(form, doc));
  form->SetDocumentFileName(doc);
  const std::string before = SafetyBytes(doc);
  ASSERT_GT(before.size(), 4096u * 2);
  // Less room than the document needs, in the middle of a buffer's worth.
  for (const rlim_t room :
       {rlim_t(0), rlim_t(4096), rlim_t(before.size() / 4096 * 4096), rlim_t(before.size() - 100)}) {
    SCOPED_TRACE(room);
    rec->Clear();
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    small.rlim_cur = room;
    Type(" and more");
    setrlimit(RLIMIT_FSIZE, &small);
    form->_Save->trigger();
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(SafetyBytes(doc), before);
    EXPECT_EQ(Entries(dir.path().toStdString()), (std::vector<std::string>{"full.zqv"}));
    ASSERT_FALSE(rec->Texts().empty());
    EXPECT_EQ(rec->Texts().back().rfind("There is not enough space on the disk to save " + doc + ".\r", 0), 0u)
        << rec->Texts().back();
    EXPECT_NE(rec->Texts().back().find(doc + " on disk is unchanged."), std::string::npos);
  }
}

// In a shared folder (world-writable, sticky), a ".Bak" link another user planted is replaced by
// the backup, never followed; a document link of another user there is not saved through.
TEST_F(DocumentSafety, LinksAnotherUserPlantedInASharedFolderAreNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const std::string shared = Folder("shared"), home = Folder("home");
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string notes = home + "notes.txt";
  WriteSafetyText(notes, "the victim's notes");
  const std::string doc = shared + "doc.zqv", bak = shared + "doc.Bak";
  WriteDocument(doc, [](TDocument&) {});
  ASSERT_EQ(symlink(notes.c_str(), bak.c_str()), 0);
  ASSERT_EQ(lchown(bak.c_str(), 65534, 65534), 0);
  OpenByCommand(doc);
  ASSERT_EQ(form->DocFileName, doc);
  EXPECT_EQ(SafetyBytes(notes), "the victim's notes");
  EXPECT_FALSE(IsLink(bak));
  EXPECT_EQ(SafetyBytes(bak), SafetyBytes(doc));

  // A document opened through another user's link there: Save refuses and says so.
  const std::string mine = home + "mine.zqv", link = shared + "link.zqv";
  WriteDocument(mine, [](TDocument&) {});
  const std::string original = SafetyBytes(mine);
  ASSERT_EQ(symlink(mine.c_str(), link.c_str()), 0);
  ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
  OpenByCommand(link);
  ASSERT_EQ(form->DocFileName, link);
  rec->Clear();
  ChangeAndSave();
  EXPECT_TRUE(form->Modified);
  EXPECT_EQ(SafetyBytes(mine), original);
  ASSERT_FALSE(rec->Texts().empty());
  EXPECT_NE(rec->Texts().back().find("link another user made in a shared folder"), std::string::npos)
      << rec->Texts().back();
  // The user's own link there is saved through, as before.
  const std::string own = shared + "own.zqv";
  ASSERT_EQ(symlink(mine.c_str(), own.c_str()), 0);
  rec->Answer(mrNo);  // do not save the changes first
  OpenByCommand(own);
  ASSERT_EQ(form->DocFileName, own);
  ChangeAndSave();
  EXPECT_FALSE(form->Modified);
  EXPECT_TRUE(IsLink(own));
  EXPECT_NE(SafetyBytes(mine), original);
}

// Save asks before it replaces a file the user may not write or that is not the user's own, and
// before it splits a hard-linked document; a No leaves the file as it was. A read-only document
// is refused with the picture saves' message.
TEST_F(DocumentSafety, SaveAsksBeforeReplacingAFileThatIsNotSimplyTheUsers) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
    std::string question;  // empty: refused without a question
  } cases[] = {
      {"read-only", [](const std::string& f) { chmod(f.c_str(), 0444); }, ""},
      {"another user's", [](const std::string& f) { chown(f.c_str(), 65534, 65534); }, "belongs to another user"},
      {"hard-linked", [](const std::string& f) { link(f.c_str(), (f + ".other").c_str()); },
       "has other names (hard links)"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string doc = Path("doc" + std::to_string(n++) + ".zqv");
    WriteDocument(doc, [](TDocument&) {});
    c.make(doc);
    rec->Answer(mrNo);  // do not save the changes of the last case first
    OpenByCommand(doc);
    ASSERT_EQ(form->DocFileName, doc);
    const std::string before = SafetyBytes(doc);
    struct stat st0;
    ASSERT_EQ(stat(doc.c_str(), &st0), 0);
    rec->Clear();
    rec->Answer(mrNo);
    ChangeAndSave();
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(SafetyBytes(doc), before);
    ASSERT_FALSE(rec->Texts().empty());
    if (c.question.empty()) {
      EXPECT_EQ(rec->Texts().back(), "The file " + doc + " is a read only file. Exiting Save");
      continue;
    }
    // The question alone: No is answer enough, no "Exiting Save" follows it.
    ASSERT_EQ(rec->Texts().size(), 1u) << rec->Texts().back();
    EXPECT_NE(rec->Texts().front().find(c.question), std::string::npos) << rec->Texts().front();
    // Yes saves.
    rec->Clear();
    rec->Answer(mrYes);
    form->_Save->trigger();
    EXPECT_FALSE(form->Modified);
    EXPECT_NE(SafetyBytes(doc), before);
  }
}

// Two editors on one document: the second save over the first one's asks, and No keeps the
// other's work.
TEST_F(DocumentSafety, ADocumentChangedOnDiskSinceItWasReadIsNotOverwrittenWithoutAQuestion) {
  const std::string doc = Path("shared.zqv");
  WriteDocument(doc, [](TDocument&) {});
  OpenByCommand(doc);
  ASSERT_EQ(form->DocFileName, doc);
  // The other editor saves its work.
  WriteDocument(doc, [](TDocument& d) { d.Cells[1].Code = 'W'; });
  const std::string theirs = SafetyBytes(doc);
  rec->Clear();
  rec->Answer(mrNo);
  ChangeAndSave();
  EXPECT_TRUE(form->Modified);
  EXPECT_EQ(SafetyBytes(doc), theirs);
  ASSERT_FALSE(rec->Texts().empty());
  EXPECT_EQ(rec->Texts().front(),
            "The File: " + doc + " has been changed on disk since it was opened or saved. Overwrite?");
  // Yes replaces it; the next save, with nothing changed on disk, asks nothing.
  rec->Clear();
  rec->Answer(mrYes);
  form->_Save->trigger();
  EXPECT_FALSE(form->Modified);
  EXPECT_NE(SafetyBytes(doc), theirs);
  rec->Clear();
  ChangeAndSave();
  EXPECT_FALSE(form->Modified);
  EXPECT_TRUE(rec->Texts().empty()) << rec->Texts()[0];
}

// Settings files that are links to something that is no regular file, or to another user's file,
// are refused with a message when the window closes; what they name stays as it was.
TEST_F(ProgramFileSafety, SettingsAreNeverWrittenThroughLinksOntoOtherFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const std::string fifo = Path("pipe"), foreign = Path("foreign.ini");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WriteSafetyText(foreign, "[Theirs]\r\nKey=1\r\n");
  ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  const std::string pageIni = AppDir() + "PageIni.ini", mainIni = AppDir() + "Main.Ini";
  DeleteFile(pageIni);
  DeleteFile(mainIni);
  ASSERT_EQ(symlink(fifo.c_str(), pageIni.c_str()), 0);
  ASSERT_EQ(symlink(foreign.c_str(), mainIni.c_str()), 0);
  form->Modified = false;
  rec->Clear();
  rec->Answer(mrYes);  // save the application defaults
  EXPECT_TRUE(form->FormCloseQuery(form));
  struct stat st;
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(SafetyBytes(foreign), "[Theirs]\r\nKey=1\r\n");
  ASSERT_EQ(stat(foreign.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_TRUE(IsLink(pageIni));
  EXPECT_TRUE(IsLink(mainIni));
  int refused = 0;
  for (const std::string& t : rec->Texts()) refused += t.rfind("Unable to save the settings to ", 0) == 0;
  EXPECT_EQ(refused, 2);
}

// A temporary file a killed Save As left beside a document that never came to be goes at the next
// start, when its folder is one of the recent documents'; one of a running process stays.
TEST_F(ProgramFileSafety, TheNextStartRemovesWhatKilledSavesLeftInTheRecentFolders) {
  const std::string docs = Folder("docs");
  const std::string doc = docs + "kept.zqv";
  ASSERT_TRUE(form->SaveFile(form, doc));
  form->SetDocumentFileName(doc);
  form->Close1->trigger();  // the document goes into the recent list
  // A child that is gone by now, and this process.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  const std::string stale = TempNameBeside(docs + "never saved.zqv", int(child), 0x1234abcd);
  const std::string live = TempNameBeside(docs + "saving now.zqv", int(getpid()), 0x1234abcd);
  WriteSafetyText(stale, "half a document");
  WriteSafetyText(live, "half a document");
  FreeStartupWindows();
  form = CreateStartupWindows();
  EXPECT_FALSE(FileExists(stale));
  EXPECT_TRUE(FileExists(live));
  EXPECT_TRUE(FileExists(doc));
}
