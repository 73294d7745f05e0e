// The real main window driven with key and mouse events, as a user types.
#include <algorithm>
#include <functional>

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "dialogs/page_setup_dialog.h"
#include "helpers/page_surface.h"
#include "helpers/speed_button.h"
#include "text_window_fixture.h"

using MainWindowTyping = TextPageTest;

namespace {
void Press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(w, key, mods); }
}  // namespace

TEST_F(MainWindowTyping, TypeASuperscriptBreakTheLineDeleteAcrossItSelectAndEmbolden) {
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  QTest::keyClicks(form, "ab");
  QTest::mouseClick(form->tbSuperScript, Qt::LeftButton);
  QTest::keyClicks(form, "2");
  QTest::mouseClick(form->tbSuperScript, Qt::LeftButton);
  QTest::keyClicks(form, "cd");
  EXPECT_EQ(Cells(1, 6), "ab2cd|");
  EXPECT_EQ(form->CharOffsets[3], -10);
  EXPECT_EQ(form->CharFonts[3]->Size(), 6);
  EXPECT_EQ(form->CharOffsets[4], 0);
  EXPECT_EQ(form->CharFonts[4]->Size(), 12);
  EXPECT_EQ(form->PanelText(0).toStdString(), " Font Size: 12");
  EXPECT_EQ(form->PanelText(2).toStdString(), "Times New Roman");
  EXPECT_EQ(form->PanelText(4).toStdString(), "Ins");

  // Break the line before "cd".
  Press(form, Qt::Key_Left);
  Press(form, Qt::Key_Left);
  Press(form, Qt::Key_Return);
  EXPECT_EQ(Cells(1, 7), "ab2|cd|");
  EXPECT_EQ(form->CurrentI, 5);
  EXPECT_EQ(form->CharPositions[5], TPoint(lMargin, tMargin + LineHeight));
  // The typed run is one undo step, the line break another.
  EXPECT_EQ(TextUndoCount, 2);

  // Delete across the break joins the lines again.
  Press(form, Qt::Key_Left);
  EXPECT_EQ(form->CurrentI, 4);
  Press(form, Qt::Key_Delete);
  EXPECT_EQ(Cells(1, 6), "ab2cd|");
  EXPECT_EQ(form->CharPositions[5].Y, tMargin);

  // Select the line and embolden it.
  Press(form, Qt::Key_Home);
  Press(form, Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(form->SelStart, 1);
  EXPECT_EQ(form->SelEnd, 6);
  QTest::mouseClick(form->tbBold, Qt::LeftButton);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(form->CharFonts[i]->Style, fsBold) << i;
  EXPECT_EQ(form->CharOffsets[3], -10);  // the superscript stays one
  EXPECT_TRUE(form->Modified);

  // Overtype with the Insert key, shown in the status bar.
  Press(form, Qt::Key_Insert);
  EXPECT_EQ(form->PanelText(4).toStdString(), "Ovr");
  Press(form, Qt::Key_Home);
  QTest::keyClicks(form, "x");
  EXPECT_EQ(Cells(1, 6), "xb2cd|");
  Press(form, Qt::Key_Insert);
  EXPECT_EQ(form->PanelText(4).toStdString(), "Ins");

  // A click on the page puts the caret on the nearest cell.
  const TPoint c = form->CharPositions[4];
  QTest::mouseClick(form->MainImage, Qt::LeftButton, Qt::NoModifier, QPoint(c.X, c.Y - 4));
  EXPECT_EQ(form->CurrentI, 4);
  // Ctrl with a letter never types.
  QTest::keyClick(form, Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(Cells(1, 6), "xb2cd|");
  // Select All from the menu.
  form->SelectAll1->trigger();
  EXPECT_EQ(form->SelStart, 1);
  EXPECT_EQ(form->SelEnd, 6);
}

TEST_F(MainWindowTyping, ReleasesFromAutoRepeatDoNotEndTheDeleteBurst) {
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  QTest::keyClicks(form, "abcdef");
  Press(form, Qt::Key_Home);
  form->IncDelandBackinUndo1->setChecked(true);
  TextUndoCount = 0;
  // A held Delete: presses, each followed by an auto-repeat release, then the real release. The
  // key's text is DEL (127), a control character that is never typed.
  const QString del(QChar(0x7f));
  for (int i = 0; i < 3; ++i) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, del, i > 0);
    QApplication::sendEvent(form, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier, del, true);
    QApplication::sendEvent(form, &release);
    EXPECT_TRUE(form->DeleteUndoTaken);
  }
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier, del);
  QApplication::sendEvent(form, &release);
  EXPECT_FALSE(form->DeleteUndoTaken);
  EXPECT_EQ(Cells(1, 4), "def|");
  EXPECT_EQ(form->CurrentI, 1);
  EXPECT_EQ(TextUndoCount, 1);
}

