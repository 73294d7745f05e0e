// The files the page's pictures show, as the doors that write pictures meet them: Save All As
// Graphic and an object's Save As onto a file another image object or a picture (a document's side
// file) shows ask the name-clash question first; No writes nothing; Yes writes it, and the page then
// shows the new picture there and is marked. An object's Save over its own file keeps the
// proportions the page shows at no fewer pixels than the picture's own, and says why when it writes
// nothing. Every written file is read back by Python's PIL.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <deque>

#include "app/image_object_fixture.h"
#include "app/main_window.h"
#include "helpers/page_surface.h"
#include "page/process_files.h"
#include "platform/streams.h"

namespace {

const char* const ClashQuestion = "The file name you have chosen already belongs to at least one image in";

struct PictureTargetsTest : ImageObjectWindowTest {
  // "FORMAT WxH" as PIL reads the file.
  std::string Probe(const std::string& file) {
    return RunPython("from PIL import Image\nim=Image.open('" + file + "')\nprint(im.format, '%dx%d' % im.size)");
  }
  // A w x h picture of one colour in a PIL format.
  void MakePicture(const std::string& file, const std::string& format, int w, int h, const std::string& rgb) {
    RunPython("from PIL import Image\nImage.new('RGB',(" + std::to_string(w) + "," + std::to_string(h) + "),(" + rgb +
              ")).save('" + file + "','" + format + "')");
  }
  std::string Bytes(const std::string& file) {
    QFile f(QString::fromStdString(file));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
  }
  // The picture dialogs answered in turn (an empty name cancels); the titles asked are kept.
  std::deque<std::pair<std::string, int>> names;
  std::vector<std::string> asked;
  void AnswerPictures(std::deque<std::pair<std::string, int>> answers) {
    names = std::move(answers);
    asked.clear();
    PictureDialogHook = [this](const std::string& title, const std::string&, const std::string&, int& index) {
      asked.push_back(title);
      if (names.empty()) return std::string();
      const auto [name, filter] = names.front();
      names.pop_front();
      index = filter;
      return name;
    };
  }
  // The own size of image object i's picture (what its file held when it was read).
  std::string OwnSize(int i) { return OwnSizeOf(form->Images[size_t(i)]->Picture.Graphic()); }
  static std::string OwnSizeOf(const TGraphic* g) {
    if (!g) return "none";
    return std::to_string(g->KeptSmaller() ? g->FileWidth : g->Width()) + "x" +
           std::to_string(g->KeptSmaller() ? g->FileHeight : g->Height());
  }
  // The page's pixel at (x, y) as "r,g,b".
  std::string PagePixel(int x, int y) {
    form->RefreshAllImages(form, false);
    const QRgb p = form->MainImage->Bitmap().Image().pixel(x, y);
    return std::to_string(qRed(p)) + "," + std::to_string(qGreen(p)) + "," + std::to_string(qBlue(p));
  }
  bool Asked(const std::string& start) {
    for (const std::string& t : rec->Texts())
      if (t.rfind(start, 0) == 0) return true;
    return false;
  }
};

// Save All As Graphic and Save Image As onto a file an image object shows, and onto a side file of
// the document (a pasted picture the save wrote beside it, now a picture of the page).
TEST_F(PictureTargetsTest, WritingOntoAFileThePageShowsAsksAndThePageFollows) {
  enum TDoor { SaveAll, SaveImageAs };
  enum TTarget { ObjectFile, SideFile };
  struct Case {
    TDoor door;
    TTarget target;
    bool yes;
  };
  const Case cases[] = {{SaveAll, ObjectFile, false},     {SaveAll, ObjectFile, true},
                        {SaveAll, SideFile, false},       {SaveAll, SideFile, true},
                        {SaveImageAs, ObjectFile, false}, {SaveImageAs, ObjectFile, true},
                        {SaveImageAs, SideFile, false},   {SaveImageAs, SideFile, true}};
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.door == SaveAll ? "Save All" : "Save Image As") +
                 (c.target == ObjectFile ? " onto an object's file" : " onto a side file") + (c.yes ? ", Yes" : ", No"));
    ++run;
    ArrangePage([&] { form->ClearDocument(form); });
    // Object 0 shows a red picture; object 1, a blue one, is the one Save Image As writes.
    const std::string red = Path("red" + std::to_string(run) + ".bmp");
    const std::string blue = Path("blue" + std::to_string(run) + ".bmp");
    MakePicture(red, "BMP", 40, 30, "255,0,0");
    MakePicture(blue, "BMP", 40, 30, "0,0,255");
    ASSERT_TRUE(form->LoadImageObject(red, TPoint(100, 80)));
    ASSERT_TRUE(form->LoadImageObject(blue, TPoint(300, 80)));
    // A pasted bitmap of this run: the document's save writes it beside the document as a picture.
    const std::string pasted = NewProcessFileName("TempPasteImage", ".bmp");
    MakePicture(pasted, "BMP", 40, 30, "0,255,0");
    ArrangePage([&] {
      Pastes[0].SetName(pasted);
      Pastes[0].Rect = TStoredRect::From(TRect(100, 300, 140, 330));
      form->PasteCount = 1;
    });
    const std::string doc = Path("doc" + std::to_string(run) + ".zqv");
    DocumentDialogHook = [doc](const std::string&, const std::string&) { return doc; };
    form->_SaveAs->trigger();
    ASSERT_EQ(form->PictureCount, 1);
    const std::string side = Pictures[0].Name();
    ASSERT_NE(side, pasted);
    ASSERT_TRUE(FileExists(side));
    ASSERT_FALSE(form->Modified);
    form->DeselectImage(form, true);
    form->SelectedImage = 1;
    form->SelectImage(1);
    const std::string target = c.target == ObjectFile ? red : side;
    const std::string before = Bytes(target);
    rec->Clear();
    // No: the door's dialog comes again, and is cancelled. Yes: then the overwrite question.
    if (c.yes) {
      rec->Answer(mrYes);
      rec->Answer(mrYes);
      AnswerPictures({{target, c.door == SaveAll ? 1 : 3}});
    } else {
      rec->Answer(mrNo);
      AnswerPictures({{target, c.door == SaveAll ? 1 : 3}, {"", 1}});
    }
    Item(c.door == SaveAll ? "SaveAllAsbmp1" : "gifjpgemfwmf1")->trigger();
    ASSERT_FALSE(rec->Messages().empty());
    EXPECT_EQ(rec->Messages()[0].Text.rfind(ClashQuestion, 0), 0u) << rec->Messages()[0].Text;
    EXPECT_NE(rec->Messages()[0].Text.find(target), std::string::npos);
    if (!c.yes) {
      EXPECT_EQ(asked.size(), 2u) << "the dialog again after No";
      EXPECT_EQ(Bytes(target), before) << "No writes nothing";
      EXPECT_FALSE(form->Modified);
      EXPECT_EQ(form->ImageRecs[1].Name(), blue);
      continue;
    }
    EXPECT_TRUE(Asked("The File: " + target + " already exists. Overwrite?"));
    EXPECT_NE(Bytes(target), before);
    EXPECT_TRUE(form->Modified) << "the page shows another picture";
    // What the page shows of the file now is what was written: Save All the page at its size, Save
    // Image As the blue picture.
    const std::string written = c.door == SaveAll ? std::to_string(form->MainImage->Bitmap().Width()) + "x" +
                                                        std::to_string(form->MainImage->Bitmap().Height())
                                                  : "40x30";
    EXPECT_EQ(Probe(target), "BMP " + written);
    if (c.target == ObjectFile) {
      EXPECT_EQ(OwnSize(0), written) << "the object reads the new file";
      if (c.door == SaveImageAs) {
        EXPECT_EQ(PagePixel(120, 95), "0,0,255") << "the red object shows blue";
      }
    } else {
      EXPECT_EQ(OwnSizeOf(form->PagePicture(side)), written) << "the picture is drawn from the new file";
      if (c.door == SaveImageAs) {
        EXPECT_EQ(PagePixel(120, 315), "0,0,255") << "the green picture shows blue";
      }
    }
    if (c.door == SaveImageAs) {
      EXPECT_EQ(form->ImageRecs[1].Name(), target);
    }
  }
  DocumentDialogHook = nullptr;
}

