// The text clipboard and the page copy against another program in a real X server: the test
// starts Xvfb and runs its own child test there on the xcb platform; the child copies and pastes
// through the X clipboard and reads it with xclip (and the picture with Python's imaging
// library). Skipped when Xvfb or xclip is missing.
#include <QTemporaryDir>

#include "helpers/page_surface.h"
#include "x_server_fixture.h"

struct XClipboardChild : XServerTest {
  XClipboardChild() : XServerTest({"xclip"}) {}
};

TEST_F(XClipboardChild, CopyPasteAndPageCopyThroughTheXClipboard) {
  const QString xclip = Tool("xclip");
  // Styled text copied: xclip reads it as plain text, Windows-1252 bytes as Unicode.
  Type("Hello w");
  char o = char(0xF6);
  form->FormKeyPress(form, o);
  Type("rld");
  form->CharFonts[1]->Style = fsBold;
  form->CharOffsets[2] = -4;
  form->SelStart = 1;
  form->SelEnd = 12;
  form->CopySelectedText1Click(form);
  const QByteArray out = RunServing(xclip, {"-selection", "clipboard", "-o", "-t", "text/plain"});
  EXPECT_EQ(QString::fromUtf8(out), QString::fromUtf8("Hello w\xC3\xB6rld"));
  const QByteArray utf8 = RunServing(xclip, {"-selection", "clipboard", "-o", "-t", "UTF8_STRING"});
  EXPECT_EQ(QString::fromUtf8(utf8), QString::fromUtf8("Hello w\xC3\xB6rld"));

  // Text another program put on the clipboard pastes onto the page.
  form->ClearSelectionRange();
  ArrangePage([&] { form->FillCanvas(); });
  ASSERT_TRUE(AnotherProgramTakesTheClipboard(xclip, {"-selection", "clipboard", "-i"}, "from xclip\tcaf\xC3\xA9",
                                              [](const QMimeData& d) { return d.text().startsWith("from xclip"); }));
  form->tbPaste->click();  // the tool button, as the user pastes
  EXPECT_EQ(Cells(1, 10), "from xclip");
  EXPECT_EQ(form->CharCodes[11], chTabMark);
  EXPECT_EQ(Cells(12, 15), "caf\xe9");

  // The page copied as a picture is a PNG another program reads.
  form->tbCopyClick(form->tbCopy);
  QTemporaryDir dir;
  const QString png = dir.filePath("page.png");
  const QByteArray picture = RunServing(xclip, {"-selection", "clipboard", "-o", "-t", "image/png"});
  QFile f(png);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(picture);
  f.close();
  QProcess py;
  py.start(
      "/usr/bin/python3",
      {"-c", "import sys; from PIL import Image; im = Image.open(sys.argv[1]); print(im.size[0], im.size[1])", png});
  ASSERT_TRUE(py.waitForFinished(20000));
  const QImage& page = form->MainImage->Bitmap().Image();
  EXPECT_EQ(QString::fromLatin1(py.readAllStandardOutput()).trimmed(),
            QString("%1 %2").arg(page.width()).arg(page.height()));
}

