// The font dialogs the text commands open, answered as the user answers them: they show the stored
// face and style also when the system has no family of that face, and OK changes only what was
// changed in them. And Main Font's new line spacing, which the page shows at once.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/main_window_fixture.h"
#include "app/text_window_fixture.h"
#include "dialogs/font_dialog.h"

namespace {
struct FontDoors : TextPageTest {
  void SetUp() override {
    TextPageTest::SetUp();
    TextFontDialogHook = nullptr;  // the real dialog
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    form->tbText->SetDown(true);
  }
  void TearDown() override {
    TZQVFontDlg1::ExecuteHook = nullptr;
    TextPageTest::TearDown();
  }
  // A face the system has no family of: the design's default when it is absent, as on most
  // Linux systems.
  static std::string AbsentFace() {
    return QFontDatabase::families().contains("Times New Roman", Qt::CaseInsensitive) ? "Korvalis Absent Face"
                                                                                       : "Times New Roman";
  }
  // Runs Answer on the modal window the command opens, then takes the command.
  template <typename TDialog>
  void Answered(const std::function<void()>& Command, const std::function<void(TDialog&)>& Answer) {
    bool answered = false;
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<TDialog*>(QApplication::activeModalWidget());
      if (!d) {
        ADD_FAILURE() << "no dialog of the command";
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
        return;
      }
      answered = true;
      Answer(*d);
    });
    Command();
    QApplication::processEvents();
    EXPECT_TRUE(answered);
  }
  static void ClickItem(QListWidget* List, const QString& Text) {
    const auto found = List->findItems(Text, Qt::MatchFixedString);
    ASSERT_FALSE(found.isEmpty()) << Text.toStdString();
    List->scrollToItem(found.first());
    QTest::mouseClick(List->viewport(), Qt::LeftButton, Qt::NoModifier, List->visualItemRect(found.first()).center());
  }
  QImage Shown() {
    QApplication::processEvents();
    return form->MainImage->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
};
}  // namespace

// Format > Change Selected Text Font on bold text in a face the system lacks, with only the size
// changed in the dialog: the dialog shows the face and Bold, and OK gives every cell the size
// alone; each keeps its face (in a selection of two faces too) and its style. One Undo gives the
// cells back.
TEST_F(FontDoors, ChangeSelectedTextFontChangesOnlyTheSize) {
  const std::string absent = AbsentFace();
  const struct {
    const char* name;
    const char* secondFace;  // the face of the second cell; null: the first cell's
  } cases[] = {{"one face", nullptr}, {"two faces", "DejaVu Sans"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartBlankPage(form, *rec);
    QTest::keyClicks(form, "abc");
    QTest::keyClick(form, Qt::Key_Home, Qt::ShiftModifier);
    ASSERT_TRUE(form->HasTextSelection());
    ArrangePage([&] {
      for (int i = 1; i <= 3; ++i) form->CharFonts[size_t(i)]->Name = i == 2 && c.secondFace ? c.secondFace : absent;
    });
    QTest::mouseClick(form->tbBold, Qt::LeftButton);
    ASSERT_TRUE(form->CharFonts[1]->Style & fsBold);
    ASSERT_EQ(form->CharFonts[2]->Name, c.secondFace ? c.secondFace : absent);
    QTest::keyClick(form, Qt::Key_Home, Qt::ShiftModifier);
    if (!form->HasTextSelection()) {
      QTest::keyClick(form, Qt::Key_End);
      QTest::keyClick(form, Qt::Key_Home, Qt::ShiftModifier);
    }
    ASSERT_TRUE(form->HasTextSelection());
    const int size = form->CharFonts[1]->Size();
    const int chosen = size == 14 ? 16 : 14;
    Answered<TZQVFontDlg1>([&] { form->ChangeSelectedTextAttributes3->trigger(); },
                           [&](TZQVFontDlg1& d) {
                             EXPECT_EQ(d.FontName1->text().toStdString(), absent);
                             EXPECT_EQ(d.FontStyle1->text(), "Bold");
                             ClickItem(d.FontSizes1, QString::number(chosen));
                             QTest::mouseClick(d.OKBtn, Qt::LeftButton);
                           });
    for (int i = 1; i <= 3; ++i) {
      const TFont& f = *form->CharFonts[size_t(i)];
      EXPECT_EQ(f.Name, i == 2 && c.secondFace ? c.secondFace : absent) << "cell " << i;
      EXPECT_EQ(f.Style, fsBold) << "cell " << i;
      EXPECT_EQ(f.Size(), chosen) << "cell " << i;
    }
    QTest::mouseClick(form->tbUndo, Qt::LeftButton);
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(form->CharFonts[size_t(i)]->Size(), size) << "cell " << i;
      EXPECT_EQ(form->CharFonts[size_t(i)]->Style, fsBold) << "cell " << i;
    }
  }
}

// Format > Main Font with a bold main font in a face the system lacks, only the size changed: the
// dialog shows the face and Bold, and OK keeps both.
TEST_F(FontDoors, MainFontChangesOnlyTheSize) {
  const std::string absent = AbsentFace();
  rec->DefaultAnswer = mrNo;  // "Save settings as default?"
  MainFontDlg->GetMainFont().Name = absent;
  MainFontDlg->GetMainFont().Style = fsBold;
  const int size = MainFontDlg->GetMainFont().Size();
  Answered<TMainFontDlg>([&] { form->MainFont1->trigger(); },
                         [&](TMainFontDlg& d) {
                           EXPECT_EQ(d.FontCombo->currentText().toStdString(), absent);
                           EXPECT_EQ(d.StyleIndex(), 2) << "Bold";
                           QTest::keyClick(d.SpinEdit1, Qt::Key_Up);
                           QTest::mouseClick(d.OKBtn, Qt::LeftButton);
                         });
  const TFont& f = MainFontDlg->GetMainFont();
  EXPECT_EQ(f.Name, absent);
  EXPECT_EQ(f.Style, fsBold);
  EXPECT_EQ(f.Size(), size + 2);
}

// Main Font's new line spacing with "Reset Line Spacing Caution !!": the cells are laid out again
// on the new lines and the page shows them there at once, as a fresh composition of the page
// draws it.
TEST_F(FontDoors, MainFontsNewLineSpacingIsShownAtOnce) {
  rec->DefaultAnswer = mrNo;
  QTest::keyClicks(form, "ab");
  QTest::keyClick(form, Qt::Key_Return);
  QTest::keyClicks(form, "cd");
  const QImage before = Shown();
  const int second = form->CharPositions[4].Y;
  Answered<TMainFontDlg>([&] { form->MainFont1->trigger(); },
                         [&](TMainFontDlg& d) {
                           d.Line_Spacing->selectAll();
                           QTest::keyClicks(d.Line_Spacing, "40");
                           QTest::mouseClick(d.Button1, Qt::LeftButton);
                           QTest::mouseClick(d.OKBtn, Qt::LeftButton);
                         });
  EXPECT_EQ(form->CharPositions[4].Y - form->CharPositions[1].Y, 40);
  EXPECT_NE(form->CharPositions[4].Y, second);
  const QImage shown = Shown();
  EXPECT_NE(shown, before);
  form->RefreshAllImages(nullptr, true);
  EXPECT_EQ(shown, Shown()) << "the page shows the cells where they stand";
}
