// What a picture is, kept through the object steps and saves the user gives: its own transparent
// colour through turns and colour reductions, Save Image As, the document's side files and a
// reopened page; an unchanged picture saved in its own format keeps its file's bytes; a save that
// must write less than the picture holds says so first. Written files are read by Python's PIL.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>

#include "app/image_object_fixture.h"
#include "app/main_window_fixture.h"
#include "cad/engine.h"
#include "helpers/page_surface.h"
#include "platform/bitmap.h"
#include "platform/streams.h"

namespace {

struct PictureKeepingTest : ImageObjectWindowTest {
  // Transparent Images is off: what the page leaves out of a picture is the picture's own.
  void SetUp() override {
    ImageObjectWindowTest::SetUp();
    ShowYellowPage();
  }
  void ShowYellowPage() {
    BackgroundColor = clYellow;
    if (Figures) {
      TChangeScope command;
      Figures->SetBackgroundColor(clYellow);
    }
  }
  std::string Bytes(const std::string& file) {
    QFile f(QString::fromStdString(file));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
  }
  // A 40 x 30 truecolour PNG whose tRNS colour is magenta, held by its 10 x 30 left band; the other
  // pixels are blues and greens, none of them yellow or magenta.
  void MakeKeyedPng(const std::string& file) {
    RunPython("from PIL import Image\nim=Image.new('RGB',(40,30))\nfor y in range(30):\n for x in range(40):\n"
              "  im.putpixel((x,y),(255,0,255) if x<10 else (x*3,y*4,200))\nim.save('" +
              file + "','PNG',transparency=(255,0,255))");
  }
  // "SEE-THROUGH OPAQUE" pixel counts of a file as PIL reads it with its transparency.
  std::string SeeThroughCount(const std::string& file) {
    return RunPython("from PIL import Image\nim=Image.open('" + file +
                     "')\nprint(im.format, 'transparency' in im.info, sum(1 for p in im.convert('RGBA').getdata() "
                     "if p[3]==0))");
  }
  // How many pixels of the page window in the object's rectangle show the page's yellow and how
  // many the key colour magenta, the object unframed.
  std::pair<int, int> WindowCounts(int Index) {
    form->DeselectImage(form, true);
    form->RefreshAllImages(form, false);
    QApplication::processEvents();
    const TRect r = form->ImageRecs[size_t(Index)].Rect.ToRect();
    const TBitmap& page = form->MainImage->Bitmap();
    int yellow = 0, magenta = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) {
        const TColor c = page.Pixel(x, y);
        yellow += c == clYellow;
        magenta += c == RGBColor(255, 0, 255);
      }
    return {yellow, magenta};
  }
  // Save Image As from the object's popup, answered with Target; the dialog's first format is
  // given back in StartFilter.
  void SaveImageAs(const std::string& Target, int& StartFilter, int Filter = 0) {
    PictureDialogHook = [&](const std::string&, const std::string&, const std::string&, int& index) {
      StartFilter = index;
      if (Filter > 0) index = Filter;
      return Target;
    };
    Item("gifjpgemfwmf1")->trigger();
  }
  // Save Image As of the selected object over the existing file Target, Yes to replacing it; the
  // dialog's first format.
  int SaveImageAsOver(const std::string& Target) {
    rec->Clear();
    rec->DefaultAnswer = mrYes;
    form->SelectImage(0);
    int start = 0;
    SaveImageAs(Target, start);
    rec->DefaultAnswer = 0;
    return start;
  }
};

