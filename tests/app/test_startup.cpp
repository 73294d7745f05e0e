// The file named on the command line: a document opens, a shapes file loads, a missing file and
// anything else are refused with the program's message; names are taken byte for byte.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "app/main_window_fixture.h"
#include "cad/engine.h"
#include "dialogs/macro_line_controls.h"
#include "dialogs/macro_text_window.h"
#include "helpers/page_surface.h"
#include "helpers/small_helpers.h"
#include "helpers/speed_button.h"
#include "page/macro_list.h"
#include "platform/app_dir.h"
#include "platform/streams.h"

namespace {

struct CommandLineOpen : MainWindowFixture {
  TForm1* form = nullptr;
  void SetUp() override {
    MainWindowFixture::SetUp();
    form = CreateStartupWindows();
  }
  void DrawLine() {
    form->tbDraw->SetDown(true);
    form->tbDrawClick(form->tbDraw);
    form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, 100, 200);
    form->MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, 300, 200);
    form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, 300, 200);
  }
};

TEST_F(CommandLineOpen, EachKindOfArgument) {
  // A document and a shapes file, each holding one line.
  DrawLine();
  ASSERT_EQ(Figures->Count(), 1);
  const std::string doc = AppDir() + "Page.ZqV";
  const std::string shapes = AppDir() + "line.zqs";
  const std::string other = AppDir() + "notes.doc";
  Figures->SaveShapesFile(shapes);
  DocumentDialogHook = [&](const std::string&, const std::string&) { return doc; };
  ASSERT_TRUE(form->_SaveClick(form->_SaveAs));
  WriteFileAtomically(other, "x", 1);
  // A picture, placed as an image object.
  const std::string picture = AppDir() + "dot.Png";
  {
    QImage dot(6, 4, QImage::Format_RGB32);
    dot.fill(Qt::red);
    ASSERT_TRUE(dot.save(QString::fromStdString(picture), "PNG"));
  }

  const std::string cwd = QDir::currentPath().toStdString();
  const struct {
    std::string argument;
    std::string docName;  // the page's name afterwards
    int figures;
    int images;
    std::vector<std::string> messages;
  } cases[] = {
      {doc, doc, 1, 0, {}},  // extension in any case
      {shapes, "", 1, 0, {}},
      {picture, "", 0, 1, {}},
      {AppDir() + "missing.zqv",
       "",
       0,
       0,
       {"Failed to open File: " + AppDir() + "missing.zqv\rThere is no such file."}},
      // Blanks belong to the name: the file of the name without them is not taken for it.
      {"  " + doc, "", 0, 0, {"Failed to open File: " + cwd + "/  " + doc + "\rThere is no such file."}},
      {other, "", 0, 0, {"Unable to auto open " + other}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    form->Modified = false;
    form->NewFile(form->New1);
    ASSERT_EQ(Figures->Count(), 0);
    rec->Clear();
    form->AutoOpenFile(c.argument);
    EXPECT_EQ(form->DocFileName, c.docName);
    EXPECT_EQ(Figures->Count(), c.figures);
    EXPECT_EQ(form->ImageCount, c.images);
    if (c.images == 1) {
      EXPECT_EQ(form->ImageRecs[0].Name(), picture);
      ASSERT_NE(form->Images[0], nullptr);
      EXPECT_EQ(form->Images[0]->Picture.Graphic()->Width(), 6);
    }
    EXPECT_EQ(rec->Texts(), c.messages);
  }
}

TEST_F(CommandLineOpen, NamesAreTakenAsTheSystemGivesThemAndKeptWhole) {
  DrawLine();
  const std::string doc = AppDir() + "page.zqv";
  DocumentDialogHook = [&](const std::string&, const std::string&) { return doc; };
  ASSERT_TRUE(form->_SaveClick(form->_SaveAs));
  DocumentDialogHook = nullptr;
  const std::vector<uint8_t> bytes = ReadWholeFile(doc);
  QTemporaryDir folder;
  const std::string dir = folder.path().toStdString() + "/";
  // Each name is a copy of the document; the command line names it relative to the folder the
  // program was started in.
  const std::string names[] = {" blank first.zqv", "R&D notes.zqv", "caf\xe9 latin-1.zqv"};
  const std::string cwd = QDir::currentPath().toStdString();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    WriteFileAtomically(dir + name, bytes.data(), bytes.size());
    form->Modified = false;
    form->NewFile(form->New1);
    rec->Clear();
    form->AutoOpenFile(name);
    EXPECT_EQ(form->DocFileName, dir + name);
    EXPECT_EQ(Figures->Count(), 1);
    EXPECT_TRUE(rec->Texts().empty()) << rec->Texts().front();
  }
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  // The recent list holds whole names: the relative one made absolute, "&" shown as it is; a name
  // that is not UTF-8 cannot be held by a menu item and is left out rather than held wrong.
  form->Modified = false;
  form->NewFile(form->New1);
  EXPECT_EQ(form->FirstFile->iconText().toStdString(), dir + "R&D notes.zqv");
  EXPECT_EQ(RecentFileOf(form->SecondFile), dir + " blank first.zqv");
  // Reopened from another folder, the first item opens its document.
  form->FirstFile->trigger();
  EXPECT_EQ(form->DocFileName, dir + "R&D notes.zqv");
  EXPECT_EQ(Figures->Count(), 1);
  // The next window reads the list back the same.
  FreeStartupWindows();
  form = CreateStartupWindows();
  EXPECT_EQ(form->FirstFile->iconText().toStdString(), dir + "R&D notes.zqv");
}