// What another program reads of a copy: the symbol fonts' characters as the user sees them, with
// the page's own format and rich text beside them; rich text another program offers pastes from
// the Edit menu and from the page's popup.
TEST_F(XClipboardChild, SymbolTextAndRichTextWithAnotherProgram) {
  const QString xclip = Tool("xclip");
  Type("abgpwDqtSP x");
  for (int i = 1; i <= 10; ++i) {
    form->CharFonts[i]->Name = "Symbol";
    form->CharFonts[i]->Charset = SYMBOL_CHARSET;
  }
  form->SelStart = 1;
  form->SelEnd = 13;
  form->CopySelectedText1Click(form);
  const QString seen =
      QString::fromUtf8("\xCE\xB1\xCE\xB2\xCE\xB3\xCF\x80\xCF\x89\xCE\x94\xCE\xB8\xCF\x84\xCE\xA3\xCE\xA0 x");
  for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain"})
    EXPECT_EQ(QString::fromUtf8(RunServing(xclip, {"-selection", "clipboard", "-o", "-t", target})), seen) << target;
  const QString targets = QString::fromLatin1(RunServing(xclip, {"-selection", "clipboard", "-o", "-t", "TARGETS"}));
  EXPECT_TRUE(targets.contains("text/rtf")) << targets.toStdString();
  EXPECT_TRUE(targets.contains("ZQVWare Korvalis V formatted text")) << targets.toStdString();
  const QByteArray rtf = RunServing(xclip, {"-selection", "clipboard", "-o", "-t", "text/rtf"});
  EXPECT_TRUE(rtf.startsWith("{\\rtf1")) << rtf.toStdString();
  EXPECT_TRUE(rtf.contains("Symbol")) << rtf.toStdString();

  // A second running editor pastes the copy with its fonts: the page's own format comes first.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KV_X11_PASTER", "1");
  const QString pasted = QString::fromUtf8(
      RunServing(QCoreApplication::applicationFilePath(), {"--gtest_filter=XClipboardPaster.*"}, {}, 60000, env));
  const QString main = QString::fromStdString(form->CharFonts[11]->Name);
  EXPECT_TRUE(pasted.contains("PASTED Symbol:abgpwDqtSP|" + main + ": x")) << pasted.toStdString();

  // Rich text offered by another program, alone: Edit > Paste is enabled and names it, and the
  // page popup's Paste item pastes it with its styles.
  form->ClearSelectionRange();
  ASSERT_TRUE(
      AnotherProgramTakesTheClipboard(xclip, {"-selection", "clipboard", "-i", "-t", "text/rtf"},
                                      "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs24 Plain {\\b Bold}\\par}",
                                      [](const QMimeData& d) { return d.hasFormat("text/rtf"); }));
  form->UpdateEditButtons();
  EXPECT_TRUE(form->Paste1->isEnabled());
  EXPECT_TRUE(form->tbPaste->isEnabled());
  emit form->PopupMenu1->aboutToShow();
  QAction* paste = form->findChild<QAction*>("PasteSelectedText1");
  ASSERT_NE(paste, nullptr);
  EXPECT_EQ(paste->text().toStdString(), "&Paste Rich Text (rtf)")
      << QGuiApplication::clipboard()->mimeData()->formats().join(",").toStdString();
  const int at = form->CurrentI;
  paste->trigger();
  EXPECT_EQ(Cells(at, at + 9), "Plain Bold");
  EXPECT_EQ(form->CharFonts[at]->Name, "Arial");
  EXPECT_FALSE(form->CharFonts[at]->Style & fsBold);
  EXPECT_TRUE(form->CharFonts[at + 6]->Style & fsBold);
  EXPECT_TRUE(rec->Texts().empty());
}

