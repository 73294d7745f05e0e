// STOP in the Transforms window clicked through a real X server while an array runs: for each kind
// of array the test starts an Xvfb of its own and runs its own child test there on the xcb
// platform (the kinds side by side); the child starts its kind of array as the user does, by a click on Apply or by a click on Yes at the "could take some time"
// question (or by Space on Apply and Return at the question), and another program (xdotool,
// through the XTest extension) clicks STOP while the copies are made. Every click is the window system's own: pressed and let go at the X server,
// read by the toolkit from it, and the click that started the array is handled by the program's
// event loop, as in the running program. The arrays are large enough to outlast the click at
// the speed of a debug build; each stop comes at the array's next slice of events and ends it
// long before its last copy. Skipped when Xvfb or xdotool is missing.
#include <QCursor>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cctype>
#include <string>

#include "cad/engine.h"
#include "dialogs/transforms_window.h"
#include "helpers/page_surface.h"
#include "x_server_fixture.h"

namespace {
// The program's questions for the array runs: the "could take some time" question is the real
// box, answered by a click; the interruption prompt after STOP is counted and answered OK (the
// array ends); anything else is kept for the test to fail on.
class TArrayQuestions : public TMessageService {
public:
  int Prompts = 0;
  std::vector<std::string> Others;
  void ShowMessage(const std::string& text) override { Others.push_back(text); }
  TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx) override {
    if (text.rfind("The current ", 0) == 0) {
      ++Prompts;
      return mrOk;
    }
    if (text.find("could take some time") != std::string::npos) return Boxes.MessageDlg(text, type, buttons, helpCtx);
    Others.push_back(text);
    return mrCancel;
  }
  int MessageBox(const std::string& text, const std::string&, unsigned) override {
    Others.push_back(text);
    return IDCANCEL;
  }
  void Beep(unsigned) override {}

private:
  TQtMessageService Boxes;
};

// The figures the arrays copy: six lines, selected.
constexpr int LineCount = 6;
}  // namespace

struct XArrayStopChild : XServerTest {
  XArrayStopChild() : XServerTest({"xdotool"}) {}

  void SetUp() override {
    XServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(ShowForm());
    form->tbDraw->SetDown(true);
    form->tbDraw->click();
    Figures->Template->SetKind(0);
    for (int i = 0; i < LineCount; ++i) {
      form->MainImageMouseDown(Qt::LeftButton, Qt::NoModifier, 100, 100 + 10 * i);
      form->MainImageMouseMove(Qt::LeftButton, Qt::NoModifier, 200, 100 + 10 * i);
      form->MainImageMouseUp(Qt::LeftButton, Qt::NoModifier, 300, 100 + 10 * i);
    }
    ASSERT_EQ(Figures->Count(), LineCount);
    SelectTheLines();
    form->findChild<QAction*>("Transforms1")->trigger();
    transforms = TransformShapes1;
    ASSERT_NE(transforms, nullptr);
    transforms->move(560, 300);
    ASSERT_TRUE(Exposed(transforms));
  }
  void TearDown() override {
    if (transforms) transforms->close();
    XServerTest::TearDown();
  }

  void SelectTheLines() {
    SelectionRect = TRect(50, 80, 350, 100 + 10 * LineCount + 10);
    SelectionRectShown = true;
    Figures->SelectInRect(SelectionRect);
  }


  // Keys pressed and let go at the X server, in the window given the keyboard's focus.
  void KeysAt(QWidget* w, const QString& keys) {
    if (!w->window()->isActiveWindow()) Xdotool({"windowfocus", "--sync", QString::number(w->window()->winId())});
    ASSERT_TRUE(WaitFor([w] { return w->window()->isActiveWindow(); }, 5000));
    Xdotool({"key", keys});
  }

  struct TRun {
    bool asked = false;    // the "could take some time" question came
    bool clicked = false;  // STOP was clicked while the array ran
    bool stopped = false;  // the interruption prompt came
    int made = 0;          // copies made
  };

  // One array started by a click on Apply (and, when it asks, a click on Yes), or by Space on
  // Apply (and Return at the question) when byKeys, STOP clicked once the copies are being made;
  // the array's copies are then taken back with Undo.
  TRun RunArray(bool byKeys) {
    TRun run;
    TArrayQuestions questions;
    TMessageService* previous = SetMessageService(&questions);
    const int before = Figures->Count();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box && !run.asked && box->isVisible() && box->windowHandle() && box->windowHandle()->isExposed()) {
        run.asked = true;
        for (QAbstractButton* b : box->buttons())
          if (b->text() == "&Yes") {
            if (byKeys) {
              b->setFocus();
              KeysAt(b, "Return");
            } else {
              ClickAt(b);
            }
          }
      } else if (!run.clicked && Figures->Busy && Figures->Count() > before) {
        run.clicked = true;
        ClickAt(transforms->StopButton);
      }
    });
    watch.start(10);
    if (byKeys) {
      transforms->Apply1->setFocus();
      KeysAt(transforms->Apply1, "space");
    } else {
      ClickAt(transforms->Apply1);
    }
    // The array starts at the click and ends stopped or done; the clicks come to the program's
    // event loop, as in the running program.
    QEventLoop loop;
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, [&] {
      if (run.clicked && !Figures->Busy) loop.quit();
    });
    done.start(20);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    watch.stop();
    SetMessageService(previous);
    run.stopped = questions.Prompts > 0;
    run.made = Figures->Count() - before;
    EXPECT_EQ(questions.Others, std::vector<std::string>());
    form->tbUndoClick(form->tbUndo);
    EXPECT_EQ(Figures->Count(), before);
    SelectTheLines();
    return run;
  }

  TTransformShapes1* transforms = nullptr;
};

