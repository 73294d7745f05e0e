// The toolbar buttons that show a glyph, and the number of each one's glyph.
#pragma once

// A button's Tag is the number of its glyph resource (:/glyphs/SB<n>.gif) minus one, fixed per
// button so that the layout may change; the other buttons of the tool panel show no glyph (-1).
// The colour-pick buttons carry theirs on the picker panel wherever the layout puts it.
struct TToolbarGlyphTag {
  const char* name;  // the button's object name
  int tag;
};

inline constexpr TToolbarGlyphTag ToolbarGlyphTags[] = {
    {"_NewWorkSpace", 0},    {"tbOpen", 1},         {"tbSave", 2},       {"tbPrint", 3},
    {"tbPrintPreview", 4},   {"tbUndo", 5},         {"tbCopy", 6},       {"tbCutText", 7},
    {"tbPaste", 8},          {"tbBold", 9},         {"tbItalics", 10},   {"tbUnderline", 11},
    {"tbStrikeOut", 12},     {"tbSuperScript", 13}, {"tbSubscript", 14}, {"tbMidscript", 15},
    {"tbText", 16},          {"tbSelect", 17},      {"tbDraw", 18},      {"tbMove", 19},
    {"tbShapes", 20},        {"tbLineWidth", 21},   {"tbLineStyle", 22}, {"tbBrushProperties", 23},
    {"tbPenColor", 24},      {"tbPenMode", 25},     {"tbPickPen", 26},   {"tbPickBrush", 27},
    {"tbPickMnFontClr", 28}, {"WriteMacros1", 29},
};
