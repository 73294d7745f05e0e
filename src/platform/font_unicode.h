// The characters a reader sees for the bytes of page text, for text that leaves the program.
#pragma once

#include <cstdint>
#include <string>

#include "platform/font.h"

// The character a reader sees for a byte drawn in the given font: the glyphs of "Symbol",
// "ZQVSerif" and "ZQVRelMath" as their Unicode characters (the Greek letters, operators, arrows,
// primes; the tab cell as a tab), every other font through Windows-1252. 0 for a byte that draws
// nothing (control bytes of the symbol fonts, the micro space, the marker cell, the empty codes).
char32_t ByteToVisibleChar(const TFont& font, uint8_t byte);
// True for "Symbol" and for the family this system draws "Symbol" with (as the font lists name
// it, with or without its foundry): its bytes read as Symbol's.
bool IsSymbolFontFamily(const std::string& Name);

// The reverse, for text that enters the program: the byte that draws Char in the given font,
// false when no byte of the font draws it.
bool VisibleCharToByte(const TFont& font, char32_t ch, uint8_t& byte);

// Where a character that enters the page goes: the byte of the preferred font that draws it, or
// else the cell of "Symbol", "ZQVRelMath" or "ZQVSerif" that does (in that order: the Greek
// letters and the common operators are Symbol's, as the palettes give them). FontName is empty
// when the preferred font takes the character; Found is false for a character no font of the page
// draws (its cell is then '?' in the preferred font).
struct TVisibleCell {
  std::string FontName;
  TFontCharset Charset = DEFAULT_CHARSET;
  uint8_t Byte = '?';
  bool Found = false;
};
TVisibleCell CellForVisibleChar(const TFont& preferred, char32_t ch);
