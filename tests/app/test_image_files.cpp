// What the page writes and reads for its pictures and image objects, through the commands the user
// gives: an object saved in its own file's format, deleted and given back by Undo, side files that
// name their format, missing files offered to be found when a document opens, damaged pictures
// refused when they are loaded, typed extensions kept by the save dialogs, plain-text files read
// and written as text. Every written file is read back by an independent reader (Python's PIL).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>

#include "app/hostile_pictures.h"
#include "app/main_window_fixture.h"
#include "app/image_object_fixture.h"
#include "app/text_window_fixture.h"
#include "codecs/compress.h"
#include "page/document_format.h"
#include "cad/engine.h"
#include "dialogs/jpeg_quality_dialog.h"
#include "helpers/drag_frame_geometry.h"
#include "helpers/drag_rect.h"
#include "helpers/page_surface.h"
#include "helpers/speed_button.h"
#include "helpers/zqv_gif.h"
#include "platform/bitmap.h"
#include "platform/metafile.h"
#include "platform/streams.h"
#include "text/page_geometry.h"

namespace {

struct ImageFilesTest : ImageObjectWindowTest {
  // "FORMAT WxH" as PIL reads the file.
  std::string Probe(const std::string& file) {
    return RunPython("from PIL import Image\nim=Image.open('" + file + "')\nprint(im.format, '%dx%d' % im.size)");
  }
  // A w x h picture in a PIL format: a colour that changes over the picture, or one colour.
  void MakePicture(const std::string& file, const std::string& format, int w, int h, bool plain = false) {
    const std::string fill = plain ? "  im.putpixel((x,y),(200,220,240))\n"
                                   : "  im.putpixel((x,y),((x*53+y*17)%256,(x*29+y*91)%256,(x*7+y*131)%256))\n";
    RunPython("from PIL import Image\nim=Image.new('RGB',(" + std::to_string(w) + "," + std::to_string(h) +
              "))\nfor y in range(im.height):\n for x in range(im.width):\n" + fill + "im.save('" + file + "','" +
              format + "')");
  }
  std::string Bytes(const std::string& file) {
    QFile f(QString::fromStdString(file));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
  }
  bool SaidAnywhere(const std::string& part) {
    for (const std::string& t : rec->Texts())
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
};

TEST_F(ImageFilesTest, AResizedObjectSavedOverItsFileKeepsTheFilesFormatAtTheShownSize) {
  const struct {
    const char* ext;
    const char* format;
  } cases[] = {{".jpg", "JPEG"}, {".png", "PNG"}, {".bmp", "BMP"}};
  ASSERT_NE(JpegImageQuality1, nullptr);
  JpegImageQuality1->JPegQ->SetValue(20);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    ArrangePage([&] { form->ClearDocument(form); });
    const std::string file = Path(std::string("photo") + c.ext);
    MakePicture(file, c.format, 40, 30);
    ASSERT_TRUE(form->LoadImageObject(file, TPoint(100, 80)));
    ResizeSelected(40, 30);
    ASSERT_EQ(form->ImageObjectRect(0), TRect(100, 80, 180, 140));
    rec->Clear();
    rec->Answer(mrYes);  // overwrite
    Item("SaveImage1")->trigger();
    EXPECT_TRUE(Said("The File: " + file + " already exists. Overwrite?"));
    EXPECT_EQ(Probe(file), std::string(c.format) + " 80x60");
    if (std::string(c.format) == "JPEG") {
      // Written at the JPEG quality the user set (20: the first luminance divisor is 16 x 250 %).
      EXPECT_EQ(RunPython("from PIL import Image\nprint(Image.open('" + file + "').quantization[0][0])"), "40");
    }
    // The file still opens as an object of its own kind.
    EXPECT_TRUE(form->LoadImageObject(file, TPoint(300, 300)));
    // Nothing but the picture is left in the folder (the new file was renamed over the old one).
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left.filter(QString::fromStdString(std::string("photo") + c.ext)).size(), 1)
        << left.join(",").toStdString();
  }
}