// A truecolour PNG with a tRNS colour, turned by a quarter and a half, reduced to 256 colours and
// to grey: the window leaves its key pixels out (the yellow page shows, never magenta), also after
// an Undo and the step again; the document's side file, Save Image As over the picture's own file
// and the reopened document keep them see-through, as PIL reads the files.
TEST_F(PictureKeepingTest, APicturesOwnTransparentColourGoesThroughEveryStepAndSave) {
  const struct {
    const char* item;
    bool turned;
  } steps[] = {{"N901", true}, {"N1801", false}, {"N256Colors1", false}, {"GreyScale1", false}};
  const std::pair<int, int> keyed{300, 0};  // the 10 x 30 band shows the page, no magenta
  for (const auto& s : steps) {
    SCOPED_TRACE(s.item);
    ArrangePage([&] { form->ClearDocument(form); });
    form->Modified = false;
    ShowYellowPage();
    const std::string png = Path(std::string("keyed_") + s.item + ".png");
    const std::string doc = Path(std::string("page_") + s.item + ".zqv");
    MakeKeyedPng(png);
    ASSERT_TRUE(form->LoadImageObject(png, TPoint(100, 100)));
    EXPECT_EQ(WindowCounts(0), keyed) << "as read";
    for (int round = 0; round < 2; ++round) {
      form->SelectImage(0);
      Item(s.item)->trigger();
      ASSERT_EQ(form->ImageRecs[0].Name(), "");
      const TRect r = form->ImageRecs[0].Rect.ToRect();
      EXPECT_EQ(r.Width(), s.turned ? 30 : 40);
      EXPECT_EQ(WindowCounts(0), keyed) << "after the step, round " << round;
      if (round == 0) {
        form->UndoLast1->trigger();
        EXPECT_EQ(form->ImageRecs[0].Name(), png);
        EXPECT_EQ(WindowCounts(0), keyed) << "after Undo";
      }
    }
    // The document's Save As writes the object as a side file that keeps the key.
    DocumentDialogHook = [&](const std::string&, const std::string&) { return doc; };
    form->_SaveAs->trigger();
    ASSERT_TRUE(FileExists(doc));
    const std::string side = form->ImageRecs[0].Name();
    EXPECT_EQ(ExtractFileExt(side), ".png");
    EXPECT_EQ(SeeThroughCount(side), "PNG True 300");
    EXPECT_EQ(WindowCounts(0), keyed) << "after the document's save";
    // Save Image As over the picture's own file: the dialog starts on PNG.
    EXPECT_EQ(SaveImageAsOver(png), 7);
    ASSERT_EQ(form->ImageRecs[0].Name(), png);
    EXPECT_EQ(SeeThroughCount(png), "PNG True 300");
    EXPECT_EQ(WindowCounts(0), keyed) << "the object showing the file written";
    form->_Save->trigger();
    ASSERT_FALSE(form->Modified);
    // Reopened in a new window.
    ASSERT_NO_FATAL_FAILURE(NewWindow());
    DocumentDialogHook = [&](const std::string&, const std::string&) { return doc; };
    form->_Open->trigger();
    ASSERT_EQ(form->DocFileName, doc);
    ASSERT_EQ(form->ImageCount, 1);
    ShowYellowPage();
    EXPECT_EQ(WindowCounts(0), keyed) << "reopened";
  }
}

// Unchanged pictures saved over themselves and under a new name of their own format (also after a
// resize of the object, twice): the file's bytes, whatever the writer would make of the picture
// (an RGBA PNG's alpha, a palette PNG's tRNS, a 16-bit PNG, a JPEG's coding).
TEST_F(PictureKeepingTest, AnUnchangedPictureSavedInItsOwnFormatKeepsItsFilesBytes) {
  const struct {
    const char* name;
    const char* make;  // PIL: im, saved by the test
    int filter;
  } cases[] = {
      {"rgba.png",
       "im=Image.new('RGBA',(48,32))\nfor y in range(32):\n for x in range(48):\n  "
       "im.putpixel((x,y),(x*5,y*7,90,0 if x<12 else 40+x*4))\nim.save(F)",
       7},
      {"palette.png",
       "im=Image.new('P',(48,32))\nim.putpalette([i*3%256 for i in range(768)])\nfor y in range(32):\n for x in "
       "range(48):\n  im.putpixel((x,y),(x+y)%16)\nim.save(F,transparency=bytes([0,128]+[255]*14))",
       7},
      {"deep.png",
       "im=Image.new('I;16',(48,32))\nfor y in range(32):\n for x in range(48):\n  im.putpixel((x,y),x*1301+y*17)\n"
       "im.save(F)",
       7},
      {"photo.jpg",
       "im=Image.new('RGB',(48,32))\nfor y in range(32):\n for x in range(48):\n  "
       "im.putpixel((x,y),(x*5,y*7,(x*y)%256))\nim.save(F,quality=91)",
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ArrangePage([&] { form->ClearDocument(form); });
    const std::string file = Path(c.name);
    RunPython(std::string("from PIL import Image\nF='") + file + "'\n" + c.make);
    const std::string original = Bytes(file);
    ASSERT_FALSE(original.empty());
    ASSERT_TRUE(form->LoadImageObject(file, TPoint(100, 100)));
    ResizeSelected(20, 10);
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(SaveImageAsOver(file), c.filter);
      EXPECT_EQ(Bytes(file), original) << "over itself, round " << round;
      EXPECT_EQ(form->ImageRecs[0].Name(), file);
    }
    const std::string copy = Path(std::string("copy_") + c.name);
    int start = 0;
    SaveImageAs(copy, start);
    EXPECT_EQ(Bytes(copy), original) << "under a new name";
    EXPECT_EQ(form->ImageRecs[0].Name(), copy);
    EXPECT_TRUE(form->Modified);
  }
}