TEST_F(MainWindowTyping, NewGivesAnEmptyPage) {
  Type("abc\ndef");
  form->CharZOrder[1] = form->CharZOrder[6] = form->CharZOrder[MaxCharacters] = true;  // front layer
  form->NewFile(form->New1);
  EXPECT_TRUE(std::none_of(form->CharZOrder.begin(), form->CharZOrder.end(), [](bool front) { return front; }));
  EXPECT_EQ(form->LastTextCell(), 0);
  EXPECT_EQ(form->CurrentI, 1);
  EXPECT_EQ(form->CharPositions[1], TPoint(lMargin, tMargin));
  EXPECT_EQ(form->CharPositions[2], TPoint(lMargin, tMargin + LineHeight));
  EXPECT_FALSE(form->Modified);
  Type("x");
  EXPECT_EQ(Cells(1, 2), "x|");
}

TEST_F(MainWindowTyping, FastTypingKeepsTheOrderOfQueuedKeys) {
  // Keys that arrive faster than the page handles them wait in the queue; handling one must not
  // let the next ones in ahead of it.
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  const QString text = "abcdefgh";
  for (QChar ch : text) {
    const int key = Qt::Key_A + (ch.unicode() - 'a');
    QCoreApplication::postEvent(form, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(ch)));
    QCoreApplication::postEvent(form, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch)));
  }
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(Cells(1, 9), "abcdefgh|");
}

TEST_F(MainWindowTyping, ShiftOrCtrlArrowsMoveTheSelectionRectangleOutsideTextMode) {
  form->tbSelect->SetDown(true);
  SelectionRect = TRect(10, 20, 110, 70);
  SelectionRectShown = true;
  form->InPixels1->setChecked(true);
  Key(vk::Right, ssShift);
  Key(vk::Numpad2, ssCtrl);
  Key('W', ssShift);
  EXPECT_EQ(SelectionRect, TRect(11, 30, 110, 80));
  EXPECT_EQ(form->PanelText(2).toStdString(), "L:11   T:30");
  EXPECT_EQ(form->PanelText(3).toStdString(), "W:99   H:50");
  EXPECT_FALSE(form->SelRectKeyMoved);  // the key release finished the move
  Key(vk::Right, ssShift | ssCtrl);     // both held: not the rectangle
  EXPECT_EQ(SelectionRect, TRect(11, 30, 110, 80));
  SelectionRectShown = false;
}

TEST_F(MainWindowTyping, ScriptSizeTakesTheMainFontPercentOfAtLeastTwenty) {
  MainFontDlg->ScriptPercent = 5;  // raised to 20
  EXPECT_EQ(form->ScriptFontSize(10), 2);
  MainFontDlg->ScriptPercent = 50;
}

TEST_F(MainWindowTyping, CtrlArrowsWithASelectionMoveTheIndentMarker) {
  Type("abc");
  form->SelStart = 1;
  form->SelEnd = 3;
  const int start = form->ParaPanel1->GetMarkerPos();
  const int inc = form->ParaPanel1->Increment();
  Key(vk::Numpad6, ssCtrl);
  EXPECT_EQ(form->ParaPanel1->GetMarkerPos(), std::min(start + inc, form->ParaPanel1->Max()));
  EXPECT_TRUE(form->HasTextSelection());
}

TEST_F(MainWindowTyping, AtTheCellLimitQueuedTypingGivesOneMessage) {
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  form->CharCodes[4092] = 'x';  // the page is full
  rec->Clear();
  for (QChar ch : QString("abcdefgh")) {
    const int key = Qt::Key_A + (ch.unicode() - 'a');
    QCoreApplication::postEvent(form, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(ch)));
    QCoreApplication::postEvent(form, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch)));
  }
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  ASSERT_EQ(rec->Texts().size(), 1u);
  EXPECT_EQ(rec->Texts()[0].rfind("The maximum number of characters per page is 4095.\r", 0), 0u);
  EXPECT_EQ(Cells(1, 1), "|");
  // Typing after the message is refused with the message again.
  QTest::keyClicks(form, "z");
  EXPECT_EQ(rec->Texts().size(), 2u);
}

