// Every door that writes a file the user names, through its real file dialog: a name typed
// without its extension gets the extension first, and the file of that completed name, when it
// exists, is asked about before it is replaced (No keeps it, Yes writes it). The file dialog never
// asks on its own (it would ask about the name as typed).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/main_window_fixture.h"
#include "dialogs/about_box.h"
#include "dialogs/macro_text_window.h"

namespace {
std::string FileBytes(const std::string& name) {
  const auto b = ReadWholeFile(name);
  return std::string(b.begin(), b.end());
}

// Answers every file dialog that opens as the user does: in Folder, the name field emptied, Typed
// typed into it and Return pressed. A message box of the toolkit's own (a dialog asking about the
// name as typed) is a fault: it is noted and closed.
struct TFileDialogAnswers {
  QString Folder, Typed;
  std::vector<std::string> Titles;
  int OwnQuestions = 0;
  QTimer Poll;
  TFileDialogAnswers() {
    Poll.setInterval(20);
    QObject::connect(&Poll, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        ++OwnQuestions;
        box->reject();
        return;
      }
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (!dialog || dialog == Answered) return;
      Answered = dialog;
      Titles.push_back(dialog->windowTitle().toStdString());
      dialog->setDirectory(Folder);
      auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      if (!edit) return dialog->reject();
      // The user clicks into the name field and types over what it proposes.
      dialog->activateWindow();
      edit->setFocus();
      edit->selectAll();
      QTest::keyClicks(edit, Typed);
      // The name's completions close, as a click elsewhere closes them; then the Save button.
      if (edit->completer() && edit->completer()->popup()) edit->completer()->popup()->hide();
      auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
      QPushButton* save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
      if (!save) return dialog->reject();
      save->click();
    });
    Poll.start();
  }
  QPointer<QFileDialog> Answered;
};

struct SaveNames : StartedWindowFixture {
  QTemporaryDir dir;
  void SetUp() override {
    StartedWindowFixture::SetUp();
    // The real dialogs, not the tests' answers.
    DocumentDialogHook = nullptr;
    PictureDialogHook = nullptr;
  }
  void TearDown() override {
    MacroFileDialogHook = nullptr;
    StartedWindowFixture::TearDown();
  }
  std::string Path(const std::string& name) { return dir.filePath(QString::fromStdString(name)).toStdString(); }
  // A picture file of the program's folder, placed on the page as an image object and selected.
  void PlaceSelectedImageObject() {
    if (form->ImageCount > 0) return;
    QImage img(24, 16, QImage::Format_RGB888);
    img.fill(Qt::darkCyan);
    const std::string picture = AppDir() + "picture.bmp";
    ASSERT_TRUE(img.save(QString::fromStdString(picture), "BMP"));
    ASSERT_TRUE(form->LoadImageObject(picture, TPoint(200, 300)));
  }
  void OpenMacroWindow() {
    if (MacroText1) return;
    // The default macro file is missing: the window offers to open another, which is cancelled.
    MacroFileDialogHook = [](bool, const std::string&, const std::string&) { return std::string(); };
    form->findChild<QAction*>("WriteMacros2")->trigger();
    MacroFileDialogHook = nullptr;
    ASSERT_NE(MacroText1, nullptr);
  }
};
}  // namespace

TEST_F(SaveNames, EveryDoorAsksAboutTheCompletedNameBeforeReplacingItsFile) {
  struct Door {
    const char* what;
    const char* ext;  // what the door adds to "Mine"
    std::function<void()> arrange, run;
    const char* exiting;
  };
  const bool printers = !QPrinterInfo::availablePrinterNames().isEmpty();
  const auto nothing = [] {};
  const std::vector<Door> doors = {
      {"File > Save As", "zqv", nothing, [&] { form->_SaveAs->trigger(); }, "Exiting Save As"},
      {"File > Print to a PDF file", "pdf", nothing, [&] { form->Print1->trigger(); }, "Exiting Print"},
      {"File > Save All As Graphic", "bmp", nothing, [&] { form->SaveAllAsbmp1->trigger(); },
       "Exiting Save All As Graphic"},
      {"File > Save Selection As Graphic", "bmp", [&] { SelectionRect = TRect(20, 20, 120, 90); },
       [&] { form->gifjpgemf2->trigger(); }, "Exiting Save Selection As"},
      {"File > Save *.zqs shapes", "zqs", [&] { AddSelectedRectangle(); },
       [&] { form->findChild<QAction*>("Savezqsshapes1")->trigger(); }, "Exiting save shapes"},
      // The dialog starts on the object's own format, a bitmap's.
      {"Image object > Save As", "bmp", [&] { PlaceSelectedImageObject(); },
       [&] { form->findChild<QAction*>("gifjpgemfwmf1")->trigger(); }, "Exiting Save Image As"},
      {"Macro Text window > Save As", "zqm", [&] { OpenMacroWindow(); }, [&] { MacroText1->SaveAs1->trigger(); },
       "Exiting Save As"},
      {"About > Print to a PDF file", "pdf",
       [&] {
         if (!AboutBox) form->findChild<QAction*>("About2")->trigger();
         ASSERT_NE(AboutBox, nullptr);
       },
       [&] { AboutBox->Button1->click(); }, "Exiting Print"},
  };
  const std::string own = "the user's own file";
  for (const Door& d : doors) {
    SCOPED_TRACE(d.what);
    if (printers && std::string(d.what).find("PDF") != std::string::npos) continue;  // prints to the printer
    const std::string file = Path(std::string("Mine.") + d.ext);
    WriteFileAtomically(file, own.data(), own.size());
    for (const int answer : {int(mrNo), int(mrYes)}) {
      TFileDialogAnswers dialogs;
      dialogs.Folder = dir.path();
      dialogs.Typed = "Mine";
      d.arrange();
      rec->Clear();
      rec->Answer(answer);
      d.run();
      EXPECT_EQ(dialogs.Titles.size(), 1u);
      EXPECT_EQ(dialogs.OwnQuestions, 0);
      const std::vector<std::string> texts = rec->Texts();
      ASSERT_FALSE(texts.empty()) << "nothing asked";
      EXPECT_EQ(texts[0], "The File: " + file + " already exists. Overwrite?");
      if (answer == mrNo) {
        EXPECT_EQ(texts.back(), d.exiting);
        EXPECT_EQ(FileBytes(file), own);
      } else {
        EXPECT_EQ(texts.size(), 1u) << texts.back();
        EXPECT_NE(FileBytes(file), own);
        EXPECT_GT(FileBytes(file).size(), 0u);
      }
    }
  }
}