TEST_F(CommandLineOpen, ADamagedShapesFileIsReportedAsLoadShapesReportsIt) {
  // A file that is no shapes file, one whose one figure has a pen mode no figure has, and one of
  // no figures.
  DrawLine();
  ASSERT_EQ(Figures->Count(), 1);
  const std::string good = AppDir() + "good.zqs";
  Figures->SaveShapesFile(good);
  auto bytes = ReadWholeFile(good);
  const size_t penMode = ShapesHeaderSize + 4 + 24 * 5 + 20;
  ASSERT_GT(bytes.size(), penMode);
  bytes[penMode] = 200;
  const std::string damaged = AppDir() + "damaged.zqs", junk = AppDir() + "junk.zqs";
  WriteFileAtomically(damaged, bytes.data(), bytes.size());
  WriteFileAtomically(junk, "not shapes at all", 17);
  // A sound shapes file of no figures: it loads nothing, and says so at every door.
  const std::string empty = AppDir() + "empty.zqs";
  {
    TShapesHeader h;
    Figures->GetShapesHeader(h);
    h.FigureCount = 0;
    TMemoryStream s;
    WriteShapesHeader(s, h);
    s.SaveToFile(empty);
  }
  for (const std::string& shapes : {damaged, junk, empty}) {
    SCOPED_TRACE(shapes);
    // The same file through Load Shapes: the message the command line must give too.
    form->Modified = false;
    form->NewFile(form->New1);
    rec->Clear();
    DocumentDialogHook = [&](const std::string&, const std::string&) { return shapes; };
    form->findChild<QAction*>("LoadShapes1")->trigger();
    DocumentDialogHook = nullptr;
    ASSERT_EQ(rec->Texts().size(), 1u);
    // The same words: no routine's name tells the two apart.
    const std::string expected = rec->Texts()[0];
    EXPECT_EQ(expected.find("LoadShapes1Click"), std::string::npos) << expected;

    form->NewFile(form->New1);
    rec->Clear();
    form->AutoOpenFile(shapes);
    EXPECT_EQ(Figures->Count(), 0) << "nothing of a damaged file is loaded";
    EXPECT_EQ(rec->Texts(), std::vector<std::string>{expected});
    EXPECT_FALSE(form->Modified);
  }
}

