/*
 * Tests the message layer in three parts. A recorder scope swaps in a service that logs every
 * dialog call and answers from a queued script. The Guarded wrappers turn an escaping exception
 * into a hook call plus a stop box. The Qt service shows real boxes. The Qt tests start a
 * zero-delay timer before each dialog call, so the callback runs inside the dialog's modal loop
 * and presses or dismisses the box. Recorder scopes nest, and each one puts the previous service
 * back when it ends.
 */
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>

#include "platform/exceptions.h"
#include "platform/guarded.h"
#include "platform/messages.h"

TEST(Messages, RecorderKeepsEveryCallAndAnswersFromItsScript) {
  TMessageRecorderScope rec;
  // Queued answers are used in order, whatever the call's kind: the first call gets mrNo, the
  // second IDRETRY.
  rec->Answer(mrNo);
  rec->Answer(IDRETRY);
  EXPECT_EQ(MessageDlg("Show this message again?", mtConfirmation, mbYes | mbNo, 20), mrNo);
  EXPECT_EQ(MessageBox("Disk full", "Korvalis V", MB_RETRYCANCEL | MB_ICONHAND), IDRETRY);
  // Script empty: the dialog's own default button, unless a default answer is set.
  EXPECT_EQ(MessageDlg("Apply changes?", mtConfirmation, mbYesNoCancel, 0), mrYes);
  // MB_DEFBUTTON2 makes the second button, No, the default, so the empty script yields IDNO.
  EXPECT_EQ(MessageBox("Sure?", "", MB_YESNO | MB_DEFBUTTON2), IDNO);
  // From here on, an empty script gives this answer instead of the dialog's default button.
  rec->DefaultAnswer = mrCancel;
  EXPECT_EQ(MessageDlg("Save?", mtWarning, mbYesNoCancel, 0), mrCancel);
  ShowMessage("Nothing Selected");
  // Beeps are recorded as calls too, with their argument kept in Flags.
  MessageBeep(1);

  // Seven calls in all: three MessageDlg, two MessageBox, one ShowMessage and one beep.
  ASSERT_EQ(rec->Calls.size(), 7u);
  EXPECT_EQ(rec->BeepCount(), 1);
  EXPECT_EQ(rec->Calls[6].Flags, 1u);
  const auto first = rec->Calls[0];
  EXPECT_EQ(first.Kind, mcMessageDlg);
  EXPECT_EQ(first.Text, "Show this message again?");
  EXPECT_EQ(first.DlgType, mtConfirmation);
  EXPECT_EQ(first.Buttons, mbYes | mbNo);
  EXPECT_EQ(first.HelpCtx, 20);
  // MB_ICONHAND was passed, and under the icon mask it compares equal to MB_ICONSTOP.
  EXPECT_EQ(rec->Calls[1].Flags & MB_ICONMASK, MB_ICONSTOP);
  EXPECT_EQ(rec->Calls[1].Caption, "Korvalis V");
  EXPECT_EQ(rec->Last().Text, "Nothing Selected");
  EXPECT_EQ(rec->Last().Kind, mcShowMessage);
  // Six texts for seven calls: the beep, the only call without a message, adds none.
  EXPECT_EQ(rec->Texts().size(), 6u);
}

TEST(Messages, TheRecorderScopePutsThePreviousServiceBack) {
  TMessageService* outer = &MessageService();
  {
    TMessageRecorderScope rec;
    EXPECT_EQ(&MessageService(), &rec.Recorder);
    {
      // The inner scope takes the service over, so its call must not reach the outer recorder,
      // which stays empty below.
      TMessageRecorderScope inner;
      ShowMessage("inner");
      EXPECT_EQ(inner->Calls.size(), 1u);
    }
    EXPECT_EQ(&MessageService(), &rec.Recorder);
    EXPECT_TRUE(rec->Calls.empty());
  }
  // Once both scopes have ended, the service is the one in place before either began.
  EXPECT_EQ(&MessageService(), outer);
}

