// The page changed through the doors outside the command table, on the real main window: Paste
// Special of shapes and text, a shapes file dropped on the page, Set Size of an image object, the
// deleting keys, drawing settings that the next figure must take, a failing array, and File > Exit
// with the Transforms window open. Each change is one undo step that marks the document.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstring>
#include <functional>
#include <set>

#include "app/main_window_fixture.h"
#include "app/palette_button.h"
#include "app/page_model.h"
#include "app/saved_document.h"
#include "app/text_window_fixture.h"
#include "app/written_documents.h"
#include "codecs/test_gif_support.h"
#include "cad/engine.h"
#include "cad/figure.h"
#include "cad/mapping.h"
#include "cad/node_layout.h"
#include "platform/clipboard_formats.h"
#include "dialogs/file_properties_dialog.h"
#include "dialogs/grid_setup_dialog.h"
#include "dialogs/image_size_dialog.h"
#include "dialogs/main_font_dialog.h"
#include "dialogs/paste_special_dialog.h"
#include "dialogs/polygon_setup_dialog.h"
#include "dialogs/transforms_window.h"
#include "helpers/drag_rect.h"
#include "helpers/num_spin_edit.h"
#include "helpers/page_surface.h"
#include "helpers/speed_button.h"
#include "helpers/zqv_gif.h"
#include "page/page_part.h"
#include "platform/bitmap.h"

namespace {

// Runs Act on the next modal dialog once it is shown.
void DoorModal(std::function<void(QWidget*)> Act) {
  QTimer::singleShot(0, [Act] {
    QWidget* w = QApplication::activeModalWidget();
    ASSERT_NE(w, nullptr);
    Act(w);
  });
}

// Opens Edit > Paste Special and presses OK with the format of that caption chosen.
void PasteSpecialAs(TForm1* form, const QString& caption) {
  form->findChild<QAction*>("PasteSpecial1")->trigger();
  ASSERT_NE(PasteSpecialDlg, nullptr);
  QListWidget* list = PasteSpecialDlg->ClipBoardFormatList;
  const QList<QListWidgetItem*> found = list->findItems(caption, Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << caption.toStdString();
  list->setCurrentItem(found[0]);
  found[0]->setSelected(true);
  PasteSpecialDlg->OKBtn->click();
  QApplication::processEvents();
}

int DoorFigureCount() { return Figures ? Figures->Count() : -1; }

struct ShapeDoors : StartedWindowFixture {
  void SetUp() override {
    StartedWindowFixture::SetUp();
    form->resize(900, 700);
    Figures->Template->SetPenColor(clBlack);
    form->tbDraw->SetDown(true);
    form->tbDraw->click();
    Figures->Template->SetKind(0);
  }
  QAction* Item(const char* name) { return form->findChild<QAction*>(name); }
  // Opens the menus that hold the item, as the user does on the way to it, and chooses it.
  void Choose(const char* name) {
    OpenMenusOf(Item(name));
    Item(name)->trigger();
  }
  void Undo() { QTest::mouseClick(form->tbUndo, Qt::LeftButton); }
  // Triggers the menu item and answers the modal dialog it opens with Act.
  template <class TDialog>
  void InDialog(const char* item, std::function<void(TDialog&)> Act) {
    DoorModal([Act](QWidget* w) {
      auto* d = qobject_cast<TDialog*>(w);
      ASSERT_NE(d, nullptr);
      Act(*d);
    });
    Item(item)->trigger();
  }
  // Drags the file onto the page and drops it there.
  void DropOnPage(const std::string& file, QPoint where = QPoint(200, 300)) {
    QWidget* viewport = form->ScrollBox1->viewport();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
    const QPoint at = form->MainImage->mapTo(viewport, where);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
  }
  // The window shown, the picture dropped on the page as its one image object, and the object's
  // frame taken off (the page draws it, not the frame).
  void DropOneUnframed(const std::string& file) {
    form->resize(900, 700);
    form->show();
    QApplication::processEvents();
    DropOnPage(file, QPoint(300, 200));
    ASSERT_EQ(form->ImageCount, 1);
    form->DeselectImage(form, true);
    ASSERT_EQ(form->FramedImage, -1);
  }
  // A 40 x 30 blue picture loaded as the page's image object, at 100, 80.
  void LoadBlock() {
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const std::string file = AppDir() + "block.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(file)));
    ASSERT_TRUE(form->LoadImageObject(file, TPoint(100, 80)));
  }
  // The Transforms window, opened with a line drawn at the top and selected.
  TTransformShapes1* TransformsOnTheTopLine() {
    DragOnPage(form, 100, 300, 100);
    SelectTheTopLine();
    Item("Transforms1")->trigger();
    return TransformShapes1;
  }
  // The band around the top line again (an Undo takes the selection), the Transforms window
  // active and on the tab `page`.
  void OnTab(TTransformShapes1* t, int page) {
    SelectTheTopLine();
    t->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(t));
    t->PageControl1->setCurrentIndex(page);
  }
  // The window shown with three lines drawn on its page (at y = 90, 100 and 110).
  void ShowThreeLines() {
    form->show();
    for (int y : {90, 100, 110}) DragOnPage(form, 100, 300, y);
    ASSERT_EQ(DoorFigureCount(), 3);
  }
  // A rubber band around the line drawn at the top (y = 100).
  void SelectTheTopLine() {
    SelectionRect = TRect(50, 80, 350, 120);
    SelectionRectShown = true;
    Figures->SelectInRect(SelectionRect);
  }
  // The extent of the line drawn at the top (its end nodes), in world units.
  static std::pair<double, double> TopLineExtent() {
    const TRealFig* f = Figures->GetFigure(0);
    const TRealXYZ a = f->Point(0), b = f->Point(2);
    return {std::abs(b.x - a.x), std::abs(b.y - a.y)};
  }
};

}  // namespace

// A damaged shapes file dropped on the page is refused whole with the file named: the page, its
// undo steps and its mark stay as they were.
TEST_F(ShapeDoors, ADroppedDamagedShapesFileChangesNothingAndSaysSo) {
  DragOnPage(form, 100, 300, 100);
  ASSERT_EQ(DoorFigureCount(), 1);
  const std::string shapes = AppDir() + "damaged.zqs";
  auto bytes = ReadWholeFile(std::string(KV_TEST_DATA_DIR) + "/damaged/second_figure_damaged.zqs");
  bytes[8] = Figures->Metric ? 1 : 0;  // the page's units: nothing is asked about them
  WriteFileAtomically(shapes, bytes.data(), bytes.size());
  form->DocFileName = AppDir() + "page.zqv";
  form->Modified = false;
  const int entries = form->UndoState.UndoKindCount;
  rec->Clear();
  DropOnPage(shapes);
  EXPECT_EQ(DoorFigureCount(), 1);
  EXPECT_FALSE(form->Modified);
  EXPECT_EQ(form->UndoState.UndoKindCount, entries);
  ASSERT_EQ(rec->Texts().size(), 1u);
  EXPECT_EQ(rec->Texts()[0], "The shapes file " + shapes + " is damaged. No shapes were loaded from it.");
}

// A document, a shapes file and a shape clipboard whose records are whole but where one figure
// holds a node past the bounds a figure keeps: everything else comes in, the message says how
// many figures were left out and why, and the page is marked, so that a save writes it without
// them and the saved document opens again whole.
TEST_F(ShapeDoors, AFigurePastTheBoundsCostsThatFigureAlone) {
  const bool metric = Figures->Metric;
  const std::vector<uint8_t> shapes = ShapesWithOneBeyondTheBounds(3, 1, metric);
  // The bound is a length on the paper: 10000 inches, 25400 centimetres.
  const std::string told = std::string("1 shape was left out: beyond what a shape can hold (points and sizes at most ") +
                           (metric ? "25400 centimetres" : "10000 inches") +
                           " from the page's origin). Everything else was read.";
  const std::string doc = AppDir() + "beyond.zqv";
  WriteTestDocument(doc, "keep me", [&](TDocument& d) {
    d.Shapes = shapes;
    d.MetricFlag = metric ? 1 : 0;
  });
  const std::string file = AppDir() + "beyond.zqs";
  WriteFileAtomically(file, shapes.data(), shapes.size());
  auto open = [&](const std::string& name) {
    rec->Clear();
    DocumentDialogHook = [name](const std::string&, const std::string&) { return name; };
    form->_Open->trigger();
    DocumentDialogHook = nullptr;
    QApplication::processEvents();
  };
  auto text = [&] {
    std::string out;
    for (uint8_t c : page_model::ModelOf(*form).codes)
      if (c >= ' ') out += char(c);
    return out;
  };
  open(doc);
  ASSERT_EQ(form->DocFileName, doc);
  EXPECT_EQ(text(), "keep me");
  EXPECT_EQ(DoorFigureCount(), 2);
  EXPECT_EQ(rec->Texts(), std::vector<std::string>{told});
  EXPECT_TRUE(form->Modified);
  // Saved, it holds the rest, and opens again without a word.
  form->_Save->trigger();
  EXPECT_FALSE(form->Modified);
  const std::unique_ptr<TDocument> saved = DocumentInFile(doc);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(FiguresReadWhole(saved->Shapes), 2);
  open(doc);
  EXPECT_TRUE(rec->Texts().empty()) << rec->Texts()[0];
  EXPECT_EQ(DoorFigureCount(), 2);
  EXPECT_FALSE(form->Modified);

  // Load Shapes (a shapes file dropped on the named page) and Paste Special of the clipboard.
  const struct {
    const char* door;
    std::function<void()> run;
  } doors[] = {
      {"drop", [&] { DropOnPage(file); }},
      {"Paste Special",
       [&] {
         auto* data = new QMimeData;
         data->setData(QString::fromStdString(ClipboardFormatMimeType(Figures->GetClipboardFormat().FormatId)),
                       QByteArray(reinterpret_cast<const char*>(shapes.data()), qsizetype(shapes.size())));
         QApplication::clipboard()->setMimeData(data);
         PasteSpecialAs(form, metric ? "ZQVWare Centimetre shapes" : "ZQVWare Inch shapes");
       }},
  };
  for (const auto& d : doors) {
    SCOPED_TRACE(d.door);
    rec->Clear();
    form->Modified = false;
    d.run();
    QApplication::processEvents();
    EXPECT_EQ(DoorFigureCount(), 4);
    EXPECT_EQ(rec->Texts(), std::vector<std::string>{told});
    EXPECT_TRUE(form->Modified);
    Undo();
    EXPECT_EQ(DoorFigureCount(), 2);
  }
}

TEST_F(ShapeDoors, PastedOrDroppedShapesAreOneUndoStepOfTheirOwn) {
  // A line on the page and a shapes file holding it; the line is on the clipboard as well.
  DragOnPage(form, 100, 300, 100);
  ASSERT_EQ(DoorFigureCount(), 1);
  const std::string shapes = AppDir() + "one line.zqs";
  Figures->SaveShapesFile(shapes);
  SelectTheTopLine();
  Figures->CopySelected(SelectionRect);
  Figures->ClearSelection();
  SelectionRectShown = false;
  SelectionRect = TRect();
  const QString caption = Figures->Metric ? "ZQVWare Centimetre shapes" : "ZQVWare Inch shapes";
  // A page with a name: a dropped shapes file joins its figures instead of replacing them.
  form->DocFileName = AppDir() + "page.zqv";
  const struct {
    const char* door;
    std::function<void()> run;
  } doors[] = {
      {"Paste Special", [&] { PasteSpecialAs(form, caption); }},
      {"drop", [&] { DropOnPage(shapes); }},
  };
  for (const auto& d : doors) {
    SCOPED_TRACE(d.door);
    ASSERT_EQ(DoorFigureCount(), 1);
    form->Modified = false;
    const int entries = form->UndoState.UndoKindCount;
    d.run();
    ASSERT_EQ(DoorFigureCount(), 2);
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(form->UndoState.UndoKindCount, entries + 1);
    // A second line, then two Undos: the line, then the paste; the first line stays.
    form->tbDraw->SetDown(true);
    form->tbDraw->click();
    DragOnPage(form, 100, 300, 500);
    ASSERT_EQ(DoorFigureCount(), 3);
    Undo();
    EXPECT_EQ(DoorFigureCount(), 2);
    Undo();
    EXPECT_EQ(DoorFigureCount(), 1);
  }
}