TEST_F(ImageFilesTest, UndoLastGivesBackADeletedObjectAndNothingElse) {
  const std::string png = Path("kept.png");
  MakePicture(png, "PNG", 20, 10);
  // With the text tool down a typed line is older than the deletion.
  Type("first line");
  const std::string text = Cells(1, 10);
  ASSERT_TRUE(form->LoadImageObject(png, TPoint(200, 120)));
  const TImageObjectRec before = form->ImageRecs[0];
  rec->Answer(IDNO);  // keep the disk file
  Item("DeleteImage1")->trigger();
  ASSERT_EQ(form->ImageCount, 0);
  form->UndoLast1->trigger();
  ASSERT_EQ(form->ImageCount, 1);
  EXPECT_EQ(form->ImageRecs[0].Name(), png);
  EXPECT_EQ(form->ImageRecs[0].Rect, before.Rect);
  ASSERT_NE(form->Images[0], nullptr);
  ASSERT_NE(form->Images[0]->Picture.Graphic(), nullptr);
  EXPECT_EQ(form->Images[0]->Picture.Graphic()->Width(), 20);
  EXPECT_EQ(Cells(1, 10), text) << "the typed line stays";

  // With a drawing tool down, a figure drawn before the deletion stays too.
  form->tbDraw->SetDown(true);
  form->tbDraw->click();
  DragOnPage(form, 100, 300, 400);
  const int figures = Figures->Count();
  ASSERT_GE(figures, 1);
  form->SelectedImage = 0;
  form->SelectImage(0);
  rec->Answer(IDNO);
  Item("DeleteImage1")->trigger();
  ASSERT_EQ(form->ImageCount, 0);
  form->UndoLast1->trigger();
  EXPECT_EQ(form->ImageCount, 1);
  EXPECT_EQ(Figures->Count(), figures);
  // The next undo takes back the figure.
  form->UndoLast1->trigger();
  EXPECT_EQ(Figures->Count(), figures - 1);
  EXPECT_EQ(form->ImageCount, 1);
}

// Yes to deleting a deleted object's disk file deletes it only when no saved page names it any
// more: the save that writes the page without the object deletes it. A page left unsaved, an undo
// that gives the object back, or a save under another name (the document asked about still names
// the file) keep it; the question says so.
TEST_F(ImageFilesTest, ADeletedObjectsFileGoesOnlyWithTheSaveThatNoLongerNamesIt) {
  const std::string png = Path("photo.png"), doc = Path("page.zqv"), other = Path("other.zqv");
  MakePicture(png, "PNG", 20, 10);
  const auto namesOnDisk = [](const std::string& document) {
    TCompress compress;
    auto d = std::make_unique<TDocument>();
    EXPECT_EQ(ReadDocumentBytes(ReadWholeFile(document), compress, *d).Status, TDocReadStatus::Ok);
    std::vector<std::string> names;
    for (int i = 0; i < d->ImageCount; ++i) names.push_back(d->ImageRecs[size_t(i)].Name());
    return names;
  };
  std::string answer;
  DocumentDialogHook = [&](const std::string&, const std::string&) { return answer; };
  const auto open = [&](const std::string& name) {
    answer = name;
    form->_Open->trigger();
    ASSERT_EQ(form->DocFileName, name);
    ASSERT_EQ(form->ImageCount, 1);
    form->SelectedImage = 0;
    form->SelectImage(0);
  };
  // Deletes the object, answering Yes about its file.
  const auto deleteWithItsFile = [&] {
    rec->Clear();
    rec->Answer(IDYES);
    Item("DeleteImage1")->trigger();
    ASSERT_EQ(form->ImageCount, 0);
    ASSERT_EQ(rec->Texts().size(), 1u);
    EXPECT_NE(rec->Texts()[0].find("The file is deleted when the page is next saved without the image. If the page "
                                   "is not saved, or the deletion is undone, the file stays."),
              std::string::npos)
        << rec->Texts()[0];
  };
  ASSERT_TRUE(form->LoadImageObject(png, TPoint(200, 120)));
  answer = doc;
  form->_SaveAs->trigger();
  ASSERT_EQ(namesOnDisk(doc), std::vector<std::string>{png});
  // Not saved: File > New, No to saving the page.
  deleteWithItsFile();
  EXPECT_TRUE(FileExists(png)) << "the saved page still names it";
  rec->Answer(mrNo);
  form->New1->trigger();
  EXPECT_TRUE(FileExists(png));
  // Undone, then saved: the page names the file again.
  open(doc);
  deleteWithItsFile();
  form->UndoLast1->trigger();
  ASSERT_EQ(form->ImageCount, 1);
  form->_Save->trigger();
  EXPECT_TRUE(FileExists(png));
  EXPECT_EQ(namesOnDisk(doc), std::vector<std::string>{png});
  // Saved under another name: the document asked about still names the file.
  form->SelectedImage = 0;
  form->SelectImage(0);
  deleteWithItsFile();
  answer = other;
  form->_SaveAs->trigger();
  ASSERT_EQ(form->DocFileName, other);
  EXPECT_TRUE(FileExists(png));
  EXPECT_TRUE(namesOnDisk(other).empty());
  // Saved over the document that named it: the file goes with that save.
  open(doc);
  deleteWithItsFile();
  EXPECT_TRUE(FileExists(png));
  form->_Save->trigger();
  EXPECT_FALSE(form->Modified);
  EXPECT_TRUE(namesOnDisk(doc).empty());
  EXPECT_FALSE(FileExists(png));
}

