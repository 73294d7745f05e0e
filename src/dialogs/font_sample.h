// The sample of a font in the font dialogs.
#pragma once

#include <QPalette>
#include <QWidget>

#include "platform/font.h"
#include "platform/win_types.h"

// Shows Font on Sample: its face, size and style, and its colour as the text colour.
inline void ShowFontSample(QWidget& Sample, const TFont& Font) {
  Sample.setFont(Font.ToQFont());
  QPalette pal = Sample.palette();
  const TColor rgb = ColorToRGB(Font.Color);
  pal.setColor(QPalette::WindowText, QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)));
  Sample.setPalette(pal);
}