TEST(Guarded, AnEscapingExceptionGoesToTheHookAndAStopBox) {
  TMessageRecorderScope rec;
  std::vector<std::pair<std::string, std::string>> logged;
  // Returns the hook it replaces, which is put back after the calls so later tests keep it.
  auto previous = SetApplicationExceptionHook(
      [&](const std::string& where, const std::string& msg) { logged.emplace_back(where, msg); });
  bool after = false;
  Guarded("TForm1.Save1Click", [] { throw EWriteError("Stream write error"); });
  // EAbort reaches neither the hook nor a box: only two entries are logged and only two boxes
  // shown.
  Guarded("silent", [] { throw EAbort("Operation aborted"); });
  // The thrown exception makes GuardedValue return its fallback, 7.
  const int v = GuardedValue("value", 7, []() -> int { throw std::runtime_error("boom"); });
  // A guarded call after three failing ones still runs.
  Guarded("fine", [&] { after = true; });
  SetApplicationExceptionHook(previous);

  EXPECT_TRUE(after);
  EXPECT_EQ(v, 7);
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].first, "TForm1.Save1Click");
  EXPECT_EQ(logged[0].second, "Stream write error");
  ASSERT_EQ(rec->Calls.size(), 2u);
  EXPECT_EQ(rec->Calls[0].Kind, mcMessageBox);
  EXPECT_EQ(rec->Calls[0].Text, "Stream write error");
  EXPECT_EQ(rec->Calls[0].Flags & MB_ICONMASK, MB_ICONSTOP);
  EXPECT_EQ(rec->Calls[1].Text, "boom");
}

#include <QApplication>
#include <QTimer>

namespace {
// Presses the button with the given caption in the next message box that opens.
void PressWhenShown(const QString& caption, QString* seenTitle, QStringList* seenButtons) {
  // With zero delay, the timer fires from the event loop that the dialog's modal exec runs, so the
  // box is open by then or soon after.
  QTimer::singleShot(0, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      // No modal box yet: try again on the next turn of the loop.
      PressWhenShown(caption, seenTitle, seenButtons);
      return;
    }
    *seenTitle = box->windowTitle();
    QAbstractButton* press = nullptr;
    for (QAbstractButton* b : box->buttons()) {
      seenButtons->append(b->text());
      if (b->text() == caption) press = b;
    }
    // A caption that matches no button closes the box by reject, the same as closing it without a
    // button.
    if (press)
      press->click();
    else
      box->reject();
  });
}
}  // namespace

TEST(Messages, TheQtServiceShowsThePlatformsCaptionsAndReturnsThePressedButton) {
  TQtMessageService qt;
  QString title;
  QStringList buttons;
  PressWhenShown("&No", &title, &buttons);
  // mtConfirmation gives the title "Confirm", and the buttons are listed with their mnemonic
  // ampersands.
  EXPECT_EQ(qt.MessageDlg("Remove bullets and/or tabs?", mtConfirmation, mbYes | mbNo, 330), mrNo);
  EXPECT_EQ(title, "Confirm");
  EXPECT_EQ(buttons, QStringList({"&Yes", "&No"}));

  buttons.clear();
  PressWhenShown("&Retry", &title, &buttons);
  EXPECT_EQ(qt.MessageBox("Disk error", "Korvalis V", MB_ABORTRETRYIGNORE | MB_ICONSTOP), IDRETRY);
  EXPECT_EQ(title, "Korvalis V");
  EXPECT_TRUE(buttons.contains("&Abort") && buttons.contains("&Ignore"));

  buttons.clear();
  PressWhenShown("none", &title, &buttons);  // closed without a button
  // A reject on a Yes/No/Cancel dialog counts as Cancel.
  EXPECT_EQ(qt.MessageDlg("Save changes?", mtWarning, mbYesNoCancel, 0), mrCancel);
  EXPECT_EQ(title, "Warning");
}

