// The text layer of printed files: what a reader of the PDF (copy, search, a screen reader) gets
// for the symbol fonts' bytes.
//
// The PDF writer gives each glyph of an embedded font the lowest character that the font's
// character map sends to it. The symbol fonts reach their glyphs through the byte's own code
// (Symbol's "D" draws the Delta, ZQVRelMath's "(" the left arrow), so the file would read "D"
// where the page shows "Δ". For printing, each of "Symbol", "ZQVSerif" and "ZQVRelMath" gets a
// twin: the same font file (the same glyphs, metrics and hinting) with a character map that
// reaches every glyph a byte draws through the character the page shows for that byte
// (ByteToVisibleChar), and through U+F000 + byte for the few glyphs whose character another byte
// already took. Text of those fonts is drawn on a PDF device with the twin and those characters,
// so it looks exactly as before and reads as the page does.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include "platform/font.h"

// Makes the twins of the three fonts and adds them to the application's fonts, once per run (a
// font that cannot be read gets none). Call it before drawing on a PDF device: adding fonts
// empties the toolkit's font caches.
void PrepareTextLayerFonts();

// The font and the text that draw FontText (BytesToFontText of font) with Drawn's glyphs and the
// page's characters, when font has a twin; false otherwise (draw as the screen does).
bool TextLayerText(const TFont& font, const QFont& drawn, const QString& fontText, QFont& twinFont, QString& twinText);

// The font families the font lists offer: every family of the font database but the twins.
QStringList PageFontFamilies();
