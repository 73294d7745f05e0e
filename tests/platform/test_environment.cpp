/*
 * Checks the platform layer around the program: where program files are found (KORVALIS_HOME, or
 * HOME with the XDG variables), the per-user folders and the one-time carry-over of an earlier
 * folder, the caret's hide counting and drawing, key translation, and screen resolution, palettes
 * and cursors. The folder tests change process environment variables and call ResetAppDir after
 * each change before asking for a folder again. TEnvScope puts every variable it touched back when
 * a test ends and resets the folder once more. The caret test expects no caret to exist when it
 * starts.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWidget>

#include "platform/app_dir.h"
#include "platform/caret.h"
#include "platform/cursors.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "platform/streams.h"

TEST(AppDir, ComesFromKorvalisHomeAndMatchesFileNamesWithoutCase) {
  QTemporaryDir home;
  const QByteArray old = qgetenv("KORVALIS_HOME");
  qputenv("KORVALIS_HOME", home.path().toUtf8());
  // Reset after setting the variable so that AppDir is worked out from it: the absolute path of
  // the temporary folder plus a trailing slash.
  ResetAppDir();
  const std::string dir = AppDir();
  EXPECT_EQ(dir, QDir(home.path()).absolutePath().toStdString() + "/");

  WriteFileAtomically(dir + "Main.ini", "x", 1);
  QDir(home.path()).mkpath("Macro Images");
  WriteFileAtomically(dir + "Macro Images/Pic.GIF", "y", 1);
  // Each path component is matched without case, so "macro images/pic.gif" finds the file under
  // "Macro Images/Pic.GIF".
  EXPECT_EQ(ProgramFile("Main.Ini"), dir + "Main.ini");
  EXPECT_EQ(ProgramFile("MAIN.INI"), dir + "Main.ini");
  EXPECT_EQ(ProgramFile("macro images/pic.gif"), dir + "Macro Images/Pic.GIF");
  // With no match the requested spelling is joined to the folder, so a later write creates the
  // file under that name.
  EXPECT_EQ(ProgramFile("Buttons.Ini"), dir + "Buttons.Ini");  // missing: the given name
  // An exact match wins over another spelling.
  WriteFileAtomically(dir + "Main.Ini", "z", 1);
  EXPECT_EQ(ProgramFile("Main.Ini"), dir + "Main.Ini");

  // Seeding copies the named files the folder lacks, keeps what it has, and copies no folder.
  QTemporaryDir shipped;
  const std::string from = shipped.path().toStdString() + "/";
  WriteFileAtomically(from + "MAIN.INI", "shipped", 7);
  WriteFileAtomically(from + "Macros.zqm", "macros", 6);
  QDir(shipped.path()).mkpath("help");
  WriteFileAtomically(from + "help/1.html", "<html/>", 7);
  WriteFileAtomically(from + "Other.txt", "other", 5);
  // Trace: "Main.Ini" matches the shipped MAIN.INI, but the folder already has Main.ini, so its
  // one byte stays. Macros.zqm is copied with its 6 bytes. "help" is a folder and is skipped.
  // Missing.dat has no source, and Other.txt was not named.
  SeedFiles(from, dir, {"Main.Ini", "Macros.zqm", "help", "Missing.dat"});
  EXPECT_EQ(ReadWholeFile(dir + "Main.ini").size(), 1u);
  EXPECT_EQ(ReadWholeFile(dir + "Macros.zqm").size(), 6u);
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir + "help")));
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir + "Other.txt")));
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir + "Missing.dat")));

  qputenv("KORVALIS_HOME", old);
  ResetAppDir();
  EXPECT_EQ(TempFolder().back(), '/');
}

// The environment of one test, put back when it ends.
struct TEnvScope {
  // Each name with its value from before the change, kept in step with WasSet index by index.
  std::vector<std::pair<const char*, QByteArray>> Saved;
  // qgetenv gives an empty value both for an unset variable and for one set to empty, so whether
  // it was set is kept apart.
  std::vector<bool> WasSet;
  void Set(const char* name, const QByteArray& value) {
    Remember(name);
    qputenv(name, value);
  }
  void Unset(const char* name) {
    Remember(name);
    qunsetenv(name);
  }
  // Called before every change, so a name changed twice is recorded twice.
  void Remember(const char* name) {
    Saved.emplace_back(name, qgetenv(name));
    WasSet.push_back(qEnvironmentVariableIsSet(name));
  }
  ~TEnvScope() {
    // Restores in reverse order, so a name changed twice ends with the value recorded first.
    // Example: HOME was X, then set to A, then to B. The entries are X and A; A is written back,
    // then X.
    for (size_t i = Saved.size(); i-- > 0;) {
      if (WasSet[i])
        qputenv(Saved[i].first, Saved[i].second);
      else
        qunsetenv(Saved[i].first);
    }
    // Later lookups are then worked out from the restored environment.
    ResetAppDir();
  }
};

TEST(AppDir, EachUserKeepsSettingsAndDataFilesInTheirOwnFolders) {
  TEnvScope env;
  // With these unset, both folders are derived from HOME alone.
  env.Unset("KORVALIS_HOME");
  env.Unset("XDG_CONFIG_HOME");
  env.Unset("XDG_DATA_HOME");
  QTemporaryDir first, second;
  struct Case {
    const char* File;
    const char* Folder;  // under the user's home
  };
  // Settings files belong in the config folder, and the user's data files in the data folder.
  const Case cases[] = {
      {"Main.Ini", ".config/korvalis/"},
      {"ChildFms.ini", ".config/korvalis/"},
      {"PageIni.ini", ".config/korvalis/"},
      {"Buttons.Ini", ".config/korvalis/"},
      {"McroFils.ini", ".config/korvalis/"},
      {"InstData.ini", ".config/korvalis/"},
      {"ZQVCustomClrs.Dat", ".local/share/korvalis/user/"},
      {"Macros.zqm", ".local/share/korvalis/user/"},
      {"UserDefs.zqt", ".local/share/korvalis/user/"},
      {"Shapes Backup.bak", ".local/share/korvalis/user/"},
      {"logfile.txt", ".local/share/korvalis/user/"},
  };
  env.Set("HOME", first.path().toUtf8());
  ResetAppDir();
  // With HOME=/t, settings go in /t/.config/korvalis/ and data in /t/.local/share/korvalis/user/.
  EXPECT_EQ(AppDir(), first.path().toStdString() + "/.config/korvalis/");
  EXPECT_EQ(UserDataDir(), first.path().toStdString() + "/.local/share/korvalis/user/");
  for (const Case& c : cases) {
    const std::string path = ProgramFile(c.File);
    EXPECT_EQ(path, first.path().toStdString() + "/" + c.Folder + c.File);
    WriteFileAtomically(path, "first", 5);
  }
  // The second user sees none of the first user's files and writes files of their own.
  env.Set("HOME", second.path().toUtf8());
  ResetAppDir();
  for (const Case& c : cases) {
    const std::string path = ProgramFile(c.File);
    EXPECT_EQ(path, second.path().toStdString() + "/" + c.Folder + c.File);
    EXPECT_FALSE(FileExists(path)) << c.File;
    WriteFileAtomically(path, "second!", 7);
  }
  env.Set("HOME", first.path().toUtf8());
  ResetAppDir();
  // Each file still holds the first user's 5 bytes, not the second user's 7.
  for (const Case& c : cases) EXPECT_EQ(ReadWholeFile(ProgramFile(c.File)).size(), 5u) << c.File;
  // The XDG variables name the folders when they are set.
  env.Set("XDG_CONFIG_HOME", (second.path() + "/cfg").toUtf8());
  env.Set("XDG_DATA_HOME", (second.path() + "/data").toUtf8());
  ResetAppDir();
  // The XDG folder stands in for ~/.config or ~/.local/share; "korvalis" is appended for settings
  // and "korvalis/user" for data.
  EXPECT_EQ(ProgramFile("Main.Ini"), second.path().toStdString() + "/cfg/korvalis/Main.Ini");
  EXPECT_EQ(ProgramFile("Macros.zqm"), second.path().toStdString() + "/data/korvalis/user/Macros.zqm");
  // Shipped files are read where they were installed; nothing was written beside the executable.
  EXPECT_EQ(ProgramFile("TipsText.txt"), ShippedDataDir() + "TipsText.txt");
  EXPECT_EQ(ProgramFile("docs/license.txt"), ShippedDataDir() + "docs/license.txt");
  // An empty result means there is no file of that name in the shipped folder, in any case.
  for (const Case& c : cases) EXPECT_EQ(FindFileNoCase(ShippedDataDir(), c.File), "") << c.File;
}

TEST(AppDir, TheUsersFilesOfAnEarlierFolderComeAlongOnce) {
  TEnvScope env;
  env.Unset("KORVALIS_HOME");
  env.Unset("XDG_CONFIG_HOME");
  QTemporaryDir home;
  env.Set("HOME", home.path().toUtf8());
  // Only the data variable is set; settings still come from HOME.
  env.Set("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  // What an earlier version left in "<data home>/korvalis": the user's files, the shipped files of
  // an installation with the prefix ~/.local, the log and a link.
  const QString earlier = home.path() + "/data/korvalis/";
  ASSERT_TRUE(QDir().mkpath(earlier + "Macro Images/Logic"));
  ASSERT_TRUE(QDir().mkpath(earlier + "help"));
  const std::vector<std::pair<std::string, std::string>> files = {
      {"ZQVCustomClrs.Dat", "colours"}, {"Macros.zqm", "edited macros"}, {"Macro Images/Logic/and.zqs", "gate"},
      {"logfile.txt", "log"},           {"TipsText.txt", "tips"},        {"help/index.html", "<html/>"}};
  for (const auto& [name, text] : files) WriteFileAtomically((earlier.toStdString() + name), text.data(), text.size());
  ASSERT_TRUE(QFile::link(earlier + "ZQVCustomClrs.Dat", earlier + "UserDefs.zqt"));
  // Asking for the user data folder after the reset is what brings the earlier files into "user/".
  ResetAppDir();
  const std::string user = UserDataDir();
  EXPECT_EQ(user, earlier.toStdString() + "user/");
  auto text = [](const std::string& file) {
    const std::vector<uint8_t> b = ReadWholeFile(file);
    return std::string(b.begin(), b.end());
  };
  EXPECT_EQ(text(ProgramFile("ZQVCustomClrs.Dat")), "colours");
  EXPECT_EQ(text(ProgramFile("Macros.zqm")), "edited macros");
  EXPECT_EQ(text(user + "Macro Images/Logic/and.zqs"), "gate");
  // The log, the shipped files, the help folder and the link all stay behind.
  for (const char* left : {"logfile.txt", "TipsText.txt", "help", "UserDefs.zqt"})
    EXPECT_EQ(FindFileNoCase(user, left), "") << left;
  // Once only: what the user removes from the new folder does not come back.
  DeleteFile(user + "ZQVCustomClrs.Dat");
  ResetAppDir();
  // The folder is worked out again, yet the deleted file is not copied a second time.
  UserDataDir();
  EXPECT_FALSE(FileExists(user + "ZQVCustomClrs.Dat"));
}

TEST(Caret, HideCountingAndPlacement) {
  QWidget page;
  page.resize(200, 100);
  EXPECT_FALSE(ShowCaret());  // no caret yet
  ASSERT_TRUE(CreateCaret(&page, 2, 16));
  TCaretState s = CaretState();
  EXPECT_TRUE(s.Exists);
  EXPECT_FALSE(s.Visible);  // a new caret is hidden
  EXPECT_EQ(s.Size, QSize(2, 16));
  EXPECT_TRUE(ShowCaret(&page));
  EXPECT_TRUE(CaretState().Visible);
  // Trace of the hide count: a new caret starts hidden and one show makes it visible. A further
  // show has nothing to undo. Two hides then need two shows; after only one it stays hidden.
  EXPECT_FALSE(ShowCaret());  // nothing left to undo
  EXPECT_TRUE(HideCaret());
  EXPECT_TRUE(HideCaret());
  EXPECT_TRUE(ShowCaret());
  EXPECT_FALSE(CaretState().Visible);  // one hide still counts
  EXPECT_TRUE(SetCaretPos(30, 40));
  EXPECT_EQ(GetCaretPos(), QPoint(30, 40));
  EXPECT_TRUE(ShowCaret());
  s = CaretState();
  EXPECT_TRUE(s.Visible);
  EXPECT_EQ(s.Position, QPoint(30, 40));
  // Drawn by inverting what lies below it.
  page.setAutoFillBackground(true);
  QPalette pal = page.palette();
  pal.setColor(QPalette::Window, QColor(255, 255, 0));
  page.setPalette(pal);
  ASSERT_TRUE(CaretState().BlinkOn);  // showing starts a blink phase with the caret on
  const QImage shot = page.grab().toImage();
  // The caret is 2 pixels wide at x=30, so it covers x=30 and x=31. There yellow (255,255,0)
  // becomes (0,0,255), while x=32 keeps the background.
  EXPECT_EQ(shot.pixel(31, 50) & 0xFFFFFF, 0x0000FFu);  // yellow inverted
  EXPECT_EQ(shot.pixel(32, 50) & 0xFFFFFF, 0xFFFF00u);
  QWidget other;
  // Only the widget that owns the caret can hide it.
  EXPECT_FALSE(HideCaret(&other));  // not the owner
  EXPECT_GE(GetCaretBlinkTime(), 0);
  EXPECT_TRUE(DestroyCaret());
  EXPECT_FALSE(CaretState().Exists);
  // With the caret destroyed, moving it fails.
  EXPECT_FALSE(SetCaretPos(1, 1));
}

TEST(Keys, InsertToggleVirtualKeysAndAutoRepeat) {
  // Sets a known starting mode, so that each toggle flips it predictably.
  SetInsertMode(true);
  ToggleInsertMode();
  EXPECT_FALSE(InsertModeOn());
  ToggleInsertMode();
  EXPECT_TRUE(InsertModeOn());
  // Qt keys map to virtual-key numbers: Left is 37, Return is 13, letters their capital, keypad
  // digits the NUMPAD range, and F3 is two past F1.
  EXPECT_EQ(VirtualKeyOf(Qt::Key_Left), 37);
  EXPECT_EQ(VirtualKeyOf(Qt::Key_Return), 13);
  EXPECT_EQ(VirtualKeyOf(Qt::Key_A), 'A');
  EXPECT_EQ(VirtualKeyOf(Qt::Key_5, Qt::KeypadModifier), VK_NUMPAD0 + 5);
  EXPECT_EQ(VirtualKeyOf(Qt::Key_F3), VK_F1 + 2);
  // The last argument marks the release as auto-repeat.
  QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a", true);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::ShiftModifier, "A", false);
  EXPECT_TRUE(IsAutoRepeatRelease(repeatRelease));
  EXPECT_FALSE(IsAutoRepeatRelease(release));
  // Bits of the shift state; Shift alone gives 1.
  EXPECT_EQ(ShiftStateOf(release), 1);  // Shift
}

TEST(Screen, ResolutionOverrideCursorsAndPalettes) {
  SetScreenPixelsPerInch(120);
  EXPECT_EQ(ScreenPixelsPerInch(), 120);
  // Set back to 96, which the font tests assume.
  SetScreenPixelsPerInch(96);
  EXPECT_EQ(ScreenPixelsPerInch(), 96);
  EXPECT_GT(ScreenColorDepth(), 8);
  EXPECT_EQ(StockPalette[0], clBlack);
  EXPECT_EQ(StockPalette[255], clWhite);
  // (250,2,3) is nearest to pure red among the halftone entries.
  EXPECT_EQ(HalftonePalette[NearestPaletteIndex(HalftonePalette.data(), 256, RGBColor(250, 2, 3))], clRed);

  const HPALETTE pal = CreatePalette({clBlack, clWhite, RGBColor(200, 0, 0)});
  // (180,20,10) lies closest to the third entry (200,0,0), index 2; a null palette gives -1.
  EXPECT_EQ(GetNearestPaletteIndex(pal, RGBColor(180, 20, 10)), 2);
  EXPECT_EQ(GetNearestPaletteIndex(nullptr, clRed), -1);
  EXPECT_EQ(CreateHalftonePalette()->size(), 256u);

  EXPECT_EQ(ScreenCursor(crIBeam).shape(), Qt::IBeamCursor);
  EXPECT_EQ(ScreenCursor(crHandPoint).shape(), Qt::PointingHandCursor);
  // An id with no registered cursor falls back to the arrow until SetScreenCursor gives it one.
  EXPECT_EQ(ScreenCursor(42).shape(), Qt::ArrowCursor);
  SetScreenCursor(42, QCursor(Qt::CrossCursor));
  EXPECT_EQ(ScreenCursor(42).shape(), Qt::CrossCursor);
}
