// What the saved document holds of the page, for tests that compare the page before and after a
// command: text cells, figures, pictures, pastes, image objects (their records and the bytes of
// their pictures, which a save writes beside the document). The caret and the view are left out:
// an undo need not give them back, and moving them changes no document.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "cad/engine.h"
#include "helpers/page_surface.h"
#include "page/page_part.h"
#include "platform/streams.h"

namespace page_model {

// The font of every cell, each as "name/size/style/colour/charset": the fonts told apart, in the
// order of the cells that first have them, and each cell's number in that list. Two pages' fonts
// are the same, cell for cell, exactly when both lists and both numberings are (this way a model
// of a page of four thousand cells does not write four thousand descriptions).
struct CellFonts {
  std::vector<std::string> described;
  std::vector<uint16_t> cells;
  size_t size() const { return cells.size(); }
  const std::string& operator[](size_t i) const { return described[cells[i]]; }
  friend bool operator==(const CellFonts&, const CellFonts&) = default;
};

struct PageModel {
  std::vector<uint8_t> codes;
  CellFonts fonts;
  std::vector<int32_t> offsets;
  std::vector<bool> layers;
  std::vector<uint8_t> figures;
  TPictureTable pictures;
  TPasteTable pastes;
  int pictureCount = 0, pasteCount = 0, imageCount = 0;
  std::vector<TImageObjectRec> images;
  std::vector<std::vector<uint8_t>> imageGraphics;
  friend bool operator==(const PageModel&, const PageModel&) = default;
};

inline PageModel ModelOf(TForm1& f) {
  PageModel m;
  // Cells 1 on (cell 0 is no cell of the page), copied whole: a model is taken several times a step.
  m.codes.assign(f.CharCodes.begin() + 1, f.CharCodes.end());
  m.offsets.assign(f.CharOffsets.begin() + 1, f.CharOffsets.end());
  m.layers.assign(f.CharZOrder.begin() + 1, f.CharZOrder.end());
  m.fonts.cells.resize(CellCount - 1);
  uint16_t* number = m.fonts.cells.data();
  const TFont* previous = nullptr;
  for (int i = 1; i < CellCount; ++i, ++number) {
    const TFont& font = *f.CharFonts[size_t(i)];
    // A cell whose font has the fields of the cell before it has that cell's description (the
    // same height at the same resolution is the same size; the name is compared last).
    if (previous && font.Height() == previous->Height() && font.PixelsPerInch() == previous->PixelsPerInch() &&
        font.Style == previous->Style && font.Color == previous->Color && font.Charset == previous->Charset &&
        font.Name == previous->Name) {
      *number = number[-1];
    } else {
      const std::string described = font.Name + "/" + std::to_string(font.Size()) + "/" + std::to_string(font.Style) +
                                    "/" + std::to_string(font.Color) + "/" + std::to_string(font.Charset);
      const auto known = std::find(m.fonts.described.begin(), m.fonts.described.end(), described);
      *number = uint16_t(known - m.fonts.described.begin());
      if (known == m.fonts.described.end()) m.fonts.described.push_back(described);
    }
    previous = &font;
  }
  if (Figures) {
    TMemoryStream s;
    Figures->SaveToStream(s);
    m.figures = s.Data;
  }
  m.pictures = Pictures;
  m.pastes = Pastes;
  m.pictureCount = f.PictureCount;
  m.pasteCount = f.PasteCount;
  m.imageCount = f.ImageCount;
  for (int i = 0; i < f.ImageCount; ++i) {
    m.images.push_back(f.ImageRecs[size_t(i)]);
    // The picture's own bytes: the transparency option is a setting every picture is drawn with.
    TMemoryStream s;
    if (TGraphic* g = f.Images[size_t(i)] ? f.Images[size_t(i)]->Picture.Graphic() : nullptr) {
      const bool transparent = g->Transparent;
      g->Transparent = false;
      g->SaveToStream(s);
      g->Transparent = transparent;
    }
    m.imageGraphics.push_back(s.Data);
  }
  return m;
}

inline std::string Difference(const PageModel& a, const PageModel& b) {
  if (a.codes != b.codes) return "text";
  if (a.fonts != b.fonts) return "fonts";
  if (a.offsets != b.offsets) return "offsets";
  if (a.layers != b.layers) return "layers";
  if (a.figures != b.figures) return "figures";
  if (!(a.pictures == b.pictures) || a.pictureCount != b.pictureCount) return "pictures";
  if (!(a.pastes == b.pastes) || a.pasteCount != b.pasteCount) return "pastes";
  if (a.imageCount != b.imageCount || !(a.images == b.images)) return "image objects";
  if (a.imageGraphics != b.imageGraphics) return "image-object pictures";
  return "";
}

}  // namespace page_model
