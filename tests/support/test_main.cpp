// Test main: a headless application on Qt's offscreen platform (unless KV_TEST_PLATFORM names another), 96 pixels per
// inch, and a fresh temporary program folder (KORVALIS_HOME) for every test program. A change of the
// page made outside a change scope during a test fails that test.
//
// Qt's raster engine fills a call of many spans (a scroll bar, a line or frame taller than 96
// pixels) and converts and scales large images in parts on the threads of Qt's global thread pool,
// and waits for them: each such paint wakes up to a thread per core, and those wake-ups and
// switches cost about a twelfth of the tests' CPU time (most of it system time) while CTest runs a
// test program on every core anyway. The test programs keep one thread in that pool: the same
// parts are drawn, one after the other, on one thread; the pixels are the same. The resampler's
// test of its bands across threads gives the pool its threads back while it runs.
#include <gtest/gtest.h>
#include <QApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <optional>

#include "platform/change_scope.h"

namespace {
class TChangeFaultListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { Report(); }
  // Called while the test is still the current one (and before the printer's line for it), so the
  // failure is the test's own.
  void OnTestEnd(const ::testing::TestInfo&) override { Report(); }
  // Every fault is printed when it happens, and fails the test it happened in. A test that
  // arranges its page by calling the page's routines does so in a scope of its own
  // (support/arrange_page.h), as a load would.
  static void Report() {
    for (const std::string& fault : TakeChangeFaults()) ADD_FAILURE() << fault;
  }
};
}  // namespace

int main(int argc, char** argv) {
  // KV_TEST_PLATFORM=xcb runs the tests against a real X server (the clipboard checks need one).
  const QByteArray platform = qgetenv("KV_TEST_PLATFORM");
  qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
  qputenv("QT_FONT_DPI", "96");
  // The program's temporary files and folders (and those of the editors it starts, which run
  // this program and keep the folder they are given) go into a folder of its own, removed with
  // what is left in it at the end: the system's temporary folder sees one folder made and removed
  // a program rather than every test's files, and a window that shows or watches it (the image
  // files window's folder list walks from "/" to the program folder) is not kept busy by the test
  // programs running beside it.
  std::optional<QTemporaryDir> temp;
  if (qEnvironmentVariableIsEmpty("KV_TEST_TEMP_FOLDER")) {
    temp.emplace();
    qputenv("TMPDIR", temp->path().toUtf8());
    qputenv("KV_TEST_TEMP_FOLDER", temp->path().toUtf8());
  }
  QTemporaryDir home;
  qputenv("KORVALIS_HOME", home.path().toUtf8());
  QApplication app(argc, argv);
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new TChangeFaultListener);
  return RUN_ALL_TESTS();
}
