// Image objects whose files another program deleted, moved or rewrote while the page shows their
// pictures: the page keeps showing the picture it read, and the document's save, the recovery copy
// and Save Image As write that picture. Reopened documents are compared with the page pixel by
// pixel in a new window; files Save Image As writes are read with QImage.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include "app/image_object_fixture.h"
#include "app/main_window_fixture.h"
#include "platform/bitmap.h"
#include "platform/streams.h"

namespace {

struct ChangedPictureFileTest : ImageObjectWindowTest {
  // A 40 x 30 24-bit bitmap: picture 0 is the one the page reads, picture 1 another of the same
  // size, pixel for pixel and byte for byte.
  static QRgb Pattern(int Picture, int x, int y) {
    return Picture == 0 ? qRgb(x * 6, y * 8, 200) : qRgb(250 - x * 5, 40, y * 7);
  }
  std::vector<uint8_t> BitmapBytes(int Picture) {
    QImage im(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) im.setPixel(x, y, Pattern(Picture, x, y));
    const std::string tmp = Path("made.bmp");
    EXPECT_TRUE(im.save(QString::fromStdString(tmp), "BMP"));
    std::vector<uint8_t> bytes = ReadWholeFile(tmp);
    QFile::remove(QString::fromStdString(tmp));
    return bytes;
  }
  // Written in place, as another program writes a file: the same file, its bytes replaced.
  void WriteInPlace(const std::string& File, const std::vector<uint8_t>& Bytes) {
    QFile f(QString::fromStdString(File));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_EQ(f.write(reinterpret_cast<const char*>(Bytes.data()), qint64(Bytes.size())), qint64(Bytes.size()));
  }
  // How many pixels of the object's rectangle in the page window differ from Picture (the object
  // unframed and shown at its own size).
  int DifferentPixels(int Index, int Picture) {
    form->DeselectImage(form, true);
    form->RefreshAllImages(form, false);
    QApplication::processEvents();
    if (Index >= form->ImageCount) return -1;
    const TRect r = form->ImageRecs[size_t(Index)].Rect.ToRect();
    if (r.Width() != 40 || r.Height() != 30) return -2;
    const TBitmap& page = form->MainImage->Bitmap();
    int differ = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const QRgb want = Pattern(Picture, x, y);
        differ += page.Pixel(r.Left + x, r.Top + y) != RGBColor(qRed(want), qGreen(want), qBlue(want));
      }
    return differ;
  }
  // The same count for a file, as QImage reads it.
  int DifferentPixelsOfFile(const std::string& File, int Picture) {
    const QImage im(QString::fromStdString(File));
    if (im.width() != 40 || im.height() != 30) return -1;
    int differ = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) differ += (im.pixel(x, y) & 0xFFFFFF) != (Pattern(Picture, x, y) & 0xFFFFFF);
    return differ;
  }
  void OpenDocument(const std::string& Doc) {
    DocumentDialogHook = [Doc](const std::string&, const std::string&) { return Doc; };
    form->_Open->trigger();
  }
  // What another program does to the object's file File after the page read it.
  enum TChange { Deleted, Moved, Rewritten, RewrittenWithItsOldTime, Touched };
  void Change(TChange What, const std::string& File) {
    const QString f = QString::fromStdString(File);
    switch (What) {
      case Deleted: ASSERT_TRUE(QFile::remove(f)); break;
      case Moved: {
        ASSERT_TRUE(QDir(dir.path()).mkpath("elsewhere"));
        QFile::remove(QString::fromStdString(Path("elsewhere/" + ExtractFileName(File))));
        ASSERT_TRUE(QFile::rename(f, QString::fromStdString(Path("elsewhere/" + ExtractFileName(File)))));
        break;
      }
      case Rewritten: WriteInPlace(File, BitmapBytes(1)); break;
      case RewrittenWithItsOldTime:
        RunPython("import os\nF='" + File + "'\nst=os.stat(F)\nopen(F,'r+b').write(open('" + Path("other.bmp") +
                  "','rb').read())\nos.utime(F,ns=(st.st_atime_ns,st.st_mtime_ns))");
        break;
      case Touched: RunPython("import os,time\nt=time.time_ns()+5*10**9\nos.utime('" + File + "',ns=(t,t))"); break;
    }
  }
  static const char* NameOf(TChange What) {
    static const char* const names[] = {"deleted", "moved", "rewritten at the same size",
                                        "rewritten at the same size, its old time set back", "touched"};
    return names[What];
  }
  // A fresh page with one object of picture 0 read from File (written anew), saved as Doc when
  // Doc is given.
  void PageWithObject(const std::string& File, const std::string& Doc) {
    ArrangePage([&] { form->ClearDocument(form); });
    form->Modified = false;
    const std::vector<uint8_t> bytes = BitmapBytes(0);
    WriteFileAtomically(File, bytes.data(), bytes.size());
    const std::vector<uint8_t> other = BitmapBytes(1);
    ASSERT_EQ(other.size(), bytes.size());
    WriteFileAtomically(Path("other.bmp"), other.data(), other.size());
    ASSERT_TRUE(form->LoadImageObject(File, TPoint(100, 100)));
    ASSERT_EQ(DifferentPixels(0, 0), 0) << "as read";
    if (Doc.empty()) return;
    rec->Clear();
    DocumentDialogHook = [Doc](const std::string&, const std::string&) { return Doc; };
    form->_SaveAs->trigger();
    ASSERT_FALSE(form->Modified);
    ASSERT_EQ(form->ImageRecs[0].Name(), File);
  }
};