namespace {
// One kind of array and how it is started.
struct TArrayCase {
  const char* what;
  int page;
  bool asks;   // the array asks "could take some time" first
  bool keys;   // started by Space on Apply and Return at the question, not by clicks
  int runs;
  int copies;  // what the array makes when not stopped
  std::function<void(TTransformShapes1*)> set;
};

// Every kind of array, started by clicks and by keys. Each is a test of its own, in an X server of
// its own, so that the kinds run side by side.
const std::vector<TArrayCase>& ArrayCases() {
  const auto rectangular = [](int columns, int rows) {
    return [columns, rows](TTransformShapes1* t) {
      t->HorzIter->SetValue(columns);
      t->VertIter->SetValue(rows);
    };
  };
  const auto polar = [](TTransformShapes1* t) {
    t->deg360->setChecked(true);
    t->PolarIter->SetValue(10000);
  };
  const auto polarByAngle = [](TTransformShapes1* t) {
    t->deg360->setChecked(false);
    t->PolarAngle->SetValue(1);
    t->PolarIter->SetValue(5000);
  };
  const auto scaled = [](TTransformShapes1* t) {
    t->ScaleIterSpin->SetValue(10000);
    t->hFinalScale->SetValue(2);
    t->vFinalScale->SetValue(2);
  };
  static const std::vector<TArrayCase> cases = {
      {"rectangular array, Yes", 4, true, false, 20, LineCount * (200 * 100 - 1), rectangular(200, 100)},
      {"rectangular array, Apply", 4, false, false, 20, LineCount * (100 * 100 - 1), rectangular(100, 100)},
      {"polar array, Yes", 3, true, false, 20, LineCount * 9999, polar},
      {"polar array by an angle, Apply", 3, false, false, 20, LineCount * 4999, polarByAngle},
      {"scaled array, Apply", 5, false, false, 20, LineCount * 10000, scaled},
      {"rectangular array, Space and Return", 4, true, true, 10, LineCount * (200 * 100 - 1), rectangular(200, 100)},
      {"polar array, Space and Return", 3, true, true, 10, LineCount * 9999, polar},
      {"scaled array, Space", 5, false, true, 10, LineCount * 10000, scaled},
  };
  return cases;
}

// A case's name in the test's name: its words run together, each begun with a capital.
std::string ArrayCaseName(const ::testing::TestParamInfo<size_t>& info) {
  std::string name;
  bool capital = true;
  for (const char* p = ArrayCases()[info.param].what; *p; ++p) {
    if (!std::isalnum(static_cast<unsigned char>(*p))) {
      capital = true;
    } else {
      name += capital ? char(std::toupper(static_cast<unsigned char>(*p))) : *p;
      capital = false;
    }
  }
  return name;
}
}  // namespace

struct XArrayStopKind : XArrayStopChild, ::testing::WithParamInterface<size_t> {};

// Each kind of array, started by a click on Apply and (where the array asks first) by a click on
// Yes, stops at a click on STOP in at least 19 of 20 runs; started by keys, in 9 of 10.
TEST_P(XArrayStopKind, StopClickedStopsEveryKindOfArrayHoweverItWasStarted) {
  const TArrayCase& c = ArrayCases()[GetParam()];
  TTransformShapes1* t = transforms;
  SCOPED_TRACE(c.what);
  t->PageControl1->setCurrentIndex(c.page);
  c.set(t);
  int stops = 0;
  for (int i = 0; i < c.runs; ++i) {
    const TRun run = RunArray(c.keys);
    EXPECT_EQ(run.asked, c.asks);
    ASSERT_TRUE(run.clicked) << "the array let no events through";
    if (run.stopped && run.made < c.copies) ++stops;
  }
  std::printf("STOPS %s: %d of %d\n", c.what, stops, c.runs);
  std::fflush(stdout);
  EXPECT_GE(stops, c.runs - 1);
}
INSTANTIATE_TEST_SUITE_P(Kinds, XArrayStopKind, ::testing::Range<size_t>(0, ArrayCases().size()), ArrayCaseName);

// Each kind in a private Xvfb of its own, run by this program as a child on the xcb platform.
struct XArrayStop : ::testing::TestWithParam<size_t> {};

TEST_P(XArrayStop, InARealXServer) {
  if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
    GTEST_SKIP() << "Xvfb or xdotool is not installed";
  const std::string kind = ArrayCaseName(::testing::TestParamInfo<size_t>(GetParam(), GetParam()));
  const XServerRun run = RunInXServer(QString::fromStdString("Kinds/XArrayStopKind.*/" + kind), 600000);
  ASSERT_TRUE(run.started) << run.log.toStdString();
  ASSERT_TRUE(run.finished) << run.log.toStdString();
  EXPECT_EQ(run.exitCode, 0) << run.log.toStdString();
  EXPECT_TRUE(run.log.contains("[  PASSED  ] 1 test")) << run.log.toStdString();
}
INSTANTIATE_TEST_SUITE_P(Kinds, XArrayStop, ::testing::Range<size_t>(0, ArrayCases().size()), ArrayCaseName);
