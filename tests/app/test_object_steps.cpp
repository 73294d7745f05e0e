// Pastes, image objects and their frame on the real window: a paste that puts nothing on the page
// takes no step and leaves the mark, and an Undo gives back the image objects as they were, with
// the file each one names, whatever the step it takes back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>
#include <functional>
#include <set>
#include <string>

#include "app/page_steps_fixture.h"
#include "app/page_model.h"
#include "cad/engine.h"
#include "cad/figure.h"
#include "cad/mapping.h"
#include "dialogs/page_setup_dialog.h"
#include "page/page_part.h"
#include "platform/bitmap.h"
#include "platform/metafile.h"
#include "platform/app_dir.h"
#include "platform/streams.h"
#include "text/page_geometry.h"
#include "text/text_keystrokes.h"

namespace {

using namespace page_model;

struct ObjectSteps : PageStepsFixture {
  bool Said(const std::string& start) {
    for (const std::string& t : rec->Texts())
      if (t.rfind(start, 0) == 0) return true;
    return false;
  }
  // A picture of its own colour and size, written as a PNG file.
  std::string Picture(const char* name, QColor colour, int width = 14, int height = 10) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    const std::string path = File(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path)));
    return path;
  }
  // A picture of as many colours as a photo, written as a PNG file.
  std::string Photo(const char* name, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) line[x] = qRgb(x & 255, (y / 3) & 255, (x * y / 97) & 255);
    }
    const std::string path = File(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path)));
    return path;
  }
  // A file dropped on the page at (x, y), as from a file manager.
  void Drop(const std::string& file, int x, int y) {
    QWidget* viewport = form->ScrollBox1->viewport();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
    const QPoint p = form->MainImage->mapTo(viewport, QPoint(x, y));
    QDragEnterEvent enter(p, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(p), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    QApplication::processEvents();
  }
  // The object's pop-up (a right click on it), then its item.
  void ObjectCommand(int index, const char* item) {
    form->DeselectImage(form, true);
    const TRect r = form->ImageRecs[size_t(index)].Rect.ToRect();
    const TPoint p((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    form->MainImageMouseDown(Qt::RightButton, Qt::NoModifier, p.X, p.Y);
    form->MainImageMouseUp(Qt::RightButton, Qt::NoModifier, p.X, p.Y);
    QApplication::processEvents();
    ASSERT_EQ(form->SelectedImage, index);
    QAction* a = form->findChild<QAction*>(item);
    ASSERT_NE(a, nullptr);
    a->trigger();
    QApplication::processEvents();
  }
};

// Plain text pasted with the caret two lines above the bottom margin asks whether to stop there:
// Yes pastes nothing and takes no step, No pastes the text as one step; by the menu and the tool
// button alike.
TEST_F(ObjectSteps, APasteThatPutsNothingOnThePageTakesNoStep) {
  TypeText(*form, form, "ab");
  for (int i = 0; i < 400 && form->CharPositions[size_t(form->CurrentI)].Y < bMargin - 2 * LineHeight; ++i)
    PressKey(*form, form, vk::Return);
  ASSERT_GE(form->CharPositions[size_t(form->CurrentI)].Y, bMargin - 2 * LineHeight);
  const struct {
    const char* door;
    std::function<void()> paste;
  } doors[] = {
      {"Edit > Paste", [&] { form->findChild<QAction*>("Paste1")->trigger(); }},
      {"the toolbar's Paste", [&] { form->tbPaste->click(); }},
  };
  for (const auto& d : doors) {
    for (const bool stop : {true, false}) {
      SCOPED_TRACE(std::string(d.door) + (stop ? ", stopped at the margin" : ", pasted"));
      QApplication::clipboard()->setText("ab\r\ncd");
      Text();
      form->Modified = false;
      const PageModel before = ModelOf(*form);
      const int steps = Steps();
      rec->Clear();
      rec->Answer(stop ? mrYes : mrNo);
      d.paste();
      QApplication::processEvents();
      ASSERT_TRUE(Said("Text goes beyond bottom margin. Stop at bottom margin?"));
      if (stop) {
        EXPECT_EQ(Difference(ModelOf(*form), before), "");
        EXPECT_EQ(Steps(), steps);
        EXPECT_FALSE(form->Modified);
        continue;
      }
      EXPECT_NE(Difference(ModelOf(*form), before), "");
      EXPECT_EQ(Steps(), steps + 1);
      EXPECT_TRUE(form->Modified);
      Undo();
      EXPECT_EQ(Difference(ModelOf(*form), before), "");
    }
  }
}

// An object whose file was missing at open, kept there (Ignore), keeps the name of its file when an
// Undo takes back a step of another object; an object deleted with its file comes back with its
// file when the deletion is taken back before a save, and without the file's name once the save
// that wrote the page without it has deleted the file, to be saved beside the document again.
TEST_F(ObjectSteps, AnUndoGivesBackTheFileEachObjectNames) {
  const std::string gone = Picture("gone.png", Qt::red), other = Picture("other.png", Qt::blue);
  const std::string doc = File("objects.zqv");
  DocumentDialogHook = [&](const std::string&, const std::string&) { return doc; };
  Drop(gone, 60, 80);
  ASSERT_EQ(form->ImageCount, 1);
  ASSERT_EQ(form->ImageRecs[0].Name(), gone);
  form->_Save->trigger();
  ASSERT_FALSE(form->Modified);
  ASSERT_TRUE(QFile::remove(QString::fromStdString(gone)));
  rec->Clear();
  rec->Answer(mrIgnore);  // the missing picture is kept as it is
  form->_Open->trigger();
  QApplication::processEvents();
  ASSERT_TRUE(Said("The Picture: " + gone + " is either missing or not in the original directory."));
  ASSERT_EQ(form->ImageCount, 1);
  ASSERT_EQ(form->ImageRecs[0].Name(), gone);

  // A step of another object taken back.
  Drop(other, 300, 200);
  ASSERT_EQ(form->ImageCount, 2);
  Undo();
  ASSERT_EQ(form->ImageCount, 1);
  EXPECT_EQ(form->ImageRecs[0].Name(), gone);

  // The other object deleted with its file, and the deletion taken back.
  Drop(other, 300, 200);
  ASSERT_EQ(form->ImageCount, 2);
  rec->Clear();
  rec->Answer(mrYes);  // the file goes too, with the next save
  ObjectCommand(1, "DeleteImage1");
  ASSERT_EQ(form->ImageCount, 1);
  ASSERT_TRUE(QFile::exists(QString::fromStdString(other)));
  Undo();
  ASSERT_EQ(form->ImageCount, 2);
  EXPECT_EQ(form->ImageRecs[0].Name(), gone);
  EXPECT_EQ(form->ImageRecs[1].Name(), other);
  // Deleted with its file again, and the page saved: the file is gone, and the deletion taken
  // back gives the object without its name.
  rec->Clear();
  rec->Answer(mrYes);
  ObjectCommand(1, "DeleteImage1");
  ASSERT_EQ(form->ImageCount, 1);
  form->_Save->trigger();
  ASSERT_FALSE(form->Modified);
  ASSERT_FALSE(QFile::exists(QString::fromStdString(other)));
  Undo();
  ASSERT_EQ(form->ImageCount, 2);
  EXPECT_EQ(form->ImageRecs[0].Name(), gone);
  EXPECT_EQ(form->ImageRecs[1].Name(), "");
  DocumentDialogHook = nullptr;
}

// An object smaller than the frame's smallest size keeps its size whatever the frame does: pressed
// and let go where it was, it changes nothing and takes no step; moved by a drag or an arrow key,
// it moves as one step that one Undo takes back.
TEST_F(ObjectSteps, ASmallObjectKeepsItsSizeInItsFrame) {
  Drop(Picture("small.png", Qt::green, 14, 12), 200, 150);
  ASSERT_EQ(form->ImageCount, 1);
  const TRect placed = form->ImageRecs[0].Rect.ToRect();
  ASSERT_EQ(placed.Width(), 14);
  ASSERT_EQ(placed.Height(), 12);
  const auto key = [&](uint16_t k) {
    uint16_t pressed = k;
    form->FormKeyDown(form, pressed, 0);
    pressed = k;
    form->FormKeyUp(form, pressed, 0);
  };
  const struct {
    const char* what;
    std::function<void()> act;
    bool moves;
  } cases[] = {
      {"a corner pressed and let go", [&] { DragImageFrame(form, QPoint(13, 11), QPoint(0, 0)); }, false},
      {"the inside pressed and let go", [&] { DragImageFrame(form, QPoint(7, 6), QPoint(0, 0)); }, false},
      {"a drag from the inside", [&] { DragImageFrame(form, QPoint(7, 6), QPoint(20, 10)); }, true},
      {"the right arrow key", [&] { key(vk::Right); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!form->aDrag) ObjectCommand(0, "SizeHandles2");
    ASSERT_NE(form->aDrag, nullptr);
    form->Modified = false;
    const PageModel before = ModelOf(*form);
    const int steps = Steps();
    c.act();
    QApplication::processEvents();
    const TRect now = form->ImageObjectRect(0), kept = form->ImageRecs[0].Rect.ToRect();
    EXPECT_EQ(now.Width(), 14);
    EXPECT_EQ(now.Height(), 12);
    EXPECT_EQ(kept, now);
    if (!c.moves) {
      EXPECT_EQ(Difference(ModelOf(*form), before), "");
      EXPECT_EQ(Steps(), steps);
      EXPECT_FALSE(form->Modified);
      continue;
    }
    EXPECT_NE(kept, placed);
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_TRUE(form->Modified);
    Undo();
    EXPECT_EQ(Difference(ModelOf(*form), before), "");
  }
  // Let go by a click on the page, it keeps its size too.
  if (!form->aDrag) ObjectCommand(0, "SizeHandles2");
  form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, 500, 400);
  form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, 500, 400);
  EXPECT_EQ(form->aDrag, nullptr);
  EXPECT_EQ(form->ImageRecs[0].Rect.ToRect().Width(), 14);
  EXPECT_EQ(form->ImageRecs[0].Rect.ToRect().Height(), 12);
}

// Clear Shapes on a page without figures has nothing to clear: the backup of the last figures
// cleared stays as it was, and the figure deleted before can still be brought back by Undo.
TEST_F(ObjectSteps, ClearShapesWithoutFiguresKeepsTheBackupAndTheUndo) {
  QAction* clear = form->findChild<QAction*>("ClearShapes1");
  ASSERT_NE(clear, nullptr);
  const QString backup = QString::fromStdString(ProgramFile("Shapes Backup.bak"));
  const auto backupBytes = [&] {
    QFile f(backup);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  DrawLine(100, 300, 200);
  ASSERT_EQ(Figures->Count(), 1);
  clear->trigger();
  ASSERT_EQ(Figures->Count(), 0);
  const QByteArray cleared = backupBytes();
  ASSERT_FALSE(cleared.isEmpty());
  DrawLine(100, 300, 260);
  Band(TRect(90, 250, 310, 270));
  form->findChild<QAction*>("DeleteSelectedShapes2")->trigger();
  ASSERT_EQ(Figures->Count(), 0);
  Text();
  form->Modified = false;
  const PageModel before = ModelOf(*form);
  const int steps = Steps();
  clear->trigger();
  QApplication::processEvents();
  EXPECT_EQ(backupBytes(), cleared);
  EXPECT_EQ(Difference(ModelOf(*form), before), "");
  EXPECT_EQ(Steps(), steps);
  EXPECT_FALSE(form->Modified);
  Undo();
  EXPECT_EQ(Figures->Count(), 1);
}

// Page Settings: the units switched and Cancel puts them back, so the page is as it was: the
// document is marked as it was and a run of typing goes on. A change made meanwhile by another
// door (the dialog leaves the window free) keeps its mark, and each switch ends the run.
TEST_F(ObjectSteps, PageSettingsCancelledAfterASwitchOfUnitsLeavesTheMark) {
  const struct {
    const char* what;
    bool typeMeanwhile;
  } cases[] = {{"the units switched and put back", false}, {"a character typed while the dialog showed", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Text();
    form->Modified = false;
    TypeText(*form, form, "c");
    const int steps = Steps();
    form->Modified = false;
    const PageModel before = ModelOf(*form);
    form->PageSettings1->trigger();
    QApplication::processEvents();
    ASSERT_NE(PageSetupDialog, nullptr);
    ASSERT_TRUE(PageSetupDialog->isVisible());
    rec->DefaultAnswer = mrYes;  // the unit's warning about a changed page
    PageSetupDialog->DefaultMetric1->click();
    if (c.typeMeanwhile) TypeText(*form, form, "d");
    PageSetupDialog->CancelBtn->click();
    QApplication::processEvents();
    const PageModel after = ModelOf(*form);
    EXPECT_EQ(after.figures, before.figures);
    if (!c.typeMeanwhile) {
      EXPECT_EQ(Difference(after, before), "");
    }
    EXPECT_EQ(bool(form->Modified), c.typeMeanwhile);
    // The next character: the same step as the ones before, unless a switch of the units came
    // between (then "d" and "e" are steps of their own).
    TypeText(*form, form, "e");
    EXPECT_EQ(Steps(), c.typeMeanwhile ? steps + 2 : steps);
  }
}

// The quarter turns of the image-object menu with no object to turn change nothing: between two
// typed characters they leave the document's mark as it was and the run of typing going on.
TEST_F(ObjectSteps, ImageObjectTurnsWithNothingToTurnLeaveTheRunOfTyping) {
  for (const char* row : {"N902", "N1801", "N2701"}) {
    SCOPED_TRACE(row);
    QAction* turn = form->findChild<QAction*>(row);
    ASSERT_NE(turn, nullptr);
    Text();
    TypeText(*form, form, "a");
    const int steps = Steps();
    form->Modified = false;
    const PageModel before = ModelOf(*form);
    turn->trigger();
    QApplication::processEvents();
    EXPECT_EQ(Difference(ModelOf(*form), before), "");
    EXPECT_FALSE(form->Modified);
    TypeText(*form, form, "b");
    EXPECT_EQ(Steps(), steps);
  }
}

// Shape commands and drags that leave every figure where it was, between two typed characters:
// no step, the document's mark as it was and the run of typing going on.
TEST_F(ObjectSteps, ShapeStepsThatChangeNothingLeaveTheRunOfTyping) {
  DrawLine(100, 300, 200);
  ASSERT_EQ(Figures->Count(), 1);
  const TPoint at = WorldToScreen(Figures->Mapping, Figures->GetFigure(0)->Point(0));
  const auto row = [&](const char* name) {
    Band(TRect(at.X - 10, at.Y - 10, at.X + 220, at.Y + 10));
    QAction* a = form->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr);
    OpenMenusOf(a);
    a->trigger();
  };
  const struct {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      {"Bring to Front of the only figure", [&] { row("BringShapestoFront1"); }},
      {"Convert to Multiline of a line", [&] { row("ConverttoMultiline2"); }},
      {"a node dragged with the move tool back onto its place",
       [&] {
         form->tbMove->SetDown(true);
         form->tbMove->click();
         form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, at.X, at.Y);
         form->MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, at.X + 30, at.Y + 20);
         form->MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, at.X, at.Y);
         form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, at.X, at.Y);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Text();
    TypeText(*form, form, "a");
    const int steps = Steps();
    form->Modified = false;
    const PageModel before = ModelOf(*form);
    c.act();
    QApplication::processEvents();
    SelectionRect = TRect();
    SelectionRectShown = false;
    EXPECT_EQ(Difference(ModelOf(*form), before), "");
    EXPECT_FALSE(form->Modified);
    EXPECT_EQ(Steps(), steps);
    Text();
    TypeText(*form, form, "b");
    EXPECT_EQ(Steps(), steps);
  }
}