// The object's Save over its own file: the shown proportions at no fewer pixels than the picture's
// own (a 320 x 240 picture), read back by PIL; where that is the picture itself, or the object was
// not resized, nothing is written and the message says why.
TEST_F(PictureTargetsTest, AResizedObjectsSaveKeepsTheShownProportionsAndSaysWhyWhenItWritesNothing) {
  struct Case {
    const char* format;
    int dx, dy;           // the frame's corner dragged by this much (0, 0: not resized)
    const char* written;  // "" for nothing written
  };
  const Case cases[] = {
      {"BMP", 130, -90, "BMP 480x160"},   // shown 450 x 150: one factor to 76,800 pixels or more
      {"PNG", -120, 60, "PNG 227x340"},   // shown 200 x 300
      {"BMP", 280, 0, "BMP 600x240"},     // shown 600 x 240: more pixels than the picture's already
      {"PNG", -160, -120, ""},            // shown 160 x 120: the picture's own proportions
      {"BMP", 0, 0, ""},                  // not resized
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " by " + std::to_string(c.dx) + ", " + std::to_string(c.dy));
    ArrangePage([&] { form->ClearDocument(form); });
    const std::string file = Path("own" + std::to_string(++run) + "." + QString(c.format).toLower().toStdString());
    MakePicture(file, c.format, 320, 240, "200,120,40");
    ASSERT_TRUE(form->LoadImageObject(file, TPoint(60, 60)));
    if (c.dx || c.dy) ResizeSelected(c.dx, c.dy);
    const std::string before = Bytes(file);
    rec->Clear();
    rec->Answer(mrYes);  // overwrite
    Item("SaveImage1")->trigger();
    if (*c.written) {
      EXPECT_TRUE(Asked("The File: " + file + " already exists. Overwrite?"));
      EXPECT_EQ(Probe(file), c.written);
      EXPECT_EQ(OwnSize(0), std::string(c.written).substr(4)) << "the object shows its file as written";
      // A second Save finds nothing more to write, and says so.
      rec->Clear();
      Item("SaveImage1")->trigger();
    } else {
      EXPECT_EQ(Bytes(file), before);
    }
    ASSERT_FALSE(rec->Texts().empty());
    EXPECT_EQ(rec->Last().Text, "Nothing was written: " + file +
                                    " already holds this picture at its own size, in the proportions the page shows.");
  }
}

