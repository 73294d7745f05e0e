/*
 * Reads and writes pictures through an in-memory stream and keeps the registry that maps an
 * upper-case extension with its dot to a factory for a graphic class. The registry starts with the
 * metafile classes for ".EMF" and ".WMF" and grows as other classes register. Registering an
 * extension removes any earlier entry for it, so lookups find at most one match. The size helpers
 * pick a smaller decode size within a pixel budget and spread the kept pixels evenly over the
 * source.
 */
#include "platform/graphic.h"

#include <algorithm>
#include <cmath>

#include "platform/metafile.h"
#include "platform/streams.h"

// The whole file is read into memory first, so the subclass's LoadFromStream decodes from memory
// rather than from the file.
void TGraphic::LoadFromFile(const std::string& fileName) {
  TMemoryStream stream;
  stream.LoadFromFile(fileName);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) {
  TMemoryStream stream;
  SaveToStream(stream);
  stream.SaveToFile(fileName);
}

namespace {
// The platform's own picture classes are there from the start; the others register themselves.
std::vector<TGraphicFormat> PlatformFormats() {
  return {{".EMF", "Enhanced Metafiles", [] { return std::unique_ptr<TGraphic>(std::make_unique<TMetafile>()); }},
          {".WMF", "Metafiles", [] {
             auto m = std::make_unique<TMetafile>();
             m->Enhanced = false;
             return std::unique_ptr<TGraphic>(std::move(m));
           }}};
}

std::vector<TGraphicFormat>& Formats() {
  static std::vector<TGraphicFormat> formats = PlatformFormats();
  return formats;
}
}  // namespace

void RegisterFileFormat(const std::string& extension, const std::string& description, TGraphicFactory create) {
  // Adds a missing dot and upper-cases, so "gif" and ".gif" both become ".GIF". Unregistering
  // first keeps each extension listed once.
  const std::string ext = UpperCase(extension.empty() || extension[0] == '.' ? extension : "." + extension);
  UnregisterFileFormat(ext);
  Formats().push_back({ext, description, std::move(create)});
}

void UnregisterFileFormat(const std::string& extension) {
  auto& f = Formats();
  const std::string ext = UpperCase(extension.empty() || extension[0] == '.' ? extension : "." + extension);
  std::erase_if(f, [&](const TGraphicFormat& g) { return g.Extension == ext; });
}

std::unique_ptr<TGraphic> CreateGraphicForFile(const std::string& fileNameOrExt) {
  std::string ext = UpperCase(ExtractFileExt(fileNameOrExt));
  // With no extension found, a bare argument without '/' counts as the extension itself, e.g.
  // "png" gives ".PNG".
  if (ext.empty() && !fileNameOrExt.empty() && fileNameOrExt.find('/') == std::string::npos)
    ext = UpperCase("." + fileNameOrExt);
  for (const auto& g : Formats())
    if (g.Extension == ext) return g.Create();
  return nullptr;
}

const std::vector<TGraphicFormat>& RegisteredFileFormats() { return Formats(); }

bool FitDecodedSize(int64_t Width, int64_t Height, int64_t MostPixels, int& KeptWidth, int& KeptHeight) {
  KeptWidth = int(Width);
  KeptHeight = int(Height);
  if (MostPixels <= 0 || Width <= 0 || Height <= 0 || Width * Height <= MostPixels) return false;
  // Scale keeps the proportions: 4000x3000 within 3,000,000 gives sqrt(0.25) = 0.5, so 2000x1500.
  const double scale = std::sqrt(double(MostPixels) / (double(Width) * double(Height)));
  KeptWidth = int(std::clamp<int64_t>(int64_t(double(Width) * scale), 1, Width));
  KeptHeight = int(std::clamp<int64_t>(int64_t(double(Height) * scale), 1, Height));
  // A side held at 1 lets the other take what is left.
  if (KeptWidth == 1) KeptHeight = int(std::clamp<int64_t>(MostPixels, 1, Height));
  if (KeptHeight == 1) KeptWidth = int(std::clamp<int64_t>(MostPixels, 1, Width));
  return KeptWidth < Width || KeptHeight < Height;
}

std::vector<int32_t> SampledPositions(int Source, int Kept) {
  std::vector<int32_t> at(size_t(std::max(Kept, 0)));
  // Takes the middle of each span: Source 10, Kept 4 gives positions 1, 3, 6, 8.
  for (int i = 0; i < Kept; ++i) at[size_t(i)] = int32_t((2 * int64_t(i) + 1) * Source / (2 * int64_t(Kept)));
  return at;
}

std::vector<int32_t> SampledTargets(int Source, int Kept) {
  // Source positions that no kept position samples stay -1.
  std::vector<int32_t> to(size_t(std::max(Source, 0)), -1);
  const std::vector<int32_t> at = SampledPositions(Source, Kept);
  for (size_t i = 0; i < at.size(); ++i) to[size_t(at[i])] = int32_t(i);
  return to;
}