TEST_F(ImageFilesTest, ATextFileOpensThroughThePlainTextInsertionAndSavesItsTabsAsTabs) {
  std::string longLine;
  for (int i = 0; i < 60; ++i) longLine += "word" + std::to_string(i) + " ";
  const std::string file = Path("notes.txt");
  const std::string content = longLine + "\r\na\tb\r\n";
  WriteFileAtomically(file, content.data(), content.size());
  DocumentDialogHook = [&](const std::string&, const std::string&) { return file; };
  form->Modified = form->FileModified = false;
  rec->Clear();
  form->_Open->trigger();
  // The long line is wrapped at the right margin.
  int lineEnds = 0, tabs = 0, beyond = 0;
  const int last = form->LastTextCell();
  for (int i = 1; i <= last; ++i) {
    const uint8_t c = form->CharCodes[size_t(i)];
    if (c == 0) ++lineEnds;
    if (c == 185 && form->CharFonts[size_t(i)]->Name == "ZQVSerif") ++tabs;
    if (c >= 32 && form->CharPositions[size_t(i)].X >= rMargin) ++beyond;
  }
  EXPECT_GE(lineEnds, 3) << "the long line takes more than one page line";
  EXPECT_EQ(beyond, 0);
  EXPECT_EQ(tabs, 1) << "the tab is a tab cell";
  // Saved as text: the tab cell is a tab again, and every word is there in order.
  const std::string out = Path("out.txt");
  DocumentDialogHook = [&](const std::string&, const std::string&) { return out; };
  form->_SaveAs->trigger();
  const std::string saved = Bytes(out);
  EXPECT_NE(saved.find("\r\na\tb"), std::string::npos) << saved;
  EXPECT_EQ(saved.substr(saved.size() - 2), "\r\n");
  EXPECT_EQ(saved.find("\xC2\xB9"), std::string::npos);
  size_t at = 0;
  for (int i = 0; i < 60; ++i) {
    at = saved.find("word" + std::to_string(i) + " ", at);
    ASSERT_NE(at, std::string::npos) << i;
  }

  // A file longer than the page asks whether to stop at the bottom margin.
  std::string many;
  for (int i = 0; i < 300; ++i) many += "line " + std::to_string(i) + "\r\n";
  const std::string tall = Path("tall.txt");
  WriteFileAtomically(tall, many.data(), many.size());
  DocumentDialogHook = [&](const std::string&, const std::string&) { return tall; };
  form->Modified = form->FileModified = false;
  rec->Clear();
  rec->Answer(mrYes);  // stop at the bottom margin
  form->_Open->trigger();
  EXPECT_TRUE(Said("Text goes beyond bottom margin. Stop at bottom margin?"));
  int lines = 0;
  for (int i = 1; i <= form->LastTextCell(); ++i) lines += form->CharCodes[size_t(i)] == 0;
  EXPECT_LT(lines, 300);
}