// The object's Save over a file another object shows asks first: No writes nothing; Yes writes
// it and the other object shows the written picture.
TEST_F(PictureTargetsTest, AnObjectsSaveOverAFileAnotherObjectShowsAsks) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    ArrangePage([&] { form->ClearDocument(form); });
    const std::string file = Path(yes ? "shared_yes.bmp" : "shared_no.bmp");
    MakePicture(file, "BMP", 320, 240, "30,160,90");
    ASSERT_TRUE(form->LoadImageObject(file, TPoint(400, 60)));
    ASSERT_TRUE(form->LoadImageObject(file, TPoint(60, 60)));
    ResizeSelected(130, -90);
    const std::string before = Bytes(file);
    rec->Clear();
    rec->Answer(yes ? mrYes : mrNo);
    rec->Answer(mrYes);  // overwrite
    Item("SaveImage1")->trigger();
    ASSERT_FALSE(rec->Messages().empty());
    EXPECT_EQ(rec->Messages()[0].Text.rfind(ClashQuestion, 0), 0u) << rec->Messages()[0].Text;
    if (!yes) {
      EXPECT_EQ(Bytes(file), before);
      EXPECT_EQ(OwnSize(0), "320x240");
      continue;
    }
    EXPECT_EQ(Probe(file), "BMP 480x160");
    EXPECT_EQ(OwnSize(0), "480x160") << "the other object reads the new file";
    EXPECT_TRUE(form->Modified);
  }
}

// Save Image As under new names keeps no decoding of the files the object named before, and File >
// New keeps none of the page's objects' files.
TEST_F(PictureTargetsTest, SaveImageAsUnderNewNamesKeepsOnlyTheDecodingTheObjectShows) {
  const std::string photo = Path("photo.png");
  MakePicture(photo, "PNG", 640, 480, "90,140,200");
  ASSERT_TRUE(form->LoadImageObject(photo, TPoint(60, 60)));
  auto keptFiles = [&] {
    int n = 0;
    form->KeptImageObjects.Visit([&](const std::string&, const TGraphic* g) { n += g ? 1 : 0; });
    return n;
  };
  for (int k = 1; k <= 3; ++k) {
    const std::string target = Path("saved" + std::to_string(k) + ".png");
    AnswerPictures({{target, 7}});
    Item("gifjpgemfwmf1")->trigger();
    ASSERT_EQ(form->ImageRecs[0].Name(), target);
    EXPECT_EQ(Probe(target), "PNG 640x480");
    EXPECT_EQ(keptFiles(), 1) << "after save " << k;
  }
  rec->DefaultAnswer = mrNo;  // New: the page is not saved
  Item("New1")->trigger();
  rec->DefaultAnswer = 0;
  EXPECT_EQ(form->ImageCount, 0);
  EXPECT_EQ(keptFiles(), 0);
}

}  // namespace