// Image Size's OK with a size typed but not applied asks "Changes have not been applied ...": its
// No closes with the object as it was, so Escape and the close box of the question keep the
// dialog open with the typed size; Yes then applies it.
TEST_F(ShapeDoors, EscapeAtImageSizesQuestionKeepsTheDialogAndTheTypedSize) {
  ASSERT_NO_FATAL_FAILURE(LoadBlock());
  const TRect before = form->ImageRecs[0].Rect.ToRect();
  bool stayed = false;
  DoorModal([&](QWidget* w) {
    auto* d = qobject_cast<TSetImageSize*>(w);
    ASSERT_NE(d, nullptr);
    d->MaintainAspect1->setChecked(false);
    d->Width1->SetValue(d->Width1->Value() * 2);
    const double typed = d->Width1->Value();
    for (int i = 0; i < 2; ++i) {
      rec->Clear();
      rec->Answer(EscapeAnswer);
      d->OKBtn->click();
      EXPECT_EQ(rec->Texts(),
                std::vector<std::string>{"Changes have not been applied. Do you wish to make these changes?"});
      stayed = QApplication::activeModalWidget() == d && d->isVisible();
      EXPECT_TRUE(stayed);
      EXPECT_DOUBLE_EQ(d->Width1->Value(), typed);
      EXPECT_EQ(form->ImageRecs[0].Rect.ToRect(), before);
    }
    rec->Answer(mrYes);
    d->OKBtn->click();
  });
  Choose("SetSize1");
  EXPECT_TRUE(stayed);
  EXPECT_EQ(form->ImageRecs[0].Rect.ToRect(),
            TRect(before.Left, before.Top, before.Left + 2 * before.Width(), before.Bottom));
}

TEST_F(ShapeDoors, SetSizeMarksTheDocumentAndTheFrameKeepsTheNewSize) {
  ASSERT_NO_FATAL_FAILURE(LoadBlock());
  ASSERT_EQ(form->SelectedImage, 0);
  ASSERT_NE(form->aDrag, nullptr);
  form->Modified = false;
  const TRect before = form->ImageRecs[0].Rect.ToRect();
  DoorModal([](QWidget* w) {
    auto* d = qobject_cast<TSetImageSize*>(w);
    ASSERT_NE(d, nullptr);
    d->MaintainAspect1->setChecked(false);
    d->Width1->SetValue(d->Width1->Value() * 2);
    d->Height1->SetValue(d->Height1->Value() * 2);
    d->Apply1->click();
    d->OKBtn->click();
  });
  Item("SetSize1")->trigger();
  const TRect doubled(before.Left, before.Top, before.Left + 2 * before.Width(), before.Top + 2 * before.Height());
  EXPECT_EQ(form->ImageRecs[0].Rect.ToRect(), doubled);
  EXPECT_TRUE(form->Modified);
  // The frame shows the new size, and taking it off (a click elsewhere) keeps it.
  ASSERT_NE(form->aDrag, nullptr);
  EXPECT_EQ(form->aDrag->size(), QSize(doubled.Width(), doubled.Height()));
  form->DeselectImage(form, true);
  EXPECT_EQ(form->ImageRecs[0].Rect.ToRect(), doubled);
  EXPECT_EQ(form->Images[0]->size(), QSize(doubled.Width(), doubled.Height()));
}