// A save that must write less than the picture holds names what goes first: No (and Escape) write
// nothing and leave the object as it was; Yes writes.
TEST_F(PictureKeepingTest, ASaveThatDropsWhatThePictureHoldsAsksFirst) {
  const std::string rgba = Path("alpha.png"), deep = Path("deep.png"), keyed = Path("keyed.png");
  RunPython("from PIL import Image\nim=Image.new('RGBA',(20,10),(10,20,30,0))\nim.putpixel((5,5),(1,2,3,255))\n"
            "im.save('" + rgba + "')\nim=Image.new('I;16',(20,10),4000)\nim.save('" + deep + "')");
  MakeKeyedPng(keyed);
  const struct {
    const char* file;
    const char* step;  // an object step before the save, or null
    const char* target;
    int filter;
    const char* said;
  } cases[] = {
      {"alpha.png", "N901", "alpha_turned.png", 7, "alpha channel"},
      {"alpha.png", nullptr, "alpha.bmp", 3, "alpha channel"},
      {"deep.png", nullptr, "deep.jpg", 4, "16 bits a colour sample"},
      {"deep.png", "GreyScale1", "deep_grey.png", 7, "16 bits a colour sample"},
      {"keyed.png", nullptr, "keyed.jpg", 4, "its transparent colour"},
      {"keyed.png", "N1801", "keyed_turned.bmp", 3, "its transparent colour"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " > " + c.target);
    for (const TModalResult answer : {mrNo, mrCancel, mrYes}) {
      ArrangePage([&] { form->ClearDocument(form); });
      ASSERT_TRUE(form->LoadImageObject(Path(c.file), TPoint(100, 100)));
      if (c.step) Item(c.step)->trigger();
      const std::string name = form->ImageRecs[0].Name();
      const std::string target = Path(c.target);
      QFile::remove(QString::fromStdString(target));
      rec->Clear();
      rec->Answer(answer);
      form->SelectImage(0);
      int start = 0;
      SaveImageAs(target, start, c.filter);
      ASSERT_EQ(rec->Texts().size(), 1u);
      EXPECT_NE(rec->Texts()[0].find(c.said), std::string::npos) << rec->Texts()[0];
      EXPECT_NE(rec->Texts()[0].find(c.target), std::string::npos) << rec->Texts()[0];
      EXPECT_EQ(FileExists(target), answer == mrYes) << answer;
      EXPECT_EQ(form->ImageRecs[0].Name(), answer == mrYes ? target : name);
    }
  }
}

