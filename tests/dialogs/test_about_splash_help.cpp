// The About box (memory status, licence, version listing, printing), the splash window and the
// help pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTimer>

#include "dialogs/about_box.h"
#include "dialogs/help_viewer.h"
#include "dialogs/splash_window.h"
#include "platform/app_dir.h"
#include "platform/messages.h"
#include "platform/streams.h"

namespace {
// Writes the string's bytes with their exact count through WriteFileAtomically; the tests use it
// for the licence, the help pages and a shell script.
void WriteText(const std::string& name, const std::string& text) {
  WriteFileAtomically(name, text.data(), text.size());
}

TEST(AboutBox, VersionListing) {
  TVersionRecord r;
  // The high word is the major number and the low word the minor: 2u << 16 | 3u is 0x00020003,
  // listed as major 2, minor 3. FileVersionLS splits the same way into release 2 and build 1.
  r.FileVersionMS = 2u << 16 | 3u;
  r.FileVersionLS = 2u << 16 | 1u;
  r.FileFlags = VS_FF_PRERELEASE | VS_FF_SPECIALBUILD | VS_FF_DEBUG;
  // VS_FF_DEBUG is set in FileFlags but left out of the mask, and the expected listing has no
  // debug line, so a flag is listed only when the mask holds it too.
  r.FileFlagsMask = VS_FF_PRERELEASE | VS_FF_SPECIALBUILD;  // debug flag not in the mask
  // Strings 0 to 7 come out in the order Company Name, File Description and so on up to Product
  // Version, so each index has a fixed label.
  for (int i = 0; i < 8; ++i) r.Strings[i] = "v" + std::to_string(i);
  const QStringList lines = VersionListing(r);
  const QStringList expected = {"Signature: 00000000FEEF04BD",
                                "Major version number: 2",
                                "Minor version number: 3",
                                "Release version number: 2",
                                "Build version number: 1",
                                "Pre-release (beta) version",
                                "Special Build",
                                "Company Name: v0",
                                "File Description: v1",
                                "File Version: v2",
                                "Internal Name: v3",
                                "Legal Copyright: v4",
                                "Original File Name: v5",
                                "Product Name: v6",
                                "Product Version: v7",
                                "Translation: 040904E4"};
  EXPECT_EQ(lines, expected);
}

TEST(AboutBox, MemoryStatus) {
  uint64_t total = 0;
  int load = 0;
  // The load comes from MemTotal and MemAvailable, not MemFree: (524288 - 131072) / 524288 = 0.75,
  // so 75. With MemFree at 1 kB the load would be close to 100.
  ASSERT_TRUE(ReadMemoryStatus(total, load, "MemTotal:  524288 kB\nMemFree: 1 kB\nMemAvailable:  131072 kB\n"));
  EXPECT_EQ(total, 524288u);
  EXPECT_EQ(load, 75);
  // Text without the expected fields makes the call return false.
  EXPECT_FALSE(ReadMemoryStatus(total, load, "garbage\n"));
  EXPECT_TRUE(ReadMemoryStatus(total, load));  // this machine's /proc/meminfo
  // The default locale is pinned to US English so the thousands separator is a comma, then
  // restored so later tests see the original locale.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(PhysicalMemoryText(524288), "Physical memory: 524,288 KB");
  QLocale::setDefault(saved);
  // The percentage is padded to three characters: 7 gives "  7", and 100 fills the width.
  EXPECT_EQ(MemoryLoadText(7), "Memory in use:   7 %");
  EXPECT_EQ(MemoryLoadText(100), "Memory in use: 100 %");
}

// Each test starts and ends with no About box and no hooks. The docs folder is removed so the next
// test again sees a missing licence.
struct AboutBoxWindow : ::testing::Test {
  TMessageRecorderScope rec;
  void TearDown() override {
    delete AboutBox;
    VersionRecordSource = nullptr;
    AboutPrinterSetup = nullptr;
    AboutPdfFileHook = nullptr;
    QDir(QString::fromStdString(AppDir() + "docs")).removeRecursively();
  }
  // The box is kept in the global AboutBox, which TearDown deletes.
  TAboutBox* Open() {
    AboutBox = new TAboutBox();
    AboutBox->show();
    return AboutBox;
  }
};

TEST_F(AboutBoxWindow, LicenceAndVersionInTheViewer) {
  TAboutBox* box = Open();
  EXPECT_EQ(box->windowTitle(), "About Korvalis V(tm)");
  EXPECT_EQ(box->Label3->text(), "Korvalis V(tm)");
  EXPECT_TRUE(box->PhysMem->text().startsWith("Physical memory: "));
  EXPECT_TRUE(box->PhysMem->text().endsWith(" KB"));
  EXPECT_TRUE(box->FreeRes->text().endsWith(" %"));
  // Without docs/license.txt the viewer opens with the missing-licence notice. A line holding one
  // space follows, then the version listing.
  const QStringList lines = box->RichEdit1->toPlainText().split('\n');
  EXPECT_EQ(lines[0],
            "MISSING LICENSE FILE. PLEASE READ THE RELEVANT SECTIONS IN THE HELP FILE FOR IMPORTANT INFORMATION");
  EXPECT_EQ(lines[1], " ");
  EXPECT_EQ(lines[2], "Signature: 00000000FEEF04BD");
  EXPECT_TRUE(lines.contains("Product Name: Korvalis V"));
  EXPECT_TRUE(lines.contains("Translation: 040904E4"));
  // The cursor is at 0, so the viewer shows the top of the text.
  EXPECT_EQ(box->RichEdit1->textCursor().position(), 0);
  delete AboutBox;
  EXPECT_EQ(AboutBox, nullptr);

  // With a licence file present and a version source that reports no record, the text is the
  // licence followed by the " \n" separator, with no version lines.
  QDir().mkpath(QString::fromStdString(AppDir() + "docs"));
  WriteText(AppDir() + "docs/license.txt", "Line one.\nLine two.\n");
  VersionRecordSource = [](TVersionRecord&) { return false; };  // no version record
  box = Open();
  EXPECT_EQ(box->RichEdit1->toPlainText(), "Line one.\nLine two.\n \n");
}

TEST_F(AboutBoxWindow, PrintsToAPrinterAndReportsAFailure) {
  TAboutBox* box = Open();
  QTemporaryDir dir;
  const QString pdf = dir.filePath("about.pdf");
  // The printer is set to write a PDF to a temporary path. A clean print records no message and
  // leaves a file of more than 500 bytes.
  AboutPrinterSetup = [pdf](QPrinter& p) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(pdf);
  };
  box->Button1->click();
  EXPECT_TRUE(rec->Texts().empty());
  ASSERT_TRUE(QFileInfo::exists(pdf));
  EXPECT_GT(QFileInfo(pdf).size(), 500);
  // An empty output name makes printing fail. That gives one message naming the printed document,
  // and the box stays open.
  AboutPrinterSetup = [](QPrinter& p) {  // no printer: output that goes nowhere
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName("");
  };
  box->Button1->click();
  ASSERT_EQ(rec->Texts().size(), 1u);
  EXPECT_NE(rec->Texts()[0].find("Unable to print \"About Korvalis V.txt\""), std::string::npos);
  EXPECT_TRUE(box->isVisible());  // the window stays open
}

