// Edit > Shapes, File > Clear Shapes, the shapes-file commands and the undo states in the real main
// window, with figures drawn through the page's mouse handlers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>

#include "app/main_window_fixture.h"
#include "cad/engine.h"
#include "cad/figure.h"
#include "helpers/page_surface.h"
#include "helpers/speed_button.h"
#include "platform/app_dir.h"
#include "platform/canvas.h"
#include "platform/metafile.h"
#include "platform/streams.h"
#include "platform/zqv_ini_file.h"

namespace {
struct ShapeCommands : StartedWindowFixture {
  void SetUp() override {
    StartedWindowFixture::SetUp();
    Figures->Template->SetKind(0);
    Figures->Template->SetPenColor(clBlack);
    form->tbDraw->SetDown(true);
    form->tbDraw->click();
  }
  void Line(int y) { DragOnPage(form, 100, 300, y); }
  QAction* Item(const char* name) { return form->findChild<QAction*>(name); }
  void OpenEditShapes() { form->EditShapes1Click(); }
  // Answers the next file dialog with Name.
  void Answer(const std::string& name) {
    DocumentDialogHook = [name](const std::string&, const std::string&) { return name; };
  }
};
}  // namespace

TEST_F(ShapeCommands, MenuStatesFollowTheFiguresAndTheSelection) {
  Line(200);
  Line(300);
  ASSERT_EQ(Figures->Count(), 2);
  Figures->Measure.LastIndex = 1;
  SelectionRect = TRect();
  OpenEditShapes();
  EXPECT_FALSE(Item("BringLastShapetoFront1")->isEnabled());
  EXPECT_TRUE(Item("SendLastShapetoBack1")->isEnabled());
  EXPECT_TRUE(Item("DeleteLastSelectedShape1")->isEnabled());
  EXPECT_FALSE(Item("CopySelectedFigures2")->isEnabled());  // no page selection rectangle
  EXPECT_FALSE(Item("Savezqsshapes1")->isEnabled());
  EXPECT_FALSE(Item("AddNode1")->isEnabled());  // a line has no node list
  SelectionRect = TRect(50, 150, 350, 350);
  OpenEditShapes();
  EXPECT_TRUE(Item("CopySelectedFigures2")->isEnabled());
  EXPECT_TRUE(Item("DeleteSelectedShapes2")->isEnabled());
  EXPECT_TRUE(Item("Savezqsshapes1")->isEnabled());
  // Send the last one to the back: the first figure is now the line at 300.
  Item("SendLastShapetoBack1")->trigger();
  EXPECT_EQ(Figures->Count(), 2);
  EXPECT_TRUE(Figures->Selection.empty());
  // Short menus hide the editing items.
  Item("ShortMenus1")->setChecked(true);
  OpenEditShapes();
  EXPECT_FALSE(Item("Transforms3")->isVisible());
  EXPECT_TRUE(Item("BringLastShapetoFront1")->isVisible());
}

TEST_F(ShapeCommands, DeleteCanBeUndoneRemoveCannot) {
  Line(200);
  Line(300);
  SelectionRect = TRect(50, 150, 350, 250);
  Item("DeleteSelectedShapes2")->trigger();
  EXPECT_EQ(Figures->Count(), 1);
  form->Undo1Click();
  EXPECT_TRUE(form->Shapes2->isEnabled());
  EXPECT_EQ(form->UndoButtonHint(), "Undo Shapes operation");
  form->Shapes2->trigger();
  EXPECT_EQ(Figures->Count(), 2);
  const int entries = form->UndoState.UndoKindCount;
  SelectionRect = TRect(50, 150, 350, 250);
  Item("RemoveSelectedShapes2")->trigger();
  EXPECT_EQ(Figures->Count(), 1);
  EXPECT_EQ(form->UndoState.UndoKindCount, entries);  // nothing to take back
}