const ChangedPictureFileTest::TChange AllChanges[] = {
    ChangedPictureFileTest::Deleted, ChangedPictureFileTest::Moved, ChangedPictureFileTest::Rewritten,
    ChangedPictureFileTest::RewrittenWithItsOldTime, ChangedPictureFileTest::Touched};

// Ctrl+S of the saved document after another program changed the object's file, reopened in a new
// window: the page shows the picture it read. A file gone or holding another picture gets a side
// file beside the document; one that still holds the picture (only its time changed) stays named.
TEST_F(ChangedPictureFileTest, ASaveKeepsThePictureThePageShowsWhateverBecameOfItsFile) {
  for (const TChange what : AllChanges) {
    SCOPED_TRACE(NameOf(what));
    const std::string stem = "doc" + std::to_string(int(what));
    const std::string file = Path("picture" + std::to_string(int(what)) + ".bmp"), doc = Path(stem + ".zqv");
    PageWithObject(file, doc);
    Change(what, file);
    // The page still shows the picture it read.
    EXPECT_EQ(DifferentPixels(0, 0), 0) << "after the change";
    rec->Clear();
    form->Modified = true;
    form->_Save->trigger();
    EXPECT_TRUE(rec->Texts().empty()) << rec->Texts()[0];
    EXPECT_FALSE(form->Modified);
    const std::string named = form->ImageRecs[0].Name();
    if (what == Touched)
      EXPECT_EQ(named, file);
    else
      EXPECT_EQ(ExtractFileName(named).rfind(stem + "I", 0), 0u) << named;
    // A second save writes nothing new: the side file holds the picture.
    form->Modified = true;
    form->_Save->trigger();
    EXPECT_EQ(form->ImageRecs[0].Name(), named);
    ASSERT_NO_FATAL_FAILURE(NewWindow());
    rec->Clear();
    rec->DefaultAnswer = mrNo;
    OpenDocument(doc);
    rec->DefaultAnswer = 0;
    ASSERT_EQ(form->DocFileName, doc);
    EXPECT_TRUE(rec->Texts().empty()) << rec->Texts()[0];
    EXPECT_EQ(DifferentPixels(0, 0), 0) << "reopened";
  }
}

// The recovery copy of the changed page, opened as a recovered page in a new window, shows the
// picture the page showed.
TEST_F(ChangedPictureFileTest, TheRecoveryCopyKeepsThePictureThePageShows) {
  for (const TChange what : AllChanges) {
    SCOPED_TRACE(NameOf(what));
    const std::string file = Path("picture" + std::to_string(int(what)) + ".bmp");
    PageWithObject(file, "");
    Change(what, file);
    form->Modified = true;
    const std::string copy = form->WriteRecoveryCopy(Path("Recovery" + std::to_string(int(what))), true, false);
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(form->ImageRecs[0].Name(), file) << "the page's object keeps its name";
    ASSERT_NO_FATAL_FAILURE(NewWindow());
    rec->Clear();
    rec->DefaultAnswer = mrNo;
    ASSERT_TRUE(form->OpenRecoveredPage(copy));
    rec->DefaultAnswer = 0;
    EXPECT_TRUE(rec->Texts().empty()) << rec->Texts()[0];
    EXPECT_EQ(DifferentPixels(0, 0), 0) << "recovered";
  }
}