TEST_F(AboutBoxWindow, WithoutAPrinterPrintWritesTheNamedPdfFile) {
  // The test runs only where no printer is listed, because it goes through the path that asks for
  // a PDF file name.
  if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "a printer is installed here";
  TAboutBox* box = Open();
  QTemporaryDir dir;
  std::string answer = dir.filePath("about").toStdString();
  // The hook captures answer by reference, so each later assignment to answer changes what the
  // next click receives.
  AboutPdfFileHook = [&](const std::string&) { return answer; };
  box->Button1->click();
  EXPECT_TRUE(rec->Texts().empty()) << rec->Texts().front();
  // The name given was "about" and the file written is about.pdf, so ".pdf" is appended after the
  // prompt.
  const QString pdf = dir.filePath("about.pdf");
  ASSERT_TRUE(QFileInfo::exists(pdf));
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.read(5) == "%PDF-");
  // The folder holds only about.pdf, so printing leaves no other file behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"about.pdf"});
  // A folder that cannot be written: the message says which file and why, nothing is left.
  rec->Clear();
  // The folder does not exist. The one message must say that the file cannot be written and must
  // name the full path.
  answer = dir.filePath("no-such-folder/about.pdf").toStdString();
  box->Button1->click();
  ASSERT_EQ(rec->Texts().size(), 1u);
  EXPECT_NE(rec->Texts()[0].find("cannot be written"), std::string::npos) << rec->Texts()[0];
  EXPECT_NE(rec->Texts()[0].find(answer), std::string::npos) << rec->Texts()[0];
  // Cancel prints nothing and says nothing.
  rec->Clear();
  // An empty answer acts as Cancel.
  answer = "";
  box->Button1->click();
  EXPECT_TRUE(rec->Texts().empty());
  AboutPdfFileHook = nullptr;
}

