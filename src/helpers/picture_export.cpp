/*
 * Helpers for saving a picture. They map a save dialog's filter index to an extension, keep an
 * extension the user typed, build the bitmap variant chosen for the export, and sort an uppercase
 * extension into an export kind. The last four write the JPEG, GIF, PNG and bitmap forms.
 */
#include "helpers/picture_export.h"

#include "codecs/jpeg_image.h"
#include "codecs/png_image.h"
#include "helpers/zqv_gif.h"
#include "platform/streams.h"

std::string ExportFilterExtension(int FilterIndex) {
  static const char* const exts[] = {".bmp", ".emf", ".wmf", ".jpg", ".zqg", ".gif", ".png"};
  // The index counts from 1, so 4 gives ".jpg"; out of range gives an empty string.
  if (FilterIndex < 1 || FilterIndex > 7) return "";
  return exts[FilterIndex - 1];
}

std::string KeepTypedPictureExtension(const std::string& FileName, const std::string& FilterExt) {
  // Compared in upper case, so "page.Png" keeps its name whatever the filter, while "page.txt"
  // with filter 4 becomes "page.jpg".
  const std::string typed = UpperCase(ExtractFileExt(FileName));
  for (const char* known : {".BMP", ".EMF", ".WMF", ".JPG", ".JPEG", ".ZQG", ".GIF", ".PNG"})
    if (typed == known) return FileName;
  return ChangeFileExt(FileName, FilterExt);
}

std::string ApplyExportFilterExtension(const std::string& FileName, int FilterIndex) {
  const std::string ext = ExportFilterExtension(FilterIndex);
  // An unknown filter leaves the name as typed.
  if (ext.empty()) return FileName;
  return KeepTypedPictureExtension(FileName, ext);
}

std::unique_ptr<TBitmap> ExportBitmapVariant(TBitmap& Base, int VariantIndex, bool LowColourScreen,
                                             const HPALETTE& AppPalette) {
  // Variants 0 and 1 are 24-bit copies and the others reduce the colours. Any other index gives
  // nullptr.
  switch (VariantIndex) {
    case 0:
    case 1: {
      auto copy = std::make_unique<TBitmap>(Base);
      copy->SetPixelFormat(pf24bit);
      return copy;
    }
    case 2: return ReduceColors(Base, rmWindows20, dkNearest, 0, nullptr);
    case 3:
      // The application palette is used only on a low-colour screen when one is set; otherwise an
      // octree palette of 256 colours with Floyd–Steinberg dithering.
      if (LowColourScreen && AppPalette) return ReduceColors(Base, rmCustomPalette, dkNearest, 256, AppPalette);
      return ReduceColors(Base, rmOctreeWindows, dkFloydSteinberg, 256, nullptr);
    case 4: return ReduceColors(Base, rmWebSafe, dkNearest, 236, nullptr);
    case 5: return ReduceColors(Base, rmGrayScale, dkNearest, 256, nullptr);
    default: return nullptr;
  }
}

// Expects the extension upper-cased with its dot; anything else is None.
TRasterExportKind ExportKindOf(const std::string& e) {
  if (e == ".JPG" || e == ".JPEG") return TRasterExportKind::Jpeg;
  if (e == ".GIF" || e == ".ZQG") return TRasterExportKind::Gif;
  if (e == ".BMP") return TRasterExportKind::Bitmap;
  if (e == ".PNG") return TRasterExportKind::Png;
  if (e == ".EMF" || e == ".WMF") return TRasterExportKind::Metafile;
  return TRasterExportKind::None;
}

void WriteJpegPicture(const TBitmap& Base, const std::string& FileName, int Quality) {
  auto jpeg = NewJpegFromBitmap(Base, Quality);
  jpeg->SaveToFile(FileName);
}

void WriteGifPicture(const TBitmap& Base, const std::string& FileName) {
  TZQVGif gif;
  gif.Assign(&Base);
  gif.SaveToFile(FileName);
}

void WritePngPicture(const TBitmap& Base, const std::string& FileName) {
  TPNGImage png;
  png.Assign(Base);
  // Carries the bitmap's transparency flag over to the PNG.
  png.Transparent = Base.Transparent;
  png.SaveToFile(FileName);
}

void WriteBitmapPicture(TBitmap& Bitmap, const std::string& FileName) { Bitmap.SaveToFile(FileName); }