// The symbol fonts' characters leave as the characters the user sees and come back to the same
// cells: plain text, rich text, and text or rich text another program offers.
TEST_F(XClipboardChild, SymbolCharactersLeaveAndComeBackAsTheUserSeesThem) {
  const QString xclip = Tool("xclip");
  // Symbol's 0xB9 is "not equal" (the tab cell's byte in "ZQVSerif"), 0xDE a double arrow.
  Type("abc=x");
  const uint8_t symbolCodes[] = {'a', 0xB9, 0xDE};
  for (int i = 1; i <= 3; ++i) {
    form->CharFonts[i]->Name = "Symbol";
    form->CharFonts[i]->Charset = SYMBOL_CHARSET;
    form->CharCodes[i] = symbolCodes[i - 1];
  }
  form->SelStart = 1;
  form->SelEnd = 6;
  form->UpdateEditButtons();
  ASSERT_TRUE(form->Copy2->isEnabled());
  form->Copy2->trigger();
  const QString seen = QString::fromUtf8("\u03B1\u2260\u21D2=x");
  for (const char* target : {"UTF8_STRING", "text/plain"})
    EXPECT_EQ(QString::fromUtf8(RunServing(xclip, {"-selection", "clipboard", "-o", "-t", target})), seen) << target;
  // Rich text: another reader sees the same characters, not a tab.
  const QByteArray rtf = RunServing(xclip, {"-selection", "clipboard", "-o", "-t", "text/rtf"});
  EXPECT_FALSE(rtf.contains("\\tab")) << rtf.toStdString();
  QTemporaryDir dir;
  QFile file(dir.filePath("copy.rtf"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(rtf);
  file.close();
  QProcess unrtf;
  unrtf.start("unrtf", {"--html", file.fileName()});  // its text output has no characters beyond Latin-1
  ASSERT_TRUE(unrtf.waitForFinished(20000));
  const QString read = QString::fromUtf8(unrtf.readAllStandardOutput());
  EXPECT_TRUE(read.contains("&alpha;&ne;&rArr;")) << read.toStdString();
  EXPECT_TRUE(read.contains("=x")) << read.toStdString();

  // Text and rich text from another program go to the cells that draw their characters.
  struct Case {
    const char* target;
    QByteArray data;
    const char* test;  // what the clipboard holds once the other program has it
  } cases[] = {
      {"UTF8_STRING", QByteArray("\xCE\xB1\xE2\x89\xA0\xE2\x87\x92=x"), "text/plain"},
      {"text/rtf", QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs24 \\u945?\\u8800?\\u8658?=x}"),
       "text/rtf"},
  };
  for (const Case& c : cases) {
    form->ClearSelectionRange();
    ArrangePage([&] { form->FillCanvas(); });
    const QString test = c.test;
    ASSERT_TRUE(AnotherProgramTakesTheClipboard(xclip, {"-selection", "clipboard", "-i", "-t", c.target}, c.data,
                                                [test](const QMimeData& d) { return d.hasFormat(test); }))
        << c.target;
    const int at = form->CurrentI;
    form->UpdateEditButtons();
    ASSERT_TRUE(form->Paste1->isEnabled()) << c.target;
    form->Paste1->trigger();
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(form->CharFonts[at + k]->Name, "Symbol") << c.target << " cell " << k;
      EXPECT_EQ(int(form->CharCodes[at + k]), int(symbolCodes[k])) << c.target << " cell " << k;
    }
    EXPECT_EQ(Cells(at + 3, at + 4), "=x") << c.target;
    EXPECT_NE(form->CharFonts[at + 3]->Name, "Symbol") << c.target;
  }
  EXPECT_TRUE(rec->Texts().empty());
}

// The second editor of the test above: pastes what the first copied and writes the cells it got,
// font by font.
using XClipboardPaster = XServerTest;
TEST_F(XClipboardPaster, PastesTheCopyOfAnotherEditor) {
  if (qgetenv("KV_X11_PASTER") != "1") GTEST_SKIP() << "started by the X server test";
  ASSERT_TRUE(WaitFor([] {
    const QMimeData* d = QGuiApplication::clipboard()->mimeData();
    return d && d->hasFormat("application/x-qt-windows-mime;value=\"ZQVWare Korvalis V formatted text\"");
  }));
  const int at = form->CurrentI;
  form->tbPaste->click();  // the tool button, as the user pastes
  std::string out;
  std::string font;
  for (int i = at; i < form->CurrentI; ++i) {
    if (form->CharFonts[i]->Name != font) {
      font = form->CharFonts[i]->Name;
      out += (out.empty() ? "" : "|") + font + ":";
    }
    out.push_back(char(form->CharCodes[i]));
  }
  std::printf("PASTED %s\n", out.c_str());
  std::fflush(stdout);
}

TEST(XClipboard, InARealXServer) {
  if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xclip").isEmpty())
    GTEST_SKIP() << "Xvfb or xclip is not installed";
  const XServerRun run = RunInXServer("XClipboardChild.*");
  ASSERT_TRUE(run.started) << run.log.toStdString();
  ASSERT_TRUE(run.finished) << run.log.toStdString();
  EXPECT_EQ(run.exitCode, 0) << run.log.toStdString();
  EXPECT_TRUE(run.log.contains("[  PASSED  ] 3 tests")) << run.log.toStdString();
}