// Clear Shapes is one shape step: every figure goes to the backup file and from the page, the page
// is marked, and one Undo brings every figure back as it was (the steps before stay). The backup
// is a shapes file that Load Shapes reads back under its own name; a file that is not a shapes
// file, whatever its name, is refused in the program's words and changes nothing.
TEST_F(ShapeCommands, ClearShapesIsOneStepAndItsBackupLoadsBack) {
  const auto figures = [] {
    TMemoryStream m;
    Figures->SaveToStream(m);
    return m.Data;
  };
  Line(200);
  Line(300);
  const std::vector<uint8_t> drawn = figures();
  const int steps = form->UndoState.UndoKindCount;
  form->Modified = false;
  Item("ClearShapes1")->trigger();
  EXPECT_EQ(Figures->Count(), 0);
  EXPECT_TRUE(form->Modified);
  EXPECT_EQ(form->UndoState.UndoKindCount, steps + 1);
  EXPECT_EQ(form->UndoButtonHint(), "Undo Shapes operation");
  form->Modified = false;
  form->tbUndo->click();
  EXPECT_EQ(figures(), drawn);
  EXPECT_TRUE(form->Modified);
  EXPECT_EQ(form->UndoState.UndoKindCount, steps);
  // The line drawn before is still one step of its own.
  form->tbUndo->click();
  EXPECT_EQ(Figures->Count(), 1);
  Line(300);
  ASSERT_EQ(figures(), drawn);
  // Cleared again: the backup holds both lines and loads back through Load Shapes.
  Item("ClearShapes1")->trigger();
  ASSERT_EQ(Figures->Count(), 0);
  const std::string backup = ProgramFile("Shapes Backup.bak");
  Answer(backup);
  rec->Clear();
  Item("LoadShapes1")->trigger();
  EXPECT_TRUE(rec->Texts().empty()) << rec->Texts().front();
  EXPECT_EQ(figures(), drawn);
  // Not shapes files: text under a backup's name and under a shapes file's name; and a shapes file
  // cut short, which is damaged. Each is refused in the program's words and changes nothing.
  std::vector<uint8_t> cut = ReadWholeFile(backup);
  cut.resize(cut.size() - 100);
  const std::string notShapes = " is not a shapes file. No shapes were loaded from it.";
  const struct {
    const char* name;
    std::string bytes, said;
  } others[] = {
      {"notes.bak", std::string(600, 'x') + "Shapes? No, text.", notShapes},
      {"notes.zqs", "a line of text", notShapes},
      {"cut.bak", std::string(cut.begin(), cut.end()), " is damaged. No shapes were loaded from it."},
  };
  for (const auto& o : others) {
    SCOPED_TRACE(o.name);
    const std::string name = AppDir() + o.name;
    WriteFileAtomically(name, o.bytes.data(), o.bytes.size());
    Answer(name);
    rec->Clear();
    Item("LoadShapes1")->trigger();
    const std::string file = o.said == notShapes ? "The file " : "The shapes file ";
    EXPECT_EQ(rec->Texts(), std::vector<std::string>{file + name + o.said});
    EXPECT_EQ(figures(), drawn);
  }
}

