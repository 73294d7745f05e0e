// Colour maps, the header and trailer, the base item and the frame list loop of the GIF codec.
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "codecs/gif_image.h"
#include "platform/numeric.h"
#include "platform/streams.h"

// SaveToStream raises an error for gvUnknown before it writes the three bytes of an entry.
const char* const GIFVersions[3] = {"", "87a", "89a"};

TGIFColor TColor2TGIFColor(TColor color) {
  // Red is taken from the low byte, then green, then blue. 0x00336699 gives red 0x99, green 0x66
  // and blue 0x33.
  return {uint8_t(color & 0xFF), uint8_t((color >> 8) & 0xFF), uint8_t((color >> 16) & 0xFF)};
}

TColor TGIFColor2TColor(TGIFColor color) { return RGBColor(color.Red, color.Green, color.Blue); }

void GIFImageWarning(TGIFImage* image, const void* sender, int severity, const std::string& message) {
  if (image) image->Warning(sender, severity, message);
}

// ---- TGIFItem

void TGIFItem::Warning(int severity, const std::string& message) { GIFImageWarning(Image, this, severity, message); }

void TGIFItem::SaveToFile(const std::string& fileName) {
  TFileStream stream(fileName, fmCreate);
  SaveToStream(stream);
  // Commit is reached only after a complete save, so a save that throws never commits.
  stream.Commit();
}

void TGIFItem::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, fmOpenRead);
  LoadFromStream(stream);
}

// ---- TGIFColorMap

void TGIFColorMap::Clear() {
  Colors.clear();
  Count = 0;
  Capacity = 0;
  Optimized = false;
}

void TGIFColorMap::SetCapacity(int size) {
  // A request below the current capacity does nothing, so only Clear shrinks the table.
  if (size < Capacity) return;
  // Capacity rounds up to 16, or else to the next multiple of 32, capped at 256. A request for 17
  // gives 32, and 40 gives 64.
  int cap = size <= 16 ? 16 : (size + 31) / 32 * 32;
  cap = std::min(cap, 256);
  Capacity = cap;
  Colors.resize(size_t(cap));
}

int TGIFColorMap::Add(TColor color) {
  // A GIF colour table holds at most 256 entries.
  if (Count >= 256) RaiseGifError("Color table overflow");
  if (Count >= Capacity) SetCapacity(Count + 1);
  Colors[size_t(Count)] = TColor2TGIFColor(color);
  ++Count;
  Optimized = false;
  Changed();
  return Count - 1;
}

int TGIFColorMap::AddUnique(TColor color) {
  const int i = IndexOf(color);
  return i >= 0 ? i : Add(color);
}

int TGIFColorMap::IndexOf(TColor color) const {
  const TGIFColor c = TColor2TGIFColor(color);
  // After Optimize the entries are in order of falling use, so a front search finds the most-used
  // of several equal entries. Otherwise the search finds the one added last.
  if (Optimized) {
    for (int i = 0; i < Count; ++i)
      if (Colors[size_t(i)] == c) return i;
  } else {
    for (int i = Count - 1; i >= 0; --i)
      if (Colors[size_t(i)] == c) return i;
  }
  return -1;
}

void TGIFColorMap::Delete(int index) {
  if (index < 0 || index >= Count) RaiseGifError("Invalid color index");
  // Erasing one entry and appending a blank one keeps Colors at its capacity length.
  Colors.erase(Colors.begin() + index);
  Colors.push_back({});
  --Count;
  Optimized = false;
  Changed();
}

TColor TGIFColorMap::GetColor(int index) {
  // An index out of range only warns and falls back to entry 0. An empty table is the only case
  // that raises an error.
  if (index < 0 || index >= Count) {
    Warning(1, "Invalid color index");
    if (Count == 0) RaiseGifError("Color table is empty");
    index = 0;
  }
  return TGIFColor2TColor(Colors[size_t(index)]);
}

void TGIFColorMap::SetColor(int index, TColor color) {
  if (index < 0 || index >= Count) RaiseGifError("Invalid color index");
  Colors[size_t(index)] = TColor2TGIFColor(color);
  Changed();
}

void TGIFColorMap::ImportPalette(const HPALETTE& palette) {
  Clear();
  // Palettes longer than 256 entries are cut to their first 256.
  const int n = palette ? int(std::min<size_t>(palette->size(), 256)) : 0;
  if (n == 0) return;
  SetCapacity(n);
  for (int i = 0; i < n; ++i) Colors[size_t(i)] = TColor2TGIFColor((*palette)[size_t(i)]);
  Count = n;
  Changed();
}