// Set Size's close box after Apply ends the dialog with the applied size: it asks its question
// only for a size typed and not applied (No keeps the applied one), and the page stays recomposed
// and marked. Escape is the Cancel key: after Apply it still gives the object its size at opening.
TEST_F(ShapeDoors, SetSizesCloseBoxKeepsTheAppliedSizeAndEscapeCancels) {
  ASSERT_NO_FATAL_FAILURE(LoadBlock());
  ASSERT_EQ(form->SelectedImage, 0);
  const TRect before = form->ImageRecs[0].Rect.ToRect();
  const TRect doubled(before.Left, before.Top, before.Left + 2 * before.Width(), before.Top + 2 * before.Height());
  const TRect tripled(before.Left, before.Top, before.Left + 3 * before.Width(), before.Top + 3 * before.Height());
  const std::string question = "Changes have not been applied. Do you wish to make these changes?";
  auto closeBox = [](TSetImageSize& d) {
    QCloseEvent close;
    QApplication::sendEvent(&d, &close);
  };
  auto escape = [](TSetImageSize& d) { QTest::keyClick(&d, Qt::Key_Escape); };
  struct Case {
    const char* what;
    int typedAfter;  // a size typed after Apply and not applied: times the size at opening (0: none)
    int answer;      // the close question's answer
    std::function<void(TSetImageSize&)> end;
    TRect size;
    std::vector<std::string> asked;
  };
  const std::vector<Case> cases = {
      {"the close box after Apply", 0, 0, closeBox, doubled, {}},
      {"the close box after Apply and a size typed, No", 3, mrNo, closeBox, doubled, {question}},
      {"the close box after Apply and a size typed, Yes", 3, mrYes, closeBox, tripled, {question}},
      {"Escape after Apply", 0, 0, escape, before, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(form->ImageCount, 1);
    ASSERT_EQ(form->SelectedImage, 0);
    form->Modified = false;
    rec->Clear();
    if (c.answer) rec->Answer(c.answer);
    bool closed = false;
    DoorModal([&](QWidget* w) {
      auto* d = qobject_cast<TSetImageSize*>(w);
      ASSERT_NE(d, nullptr);
      d->MaintainAspect1->setChecked(false);
      const double width = d->Width1->Value(), height = d->Height1->Value();
      d->Width1->SetValue(2 * width);
      d->Height1->SetValue(2 * height);
      QTest::mouseClick(d->Apply1, Qt::LeftButton);
      EXPECT_EQ(form->ImageRecs[0].Rect.ToRect(), doubled);
      if (c.typedAfter) {
        d->Width1->SetValue(c.typedAfter * width);
        d->Height1->SetValue(c.typedAfter * height);
      }
      QPointer<TSetImageSize> dialog(d);
      c.end(*d);
      closed = !dialog || !dialog->isVisible();
    });
    Choose("SetSize1");
    EXPECT_TRUE(closed);
    EXPECT_EQ(rec->Texts(), c.asked);
    EXPECT_EQ(form->ImageRecs[0].Rect.ToRect(), c.size);
    EXPECT_EQ(form->Images[0]->size(), QSize(c.size.Width(), c.size.Height()));
    EXPECT_EQ(form->Modified, c.size != before);
    // One Undo gives the object its size at opening.
    if (form->ImageRecs[0].Rect.ToRect() != before) Undo();
    EXPECT_EQ(form->ImageRecs[0].Rect.ToRect(), before);
  }
}

// Set Size on an object smaller than its boxes' least size (0.15 cm, 0.05 inch), in either unit:
// the dialog shows the object's own size, and OK pressed with nothing touched asks nothing and
// leaves the object, the page and its mark as they were (the boxes clamped the size, the dialog
// took the clamp for a change, asked "Changes have not been applied ..." and Yes resized the
// object). The same in a second showing, and after the object's own size came back by an Undo.
TEST_F(ShapeDoors, SetSizeShowsTheObjectsOwnSizeAndOkUntouchedChangesNothing) {
  const struct {
    int W, H;
    bool Metric;
  } cases[] = {{300, 4, true}, {300, 4, false}, {3, 200, true}, {2, 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + " x " + std::to_string(c.H) + (c.Metric ? " in cm" : " in inches"));
    form->Modified = false;
    form->_NewWorkSpaceClick(form);
    ArrangePage([&] { Figures->SetMetric(c.Metric); });
    QImage picture(c.W, c.H, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const std::string file = AppDir() + "thin.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(file)));
    ASSERT_TRUE(form->LoadImageObject(file, TPoint(100, 80)));
    ASSERT_EQ(form->SelectedImage, 0);
    const TRect before = form->ImageRecs[0].Rect.ToRect();
    ASSERT_EQ(before.Width(), c.W);
    ASSERT_EQ(before.Height(), c.H);
    const std::string pixels = " (" + std::to_string(c.W) + " by " + std::to_string(c.H) + " Pixels)";
    // Set Size opened and OK clicked untouched, twice; then a real resize, its Undo, and once more.
    auto untouched = [&](const char* when) {
      SCOPED_TRACE(when);
      form->Modified = false;
      const int entries = form->UndoState.UndoKindCount;
      rec->Clear();
      rec->Answer(mrYes);  // a question, were one asked, answered Yes (it resized before)
      std::string shown;
      DoorModal([&](QWidget* w) {
        auto* d = qobject_cast<TSetImageSize*>(w);
        ASSERT_NE(d, nullptr);
        shown = d->Label3->text().toStdString();
        QTest::mouseClick(d->OKBtn, Qt::LeftButton, {}, d->OKBtn->rect().center());
        // A dialog a question kept open is ended, so that the test goes on.
        if (QApplication::activeModalWidget() == d) d->CancelBtn->click();
      });
      Choose("SetSize1");
      QApplication::processEvents();
      EXPECT_EQ(shown, pixels);
      EXPECT_TRUE(rec->Texts().empty()) << rec->Texts()[0];
      EXPECT_EQ(form->ImageRecs[0].Rect.ToRect(), before);
      EXPECT_EQ(form->Images[0]->size(), QSize(c.W, c.H));
      EXPECT_FALSE(form->Modified);
      EXPECT_EQ(form->UndoState.UndoKindCount, entries);
    };
    untouched("first showing");
    untouched("second showing");
    InDialog<TSetImageSize>("SetSize1", [](TSetImageSize& d) {
      d.MaintainAspect1->setChecked(false);
      d.Width1->SetValue(2);
      d.Height1->SetValue(1);
      d.Apply1->click();
      d.OKBtn->click();
    });
    ASSERT_NE(form->ImageRecs[0].Rect.ToRect(), before);
    Undo();
    ASSERT_EQ(form->ImageRecs[0].Rect.ToRect(), before);
    form->SelectImage(0);
    untouched("after an Undo");
  }
}

// A size given with Set Size is the user's resize as much as one made with the frame: the object's
// Save writes its picture at the proportions the page shows, with no fewer pixels than its own.
TEST_F(ShapeDoors, AnObjectSizedBySetSizeSavesAtTheProportionsShown) {
  form->Modified = false;
  form->_NewWorkSpaceClick(form);
  ArrangePage([&] { Figures->SetMetric(false); });
  QImage picture(640, 480, QImage::Format_RGB32);
  picture.fill(QColor(200, 120, 40));
  const std::string file = AppDir() + "sized.bmp";
  ASSERT_TRUE(picture.save(QString::fromStdString(file), "BMP"));
  ASSERT_TRUE(form->LoadImageObject(file, TPoint(60, 60)));
  ASSERT_EQ(form->SelectedImage, 0);
  InDialog<TSetImageSize>("SetSize1", [](TSetImageSize& d) {
    d.MaintainAspect1->setChecked(false);
    d.Width1->SetValue(9.375);  // 900 pixels at 96 an inch
    d.Height1->SetValue(3.125);  // 300
    d.Apply1->click();
    d.OKBtn->click();
  });
  ASSERT_EQ(form->Images[0]->size(), QSize(900, 300));
  rec->Clear();
  rec->DefaultAnswer = mrYes;  // overwrite
  Choose("SaveImage1");
  QApplication::processEvents();
  EXPECT_EQ(QImage(QString::fromStdString(file)).size(), QSize(960, 320));
  rec->DefaultAnswer = mrNo;
}

// "Transparent Images" is applied to every image object at each drawing: objects of every kind of
// file are as see-through after Save As and Open as when they were placed, and unticking the
// option shows them whole.
TEST_F(ShapeDoors, SeeThroughImageObjectsStaySeeThroughAfterSaveAndOpen) {
  ASSERT_TRUE(form->TransparentImages1->isChecked());
  // A red picture (its bottom-left pixel gives the transparent colour) with a blue block inside.
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::red);
  for (int y = 10; y < 20; ++y)
    for (int x = 10; x < 30; ++x) picture.setPixel(x, y, qRgb(0, 0, 255));
  const char* kinds[] = {"bmp", "png"};
  for (int k = 0; k < 2; ++k) {
    const std::string file = AppDir() + "block." + kinds[k];
    ASSERT_TRUE(picture.save(QString::fromStdString(file)));
    DropOnPage(file, QPoint(100 + 100 * k, 300));
  }
  ASSERT_EQ(form->ImageCount, 2);
  form->DeselectImage(form, true);
  // Per object: whether its red edge and its blue block show on the page.
  auto shown = [&](const char* when, bool red) {
    form->RefreshAllImages(form, true);
    for (int i = 0; i < form->ImageCount; ++i) {
      SCOPED_TRACE(std::string(when) + " " + kinds[i]);
      const TRect r = form->ImageRecs[size_t(i)].Rect.ToRect();
      TBitmap& page = form->MainImage->Bitmap();
      EXPECT_EQ(page.Pixel(r.Left + 2, r.Top + 2) == clRed, red);
      EXPECT_EQ(page.Pixel(r.Left + r.Width() / 2, r.Top + r.Height() / 2), clBlue);
    }
  };
  shown("placed", false);
  const std::string doc = AppDir() + "see-through.zqv";
  DocumentDialogHook = [&](const std::string&, const std::string&) { return doc; };
  form->_SaveAs->trigger();
  ASSERT_TRUE(FileExists(doc));
  form->_Open->trigger();
  ASSERT_EQ(form->ImageCount, 2);
  ASSERT_EQ(form->DocFileName, doc);
  shown("opened", false);
  form->TransparentImages1->trigger();
  ASSERT_FALSE(form->TransparentImages1->isChecked());
  shown("option off", true);
}

// Properties of an object loaded from a file show the file as a file manager does; an object
// without a file tells the facts of its picture.
TEST_F(ShapeDoors, PropertiesOfAnObjectWithAFileShowTheFilesProperties) {
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  const std::string file = AppDir() + "block.png";
  ASSERT_TRUE(picture.save(QString::fromStdString(file)));
  ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(file),
                                    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
  const qint64 bytes = QFileInfo(QString::fromStdString(file)).size();
  DropOnPage(file);
  ASSERT_EQ(form->ImageCount, 1);
  bool shown = false;
  DoorModal([&](QWidget* w) {
    auto* d = qobject_cast<TFilePropertiesDlg*>(w);
    ASSERT_NE(d, nullptr);
    shown = true;
    EXPECT_EQ(d->windowTitle().toStdString(), "block.png Properties");
    EXPECT_EQ(d->NameText->text().toStdString(), "block.png");
    EXPECT_EQ(QDir(d->FolderText->text()), QDir(QString::fromStdString(AppDir())));
    EXPECT_TRUE(d->SizeText->text().contains(QString::number(bytes) + " bytes")) << d->SizeText->text().toStdString();
    EXPECT_TRUE(d->TypeText->text().contains("image/png")) << d->TypeText->text().toStdString();
    EXPECT_FALSE(d->ModifiedText->text().isEmpty());
    EXPECT_EQ(d->OwnerAccessText->text().toStdString(), "Read and write");
    EXPECT_EQ(d->GroupAccessText->text().toStdString(), "Read-only");
    EXPECT_EQ(d->OthersAccessText->text().toStdString(), "Read-only");
    EXPECT_EQ(d->ExecuteText->text().toStdString(), "Not a program");
    d->CloseBtn->click();
  });
  OpenMenusOf(Item("Properties1"));
  Item("Properties1")->trigger();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(rec->Texts().empty());
  // Without a file: the picture's facts.
  form->ImageRecs[0].SetName("");
  Item("Properties1")->trigger();
  ASSERT_EQ(rec->Texts().size(), 1u);
  const std::string facts = rec->Texts()[0];
  EXPECT_EQ(facts.rfind("Picture format=", 0), 0u) << facts;
  EXPECT_NE(facts.find("Height=30\r\nWidth=40\r\nSize="), std::string::npos) << facts;
}

// An animated GIF object plays on the page when it is not under the resize frame, and on the
// sheet of the print preview: the frames (red, then blue, then red again) replace each other at the
// object's place without the page being composed by anyone else.
TEST_F(ShapeDoors, AnAnimatedGifObjectPlaysOnThePageAndInThePrintPreview) {
  if (!GifLzwAllowed()) GTEST_SKIP() << "GIF objects are not made on this system's locale and date";
  const std::string gif = AppDir() + "blink.gif";
  QProcess python;
  python.start("/usr/bin/python3", {"-c", QString::fromStdString(
                                              "from PIL import Image\n"
                                              "a=Image.new('RGB',(60,60),(255,0,0))\n"
                                              "b=Image.new('RGB',(60,60),(0,0,255))\n"
                                              "a.save('" + gif + "',save_all=True,append_images=[b],duration=60,loop=0)")});
  ASSERT_TRUE(python.waitForFinished(60000) && python.exitCode() == 0) << python.readAllStandardError().toStdString();
  ASSERT_NO_FATAL_FAILURE(DropOneUnframed(gif));
  const TRect r = form->ImageRecs[0].Rect.ToRect();
  const int x = r.Left + r.Width() / 2, y = r.Top + r.Height() / 2;
  // The colours the page shows at the object's middle while events run for Ms milliseconds.
  auto seen = [](std::function<TColor()> Pixel, int Ms) {
    std::set<TColor> colours;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Ms) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      colours.insert(Pixel());
    }
    return colours;
  };
  const std::set<TColor> page = seen([&] { return form->MainImage->Bitmap().Pixel(x, y); }, 600);
  EXPECT_TRUE(page.count(clRed) && page.count(clBlue)) << page.size() << " colours on the page";
  // A text highlight is drawn straight onto the page: while one is shown, no frame is composed
  // over it (and none wipes it), and the object plays on the page again once it is gone.
  form->tbText->SetDown(true);
  QTest::keyClicks(form, "ab");
  QTest::keyClick(form, Qt::Key_Left, Qt::ShiftModifier);
  ASSERT_TRUE(form->HasTextSelection());
  EXPECT_EQ(seen([&] { return form->MainImage->Bitmap().Pixel(x, y); }, 400).size(), 1u);
  QTest::keyClick(form, Qt::Key_End);
  ASSERT_FALSE(form->HasTextSelection());
  EXPECT_GT(seen([&] { return form->MainImage->Bitmap().Pixel(x, y); }, 400).size(), 1u);
  // On the sheet: a corner of the object (its name is written over its middle).
  PrintPreviewHook = [&](TPrintPreview& w) {
    const double scale = double(w.SheetPageRect.Right) / PageWidth;
    const int px = int((r.Left + 6) * scale), py = int((r.Top + 6) * scale);
    const std::set<TColor> sheet = seen([&] { return w.SheetBitmap->Pixel(px, py); }, 600);
    EXPECT_TRUE(sheet.count(clRed) && sheet.count(clBlue)) << sheet.size() << " colours on the sheet";
    return int(QDialog::Rejected);
  };
  form->PrintPreview1->trigger();
}

// An animated GIF object whose later frame leaves part of itself transparent: played to its end
// on the page, that part shows the frame before it (red), and where both frames are transparent
// the page beneath shows, as it does beside the object. Only where each frame fills the picture and
// hides what lies under it may the object show its current frame alone.
TEST_F(ShapeDoors, AnAnimatedGifObjectShowsTheFrameBeforeAndThePageThroughItsTransparentPixels) {
  if (!GifLzwAllowed()) GTEST_SKIP() << "GIF objects are not made on this system's locale and date";
  // 60 x 60, black, white, red, blue; index 0 transparent in both frames, each left in place.
  constexpr int Side = 60;
  giftest::Bytes first(Side * Side), second(Side * Side);
  for (int y = 0; y < Side; ++y)
    for (int x = 0; x < Side; ++x) {
      first[size_t(y * Side + x)] = y < Side / 2 ? 0 : 2;   // top half clear, bottom half red
      second[size_t(y * Side + x)] = x < Side / 2 ? 3 : 0;  // left half blue, right half clear
    }
  const giftest::Bytes bytes = giftest::GifBuilder()
                                   .Header(Side, Side, giftest::Grey4())
                                   .Gce(1, 6, 0)
                                   .Image(0, 0, Side, Side, giftest::PlainRaster(2, first))
                                   .Gce(1, 6, 0)
                                   .Image(0, 0, Side, Side, giftest::PlainRaster(2, second))
                                   .Trailer()
                                   .B;
  const std::string gif = AppDir() + "see_through_frames.gif";
  WriteFileAtomically(gif, bytes.data(), bytes.size());
  ASSERT_NO_FATAL_FAILURE(DropOneUnframed(gif));
  const TRect r = form->ImageRecs[0].Rect.ToRect();
  auto gifOf = [&] { return dynamic_cast<const TGIFImage*>(form->Images[0]->Picture.Graphic()); };
  ASSERT_TRUE(gifOf());
  QElapsedTimer t;
  t.start();
  bool started = false;
  while (t.elapsed() < 5000 && (!started || !gifOf()->Painters.empty())) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    started = started || !gifOf()->Painters.empty();
  }
  ASSERT_TRUE(started && gifOf()->Painters.empty());
  QApplication::processEvents();
  const TBitmap& page = form->MainImage->Bitmap();
  // A point of each quarter of the object, and the page just beside it.
  auto at = [&](int Fx, int Fy) { return page.Pixel(r.Left + r.Width() * Fx / 4, r.Top + r.Height() * Fy / 4); };
  const TColor beside = page.Pixel(r.Right + 5, r.Top + r.Height() / 4);
  EXPECT_EQ(at(1, 1), clBlue);
  EXPECT_EQ(at(1, 3), clBlue);
  EXPECT_EQ(at(3, 3), clRed) << "the first frame under the second's transparent half";
  EXPECT_EQ(at(3, 1), beside) << "the page under both frames' transparent pixels";
  form->Modified = false;
}

