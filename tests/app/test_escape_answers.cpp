// Escape and the close box at the questions whose No discards work: nothing happens where Cancel
// is an answer or the No would empty the page, and otherwise the answer that loses nothing. The
// recorder's EscapeAnswer gives what the real message box gives for Escape and its close box (the
// two are held equal by the message service's own test).
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "app/main_window_fixture.h"
#include "app/saved_document.h"
#include "dialogs/pen_brush_dialog.h"
#include "text/text_keystrokes.h"

namespace {
struct EscapeAnswers : StartedWindowFixture {
  void SetUp() override {
    StartedWindowFixture::SetUp();
    form->show();
    rec->Clear();
  }
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    OpenMenusOf(a);
    a->trigger();
  }
  void SaveAs(const std::string& name) {
    DocumentDialogHook = [name](const std::string&, const std::string&) { return name; };
    Trigger("_SaveAs");
    ASSERT_TRUE(FileExists(name));
  }
};
}  // namespace

// File > Close's "Save changes to ... ?" has Yes and No: Escape there leaves the page, its name,
// its mark and its file as they were; No (for contrast) empties the page.
TEST_F(EscapeAnswers, EscapeAtFileCloseKeepsThePage) {
  const std::string name = AppDir() + "kept.zqv";
  TypeText(*form, form, "kept words");
  SaveAs(name);
  TypeText(*form, form, " more");
  ASSERT_TRUE(form->Modified);
  const std::vector<uint8_t> file = ReadWholeFile(name);
  const auto page = DocumentOfPage(*form, AppDir() + "now");
  rec->Answer(EscapeAnswer);
  Trigger("Close1");
  EXPECT_EQ(rec->Texts(), std::vector<std::string>{"Save changes to " + name + " ?"});
  EXPECT_EQ(form->DocFileName, name);
  EXPECT_TRUE(form->Modified);
  EXPECT_EQ(DocumentDifference(page.get(), DocumentOfPage(*form, AppDir() + "now").get()), "");
  EXPECT_EQ(ReadWholeFile(name), file);
  rec->Answer(mrNo);
  Trigger("Close1");
  EXPECT_EQ(form->DocFileName, "");
  EXPECT_EQ(form->CharCodes[1], 0);
}

// The missing-picture question (Yes finds it, No removes it, Ignore keeps it undrawn): Escape keeps
// the picture or the image object in the document, as Ignore does; only No takes it off.
TEST_F(EscapeAnswers, EscapeAtTheMissingPictureQuestionKeepsTheObject) {
  for (const bool object : {false, true})
    for (const int answer : {EscapeAnswer, int(mrIgnore), int(mrNo)}) {
      SCOPED_TRACE(std::string(object ? "image object" : "picture") + " " + std::to_string(answer));
      const std::string picture = AppDir() + "soon-gone.png", document = AppDir() + "with-picture.zqv";
      QImage image(5, 4, QImage::Format_RGB32);
      image.fill(Qt::red);
      ASSERT_TRUE(image.save(QString::fromStdString(picture), "PNG"));
      form->Modified = form->FileModified = false;
      Trigger("New1");
      bool placed = false;
      ArrangePage([&] {
        if (object) {
          placed = form->LoadImageObject(picture, TPoint(200, 200));
        } else {
          placed = form->AddPicture(form, picture, TRect(20, 20, 30, 30));
          ++form->PictureCount;
        }
      });
      ASSERT_TRUE(placed);
      form->Modified = true;
      SaveAs(document);
      ASSERT_TRUE(DeleteFile(picture));
      form->Modified = form->FileModified = false;
      Trigger("New1");
      rec->Clear();
      rec->Answer(answer);
      Trigger("_Open");
      int asked = 0;
      for (const std::string& t : rec->Texts()) asked += t.rfind("The Picture: " + picture, 0) == 0;
      EXPECT_EQ(asked, 1);
      const int kept = answer == mrNo ? 0 : 1;
      EXPECT_EQ(object ? form->ImageCount : int(form->PictureCount), kept);
    }
}

// Pen and Brush's "Apply changes?" (Yes applies the change picked, No drops it): Escape at the
// question, asked by Escape or the close box of the dialog, keeps the dialog and its change; at
// File > Exit it is Cancel and nothing closes.
TEST_F(EscapeAnswers, EscapeAtPenAndBrushApplyChangesKeepsTheDialogAndItsChange) {
  Trigger("PenandBrushAttributes1");
  QApplication::processEvents();
  ASSERT_TRUE(ColorDlg && ColorDlg->isVisible());
  ColorDlg->GridMouseDown(ColorDlg->CellRect(249).center());
  ColorDlg->GridMouseUp(Qt::LeftButton);
  ASSERT_NE(ChangedAttributes, 0u);
  for (const bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "Escape");
    rec->Clear();
    rec->Answer(EscapeAnswer);
    if (closeBox)
      ColorDlg->close();
    else
      QTest::keyClick(ColorDlg, Qt::Key_Escape);
    EXPECT_EQ(rec->Texts(), std::vector<std::string>{"Apply changes?"});
    EXPECT_TRUE(ColorDlg->isVisible());
    EXPECT_NE(ChangedAttributes, 0u);
  }
  rec->Clear();
  rec->Answer(EscapeAnswer);
  Trigger("Exit1");
  QApplication::processEvents();
  EXPECT_EQ(rec->Texts(), std::vector<std::string>{"Apply changes?"});
  EXPECT_FALSE(form->Closed);
  EXPECT_TRUE(ColorDlg->isVisible());
  EXPECT_NE(ChangedAttributes, 0u);
  rec->Answer(mrNo);
  ColorDlg->close();
  EXPECT_FALSE(ColorDlg->isVisible());
}
