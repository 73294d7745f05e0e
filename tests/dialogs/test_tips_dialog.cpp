// The tips file's lines and the tips window: parsing, missing and malformed files, stepping,
// jumping, searching and the start-up flag.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTest>
#include <functional>

#include "dialogs/tips_dialog.h"
#include "dialogs/tips_text.h"
#include "platform/app_dir.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/streams.h"
#include "platform/zqv_ini_file.h"

namespace {
// Writes the bytes exactly as given, so each test controls the line endings and the encoding the
// reader sees.
void WriteTextFile(const std::string& name, const std::string& text) {
  WriteFileAtomically(name, text.data(), text.size());
}

// One parsed tip line: the resource before '=', the title up to and including the first full stop,
// the text after it, and the help context.
struct TipCase {
  const char* Line;
  const char* Resource;
  const char* Title;
  const char* Text;
  int Context;
};

TEST(TipLines, PartsOfALine) {
  // Trailing digits after the text become the help context and are cut off along with the spaces
  // around them, so "  Press F1.  1200" gives "Press F1." and 1200. With no such digits, or with
  // digits run into other characters as in "x12", the text stays whole and the context is 10.
  const TipCase cases[] = {
      {"WC1=Welcome.Press F1 for help. Or not.1200", "WC1", "Welcome.", "Press F1 for help. Or not.", 1200},
      {"WC1=Welcome.Press F1 for help. Or not.", "WC1", "Welcome.", "Press F1 for help. Or not.", 10},
      {"WC1=Welcome.  Press F1.  1200", "WC1", "Welcome.", "Press F1.", 1200},
      {"WC1=Welcome.Press F1. Or not.x12", "WC1", "Welcome.", "Press F1. Or not.x12", 10},
      {"P=Title.1350", "P", "Title.", "", 1350},
      {"P=Title.no stop at all", "P", "Title.", "no stop at all", 10},
      {"P=Title.", "P", "Title.", "", 10},
      // Lines the format does not cover: no picture, all title, help context 10.
      {"No equals sign. Text.20", "", "No equals sign. Text.20", "", 10},
      {"P=No full stop", "P", "No full stop", "", 10},
      {"=Title.Text.5", "", "Title.", "Text.", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    const TTipParts p = ParseTipLine(QString::fromUtf8(c.Line));
    EXPECT_EQ(p.ResourceName, QString::fromUtf8(c.Resource));
    EXPECT_EQ(p.Title, QString::fromUtf8(c.Title));
    EXPECT_EQ(p.Text, QString::fromUtf8(c.Text));
    EXPECT_EQ(p.HelpContext, c.Context);
  }
}

TEST(TipLines, BlankLinesDroppedAndOldEncodingsRead) {
  const std::string name = AppDir() + "tips_lines.txt";
  // Empty and whitespace-only lines are dropped under either line ending, which leaves two tips.
  // The second one is the line starting with a tab and B.
  WriteTextFile(name, "\r\nA=One.Text one.10\r\n   \r\n\tB=Two.Text two.20\r\n\r\n\r\n");
  const QStringList lines = ReadTipLines(name);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(ParseTipLine(lines[1]).Text, "Text two.");
  // Windows-1252 bytes (not valid UTF-8) are read as such.
  WriteTextFile(name, "A=Caf\xe9.Un caf\xe9.10\n");
  EXPECT_EQ(ParseTipLine(ReadTipLines(name)[0]).Title, QString::fromUtf8("Café."));
  // A missing file throws EFOpenError rather than returning an empty list.
  EXPECT_THROW(ReadTipLines(AppDir() + "no_such_tips.txt"), EFOpenError);
}

// CurrentTip and TipSearchPos are globals that outlast any window, so each test starts them at 0.
// TearDown deletes the global TipsDialog and removes the files the test wrote.
struct TipsWindow : ::testing::Test {
  TMessageRecorderScope rec;
  std::string ini;
  void SetUp() override {
    ini = AppDir() + "ChildFms.ini";
    CurrentTip = 0;
    TipSearchPos = 0;
  }
  void TearDown() override {
    delete TipsDialog;
    std::remove((AppDir() + "TipsText.txt").c_str());
    std::remove(ini.c_str());
  }
  // A tips file of n tips: "Tn" pictures, "Title n." titles, texts naming the tip.
  void WriteTips(int n, bool blanks = false) {
    std::string text;
    for (int i = 0; i < n; ++i) {
      // Tips 0, 5, 10 and so on carry "with a needle." for the search test, and tip i has help
      // context 100 + i.
      text += "T" + std::to_string(i) + "=Title " + std::to_string(i) + ".Text of tip " + std::to_string(i) +
              (i % 5 == 0 ? " with a needle." : ".") + std::to_string(100 + i) + "\n";
      // These blank and space-only lines must not be counted as tips.
      if (blanks) text += "   \n\n";
    }
    WriteTextFile(AppDir() + "TipsText.txt", text);
  }
  TTipsDialog* Open() {
    TipsDialog = new TTipsDialog();
    TipsDialog->SetIniFileName(ini);
    TipsDialog->show();
    return TipsDialog;
  }
};

TEST_F(TipsWindow, CountsOnlyTipsAndStepsWithWrap) {
  WriteTips(25, true);
  TTipsDialog* d = Open();
  ASSERT_EQ(d->TipCount(), 25);
  // 25 tips give a jump box of 0 to 24, since the tips are counted from 0, as the "0 of 25" label
  // shows.
  EXPECT_EQ(d->SpinEdit1->maximum(), 24);
  d->ShowTip(0);
  EXPECT_EQ(d->Label1->text(), "0 of 25");
  EXPECT_EQ(d->windowTitle(), "Title 0.");
  EXPECT_EQ(d->TipLbl->toPlainText(), "Text of tip 0 with a needle.");
  EXPECT_EQ(d->HelpContext, 100);
  // BitBtn1 steps back and wraps from the first tip to the last. BitBtn2 steps forward and wraps
  // from the last tip to the first.
  d->BitBtn1->click();
  EXPECT_EQ(d->Label1->text(), "24 of 25");
  EXPECT_EQ(CurrentTip, 24);
  d->BitBtn2->click();
  EXPECT_EQ(CurrentTip, 0);
  d->SpinEdit1->setValue(7);
  EXPECT_EQ(CurrentTip, 7);
  EXPECT_EQ(d->windowTitle(), "Title 7.");
  EXPECT_TRUE(rec->Texts().empty());
}

TEST_F(TipsWindow, MissingEmptyAndMalformedFilesNeverCrash) {
  // Missing: the window opens empty; showing a tip then fails with its own message.
  TTipsDialog* d = Open();
  // With no tips file the window still opens and records both messages. The buttons and the search
  // after that must run on the empty list.
  EXPECT_EQ(rec->Texts(), (std::vector<std::string>{"Tips are missing", "Unable to show tips."}));
  d->BitBtn2->click();
  d->BitBtn1->click();
  d->SearchText1->setText("word");
  d->SpeedButton1->click();
  delete TipsDialog;
  rec->Clear();
  // Empty (blank lines only): nothing to show.
  WriteTextFile(AppDir() + "TipsText.txt", "\n   \n\r\n");
  d = Open();
  // Blank lines give a count of 0 and only one message, because the file is there.
  EXPECT_EQ(d->TipCount(), 0);
  EXPECT_EQ(rec->Texts(), (std::vector<std::string>{"Unable to show tips."}));
  delete TipsDialog;
  rec->Clear();
  // Malformed lines show what they have.
  WriteTextFile(AppDir() + "TipsText.txt", "just words\n=\n==..\nX=.\n");
  d = Open();
  // All four lines are shown without a message: one without '=', one that is only '=', and two
  // with empty parts.
  for (int i = 0; i < d->TipCount(); ++i) d->ShowTip(i);
  EXPECT_EQ(d->TipCount(), 4);
  EXPECT_TRUE(rec->Texts().empty());
  // Index 4 is past the last tip and gets the message.
  d->ShowTip(4);
  EXPECT_EQ(rec->Texts(), (std::vector<std::string>{"Unable to show tips."}));
}

TEST_F(TipsWindow, PictureFromResourceOrTheApplicationIcon) {
  WriteTextFile(AppDir() + "TipsText.txt", "DRAW=Drawing.Draw shapes.10\nWC1=Welcome.Hello.10\n");
  TTipsDialog* d = Open();
  d->ShowTip(0);
  // DRAW names a program picture, shown at 40 by 40. For WC1 the window shows some other picture
  // that is not null.
  EXPECT_EQ(d->CurrentResourceName, "DRAW");
  const QImage drawn = d->Image1->pixmap().toImage();
  EXPECT_EQ(drawn.size(), QSize(40, 40));
  d->ShowTip(1);  // no resource of that name
  EXPECT_FALSE(d->Image1->pixmap().isNull());
  EXPECT_NE(d->Image1->pixmap().toImage(), drawn);
}

TEST_F(TipsWindow, SearchFindsTextsInTurnAndReportsMissesOnce) {
  WriteTips(12);  // "needle" in tips 0, 5 and 10; "Title" only in titles
  TTipsDialog* d = Open();
  auto search = [&](const char* s) {
    d->SearchText1->setText(s);
    d->SpeedButton1->click();
  };
  search("n");  // one character: nothing happens
  EXPECT_EQ(TipSearchPos, 0);
  EXPECT_TRUE(rec->Texts().empty());
  // The search text is trimmed and its case ignored, and the match is selected as it is written in
  // the tip.
  search(" NEEDLE ");
  EXPECT_EQ(CurrentTip, 0);
  EXPECT_EQ(d->TipLbl->textCursor().selectedText(), "needle");
  search("needle");
  EXPECT_EQ(CurrentTip, 5);
  search("needle");
  EXPECT_EQ(CurrentTip, 10);
  // The selection starts where "needle" begins in tip 10's text, 22 characters in.
  EXPECT_EQ(d->TipLbl->textCursor().selectionStart(), QString("Text of tip 10 with a ").size());
  search("needle");
  EXPECT_EQ(CurrentTip, 0);  // round again from the first tip
  EXPECT_TRUE(rec->Texts().empty());
  search("title");  // in titles only
  // A miss records one message and sets TipSearchPos back to 0, so the next search starts over and
  // finds tip 0 again.
  EXPECT_EQ(rec->Texts(), (std::vector<std::string>{"title not found in tips"}));
  EXPECT_EQ(TipSearchPos, 0);
  search("needle");
  EXPECT_EQ(CurrentTip, 0);
  // Enter in the search box searches again and starts the timer that gives it the focus back.
  QTest::keyClick(d->SearchText1, Qt::Key_Return);
  EXPECT_EQ(CurrentTip, 5);
  EXPECT_TRUE(d->T1->isActive());
}

TEST_F(TipsWindow, JumpBoxTakesOnlyDigits) {
  WriteTips(25);
  TTipsDialog* d = Open();
  d->ShowTip(3);
  d->SpinEdit1->setFocus();
  // A letter is refused, so neither the box nor the tip changes.
  QTest::keyClick(d->SpinEdit1, Qt::Key_A);
  EXPECT_EQ(d->SpinEdit1->value(), 3);
  EXPECT_EQ(CurrentTip, 3);
  // With the text selected, typing "12" replaces it, and the tip follows the box's value.
  d->SpinEdit1->selectAll();
  QTest::keyClicks(d->SpinEdit1, "12");
  EXPECT_EQ(CurrentTip, 12);
}

TEST_F(TipsWindow, StartUpFlagReadAtStartAndWrittenOnClose) {
  WriteTips(3);
  {
    // A true ShowTips stands for the ticked box and means no tips at start-up, so this first call
    // opens nothing. With false, the window opens with the box clear.
    TZQVIniFile f(ini);
    f.WriteBool("TipsDlg_Messages", "ShowTips", true);
    f.UpdateFile();
  }
  ShowTipsAtStartup(ini);
  EXPECT_EQ(TipsDialog, nullptr);
  {
    TZQVIniFile f(ini);
    f.WriteBool("TipsDlg_Messages", "ShowTips", false);
    f.UpdateFile();
  }
  ShowTipsAtStartup(ini);
  ASSERT_NE(TipsDialog, nullptr);
  EXPECT_TRUE(TipsDialog->isVisible());
  EXPECT_FALSE(TipsDialog->CheckBox1->isChecked());
  TTipsDialog* first = TipsDialog;
  ShowTipsAtStartup(ini);
  EXPECT_EQ(TipsDialog, first);  // one window
  TipsDialog->CheckBox1->setChecked(true);
  // OK writes the tick to the ini. The window is then deleted once posted deletions run, which
  // leaves the global TipsDialog null.
  TipsDialog->OKBtn->click();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(TipsDialog, nullptr);
  TZQVIniFile f(ini);
  EXPECT_TRUE(f.ReadBool("TipsDlg_Messages", "ShowTips", false));
}

// The box ticked with the mouse is kept whichever way the window goes: its Close button, the
// window's close box, Escape, or its owner closing with the tips still open. The next start then
// shows no tips.
TEST_F(TipsWindow, TheTickIsKeptWhicheverWayTheWindowCloses) {
  WriteTips(3);
  struct Way {
    const char* Name;
    std::function<void(TTipsDialog*, QWidget*)> Close;
  };
  const Way ways[] = {
      {"Close button", [](TTipsDialog* d, QWidget*) { QTest::mouseClick(d->OKBtn, Qt::LeftButton); }},
      {"close box", [](TTipsDialog* d, QWidget*) { d->close(); }},
      {"Escape", [](TTipsDialog* d, QWidget*) { QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape); }},
      {"owner closed", [](TTipsDialog*, QWidget* owner) { delete owner; }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.Name);
    // The ini is removed each round, so the flag starts unset and only the closing can write it.
    std::remove(ini.c_str());
    auto* owner = new QWidget;
    owner->show();
    // The window is opened for owner, and deleting owner in the last way must also end it and save
    // the tick.
    ShowTipsAtStartup(ini, owner);
    ASSERT_NE(TipsDialog, nullptr);
    // The click lands 4 pixels in at mid-height, on the box's indicator, so the tick comes through
    // the mouse rather than through setChecked.
    QTest::mouseClick(TipsDialog->CheckBox1, Qt::LeftButton, {}, QPoint(4, TipsDialog->CheckBox1->height() / 2));
    ASSERT_TRUE(TipsDialog->CheckBox1->isChecked());
    way.Close(TipsDialog, owner);
    // Runs the deferred deletions, so the window is gone before TipsDialog and the ini are
    // checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TipsDialog, nullptr);
    EXPECT_TRUE(TZQVIniFile(ini).ReadBool("TipsDlg_Messages", "ShowTips", false));
    ShowTipsAtStartup(ini, nullptr);
    EXPECT_EQ(TipsDialog, nullptr) << "the tips came up again";
    // Removes the window if it did come up again, before the next round.
    delete TipsDialog;
    // In the last way, owner has already been deleted.
    if (std::string(way.Name) != "owner closed") delete owner;
  }
}
}  // namespace

#include "dialogs/program_pictures.h"

namespace {
// Each line of the shipped tips file must name a gif program resource and have text. It must also
// have an HTML help page under resources/help named by its help context, and there must be at
// least ten lines.
TEST(TipLines, ShippedTipsHaveTheirPicturesAndHelpPages) {
  const QStringList lines = ReadTipLines(std::string(KV_SOURCE_DIR) + "/resources/TipsText.txt");
  ASSERT_GE(lines.size(), 10);
  for (const QString& line : lines) {
    const TTipParts tip = ParseTipLine(line);
    SCOPED_TRACE(line.toStdString());
    EXPECT_TRUE(HasProgramResource(tip.ResourceName.toStdString(), "gif"));
    EXPECT_FALSE(tip.Text.isEmpty());
    EXPECT_TRUE(QFile::exists(QString("%1/resources/help/%2.html").arg(KV_SOURCE_DIR).arg(tip.HelpContext)));
  }
}
}  // namespace