// Save Image As of the object after another program changed its file writes the picture the page
// shows, under a new name and over the file itself.
TEST_F(ChangedPictureFileTest, SaveImageAsWritesThePictureThePageShows) {
  for (const TChange what : AllChanges) {
    for (const bool over : {false, true}) {
      SCOPED_TRACE(std::string(NameOf(what)) + (over ? ", over its file" : ", under a new name"));
      const std::string file = Path("picture" + std::to_string(int(what)) + ".bmp");
      PageWithObject(file, "");
      Change(what, file);
      const std::string target = over ? file : Path("copy" + std::to_string(int(what)) + ".bmp");
      PictureDialogHook = [&](const std::string&, const std::string&, const std::string&, int& index) {
        index = 3;
        return target;
      };
      rec->Clear();
      rec->DefaultAnswer = mrYes;
      form->SelectImage(0);
      Item("gifjpgemfwmf1")->trigger();
      rec->DefaultAnswer = 0;
      EXPECT_EQ(DifferentPixelsOfFile(target, 0), 0);
      EXPECT_EQ(form->ImageRecs[0].Name(), target);
      EXPECT_EQ(DifferentPixels(0, 0), 0) << "the object showing the file written";
    }
  }
}

// A photo the page keeps smaller than its file holds, its file deleted: the save names what the
// side file would lose and asks. No and Escape write nothing (the document as it was, no side
// file) and the page stays marked; Yes writes the pixels the page keeps, and the document reopened
// in a new window shows what the page showed.
TEST_F(ChangedPictureFileTest, ASaveOfAPictureKeptSmallerWhoseFileWentAsksFirst) {
  const std::string photo = Path("photo.png");
  const auto shown = [&] {
    form->DeselectImage(form, true);
    form->RefreshAllImages(form, false);
    QApplication::processEvents();
    std::vector<TColor> pixels;
    const TRect r = form->ImageRecs[0].Rect.ToRect();
    for (int y = r.Top; y < r.Bottom; y += 3)
      for (int x = r.Left; x < r.Right; x += 3) pixels.push_back(form->MainImage->Bitmap().Pixel(x, y));
    return pixels;
  };
  const auto sideFiles = [&](const std::string& Stem) {
    return QDir(dir.path()).entryList({QString::fromStdString(Stem + "I*")}, QDir::Files);
  };
  for (const TModalResult answer : {mrNo, mrCancel, mrYes}) {
    SCOPED_TRACE(answer);
    const std::string stem = "kept" + std::to_string(answer), doc = Path(stem + ".zqv");
    ArrangePage([&] { form->ClearDocument(form); });
    form->Modified = false;
    RunPython("from PIL import Image\nim=Image.new('RGB',(3200,2400),(200,30,30))\n"
              "im.paste((30,160,40),(1600,0,3200,1200))\nim.paste((20,40,220),(0,1200,1600,2400))\n"
              "im.save('" + photo + "')");
    ASSERT_TRUE(form->LoadImageObject(photo, TPoint(20, 20)));
    ASSERT_TRUE(form->Images[0]->Picture.Graphic()->KeptSmaller());
    DocumentDialogHook = [doc](const std::string&, const std::string&) { return doc; };
    form->_SaveAs->trigger();
    ASSERT_FALSE(form->Modified);
    const std::vector<uint8_t> saved = ReadWholeFile(doc);
    const std::vector<TColor> before = shown();
    ASSERT_TRUE(QFile::remove(QString::fromStdString(photo)));
    form->Modified = true;
    rec->Clear();
    rec->Answer(answer);
    form->_Save->trigger();
    ASSERT_EQ(rec->Texts().size(), 1u);
    EXPECT_NE(rec->Texts()[0].find("no longer holds the picture the page shows"), std::string::npos) << rec->Texts()[0];
    EXPECT_NE(rec->Texts()[0].find("of its 3200 x 2400 pixels"), std::string::npos) << rec->Texts()[0];
    if (answer != mrYes) {
      EXPECT_TRUE(form->Modified);
      EXPECT_EQ(ReadWholeFile(doc), saved);
      EXPECT_TRUE(sideFiles(stem).isEmpty());
      EXPECT_EQ(form->ImageRecs[0].Name(), photo);
      continue;
    }
    EXPECT_FALSE(form->Modified);
    ASSERT_EQ(sideFiles(stem).size(), 1);
    EXPECT_EQ(form->ImageRecs[0].Name(), Path(sideFiles(stem)[0].toStdString()));
    ASSERT_NO_FATAL_FAILURE(NewWindow());
    rec->Clear();
    OpenDocument(doc);
    ASSERT_EQ(form->DocFileName, doc);
    EXPECT_TRUE(rec->Texts().empty()) << rec->Texts()[0];
    ASSERT_EQ(form->ImageCount, 1);
    EXPECT_EQ(shown(), before) << "reopened";
  }
}

}  // namespace