TEST_F(MainWindowTyping, PageSettingsKeepThePageText) {
  Type("Bold\nline two");
  form->RefreshAllImages(nullptr, false);
  const QImage before = form->MainImage->Bitmap().Image().copy();
  const auto positions = form->CharPositions;
  auto ok = [] { PageSetupDialog->OKBtn->click(); };
  auto dark = [this](int first, int last) {
    // Dark pixels on the baseline rows of cells first .. last.
    const QImage& page = form->MainImage->Bitmap().Image();
    int n = 0;
    for (int i = first; i <= last; ++i) {
      const TPoint p = form->CharPositions[size_t(i)];
      for (int y = p.Y - 12; y < p.Y; ++y)
        for (int x = p.X; x <= p.X + W(i); ++x) n += qGray(page.pixel(x, y)) < 128;
    }
    return n;
  };
  // OK with nothing changed: the page as it was.
  PageSetupDialog->show();
  ok();
  EXPECT_FALSE(PageSetupDialog->isVisible());
  EXPECT_EQ(form->MainImage->Bitmap().Image(), before);
  // Another paper and orientation: a new page image with the same text in the same place.
  PageSetupDialog->show();
  PageSetupDialog->PageStyles->button(0)->click();  // A4 Landscape
  ok();
  EXPECT_EQ(form->MainImage->width(), 1123);
  EXPECT_EQ(form->MainImage->Bitmap().Image().height(), 794);
  for (int i = 1; i <= 15; ++i) EXPECT_EQ(form->CharPositions[size_t(i)], positions[size_t(i)]) << i;
  EXPECT_EQ(form->MainImage->Bitmap().Image().copy(0, 0, 794, 794), before.copy(0, 0, 794, 794));
  EXPECT_EQ(form->CurrentI, 1);
  // A wider left margin moves the text right with it.
  PageSetupDialog->show();
  PageSetupDialog->Left1->SetValue(PageSetupDialog->Left1->Value() * 2);
  ok();
  EXPECT_EQ(lMargin, 96);
  for (int i = 1; i <= 15; ++i) EXPECT_EQ(form->CharPositions[size_t(i)].X, positions[size_t(i)].X + 48) << i;
  EXPECT_GT(dark(1, 4), 30);
  EXPECT_GT(dark(6, 13), 30);
  // Cancel puts back the values shown when the dialog opened and changes nothing.
  PageSetupDialog->show();
  PageSetupDialog->PageStyles->button(1)->click();
  PageSetupDialog->CancelBtn->click();
  EXPECT_EQ(PageSetupDialog->PageStyle(), 0);
  EXPECT_EQ(form->MainImage->width(), 1123);
  EXPECT_GT(dark(1, 4), 30);
}

// Characters beyond the fonts' 8-bit set typed from the keyboard (a minus sign, an arrow, "less or
// equal", Greek from a Greek layout, one beyond the 16-bit plane) land in the cells that pasting
// the same text gives, as one undo step that marks the page; a character no page font draws is
// refused with a beep and a note on the status line, and the page stays as it was.
TEST_F(MainWindowTyping, CharactersBeyondTheEightBitSetAreTypedAsPastingPutsThem) {
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  struct TTypedKey {
    int key;  // the key code a layout gives (letters as their capital)
    const char* text;
  };
  const std::vector<TTypedKey> keys = {{Qt::Key_X, "x"},       {0x2212, "\u2212"}, {0x2192, "\u2192"},
                                       {0x391, "\u03B1"},      {0x2264, "\u2264"}, {Qt::Key_unknown, "\u2200"},
                                       {Qt::Key_Y, "y"}};
  auto typeKeys = [&] {
    for (const TTypedKey& k : keys) {
      QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier, QString::fromUtf8(k.text));
      QApplication::sendEvent(form, &press);
      QKeyEvent release(QEvent::KeyRelease, k.key, Qt::NoModifier, QString::fromUtf8(k.text));
      QApplication::sendEvent(form, &release);
    }
  };
  const int count = int(keys.size());
  auto cellsNow = [&] {
    std::vector<std::pair<std::string, int>> cells;
    for (int i = 1; i <= count; ++i) cells.emplace_back(form->CharFonts[i]->Name, int(form->CharCodes[i]));
    return cells;
  };
  QString text;
  for (const TTypedKey& k : keys) text += QString::fromUtf8(k.text);

  // Pasted: the cells the page gives the text.
  QGuiApplication::clipboard()->setText(text);
  form->UpdateEditButtons();
  ASSERT_TRUE(form->Paste1->isEnabled());
  form->Paste1->trigger();
  const auto pasted = cellsNow();
  EXPECT_EQ(pasted[1], std::make_pair(std::string("Symbol"), 0x2D));
  form->NewFile(form->New1);
  ArrangePage([this] { form->FillCanvas(); });

  // Typed: the same cells, in one undo step that marks the page.
  form->Modified = false;
  TextUndoCount = 0;
  rec->Clear();
  typeKeys();
  EXPECT_EQ(form->CurrentI, count + 1);
  EXPECT_EQ(cellsNow(), pasted);
  for (int i = 1; i <= count; ++i) EXPECT_EQ(form->CharFonts[i]->Size(), 12) << i;
  EXPECT_TRUE(form->Modified);
  EXPECT_EQ(TextUndoCount, 1);
  EXPECT_EQ(rec->BeepCount(), 0);
  QTest::mouseClick(form->tbUndo, Qt::LeftButton);
  EXPECT_EQ(form->LastTextCell(), 0);

  // Beyond the 16-bit plane, and a character no page font draws: a beep and the status line.
  form->NewFile(form->New1);
  ArrangePage([this] { form->FillCanvas(); });
  form->Modified = false;
  TextUndoCount = 0;
  rec->Clear();
  for (const char* refused : {"\u4E2D", "\U0001D465"}) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(refused));
    QApplication::sendEvent(form, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(refused));
    QApplication::sendEvent(form, &release);
  }
  EXPECT_EQ(rec->BeepCount(), 2);
  EXPECT_EQ(form->PanelText(5).toStdString(), "No font of the page has the character U+1D465: it was not typed");
  EXPECT_EQ(form->LastTextCell(), 0);
  EXPECT_FALSE(form->Modified);
  EXPECT_EQ(TextUndoCount, 0);
}