// A text file holds the characters the user sees: the symbol fonts' glyphs as their Unicode
// characters (not the bytes' Windows-1252 letters, and "not equal" not as a tab), and a text file
// of such characters opens onto the symbol font cells that draw them; saved again, it holds them.
TEST_F(ImageFilesTest, SymbolCharactersLeaveAndEnterThroughTextFiles) {
  Type("abc=x");
  const uint8_t symbolCodes[] = {'a', 0xB9, 0xDE};  // alpha, not equal, double arrow
  for (int i = 1; i <= 3; ++i) {
    form->CharFonts[size_t(i)]->Name = "Symbol";
    form->CharFonts[size_t(i)]->Charset = SYMBOL_CHARSET;
    form->CharCodes[size_t(i)] = symbolCodes[i - 1];
  }
  const std::string out = Path("symbols.txt");
  DocumentDialogHook = [&](const std::string&, const std::string&) { return out; };
  form->_SaveAs->trigger();
  const std::string expected = "\xCE\xB1\xE2\x89\xA0\xE2\x87\x92=x\r\n";
  EXPECT_EQ(Bytes(out), expected);
  EXPECT_EQ(RunPython("print([hex(ord(c)) for c in open('" + out + "', encoding='utf-8', newline='').read()])"),
            "['0x3b1', '0x2260', '0x21d2', '0x3d', '0x78', '0xd', '0xa']");

  // Opened again: the same cells, and saved again the same file.
  DocumentDialogHook = [&](const std::string&, const std::string&) { return out; };
  form->Modified = form->FileModified = false;
  rec->Clear();
  form->_Open->trigger();
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(form->CharFonts[size_t(1 + k)]->Name, "Symbol") << k;
    EXPECT_EQ(int(form->CharCodes[size_t(1 + k)]), int(symbolCodes[k])) << k;
  }
  EXPECT_EQ(Cells(4, 5), "=x");
  const std::string again = Path("again.txt");
  DocumentDialogHook = [&](const std::string&, const std::string&) { return again; };
  form->_SaveAs->trigger();
  // (The text insertion gives each line a space at its end.)
  EXPECT_EQ(Bytes(again).rfind("\xCE\xB1\xE2\x89\xA0\xE2\x87\x92=x", 0), 0u) << Bytes(again);
  EXPECT_TRUE(rec->Texts().empty());
}

