// Typing on a page that shows an animated GIF image object (not under the resize frame), beside the
// same typing on the same page without it, in the same run. Each round types ten characters
// through the window's key events with the events run after each key (so the animation's frames
// are composed between the keys, as when a person types); the ten are taken out again with the
// clock stopped. The frames counter says how many new frames the object had per second of the
// timed typing (each is composed into the page unless another came first).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>

#include "app/main_window.h"
#include "app/startup.h"
#include "platform/app_dir.h"
#include "platform/messages.h"
#include "platform/screen.h"
#include "platform/streams.h"
#include "text/text_glue.h"
#include "text/text_page.h"
#include "window_bench_main.h"

namespace {

TForm1* Window() {
  static TForm1* form = nullptr;
  if (form) return form;
  form = CreateBenchWindow();
  form->resize(1000, 800);
  form->show();
  QApplication::processEvents();
  // Twenty lines of text, the caret at the end of the last.
  const char* line = "The quick brown fox jumps over the lazy dog; x^2 + y^2 = r^2.";
  for (int i = 0; i < 20; ++i) {
    for (const char* c = line; *c; ++c) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(QChar(*c)));
      QApplication::sendEvent(form, &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QString(QChar(*c)));
      QApplication::sendEvent(form, &release);
    }
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form, &release);
  }
  QApplication::processEvents();
  return form;
}

void Key(TForm1* form, Qt::Key key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(form, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(form, &release);
  QApplication::processEvents();
}

void TypeTen(benchmark::State& state) {
  TForm1* form = Window();
  int frames = 0;
  bool counting = false;
  form->OnImageObjectFrame = [&](int) { frames += counting; };
  QElapsedTimer typing;
  qint64 typed = 0;
  for (auto _ : state) {
    typing.start();
    counting = true;
    for (int i = 0; i < 10; ++i) Key(form, Qt::Key_A, "a");
    counting = false;
    typed += typing.nsecsElapsed();
    state.PauseTiming();
    for (int i = 0; i < 10; ++i) Key(form, Qt::Key_Backspace, QString());
    // The undo entries of the round go, so that the undo store's space question never comes.
    form->ResetUndo();
    state.ResumeTiming();
  }
  form->OnImageObjectFrame = nullptr;
  state.counters["frames/s"] = typed > 0 ? frames * 1e9 / double(typed) : 0;
}

// The reference: the page without the object.
void BM_TypeTenCharactersOnAPage(benchmark::State& state) { TypeTen(state); }
BENCHMARK(BM_TypeTenCharactersOnAPage)->Unit(benchmark::kMillisecond)->Iterations(30);

// The same page with a 200 x 150 animated GIF object (ten frames, 20 ms each) over the text.
void BM_TypeTenCharactersBesideAnAnimatedObject(benchmark::State& state) {
  TForm1* form = Window();
  static QTemporaryDir dir;
  const std::string gif = dir.filePath("frames.gif").toStdString();
  QProcess python;
  python.start("/usr/bin/python3",
               {"-c", QString::fromStdString("from PIL import Image\n"
                                             "f=[Image.new('RGB',(200,150),(25*i,255-25*i,128)) for i in range(10)]\n"
                                             "f[0].save('" + gif + "',save_all=True,append_images=f[1:],duration=20,loop=0)")});
  if (!python.waitForFinished(60000) || python.exitCode() != 0 || !form->LoadImageObject(gif, TPoint(200, 60))) {
    state.SkipWithError("no animated object");
    return;
  }
  form->DeselectImage(form, true);
  TypeTen(state);
  form->DeleteImageFromArray(0);
}
BENCHMARK(BM_TypeTenCharactersBesideAnAnimatedObject)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv); }