// Keys as an X server sends them: a modifier key's own press carries its modifier and its release
// none (QTest's simulated modifier keys do the opposite, which hides what a held Ctrl does).
namespace {
void XKey(QWidget* w, bool press, int key, Qt::KeyboardModifiers mods, const QString& text = QString()) {
  QTest::simulateEvent(w, press, key, mods, text, false);
}
void XCtrlChord(QWidget* w, Qt::Key key) {
  XKey(w, true, Qt::Key_Control, Qt::ControlModifier);
  XKey(w, true, key, Qt::ControlModifier);
  XKey(w, false, key, Qt::ControlModifier);
  XKey(w, false, Qt::Key_Control, Qt::NoModifier);
}
}  // namespace

// Letters of other layouts have no key code of the program's table (the X server gives the
// keysym's Qt key, Key_unknown or none, and the text): typed right after a Ctrl shortcut (Save,
// Open cancelled, Undo, a Ctrl caret move) each lands at the caret, as a Latin letter does.
TEST_F(MainWindowTyping, LettersWithoutAKeyCodeAreTypedRightAfterACtrlShortcut) {
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  QTemporaryDir dir;
  const std::string doc = dir.filePath("letters.zqv").toStdString();
  rec->DefaultAnswer = mrNo;                                      // the page need not be saved before Open
  DocumentDialogHook = [&](const std::string&, const std::string&) { return doc; };
  QTest::keyClicks(form, "ab");
  form->_SaveAs->trigger();
  ASSERT_TRUE(FileExists(doc));
  DocumentDialogHook = [](const std::string&, const std::string&) { return std::string(); };  // Open cancelled
  struct TLetter {
    int key;
    const char* text;
    int code;          // the cell's byte
    const char* font;  // its font (empty: the typing font)
  };
  const TLetter letters[] = {{Qt::Key_Eacute, "\u00E9", 0xE9, ""},  {Qt::Key_Udiaeresis, "\u00FC", 0xFC, ""},
                             {0x391, "\u03B1", 'a', "Symbol"},      {Qt::Key_unknown, "\u00E9", 0xE9, ""},
                             {0, "\u00FC", 0xFC, ""},               {0x3A9, "\u03C9", 'w', "Symbol"}};
  const Qt::Key chords[] = {Qt::Key_S, Qt::Key_O, Qt::Key_Z, Qt::Key_End, Qt::Key_Right};
  const std::string typingFont = form->MainFont().Name;
  for (const Qt::Key chord : chords) {
    for (const TLetter& l : letters) {
      SCOPED_TRACE(QKeySequence(Qt::CTRL | chord).toString().toStdString() + " then " + l.text);
      // Something to save, undo or move over: a Latin letter typed and the caret back before it.
      QTest::keyClicks(form, "x");
      Press(form, Qt::Key_Left);
      XCtrlChord(form, chord);
      if (chord == Qt::Key_S) {
        EXPECT_FALSE(form->FileModified);
      }
      const int caret = form->CurrentI;
      XKey(form, true, l.key, Qt::NoModifier, QString::fromUtf8(l.text));
      XKey(form, false, l.key, Qt::NoModifier, QString::fromUtf8(l.text));
      EXPECT_EQ(form->CurrentI, caret + 1);
      EXPECT_EQ(int(form->CharCodes[caret]), l.code);
      EXPECT_EQ(form->CharFonts[caret]->Name, *l.font ? std::string(l.font) : typingFont);
    }
  }
  EXPECT_EQ(rec->BeepCount(), 0);
  DocumentDialogHook = nullptr;
}