// An RGBA PNG object turned by a quarter has its picture written as a side file when the document
// is saved, and the side file cannot keep the alpha: Ctrl+S of the saved document, Save As under a
// new name and Close's save name the loss first. No (and Escape) write no document and no side
// file, and the page stays marked (Close keeps the page); Yes writes, the side file as PIL reads it
// the turned picture.
TEST_F(PictureKeepingTest, TheDocumentsSaveAsksBeforeASideFileDropsThePicturesAlpha) {
  const std::string rgba = Path("see_through.png");
  RunPython(
      "from PIL import Image\nim=Image.new('RGBA',(20,10),(10,20,30,0))\nim.putpixel((5,5),(1,2,3,255))\n"
      "im.save('" +
      rgba + "')");
  enum TDoor { CtrlS, SaveAs, Close };
  const struct {
    TDoor door;
    const char* name;
  } doors[] = {{CtrlS, "ctrl_s"}, {SaveAs, "save_as"}, {Close, "close"}};
  // The side files of the document Stem in the test's folder.
  auto sideFiles = [&](const std::string& Stem) {
    return QDir(QString::fromStdString(ExtractFilePath(rgba)))
        .entryList({QString::fromStdString(Stem + "I*")}, QDir::Files);
  };
  for (const auto& d : doors) {
    for (const TModalResult answer : {mrNo, mrCancel, mrYes}) {
      const std::string stem = std::string(d.name) + "_" + std::to_string(answer);
      SCOPED_TRACE(stem);
      ArrangePage([&] { form->ClearDocument(form); });
      form->Modified = false;
      ASSERT_TRUE(form->LoadImageObject(rgba, TPoint(100, 100)));
      // The page saved first with the object naming the user's file: nothing to ask.
      const std::string first = Path(stem + ".zqv");
      rec->Clear();
      DocumentDialogHook = [&](const std::string&, const std::string&) { return first; };
      form->_SaveAs->trigger();
      ASSERT_TRUE(FileExists(first));
      ASSERT_TRUE(rec->Texts().empty()) << rec->Texts()[0];
      ASSERT_FALSE(form->Modified);
      const std::string firstBytes = Bytes(first);
      form->SelectImage(0);
      Item("N901")->trigger();
      ASSERT_EQ(form->ImageRecs[0].Name(), "");
      ASSERT_TRUE(form->Modified);
      const std::string doc = d.door == SaveAs ? Path(stem + "_new.zqv") : first;
      const std::string docStem = stem + (d.door == SaveAs ? "_new" : "");
      DocumentDialogHook = [&](const std::string&, const std::string&) { return doc; };
      rec->Clear();
      if (d.door == Close) rec->Answer(mrYes);  // Save changes?
      rec->Answer(answer);
      switch (d.door) {
        case CtrlS: form->_Save->trigger(); break;
        case SaveAs: form->_SaveAs->trigger(); break;
        case Close: form->Close1->trigger(); break;
      }
      const std::vector<std::string> texts = rec->Texts();
      const auto asked = std::find_if(texts.begin(), texts.end(), [](const std::string& t) {
        return t.find("alpha channel") != std::string::npos;
      });
      ASSERT_NE(asked, texts.end()) << "no question names the alpha";
      EXPECT_NE(asked->find(docStem + "I"), std::string::npos) << *asked;
      EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                              [](const std::string& t) { return t.find("alpha channel") != std::string::npos; }),
                1);
      if (answer != mrYes) {
        EXPECT_TRUE(sideFiles(docStem).isEmpty()) << sideFiles(docStem).join(",").toStdString();
        if (d.door == SaveAs)
          EXPECT_FALSE(FileExists(doc));
        else
          EXPECT_EQ(Bytes(doc), firstBytes);
        EXPECT_TRUE(form->Modified);
        ASSERT_EQ(form->ImageCount, 1) << "the page is kept";
        EXPECT_EQ(form->ImageRecs[0].Name(), "");
        EXPECT_EQ(form->ImageRecs[0].Rect.ToRect().Width(), 10);
        continue;
      }
      ASSERT_EQ(sideFiles(docStem).size(), 1);
      const std::string side = Path(sideFiles(docStem)[0].toStdString());
      EXPECT_NE(Bytes(doc), d.door == SaveAs ? std::string() : firstBytes);
      EXPECT_EQ(RunPython("from PIL import Image\nprint(Image.open('" + side + "').size)"), "(10, 20)");
      if (d.door != Close) {
        EXPECT_FALSE(form->Modified);
        EXPECT_EQ(form->ImageRecs[0].Name(), side);
      }
    }
  }
}

}  // namespace
