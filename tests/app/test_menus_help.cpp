// The menu states when File, Edit and Settings > Application open, the option commands, Custom
// Sets, the Tools menu's companion programs, Help and the information window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QMimeData>
#include <QRegularExpression>
#include <set>

#include "app/file_information.h"
#include "app/main_window.h"
#include "app/main_window_fixture.h"
#include "cad/engine.h"
#include "dialogs/about_box.h"
#include "dialogs/help_viewer.h"
#include "platform/app_dir.h"
#include "platform/streams.h"
#include "platform/zqv_ini_file.h"
#include "theme/theme_manager.h"

namespace {
struct MenuTest : MainWindowFixture {
  TForm1* form = nullptr;
  void SetUp() override {
    MainWindowFixture::SetUp();
    form = CreateStartupWindows();
  }
  void TearDown() override {
    OpenUrlHook = nullptr;
    MainWindowFixture::TearDown();
  }
  QAction* Item(const char* name) {
    auto* a = form->findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
  QAction* Caption(const char* caption) {
    for (QAction* a : form->findChildren<QAction*>())
      if (a->text() == caption) return a;
    return nullptr;
  }
  void Open(QMenu* menu) { emit menu->aboutToShow(); }
};

// File: which items are enabled in which page state.
TEST_F(MenuTest, FileMenuStates) {
  struct Case {
    bool printer, modified, selRect;
    bool print, save, close;
  };
  const Case cases[] = {
      {false, false, false, false, false, false},
      {true, false, false, true, false, false},
      {true, true, true, true, true, true},
      {false, true, false, false, true, true},
  };
  const bool savedPrinter = PrinterPresent;
  // A document that needs saving: named, on disk, changed since it was saved.
  const std::string doc = AppDir() + "menu_states.zqv";
  WriteFileAtomically(doc, "x", 1);
  form->DocFileName = doc;
  auto* graphic = new QAction("Save Se&lection As Graphic", form);
  graphic->setObjectName("SaveSelectionAsGraphic1");
  form->_File->addAction(graphic);
  QAction* shapes = form->findChild<QAction*>("Savezqsshapes1");
  ASSERT_NE(shapes, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.printer << c.modified << c.selRect);
    PrinterPresent = c.printer;
    form->FileModified = c.modified;
    SelectionRect = c.selRect ? TRect(10, 10, 50, 40) : TRect();
    Open(form->_File);
    EXPECT_EQ(form->Print1->isEnabled(), c.print);
    EXPECT_EQ(form->SetupPrinter1->isEnabled(), c.print);
    EXPECT_EQ(form->_Save->isEnabled(), c.save);
    EXPECT_EQ(form->Close1->isEnabled(), c.close);
    EXPECT_TRUE(form->_Open->isEnabled());
    EXPECT_EQ(graphic->isEnabled(), c.selRect);
    EXPECT_FALSE(shapes->isEnabled());  // a rectangle without selected figures
  }
  // Reopen shows only the entries that hold a name.
  form->FirstFile->setText("a.zqv");
  form->SecondFile->setText("");
  Open(form->_File);
  EXPECT_TRUE(form->FirstFile->isVisible());
  EXPECT_FALSE(form->SecondFile->isVisible());
  PrinterPresent = savedPrinter;
  SelectionRect = TRect();
}

// Edit and Settings > Application: text selection and short menus.
TEST_F(MenuTest, EditAndApplicationMenusFollowSelectionAndShortMenus) {
  QMenu* imagesMenu = form->findChild<QMenu*>("Images1");
  ASSERT_NE(imagesMenu, nullptr);
  QAction* images = imagesMenu->menuAction();
  QApplication::clipboard()->clear();
  for (bool selection : {false, true}) {
    form->SelStart = 1;
    form->SelEnd = selection ? 3 : 1;
    Open(form->_Edit);
    EXPECT_EQ(form->Cut1->isEnabled(), selection);
    EXPECT_EQ(form->DeleteText1->isEnabled(), selection);
    EXPECT_EQ(form->Copy2->isEnabled(), selection);
    EXPECT_FALSE(form->Paste1->isEnabled());
  }
  QApplication::clipboard()->setText("words");
  Open(form->_Edit);
  EXPECT_TRUE(form->Paste1->isEnabled());
  EXPECT_TRUE(form->PasteSpecial1->isEnabled());
  QMenu* app = form->findChild<QMenu*>("ApplicationSettings1");
  ASSERT_NE(app, nullptr);
  QMenu* speed = form->findChild<QMenu*>("ScrollSpeed1");
  for (bool shortMenus : {false, true}) {
    Item("ShortMenus1")->setChecked(shortMenus);
    Open(form->_Edit);
    Open(app);
    EXPECT_EQ(images->isVisible(), !shortMenus);
    EXPECT_EQ(speed->menuAction()->isVisible(), !shortMenus);
    EXPECT_EQ(Item("StayonTop1")->isVisible(), !shortMenus);
    EXPECT_EQ(form->BeepTicks1->isVisible(), !shortMenus);
  }
  QApplication::clipboard()->clear();
}

TEST_F(MenuTest, ScrollSpeedAndCustomSetsWriteTheirKeys) {
  ScrollBarSnooze = 50;
  Open(form->findChild<QMenu*>("ScrollSpeed1"));
  EXPECT_EQ(ScrollBarSnooze, 30);
  EXPECT_TRUE(Item("Short1")->isChecked());
  Item("Long1")->trigger();
  EXPECT_EQ(ScrollBarSnooze, 200);
  {
    TZQVIniFile child(ProgramFile("ChildFms.ini"));
    EXPECT_EQ(child.ReadInteger("Form1General", "ScrollBarSnooze", 0), 200);
  }
  Item("Accents1")->trigger();
  EXPECT_EQ(form->CustomSet, 2);
  EXPECT_TRUE(Item("Accents1")->isChecked());
  TZQVIniFile main(ProgramFile("Main.Ini"));
  EXPECT_EQ(main.ReadInteger("Form_Position", "CustomSets1Checked", -1), 2);
  EXPECT_EQ(main.ReadInteger("Form_Position", "Custom Set", -1), 2);
}

TEST_F(MenuTest, OptionCommands) {
  const int width = form->width();
  Item("_VerticalScrollBars")->trigger();
  EXPECT_FALSE(Item("_VerticalScrollBars")->isChecked());
  EXPECT_EQ(form->ScrollBox1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  Item("_VerticalScrollBars")->trigger();
  EXPECT_TRUE(Item("_VerticalScrollBars")->isChecked());
  EXPECT_EQ(form->width(), width - 2);
  Item("_HorzScrollBars")->trigger();
  EXPECT_EQ(form->ScrollBox1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  const bool metafile = form->_SetCopyMetafileDefault->isChecked();
  form->_SetCopyMetafileDefault->trigger();
  TZQVIniFile main(ProgramFile("Main.Ini"));
  EXPECT_EQ(main.ReadBool("Form_Position", "Copy_Metafile_Default", metafile), !metafile);
  form->ToggleHints1->trigger();
  EXPECT_FALSE(form->ShowHint);
  EXPECT_FALSE(form->ToggleHints1->isChecked());
  Item("StayonTop1")->trigger();
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(Item("StayonTop1")->isChecked());
  Item("StayonTop1")->trigger();
  EXPECT_FALSE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  const bool insertAfter = Item("InsertAfterPaste1")->isChecked();
  Item("InsertAfterPaste1")->trigger();
  EXPECT_NE(Item("InsertAfterPaste1")->isChecked(), insertAfter);
}

TEST_F(MenuTest, PaletteButtonHints) {
  QPushButton one("x", form), word("sum", form), fixed("y", form);
  fixed.setProperty("Tag", 100);
  fixed.setToolTip("layout hint");
  for (QPushButton* b : {&one, &word, &fixed}) form->Panel61MouseMove(b);
  EXPECT_EQ(one.toolTip(),
            "Right click to define.\nClick to insert first character in text mode.\nLeft mouse drag and drop text when "
            "drawing.");
  EXPECT_EQ(word.toolTip(), "sum");
  EXPECT_EQ(fixed.toolTip(), "layout hint");
}

TEST_F(MenuTest, ToolsShowTheCompanionProgramsThatExist) {
  const std::string editor = AppDir() + "ZQVImgEditor";
  const std::string convert = AppDir() + "Flumbric/convert";
  std::remove(editor.c_str());
  Open(form->Tools1);
  EXPECT_FALSE(form->ImageEditor1->isVisible());
  EXPECT_FALSE(form->Flumbric1->isVisible());
  WriteFileAtomically(editor, "#!/bin/sh\n", 10);
  QDir().mkpath(QString::fromStdString(AppDir() + "Flumbric"));
  WriteFileAtomically(convert, "#!/bin/sh\n", 10);
  Open(form->Tools1);
  EXPECT_TRUE(form->ImageEditor1->isVisible());
  EXPECT_TRUE(form->ImageEditor1->isEnabled());
  EXPECT_TRUE(form->Flumbric1->isVisible());
  EXPECT_EQ(form->Flumbric1->text(), "Flumbric");
  std::remove(convert.c_str());
  Open(form->Tools1);
  EXPECT_FALSE(form->Flumbric1->isVisible());
  std::remove(editor.c_str());
  // A program that cannot be started is reported.
  rec->Clear();
  form->ShellRun("no-such-program-here", "", 1, AppDir());
  ASSERT_EQ(rec->Texts().size(), 1u);
  EXPECT_EQ(rec->Texts()[0].rfind("Unable to start ", 0), 0u);
}

TEST_F(MenuTest, HelpAboutAndTheWebSite) {
  std::vector<QUrl> opened;
  OpenUrlHook = [&](const QUrl& url) {
    opened.push_back(url);
    return true;
  };
  form->WebLinkSuffix.clear();
  EXPECT_TRUE(QString::fromStdString(form->WebSiteAddress()).endsWith("/?source=webmenu"));
  form->WebLinkSuffix = "&a=ab12";
  form->findChild<QAction*>("ZQVWarewebsite1")->trigger();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].toString().endsWith("/?source=webmenu&a=ab12"));
  // Help > Contents: the contents page of the help file, or the message when it is missing.
  rec->Clear();
  form->Contents1->trigger();
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(rec->Texts().size(), 1u);
  QDir().mkpath(QString::fromStdString(AppDir() + "help"));
  WriteFileAtomically(AppDir() + "help/index.html", "<html/>", 7);
  form->Contents1->trigger();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_TRUE(opened[1].toLocalFile().endsWith("help/index.html"));
  // About twice: one box; after closing it the next one is new.
  form->About2->trigger();
  TAboutBox* box = AboutBox;
  ASSERT_NE(box, nullptr);
  form->About2->trigger();
  EXPECT_EQ(AboutBox, box);
  box->OKButton->click();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(AboutBox, nullptr);
  form->About2->trigger();
  EXPECT_NE(AboutBox, nullptr);
}

TEST_F(MenuTest, InformationWindowCaptionAndReuse) {
  TFileInfoDlg1* info = GetFileInfoDlg();
  EXPECT_EQ(info->objectName(), "TFileInfoDlg1");
  EXPECT_EQ(info->Memo1->isReadOnly(), true);
  info->show();
  EXPECT_EQ(info->windowTitle(), "Information->");
  info->OKBtn->click();
  EXPECT_FALSE(info->isVisible());
  form->DocFileName = "/tmp/a.zqv";
  EXPECT_EQ(GetFileInfoDlg(), info);
  info->show();
  EXPECT_EQ(info->windowTitle(), "Information->/tmp/a.zqv");
}

TEST_F(MenuTest, TheWindowCarriesAThemeManager) {
  auto* manager = form->findChild<TThemeManager*>("ThemeManager1");
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->Options(), DefaultThemeOptions);
  EXPECT_TRUE(manager->IsSubclassed(form));
  EXPECT_TRUE(manager->IsSubclassed(form->tbBold));
  EXPECT_TRUE(manager->IsSubclassed(form->StatusBar1));
}
}  // namespace