// A paste that a save turned into a picture is still the paste's step: an Undo of that step after
// the save takes the picture away, by the toolbar and by Undo > Pastes alike, and an Undo of an
// older picture step keeps it where the paste was.
TEST_F(ObjectSteps, APasteASaveTurnedIntoAPictureGoesWithItsStepAndOnlyWithIt) {
  const std::string blue = Picture("blue.png", Qt::blue);
  std::string doc;
  DocumentDialogHook = [&](const std::string&, const std::string&) { return doc; };
  PictureDialogHook = [&](const std::string&, const std::string&, const std::string&, int&) { return blue; };
  const TRect band(400, 300, 440, 330);
  // Drawn whole (see-through pictures leave out the colour of their corner, which is all of these).
  form->TransparentImages1->setChecked(false);
  auto loadPicture = [&] {
    Text();
    SelectionRect = band;
    rec->Answer(mrNo);   // not as an object
    rec->Answer(mrYes);  // scaled to the selection
    form->findChild<QAction*>("Loadbmpjpgemf1")->trigger();
    QApplication::processEvents();
  };
  TRect pasted;
  auto paste = [&] {
    QImage red(30, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    QApplication::clipboard()->setImage(red);
    Text();
    SelectionRect = TRect();
    form->findChild<QAction*>("PasteImageatCaret1")->trigger();
    QApplication::processEvents();
    ASSERT_EQ(form->PasteCount, 1);
    pasted = Pastes[0].Rect.ToRect();
  };
  auto pixel = [&](const TRect& r) {
    form->RefreshAllImages(form, false);
    return form->MainImage->Bitmap().Pixel((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  };
  auto save = [&] {
    form->_Save->trigger();
    QApplication::processEvents();
    ASSERT_FALSE(form->Modified);
    ASSERT_EQ(form->PasteCount, 0);
    ASSERT_EQ(form->PictureCount, 2);
  };
  enum { Toolbar, UndoPastes } ;
  const struct {
    const char* order;
    bool pasteFirst;
    int door;
  } cases[] = {
      {"a picture, a paste, a save, then Undo", false, Toolbar},
      {"a paste, a picture, a save, then Undo", true, Toolbar},
      {"a paste, a picture, a save, then Undo > Pastes", true, UndoPastes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    doc = File((std::string(c.order) + ".zqv").c_str());
    rec->DefaultAnswer = mrNo;
    form->New1->trigger();
    QApplication::processEvents();
    const PageModel blank = ModelOf(*form);
    // A new page keeps nothing of the pictures of the pages before it (the rows past the count
    // included, which a save writes).
    EXPECT_TRUE(blank.pictures == TPictureTable{});
    if (c.pasteFirst) {
      paste();
      loadPicture();
    } else {
      loadPicture();
      paste();
    }
    ASSERT_EQ(form->PictureCount, 1);
    save();
    const std::string became = Pictures[1].Name();
    EXPECT_EQ(ExtractFilePath(became), ExtractFilePath(doc));
    EXPECT_EQ(pixel(pasted), clRed);

    if (!c.pasteFirst) {
      // The newest step is the paste's: the page goes back to the picture alone.
      PageModel picture = blank;
      picture.pictures[0] = Pictures[0];
      picture.pictureCount = 1;
      Undo();
      EXPECT_EQ(Difference(ModelOf(*form), picture), "");
      EXPECT_TRUE(form->Modified);
      EXPECT_EQ(pixel(pasted), clWhite);
    } else if (c.door == Toolbar) {
      // The newest step is the picture's: the paste stays, as the picture the save made of it.
      Undo();
      ASSERT_EQ(form->PictureCount, 1);
      EXPECT_EQ(Pictures[0].Name(), became);
      EXPECT_EQ(form->PasteCount, 0);
      EXPECT_TRUE(form->Modified);
      EXPECT_EQ(pixel(pasted), clRed);
      EXPECT_EQ(pixel(band), clWhite);
    } else {
      // Undo > Pastes takes back the paste before the newer picture.
      form->Modified = false;
      form->findChild<QAction*>("Pastes2")->trigger();
      QApplication::processEvents();
      ASSERT_EQ(form->PictureCount, 1);
      EXPECT_EQ(Pictures[0].Name(), blue);
      EXPECT_TRUE(form->Modified);
      EXPECT_EQ(pixel(pasted), clWhite);
      EXPECT_EQ(pixel(band), clBlue);
    }
    // The last step taken back: the blank page.
    Undo();
    EXPECT_EQ(Difference(ModelOf(*form), blank), "");
    EXPECT_EQ(pixel(pasted), clWhite);
    EXPECT_EQ(pixel(band), clWhite);
  }
  DocumentDialogHook = nullptr;
  PictureDialogHook = nullptr;
}

}  // namespace

namespace {
// Pastes the picture as an image object through Edit > Paste.
void PastePictureAsObject(TForm1& form, const QImage& picture) {
  QApplication::clipboard()->setImage(picture);
  form.findChild<QAction*>("Paste1")->trigger();
  QApplication::processEvents();
}
}  // namespace

// Pastes of a copy of the page holding a photo: each step keeps the objects as they were, and the
// copies it keeps share their pixels with the page's objects and with the other steps (one copy
// per picture, not one per picture per step); every Undo gives back its objects. Large pictures
// pasted and deleted fill the history with pictures the page no longer holds: it keeps them within
// its byte bound, the oldest steps going first, the newest still taken back whole, and the page's
// budget counts them.
TEST_F(ObjectSteps, UndoStepsShareTheirPicturesAndHoldABoundedNumberOfBytes) {
  Drop(Picture("photo.png", Qt::darkGreen, 400, 300), 60, 80);
  ASSERT_EQ(form->ImageCount, 1);
  Text();
  const int pastes = 30;
  for (int i = 0; i < pastes; ++i) {
    form->RefreshAllImages(form, false);
    PastePictureAsObject(*form, form->MainImage->Bitmap().Image().copy(0, 0, 500, 400));
    ASSERT_EQ(form->ImageCount, i + 2);
  }
  ASSERT_GE(form->UndoState.ImageEntries.size(), size_t(pastes));
  std::set<const TGraphic*> copies;
  for (const TImageObjectsEntry& e : form->UndoState.ImageEntries)
    for (size_t j = 0; j < e.Objects.size(); ++j) {
      ASSERT_TRUE(e.Objects[j].Graphic);
      copies.insert(e.Objects[j].Graphic.get());
      EXPECT_EQ(PixelStore(e.Objects[j].Graphic.get()), PixelStore(form->Images[j]->Picture.Graphic())) << j;
    }
  EXPECT_LE(copies.size(), size_t(pastes + 1));
  EXPECT_EQ(form->ImageUndoBytes(), 0);
  for (int i = pastes; i > 0; --i) {
    Undo();
    ASSERT_EQ(form->ImageCount, i);
  }

  QImage large(2048, 2048, QImage::Format_RGB32);
  const int64_t largeBytes = large.sizeInBytes();
  for (int i = 0; i < 12; ++i) {
    large.fill(QColor(10 * i, 0, 255 - 10 * i));
    PastePictureAsObject(*form, large);
    ASSERT_EQ(form->ImageCount, 2);
    rec->Clear();
    rec->Answer(mrNo);
    ObjectCommand(1, "DeleteImage1");
    ASSERT_EQ(form->ImageCount, 1);
    EXPECT_LE(form->ImageUndoBytes(), MaxUndoPictureBytes);
  }
  EXPECT_GE(form->ImageUndoBytes(), 3 * largeBytes);
  EXPECT_GE(form->KeptPictureBytes(), form->ImageUndoBytes());
  Undo();
  ASSERT_EQ(form->ImageCount, 2);
  const auto* back = dynamic_cast<const TBitmap*>(form->Images[1]->Picture.Graphic());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Image().pixel(7, 7), QColor(110, 0, 145).rgb());
}

namespace {
// The whole page inside a rubber band drawn with the selection tool, copied by Edit > Copy: the
// clipboard holds the page as a picture and as a metafile.
void CopyWholePage(TForm1& form) {
  form.tbSelect->SetDown(true);
  form.tbSelectClick(form.tbSelect);
  const int w = form.MainImage->width(), h = form.MainImage->height();
  // A first click takes the frame off an image object.
  form.MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, w - 2, h - 2);
  form.MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, w - 2, h - 2);
  form.MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, 1, 1);
  form.MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, w / 2, h / 2);
  form.MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, w - 2, h - 2);
  QApplication::processEvents();
  form.findChild<QAction*>("Copy2")->trigger();
  QApplication::processEvents();
}