// Placing, moving, resizing, turning, recolouring, smoothing, restacking and deleting an image
// object: each is one undo step that marks the document, and one Undo gives back exactly the page
// before it (the figure drawn earlier and the other object stay as they are).
TEST_F(ShapeDoors, EachImageObjectToolIsOneUndoStepOfItsOwn) {
  QImage picture(40, 30, QImage::Format_RGB32);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) picture.setPixel(x, y, qRgb(x * 6, y * 8, (x * y) % 256));
  const std::string file = AppDir() + "block.png";
  ASSERT_TRUE(picture.save(QString::fromStdString(file)));
  const struct {
    const char* door;
    std::function<void()> run;
  } doors[] = {
      {"drop a picture", [&] { DropOnPage(file); }},
      {"Set Size",
       [&] {
         DoorModal([](QWidget* w) {
           auto* d = qobject_cast<TSetImageSize*>(w);
           ASSERT_NE(d, nullptr);
           d->MaintainAspect1->setChecked(false);
           d->Width1->SetValue(d->Width1->Value() * 2);
           d->Apply1->click();
           d->OKBtn->click();
         });
         Choose("SetSize1");
       }},
      {"move with the mouse", [&] { DragImageFrame(form, QPoint(20, 15), QPoint(30, 20)); }},
      {"resize with the mouse", [&] { DragImageFrame(form, QPoint(39, 29), QPoint(25, 15)); }},
      {"arrow key",
       [&] {
         uint16_t k = vk::Right;
         form->FormKeyDown(form, k, 0);
       }},
      {"quarter turn", [&] { Choose("N901"); }},
      {"grey scale", [&] { Choose("GreyScale1"); }},
      {"smooth", [&] { Choose("Mitchell1"); }},
      {"send to back", [&] { Choose("SendtoBack1"); }},
      {"delete", [&] { Choose("DeleteImage1"); }},
  };
  form->show();
  for (const auto& d : doors) {
    SCOPED_TRACE(d.door);
    rec->DefaultAnswer = mrNo;
    form->_NewWorkSpaceClick(form);
    form->tbDraw->SetDown(true);
    form->tbDraw->click();
    DragOnPage(form, 100, 300, 500);
    ASSERT_TRUE(form->LoadImageObject(file, TPoint(300, 300)));
    ASSERT_TRUE(form->LoadImageObject(file, TPoint(100, 80)));
    ASSERT_EQ(form->SelectedImage, 1);
    ASSERT_NE(form->aDrag, nullptr);
    const page_model::PageModel before = page_model::ModelOf(*form);
    const int entries = form->UndoState.UndoKindCount;
    form->Modified = false;
    d.run();
    QApplication::processEvents();
    EXPECT_NE(page_model::Difference(page_model::ModelOf(*form), before), "");
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(form->UndoState.UndoKindCount, entries + 1);
    Undo();
    EXPECT_EQ(page_model::Difference(page_model::ModelOf(*form), before), "");
  }
}

TEST_F(ShapeDoors, LoadedDrawingDefaultsAndDialogsReachTheNextFigureDrawn) {
  const double wide = Figures->Metric ? 0.3 : 0.3 / 2.54;
  struct Row {
    const char* door;
    std::function<void(ShapeDoors&)> run;
    std::function<void(const TRealFig&)> check;
  };
  const Row rows[] = {
      {"Drawing Defaults > User 1",
       [wide](ShapeDoors& t) {
         Figures->Template->SetPenWidth(wide);
         t.Item("Save1")->trigger();
         Figures->Template->SetPenWidth(0);
         t.Item("Load1")->trigger();
       },
       [wide](const TRealFig& f) { EXPECT_NEAR(f.PenWidth, wide, 1e-9); }},
      {"Polygon Sides, OK",
       [](ShapeDoors& t) {
         t.InDialog<TSetUpPolygon>("PolygonSides1", [](TSetUpPolygon& d) {
           d.Sides1->setValue(7);
           d.OKBtn->click();
         });
       },
       [](const TRealFig& f) {
         EXPECT_EQ(f.Kind, fkPolygon);
         EXPECT_EQ(f.PolygonSides, 7);
       }},
      {"Polygon Sides, Cancel",
       [](ShapeDoors& t) {
         t.InDialog<TSetUpPolygon>("PolygonSides1", [](TSetUpPolygon& d) { d.CancelBtn->click(); });
       },
       [](const TRealFig& f) { EXPECT_EQ(f.Kind, fkPolygon); }},
      {"Grid Cells, Cancel",
       [](ShapeDoors& t) { t.InDialog<TSetupGridForm>("GridCells1", [](TSetupGridForm& d) { d.CancelBtn->click(); }); },
       [](const TRealFig& f) { EXPECT_EQ(f.Kind, fkGrid); }},
      {"Scan Grids", [](ShapeDoors& t) { t.Item("ScanGrids1")->trigger(); },
       [](const TRealFig& f) { EXPECT_EQ(f.Kind, fkGrid); }},
      {"Draw Grids Dynamically", [](ShapeDoors& t) { t.Item("DrawGridsDynamically1")->trigger(); },
       [](const TRealFig& f) { EXPECT_EQ(f.Kind, fkGrid); }},
  };
  int y = 100;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.door);
    Figures->Template->SetKind(0);
    row.run(*this);
    form->tbDraw->SetDown(true);
    form->tbDraw->click();
    const int n = DoorFigureCount();
    form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, 100, y);
    form->MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, 150, y + 30);
    form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, 200, y + 60);
    ASSERT_EQ(DoorFigureCount(), n + 1);
    row.check(*Figures->GetFigure(n));
    y += 80;
  }
}

TEST_F(ShapeDoors, GridCellsOkOnASelectionLeavesTheToolItsOwnKind) {
  DragOnPage(form, 100, 300, 100);
  SelectTheTopLine();
  ASSERT_TRUE(Figures->HasSelection());
  InDialog<TSetupGridForm>("GridCells1", [](TSetupGridForm& d) {
    d.HCellNum->setValue(d.HCellNum->value() + 1);
    d.OKBtn->click();
  });
  Figures->ClearSelection();
  SelectionRectShown = false;
  SelectionRect = TRect();
  form->tbDraw->SetDown(true);
  form->tbDraw->click();
  DragOnPage(form, 100, 300, 400);
  ASSERT_EQ(DoorFigureCount(), 2);
  EXPECT_EQ(Figures->GetFigure(1)->Kind, 0) << "the line tool draws lines again";
}

TEST_F(ShapeDoors, AFailingArrayIsOneUndoStepAndThePageShowsIt) {
  TTransformShapes1* t = TransformsOnTheTopLine();
  ASSERT_NE(t, nullptr);
  t->PageControl1->setCurrentIndex(4);
  t->HorzIter->SetValue(4);
  t->VertIter->SetValue(1);
  // The array fits the list when it starts; while it runs (events come in between any two
  // copies here) the list comes to take two copies more than it holds then, and refuses the third.
  Figures->ArraySliceMs = 0;
  int limit = 0;
  QTimer whileBusy;
  QObject::connect(&whileBusy, &QTimer::timeout, [&] {
    if (Figures->Busy && limit == 0) limit = Figures->FigureLimit = Figures->Count() + 2;
  });
  whileBusy.start(0);
  form->Modified = false;
  const int entries = form->UndoState.UndoKindCount;
  QTest::mouseClick(t->Apply1, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_GT(limit, 0) << "the array let no events through";
  EXPECT_EQ(DoorFigureCount(), limit);
  EXPECT_FALSE(rec->Texts().empty()) << "the failure is told";
  EXPECT_TRUE(form->Modified);
  EXPECT_EQ(form->UndoState.UndoKindCount, entries + 1);
  // What the page shows is what a full composition of it shows.
  const QImage shown = form->MainImage->Bitmap().Image().copy();
  form->RefreshAllImages(form, false);
  EXPECT_EQ(shown, form->MainImage->Bitmap().Image());
  t->close();
  QTest::mouseClick(form->tbUndo, Qt::LeftButton);
  EXPECT_EQ(DoorFigureCount(), 1);
}

// Settings > Transforms' polar, rectangular and scaled arrays let the window repaint while they run
// and stop at Escape or the STOP button, pressed and clicked as the window system delivers them (to
// the window, which passes them on), after the interruption prompt: the copies made so far stay,
// marked, as one undo step that takes exactly them back. Ignore at the prompt lets the array go on.
TEST_F(ShapeDoors, ArraysRepaintAndStopAtEscapeOrStopAndTheCopiesMadeAreOneUndoStep) {
  ASSERT_NO_FATAL_FAILURE(ShowThreeLines());
  SelectTheTopLine();
  ASSERT_EQ(Figures->ValidSelection().size(), 3u);
  Item("Transforms1")->trigger();
  ASSERT_NE(TransformShapes1, nullptr);
  TTransformShapes1* t = TransformShapes1;
  const page_model::PageModel before = page_model::ModelOf(*form);
  // Events come in between any two copies, however fast the copies are made.
  Figures->ArraySliceMs = 0;
  // Escape and a click on STOP as the window system delivers them: to the Transforms window's
  // system window, at the button's place for the click.
  auto escape = [&] { QTest::keyClick(t->windowHandle(), Qt::Key_Escape); };
  auto clickStop = [&] {
    QTest::mouseClick(t->windowHandle(), Qt::LeftButton, {}, t->StopButton->mapTo(t, t->StopButton->rect().center()));
  };
  auto polar = [&](int n) {
    return [&, n] {
      t->deg360->setChecked(true);
      t->PolarIter->SetValue(n);
    };
  };
  auto rectangular = [&](int columns, int rows) {
    return [&, columns, rows] {
      t->HorzIter->SetValue(columns);
      t->VertIter->SetValue(rows);
    };
  };
  auto scaled = [&](int n) {
    return [&, n] {
      t->ScaleIterSpin->SetValue(n);
      t->hFinalScale->SetValue(2);
      t->vFinalScale->SetValue(2);
    };
  };
  struct Case {
    const char* what;
    int page;
    int copies;                // what the array would make when not stopped
    std::vector<int> answers;  // the questions before the stop and the interruption prompt
    const char* prompt;        // the process the interruption prompt names
    std::function<void()> set, stop;
  };
  const std::vector<Case> cases = {
      {"polar array, Escape", 3, 3 * 9999, {mrOk}, "polar array", polar(10000), escape},
      {"polar array, STOP", 3, 3 * 9999, {mrOk}, "polar array", polar(10000), clickStop},
      {"rectangular array, STOP", 4, 3 * 19999, {mrOk}, "rectangular array", rectangular(200, 100), clickStop},
      {"scaled array, Escape", 5, 3 * 10000, {mrOk}, "scaled array", scaled(10000), escape},
      {"scaled array, STOP", 5, 3 * 10000, {mrOk}, "scaled array", scaled(10000), clickStop},
      // Ignore at the interruption prompt: the array goes on to its end.
      {"polar array, STOP, Ignore", 3, 3 * 99, {mrIgnore}, "polar array", polar(100), clickStop},
      {"rectangular array, STOP, Ignore", 4, 3 * 99, {mrIgnore}, "rectangular array", rectangular(10, 10), clickStop},
      {"scaled array, STOP, Ignore", 5, 3 * 100, {mrIgnore}, "scaled array", scaled(100), clickStop},
  };
  // Paint events that arrive while an array runs.
  struct TArrayPaints : QObject {
    int Count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint && Figures && Figures->Busy) ++Count;
      return false;
    }
  } painted;
  qApp->installEventFilter(&painted);
  int& paints = painted.Count;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    t->PageControl1->setCurrentIndex(c.page);
    c.set();
    rec->Clear();
    for (int a : c.answers) rec->Answer(a);
    form->Modified = false;
    const int entries = form->UndoState.UndoKindCount;
    paints = 0;
    // At the array's first slice of events the windows are to be repainted; at a later one, it
    // is asked to stop.
    int slices = 0;
    bool stopped = false;
    QTimer whileBusy;
    QObject::connect(&whileBusy, &QTimer::timeout, [&] {
      if (!Figures->Busy || stopped) return;
      if (++slices == 1) {
        t->update();
        form->update();
      } else {
        stopped = true;
        c.stop();
      }
    });
    whileBusy.start(0);
    QTest::mouseClick(t->Apply1, Qt::LeftButton);
    QApplication::processEvents();  // the array runs once the click has been delivered
    whileBusy.stop();
    ASSERT_TRUE(stopped) << "the array let no events through";
    const int made = DoorFigureCount() - 3;
    EXPECT_GT(made, 0);
    if (c.answers == std::vector<int>{mrIgnore})
      EXPECT_EQ(made, c.copies);
    else
      EXPECT_LT(made, c.copies);
    EXPECT_GT(paints, 0) << "the window did not repaint";
    const std::vector<std::string> told = rec->Texts();
    EXPECT_TRUE(std::any_of(told.begin(), told.end(),
                            [&](const std::string& m) { return m.rfind(std::string("The current ") + c.prompt, 0) == 0; }))
        << "no interruption prompt";
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(form->UndoState.UndoKindCount, entries + 1);
    EXPECT_FALSE(Figures->Busy);
    EXPECT_FALSE(Figures->StopRequest);
    Undo();
    EXPECT_EQ(DoorFigureCount(), 3);
    EXPECT_EQ(page_model::Difference(page_model::ModelOf(*form), before), "");
    EXPECT_EQ(form->UndoState.UndoKindCount, entries);
    SelectTheTopLine();
  }
  qApp->removeEventFilter(&painted);
  t->close();
}

