// The full document of the window benchmarks: 4,095 cells, 1,000 figures, 4 pictures and 4 image
// objects on the main window's page, their picture files in a folder of the run's own.
#pragma once

#include <QImage>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "app/startup.h"
#include "cad/engine.h"
#include "cad/figure.h"
#include "cad/node_layout.h"
#include "helpers/page_surface.h"
#include "platform/app_dir.h"
#include "platform/graphic.h"
#include "platform/messages.h"
#include "platform/streams.h"
#include "text/page_geometry.h"
#include "text/text_page.h"

inline QTemporaryDir& BenchFolder() {
  static QTemporaryDir dir;
  return dir;
}
inline std::string BenchPath(const std::string& name) {
  return BenchFolder().filePath(QString::fromStdString(name)).toStdString();
}

// Fills the window's page (a new one) with the full document.
inline void FillFullPage(TForm1* form) {
  form->FillCanvas();
  // 4,095 cells: lines of 79 characters.
  for (int i = 1; i < CellCount; ++i) {
    form->CharCodes[size_t(i)] = i % 80 == 0 ? 0 : uint8_t('a' + i % 26);
    form->CharFonts[size_t(i)]->Assign(TFont("Times New Roman", 10 + i % 3));
  }
  form->LayoutTextCells();
  // 1,000 figures.
  const TMappingRec map = Figures->GetMapping();
  for (int k = 0; k < 1000; ++k) {
    TRealFig f(Figures);
    f.Kind = uint8_t(k % 14);
    f.NodeCountUsed = 6;
    const double x = map.WorldLeft + (k % 40) * 0.2, y = map.WorldBottom + 1 + (k / 40) * 0.35;
    for (int i = 0; i < 6; ++i) f.SetNodePoint(i, {x + 0.1 * (i % 3), y + 0.1 * (i / 3), 0});
    UpdateFigurePoints(f);
    Figures->AddFigure(&f);
  }
  // Four pictures and four image objects, 400 x 300 each.
  const char* exts[4] = {".png", ".jpg", ".bmp", ".png"};  // Qt writes no GIF
  for (int i = 0; i < 4; ++i) {
    QImage img(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) img.setPixel(x, y, qRgb((x + 60 * i) & 255, y & 255, (x * y) & 255));
    const std::string pic = BenchPath("pic" + std::to_string(i) + exts[i]);
    if (!FileExists(pic)) img.save(QString::fromStdString(pic));
    Pictures[size_t(i)].SetName(pic);
    Pictures[size_t(i)].Rect = {20 + 180 * i, 40, 220 + 180 * i, 190};
    const std::string obj = BenchPath("obj" + std::to_string(i) + exts[i]);
    if (!FileExists(obj)) img.save(QString::fromStdString(obj));
    auto* image = new TSizeChangedImage(form->ScrollBox1->widget());
    image->hide();
    image->setGeometry(40 + 180 * i, 600, 160, 120);
    std::unique_ptr<TGraphic> g = CreateGraphicForFile(obj);
    g->LoadFromFile(obj);
    image->Picture.SetGraphic(std::move(g));
    form->Images[size_t(i)] = image;
    form->ImageRecs[size_t(i)].SetName(obj);
    form->ImageRecs[size_t(i)].Rect = {40 + 180 * i, 600, 200 + 180 * i, 720};
  }
  form->PictureCount = 4;
  form->ImageCount = 4;
}

// Every message box of the window benchmarks is answered from here: none waits for an answer.
inline TMessageRecorder& BenchMessages() {
  static TMessageRecorderScope quiet;
  return *quiet;
}

// The main window with the full document, made once.
inline TForm1* FullDocument() {
  static TForm1* form = nullptr;
  if (form) return form;
  AddSpecialFonts();
  BenchMessages();
  const std::string symbols = "Symbol\r\nPeriod\r\nZQVRelMath\r\n";
  WriteFileAtomically(AppDir() + "MnSymFt.dat", symbols.data(), symbols.size());
  form = CreateStartupWindows();
  FillFullPage(form);
  return form;
}

// The page's pictures and image objects as QPainter's reference draws them: each image with its
// rectangle.
inline std::vector<std::pair<QImage, QRect>> PagePicturesForQt(TForm1* form) {
  std::vector<std::pair<QImage, QRect>> pictures;
  for (int i = 0; i < 4; ++i) {
    const TRect r = Pictures[size_t(i)].Rect.ToRect();
    pictures.emplace_back(QImage(QString::fromStdString(Pictures[size_t(i)].Name())),
                          QRect(r.Left, r.Top, r.Width(), r.Height()));
    const TRect o = form->ImageRecs[size_t(i)].Rect.ToRect();
    pictures.emplace_back(QImage(QString::fromStdString(form->ImageRecs[size_t(i)].Name())),
                          QRect(o.Left, o.Top, o.Width(), o.Height()));
  }
  return pictures;
}
