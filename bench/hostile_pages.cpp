// Writes the hostile pages of the measurements (docs/measurements.md, "Pictures at the pixel
// limit") into the folder named on the command line: pictures of 16384 x 16384 pixels in a few
// kilobytes (a one-bit PNG, an RLE bitmap, a baseline and a progressive JPEG, GIFs of one and two
// such frames and GIFs whose such frames hide behind blocks the frame-size check must read as the
// readers do) and, for each, a document naming it as one image object, as 100 image objects and
// as 255 pictures. Each is then opened in the Release editor under /usr/bin/time -v. And a photo of
// 4000 x 3000 pixels with the same documents, for the pastes of a copy of a page holding it.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/hostile_pictures.h"
#include "app/written_documents.h"
#include "platform/streams.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hostile_pages <folder>\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);  // Qt's JPEG writer
  const std::string folder = std::string(argv[1]) + "/";
  const struct {
    const char* Name;
    std::function<std::vector<uint8_t>()> Bytes;
  } pictures[] = {{"huge.png", [] { return HugePng(16384); }},
                  {"huge_rle.bmp", [] { return HugeRleBmp(16384); }},
                  {"huge_baseline.jpg", [] { return HugeJpeg(16384, false); }},
                  {"huge_progressive.jpg", [] { return HugeJpeg(16384, true); }},
                  {"huge.gif", [] { return HugeGif(1); }},
                  {"huge_two_frames.gif", [] { return HugeGif(2); }},
                  {"hidden_by_control_blocks.gif", [] { return HiddenFramesGif(false); }},
                  {"hidden_by_text_blocks.gif", [] { return HiddenFramesGif(true); }},
                  {"bad_terminators.gif", [] { return BadTerminatorGif(); }},
                  {"photo.png", [] {
                     QImage img(4000, 3000, QImage::Format_RGB32);
                     for (int y = 0; y < img.height(); ++y)
                       for (int x = 0; x < img.width(); ++x)
                         img.setPixel(x, y, qRgb(x & 255, (y / 3) & 255, (x * y / 97) & 255));
                     QByteArray png;
                     QBuffer buffer(&png);
                     buffer.open(QIODevice::WriteOnly);
                     img.save(&buffer, "PNG");
                     return std::vector<uint8_t>(png.begin(), png.end());
                   }}};
  for (const auto& p : pictures) {
    const std::string file = folder + p.Name;
    const std::vector<uint8_t> bytes = p.Bytes();
    if (bytes.empty()) return 1;
    WriteFileAtomically(file, bytes.data(), bytes.size());
    auto place = [](size_t i, int top) {
      const int left = 20 + 24 * int(i % 25), row = top + 24 * int(i / 25);
      return TStoredRect{left, row, left + 16, row + 16};
    };
    const struct {
      const char* Suffix;
      size_t Pictures, Objects;
    } pages[] = {{"_object.zqv", 0, 1}, {"_100_objects.zqv", 0, 100}, {"_255_pictures.zqv", 255, 0}};
    for (const auto& page : pages) {
      WriteTestDocument(file + page.Suffix, "keep me", [&](TDocument& d) {
        for (size_t i = 0; i < page.Pictures; ++i) {
          d.PictureTable[i].SetName(file);
          d.PictureTable[i].Rect = place(i, 100);
        }
        d.PictureCount = uint8_t(page.Pictures);
        for (size_t i = 0; i < page.Objects; ++i) {
          d.ImageRecs[i].SetName(file);
          // One object alone is drawn large, as a picture placed over the page.
          d.ImageRecs[i].Rect = page.Objects == 1 ? TStoredRect{20, 100, 700, 780} : place(i, 300);
        }
        d.ImageCount = int(page.Objects);
      });
    }
  }
  return 0;
}