// Apply asks for one operation, which runs after the click has been delivered: a second click or
// key on Apply while it is asked for or runs starts no second array, and an operation whose page
// or window changed between the click and its run does nothing (the change behind the click wins).
TEST_F(ShapeDoors, ApplyRunsOneArrayPerRequestOnThePageItWasAskedFor) {
  ASSERT_NO_FATAL_FAILURE(ShowThreeLines());
  Figures->ArraySliceMs = 0;
  auto open = [&] {
    SelectTheTopLine();
    if (!TransformShapes1) Item("Transforms1")->trigger();
    TTransformShapes1* t = TransformShapes1;
    t->PageControl1->setCurrentIndex(4);
    t->HorzIter->SetValue(10);
    t->VertIter->SetValue(10);
    return t;
  };
  // Input that comes before the event loop is back (a double click read in one go): a click on
  // Apply, Space on it.
  auto clickApply = [](TTransformShapes1* t) { QTest::mouseClick(t->Apply1, Qt::LeftButton); };
  auto space = [](TTransformShapes1* t) { QTest::keyClick(t->Apply1, Qt::Key_Space); };
  // A click on Apply and Space as the window system delivers them while the array runs.
  auto clickApplyWindow = [](TTransformShapes1* t) {
    QTest::mouseClick(t->windowHandle(), Qt::LeftButton, {}, t->Apply1->mapTo(t, t->Apply1->rect().center()));
  };
  auto spaceWindow = [](TTransformShapes1* t) { QTest::keyClick(t->windowHandle(), Qt::Key_Space); };
  struct Case {
    const char* what;
    std::function<void(TTransformShapes1*)> before;  // between the click and the run
    std::function<void(TTransformShapes1*)> during;  // at a slice of the running array
    int copies;                                      // what the page gains
  };
  const std::vector<Case> cases = {
      {"a second click", clickApply, nullptr, 3 * 99},
      {"Space on Apply after the click", space, nullptr, 3 * 99},
      {"a click and Space while it runs", nullptr,
       [&](TTransformShapes1* t) {
         clickApplyWindow(t);
         spaceWindow(t);
       },
       3 * 99},
      {"Undo behind the click", [&](TTransformShapes1*) { Undo(); }, nullptr, -1},
      {"the window closed", [](TTransformShapes1* t) { t->close(); }, nullptr, 0},
  };
  const page_model::PageModel start = page_model::ModelOf(*form);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTransformShapes1* t = open();
    const int entries = form->UndoState.UndoKindCount;
    int slices = 0;
    QTimer whileBusy;
    QObject::connect(&whileBusy, &QTimer::timeout, [&] {
      if (Figures->Busy && ++slices == 2 && c.during) c.during(t);
    });
    whileBusy.start(0);
    const int beeps = rec->BeepCount();
    clickApply(t);
    if (c.before) c.before(t);
    QApplication::processEvents();
    whileBusy.stop();
    if (c.during) {
      EXPECT_GE(slices, 2) << "the array let no events through";
      EXPECT_EQ(rec->BeepCount(), beeps + 1) << "the refused click is not lost silently";
    }
    EXPECT_EQ(DoorFigureCount(), 3 + c.copies);
    EXPECT_FALSE(Figures->Busy);
    if (TransformShapes1) {
      EXPECT_FALSE(TransformShapes1->ApplyAsked());
    }
    if (c.copies > 0) {
      EXPECT_EQ(form->UndoState.UndoKindCount, entries + 1) << "one array, one undo step";
      Undo();
    } else if (c.copies < 0) {
      EXPECT_EQ(form->UndoState.UndoKindCount, entries - 1);
      DragOnPage(form, 100, 300, 110);
    } else {
      EXPECT_EQ(form->UndoState.UndoKindCount, entries);
    }
    EXPECT_EQ(page_model::Difference(page_model::ModelOf(*form), start), "");
  }
  if (TransformShapes1) TransformShapes1->close();
}

// The second press of a double click on Apply (a click and Space, a click and Return) that comes
// after the first press's array has ended is part of that one request: one array, one undo step.
// A press after the platform's double-click interval asks again.
TEST_F(ShapeDoors, ASecondPressWithinTheDoubleClickIntervalAfterAQuickArrayMakesNoSecondArray) {
  ASSERT_NO_FATAL_FAILURE(ShowThreeLines());
  QStyleHints* hints = QGuiApplication::styleHints();
  const int interval = hints->mouseDoubleClickInterval();
  auto clickAtApply = [](TTransformShapes1* t) {
    QTest::mouseClick(t->windowHandle(), Qt::LeftButton, {}, t->Apply1->mapTo(t, t->Apply1->rect().center()));
  };
  struct Case {
    const char* what;
    int interval;  // the platform's double-click interval, in ms
    std::function<void(TTransformShapes1*)> second;
    int arrays;
  };
  const std::vector<Case> cases = {
      {"a double click", 5000, clickAtApply, 1},
      {"a click and Space", 5000,
       [](TTransformShapes1* t) {
         t->Apply1->setFocus();
         QTest::keyClick(t->windowHandle(), Qt::Key_Space);
       },
       1},
      {"a click and Return", 5000, [](TTransformShapes1* t) { QTest::keyClick(t->windowHandle(), Qt::Key_Return); },
       1},
      {"a second click after the interval", 1,
       [&](TTransformShapes1* t) {
         QTest::qWait(30);
         clickAtApply(t);
       },
       2},
  };
  const page_model::PageModel start = page_model::ModelOf(*form);
  SelectTheTopLine();
  Item("Transforms1")->trigger();
  TTransformShapes1* t = TransformShapes1;
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(t));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SelectTheTopLine();
    t->PageControl1->setCurrentIndex(4);
    // 2 x 2 of the three lines the band holds: nine copies, made before the second press comes.
    t->HorzIter->SetValue(2);
    t->VertIter->SetValue(2);
    hints->setMouseDoubleClickInterval(c.interval);
    const int entries = form->UndoState.UndoKindCount;
    clickAtApply(t);
    for (int i = 0; i < 100 && t->ApplyAsked(); ++i) QApplication::processEvents();
    ASSERT_FALSE(t->ApplyAsked());
    ASSERT_EQ(DoorFigureCount(), 3 + 9) << "the first array";
    c.second(t);
    for (int i = 0; i < 100 && t->ApplyAsked(); ++i) QApplication::processEvents();
    hints->setMouseDoubleClickInterval(interval);
    EXPECT_EQ(DoorFigureCount(), 3 + 9 * c.arrays);
    EXPECT_EQ(form->UndoState.UndoKindCount, entries + c.arrays);
    for (int i = 0; i < c.arrays; ++i) Undo();
    EXPECT_EQ(page_model::Difference(page_model::ModelOf(*form), start), "");
  }
  t->close();
}

