#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <csignal>
#include <functional>
#include <vector>

#include "platform/messages.h"
#include "platform/terminate_signal.h"

namespace {
void RunEventsUntil(const std::function<bool()>& Done) {
  QElapsedTimer t;
  t.start();
  while (!Done() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}
}  // namespace

// Each signal that asks a program to end arrives as one call in the event loop, with the first
// signal of those that came; the process lives on (the signal only asks).
TEST(TerminateSignal, EverySignalArrivesAsACallInTheEventLoopWithTheFirstOne) {
  for (const std::vector<int>& sent :
       {std::vector<int>{SIGTERM}, {SIGHUP}, {SIGINT}, {SIGQUIT}, {SIGTERM, SIGHUP}, {SIGINT, SIGINT, SIGQUIT}}) {
    SCOPED_TRACE(sent.size() * 1000 + sent[0]);
    std::vector<std::pair<TRunEnd, int>> calls;
    ASSERT_TRUE(OnRunEnd([&](TRunEnd How, int Signal) {
      calls.emplace_back(How, Signal);
      return true;
    }));
    for (const int s : sent) raise(s);
    EXPECT_TRUE(calls.empty());
    RunEventsUntil([&] { return !calls.empty(); });
    QCoreApplication::processEvents();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, TRunEnd::Signal);
    EXPECT_EQ(calls[0].second, sent[0]);
    EXPECT_EQ(FirstEndSignal(), sent[0]);
    EXPECT_EQ(RunEndStatus(TRunEnd::Signal, sent[0]), 128 + sent[0]);
  }
  // Without a handler the signals are still caught, and change nothing.
  OnRunEnd(nullptr);
  raise(SIGTERM);
  QCoreApplication::processEvents();
  for (const int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) signal(s, SIG_DFL);
}

// The session's Quit goes to the handler, which takes it from the application.
TEST(TerminateSignal, TheSessionsQuitGoesToTheHandler) {
  int calls = 0;
  ASSERT_TRUE(OnRunEnd([&](TRunEnd How, int) {
    EXPECT_EQ(How, TRunEnd::SessionEnded);
    ++calls;
    return true;
  }));
  QEvent quit(QEvent::Quit);
  QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
  EXPECT_EQ(calls, 1);
  OnRunEnd(nullptr);
  for (const int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) signal(s, SIG_DFL);
}

// While the run ends nobody may answer: a message with one button is told in the error output and
// done at once; a question answers nothing, neither Yes nor No nor Cancel: it waits for the end of
// the run (here: until the test stops the ending), so the command that asked never acts on it.
TEST(TerminateSignal, AQuestionCutOffByTheEndOfTheRunAnswersNothing) {
  TQtMessageService boxes;
  TMessageService* previous = SetMessageService(&boxes);
  SetRunEnding(true);
  struct Case {
    const char* what;
    std::function<void()> ask;
    bool question;
  };
  const Case cases[] = {
      {"ShowMessage", [] { ShowMessage("told"); }, false},
      {"MessageDlg OK", [] { MessageDlg("told", mtWarning, mbOK, 0); }, false},
      {"MessageDlg Yes No", [] { MessageDlg("Save changes to a ?", mtConfirmation, mbYes | mbNo, 0); }, true},
      {"MessageDlg Yes No Cancel Help",
       [] { MessageDlg("Save changes", mtConfirmation, mbYes | mbNo | mbCancel | mbHelp, 0); }, true},
      {"MessageBox Yes No", [] { MessageBox("Overwrite?", "", MB_YESNO); }, true},
      {"MessageBox OK", [] { MessageBox("told", "", MB_OK); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool waited = false;
    QTimer stop;
    stop.setSingleShot(true);
    QObject::connect(&stop, &QTimer::timeout, [&] {
      waited = QuestionWaitsForRunEnd();
      SetRunEnding(false);
    });
    stop.start(200);
    c.ask();
    EXPECT_EQ(waited, c.question);
    EXPECT_FALSE(QuestionWaitsForRunEnd());
    SetRunEnding(true);
  }
  SetRunEnding(false);
  SetMessageService(previous);
}