// The name typed gets ".pdf" after the dialog: a file of that name is asked about before it is
// replaced, and No keeps it.
TEST_F(AboutBoxWindow, PrintAsksBeforeReplacingThePdfFileOfTheCompletedName) {
  if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "a printer is installed here";
  TAboutBox* box = Open();
  QTemporaryDir dir;
  const QString pdf = dir.filePath("about.pdf");
  WriteText(pdf.toStdString(), "the user's own file");
  AboutPdfFileHook = [&](const std::string&) { return dir.filePath("about").toStdString(); };
  // No to the overwrite question records a second message, "Exiting Print", and the existing file
  // keeps its bytes.
  rec->Answer(mrNo);
  box->Button1->click();
  EXPECT_EQ(rec->Texts(), (std::vector<std::string>{"The File: " + pdf.toStdString() + " already exists. Overwrite?",
                                                    "Exiting Print"}));
  QFile kept(pdf);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("the user's own file"));
  kept.close();
  rec->Clear();
  // Yes replaces the user's file with the printed PDF.
  rec->Answer(mrYes);
  box->Button1->click();
  QFile printed(pdf);
  ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
  EXPECT_TRUE(printed.read(5) == "%PDF-");
}

struct SplashWindow : ::testing::Test {
  // The short intervals keep the splash tests quick. TearDown puts back the GIF resource name and
  // the 1000 and 3000 ms values.
  void SetUp() override {
    SplashGifInterval = 50;
    SplashBitmapInterval = 150;
  }
  void TearDown() override {
    SplashGifResource = "SPLASH_GIF";
    SplashGifInterval = 1000;
    SplashBitmapInterval = 3000;
  }
};

TEST_F(SplashWindow, GifFirstThenTheMainWindow) {
  QWidget main;
  bool visibleDuring = true;
  // visibleDuring starts true. The singleShot can only run inside an event loop, so expecting
  // false means RunSplashWindow processes events while the main window is still hidden. It shows
  // the window only afterwards.
  QTimer::singleShot(10, [&] { visibleDuring = main.isVisible(); });
  QElapsedTimer clock;
  clock.start();
  RunSplashWindow(&main);
  EXPECT_FALSE(visibleDuring);
  EXPECT_TRUE(main.isVisible());
  // 40 is a little under the 50 ms GIF interval set in SetUp.
  EXPECT_GE(clock.elapsed(), 40);
  // A second splash is built directly to check its fields. It has the GIF, the GIF interval, a 302
  // by 297 size, and an image placed on Panel.
  TSplashFm splash(&main);
  EXPECT_TRUE(splash.ShowsGif);
  EXPECT_EQ(splash.Timer1->interval(), 50);
  EXPECT_EQ(splash.size(), QSize(302, 297));
  EXPECT_FALSE(splash.Image1->pixmap().isNull());
  EXPECT_EQ(splash.Image1->parentWidget(), splash.Panel);
}

TEST_F(SplashWindow, BitmapWhenTheGifIsMissing) {
  // When the GIF resource cannot be found, the splash falls back to a bitmap and the 150 ms bitmap
  // interval.
  SplashGifResource = "NO_SUCH_GIF";
  QWidget main;
  TSplashFm splash(&main);
  EXPECT_FALSE(splash.ShowsGif);
  EXPECT_EQ(splash.Timer1->interval(), 150);
  EXPECT_FALSE(splash.Image1->pixmap().isNull());
  QElapsedTimer clock;
  clock.start();
  RunSplashWindow(&main);
  EXPECT_GE(clock.elapsed(), 140);
  EXPECT_TRUE(main.isVisible());
}