TEST_F(ImageFilesTest, SideFilesOfObjectsNameTheFormatTheyHold) {
  // An old-style metafile object, a GIF object and an enhanced metafile made from a selection,
  // none with a file of its own.
  const std::string wmf = Path("shape.wmf");
  {
    TMetafile m;
    {
      TMetafileCanvas c(m, 50, 40, 96);
      c.Brush.Color = clRed;
      c.Rectangle(5, 5, 45, 35);
      c.Finish();
    }
    m.Enhanced = false;
    m.SaveToFile(wmf);
  }
  ASSERT_TRUE(form->LoadImageObject(wmf, TPoint(40, 40)));
  const std::string gif = Path("anim.gif");
  MakePicture(gif, "GIF", 12, 9);
  const bool gifObject = form->LoadImageObject(gif, TPoint(200, 40));
  ASSERT_EQ(gifObject, GifLzwAllowed());
  form->DeselectImage(form, true);
  for (int i = 0; i < form->ImageCount; ++i) form->ImageRecs[size_t(i)].SetName("");
  SelectionRect = TRect(300, 300, 360, 340);
  form->ConverttoImageObject1Click(form);
  form->DeselectImage(form, true);
  const std::string doc = Path("doc.zqv");
  DocumentDialogHook = [&](const std::string&, const std::string&) { return doc; };
  form->_SaveAs->trigger();
  ASSERT_TRUE(FileExists(doc));
  std::vector<std::string> names;
  for (int i = 0; i < form->ImageCount; ++i) names.push_back(form->ImageRecs[size_t(i)].Name());
  ASSERT_EQ(names.size(), gifObject ? 3u : 2u);
  EXPECT_EQ(names[0], Path("docI.wmf"));
  const std::string w = Bytes(names[0]);
  EXPECT_TRUE(w.rfind("\xD7\xCD\xC6\x9A", 0) == 0 || w.rfind(std::string("\x01\x00\x09\x00", 4), 0) == 0 ||
              w.rfind(std::string("\x02\x00\x09\x00", 4), 0) == 0)
      << "old-style metafile bytes";
  EXPECT_EQ(Probe(names[0]).substr(0, 3), "WMF");
  if (gifObject) {
    EXPECT_EQ(names[1], Path("docI.gif"));
    EXPECT_EQ(Probe(names[1]), "GIF 12x9");
  }
  const std::string& emf = names.back();
  EXPECT_EQ(ExtractFileExt(emf), ".emf");
  EXPECT_EQ(Bytes(emf).substr(40, 4), " EMF");
}