QByteArray FileBytes(const std::string& name) {
  QFile f(QString::fromStdString(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

// Pastes of a copy of the page holding a photo, by Edit > Paste of the page's metafile: every
// pasted object and every undo step hold one copy of the metafile's records, so no step is given up
// for the history's bound and the page's budget counts the records once; every Undo takes back its
// own paste, and the last gives back the page as it was saved. A picture larger than the page's
// budget is not pasted: the paste says so and changes nothing.
TEST_F(ObjectSteps, PastesOfAPageCopyShareOneMetafileAndKeepEveryStep) {
  const std::string doc = File("photo.zqv"), photo = Photo("photo.png", 4000, 3000);
  Drop(photo, 40, 60);
  ASSERT_EQ(form->ImageCount, 1);
  DocumentDialogHook = [&](const std::string&, const std::string&) { return doc; };
  form->_Save->trigger();
  ASSERT_FALSE(form->Modified);
  const QByteArray saved = FileBytes(doc);
  ASSERT_FALSE(saved.isEmpty());

  CopyWholePage(*form);
  ASSERT_TRUE(QApplication::clipboard()->mimeData());
  ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasFormat("image/emf"));
  Text();
  const int steps = Steps();
  form->Paste1->trigger();
  ASSERT_EQ(form->ImageCount, 2);
  const TGraphic* first = form->Images[1]->Picture.Graphic();
  ASSERT_TRUE(dynamic_cast<const TMetafile*>(first));
  const int64_t records = PictureBytes(first);
  ASSERT_GT(records, int64_t(1) << 20);
  // As many pastes as copies of the records would take the history past its bound.
  const int pastes = int(MaxUndoPictureBytes / records) + 4;
  for (int i = 1; i < pastes; ++i) {
    form->Paste1->trigger();
    QApplication::processEvents();
    ASSERT_EQ(form->ImageCount, i + 2);
  }
  std::set<const void*> stores;
  for (int i = 1; i < form->ImageCount; ++i) stores.insert(PixelStore(form->Images[size_t(i)]->Picture.Graphic()));
  EXPECT_EQ(stores.size(), size_t(1));
  EXPECT_EQ(form->ImageUndoBytes(), 0);
  EXPECT_EQ(Steps(), steps + pastes);
  EXPECT_GE(form->KeptPictureBytes(), records);
  EXPECT_LE(form->KeptPictureBytes(), PagePictureBytes);

  for (int i = pastes; i > 0; --i) {
    Undo();
    ASSERT_EQ(form->ImageCount, i) << "the paste undone " << pastes - i + 1 << " times";
  }
  EXPECT_EQ(Steps(), steps);
  form->_Save->trigger();
  EXPECT_EQ(FileBytes(doc), saved);
  DocumentDialogHook = nullptr;
}

// A page of pastes of a copy of a page holding a photo: the photo's pixels are read from the
// pasted records once for all the copies, and the window painted again (or scrolled and back)
// draws what was kept, showing the same pixels.
TEST_F(ObjectSteps, RepaintsOfPastedPageCopiesReadThePhotoOnce) {
  const std::string photo = Photo("photo.png", 1600, 1200);
  Drop(photo, 40, 60);
  ASSERT_EQ(form->ImageCount, 1);
  CopyWholePage(*form);
  ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasFormat("image/emf"));
  Text();
  const uint64_t start = PlayedBitmapDecodings();
  for (int i = 0; i < 6; ++i) {
    form->Paste1->trigger();
    QApplication::processEvents();
  }
  ASSERT_EQ(form->ImageCount, 7);
  const QImage first = form->grab().toImage();
  EXPECT_LE(PlayedBitmapDecodings() - start, 2u) << "the pastes and the first paint read the photo for each copy";
  const uint64_t painted = PlayedBitmapDecodings();
  QScrollBar* bar = form->ScrollBox1->verticalScrollBar();
  const int at = bar->value();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(form->grab().toImage() == first);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QApplication::processEvents();
    form->grab();
    bar->setValue(at);
    QApplication::processEvents();
  }
  EXPECT_EQ(PlayedBitmapDecodings(), painted) << "a repaint read the photo from the records again";
}