// The Transforms window's "+" and "-" keys, held (a press, then auto-repeated presses): each press
// scales by the factor the box shows (grows by it or by its inverse for "+", shrinks for "-") or
// turns by the angle shown, wherever the focus is; the box keeps its value (the key is not typed
// into it); the held key is one undo step, and one Undo gives the page back.
TEST_F(ShapeDoors, AHeldPlusOrMinusKeyStepsByTheValueShownAndIsOneUndoStep) {
  TTransformShapes1* t = TransformsOnTheTopLine();
  ASSERT_NE(t, nullptr);
  auto extent = [] { return TopLineExtent(); };
  const double length = extent().first;
  ASSERT_GT(length, 0);
  ASSERT_NEAR(extent().second, 0, 1e-9);
  using T = TTransformShapes1;
  auto horz = [](T* w) { return w->Horz1; };
  auto vert = [](T* w) { return w->Vert1; };
  auto angle = [](T* w) { return w->AngleSpin; };
  struct Case {
    const char* what;
    int page;
    double value;
    std::function<TNumSpinEdit*(T*)> box;
    std::function<QWidget*(T*)> focus;
    Qt::Key key;
    double width, height;  // the line's extent after three presses, as a part of its length
  };
  const std::vector<Case> cases = {
      {"+ in the horizontal factor", 0, 2, horz, horz, Qt::Key_Plus, 8, 0},
      {"- in the horizontal factor", 0, 2, horz, horz, Qt::Key_Minus, 0.125, 0},
      {"+ in the vertical factor", 0, 0.5, vert, vert, Qt::Key_Plus, 8, 0},
      {"- in the vertical factor", 0, 0.5, vert, vert, Qt::Key_Minus, 0.125, 0},
      {"+ on Apply", 0, 2, horz, [](T* w) { return w->Apply1; }, Qt::Key_Plus, 8, 0},
      {"- in the angle", 2, 90, angle, angle, Qt::Key_Minus, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnTab(t, c.page);
    t->Horz1->SetValue(c.value);  // both factors the same
    c.box(t)->SetValue(c.value);
    const QString shown = c.box(t)->text();
    c.focus(t)->setFocus();
    ASSERT_EQ(t->focusWidget(), c.focus(t));
    const page_model::PageModel before = page_model::ModelOf(*form);
    const int entries = form->UndoState.UndoKindCount;
    form->Modified = false;
    const QString text = c.key == Qt::Key_Plus ? "+" : "-";
    // Held: the window system repeats the press, each repeat after a release marked as a repeat.
    for (int i = 0; i < 3; ++i) {
      QTest::simulateEvent(t->windowHandle(), true, c.key, Qt::NoModifier, text, i > 0);
      if (i < 2) QTest::simulateEvent(t->windowHandle(), false, c.key, Qt::NoModifier, text, true);
    }
    QTest::simulateEvent(t->windowHandle(), false, c.key, Qt::NoModifier, text, false);
    QApplication::processEvents();
    EXPECT_EQ(c.box(t)->text(), shown) << "the key was typed into the box";
    EXPECT_NEAR(extent().first, c.width * length, 1e-6 * length);
    EXPECT_NEAR(extent().second, c.height * length, 1e-6 * length);
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(form->UndoState.UndoKindCount, entries + 1) << "one held key, one undo step";
    Undo();
    EXPECT_EQ(page_model::Difference(page_model::ModelOf(*form), before), "");
    EXPECT_EQ(form->UndoState.UndoKindCount, entries);
    EXPECT_NEAR(extent().first, length, 1e-9 * length);
  }
  // Two presses let go in between are two runs, two undo steps: the first Undo takes back the second.
  OnTab(t, 0);
  t->Horz1->SetValue(2);
  t->Apply1->setFocus();
  const int entries = form->UndoState.UndoKindCount;
  for (int i = 0; i < 2; ++i) {
    // A key let go and pressed again comes at another moment than the release (a repeat's press
    // comes at the release's own).
    if (i > 0) QTest::qWait(20);
    QTest::simulateEvent(t->windowHandle(), true, Qt::Key_Plus, Qt::NoModifier, "+", false);
    QTest::simulateEvent(t->windowHandle(), false, Qt::Key_Plus, Qt::NoModifier, "+", false);
  }
  EXPECT_NEAR(extent().first, 4 * length, 1e-6 * length);
  EXPECT_EQ(form->UndoState.UndoKindCount, entries + 2);
  Undo();
  EXPECT_NEAR(extent().first, 2 * length, 1e-6 * length);
  Undo();
  EXPECT_NEAR(extent().first, length, 1e-6 * length);
  t->close();
}

// In a real X server a held key's repeats may come as a release and a press of one moment, the
// release not marked as a repeat (the toolkit marks it only when the press has reached it by then):
// the run goes on through them and is one undo step; a key let go and pressed again is a new run.
TEST_F(ShapeDoors, HeldKeyRepeatsSeenAsReleaseAndPressOfOneMomentAreOneUndoStep) {
  TTransformShapes1* t = TransformsOnTheTopLine();
  ASSERT_NE(t, nullptr);
  auto width = [] { return TopLineExtent().first; };
  const double length = width();
  ASSERT_GT(length, 0);
  OnTab(t, 0);
  t->Horz1->SetValue(2);
  t->Vert1->SetValue(2);
  t->Horz1->setFocus();
  QWidget* focus = t->focusWidget();
  ASSERT_NE(focus, nullptr);
  auto send = [&](QEvent::Type type, quint64 at) {
    QKeyEvent e(type, Qt::Key_Plus, Qt::NoModifier, "+");
    e.setTimestamp(at);
    QApplication::sendEvent(t->focusWidget(), &e);
  };
  const page_model::PageModel before = page_model::ModelOf(*form);
  const int entries = form->UndoState.UndoKindCount;
  // Held: three presses, each repeat a release and a press at one moment; then let go.
  send(QEvent::KeyPress, 1000);
  send(QEvent::KeyRelease, 1500);
  send(QEvent::KeyPress, 1500);
  send(QEvent::KeyRelease, 1540);
  send(QEvent::KeyPress, 1540);
  send(QEvent::KeyRelease, 1600);
  QTest::qWait(250);
  EXPECT_NEAR(width(), 8 * length, 1e-6 * length);
  EXPECT_EQ(form->UndoState.UndoKindCount, entries + 1) << "one held key, one undo step";
  // Let go and pressed again: a run of its own.
  send(QEvent::KeyPress, 2000);
  send(QEvent::KeyRelease, 2100);
  QTest::qWait(250);
  EXPECT_NEAR(width(), 16 * length, 1e-6 * length);
  EXPECT_EQ(form->UndoState.UndoKindCount, entries + 2);
  Undo();
  EXPECT_NEAR(width(), 8 * length, 1e-6 * length);
  Undo();
  EXPECT_EQ(page_model::Difference(page_model::ModelOf(*form), before), "");
  EXPECT_EQ(form->UndoState.UndoKindCount, entries);
  t->close();
}

// Return or Space held on Apply, as an X server sends it: the press, then the repeats (each a
// release and a press of one moment, both marked as repeats, or the release not marked, as the
// toolkit reads it when the press has not reached it yet), then the key let go. Each repeat clicks
// Apply again, long after the double-click interval; the whole hold is one request: one array,
// one undo step. A key let go and pressed again asks again.
TEST_F(ShapeDoors, ReturnOrSpaceHeldOnApplyMakesOneArray) {
  ASSERT_NO_FATAL_FAILURE(ShowThreeLines());
  QStyleHints* hints = QGuiApplication::styleHints();
  const int interval = hints->mouseDoubleClickInterval();
  const page_model::PageModel start = page_model::ModelOf(*form);
  SelectTheTopLine();
  Item("Transforms1")->trigger();
  TTransformShapes1* t = TransformShapes1;
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(t));
  quint64 at = 1000;  // the X server's time of the events, in ms
  // The key's event through the window, at the moment `at`.
  auto send = [&](Qt::Key key, QEvent::Type type, bool repeat) {
    QKeyEvent e(type, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "\r", repeat);
    e.setTimestamp(at);
    QApplication::sendEvent(t->windowHandle(), &e);
  };
  // Held for `repeats` repeats 30 ms apart; the operation Apply asked for runs meanwhile.
  auto hold = [&](Qt::Key key, bool marked, int repeats) {
    send(key, QEvent::KeyPress, false);
    for (int i = 0; i < repeats; ++i) {
      QTest::qWait(30);
      at += 30;
      send(key, QEvent::KeyRelease, marked);
      send(key, QEvent::KeyPress, marked);
    }
    QTest::qWait(30);
    at += 30;
    send(key, QEvent::KeyRelease, false);
    // The release is known to be the key let go once no press came at its moment.
    QTest::qWait(150);
    at += 1000;
    for (int i = 0; i < 100 && t->ApplyAsked(); ++i) QApplication::processEvents();
  };
  auto prepare = [&] {
    OnTab(t, 4);
    // 2 x 2 of the three lines the band holds: nine copies.
    t->HorzIter->SetValue(2);
    t->VertIter->SetValue(2);
    t->Apply1->setFocus();
    ASSERT_EQ(t->focusWidget(), t->Apply1);
  };
  struct Case {
    const char* what;
    Qt::Key key;
    bool marked;  // the repeats' releases marked as repeats
  };
  const std::vector<Case> cases = {
      {"Return, repeats marked", Qt::Key_Return, true},
      {"Return, the repeats' releases not marked", Qt::Key_Return, false},
      {"Space, repeats marked", Qt::Key_Space, true},
      {"Space, the repeats' releases not marked", Qt::Key_Space, false},
  };
  hints->setMouseDoubleClickInterval(10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prepare();
    const int entries = form->UndoState.UndoKindCount;
    form->Modified = false;
    hold(c.key, c.marked, 8);
    EXPECT_EQ(DoorFigureCount(), 3 + 9) << "one array";
    EXPECT_EQ(form->UndoState.UndoKindCount, entries + 1) << "one undo step";
    EXPECT_TRUE(form->Modified);
    Undo();
    EXPECT_EQ(page_model::Difference(page_model::ModelOf(*form), start), "");
  }
  // Held, let go, and held again: two requests, two arrays, two undo steps.
  prepare();
  const int entries = form->UndoState.UndoKindCount;
  hold(Qt::Key_Return, false, 3);
  hold(Qt::Key_Return, false, 3);
  hints->setMouseDoubleClickInterval(interval);
  EXPECT_EQ(DoorFigureCount(), 3 + 2 * 9);
  EXPECT_EQ(form->UndoState.UndoKindCount, entries + 2);
  Undo();
  EXPECT_EQ(DoorFigureCount(), 3 + 9);
  Undo();
  EXPECT_EQ(page_model::Difference(page_model::ModelOf(*form), start), "");
  t->close();
}

// A held "+" whose step would take the figures past the bounds a figure keeps: that step is
// refused, the steps the key made before it stay (one undo step, the page marked) and the refusal
// says so instead of "Nothing was changed."; one Undo gives the page back. Refused at a run's first
// press, nothing changed and the refusal says that.
TEST_F(ShapeDoors, ARefusedStepOfAHeldKeySaysTheKeysEarlierStepsStay) {
  TTransformShapes1* t = TransformsOnTheTopLine();
  ASSERT_NE(t, nullptr);
  const double length = TopLineExtent().first;
  ASSERT_GT(length, 0);
  OnTab(t, 0);
  t->Horz1->SetValue(10);
  t->Vert1->SetValue(10);
  t->Apply1->setFocus();
  // "+" held for `presses` presses (the repeats marked), then let go.
  auto hold = [&](int presses) {
    for (int i = 0; i < presses; ++i) {
      QTest::simulateEvent(t->windowHandle(), true, Qt::Key_Plus, Qt::NoModifier, "+", i > 0);
      if (i + 1 < presses) QTest::simulateEvent(t->windowHandle(), false, Qt::Key_Plus, Qt::NoModifier, "+", true);
    }
    QTest::simulateEvent(t->windowHandle(), false, Qt::Key_Plus, Qt::NoModifier, "+", false);
    QTest::qWait(150);
  };
  // The bound is a length on the paper: 10000 inches, 25400 centimetres.
  const std::string told = std::string("This would take a shape beyond what a shape can hold: points and sizes at most ") +
                           (Figures->Metric ? "25400 centimetres" : "10000 inches");
  const page_model::PageModel before = page_model::ModelOf(*form);
  const int entries = form->UndoState.UndoKindCount;
  form->Modified = false;
  rec->Clear();
  // The fourth x10 would take the line past the bounds.
  hold(4);
  ASSERT_EQ(rec->Texts().size(), 1u);
  const std::string text = rec->Texts()[0];
  EXPECT_EQ(text.rfind(told, 0), 0u) << text;
  const std::string kept = ".\rThe steps made before it while the key was held stay: one Undo takes them all back.";
  EXPECT_TRUE(text.size() > kept.size() && text.compare(text.size() - kept.size(), kept.size(), kept) == 0) << text;
  EXPECT_NEAR(TopLineExtent().first, 1000 * length, 1e-6 * length);
  EXPECT_TRUE(form->Modified);
  EXPECT_EQ(form->UndoState.UndoKindCount, entries + 1);
  // A new run refused at its first press: nothing changed, and it says so.
  const page_model::PageModel scaled = page_model::ModelOf(*form);
  form->Modified = false;
  rec->Clear();
  hold(2);
  ASSERT_EQ(rec->Texts().size(), 2u);
  for (const std::string& refusal : rec->Texts()) {
    EXPECT_EQ(refusal.rfind(told, 0), 0u) << refusal;
    EXPECT_NE(refusal.find(".\rNothing was changed."), std::string::npos) << refusal;
  }
  EXPECT_EQ(page_model::Difference(page_model::ModelOf(*form), scaled), "");
  EXPECT_FALSE(form->Modified);
  EXPECT_EQ(form->UndoState.UndoKindCount, entries + 1);
  Undo();
  EXPECT_EQ(page_model::Difference(page_model::ModelOf(*form), before), "");
  EXPECT_EQ(form->UndoState.UndoKindCount, entries);
  t->close();
}