namespace {

// A menu of the window as the help names it: its title without the mnemonic and the dots, and its
// items (submenus with their own items).
struct TMenuNode {
  QString Title;
  std::vector<TMenuNode> Items;
};

QString ShownTitle(QString t) {
  t.remove('&');
  if (t.endsWith("...")) t.chop(3);
  return t.trimmed();
}

TMenuNode MenuNodeOf(const QString& title, const QList<QAction*>& actions) {
  TMenuNode n{ShownTitle(title), {}};
  for (QAction* a : actions) {
    if (a->isSeparator() || a->text().isEmpty()) continue;
    n.Items.push_back(a->menu() ? MenuNodeOf(a->text(), a->menu()->actions()) : TMenuNode{ShownTitle(a->text()), {}});
  }
  return n;
}

// The length of the menu path that Text starts with below Menu ("Print ..." below File, "Application,
// Set Node Count" below Settings): an item's title, and for a submenu ", " and a path below it. 0
// when no item's title starts the text.
qsizetype PathBelow(const TMenuNode& Menu, QStringView Text) {
  qsizetype best = 0;
  for (const TMenuNode& item : Menu.Items) {
    if (item.Title.isEmpty() || !Text.startsWith(item.Title)) continue;
    qsizetype n = item.Title.size();
    // The title ends there (not a longer word).
    if (n < Text.size() && Text[n].isLetterOrNumber()) continue;
    if (!item.Items.empty() && Text.mid(n).startsWith(u", ")) {
      if (const qsizetype below = PathBelow(item, Text.mid(n + 2))) n += 2 + below;
    }
    best = std::max(best, n);
  }
  return best;
}

// The texts of the help pages and of the tips, each with the name of its source.
std::vector<std::pair<std::string, QString>> HelpAndTipTexts() {
  std::vector<std::pair<std::string, QString>> texts;
  const QDir help(QStringLiteral(KV_SOURCE_DIR "/resources/help"));
  for (const QString& name : help.entryList({"*.html"}, QDir::Files)) {
    QFile f(help.filePath(name));
    if (!f.open(QIODevice::ReadOnly)) continue;
    QString body = QString::fromUtf8(f.readAll());
    body.remove(QRegularExpression("<[^>]*>"));
    body.replace("&quot;", "\"").replace("&#x27;", "'").replace("&amp;", "&");
    texts.emplace_back(name.toStdString(), body);
  }
  QFile tips(QStringLiteral(KV_SOURCE_DIR "/resources/TipsText.txt"));
  if (tips.open(QIODevice::ReadOnly)) texts.emplace_back("TipsText.txt", QString::fromUtf8(tips.readAll()));
  return texts;
}

}  // namespace