TEST_F(ObjectSteps, APictureBeyondThePagesBudgetIsNotPasted) {
  Drop(Picture("small.png", Qt::darkGreen, 40, 30), 60, 80);
  ASSERT_EQ(form->ImageCount, 1);
  form->Modified = false;
  const int steps = Steps();
  {
    QImage huge(8200, 8200, QImage::Format_RGB32);
    huge.fill(Qt::blue);
    QApplication::clipboard()->setImage(huge);
  }
  rec->Clear();
  form->Paste1->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(Said("The picture on the clipboard was not pasted: with it the page's pictures would take more than 256 MB of memory."));
  EXPECT_EQ(form->ImageCount, 1);
  EXPECT_EQ(Steps(), steps);
  EXPECT_FALSE(form->Modified);
  QApplication::clipboard()->clear();
}

namespace {
// Every file of folder whose name starts with stem, moved into the folder away (made if need be).
void MoveAway(const QString& folder, const QString& stem, const QString& away) {
  QDir().mkpath(away);
  for (const QString& n : QDir(folder).entryList({stem + "*"}, QDir::Files))
    ASSERT_TRUE(QFile::rename(folder + "/" + n, away + "/" + n)) << n.toStdString();
}
}  // namespace

// Pastes of a page copy and of a picture become image objects that a save writes beside the
// document, named after it (BlattI.emf, BlattI2.png). A save under a new name gives the new
// document its own copies, named after itself, as the first save made them: with the first
// document's files moved away the new one opens with its pictures, pixel for pixel, and no
// message, and the first (its files back) opens with its own. The object the user placed from
// their own file stays linked to it. A second Save As does the same, and so does a save after an
// Undo that gives back an object as the first document named it.
TEST_F(ObjectSteps, ASaveUnderANewNameHoldsItsOwnCopyOfEverySideFileTheProgramWrote) {
  const std::string own = Picture("own.png", Qt::darkGreen, 60, 40);
  Drop(own, 40, 60);
  ASSERT_EQ(form->ImageCount, 1);
  CopyWholePage(*form);
  ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasFormat("image/emf"));
  Text();
  form->Paste1->trigger();
  QApplication::processEvents();
  {
    QImage photo(30, 20, QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) photo.setPixel(x, y, qRgb(x * 8, y * 12, 200));
    QApplication::clipboard()->setImage(photo);
  }
  Text();
  form->Paste1->trigger();
  QApplication::processEvents();
  ASSERT_EQ(form->ImageCount, 3);
  form->DeselectImage(form, true);
  QApplication::processEvents();
  auto shown = [&] {
    std::vector<QImage> pictures;
    for (int i = 0; i < form->ImageCount; ++i) pictures.push_back(form->Images[size_t(i)]->grab().toImage());
    return pictures;
  };
  const std::vector<QImage> before = shown();
  const QString folder = files.path(), away = folder + "/away";
  const std::string blatt = File("Blatt.zqv"), uebersicht = File("Übersicht.zqv"), dritte = File("Dritte.zqv");
  auto saveAs = [&](const std::string& name) {
    DocumentDialogHook = [name](const std::string&, const std::string&) { return name; };
    form->_SaveAs->trigger();
    QApplication::processEvents();
    ASSERT_EQ(form->DocFileName, name);
    ASSERT_FALSE(form->Modified);
  };
  auto open = [&](const std::string& name) {
    DocumentDialogHook = [name](const std::string&, const std::string&) { return name; };
    rec->Clear();
    form->New1->trigger();
    form->_Open->trigger();
    QApplication::processEvents();
    for (const std::string& t : rec->Texts()) ADD_FAILURE() << "said: " << t;
    ASSERT_EQ(form->DocFileName, name);
  };
  // The names the records hold, less the folder.
  auto names = [&] {
    std::vector<std::string> n;
    for (int i = 0; i < form->ImageCount; ++i) n.push_back(ExtractFileName(form->ImageRecs[size_t(i)].Name()));
    return n;
  };
  auto expectShown = [&](const char* what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(form->ImageCount, 3);
    QApplication::processEvents();
    const std::vector<QImage> now = shown();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(now[size_t(i)] == before[size_t(i)]) << "object " << i;
  };

  saveAs(blatt);
  const std::vector<std::string> ofBlatt = names();
  ASSERT_EQ(ofBlatt.size(), 3u);
  EXPECT_EQ(ofBlatt[0], "own.png");
  EXPECT_EQ(ofBlatt[1], "BlattI.emf");
  EXPECT_EQ(ofBlatt[2].rfind("BlattI", 0), 0u) << ofBlatt[2];
  // The same names, after the second document.
  std::vector<std::string> ofUebersicht = ofBlatt;
  for (size_t i = 1; i < ofUebersicht.size(); ++i) ofUebersicht[i].replace(0, 5, "Übersicht");
  const QByteArray pageCopy = FileBytes(File("BlattI.emf")), photo = FileBytes(File(ofBlatt[2].c_str()));
  ASSERT_FALSE(pageCopy.isEmpty());
  ASSERT_FALSE(photo.isEmpty());
  saveAs(uebersicht);
  EXPECT_EQ(names(), ofUebersicht);
  EXPECT_EQ(form->ImageRecs[0].Name(), own);
  EXPECT_EQ(FileBytes(File("ÜbersichtI.emf")), pageCopy);
  EXPECT_EQ(FileBytes(File(ofUebersicht[2].c_str())), photo);
  // The first document's files tidied away: the second shows every picture.
  MoveAway(folder, "Blatt", away);
  open(uebersicht);
  expectShown("Übersicht with Blatt's files gone");
  EXPECT_EQ(names(), ofUebersicht);
  // The first document, its files back, still shows its own.
  MoveAway(away, "Blatt", folder);
  open(blatt);
  expectShown("Blatt");
  EXPECT_EQ(names(), ofBlatt);

  // A step after the save, a Save As, and an Undo that gives back the objects as Blatt named
  // them: the next save copies Blatt's files again, and a second Save As its own.
  Text();
  form->Paste1->trigger();
  QApplication::processEvents();
  ASSERT_EQ(form->ImageCount, 4);
  saveAs(uebersicht);
  Undo();
  ASSERT_EQ(form->ImageCount, 3);
  EXPECT_EQ(names(), ofBlatt);
  form->_Save->trigger();
  QApplication::processEvents();
  for (const std::string& n : names()) EXPECT_EQ(n.rfind("Blatt", 0), std::string::npos) << n;
  saveAs(dritte);
  for (const std::string& n : names()) EXPECT_TRUE(n == "own.png" || n.rfind("DritteI", 0) == 0) << n;
  MoveAway(folder, "Blatt", away);
  MoveAway(folder, "Übersicht", away);
  open(dritte);
  expectShown("Dritte with the other documents' files gone");
  DocumentDialogHook = nullptr;
}