#include <QTest>

namespace {
// Answers the next message box that opens with Escape (a key press at the box, as the window
// system delivers it) or with its close box (a close event); the buttons it showed.
void EscapeWhenShown(bool closeBox, QStringList* seenButtons) {
  QTimer::singleShot(0, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      EscapeWhenShown(closeBox, seenButtons);
      return;
    }
    for (QAbstractButton* b : box->buttons()) seenButtons->append(b->text());
    if (closeBox)
      box->close();
    else
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Escape);
    // A box that stayed open would wait for a person: the test fails and a button ends it.
    if (box->isVisible()) {
      ADD_FAILURE() << "the box stayed open";
      // Clicking a button ends the modal loop, so the next case can still run.
      box->buttons().first()->click();
    }
  });
}
}  // namespace

// Escape and the close box of the real message box are Cancel where Cancel is an answer, else the
// answer that loses nothing, and the recorder's EscapeAnswer gives the same: a Yes/No question
// whose No discards work is not answered No, a missing file is ignored, not removed.
TEST(Messages, EscapeAndTheCloseBoxOfTheRealBoxGiveTheAnswerThatLosesNothing) {
  // Each row pairs a button set with the answer Escape must give: Cancel when offered, else
  // Ignore, Abort, No or Ok. mbNoLosesWork turns a Yes/No question into Cancel.
  const struct {
    TMsgDlgButtons buttons;
    TModalResult escape;
  } dialogs[] = {
      {mbYes | mbNo | mbCancel, mrCancel}, {mbYes | mbNo | mbNoLosesWork, mrCancel}, {mbYes | mbNo, mrNo},
      {mbYes | mbNo | mbIgnore, mrIgnore}, {mbYes | mbIgnore, mrIgnore},                {mbYes | mbNo | mbAbort, mrAbort},
      {mbYes | mbAbort, mrAbort},          {mbOK | mbNo | mbCancel, mrCancel},         {mbOK, mrOk},
      {mbYes | mbNo | mbCancel | mbHelp, mrCancel},
  };
  TQtMessageService qt;
  for (const bool closeBox : {false, true})
    for (const auto& d : dialogs) {
      // The trace names the button set and the way the box was dismissed, so a failing row can be
      // found.
      SCOPED_TRACE(std::to_string(d.buttons) + (closeBox ? " close box" : " Escape"));
      QStringList seen;
      EscapeWhenShown(closeBox, &seen);
      EXPECT_EQ(qt.MessageDlg("Question", mtConfirmation, d.buttons, 0), d.escape);
      // Every button shown has a caption, so none is invisible to the user.
      EXPECT_FALSE(seen.contains(QString())) << "no hidden button";
      EXPECT_EQ(EscapeDlgResult(d.buttons), d.escape);
      // Each row gets a fresh recorder, whose EscapeAnswer entry must give the same result as the
      // real box.
      TMessageRecorderScope rec;
      rec->Answer(EscapeAnswer);
      EXPECT_EQ(MessageDlg("Question", mtConfirmation, d.buttons, 0), d.escape);
    }
  const struct {
    unsigned flags;
    int escape;
  } boxes[] = {{MB_YESNO, IDCANCEL}, {MB_YESNOCANCEL, IDCANCEL}, {MB_OK, IDOK}, {MB_ABORTRETRYIGNORE, IDCANCEL}};
  for (const bool closeBox : {false, true})
    for (const auto& b : boxes) {
      SCOPED_TRACE(std::to_string(b.flags) + (closeBox ? " close box" : " Escape"));
      QStringList seen;
      EscapeWhenShown(closeBox, &seen);
      EXPECT_EQ(qt.MessageBox("Question", "Korvalis V", b.flags), b.escape);
      TMessageRecorderScope rec;
      rec->Answer(EscapeAnswer);
      EXPECT_EQ(MessageBox("Question", "Korvalis V", b.flags), b.escape);
    }
}