TEST(HelpPages, ContextPageContentsOrMessage) {
  TMessageRecorderScope rec;
  QTemporaryDir dir;
  const std::string helpFile = dir.filePath("zqveq6kv.hlp").toStdString();
  std::vector<QUrl> opened;
  // The hook records each URL and reports success, so no browser is started. Pages are looked up
  // in a help folder beside the .hlp path, which itself never exists.
  OpenUrlHook = [&](const QUrl& url) {
    opened.push_back(url);
    return true;
  };
  // No pages: the help file is missing.
  EXPECT_FALSE(ShowHelpContext(1450, helpFile));
  EXPECT_TRUE(opened.empty());
  ASSERT_EQ(rec->Texts().size(), 1u);
  EXPECT_NE(rec->Texts()[0].find("Unable to open the help file"), std::string::npos);
  // From here the help folder exists, with the contents page and a page for context 1450.
  QDir(dir.path()).mkpath("help");
  WriteText(dir.filePath("help/index.html").toStdString(), "<html/>");
  WriteText(dir.filePath("help/1450.html").toStdString(), "<html/>");
  EXPECT_TRUE(ShowHelpContext(1450, helpFile));
  EXPECT_TRUE(ShowHelpContext(77, helpFile));  // no page of its own: the contents
  EXPECT_TRUE(ShowHelpContents(helpFile));
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_TRUE(opened[0].toLocalFile().endsWith("help/1450.html"));
  EXPECT_TRUE(opened[1].toLocalFile().endsWith("help/index.html"));
  EXPECT_TRUE(opened[2].toLocalFile().endsWith("help/index.html"));
  OpenUrlHook = nullptr;
}

TEST(HelpPages, WithoutABrowserTheHelpSaysSo) {
  TMessageRecorderScope rec;
  QTemporaryDir dir;
  const std::string helpFile = dir.filePath("zqveq6kv.hlp").toStdString();
  QDir(dir.path()).mkpath("help");
  WriteText(dir.filePath("help/index.html").toStdString(), "<html/>");
  // A system whose desktop opener is there but finds no browser: it fails after it started.
  QDir(dir.path()).mkpath("bin");
  const QString opener = dir.filePath("bin/xdg-open");
  // The fake opener appends its arguments to a file named opened beside it and exits with 3. The
  // opener starts, but the call fails.
  WriteText(opener.toStdString(), "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/opened\"\nexit 3\n");
  // Owner read, write and execute, so the script can run.
  QFile::setPermissions(opener, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QByteArray path = qgetenv("PATH"), browser = qgetenv("BROWSER");
  // PATH is replaced by the bin folder alone. PATH and BROWSER are restored before the ASSERT
  // below, so a failed assertion cannot leave the environment changed.
  qputenv("PATH", dir.filePath("bin").toUtf8());
  qunsetenv("BROWSER");
  const bool shown = ShowHelpContents(helpFile);
  qputenv("PATH", path);
  if (!browser.isEmpty()) qputenv("BROWSER", browser);
  EXPECT_FALSE(shown);
  ASSERT_EQ(rec->Texts().size(), 1u);
  EXPECT_NE(rec->Texts()[0].find("no web browser is installed"), std::string::npos) << rec->Texts()[0];
  EXPECT_NE(rec->Texts()[0].find("help/index.html"), std::string::npos) << rec->Texts()[0];
}

TEST(HelpPages, EveryShippedPageIsThere) {
  // The pages made by the resources script: the contents and the pages of the tips.
  const std::string shipped = std::string(KV_SOURCE_DIR) + "/resources/zqveq6kv.hlp";
  // These contexts each have a page in the shipped help. 4242 has none and falls back to the
  // contents.
  for (int ctx : {10, 20, 345, 960, 1030, 1450}) {
    const std::string page = HelpPageFor(shipped, ctx);
    EXPECT_TRUE(QString::fromStdString(page).endsWith(QString("help/%1.html").arg(ctx))) << ctx;
  }
  EXPECT_TRUE(QString::fromStdString(HelpPageFor(shipped, 4242)).endsWith("help/index.html"));
}
}  // namespace
