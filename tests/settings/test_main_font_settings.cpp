// The main font dialog on the real main window: scripts already on the page are rescaled to a
// new percentage when the user agrees, and the empty cells take the new main font.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <functional>
#include <QTimer>

#include "app/main_window.h"
#include "dialogs/main_font_dialog.h"
#include "settings_fixture.h"
#include "text/page_geometry.h"

namespace {
struct MainFontSettingsTest : SettingsFixture {
  // Format > Main Font, as the user opens it: Act runs on the dialog once it shows.
  static void OpenMainFont(TForm1* f, std::function<void(TMainFontDlg*)> Act) {
    QTimer::singleShot(0, [Act] {
      auto* d = qobject_cast<TMainFontDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      Act(d);
    });
    f->findChild<QAction*>("MainFont1")->trigger();
  }
};
}  // namespace

TEST_F(MainFontSettingsTest, ChangedPercentageRescalesTheScriptsOnTheWordOfTheUser) {
  TForm1* f = CreateStartupWindows();
  ASSERT_TRUE(f->TextPageReady());
  const TFont base("Times New Roman", 12, 0, clBlack, DEFAULT_CHARSET);
  // "a" followed by a superscript "b" at 50 % of 12 points: size 6, offset 6 div 3 - 12 = -10.
  f->CharCodes[1] = 'a';
  *f->CharFonts[1] = base;
  f->CharCodes[2] = 'b';
  *f->CharFonts[2] = base;
  f->CharFonts[2]->SetSize(6);
  f->CharOffsets[2] = -10;
  f->LayoutTextCells();
  ASSERT_EQ(f->CellScriptKind(2), skSuperscript);
  rec->Answer(mrNo);   // not as default
  rec->Answer(mrYes);  // change the scripts
  size_t scripts = 0;
  OpenMainFont(f, [&scripts](TMainFontDlg* d) {
    scripts = d->Scripts.size();
    d->ScriptPercent1->SetValue(80);
    d->OKBtn->click();
  });
  EXPECT_EQ(scripts, 1u);
  EXPECT_EQ(rec->Texts(), (std::vector<std::string>{"Save settings as default?", "Change all current scripts?"}));
  EXPECT_EQ(f->CharFonts[2]->Size(), 10);
  EXPECT_EQ(f->CharOffsets[2], 10 / 3 - 12);
  EXPECT_TRUE(MainFontDlg->ScriptsRescaled);
  EXPECT_TRUE(MainFontDlg->Scripts.empty());
  EXPECT_EQ(f->CharFonts[5]->Size(), 12) << "empty cells take the main font";
}

TEST_F(MainFontSettingsTest, ChangedPercentageOnAPageWithoutScriptsAsksNoRescale) {
  TForm1* f = CreateStartupWindows();
  rec->DefaultAnswer = mrNo;
  OpenMainFont(f, [](TMainFontDlg* d) {
    d->ScriptPercent1->SetValue(70);
    d->OKBtn->click();
  });
  EXPECT_EQ(rec->Texts(), (std::vector<std::string>{"Save settings as default?"}));
}

// Format > Main Font shows the main font's name in the Font box, also when the system has no font
// of that name (the default "Times New Roman" is not installed on most Linux systems).
TEST_F(MainFontSettingsTest, TheFontBoxNamesTheMainFont) {
  TForm1* f = CreateStartupWindows();
  for (const char* name : {"Times New Roman", "No Such Font Family"}) {
    SCOPED_TRACE(name);
    Write("Main.ini", std::string("[Main_Font]\r\nName=") + name + "\r\n");
    MainFontDlg->LoadUserDefaults();
    QString shown;
    QTimer::singleShot(0, MainFontDlg, [&] {
      shown = MainFontDlg->FontCombo->currentText();
      MainFontDlg->CancelBtn->click();
    });
    f->findChild<QAction*>("MainFont1")->trigger();
    EXPECT_EQ(shown.toStdString(), name);
  }
}