// Shapes files holding what no figure can hold (tests/data/damaged): through Load Shapes and from
// the command line, a damaged one is refused whole with the file named as damaged, and one whose
// only figure is beyond the bounds of a figure has it left out, said with the bound. Nothing of it
// reaches the page (not even the sound figure before a damaged one), no undo step is made and the
// page is not marked as changed, so closing has nothing to ask. The sound file they were made from
// loads.
TEST_F(CommandLineOpen, DamagedShapesFilesAreRefusedWholeAndChangeNothing) {
  const std::string data = std::string(KV_TEST_DATA_DIR) + "/damaged/";
  const std::string leftOut = "1 shape was left out: beyond what a shape can hold (";
  // The bounds are lengths on the paper: 10000 inches and pens of 10 inches, in centimetres 25400
  // and 25.4.
  const bool metric = Figures->Metric;
  const std::string pens = metric ? "pens at most 25.4 centimetres" : "pens at most 10 inches";
  const std::string points = metric ? "points and sizes at most 25400 centimetres" : "points and sizes at most 10000 inches";
  for (const auto& [name, beyond] : std::initializer_list<std::pair<const char*, const char*>>{
           {"pen_wider_than_the_page", pens.c_str()},
           {"node_beyond_the_screen", points.c_str()},
           {"wave_higher_than_the_page", points.c_str()},
           {"dimension_font_beyond_any_font", "font sizes of at most 1638 points"},
           {"second_figure_damaged", nullptr}}) {
    SCOPED_TRACE(name);
    const std::string shapes = AppDir() + name + ".zqs";
    auto bytes = ReadWholeFile(data + name + ".zqs");
    bytes[8] = Figures->Metric ? 1 : 0;  // the page's units: Load Shapes asks nothing about them
    WriteFileAtomically(shapes, bytes.data(), bytes.size());
    const std::string message = beyond ? leftOut + beyond
                                       : "The shapes file " + shapes + " is damaged. No shapes were loaded from it.";
    const auto said = [&] { return rec->Texts().size() == 1 && rec->Texts()[0].rfind(message, 0) == 0; };
    // Load Shapes onto a page with a line on it.
    form->Modified = false;
    form->NewFile(form->New1);
    DrawLine();
    ASSERT_EQ(Figures->Count(), 1);
    form->Modified = false;
    const int undoSteps = form->UndoState.UndoKindCount;
    rec->Clear();
    DocumentDialogHook = [&](const std::string&, const std::string&) { return shapes; };
    form->findChild<QAction*>("LoadShapes1")->trigger();
    DocumentDialogHook = nullptr;
    EXPECT_TRUE(said()) << (rec->Texts().empty() ? std::string() : rec->Texts()[0]);
    EXPECT_EQ(Figures->Count(), 1);
    EXPECT_EQ(form->UndoState.UndoKindCount, undoSteps);
    EXPECT_FALSE(form->Modified);
    // The command line, on a new page.
    form->Modified = false;
    form->NewFile(form->New1);
    rec->Clear();
    form->AutoOpenFile(shapes);
    EXPECT_TRUE(said()) << (rec->Texts().empty() ? std::string() : rec->Texts()[0]);
    EXPECT_EQ(Figures->Count(), 0);
    EXPECT_FALSE(form->Modified) << "closing would ask to save a page nothing was loaded into";
  }
  const std::string sound = AppDir() + "sound.zqs";
  const auto bytes = ReadWholeFile(data + "sound.zqs");
  WriteFileAtomically(sound, bytes.data(), bytes.size());
  form->Modified = false;
  form->NewFile(form->New1);
  rec->Clear();
  form->AutoOpenFile(sound);
  EXPECT_TRUE(rec->Texts().empty()) << rec->Texts()[0];
  EXPECT_EQ(Figures->Count(), 1);
}

}  // namespace

// The shipped default macro file: the Macro Text window opens it without a word, and a macro file
// named on the command line (opened from the desktop) opens in that window.
TEST_F(CommandLineOpen, TheShippedMacroFileOpensQuietlyAndMacroFilesOpenInTheMacroWindow) {
  const std::string shipped = std::string(KV_SOURCE_DIR) + "/resources/Macros.zqm";
  ASSERT_TRUE(QFile::copy(QString::fromStdString(shipped), QString::fromStdString(AppDir() + "Macros.zqm")));
  ASSERT_TRUE(QFile::copy(QString::fromStdString(shipped), QString::fromStdString(AppDir() + "Mine.ZQM")));
  rec->Clear();
  form->WriteMacros1Click(nullptr);
  ASSERT_NE(MacroText1, nullptr);
  EXPECT_EQ(MacroText1->CurrentFile, AppDir() + "Macros.zqm");
  EXPECT_TRUE(rec->Texts().empty()) << rec->Texts().front();
  ASSERT_EQ(MacroText1->List->Data.LineCount(), MacroLines);
  for (const TMacroLine& line : MacroText1->List->Data.Lines) EXPECT_TRUE(line.IsBlank());
  MacroText1->List->SetModified(false);
  MacroText1->Modified = false;
  delete MacroText1;
  rec->Clear();
  form->AutoOpenFile(AppDir() + "Mine.ZQM");
  ASSERT_NE(MacroText1, nullptr);
  EXPECT_EQ(MacroText1->CurrentFile, AppDir() + "Mine.ZQM");
  EXPECT_TRUE(rec->Texts().empty()) << rec->Texts().front();
}
