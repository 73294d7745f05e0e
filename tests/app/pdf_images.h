// What poppler's pdfimages (an independent reader) finds in a printed PDF.
#pragma once

#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

// One picture of a PDF as pdfimages lists it: "image" for a picture, "mask" for a stencil mask
// and "smask" for a soft mask (the see-through part of the picture before it).
struct TPdfImage {
  QString Type;
  QSize Size;
};

// The pictures and masks of a PDF in their order; empty when it could not be read.
inline std::vector<TPdfImage> PdfImages(const std::string& pdf) {
  QProcess p;
  p.start("/usr/bin/pdfimages", {"-list", QString::fromStdString(pdf)});
  std::vector<TPdfImage> images;
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return images;
  // page num type width height ...; two heading lines.
  const QStringList lines = QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  for (int i = 2; i < lines.size(); ++i) {
    const QStringList f = lines[i].split(' ', Qt::SkipEmptyParts);
    if (f.size() > 4) images.push_back({f[2], QSize(f[3].toInt(), f[4].toInt())});
  }
  return images;
}

// The sizes of the pictures of a PDF (its masks left out).
inline std::vector<QSize> PdfImageSizes(const std::string& pdf) {
  std::vector<QSize> sizes;
  for (const TPdfImage& i : PdfImages(pdf))
    if (i.Type == "image") sizes.push_back(i.Size);
  return sizes;
}
