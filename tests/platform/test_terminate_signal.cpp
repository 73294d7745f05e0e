#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <csignal>
#include <functional>
#include <vector>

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
  for (const std::vector<int> sent :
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
  OnRunEnd(nullptr);
  raise(SIGTERM);
  QCoreApplication::processEvents();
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
}