// The caret's place (where pastes go) follows the caret whatever window Qt still reports
// active: after the Main Font dialog closed with Escape, and while Page Settings is the active
// window, the keys that move the caret on the page move the place too.
TEST_F(MainWindowTyping, TheCaretsPlaceFollowsTheCaretWhateverWindowIsReportedActive) {
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  QTest::keyClicks(form, "abc");
  Press(form, Qt::Key_Return);
  QTest::keyClicks(form, "defgh");
  const std::vector<std::pair<const char*, std::function<void()>>> others = {
      {"Main Font closed with Escape",
       [this] {
         QTimer::singleShot(0, [] { QTest::keyClick(MainFontDlg, Qt::Key_Escape); });
         form->findChild<QAction*>("MainFont1")->trigger();
         ASSERT_FALSE(MainFontDlg->isVisible());
       }},
      {"Page Settings active",
       [] {
         PageSetupDialog->show();
         PageSetupDialog->activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(PageSetupDialog));
       }},
  };
  for (const auto& [what, other] : others) {
    SCOPED_TRACE(what);
    other();
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Home, Qt::Key_End, Qt::Key_Down, Qt::Key_Left}) {
      Press(form, key);
      EXPECT_EQ(form->CaretPoint, form->CharPositions[size_t(form->CurrentI)]) << QKeySequence(key).toString().toStdString();
    }
    if (PageSetupDialog->isVisible()) PageSetupDialog->CancelBtn->click();
  }
}

// A paste that holds characters no page font draws (a subscript zero, a CJK character) keeps the
// others, in the cells typing gives them, and says with a beep on the status line which it left
// out, as typing says it of one, readable whole in the panel's tooltip; the same for plain text
// and for rich text's \u characters.
TEST_F(MainWindowTyping, PastedCharactersNoFontDrawsAreLeftOutAndNamed) {
  struct TCase {
    const char* name;
    std::function<QMimeData*()> data;
    const char* status;
  };
  const std::vector<TCase> cases = {
      {"plain text",
       [] {
         auto* d = new QMimeData;
         d->setText(QString::fromUtf8("\u03C9\u2080 = 2\u03C0/T"));
         return d;
       },
       "No font of the page has the character U+2080: it was not pasted"},
      {"rich text",
       [] {
         auto* d = new QMimeData;
         d->setData("text/rtf",
                    "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24\\uc1 \\u969?\\u8320?\\u20013? = "
                    "2\\u960?/T\\u8320?}");
         return d;
       },
       "No font of the page has the characters U+2080, U+4E2D: they were not pasted"},
  };
  for (const TCase& c : cases) {
    form->NewFile(form->New1);
    ArrangePage([this] { form->FillCanvas(); });
    rec->Clear();
    QGuiApplication::clipboard()->setMimeData(c.data());
    form->UpdateEditButtons();
    ASSERT_TRUE(form->Paste1->isEnabled()) << c.name;
    form->Paste1->trigger();
    // "\u03C9 = 2\u03C0/T": omega and pi in Symbol, the rest in the main font.
    const std::vector<std::pair<bool, int>> want = {{true, 'w'}, {false, ' '}, {false, '='}, {false, ' '},
                                                    {false, '2'}, {true, 'p'},  {false, '/'}, {false, 'T'}};
    ASSERT_GE(form->LastTextCell(), int(want.size())) << c.name;
    for (size_t k = 0; k < want.size(); ++k) {
      const int i = int(k) + 1;
      EXPECT_EQ(form->CharFonts[size_t(i)]->Name == "Symbol", want[k].first) << c.name << " cell " << i;
      EXPECT_EQ(int(form->CharCodes[size_t(i)]), want[k].second) << c.name << " cell " << i;
    }
    for (int i = 1; i <= form->LastTextCell(); ++i) EXPECT_NE(form->CharCodes[size_t(i)], '?') << c.name << " " << i;
    EXPECT_EQ(rec->BeepCount(), 1) << c.name;
    EXPECT_EQ(form->PanelText(5).toStdString(), c.status) << c.name;
    // The panel is narrower than the note: its tooltip reads it whole.
    auto* panel = form->StatusBar1->findChild<QLabel*>("StatusPanel5");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->toolTip().toStdString(), c.status) << c.name;
  }
}
