// The main window in a real X server. `XServerTest` runs a test only when the test program is on
// the xcb platform (under xvfb-run, or started by `RunInXServer`) and the helper programs it names
// are installed; elsewhere the test is skipped. `RunInXServer` starts a private Xvfb and runs tests
// of this program in it as a child process.
#pragma once

#include <QClipboard>
#include <QCursor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "text_window_fixture.h"

// Handles the events there are, then sleeps until the next one comes (the X server's, a timer's,
// a child's output) or `ms` have passed. A wait made of this sleeps between events instead of
// asking the event loop again and again (processEvents with a time returns at once when nothing
// is there, and a loop of it keeps a core busy for the whole wait).
inline void ServeEvents(int ms) {
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(std::max(1, ms));
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Answers the X server (events, clipboard requests) until `done` holds or `ms` have passed.
// The answer is the check that ended the wait: asking again could give another answer, as the
// clipboard can change between two checks. `done` is asked after every event and at least every
// 20 ms (a change no event of this process tells, such as a file another program writes).
inline bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  bool ok = done();
  while (!ok && t.elapsed() < ms) {
    ServeEvents(int(std::min<qint64>(20, ms - t.elapsed())));
    ok = done();
  }
  return ok;
}

// Answers the X server for `ms`.
inline void Pause(int ms) {
  QElapsedTimer t;
  t.start();
  for (qint64 left; (left = ms - t.elapsed()) > 0;) ServeEvents(int(std::min<qint64>(10, left)));
}

// Runs a program (in `env`) to its end, at most `ms`, while this process keeps answering the X
// server: the clipboard's owner must, or a program reading the clipboard waits for nothing.
inline QByteArray RunServing(const QString& program, const QStringList& args, const QByteArray& input = QByteArray(),
                             int ms = 15000,
                             const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  if (!p.waitForStarted(5000)) return "<not started>";
  if (!input.isNull()) p.write(input);
  p.closeWriteChannel();
  QElapsedTimer t;
  t.start();
  while (p.state() != QProcess::NotRunning && t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    p.waitForFinished(20);
  }
  return p.readAllStandardOutput();
}

// Another program takes the clipboard: runs `program` (xclip -i and the like: it reads `input`,
// takes the clipboard and stays to serve it), then waits until this process has handled the X
// server's notice of the new owner and the clipboard offers what `offers` asks for. Until the
// notice is handled, the toolkit still counts the clipboard as ours, or answers with the list of
// forms it read from the owner before, so a check made sooner sees an older clipboard.
inline bool AnotherProgramTakesTheClipboard(const QString& program, const QStringList& args, const QByteArray& input,
                                            const std::function<bool(const QMimeData&)>& offers) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  int notices = 0;  // changes since the program started: only the new owner's notice makes one
  const QMetaObject::Connection counting =
      QObject::connect(clipboard, &QClipboard::dataChanged, [&notices] { ++notices; });
  QProcess put;
  put.start(program, args);
  put.write(input);
  put.closeWriteChannel();
  put.waitForFinished(5000);
  const bool taken = WaitFor([&] {
    const QMimeData* data = clipboard->mimeData();
    return notices > 0 && !clipboard->ownsClipboard() && data && offers(*data);
  });
  QObject::disconnect(counting);
  return taken;
}

