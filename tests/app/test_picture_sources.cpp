// What a save, an edit, a print and an export of a picture read, through the window's commands:
// an image object shown far smaller than its file (kept as a thumbnail when its document opens)
// is saved, printed and exported from the picture at its own size, and an object made larger is
// decoded again for its new size; one file named under several spellings is decoded once, and
// Load... decodes a picture once; the whole-page export holds a framed object; a picture name
// holding a NUL byte and a shapes file without figures are refused in the program's words; an
// object beyond the page's budget for pictures still prints; Save Image As over a file with other
// names asks first. Every written file is read back by independent readers (Python's PIL,
// poppler's pdfimages and pdftoppm).
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <set>

#include <sys/inotify.h>
#include <unistd.h>

#include "app/image_object_fixture.h"
#include "app/pdf_images.h"
#include "app/text_window_fixture.h"
#include "cad/engine.h"
#include "dialogs/page_setup_dialog.h"
#include "helpers/drag_frame_geometry.h"
#include "helpers/drag_rect.h"
#include "helpers/page_surface.h"
#include "platform/bitmap.h"
#include "platform/metafile.h"
#include "platform/numeric.h"
#include "platform/streams.h"

namespace {

// Decodings of the counting picture class (".KVC" files: bitmaps under another extension).
std::atomic<int> CountedDecodings{0};
struct TCountedBitmap : TBitmap {
  void LoadFromStream(TStream& Stream) override {
    ++CountedDecodings;
    TBitmap::LoadFromStream(Stream);
  }
};

struct PictureSourcesTest : ImageObjectWindowTest {
  // The picture the tests use: stripes one pixel wide of changing colours, so that a picture
  // brought down and enlarged again differs from it everywhere; or (Smooth) colours that change
  // slowly, which every way of bringing a picture down gives alike.
  static std::string Pattern(int w, int h, bool Smooth) {
    return "from PIL import Image\nW,H=" + std::to_string(w) + "," + std::to_string(h) +
           "\nim=Image.new('RGB',(W,H))\nim.putdata([" +
           (Smooth ? "(x*255//W,y*255//H,128)" : "((x*53+y*17)%256 if x%2 else 0,(x*29+y*91)%256,(x*7+y*131)%256 if y%2 else 255)") +
           " for y in range(H) for x in range(W)])\n";
  }
  // Writes the pattern as FORMAT ("PNG", "BMP", "JPEG", or "RLE" for a run-length 8-bit bitmap).
  void MakePicture(const std::string& file, const std::string& format, int w, int h, bool Smooth = false) {
    if (format != "RLE") {
      RunPython(Pattern(w, h, Smooth) + "im.save('" + file + "','" + format + "'" + (format == "JPEG" ? ",quality=95" : "") +
                ")");
      return;
    }
    // PIL reads run-length bitmaps but does not write them: encoded here, runs of up to 255.
    RunPython(Pattern(w, h, Smooth) +
              "import struct\np=im.quantize(256)\npal=p.getpalette()[:768]\npal+=[0]*(768-len(pal))\n"
              "d=bytearray()\nfor y in range(H-1,-1,-1):\n row=[p.getpixel((x,y)) for x in range(W)]\n x=0\n"
              " while x<W:\n  n=1\n  while x+n<W and n<255 and row[x+n]==row[x]: n+=1\n  d+=bytes([n,row[x]])\n"
              "  x+=n\n d+=b'\\0\\0'\nd+=b'\\0\\1'\ncolours=b''.join(bytes([pal[3*i+2],pal[3*i+1],pal[3*i],0]) "
              "for i in range(256))\noff=14+40+1024\n"
              "f=open('" + file + "','wb')\nf.write(b'BM'+struct.pack('<IHHI',off+len(d),0,0,off))\n"
              "f.write(struct.pack('<IiiHHIIiiII',40,W,H,1,8,1,len(d),2835,2835,256,0))\nf.write(colours+d)\n");
  }
  // "FORMAT WxH" as PIL reads the file.
  std::string Probe(const std::string& file) {
    return RunPython("from PIL import Image\nim=Image.open('" + file + "')\nprint(im.format, '%dx%d' % im.size)");
  }
  // The mean difference of the colour channels between two pictures PIL reads, the second brought
  // to the first's size first (PIL's own resampling).
  double MeanDifference(const std::string& file, const std::string& reference, const std::string& box = "") {
    const std::string out = RunPython(
        "from PIL import Image, ImageChops, ImageStat\na=Image.open('" + file + "').convert('RGB')\n" +
        (box.empty() ? "" : "a=a.crop(" + box + ")\n") + "b=Image.open('" + reference +
        "').convert('RGB').resize(a.size, Image.LANCZOS)\nprint(sum(ImageStat.Stat(ImageChops.difference(a,b)).mean)/3)");
    return out.empty() ? 1e9 : std::stod(out);
  }
  // Puts FILE on the page as an object shown at W x H at (100, 80), saves the page and opens it
  // again: the object is then kept as the page draws it, far smaller than its file.
  void ThumbnailObject(const std::string& file, int w, int h) {
    ArrangePage([&] { form->ClearDocument(form); });
    ASSERT_TRUE(form->LoadImageObject(file, TPoint(100, 80)));
    const TRect shown = form->ImageObjectRect(0);
    ResizeSelected(w - shown.Width(), h - shown.Height());
    ASSERT_EQ(form->ImageObjectRect(0), TRect(100, 80, 100 + w, 80 + h));
    form->DeselectImage(form, true);
    const std::string doc = Path("page" + std::to_string(++Documents) + ".zqv");
    DocumentDialogHook = [doc](const std::string&, const std::string&) { return doc; };
    form->_SaveAs->trigger();
    ASSERT_TRUE(FileExists(doc));
    form->New1->trigger();
    form->_Open->trigger();
    ASSERT_EQ(form->ImageCount, 1);
    ASSERT_EQ(form->ImageRecs[0].Name(), file);
    form->SelectedImage = 0;
    form->SelectImage(0);
  }
  int Documents = 0;
  // Edit > Images > Load... of Name, answered Yes to "Load as Object?".
  void LoadAsObject(const std::string& Name) {
    AnswerPicture(Name, 1);
    rec->Answer(mrYes);
    Item("Loadbmpjpgemf1")->trigger();
  }
  // Answers the next picture dialog with Name in the type of filter Index.
  void AnswerPicture(const std::string& Name, int Index) {
    PictureDialogHook = [Name, Index](const std::string&, const std::string&, const std::string&, int& index) {
      index = Index;
      return Name;
    };
  }
};

// The fault these tests show: the object is kept far smaller than its file.
void ExpectThumbnail(TForm1* form, int fileW, int fileH) {
  const TGraphic* g = form->Images[0]->Picture.Graphic();
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(g->KeptSmaller());
  EXPECT_EQ(g->FileWidth, fileW);
  EXPECT_EQ(g->FileHeight, fileH);
  EXPECT_LT(g->Width(), fileW / 2);
}

// A format Save Image As writes: its name, the format PIL writes it in (and names it by), the
// file's ending, the dialog's filter for it and the mean difference from the file allowed (a JPEG
// is written again).
struct SavedFormat {
  const char *label, *format, *ext;
  int filter;
  double most;
};

TEST_F(PictureSourcesTest, SaveImageAsOfAThumbnailWritesThePictureAtItsOwnSize) {
  const SavedFormat cases[] = {{"PNG", "PNG", ".png", 7, 0.01},
                               {"BMP", "BMP", ".bmp", 3, 0.01},
                               {"RLE BMP", "RLE", ".bmp", 3, 0.01},
                               {"JPEG", "JPEG", ".jpg", 4, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ArrangePage([&] { form->ClearDocument(form); });
    const std::string file = Path(std::string("photo") + c.ext);
    MakePicture(file, c.format, 400, 300);
    const std::string original = Path("original.png");
    ASSERT_TRUE(QFile::remove(QString::fromStdString(original)) || !FileExists(original));
    RunPython("from PIL import Image\nImage.open('" + file + "').convert('RGB').save('" + original + "')");
    ThumbnailObject(file, 50, 38);
    ExpectThumbnail(form, 400, 300);
    const std::string format = std::string(c.format) == "RLE" ? "BMP" : c.format;
    // To a new name.
    const std::string copy = Path(std::string("copy") + c.ext);
    AnswerPicture(copy, c.filter);
    rec->Clear();
    Item("gifjpgemfwmf1")->trigger();
    EXPECT_EQ(Probe(copy), format + " 400x300");
    EXPECT_LT(MeanDifference(copy, original), c.most);
    EXPECT_EQ(form->ImageRecs[0].Name(), copy);
    // Over the object's own file, answering Yes to the overwrite: the file keeps its resolution.
    ThumbnailObject(file, 50, 38);
    AnswerPicture(file, c.filter);
    rec->Clear();
    rec->Answer(mrYes);
    Item("gifjpgemfwmf1")->trigger();
    EXPECT_TRUE(Said("The File: " + file + " already exists. Overwrite?"));
    EXPECT_EQ(Probe(file), format + " 400x300");
    EXPECT_LT(MeanDifference(file, original), c.most);
  }
}

// Save over the object's own file of a thumbnail made a little larger: the file never loses pixels.
TEST_F(PictureSourcesTest, SaveOverItsOwnFileNeverLowersTheResolution) {
  const std::string file = Path("photo.png");
  MakePicture(file, "PNG", 400, 300);
  const std::string original = Path("original.png");
  QFile::copy(QString::fromStdString(file), QString::fromStdString(original));
  ThumbnailObject(file, 50, 38);
  ResizeSelected(10, 8);
  rec->Clear();
  rec->Answer(mrYes);
  Item("SaveImage1")->trigger();
  EXPECT_EQ(Probe(file), "PNG 400x300");
  EXPECT_LT(MeanDifference(file, original), 0.01);
}

// An object made larger takes its file's pixels again for the new size; the copy and the edits
// read the picture, not the thumbnail.
TEST_F(PictureSourcesTest, AnObjectMadeLargerIsDecodedAgainAndEditsReadThePicture) {
  const std::string file = Path("photo.bmp");
  MakePicture(file, "BMP", 400, 300);
  ThumbnailObject(file, 50, 38);
  ExpectThumbnail(form, 400, 300);
  ResizeSelected(150, 112);
  ASSERT_EQ(form->ImageObjectRect(0).Width(), 200);
  const TGraphic* g = form->Images[0]->Picture.Graphic();
  EXPECT_GE(g->Width(), 400) << "decoded again for 200 x 150";
  // A quarter turn of the thumbnail works on the picture: the turned object holds 300 x 400.
  ThumbnailObject(file, 50, 38);
  Item("N902")->trigger();
  g = form->Images[0]->Picture.Graphic();
  EXPECT_FALSE(g->KeptSmaller());
  EXPECT_EQ(g->Width(), 300);
  EXPECT_EQ(g->Height(), 400);
}

// The whole-page export of a thumbnail object shows the picture brought down to the object's size
// as PIL brings it down; printed, the object carries the picture's own pixels.
TEST_F(PictureSourcesTest, ExportAndPrintOfAThumbnailReadThePicture) {
  const std::string file = Path("photo.png");
  MakePicture(file, "PNG", 400, 300, true);
  ThumbnailObject(file, 100, 75);
  form->DeselectImage(form, true);
  const std::string page = Path("page.png");
  AnswerPicture(page, 7);
  rec->Clear();
  form->SaveAllAsbmp1->trigger();
  ASSERT_TRUE(FileExists(page));
  EXPECT_EQ(Probe(page).rfind("PNG", 0), 0u) << Probe(page);
  EXPECT_LT(MeanDifference(page, file, "(100,80,200,155)"), 4);

  PageSetupDialog->SetPageStyle(1);
  PageSetupDialog->SetUpPage(nullptr, false, 1);
  Printer().setPageSize(QPageSize(QPageSize::A4));
  Printer().setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
  const std::string pdf = Path("page.pdf");
  PictureDialogHook = [pdf](const std::string&, const std::string&, const std::string&, int&) { return pdf; };
  form->Print1->trigger();
  ASSERT_TRUE(FileExists(pdf));
  QProcess p;
  p.start("/usr/bin/pdfimages", {"-png", QString::fromStdString(pdf), QString::fromStdString(Path("printed"))});
  ASSERT_TRUE(p.waitForFinished(60000));
  const std::string printed = Path("printed-000.png");
  ASSERT_TRUE(FileExists(printed));
  EXPECT_EQ(Probe(printed), "PNG 400x300");
  // The PDF writer keeps pictures as JPEG: near the file, not equal.
  EXPECT_LT(MeanDifference(printed, file), 4);
}

namespace {
// A picture of four solid quarters (red, green, blue, orange from the top left, row by row).
std::string Quarters(const std::string& file, const std::string& format, int w, int h) {
  return "from PIL import Image\nW,H=" + std::to_string(w) + "," + std::to_string(h) +
         "\nim=Image.new('RGB',(W,H),(255,0,0))\nim.paste((0,160,0),(W//2,0,W,H//2))\n"
         "im.paste((0,0,255),(0,H//2,W//2,H))\nim.paste((255,160,0),(W//2,H//2,W,H))\nim.save('" +
         file + "','" + format + "')\n";
}
const QRgb QuarterColours[4] = {qRgb(255, 0, 0), qRgb(0, 160, 0), qRgb(0, 0, 255), qRgb(255, 160, 0)};

}  // namespace

// Print shows every image object the page shows. Where the page's budget cannot hold a picture at
// its own size (a 9000 x 8000 photo alone; a 5000 x 4000 one beside a pasted picture that takes
// most of the budget), its file is decoded again for the printer's dots for the object within the
// budget; the status bar says when the print holds fewer pixels than the picture or the printer
// could. The PDF is read back by poppler: the object's quarters at its place, its picture's size.
TEST_F(PictureSourcesTest, PrintShowsEveryObjectAtTheResolutionTheBudgetAllows) {
  PageSetupDialog->SetPageStyle(1);
  PageSetupDialog->SetUpPage(nullptr, false, 1);
  Printer().setPageSize(QPageSize(QPageSize::A4));
  const int resolution = Printer().resolution();
  struct TPutBack {
    int dpi;
    ~TPutBack() { Printer().setResolution(dpi); }
  } putBack{resolution};
  const struct {
    const char *label, *format, *ext;
    int w, h;       // the picture's own size
    int shownH;     // the object's height on the page (450 wide)
    int dpi;        // the printer's
    bool filler;    // a pasted picture beside it takes most of the page's budget
    bool fewer;     // the print holds fewer pixels than the printer's dots for the object
  } cases[] = {{"a JPEG beyond the budget", "JPEG", ".jpg", 9000, 8000, 400, 300, false, false},
               {"a PNG beside a picture filling the budget", "PNG", ".png", 5000, 4000, 360, 1200, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ArrangePage([&] { form->ClearDocument(form); });
    form->KeptImageObjects.Clear();
    Printer().setResolution(c.dpi);
    const std::string file = Path(std::string("quarters") + c.ext);
    RunPython(Quarters(file, c.format, c.w, c.h));
    if (c.filler) {
      {
        QImage filler(7000, 6600, QImage::Format_RGB32);
        filler.fill(QColor(128, 128, 128));
        QApplication::clipboard()->setImage(filler);
      }
      Item("Paste1")->trigger();
      QApplication::processEvents();
      QApplication::clipboard()->clear();
      ASSERT_EQ(form->ImageCount, 1);
      ResizeSelected(100 - 7000, 100 - 6600);
      ASSERT_EQ(form->ImageObjectRect(0).Width(), 100);
      form->DeselectImage(form, true);
    }
    const int before = form->ImageCount;
    LoadAsObject(file);
    ASSERT_EQ(form->ImageCount, before + 1) << (rec->Texts().empty() ? "" : rec->Last().Text);
    const TRect shown = form->ImageObjectRect(before);
    ResizeSelected(450 - shown.Width(), c.shownH - shown.Height());
    const TRect r = form->ImageObjectRect(before);
    ASSERT_EQ(r.Width(), 450);
    ASSERT_EQ(r.Height(), c.shownH);
    const TGraphic* kept = form->Images[size_t(before)]->Picture.Graphic();
    ASSERT_TRUE(kept->KeptSmaller());
    const int keptW = kept->Width();
    // Beyond what the budget leaves: before, the object was left out of the print.
    ASSERT_GT(int64_t(c.w) * c.h * 4, PagePictureBytes - form->KeptPictureBytes());

    form->SetPanelText(5, "before the print");
    const std::string pdf = Path(std::string("quarters") + c.ext + ".pdf");
    PictureDialogHook = [pdf](const std::string&, const std::string&, const std::string&, int&) { return pdf; };
    rec->Clear();
    form->Print1->trigger();
    ASSERT_TRUE(FileExists(pdf));
    EXPECT_TRUE(rec->Texts().empty()) << rec->Texts()[0];

    // The object's quarters at its place on the sheet (the page from the sheet's corner).
    QProcess render;
    const QString base = QString::fromStdString(pdf) + ".render";
    render.start("/usr/bin/pdftoppm", {"-r", "150", "-png", "-singlefile", QString::fromStdString(pdf), base});
    ASSERT_TRUE(render.waitForFinished(120000));
    const QImage sheet = QImage(base + ".png").convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(sheet.isNull());
    for (int q = 0; q < 4; ++q) {
      const double x = r.Left + r.Width() * (q % 2 ? 0.75 : 0.25), y = r.Top + r.Height() * (q / 2 ? 0.75 : 0.25);
      const QRgb at = sheet.pixel(int(x * 150 / 96), int(y * 150 / 96));
      const QRgb want = QuarterColours[q];
      EXPECT_LT(std::abs(qRed(at) - qRed(want)) + std::abs(qGreen(at) - qGreen(want)) + std::abs(qBlue(at) - qBlue(want)),
                60)
          << "quarter " << q << ": " << std::hex << at;
    }
    // The picture printed: the printer's dots for the object, or as many pixels as the budget
    // holds, far more than the page keeps; the status bar says when they are fewer than the dots.
    const int dotsW = MulDiv(c.dpi, 450, 96), dotsH = MulDiv(c.dpi, c.shownH, 96);
    const std::vector<QSize> images = PdfImageSizes(pdf);
    const std::string status = form->PanelText(5).toStdString();
    if (!c.fewer) {
      EXPECT_EQ(status, "before the print");
      EXPECT_NE(std::find(images.begin(), images.end(), QSize(dotsW, dotsH)), images.end())
          << images.size() << " pictures";
      continue;
    }
    const std::string head = "The picture " + file + " is " + std::to_string(c.w) + " x " + std::to_string(c.h) +
                             " pixels: it was printed from ";
    const std::string tail = " of them, as more would take the page's pictures past 256 MB of memory.";
    ASSERT_EQ(status.rfind(head, 0), 0u) << status;
    ASSERT_GT(status.size(), head.size() + tail.size());
    ASSERT_EQ(status.substr(status.size() - tail.size()), tail) << status;
    int w = 0, h = 0;
    ASSERT_EQ(std::sscanf(status.c_str() + head.size(), "%d x %d", &w, &h), 2) << status;
    EXPECT_LT(w, dotsW);
    EXPECT_GT(w, 2 * keptW);
    EXPECT_LE(int64_t(w) * h * 4, PagePictureBytes - form->KeptPictureBytes());
    EXPECT_NE(std::find(images.begin(), images.end(), QSize(w, h)), images.end())
        << images.size() << " pictures";
  }
  PictureDialogHook = nullptr;
}

// Save Image As, and Save of an object shown larger than its picture, over a picture file with
// other names (hard links) ask the question a document's save asks before making it a file of its
// own: No and Escape write nothing and leave the object as it was; Yes writes the file under that
// name alone, the other name keeping the old picture.
TEST_F(PictureSourcesTest, SavingAPictureOverAFileWithOtherNamesAsksFirst) {
  const std::string source = Path("source.png"), target = Path("target.png"), other = Path("other.png");
  MakePicture(source, "PNG", 40, 30);
  MakePicture(target, "PNG", 20, 10);
  ASSERT_EQ(link(target.c_str(), other.c_str()), 0);
  auto links = [](const std::string& name) {
    struct stat st {};
    return stat(name.c_str(), &st) == 0 ? int(st.st_nlink) : -1;
  };
  const std::string question =
      "The File: " + target + " has other names (hard links). Saving makes it a file of its own. Overwrite?";
  LoadAsObject(source);
  ASSERT_EQ(form->ImageCount, 1);
  form->SelectedImage = 0;
  form->SelectImage(0);
  struct Door {
    const char* what;
    std::function<void()> save;
  };
  const Door doors[] = {{"Save Image As",
                         [&] {
                           AnswerPicture(target, 7);
                           Item("gifjpgemfwmf1")->trigger();
                         }},
                        {"Save of the object made larger", [&] { Item("SaveImage1")->trigger(); }}};
  for (const Door& door : doors) {
    SCOPED_TRACE(door.what);
    const std::vector<uint8_t> before = ReadWholeFile(target);
    const std::string picture = Probe(target);
    for (const int answer : {int(mrNo), EscapeAnswer}) {
      rec->Clear();
      rec->Answer(mrYes);  // "already exists. Overwrite?"
      rec->Answer(answer);
      door.save();
      EXPECT_TRUE(Said(question)) << (rec->Texts().empty() ? "" : rec->Last().Text);
      EXPECT_TRUE(ReadWholeFile(target) == before) << "written over";
      EXPECT_EQ(links(target), 2);
    }
    rec->Clear();
    rec->Answer(mrYes);
    rec->Answer(mrYes);
    door.save();
    EXPECT_TRUE(Said(question));
    EXPECT_EQ(links(target), 1);
    EXPECT_EQ(Probe(other), picture);
    EXPECT_TRUE(ReadWholeFile(other) == before) << "the other name changed";
    EXPECT_EQ(form->ImageRecs[0].Name(), target);
    if (std::string(door.what) == "Save Image As") {
      EXPECT_EQ(Probe(target), "PNG 40x30");
      // The next door: the object, now of the target, shown larger; the target linked again.
      ASSERT_EQ(std::remove(other.c_str()), 0);
      ASSERT_EQ(link(target.c_str(), other.c_str()), 0);
      ResizeSelected(40, 30);
      ASSERT_TRUE(form->Images[0]->SizeChanged());
    } else {
      EXPECT_EQ(Probe(target), "PNG 80x60");
    }
  }
}

// One file under four spellings of its name: decoded once. Load... decodes a picture once.
TEST_F(PictureSourcesTest, OneFileUnderFourSpellingsAndLoadDecodeOnce) {
  RegisterFileFormat(".KVC", "Counted bitmap", [] { return std::make_unique<TCountedBitmap>(); });
  const std::string file = Path("x.kvc");
  MakePicture(file, "BMP", 40, 30);
  const std::string folder = dir.path().toStdString();
  const std::string base = QFileInfo(dir.path()).fileName().toStdString();
  const std::string names[] = {folder + "/x.kvc", folder + "/./x.kvc", folder + "//x.kvc",
                               folder + "/../" + base + "/x.kvc"};
  CountedDecodings = 0;
  int at = 20;
  for (const std::string& name : names) {
    SelectionRect = TRect(at, 20, at + 40, 50);
    SelectionRectShown = true;
    at += 60;
    AnswerPicture(name, 1);
    rec->Answer(mrNo);   // not as an object
    rec->Answer(mrYes);  // scaled to the selection
    Item("Loadbmpjpgemf1")->trigger();
  }
  ASSERT_EQ(form->PictureCount, 4);
  form->RefreshAllImages(form, false);
  EXPECT_EQ(CountedDecodings, 1);
  EXPECT_EQ(form->KeptPictureCount(), 1u);
  UnregisterFileFormat(".KVC");
}

// Load... as object of a picture far larger than the page: the first load already keeps no more
// than the object's drawn size wants (the size is known from the file's header), so the loads
// after it decode nothing again: their objects share the first one's pixels.
TEST_F(PictureSourcesTest, TheFirstLoadAsObjectKeepsThePictureAtItsDrawnSize) {
  const struct {
    const char *format, *ext;
  } cases[] = {{"PNG", ".png"}, {"BMP", ".bmp"}, {"GIF", ".gif"}, {"JPEG", ".jpg"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    ArrangePage([&] { form->ClearDocument(form); });
    form->KeptImageObjects.Clear();
    const std::string file = Path(std::string("large") + c.ext);
    RunPython("from PIL import Image\nImage.radial_gradient('L').resize((2400,1800)).convert('RGB').save('" + file +
              "','" + c.format + "')");
    for (int load = 0; load < 3; ++load) {
      LoadAsObject(file);
      ASSERT_EQ(form->ImageCount, load + 1) << (rec->Texts().empty() ? "" : rec->Last().Text);
      const TRect r = form->ImageObjectRect(load);
      ASSERT_LT(r.Width(), 2400) << "fitted to the page";
      const TGraphic* g = form->Images[size_t(load)]->Picture.Graphic();
      EXPECT_TRUE(g->KeptSmaller());
      EXPECT_LE(int64_t(g->Width()) * g->Height(), DrawnScale * r.Width() * r.Height()) << "load " << load;
      EXPECT_EQ(PixelStore(g), PixelStore(form->Images[0]->Picture.Graphic())) << "load " << load;
    }
  }
}

// Copies of a GIF object pasted as objects are saved each with a side file of its own, all of the
// same bytes: opened again, the files share one decoding (one kept picture, counted once).
TEST_F(PictureSourcesTest, PastedCopiesOfAnObjectShareOneDecodingWhenOpenedAgain) {
  const std::string file = Path("photo.gif");
  RunPython("from PIL import Image\nImage.radial_gradient('L').resize((300,200)).convert('RGB').save('" + file + "')");
  LoadAsObject(file);
  ASSERT_EQ(form->ImageCount, 1);
  Item("CopyImage1")->trigger();  // the object's popup: Copy
  const int pasted = 4;
  for (int i = 0; i < pasted; ++i) Item("Paste1")->trigger();
  ASSERT_EQ(form->ImageCount, 1 + pasted);
  const std::string doc = Path("pasted.zqv");
  DocumentDialogHook = [doc](const std::string&, const std::string&) { return doc; };
  form->_SaveAs->trigger();
  form->New1->trigger();
  form->KeptImageObjects.Clear();
  form->_Open->trigger();
  ASSERT_EQ(form->ImageCount, 1 + pasted);
  form->RefreshAllImages(form, false);
  std::set<std::string> sideFiles;
  for (int i = 1; i <= pasted; ++i) {
    sideFiles.insert(form->ImageRecs[size_t(i)].Name());
    EXPECT_EQ(PixelStore(form->Images[size_t(i)]->Picture.Graphic()), PixelStore(form->Images[1]->Picture.Graphic()))
        << i;
  }
  EXPECT_EQ(sideFiles.size(), size_t(pasted)) << "a side file each";
  int kept = 0;
  form->KeptImageObjects.Visit([&](const std::string&, const TGraphic* g) { kept += g ? 1 : 0; });
  EXPECT_EQ(kept, 1 + pasted);
  // Counted once: the GIF's decoding and one bitmap of 300 x 200 (less than two).
  EXPECT_LT(form->KeptPictureBytes(), PictureBytes(form->Images[0]->Picture.Graphic()) + 2 * 300 * 200 * 4);
}

// With Transparent Images on, an object pasted over a picture and framed (as a paste leaves it)
// shows the picture through its transparent pixels, as it does once it is composed into the page.
TEST_F(PictureSourcesTest, AFramedTransparentObjectShowsThePageBeneathIt) {
  const std::string green = Path("green.png");
  RunPython("from PIL import Image\nim=Image.new('RGB',(300,300),(0,255,0))\nim.putpixel((0,299),(255,255,255))\n"
            "im.save('" + green + "')");
  form->TransparentImages1->trigger();
  ASSERT_TRUE(form->TransparentOption());
  SelectionRect = TRect(0, 0, 600, 500);
  SelectionRectShown = true;
  AnswerPicture(green, 1);
  rec->Answer(mrNo);   // not as an object
  rec->Answer(mrYes);  // scaled to the selection
  Item("Loadbmpjpgemf1")->trigger();
  ASSERT_EQ(form->PictureCount, 1);
  // A black picture: its corner pixel, black, is its transparent colour.
  QImage black(120, 90, QImage::Format_RGB32);
  black.fill(Qt::black);
  QApplication::clipboard()->setImage(black);
  Item("Paste1")->trigger();
  ASSERT_EQ(form->ImageCount, 1);
  ASSERT_EQ(form->FramedImage, 0);
  const TRect r = form->ImageObjectRect(0);
  ASSERT_TRUE(TRect(0, 0, 600, 500).Contains(r.TopLeft()) && r.Right <= 600 && r.Bottom <= 500);
  form->repaint();
  const QImage framed = form->Images[0]->grab().toImage();
  EXPECT_EQ(QColor(framed.pixel(60, 45)).name(), "#00ff00") << "framed";
  form->DeselectImage(form, true);
  form->RefreshAllImages(form, false);
  EXPECT_EQ(QColor(form->MainImage->Bitmap().Image().pixel(r.Left + 60, r.Top + 45)).name(), "#00ff00") << "composed";
}

// Save All As Graphic right after Load... as object: the framed object is in the written page.
TEST_F(PictureSourcesTest, SaveAllAsGraphicHoldsTheObjectJustLoaded) {
  const std::string file = Path("red.png");
  RunPython("from PIL import Image\nImage.new('RGB',(60,40),(255,0,0)).save('" + file + "')");
  LoadAsObject(file);
  ASSERT_EQ(form->ImageCount, 1) << (rec->Texts().empty() ? "" : rec->Last().Text);
  ASSERT_EQ(form->FramedImage, 0);
  const TRect r = form->ImageObjectRect(0);
  const std::string page = Path("page.bmp");
  AnswerPicture(page, 1);
  form->SaveAllAsbmp1->trigger();
  ASSERT_TRUE(FileExists(page));
  EXPECT_EQ(RunPython("from PIL import Image\nprint(*Image.open('" + page + "').convert('RGB').getpixel((" +
                      std::to_string(r.Left + 30) + "," + std::to_string(r.Top + 20) + ")))"),
            "255 0 0");
}

// A picture name holding a NUL byte is no name: said so, with the whole name, and nothing is
// placed; a shapes file whose header says it holds no figures is said to, and the page stays
// unmarked.
TEST_F(PictureSourcesTest, ANameWithANulByteAndAShapesFileWithoutFiguresAreRefused) {
  const std::string sound = Path("sound.wav");
  RunPython("open('" + sound + "','wb').write(b'RIFF'+bytes(40))");
  const std::string name = sound + std::string(1, '\0') + ".png";
  for (const bool object : {false, true}) {
    SCOPED_TRACE(object ? "object" : "picture");
    SelectionRect = TRect(20, 20, 60, 60);
    AnswerPicture(name, 1);
    rec->Clear();
    rec->Answer(object ? mrYes : mrNo);
    rec->Answer(mrYes);
    Item("Loadbmpjpgemf1")->trigger();
    EXPECT_TRUE(Said("Sorry, picture failed to load: " + sound + "\\0.png\rInvalid file name."))
        << (rec->Texts().empty() ? "" : rec->Last().Text);
    EXPECT_EQ(form->PictureCount, 0);
    EXPECT_EQ(form->ImageCount, 0);
  }

  const std::string shapes = Path("none.zqs");
  {
    TMemoryStream s;
    TShapesHeader h;
    h.FigureCount = 0;
    WriteShapesHeader(s, h);
    s.SaveToFile(shapes);
  }
  form->Modified = false;
  form->FileModified = false;
  DocumentDialogHook = [shapes](const std::string&, const std::string&) { return shapes; };
  rec->Clear();
  Item("LoadShapes1")->trigger();
  EXPECT_TRUE(Said("The shapes file " + shapes + " holds no shapes. No shapes were loaded from it."))
      << (rec->Texts().empty() ? "" : rec->Last().Text);
  EXPECT_FALSE(form->Modified);
  EXPECT_FALSE(form->FileModified);
}

// A thumbnail object of each format, after each object step and its Undo, is still the picture
// kept smaller: printed, it gives the picture at its own size, and Save Image As over its own file
// (answered Yes) writes the picture at its own size, as PIL and pdfimages read them. The copies the
// steps keep for their Undo carry what the picture is. The formats are taken in FormatParts tests,
// every FormatParts-th format from the test's own number on, which run side by side.
constexpr int FormatParts = 5;
struct PictureSourcesFormats : PictureSourcesTest, ::testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(Parts, PictureSourcesFormats, ::testing::Range(0, FormatParts));

TEST_P(PictureSourcesFormats, EveryObjectStepAndItsUndoLeaveTheObjectThePictureKeptSmaller) {
  const SavedFormat formats[] = {{"PNG", "PNG", ".png", 7, 0.01},
                                 {"JPEG", "JPEG", ".jpg", 4, 12},
                                 {"BMP", "BMP", ".bmp", 3, 0.01},
                                 {"GIF", "GIF", ".gif", 6, 0.01},
                                 {"metafile", "EMF", ".emf", 1, 0}};
  std::string file;
  const std::string other = Path("other.png");
  RunPython("from PIL import Image\nImage.new('RGB',(30,20),(0,160,0)).save('" + other + "')");
  const struct {
    const char* what;
    std::function<void()> act;
  } steps[] = {
      {"a drag by the mouse", [&] { DragImageFrame(form, QPoint(50, 37), QPoint(30, 20)); }},
      {"a quarter turn", [&] { Item("N901")->trigger(); }},
      {"Grey Scale", [&] { Item("GreyScale1")->trigger(); }},
      {"256 Colours", [&] { Item("N256Colors1")->trigger(); }},
      {"a resampling", [&] { Item("Mitchell1")->trigger(); }},
      {"Delete", [&] { Item("DeleteImage1")->trigger(); }},
      {"Cut", [&] { Item("CutImage1")->trigger(); }},
      // Another object first (a step of its own, not taken back), over which the picture comes.
      {"Bring to Front",
       [&] {
         ASSERT_TRUE(form->LoadImageObject(other, TPoint(120, 90)));
         form->DeselectImage(form, true);
         form->SelectedImage = 0;
         form->SelectImage(0);
         ASSERT_EQ(form->ImageRecs[0].Name(), file);
         Item("BringtoFront2")->trigger();
         ASSERT_EQ(form->ImageRecs[1].Name(), file);
       }},
  };
  PageSetupDialog->SetPageStyle(1);
  PageSetupDialog->SetUpPage(nullptr, false, 1);
  Printer().setPageSize(QPageSize(QPageSize::A4));
  Printer().setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
  for (size_t k = 0; k < std::size(formats); ++k) {
    if (int(k % FormatParts) != GetParam()) continue;
    const SavedFormat& f = formats[k];
    const bool metafile = std::string(f.format) == "EMF";
    file = Path(std::string("photo") + f.ext);
    const std::string original = Path("original.png");
    for (const auto& s : steps) {
      SCOPED_TRACE(std::string(f.label) + ", " + s.what);
      ArrangePage([&] { form->ClearDocument(form); });
      if (metafile) {
        TMetafile m;
        {
          TMetafileCanvas c(m, 400, 300);
          c.Brush.Color = clRed;
          c.FillRect(TRect(0, 0, 400, 300));
          c.Brush.Color = clBlue;
          c.FillRect(TRect(40, 30, 200, 150));
        }
        m.SaveToFile(file);
      } else {
        MakePicture(file, f.format, 400, 300);
        QFile::remove(QString::fromStdString(original));
        RunPython("from PIL import Image\nImage.open('" + file + "').convert('RGB').save('" + original + "')");
      }
      const std::string size = Probe(file);
      ThumbnailObject(file, 100, 75);
      // Kept smaller, and knowing it.
      int at = 0;  // the object of the picture
      const auto expectKeptSmaller = [&] {
        if (metafile) return;
        const TGraphic* g = form->Images[size_t(at)]->Picture.Graphic();
        ASSERT_NE(g, nullptr);
        EXPECT_TRUE(g->KeptSmaller());
        EXPECT_EQ(QSize(g->FileWidth, g->FileHeight), QSize(400, 300));
        EXPECT_LT(g->Width(), 400);
      };
      expectKeptSmaller();
      const int before = form->UndoState.UndoKindCount;
      rec->Clear();
      rec->Answer(mrNo);  // the file stays where a deletion asks
      s.act();
      QApplication::processEvents();
      if (form->UndoState.UndoKindCount > before) {
        form->tbText->SetDown(true);
        form->tbTextClick(form->tbText);
        form->tbUndo->click();
        QApplication::processEvents();
      }
      at = -1;
      for (int i = 0; i < form->ImageCount; ++i)
        if (form->ImageRecs[size_t(i)].Name() == file) at = i;
      ASSERT_GE(at, 0) << "the object is back";
      form->SelectedImage = at;
      expectKeptSmaller();

      const std::string pdf = Path("page.pdf");
      QFile::remove(QString::fromStdString(pdf));
      PictureDialogHook = [pdf](const std::string&, const std::string&, const std::string&, int&) { return pdf; };
      rec->Clear();
      form->Print1->trigger();
      ASSERT_TRUE(FileExists(pdf));
      if (!metafile) {
        QProcess p;
        p.start("/usr/bin/pdfimages", {"-list", QString::fromStdString(pdf)});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QStringList lines = QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        std::set<std::string> printed;
        for (int i = 2; i < lines.size(); ++i)
          if (const QStringList row = lines[i].split(' ', Qt::SkipEmptyParts); row.size() > 4)
            printed.insert((row[3] + "x" + row[4]).toStdString());
        EXPECT_TRUE(printed.count("400x300")) << "printed: " << (printed.empty() ? "nothing" : *printed.begin());
      }

      AnswerPicture(file, f.filter);
      rec->Clear();
      rec->Answer(mrYes);
      Item("gifjpgemfwmf1")->trigger();
      EXPECT_TRUE(Said("The File: " + file + " already exists. Overwrite?"));
      EXPECT_EQ(Probe(file), size);
      if (!metafile) {
        EXPECT_EQ(size, std::string(f.format) + " 400x300");
        EXPECT_LT(MeanDifference(file, original), f.most);
      }
    }
  }
}

// Save Image As of every source format to every format writes the picture's own pixels and only
// the transparency the picture had of its own, with Transparent Images on and off: the colour of
// the bottom-left pixel (which the page leaves out with the option on) stays, a PNG of its own tRNS
// colour and a GIF of its own transparent index keep them (in a PNG or a GIF), and no other picture
// gains either. The object is then linked to the written file, and the page still draws it as the
// option says. PIL reads the pixels and the transparency, pngcheck the chunks.
//
// The source formats are taken in FormatParts tests, as above.
TEST_P(PictureSourcesFormats, SaveImageAsOfEveryFormatWritesOnlyThePicturesOwnTransparency) {
  // Left half red (the bottom-left colour), right half blue; "own" pictures mark the blue theirs.
  const std::string make =
      "from PIL import Image\nim=Image.new('RGB',(80,60),(200,30,40))\nim.paste((20,90,220),(40,0,80,60))\n";
  const struct {
    SavedFormat format;
    bool own;  // holds the blue as its own transparency
    const char* save;
  } sources[] = {
      {{"PNG", "PNG", ".png", 7, 0}, false, "im.save(F)"},
      {{"PNG of its own tRNS", "PNG", ".png", 7, 0}, true, "im.save(F,transparency=(20,90,220))"},
      {{"BMP", "BMP", ".bmp", 3, 0}, false, "im.save(F)"},
      {{"JPEG", "JPEG", ".jpg", 4, 3}, false, "im.save(F,quality=95)"},
      {{"GIF", "GIF", ".gif", 6, 0}, false, "im.quantize(2).save(F)"},
      {{"GIF of its own transparent index", "GIF", ".gif", 6, 0}, true,
       "p=im.quantize(2)\nt=[i for i,c in enumerate(zip(*[iter(p.getpalette())]*3)) if c==(20,90,220)][0]\n"
       "p.save(F,transparency=t)"},
  };
  const SavedFormat targets[] = {{"BMP", "BMP", ".bmp", 3, 0},
                                 {"JPEG", "JPEG", ".jpg", 4, 3},
                                 {"PNG", "PNG", ".png", 7, 0},
                                 {"GIF", "GIF", ".gif", 6, 0}};
  // What the file holds of transparency, as PIL and pngcheck read it: "none", or the colour made
  // transparent.
  const auto transparency = [&](const std::string& file) {
    return RunPython(
        "from PIL import Image\nimport subprocess\nim=Image.open('" + file +
        "')\nt=im.info.get('transparency')\n"
        "if im.format=='PNG':\n"
        " chunks=subprocess.run(['/usr/bin/pngcheck','-v','" + file +
        "'],capture_output=True,text=True).stdout\n"
        " assert ('chunk tRNS' in chunks)==(t is not None), chunks\n"
        "if isinstance(t,int) and im.mode=='P': t=tuple(im.getpalette()[3*t:3*t+3])\n"
        "print('none' if t is None else t, im.mode)");
  };
  const QRgb red = qRgb(200, 30, 40), blue = qRgb(20, 90, 220);
  const auto near = [](QRgb p, QRgb c, int most) {
    return std::abs(qRed(p) - qRed(c)) <= most && std::abs(qGreen(p) - qGreen(c)) <= most &&
           std::abs(qBlue(p) - qBlue(c)) <= most;
  };
  for (size_t k = 0; k < std::size(sources); ++k) {
    if (int(k % FormatParts) != GetParam()) continue;
    const auto& s = sources[k];
    const std::string source = Path(std::string("halves") + s.format.ext);
    QFile::remove(QString::fromStdString(source));
    RunPython(make + "F='" + source + "'\n" + s.save);
    for (const auto& t : targets)
      for (const bool option : {true, false}) {
        SCOPED_TRACE(std::string(s.format.label) + " to " + t.label + (option ? ", Transparent Images on" : ", off"));
        ArrangePage([&] { form->ClearDocument(form); });
        form->TransparentImages1->setChecked(option);
        ASSERT_TRUE(form->LoadImageObject(source, TPoint(100, 80)));
        ASSERT_EQ(form->Images[0]->Picture.Graphic()->Transparent, option);
        const std::string out = Path(std::string("saved") + t.ext);
        QFile::remove(QString::fromStdString(out));
        AnswerPicture(out, t.filter);
        rec->Clear();
        Item("gifjpgemfwmf1")->trigger();
        ASSERT_TRUE(FileExists(out));
        const double most = s.format.most + t.most;
        const bool keeps = s.own && (std::string(t.format) == "PNG" || std::string(t.format) == "GIF");
        // A GIF's transparent pixels, written where nothing is transparent, show the white the
        // page shows under them.
        const bool whiteUnder = s.own && std::string(s.format.format) == "GIF" && !keeps;
        if (!whiteUnder) {
          EXPECT_LE(MeanDifference(out, source), most);
        }
        EXPECT_EQ(RunPython("from PIL import Image\nim=Image.open('" + out +
                            "').convert('RGB')\nprint(*(max(abs(a-b) for a,b in zip(im.getpixel((x,y)),c))<12 "
                            "for x,y,c in ((0,59,(200,30,40)),(10,10,(200,30,40)),(30,30,(200,30,40)),(60,30," +
                            (whiteUnder ? "(255,255,255)" : "(20,90,220)") + "))))"),
                  "True True True True");
        const std::string held = transparency(out);
        EXPECT_EQ(held.substr(0, held.rfind(' ')), keeps ? "(20, 90, 220)" : "none") << held;
        EXPECT_EQ(form->ImageRecs[0].Name(), out);
        // The page draws the object of the written file as the option says: with it on, the
        // bottom-left colour of a picture without transparency of its own is left out; a picture's
        // own transparent colour is left out whatever the option (a GIF draws only its own
        // transparency).
        const bool gif = std::string(t.format) == "GIF";
        if (s.format.most > 0 || t.most > 0 || whiteUnder || (gif && (!keeps || !option))) continue;
        const TRect r = form->ImageObjectRect(0);
        form->DeselectImage(form, true);
        form->RefreshAllImages(form, false);
        const QImage page = form->MainImage->Bitmap().Image();
        const QRgb left = page.pixel(r.Left + 10, r.Top + 30), right = page.pixel(r.Left + 60, r.Top + 30);
        const bool leftOut = option && !keeps, rightOut = keeps;
        EXPECT_NE(near(left, red, 12), leftOut) << QColor(left).name().toStdString();
        EXPECT_NE(near(right, blue, 12), rightOut) << QColor(right).name().toStdString();
      }
  }
}

// A GIF object kept smaller, moved by the arrow keys, is not read again: its file is opened at
// most once for all the steps (counted by the system's notices of the file's opening, read after
// each step: two notices alike that wait unread are one).
TEST_F(PictureSourcesTest, AGifObjectMovedByTheArrowKeysIsNotReadAgain) {
  const std::string file = Path("photo.gif");
  MakePicture(file, "GIF", 400, 300);
  ThumbnailObject(file, 50, 38);
  ExpectThumbnail(form, 400, 300);
  ASSERT_NE(form->aDrag, nullptr);
  const int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, file.c_str(), IN_OPEN), 0);
  const auto opened = [watch] {
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
      for (char* at = buffer; at < buffer + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
        ++opens;
    return opens;
  };
  const TRect start = form->ImageObjectRect(0);
  int opens = 0;
  for (int i = 0; i < 10; ++i) {
    uint16_t key = vk::Right;
    form->FormKeyDown(form, key, 0);
    key = vk::Right;
    form->FormKeyUp(form, key, 0);
    QApplication::processEvents();
    opens += opened();
  }
  EXPECT_EQ(form->ImageObjectRect(0).Left, start.Left + 10);
  EXPECT_LE(opens, 1);
  ExpectThumbnail(form, 400, 300);
  // The count sees an opening.
  QFile probe(QString::fromStdString(file));
  ASSERT_TRUE(probe.open(QIODevice::ReadOnly));
  probe.close();
  EXPECT_EQ(opened(), 1);
  close(watch);
}

}  // namespace
