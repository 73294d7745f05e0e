// The main routine of a benchmark program that drives the main window: an offscreen application
// with a program folder of the run's own, every benchmark named on the command line, then the
// windows freed.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <QTemporaryDir>

#include "app/main_window.h"
#include "app/startup.h"
#include "platform/app_dir.h"
#include "platform/messages.h"
#include "platform/screen.h"
#include "platform/streams.h"
#include "text/text_glue.h"

// The main window at 96 pixels per inch with the special fonts and a symbol-font list; message
// boxes answer themselves, so none waits for a person.
inline TForm1* CreateBenchWindow() {
  SetScreenPixelsPerInch(96);
  AddSpecialFonts();
  static TMessageRecorderScope quiet;
  const std::string symbols = "Symbol\r\nPeriod\r\nZQVRelMath\r\n";
  WriteFileAtomically(AppDir() + "MnSymFt.dat", symbols.data(), symbols.size());
  return CreateStartupWindows();
}

// The resident size of the process, in MB.
inline double ResidentMb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

inline int RunWindowBenchmarks(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("KORVALIS_HOME", home.path().toUtf8());
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  FreeStartupWindows();
  return 0;
}