// An array larger than the list takes, or than the memory one array may take, is refused with a
// message before any copy is made (and before the question about the time it takes): the page,
// its mark and its undo stay as they were.
TEST_F(ShapeDoors, ArraysTooLargeForThePageAreRefusedBeforeTheyStart) {
  TTransformShapes1* t = TransformsOnTheTopLine();
  ASSERT_NE(t, nullptr);
  struct Case {
    const char* what;
    std::function<void()> set;
    const char* told;
  };
  const std::vector<Case> cases = {
      {"10,000 x 10,000 rectangular",
       [&] {
         t->PageControl1->setCurrentIndex(4);
         t->HorzIter->SetValue(10000);
         t->VertIter->SetValue(10000);
       },
       "This array would add 99999999 shapes to the 1 on the page.\rMaximum shapes is: 33554431. Please choose "
       "fewer copies."},
      {"polar past the memory an array may take",
       [&] {
         Figures->ArrayMemoryLimit = 1 << 20;
         t->PageControl1->setCurrentIndex(3);
         t->deg360->setChecked(true);
         t->PolarIter->SetValue(10000);
       },
       "This array would add 9999 shapes, about "},
      {"scaled past the shapes the page takes",
       [&] {
         Figures->FigureLimit = 5000;
         t->PageControl1->setCurrentIndex(5);
         t->ScaleIterSpin->SetValue(10000);
       },
       "This array would add 10000 shapes to the 1 on the page.\rMaximum shapes is: 5000. Please choose fewer "
       "copies."},
      {"scaled past the memory an array may take",
       [&] {
         Figures->FigureLimit = MaxFigureCount;
         Figures->ArrayMemoryLimit = 1 << 20;
         t->PageControl1->setCurrentIndex(5);
         t->ScaleIterSpin->SetValue(10000);
       },
       "This array would add 10000 shapes, about "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    rec->Clear();
    // A question about the time it takes would come too late: No keeps the test from making them.
    rec->DefaultAnswer = mrNo;
    form->Modified = false;
    const int entries = form->UndoState.UndoKindCount;
    QTest::mouseClick(t->Apply1, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(DoorFigureCount(), 1);
    ASSERT_EQ(rec->Texts().size(), 1u);
    EXPECT_EQ(rec->Texts()[0].rfind(c.told, 0), 0u) << rec->Texts()[0];
    EXPECT_FALSE(form->Modified);
    EXPECT_EQ(form->UndoState.UndoKindCount, entries);
    EXPECT_FALSE(Figures->Busy);
  }
  t->close();
}

// An operation of the Transforms window whose figures would pass the bounds a figure keeps (what
// the document's reader takes) is refused before it starts, in words that name the limit: the
// page, its mark and its undo stay as they were, and the page still saves and reads back whole.
TEST_F(ShapeDoors, TransformsPastTheBoundsOfAFigureAreRefusedBeforeTheyStart) {
  TTransformShapes1* t = TransformsOnTheTopLine();
  ASSERT_NE(t, nullptr);
  // The bound is a length on the paper: 10000 inches, 25400 centimetres.
  const std::string told = std::string("This would take a shape beyond what a shape can hold: points and sizes at most ") +
                           (Figures->Metric ? "25400 centimetres" : "10000 inches");
  auto scaleByTen = [&] {
    t->PageControl1->setCurrentIndex(0);
    t->AddToShapes2->setChecked(false);
    t->Horz1->SetValue(10);
    t->Vert1->SetValue(10);
  };
  // Apply, and the operation it asked for run (a page busy after an Undo has it wait). Each click
  // a request of its own: past the double-click interval of the one before.
  auto apply = [&] {
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QTest::mouseClick(t->Apply1, Qt::LeftButton);
    for (int i = 0; i < 200 && t->ApplyAsked(); ++i) QTest::qWait(10);
    ASSERT_FALSE(t->ApplyAsked());
  };
  struct Case {
    const char* what;
    int scaledFirst;  // Apply clicks on the Scale page at 10 before
    std::function<void()> set;
  };
  const std::vector<Case> cases = {
      {"600 x 1 rectangular at 20 (1300 x 1 in centimetres)", 0,
       [&] {
         t->PageControl1->setCurrentIndex(4);
         t->Bounds->setChecked(false);
         t->HorzIter->SetValue(Figures->Metric ? 1300 : 600);
         t->VertIter->SetValue(1);
         t->HorzSpace->SetValue(20);
         t->VertSpace->SetValue(0);
       }},
      {"scale x10 the fourth time", 3, scaleByTen},
      {"scaled at its largest scale", 1,
       [&] {
         t->PageControl1->setCurrentIndex(5);
         t->ScaleIterSpin->SetValue(3);
         t->hFinalScale->SetValue(1000);
         t->vFinalScale->SetValue(1000);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rec->Clear();
    rec->DefaultAnswer = mrNo;
    SelectTheTopLine();
    scaleByTen();
    for (int k = 0; k < c.scaledFirst; ++k) {
      apply();
    }
    ASSERT_TRUE(rec->Texts().empty()) << rec->Texts()[0];
    c.set();
    const page_model::PageModel start = page_model::ModelOf(*form);
    const bool marked = form->Modified;
    const int entries = form->UndoState.UndoKindCount;
    apply();
    ASSERT_EQ(rec->Texts().size(), 1u);
    EXPECT_EQ(rec->Texts()[0].rfind(told, 0), 0u) << rec->Texts()[0];
    EXPECT_EQ(DoorFigureCount(), 1);
    EXPECT_EQ(page_model::Difference(page_model::ModelOf(*form), start), "");
    EXPECT_EQ(form->Modified, marked);
    EXPECT_EQ(form->UndoState.UndoKindCount, entries);
    EXPECT_FALSE(Figures->Busy);
    // What the page writes, its reader takes whole.
    TMemoryStream shapes;
    Figures->SaveToStream(shapes);
    EXPECT_EQ(FiguresReadWhole(shapes.Data), 1);
    // The scalings go back, one step each, to the line as drawn.
    for (int k = 0; k < c.scaledFirst; ++k) Undo();
    EXPECT_EQ(form->UndoState.UndoKindCount, entries - c.scaledFirst);
  }
  t->close();
}

TEST_F(ShapeDoors, ExitWithTheTransformsWindowOpenClosesItFirst) {
  form->show();
  Item("Transforms1")->trigger();
  ASSERT_NE(TransformShapes1, nullptr);
  ASSERT_TRUE(TransformShapes1->isVisible());
  rec->DefaultAnswer = mrNo;
  Item("Exit1")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(TransformShapes1, nullptr);
  // The next window starts as usual.
  FreeStartupWindows();
  form = CreateStartupWindows();
  ASSERT_NE(Figures, nullptr);
  Item("Transforms1")->trigger();
  ASSERT_NE(TransformShapes1, nullptr);
  EXPECT_EQ(TransformShapes1->Engine, Figures);
  TransformShapes1->close();
}

namespace {
struct TextDoors : TextPageTest {
  void SetUp() override {
    TextPageTest::SetUp();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    form->tbText->SetDown(true);
  }
  void Undo() { QTest::mouseClick(form->tbUndo, Qt::LeftButton); }
};
}  // namespace

TEST_F(TextDoors, PasteSpecialOfTextIsOneUndoStepThatMarksTheDocument) {
  // The formatted text the program copies itself.
  QTest::keyClicks(form, "ab");
  QTest::keyClick(form, Qt::Key_Return);
  QTest::keyClicks(form, "cd");
  form->SelStart = 1;
  form->SelEnd = 6;
  form->CopySelectedText1Click(form);
  form->SelStart = form->SelEnd = 0;
  auto own = std::make_unique<QMimeData>();
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  for (const QString& f : copied->formats())
    if (f.contains("formatted")) own->setData(f, copied->data(f));
  ASSERT_FALSE(own->formats().isEmpty());
  const struct {
    const char* caption;
    std::function<QMimeData*()> data;
  } cases[] = {
      {"ZQVWare Korvalis V formatted text",
       [&] {
         auto* d = new QMimeData;
         for (const QString& f : own->formats()) d->setData(f, own->data(f));
         return d;
       }},
      {"ASCII text formatted in current font",
       [] {
         auto* d = new QMimeData;
         d->setText("ab\ncd");
         return d;
       }},
      {"Rich Text Format",
       [] {
         auto* d = new QMimeData;
         d->setData("text/rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24 ab\\par cd\\par}");
         return d;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    QApplication::clipboard()->setMimeData(c.data());
    const std::string before = Cells(1, 40);
    const int entries = form->UndoState.UndoKindCount;
    form->Modified = false;
    PasteSpecialAs(form, c.caption);
    EXPECT_NE(Cells(1, 40), before);
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(form->UndoState.UndoKindCount, entries + 1);
    EXPECT_FALSE(form->TextBurst);
    Undo();
    EXPECT_EQ(Cells(1, 40), before);
  }
}

// Mid-scripts typed at the start of the page take their size from the layout's cell before the
// first, which holds their own font: each "Change all current scripts?" of the Main Font dialog
// measures them from themselves, and at a small percentage a one-point script came out at 0
// points, a size the text undo's record did not give back. A script keeps at least one point, and
// a paste of text after such a change (Paste Special of each text format, the toolbar's Paste) is
// one step that marks, and one Undo gives back the document as it was.
TEST_F(TextDoors, PasteSpecialAfterScriptsRescaledToTheirSmallestIsUndoneExactly) {
  // "Save settings as default?" No (the next tests start from the program's defaults), "Change
  // all current scripts?" Yes.
  const auto mainFont = [&](int Percent) {
    rec->Clear();
    rec->Answer(mrNo);
    rec->Answer(mrYes);
    DoorModal([Percent](QWidget* w) {
      auto* d = qobject_cast<TMainFontDlg*>(w);
      ASSERT_NE(d, nullptr);
      d->ScriptPercent1->SetValue(Percent);
      d->OKBtn->click();
    });
    form->MainFont1->trigger();
    QApplication::processEvents();
  };
  mainFont(36);
  QTest::keyClicks(form, "pqor");
  QTest::keyClick(form, Qt::Key_Home);
  QTest::keyClick(form, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(form, Qt::Key_Right, Qt::ShiftModifier);
  ASSERT_TRUE(form->HasTextSelection());
  form->tbMidscript->click();
  mainFont(32);
  ASSERT_EQ(Cells(1, 4), "pqor");
  for (int i = 1; i <= 4; ++i) EXPECT_GE(form->CharFonts[size_t(i)]->Size(), 1) << "cell " << i;
  const std::string folder = QDir::tempPath().toStdString() + "/kv_paste_after_scripts";
  const std::unique_ptr<TDocument> before = DocumentOfPage(*form, folder);
  ASSERT_NE(before, nullptr);
  // Paste Special of each text format, and the toolbar's Paste (nullptr).
  const struct {
    const char* caption;
    std::function<void(QMimeData&)> fill;
  } cases[] = {
      {"ASCII text formatted in current font", [](QMimeData& d) { d.setText("ab\r\ncd"); }},
      {"Rich Text Format",
       [](QMimeData& d) {
         d.setData("text/rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24 ab\\par cd\\par}");
       }},
      {nullptr, [](QMimeData& d) { d.setText("ab\r\ncd"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption ? c.caption : "Paste");
    auto* data = new QMimeData;
    c.fill(*data);
    QApplication::clipboard()->setMimeData(data);
    form->Modified = false;
    if (c.caption) {
      PasteSpecialAs(form, c.caption);
    } else {
      form->tbPaste->click();
      QApplication::processEvents();
    }
    EXPECT_TRUE(form->Modified);
    EXPECT_NE(DocumentDifference(DocumentOfPage(*form, folder).get(), before.get()), "");
    form->Modified = false;
    Undo();
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(DocumentDifference(DocumentOfPage(*form, folder).get(), before.get()), "");
  }
}

// A size chosen for a selection (Format > Change Selected Text Font) scales its scripts with it:
// a 6-point subscript under a 12-point base chosen 1 point came out at 0 points (drawn at the
// toolkit's default height, and read back from the document as the first cell's font). Every cell
// keeps at least one point, and one Undo gives the document back.
TEST_F(TextDoors, ASizeChosenForASelectionKeepsEveryCellAtLeastOnePoint) {
  QTest::keyClicks(form, "ab");
  QTest::keyClick(form, Qt::Key_Left, Qt::ShiftModifier);
  form->tbSubscript->click();
  QTest::keyClick(form, Qt::Key_End);
  QTest::keyClick(form, Qt::Key_Home, Qt::ShiftModifier);
  ASSERT_TRUE(form->HasTextSelection());
  ASSERT_LE(form->CharFonts[2]->Size(), 6);  // half of 12 points, at the default 50 %
  const std::string folder = QDir::tempPath().toStdString() + "/kv_selection_size";
  const std::unique_ptr<TDocument> before = DocumentOfPage(*form, folder);
  ASSERT_NE(before, nullptr);
  TextFontDialogHook = [](TFont& f) {
    f.SetSize(1);
    return true;
  };
  form->Modified = false;
  form->ChangeSelectedTextAttributes3->trigger();
  QApplication::processEvents();
  TextFontDialogHook = nullptr;
  EXPECT_TRUE(form->Modified);
  const std::unique_ptr<TDocument> after = DocumentOfPage(*form, folder);
  ASSERT_NE(after, nullptr);
  for (int i = 1; i <= 2; ++i) EXPECT_EQ(after->Cells[size_t(i)].Size, 1) << "cell " << i;
  Undo();
  EXPECT_EQ(DocumentDifference(DocumentOfPage(*form, folder).get(), before.get()), "");
}

// The font steps over a selection scale it without bound, and a large root takes 3.33 times the
// size before it: past 1,638 points, the most a document keeps, the page showed a size its file
// did not hold. Each stays within what the document keeps, and the page is what its file holds.
TEST_F(TextDoors, TheFontStepsAndALargeRootStayWithinWhatADocumentKeeps) {
  const std::string folder = QDir::tempPath().toStdString() + "/kv_largest_sizes";
  const auto savedAsShown = [&](int Cell) {
    const std::unique_ptr<TDocument> doc = DocumentOfPage(*form, folder);
    ASSERT_NE(doc, nullptr);
    EXPECT_LE(form->CharFonts[size_t(Cell)]->Size(), MaxDocumentFontSize) << "cell " << Cell;
    EXPECT_EQ(doc->Cells[size_t(Cell)].Size, form->CharFonts[size_t(Cell)]->Size()) << "cell " << Cell;
  };
  QTest::keyClicks(form, "a");
  QTest::keyClick(form, Qt::Key_Left, Qt::ShiftModifier);
  ASSERT_TRUE(form->HasTextSelection());
  // 17 steps: 564 points, whose large root would be 1,878.
  for (int i = 0; i < 17; ++i) form->FontUp->click();
  ASSERT_EQ(form->CharFonts[1]->Size(), 564);
  QTest::keyClick(form, Qt::Key_End);
  auto* root = form->findChild<TPaletteButton*>("LgRoot1");
  ASSERT_NE(root, nullptr);
  form->Modified = false;
  QTest::mouseClick(root, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(form->CharCodes[2], 158) << "the large root went in";
  EXPECT_TRUE(form->Modified);
  savedAsShown(2);
  // The character itself, on to the largest size and past it.
  QTest::keyClick(form, Qt::Key_Home);
  QTest::keyClick(form, Qt::Key_Right, Qt::ShiftModifier);
  for (int i = 0; i < 8; ++i) form->FontUp->click();
  EXPECT_EQ(form->CharFonts[1]->Size(), MaxDocumentFontSize);
  savedAsShown(1);
}

TEST_F(TextDoors, OneUndoGivesBackWhatTheLastDeletingKeysRemoved) {
  // Delete and Backspace are in undo from the first start.
  ASSERT_TRUE(form->IncDelandBackinUndo1->isChecked());
  QTest::keyClicks(form, "abc");
  QTest::keyClick(form, Qt::Key_Return);
  QTest::keyClicks(form, "def");
  ASSERT_EQ(Cells(1, 8), "abc|def|");
  QTest::keyClick(form, Qt::Key_Backspace);
  QTest::keyClick(form, Qt::Key_Backspace);
  ASSERT_EQ(Cells(1, 6), "abc|d|");
  Undo();
  EXPECT_EQ(Cells(1, 7), "abc|de|");
  Undo();
  EXPECT_EQ(Cells(1, 8), "abc|def|");
  // Delete from the start of the second line, across its end into the next.
  QTest::keyClick(form, Qt::Key_Home);
  QTest::keyClick(form, Qt::Key_Up);
  QTest::keyClick(form, Qt::Key_Delete);
  ASSERT_EQ(Cells(1, 7), "bc|def|");
  EXPECT_TRUE(form->Modified);
  Undo();
  EXPECT_EQ(Cells(1, 8), "abc|def|");
}

// "Include Delete and Backspace in Undo" unticked: the deleting keys take no undo step of their
// own (the document is marked all the same), so the next Undo takes them back together with the
// step before them; ticked again, they are steps of their own.
TEST_F(TextDoors, TheDeleteAndBackspaceUndoOptionDecidesWhetherTheyAreStepsOfTheirOwn) {
  form->IncDelandBackinUndo1->trigger();
  ASSERT_FALSE(form->IncDelandBackinUndo1->isChecked());
  QTest::keyClicks(form, "abc");
  QTest::keyClick(form, Qt::Key_Return);
  QTest::keyClicks(form, "def");
  ASSERT_EQ(Cells(1, 8), "abc|def|");
  const int entries = form->UndoState.UndoKindCount;
  form->Modified = false;
  QTest::keyClick(form, Qt::Key_Backspace);
  QTest::keyClick(form, Qt::Key_Home);
  QTest::keyClick(form, Qt::Key_Up);
  QTest::keyClick(form, Qt::Key_Delete);
  ASSERT_EQ(Cells(1, 6), "bc|de|");
  EXPECT_EQ(form->UndoState.UndoKindCount, entries);
  EXPECT_TRUE(form->Modified);
  // The typed run "def" was the last step: it goes, and the deletions with it.
  Undo();
  EXPECT_EQ(Cells(1, 5), "abc||");
  form->IncDelandBackinUndo1->trigger();
  ASSERT_TRUE(form->IncDelandBackinUndo1->isChecked());
  QTest::keyClick(form, Qt::Key_End);
  QTest::keyClick(form, Qt::Key_Up);
  QTest::keyClick(form, Qt::Key_End);
  const int kept = form->UndoState.UndoKindCount;
  QTest::keyClick(form, Qt::Key_Backspace);
  ASSERT_EQ(Cells(1, 4), "ab||");
  EXPECT_EQ(form->UndoState.UndoKindCount, kept + 1);
  Undo();
  EXPECT_EQ(Cells(1, 5), "abc||");
}

// The style buttons follow the character before the caret when a key is let go. After Enter that
// is the new line end: it takes the style the buttons show, so a button let go before Enter stays
// up after it, and one held down stays down.
TEST_F(TextDoors, AStyleButtonLetGoBeforeEnterStaysUpAfterIt) {
  form->tbBold->click();
  ASSERT_TRUE(form->tbBold->Down());
  QTest::keyClicks(form, "ab");
  form->tbBold->click();
  ASSERT_FALSE(form->tbBold->Down());
  QTest::keyClick(form, Qt::Key_Return);
  EXPECT_FALSE(form->tbBold->Down());
  QTest::keyClicks(form, "c");
  ASSERT_EQ(Cells(1, 4), "ab|c");
  EXPECT_TRUE(form->CharFonts[1]->Style & fsBold);
  EXPECT_FALSE(form->CharFonts[4]->Style & fsBold);
  // Held down over Enter, the style goes on on the next line.
  form->tbItalics->click();
  QTest::keyClick(form, Qt::Key_Return);
  EXPECT_TRUE(form->tbItalics->Down());
  QTest::keyClicks(form, "d");
  ASSERT_EQ(Cells(4, 7), "c|d|");
  EXPECT_TRUE(form->CharFonts[6]->Style & fsItalic);
  EXPECT_FALSE(form->CharFonts[6]->Style & fsBold);
}

TEST_F(TextDoors, APickedMainFontColourReachesTheNextTypedCharacter) {
  QTest::keyClicks(form, "ab");
  form->WhatColor1Click(form);
  ASSERT_TRUE(form->ColorPickerPnl->isVisible());
  // Black text on a page whose left margin area is the page colour: pick a colour drawn there.
  form->MainImage->Bitmap().Canvas().SetPixel(5, 5, TColor(0x2040C0));
  form->tbPickMnFontClr->click();
  ASSERT_TRUE(form->tbPickMnFontClr->Down());
  form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, 5, 5);
  form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, 5, 5);
  ASSERT_EQ(MainFontDlg->GetMainFont().Color, TColor(0x2040C0));
  form->ColorPickerPnl->hide();
  form->tbText->SetDown(true);
  form->activateWindow();
  QTest::keyClicks(form, "c");
  ASSERT_EQ(Cells(1, 3), "abc");
  EXPECT_EQ(form->CharFonts[3]->Color, TColor(0x2040C0));
  EXPECT_NE(form->CharFonts[2]->Color, TColor(0x2040C0));
}

// Characters typed one after the other are one undo step: one Undo gives back the page before the
// run. The run ends where the caret moved or another change came between.
TEST_F(TextDoors, OneUndoGivesBackTheRunOfTypedCharacters) {
  const struct {
    const char* between;
    std::function<void()> act;
    const char* typed;  // the first line after "ab", the act and "cd"
    const char* undone;
  } cases[] = {
      {"nothing", [] {}, "abcd|", "|"},
      {"the caret moved", [&] { QTest::keyClick(form, Qt::Key_Left); }, "acdb|", "ab|"},
      {"a line drawn",
       [&] {
         form->tbDraw->SetDown(true);
         form->tbDraw->click();
         DragOnPage(form, 100, 300, 500);
         form->tbText->SetDown(true);
         form->tbText->click();
       },
       "abcd|", "ab|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.between);
    rec->DefaultAnswer = mrNo;
    form->_NewWorkSpaceClick(form);
    form->tbText->SetDown(true);
    form->activateWindow();
    const int figures = Figures->Count();
    QTest::keyClicks(form, "ab");
    c.act();
    QTest::keyClicks(form, "cd");
    ASSERT_EQ(Cells(1, int(std::strlen(c.typed))), c.typed);
    EXPECT_TRUE(form->Modified);
    Undo();
    EXPECT_EQ(Cells(1, int(std::strlen(c.undone))), c.undone);
    // What came before the run stays.
    EXPECT_EQ(Figures->Count(), figures + (std::string(c.between) == "a line drawn" ? 1 : 0));
  }
}