void TGIFColorMap::ImportRGB(const std::vector<TColor>& colors) {
  Clear();
  const int n = int(std::min<size_t>(colors.size(), 256));
  SetCapacity(n);
  for (int i = 0; i < n; ++i) Colors[size_t(i)] = TColor2TGIFColor(colors[size_t(i)]);
  Count = n;
  Changed();
}

HPALETTE TGIFColorMap::ExportPalette() const {
  if (Count == 0) return nullptr;
  TPaletteEntries entries;
  for (int i = 0; i < Count; ++i) entries.push_back(TGIFColor2TColor(Colors[size_t(i)]));
  return MakePalette(std::move(entries));
}

void TGIFColorMap::ReadColors(TStream& stream, int count) {
  Clear();
  SetCapacity(count);
  // Reads count entries of three bytes each straight into Colors. The capacity rounding in
  // SetCapacity leaves room for them.
  ReadExact(stream, Colors.data(), int64_t(count) * 3);
  Count = count;
}

void TGIFColorMap::WriteColors(TStream& stream) const {
  if (Count == 0) return;
  // The file's table has 1 << BitsPerPixel() entries, and the ones past Count are written as
  // zeros. With five colours and BitsPerPixel giving 3, eight entries are written and the last
  // three are zero.
  const int total = 1 << BitsPerPixel();
  std::vector<uint8_t> bytes(size_t(total) * 3, 0);
  std::memcpy(bytes.data(), Colors.data(), size_t(Count) * 3);
  stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

void TGIFColorMap::Assign(const TGIFColorMap& source) {
  if (&source == this) return;
  Capacity = source.Capacity;
  Colors = source.Colors;
  Count = source.Count;
  Optimized = source.Optimized;
  Changed();
}

namespace {
// Quicksort on pairs[lo..hi] by falling use count. The left part is handled by recursion and the
// right part by the loop, so only one side deepens the stack. Equal counts may come out in any
// order.
void SortByUse(std::vector<TUsageCount>& pairs, int lo, int hi) {
  int i;
  do {
    i = lo;
    int j = hi;
    const int pivot = pairs[size_t((lo + hi) / 2)].Count;
    do {
      while (pairs[size_t(i)].Count > pivot) ++i;
      while (pairs[size_t(j)].Count < pivot) --j;
      if (i <= j) {
        std::swap(pairs[size_t(i)], pairs[size_t(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (j > lo) SortByUse(pairs, lo, j);
    lo = i;
  } while (i < hi);
}
}  // namespace

bool TGIFColorMap::Optimize() { return DoOptimize(); }

bool TGIFColorMap::DoOptimize() {
  if (Count <= 1) return false;
  // Set before the in-place check, so a table already in use order is marked as optimized as well.
  Optimized = true;
  std::vector<TUsageCount> pairs(static_cast<size_t>(Count));
  for (int i = 0; i < Count; ++i) pairs[size_t(i)] = {0, i};
  BuildHistogram(pairs);
  SortByUse(pairs, 0, Count - 1);
  bool inPlace = true;
  for (int i = 0; i < Count; ++i)
    if (pairs[size_t(i)].Index != i) inPlace = false;
  // When nothing moves, the table keeps all its entries, unused ones included.
  if (inPlace) return true;
  std::vector<uint8_t> map(256);
  for (int i = 0; i < 256; ++i) map[size_t(i)] = uint8_t(i);
  // map takes an old index to its new one, and pixel values at Count or above map to themselves.
  // With sorted pairs (10 uses, index 2), (5, 0), (0, 1), this gives map[2]=0, map[0]=1 and
  // map[1]=2.
  for (int i = 0; i < Count; ++i) map[size_t(pairs[size_t(i)].Index)] = uint8_t(i);
  RemapPixels(map);
  std::vector<TGIFColor> moved(Colors.size());
  // Entries move by the same map as the pixels, so every pixel keeps its colour. In that example,
  // entry 2 becomes entry 0.
  for (int k = 0; k < Count; ++k) moved[map[size_t(k)]] = Colors[size_t(k)];
  Colors = moved;
  // Entries from the first unused one onward are dropped. Use counts 10, 5 and 0 leave a table of
  // 2, and no counted pixel refers to the dropped entry.
  int newCount = Count;
  for (int i = 0; i < Count; ++i)
    if (pairs[size_t(i)].Count == 0) {
      newCount = i;
      break;
    }
  Count = newCount;
  Changed();
  return true;
}

namespace {
void CountPixels(const TGIFSubImage& frame, std::vector<TUsageCount>& histogram) {
  const size_t n = histogram.size();
  std::vector<int> counts(256, 0);
  for (uint8_t p : std::as_const(frame.Data)) ++counts[p];
  // Pixels beyond the table are not counted: they have no entry to sort.
  for (size_t i = 0; i < n; ++i) histogram[i].Count += counts[size_t(histogram[i].Index)];
}

void RemapFrame(TGIFSubImage& frame, const std::vector<uint8_t>& map) {
  for (uint8_t& p : frame.Data) p = map[p];
  // The transparent index is remapped with the pixels, so it still names the same colour.
  if (frame.Transparent && frame.GraphicControlExtension)
    frame.GraphicControlExtension->TransparentIndex = map[frame.GraphicControlExtension->TransparentIndex];
  // The cached bitmap and mask were built from the old indexes, so they are freed.
  frame.FreeBitmap();
  frame.FreeMask();
}
}  // namespace

// ---- Global colour map

void TGIFGlobalColorMap::Warning(int severity, const std::string& message) {
  GIFImageWarning(Header->Image, this, severity, message);
}

void TGIFGlobalColorMap::BuildHistogram(std::vector<TUsageCount>& histogram) {
  TGIFImage* image = Header->Image;
  // Counted to be remapped: the frames become the picture's own (their colour table is this one).
  for (TGIFSubImage* frame : image->Images.Own().Items)
    if (&frame->ActiveColorMap() == this) CountPixels(*frame, histogram);
}

void TGIFGlobalColorMap::RemapPixels(const std::vector<uint8_t>& map) {
  TGIFImage* image = Header->Image;
  // Remaps exactly the frames that BuildHistogram counted: those whose active map is this table.
  for (TGIFSubImage* frame : image->Images.Own().Items)
    if (&frame->ActiveColorMap() == this) RemapFrame(*frame, map);
}

bool TGIFGlobalColorMap::Optimize() {
  // With no frames there are no pixels to count, so the table is left unchanged.
  if (!Header->Image || Header->Image->Images.Count() == 0) return false;
  return DoOptimize();
}

void TGIFGlobalColorMap::Changed() {
  // The picture's palette no longer matches the changed table, so it is dropped.
  if (Header->Image) Header->Image->SetPalette(nullptr);
}

// ---- Local colour map

void TGIFLocalColorMap::Warning(int severity, const std::string& message) {
  GIFImageWarning(SubImage->Image, this, severity, message);
}

void TGIFLocalColorMap::BuildHistogram(std::vector<TUsageCount>& histogram) { CountPixels(*SubImage, histogram); }

void TGIFLocalColorMap::RemapPixels(const std::vector<uint8_t>& map) { RemapFrame(*SubImage, map); }

void TGIFLocalColorMap::Changed() { SubImage->SetPalette(nullptr); }

// ---- Header

TGIFHeader::TGIFHeader(TGIFImage* image) : TGIFItem(image), ColorMap(this) { Clear(); }

void TGIFHeader::Clear() {
  ColorMap.Clear();
  Width = Height = 0;
  PackedFields = BackgroundColorIndex = AspectRatio = 0;
}

void TGIFHeader::Prepare() {
  if (ColorMap.Count == 0) {
    PackedFields = 0;
    return;
  }
  // Bit 7 marks a global table and bit 3 a table sorted by use. Bits 4 to 6 hold the colour
  // resolution, and bits 0 to 2 hold BitsPerPixel minus 1.
  uint8_t p = 0x80;
  if (ColorMap.Optimized) p |= 0x08;
  // Without a picture, the resolution follows the table's own depth.
  const int resolution = Image ? Image->ColorResolution() : ColorMap.BitsPerPixel() - 1;
  p |= uint8_t((resolution << 4) & 0x70);
  p |= uint8_t((ColorMap.BitsPerPixel() - 1) & 7);
  PackedFields = p;
}

void TGIFHeader::SaveToStream(TStream& stream) {
  const TGIFVersion version = Image ? Image->GetVersion() : gvUnknown;
  if (version == gvUnknown) RaiseGifError("Unsupported GIF version");
  stream.WriteBuffer("GIF", 3);
  stream.WriteBuffer(GIFVersions[version], 3);
  Prepare();
  // Width and height are written low byte first.
  uint8_t d[7] = {uint8_t(Width), uint8_t(Width >> 8),  uint8_t(Height), uint8_t(Height >> 8),
                  PackedFields,   BackgroundColorIndex, AspectRatio};
  stream.WriteBuffer(d, 7);
  if (PackedFields & 0x80) ColorMap.WriteColors(stream);
}

void TGIFHeader::LoadFromStream(TStream& stream) {
  const int64_t start = stream.Position();
  char sig[6];
  ReadExact(stream, sig, 6);
  auto isGif = [&] {
    return std::toupper(uint8_t(sig[0])) == 'G' && std::toupper(uint8_t(sig[1])) == 'I' &&
           std::toupper(uint8_t(sig[2])) == 'F';
  };
  // A signature found four bytes after the start is accepted too. Only the three letters are
  // compared, ignoring case; the version bytes are not checked.
  if (!isGif()) {
    stream.SetPosition(start + 4);
    ReadExact(stream, sig, 6);
    if (!isGif()) RaiseGifError("Invalid GIF signature");
  }
  uint8_t d[7];
  ReadExact(stream, d, 7);
  Width = uint16_t(d[0] | (d[1] << 8));
  Height = uint16_t(d[2] | (d[3] << 8));
  // The screen is painted whole: it is held to the picture limit as every frame is.
  if (int64_t(Width) * Height > GIFMaxFramePixels()) RaiseGifError("Screen size exceeds the supported maximum");
  PackedFields = d[4];
  BackgroundColorIndex = d[5];
  AspectRatio = d[6];
  if (PackedFields & 0x80) {
    // A size field k gives 2 << k entries: field 0 gives 2 and field 7 gives 256.
    const int n = 2 << (PackedFields & 7);
    if (n < 2 || n > 256) RaiseGifError("Invalid number of colors specified in Screen Descriptor");
    ColorMap.ReadColors(stream, n);
  } else {
    ColorMap.Clear();
  }
}

void TGIFHeader::Assign(const TGIFHeader& source) {
  if (&source == this) return;
  ColorMap.Assign(source.ColorMap);
  Width = source.Width;
  Height = source.Height;
  PackedFields = source.PackedFields;
  BackgroundColorIndex = source.BackgroundColorIndex;
  AspectRatio = source.AspectRatio;
}

void TGIFHeader::AssignColorMap(const TGIFColorMap& source) {
  // Clear resets the size and the flags, so the header keeps only the copied colours.
  Clear();
  ColorMap.Assign(source);
}

// ---- Trailer

void TGIFTrailer::SaveToStream(TStream& stream) { StreamWriteByte(stream, ';'); }

void TGIFTrailer::LoadFromStream(TStream& stream) {
  // The end of the stream (a result below 0) passes silently; any byte other than ';' only warns.
  const int b = StreamReadByte(stream);
  if (b >= 0 && b != ';') Warning(1, "Invalid Image trailer");
}

// ---- Frame list

namespace {
// The frames' sizes as their descriptors give them, read ahead of the decoding and held to the
// limits: a file of a few bytes may describe forty frames at the pixel limit, and each frame
// decoded takes its pixels' memory, so the total is judged before the first frame is decoded. Each
// extension block is read by the reader of its kind (a graphic control block is six fixed bytes
// whatever its size byte says, a plain-text block thirteen and then sub-blocks), so that this walk
// lands on every image descriptor the frames' reading will meet. The stream is left where it was;
// a block this walk does not know ends it, as it ends the frames. Gives the size a picture kept
// smaller is sampled from, the screen's, or a frame's where a frame is wider or taller (where the
// frames lie does not matter: a frame far off the screen shows nothing of itself), and the
// frames' pixels together.
struct TFrameSizes {
  TPoint Extent;
  int64_t Pixels = 0;
};
TFrameSizes CheckFrameSizes(TStream& stream, const TGIFImage* parent) {
  const int64_t start = stream.Position();
  int64_t total = 0;
  // The extent starts at the screen size and can only grow.
  TPoint extent(parent ? parent->Header.Width : 0, parent ? parent->Header.Height : 0);
  try {
    for (;;) {
      const int b = StreamReadByte(stream);
      if (b < 0 || b == ';') break;
      if (b == 0) continue;  // padding between blocks
      if (b == 0x21) {
        const TGIFExtensionKind kind = TGIFExtension::FindExtension(stream);
        std::unique_ptr<TGIFExtension> extension(TGIFExtension::CreateOfKind(kind, nullptr));
        // An unknown extension kind raises an error instead of ending the walk.
        if (!extension) RaiseGifError("Unknown extension type");
        // Steps back over the one byte that FindExtension read, so the extension's reader starts
        // at its block.
        stream.Seek(-1, soCurrent);
        extension->LoadFromStream(stream);
        continue;
      }
      if (b != 0x2C) break;
      uint8_t d[9];
      if (stream.Read(d, 9) != 9) break;
      // Bytes 4 to 7 after 0x2C hold the width and the height, low byte first. The position bytes
      // 0 to 3 are not used.
      int64_t width = d[4] | (d[5] << 8), height = d[6] | (d[7] << 8);
      // A frame with zero width or height is counted at the screen size.
      if ((width == 0 || height == 0) && parent) width = parent->Header.Width, height = parent->Header.Height;
      const int64_t pixels = width * height;
      if (pixels > GIFMaxFramePixels()) RaiseGifError("Frame size exceeds the supported maximum");
      total += pixels;
      // The running total is checked after each frame, so the walk stops at the first frame that
      // takes it over the limit.
      if (total > GIFMaxImagePixels()) RaiseGifError("Image size exceeds the supported maximum");
      extent.X = int(std::max<int64_t>(extent.X, width));
      extent.Y = int(std::max<int64_t>(extent.Y, height));
      // A table field of 2 gives 8 entries, so 24 bytes are skipped.
      if (d[8] & 0x80) stream.Seek(3 * (2 << (d[8] & 7)), soCurrent);  // the frame's colour map
      if (StreamReadByte(stream) < 0) break;                           // the code size
      SkipSubBlocks(stream);
    }
  } catch (...) {
    // On an error the stream goes back to where the walk began before the exception passes on.
    stream.SetPosition(start);
    throw;
  }
  stream.SetPosition(start);
  return {extent, total};
}
}  // namespace

void TGIFImageList::LoadFromStream(TStream& stream, TGIFImage* parent) {
  const TFrameSizes sizes = CheckFrameSizes(stream, parent);
  // The sampling plan is fixed from this walk before any frame is decoded.
  if (parent) parent->PlanSampling(sizes.Extent.X, sizes.Extent.Y, sizes.Pixels);
  // Skips zero bytes between blocks and returns the first other byte, or a value below 0 at the
  // end of the stream.
  auto skipZeros = [&]() -> int {
    for (;;) {
      const int b = StreamReadByte(stream);
      if (b != 0) return b;
    }
  };
  int b = skipZeros();
  if (b < 0) return;
  // The trailer byte is put back, so it stays unread for whatever reads next.
  if (b == ';') {
    stream.Seek(-1, soCurrent);
    return;
  }
  const int64_t size = stream.Size();
  for (;;) {
    // Each block's first byte is put back, so the frame reader sees its introducer.
    stream.Seek(-1, soCurrent);
    if (b != 0x21 && b != 0x2C) {
      Warning(1, "Unknown GIF block type");
      return;
    }
    // The frame is deleted here if its loading throws; only a fully loaded frame is passed to Add.
    auto* frame = new TGIFSubImage(parent);
    try {
      frame->LoadFromStream(stream);
    } catch (...) {
      delete frame;
      throw;
    }
    Add(frame);
    if (parent && size > 0) {
      const int64_t pos = stream.Position();
      // The percentage uses MulDiv while the size stays below INT32_MAX / 100, and otherwise
      // divides by a hundredth of the size. For example, position 3,000,000,000 of 6,000,000,000
      // gives 3,000,000,000 / 60,000,000 = 50.
      parent->Progress(psRunning,
                       size < INT32_MAX / 100 ? MulDiv(int32_t(pos), 100, int32_t(size)) : int(pos / (size / 100)),
                       "Loading...");
    }
    b = skipZeros();
    if (b < 0) return;
    if (b == ';') {
      stream.Seek(-1, soCurrent);
      return;
    }
  }
}