TEST_F(ShapeCommands, ShapesFileWrittenFromTheSelectionAndAddedBack) {
  Line(200);
  Line(300);
  const std::string file = AppDir() + "two.zqs";
  // Nothing selected: the user is told so, no file name is asked for and nothing is written.
  Figures->ClearSelection();
  bool asked = false;
  DocumentDialogHook = [&](const std::string&, const std::string&) {
    asked = true;
    return file;
  };
  rec->Clear();
  Item("Savezqsshapes1")->trigger();
  EXPECT_FALSE(asked);
  EXPECT_FALSE(FileExists(file));
  EXPECT_EQ(rec->Texts(), std::vector<std::string>{"Nothing Selected"});
  Figures->SelectInRect(TRect(50, 150, 350, 350));
  Answer(file);
  Item("Savezqsshapes1")->trigger();
  ASSERT_TRUE(FileExists(file));
  EXPECT_EQ(TZQVIniFile(PageIniName).ReadString("General", "Shapes_Directory", ""),
            AppDir().substr(0, AppDir().size() - 1));
  std::vector<TRealXYZ> before;
  for (int i = 0; i < 2; ++i) before.push_back(Figures->GetFigure(i)->Point(0));
  Item("ClearShapes1")->trigger();
  Item("LoadShapes1")->trigger();
  ASSERT_EQ(Figures->Count(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(Figures->GetFigure(i)->Point(0).x, before[size_t(i)].x, 1e-9);
    EXPECT_NEAR(Figures->GetFigure(i)->Point(0).y, before[size_t(i)].y, 1e-9);
  }
  Item("LoadShapes1")->trigger();  // twice: the figures twice
  EXPECT_EQ(Figures->Count(), 4);
  form->Shapes2->trigger();  // and the second load is taken back by shape undo
  EXPECT_EQ(Figures->Count(), 2);
  // Reserved names and missing files change nothing.
  const struct {
    std::string name;
    std::string message;
  } refused[] = {
      {AppDir() + "UserDefs.zqs",
       "The file " + AppDir() + "UserDefs.zqs is reserved for defaults.\rExiting save shapes"},
      {AppDir() + "missing.zqs", "The file " + AppDir() + "missing.zqs does not appear to exist"},
  };
  WriteFileAtomically(AppDir() + "UserDefs.zqs", "x", 1);
  for (const auto& r : refused) {
    rec->Clear();
    Answer(r.name);
    Item("LoadShapes1")->trigger();
    ASSERT_EQ(rec->Texts().size(), 1u);
    EXPECT_EQ(rec->Texts()[0], r.message);
    EXPECT_EQ(Figures->Count(), 2);
  }
  // A file of the other unit system goes through the conversion question; No adds nothing.
  Answer(file);
  const bool metric = Figures->Metric;
  ArrangePage([&] { Figures->SetMetric(!metric); });
  rec->Clear();
  rec->Answer(mrNo);
  Item("LoadShapes1")->trigger();
  ASSERT_EQ(rec->Texts().size(), 1u);
  EXPECT_EQ(rec->Texts()[0].rfind("Dimension format ", 0), 0u);
  EXPECT_EQ(Figures->Count(), 2);
  rec->Clear();
  rec->Answer(mrYes);
  Item("LoadShapes1")->trigger();
  EXPECT_EQ(Figures->Count(), 4);
  ArrangePage([&] { Figures->SetMetric(metric); });
  rec->Clear();
  Answer(AppDir() + "UserDefs.zqs");
  Item("Savezqsshapes1")->trigger();
  EXPECT_EQ(rec->Texts().size(), 1u);
  EXPECT_EQ(FileSizeOf(AppDir() + "UserDefs.zqs"), 1);
}

// Copy Selected Figures offers other programs a bitmap of the figures, the rectangle's size times
// the copy magnification, over the page's background: the bitmap another program takes after the
// page has changed (another background, another magnification, another figure) is still the one
// of the figures as they were copied, the metafile of the copy drawn over the background then.
TEST_F(ShapeCommands, TheCopysBitmapShowsTheFiguresAsCopiedWhateverThePageDoesAfter) {
  Line(200);
  Line(300);
  ASSERT_EQ(Figures->Count(), 2);
  Item("N21")->trigger();
  ASSERT_EQ(Figures->CopyMagnification, 2);
  Figures->BackgroundColor = clYellow;
  SelectionRect = TRect(50, 150, 350, 350);
  OpenEditShapes();
  Item("CopySelectedFigures2")->trigger();
  QApplication::processEvents();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  ASSERT_TRUE(data->hasImage());
  EXPECT_TRUE(data->formats().contains("image/emf"));
  const QByteArray emf = data->data("image/emf");

  // The page changes before another program asks for the bitmap.
  Figures->BackgroundColor = clRed;
  Item("N101")->trigger();
  Line(250);
  ASSERT_EQ(Figures->Count(), 3);

  const QImage pasted = qvariant_cast<QImage>(QApplication::clipboard()->mimeData()->imageData());
  ASSERT_EQ(pasted.size(), QSize(600, 400));
  TMetafile picture;
  picture.LoadEnhanced(reinterpret_cast<const uint8_t*>(emf.constData()), size_t(emf.size()));
  QImage expected(600, 400, QImage::Format_RGB32);
  expected.fill(QColor(255, 255, 0));
  {
    TCanvas canvas(&expected);
    picture.Draw(canvas, TRect(0, 0, 600, 400));
  }
  int figurePixels = 0;
  for (int y = 0; y < expected.height(); ++y)
    for (int x = 0; x < expected.width(); ++x) figurePixels += (expected.pixel(x, y) & 0xFFFFFF) != 0xFFFF00;
  EXPECT_GT(figurePixels, 0);
  EXPECT_TRUE(pasted.convertToFormat(QImage::Format_RGB32) == expected);
  // Asked again, the same bitmap.
  EXPECT_TRUE(qvariant_cast<QImage>(QApplication::clipboard()->mimeData()->imageData()) == pasted);
}