TEST_F(ImageFilesTest, AMissingObjectFileIsOfferedToBeFoundWhenTheDocumentOpens) {
  const std::string png = Path("gone.png"), replacement = Path("found.png"), doc = Path("objects.zqv");
  MakePicture(png, "PNG", 16, 12);
  MakePicture(replacement, "PNG", 16, 12);
  ASSERT_TRUE(form->LoadImageObject(png, TPoint(60, 60)));
  form->DeselectImage(form, true);
  ASSERT_TRUE(form->SaveFile(form, doc));
  ASSERT_TRUE(QFile::remove(QString::fromStdString(png)));
  const struct {
    const char* label;
    int answer;
    int count;
    const char* name;  // the object's file afterwards
    bool modified;
  } cases[] = {{"found", mrYes, 1, "found.png", false},
               {"removed", mrNo, 0, "", true},
               {"ignored", mrIgnore, 1, "gone.png", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The document as saved, with the file missing again.
    ASSERT_TRUE(CopyFile(doc, Path("open.zqv")));
    rec->Clear();
    if (form->Modified || form->DocumentNeedsSave()) rec->Answer(mrNo);
    rec->Answer(c.answer);
    DocumentDialogHook = [&](const std::string&, const std::string&) { return Path("open.zqv"); };
    PictureDialogHook = [&](const std::string&, const std::string&, const std::string&, int&) { return replacement; };
    form->_Open->trigger();
    EXPECT_TRUE(Said("The Picture: " + png + " is either missing or not in the original directory."));
    ASSERT_EQ(form->ImageCount, c.count);
    EXPECT_EQ(form->Modified, c.modified);
    if (c.count) {
      EXPECT_EQ(form->ImageRecs[0].Name(), std::string(c.name).empty() ? "" : Path(c.name));
      ASSERT_NE(form->Images[0], nullptr);
    }
    if (std::string(c.label) == "found") {
      ASSERT_NE(form->Images[0]->Picture.Graphic(), nullptr);
      EXPECT_EQ(form->Images[0]->Picture.Graphic()->Width(), 16);
    }
    EXPECT_FALSE(SaidAnywhere("failed to load"));
  }
}

TEST_F(ImageFilesTest, ADamagedOrOversizedJpegIsRefusedWhenLoadedAsAPicture) {
  const struct {
    const char* label;
    const char* patch;  // Python over the bytes d of a small baseline JPEG
  } cases[] = {
      {"oversized", "i=d.find(b'\\xff\\xc0')\nd[i+5:i+9]=bytes([0x75,0x30,0x75,0x30])\n"},
      {"bad Huffman table",
       "i=d.find(b'\\xff\\xc4')+5\nneed=3-d[i]\nd[i]=3\nk=i+1\nwhile need>0:\n t=min(need,d[k])\n d[k]-=t\n "
       "need-=t\n k+=1\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string file = Path("bad" + std::to_string(n++) + ".jpg");
    MakePicture(file, "JPEG", 16, 16);
    RunPython("d=bytearray(open('" + file + "','rb').read())\n" + c.patch + "open('" + file + "','wb').write(d)");
    const int before = form->PictureCount;
    SelectionRect = TRect(10, 10, 60, 60);
    PictureDialogHook = [&](const std::string&, const std::string&, const std::string&, int&) { return file; };
    rec->Clear();
    rec->Answer(mrNo);   // not as an object
    rec->Answer(mrYes);  // scaled to the selection, were it taken
    emit form->PopupMenu2->aboutToShow();
    Item("LoadPicture")->trigger();
    EXPECT_EQ(form->PictureCount, before);
    EXPECT_TRUE(Said("Sorry, picture failed to load: " + file));
    form->RefreshAllImages(form, false);
    EXPECT_FALSE(SaidAnywhere("Unknown error")) << (rec->Texts().empty() ? "" : rec->Last().Text);
    // Loaded as an object it is refused with the object's message.
    SelectionRect = TRect(10, 10, 60, 60);
    rec->Clear();
    rec->Answer(mrYes);  // as an object
    emit form->PopupMenu2->aboutToShow();
    Item("LoadPicture")->trigger();
    EXPECT_EQ(form->ImageCount, 0);
    EXPECT_TRUE(Said("Sorry, picture failed to load: " + file));
    EXPECT_FALSE(SaidAnywhere("Unknown error"));
  }
}

TEST_F(ImageFilesTest, ATypedPictureExtensionPicksTheFormatAndRefusalsNameTheCommand) {
  const std::string png = Path("object.png");
  MakePicture(png, "PNG", 24, 18);
  ASSERT_TRUE(form->LoadImageObject(png, TPoint(80, 80)));
  const std::string typed = Path("typed_as.jpg");
  PictureDialogHook = [&](const std::string&, const std::string&, const std::string&, int& index) {
    index = 3;  // the bitmap filter
    return typed;
  };
  Item("gifjpgemfwmf1")->trigger();
  EXPECT_EQ(Probe(typed), "JPEG 24x18");
  EXPECT_FALSE(FileExists(Path("typed_as.bmp")));
  EXPECT_EQ(form->ImageRecs[0].Name(), typed);
  // A refused overwrite says which command stops, in the user's words.
  rec->Clear();
  rec->Answer(mrNo);
  Item("gifjpgemfwmf1")->trigger();
  EXPECT_EQ(rec->Last().Text, "Exiting Save Image As");
  form->SelectImage(0);
  ResizeSelected(10, 10);
  rec->Answer(mrNo);
  Item("SaveImage1")->trigger();
  EXPECT_EQ(rec->Last().Text, "Exiting Save Image");
  EXPECT_FALSE(SaidAnywhere("Click"));
}

TEST_F(ImageFilesTest, SavingAsMetafileAndThenAsGifKeepsTheSizeAndAddsNoBorder) {
  const std::string png = Path("square.png");
  MakePicture(png, "PNG", 128, 128, true);
  ASSERT_TRUE(form->LoadImageObject(png, TPoint(60, 60)));
  const struct {
    int filter;
    const char* name;
  } steps[] = {{1, "square.emf"}, {6, "square.gif"}, {3, "square.bmp"}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    const std::string target = Path(s.name);
    PictureDialogHook = [&](const std::string&, const std::string&, const std::string&, int& index) {
      index = s.filter;
      return target;
    };
    Item("gifjpgemfwmf1")->trigger();
    ASSERT_EQ(form->ImageRecs[0].Name(), target);
  }
  for (const char* raster : {"square.gif", "square.bmp"}) {
    const std::string file = Path(raster);
    EXPECT_EQ(Probe(file).substr(Probe(file).find(' ') + 1), "128x128") << raster;
    // The last row and column hold the picture, not black.
    const std::string corner = RunPython("from PIL import Image\nim=Image.open('" + file +
                                         "').convert('RGB')\nprint(min(min(im.getpixel((im.width-1,y))) for y in "
                                         "range(im.height)), min(min(im.getpixel((x,im.height-1))) for x in "
                                         "range(im.width)))");
    int a = 0, b = 0;
    ASSERT_EQ(sscanf(corner.c_str(), "%d %d", &a, &b), 2);
    EXPECT_GT(a, 150) << raster;
    EXPECT_GT(b, 150) << raster;
  }
}

// A large two-frame GIF object saved under a new name: the file gets the picture at its own size
// with both frames, and the object goes on drawing the copy kept at its drawn size, not the
// picture read for the save.
TEST_F(ImageFilesTest, ALargeGifObjectSavedAsGifKeepsDrawingItsSmallCopy) {
  const std::string gif = Path("big2.gif");
  RunPython("from PIL import Image\nf=[Image.new('P',(3000,2400),c) for c in (1,2)]\n"
            "for im in f: im.putpalette([0,0,0, 255,0,0, 0,0,255]+[0]*759)\n"
            "f[0].save('" + gif + "',save_all=True,append_images=f[1:],duration=100,loop=0)");
  ASSERT_TRUE(form->LoadImageObject(gif, TPoint(60, 60)));
  TGraphic* before = form->Images[0]->Picture.Graphic();
  ASSERT_TRUE(before && before->KeptSmaller());
  const int shownW = before->Width(), shownH = before->Height();
  ASSERT_LT(shownW, 3000);
  const std::string target = Path("saved2.gif");
  PictureDialogHook = [&](const std::string&, const std::string&, const std::string&, int& index) {
    index = 6;
    return target;
  };
  Item("gifjpgemfwmf1")->trigger();
  ASSERT_EQ(form->ImageRecs[0].Name(), target);
  EXPECT_EQ(RunPython("from PIL import Image\nim=Image.open('" + target + "')\nprint(im.format, im.size, im.n_frames)"),
            "GIF (3000, 2400) 2");
  TGraphic* after = form->Images[0]->Picture.Graphic();
  ASSERT_NE(after, nullptr);
  EXPECT_TRUE(after->KeptSmaller());
  EXPECT_EQ(after->Width(), shownW);
  EXPECT_EQ(after->Height(), shownH);
  // Two frames of 16384 x 16384 the page's budget cannot hold at their own size, saved in another
  // format (in its own, the file's bytes are written as they are, nothing decoded): refused,
  // nothing written, and the object keeps its file and its copy.
  const std::string huge = Path("huge2.gif");
  const std::vector<uint8_t> bytes = HugeGif(2);
  WriteFileAtomically(huge, bytes.data(), bytes.size());
  ASSERT_TRUE(form->LoadImageObject(huge, TPoint(90, 90)));
  ASSERT_EQ(form->ImageCount, 2);
  form->SelectImage(1);
  const TGraphic* hugeKept = form->Images[1]->Picture.Graphic();
  const std::string refused = Path("refused.png");
  PictureDialogHook = [&](const std::string&, const std::string&, const std::string&, int& index) {
    index = 7;
    return refused;
  };
  rec->Clear();
  Item("gifjpgemfwmf1")->trigger();
  EXPECT_TRUE(Said("The picture " + huge + " is 16384 x 16384 pixels")) << (rec->Texts().empty() ? "" : rec->Last().Text);
  EXPECT_FALSE(FileExists(refused));
  EXPECT_EQ(form->ImageRecs[1].Name(), huge);
  EXPECT_EQ(form->Images[1]->Picture.Graphic(), hugeKept);
}

}  // namespace
