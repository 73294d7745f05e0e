// What poppler's pdfimages (an independent reader) finds in a printed PDF.
#pragma once

#include <QProcess>
#include <QSize>
#include <QStringList>
#include <string>
#include <vector>

// The sizes of the images of a PDF, as pdfimages lists them; empty when it could not be read.
inline std::vector<QSize> PdfImageSizes(const std::string& pdf) {
  QProcess p;
  p.start("/usr/bin/pdfimages", {"-list", QString::fromStdString(pdf)});
  std::vector<QSize> images;
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return images;
  // page num type width height ...; two heading lines.
  const QStringList lines = QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  for (int i = 2; i < lines.size(); ++i) {
    const QStringList f = lines[i].split(' ', Qt::SkipEmptyParts);
    if (f.size() > 4 && f[2] == "image") images.emplace_back(f[3].toInt(), f[4].toInt());
  }
  return images;
}