struct XServerTest : TextPageTest {
  // The helper programs the test needs (xdotool, xclip, ...): missing ones skip the test.
  explicit XServerTest(std::vector<QString> tools = {}) : needed(std::move(tools)) {}

  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server (the xserver tests)";
    for (const QString& name : needed) {
      const QString path = QStandardPaths::findExecutable(name);
      if (path.isEmpty()) GTEST_SKIP() << name.toStdString() << " is not installed";
      tools[name] = path;
    }
    TextPageTest::SetUp();
  }
  void TearDown() override {
    if (form) TextPageTest::TearDown();
  }

  // The path of a helper program named to the constructor.
  QString Tool(const QString& name) const { return tools.at(name); }

  // Waits until the X server has mapped and exposed a window shown.
  static bool Exposed(QWidget* w) {
    return WaitFor([w] { return w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed(); });
  }

  // Shows the main window at the screen's top left, 900 x 700, mapped and exposed.
  void ShowForm() {
    form->resize(900, 700);
    form->move(0, 0);
    form->show();
    ASSERT_TRUE(Exposed(form));
  }
  // Runs xdotool (named to the constructor) to its end, at most 20 s: a test that fails does not
  // hang.
  void Xdotool(const QStringList& args) {
    QProcess p;
    p.start(Tool("xdotool"), args);
    const bool ended = p.waitForFinished(20000);
    if (!ended) p.kill();
    ASSERT_TRUE(ended && p.exitCode() == 0) << args.join(' ').toStdString();
  }
  // A click of the left button at the middle of the widget, pressed and let go at the X server.
  // The pointer is moved there first unless it is there already (xdotool's wait for a move that
  // is not needed can last for ever).
  void ClickAt(QWidget* w) {
    const QPoint at = w->mapToGlobal(w->rect().center());
    if (QCursor::pos() == at)
      Xdotool({"click", "1"});
    else
      Xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
  }

private:
  std::vector<QString> needed;
  std::map<QString, QString> tools;
};

// What a child test program run in a private X server did.
struct XServerRun {
  bool started = false;   // the X server and the child started
  bool finished = false;  // the child ended within its time
  int exitCode = -1;
  QString log;  // the child's output and errors
};

// Starts Xvfb in server on a free display of its own choice; the display's name (":N"), or empty
// (with why in why) when Xvfb is not installed or gave no display.
inline QString StartPrivateXServer(QProcess& server, QString* why = nullptr) {
  const QString xvfb = QStandardPaths::findExecutable("Xvfb");
  if (xvfb.isEmpty()) return QString();
  // -displayfd 1: the server picks a free display and writes its number to standard output once
  // it accepts clients.
  server.start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
  if (!server.waitForStarted(5000)) return QString();
  QByteArray number;
  QElapsedTimer t;
  t.start();
  while (!number.contains('\n') && t.elapsed() < 15000 && server.state() == QProcess::Running) {
    server.waitForReadyRead(100);
    number += server.readAllStandardOutput();
  }
  if (!number.contains('\n')) {
    server.kill();
    server.waitForFinished(5000);
    if (why) *why = "Xvfb gave no display: " + QString::fromLocal8Bit(server.readAllStandardError());
    return QString();
  }
  return ":" + QString::fromLatin1(number.trimmed());
}

// Starts Xvfb on a free display of its own choice, runs this test program there on the xcb
// platform with `--gtest_filter=filter`, and stops the server. Returns a run that did not start
// when Xvfb is not installed.
inline XServerRun RunInXServer(const QString& filter, int ms = 120000) {
  XServerRun run;
  QProcess server;
  const QString display = StartPrivateXServer(server, &run.log);
  if (display.isEmpty()) return run;
  QProcessEnvironment childEnv = QProcessEnvironment::systemEnvironment();
  childEnv.insert("DISPLAY", display);
  childEnv.insert("KV_TEST_PLATFORM", "xcb");
  childEnv.insert("ASAN_OPTIONS", "detect_leaks=0");  // the platform libraries keep a few blocks
  QProcess child;
  child.setProcessEnvironment(childEnv);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + filter});
  run.started = child.waitForStarted(5000);
  run.finished = run.started && child.waitForFinished(ms);
  if (!run.finished) {
    child.kill();
    child.waitForFinished(5000);
  }
  run.exitCode = child.exitCode();
  run.log = QString::fromLocal8Bit(child.readAll());
  server.terminate();
  server.waitForFinished(5000);
  return run;
}