// Every menu command the help pages and the tips name by its path ("File, Print", "Settings,
// Application, Short Menus"), every menu they name ("the Zoom menu") and every key with Ctrl, Shift or
// Alt or a function key they name is one of the running window's: the help says nothing the program
// does not have.
TEST_F(MenuTest, EveryMenuCommandAndKeyTheHelpNamesIsInTheProgram) {
  const std::vector<std::pair<std::string, QString>> texts = HelpAndTipTexts();
  ASSERT_GE(texts.size(), 40u);
  TMenuNode bar{QString(), {}};
  for (QAction* a : form->menuBar()->actions())
    if (a->menu()) bar.Items.push_back(MenuNodeOf(a->text(), a->menu()->actions()));
  ASSERT_GE(bar.Items.size(), 8u);
  std::set<QString> menuTitles;
  for (QMenu* m : form->findChildren<QMenu*>()) menuTitles.insert(ShownTitle(m->title()));
  std::set<QString> keys;
  for (QAction* a : form->findChildren<QAction*>())
    for (const QKeySequence& k : a->shortcuts()) keys.insert(k.toString(QKeySequence::PortableText));
  // Keys of other windows, each tested with its window: F3 searches the tips again.
  const std::set<QString> otherWindowsKeys = {"F3"};
  int paths = 0, named = 0, keyCount = 0;
  for (const auto& [source, text] : texts) {
    SCOPED_TRACE(source);
    for (const TMenuNode& top : bar.Items) {
      const QString start = top.Title + ", ";
      for (qsizetype at = text.indexOf(start); at >= 0; at = text.indexOf(start, at + 1)) {
        if (at > 0 && text[at - 1].isLetterOrNumber()) continue;
        ++paths;
        EXPECT_GT(PathBelow(top, QStringView(text).mid(at + start.size())), 0)
            << "no such command: " << text.mid(at, 60).toStdString();
      }
    }
    static const QRegularExpression menuWords(R"(\b[Tt]he ((?:[A-Z][\w]*\s)+)menu)");
    for (auto it = menuWords.globalMatch(text); it.hasNext();) {
      const QString title = it.next().captured(1).trimmed();
      ++named;
      EXPECT_TRUE(menuTitles.count(title)) << "no menu " << title.toStdString();
    }
    static const QRegularExpression keyWords(R"(\b((?:(?:Ctrl|Shift|Alt)\+)+\w+|F\d{1,2})\b)");
    for (auto it = keyWords.globalMatch(text); it.hasNext();) {
      const QString key = QKeySequence(it.next().captured(1)).toString(QKeySequence::PortableText);
      ++keyCount;
      EXPECT_TRUE(keys.count(key) || otherWindowsKeys.count(key)) << "no command has the key " << key.toStdString();
    }
  }
  // The check found what it checks.
  EXPECT_GE(paths, 5);
  EXPECT_GE(named, 3);
  EXPECT_GE(keyCount, 10);
}
