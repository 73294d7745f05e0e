/*
 * Keeps a JPEG picture as its compressed bytes (FData), its decoded bitmap (FBitmap), or both, and
 * uses libjpeg to move between the two. LoadFromStream stores the whole file and reads only its
 * header for the size. Bitmap() decodes on first use, possibly at a reduced size. Changing a
 * setting drops the bytes, so SaveToStream recompresses the bitmap through Compress and
 * EncodeJpeg. Each libjpeg routine below catches fatal errors at its own setjmp and returns false,
 * and its caller turns the recorded message into an EJPEG.
 */
#include "codecs/jpeg_image.h"

// clang-format off
#include <jpeglib.h>
#include <cstdio>
// clang-format on
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codecs/jpeg_progressive.h"
#include "codecs/picture_limits.h"
#include "platform/canvas.h"
#include "platform/streams.h"

namespace {
// libjpeg's working memory limit (the largest picture decoded is the readers' picture limit).
constexpr long kMaxJpegMemory = 1L << 30;
// The most a progressive picture's coefficients may take (a picture of about 89 million pixels
// with the usual halved colour).
constexpr int64_t kMaxProgressiveCoefficientBytes = int64_t(256) << 20;
// LoadFromStream refuses a stream with more remaining bytes than this before it allocates the
// buffer.
constexpr int64_t kMaxFileSize = int64_t(1) << 30;

// libjpeg reports fatal errors by calling error_exit, which must not return: it jumps back to
// the routine that started the work. The routines below keep every C++ object they own outside
// the stretch between setjmp and the libjpeg calls.
struct TJpegErrorMgr {
  // Must stay the first member: ErrorExit casts cinfo->err, which points at Pub, back to the whole
  // struct.
  jpeg_error_mgr Pub;
  jmp_buf Jump;
  // libjpeg's message code, or 0 for refusals made by this file.
  int Code;
  char Text[JMSG_LENGTH_MAX];
};

// Records the code and text before jumping, because the jump's landing branch destroys cinfo and
// its message state with it.
void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<TJpegErrorMgr*>(cinfo->err);
  err->Code = cinfo->err->msg_code;
  (*cinfo->err->format_message)(cinfo, err->Text);
  longjmp(err->Jump, 1);
}

// Drops warnings and trace messages, which libjpeg's default would print to stderr.
void QuietMessage(j_common_ptr) {}

void SetUpErrors(jpeg_error_mgr* pub) {
  jpeg_std_error(pub);
  pub->error_exit = ErrorExit;
  pub->output_message = QuietMessage;
}

// Produces text such as "JPEG error #0 (the picture is too large)".
[[noreturn]] void RaiseJpeg(const TJpegErrorMgr& err) {
  throw EJPEG("JPEG error #" + std::to_string(err.Code) + " (" + err.Text + ")");
}

// Refuses a picture from between setjmp and the libjpeg calls through the same path as a libjpeg
// error: the jump lands in the routine's setjmp branch, which destroys cinfo and returns false.
void Fail(TJpegErrorMgr& err, j_common_ptr cinfo, const char* text) {
  err.Code = 0;
  std::snprintf(err.Text, sizeof err.Text, "%s", text);
  longjmp(err.Jump, 1);
  (void)cinfo;
}

struct THeaderInfo {
  int Width = 0, Height = 0, Components = 0;
};

// Parses only the markers up to the first scan, so the size is known without decoding any pixels.
bool ReadJpegHeader(const uint8_t* data, size_t size, THeaderInfo* info, TJpegErrorMgr* err) {
  jpeg_decompress_struct cinfo;
  cinfo.err = &err->Pub;
  SetUpErrors(&err->Pub);
  if (setjmp(err->Jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  info->Width = int(cinfo.image_width);
  info->Height = int(cinfo.image_height);
  info->Components = cinfo.num_components;
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Decodes into target, which the caller has made a null image; grey output gives an 8-bit image.
// With mostPixels (0: all) a larger picture is kept smaller: libjpeg decodes it at the largest of
// 1/2, 1/4, 1/8 that is still no smaller than the kept size, and the rows are sampled from that.
bool DecodeJpeg(const uint8_t* data, size_t size, bool grey, int64_t mostPixels, QImage* target, TJpegErrorMgr* err) {
  jpeg_decompress_struct cinfo;
  cinfo.err = &err->Pub;
  SetUpErrors(&err->Pub);
  if (setjmp(err->Jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kMaxJpegMemory;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  // Checked right after the header, before libjpeg allocates anything for pixels.
  if (int64_t(cinfo.image_width) * cinfo.image_height > MaxPicturePixels)
    Fail(*err, reinterpret_cast<j_common_ptr>(&cinfo), "the picture is too large");
  // A progressive picture is decoded from all of its coefficients, held at once (two bytes each,
  // whatever size it is drawn at): more than the most is refused before any of it is taken.
  if (cinfo.progressive_mode) {
    // Counts blocks per component, rounded up, plus one MCU's padding. Example: 4000x3000 with 2x2
    // luma and 1x1 chroma gives luma (500+2)*(375+2)*64 = 12,112,256 and each chroma
    // (250+1)*(188+1)*64 = 3,036,096, about 36 MB at two bytes each.
    int64_t coefficients = 0;
    const int maxH = std::max(1, int(cinfo.max_h_samp_factor)), maxV = std::max(1, int(cinfo.max_v_samp_factor));
    for (int c = 0; c < cinfo.num_components; ++c) {
      const jpeg_component_info& comp = cinfo.comp_info[c];
      const int64_t w = (int64_t(cinfo.image_width) * comp.h_samp_factor + 8 * maxH - 1) / (8 * maxH);
      const int64_t h = (int64_t(cinfo.image_height) * comp.v_samp_factor + 8 * maxV - 1) / (8 * maxV);
      coefficients += (w + comp.h_samp_factor) * (h + comp.v_samp_factor) * 64;
    }
    if (coefficients * int64_t(sizeof(JCOEF)) > kMaxProgressiveCoefficientBytes)
      Fail(*err, reinterpret_cast<j_common_ptr>(&cinfo), "the picture is too large");
  }
  // YCCK is converted to CMYK by libjpeg when CMYK output is asked for, so both take the CMYK
  // path.
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  const bool greyOut = grey || cinfo.num_components == 1;
  // BGRX gives four bytes per pixel in the order of RGB32 rows in memory, so non-CMYK scanlines
  // can be read straight into the image.
  cinfo.out_color_space = greyOut ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  int keptW = int(cinfo.image_width), keptH = int(cinfo.image_height);
  const bool reduced = FitDecodedSize(cinfo.image_width, cinfo.image_height, mostPixels, keptW, keptH);
  if (reduced) {
    // Starts at 1/8 and halves the denominator while the rounded-up scaled size falls short of the
    // kept size. Example: 4000x3000 kept at 1000x750 gives 1/8 = 500 wide, too small, then 1/4 =
    // 1000x750, which stays.
    unsigned denom = 8;
    while (denom > 1 && ((cinfo.image_width + denom - 1) / denom < unsigned(keptW) ||
                         (cinfo.image_height + denom - 1) / denom < unsigned(keptH)))
      denom /= 2;
    cinfo.scale_num = 1;
    cinfo.scale_denom = denom;
  }
  jpeg_start_decompress(&cinfo);
  // The scaled output may round differently from the kept size; clamping keeps the picked columns
  // and rows inside the decoded ones.
  keptW = std::min(keptW, int(cinfo.output_width));
  keptH = std::min(keptH, int(cinfo.output_height));
  *target = QImage(keptW, keptH, greyOut ? QImage::Format_Indexed8 : QImage::Format_RGB32);
  // A null QImage here means its allocation failed.
  if (target->isNull()) Fail(*err, reinterpret_cast<j_common_ptr>(&cinfo), "not enough memory for the picture");
  const size_t pixelBytes = greyOut ? 1 : 4;
  // Kept smaller: each decoded row goes into a row of its own, and the kept rows' columns are
  // picked from it.
  const bool sampled = keptW < int(cinfo.output_width) || keptH < int(cinfo.output_height);
  // In libjpeg's pool, which a failure's jump frees: this routine owns no C++ objects.
  int32_t* keptRows = nullptr;
  int32_t* keptColumns = nullptr;
  JSAMPARRAY wholeRow = nullptr;
  if (sampled) {
    const j_common_ptr common = reinterpret_cast<j_common_ptr>(&cinfo);
    keptRows =
        static_cast<int32_t*>((*cinfo.mem->alloc_large)(common, JPOOL_IMAGE, sizeof(int32_t) * cinfo.output_height));
    keptColumns =
        static_cast<int32_t*>((*cinfo.mem->alloc_large)(common, JPOOL_IMAGE, sizeof(int32_t) * size_t(keptW)));
    // Every decoded row is unkept until one is assigned below.
    for (JDIMENSION y = 0; y < cinfo.output_height; ++y) keptRows[y] = -1;
    // Kept row i takes the decoded row at the middle of its band, floor((2i+1)*H/(2*keptH)).
    // Example: H = 10, keptH = 3 picks rows 1, 5 and 8.
    for (int i = 0; i < keptH; ++i) keptRows[(2 * int64_t(i) + 1) * cinfo.output_height / (2 * int64_t(keptH))] = i;
    for (int i = 0; i < keptW; ++i)
      keptColumns[i] = int32_t((2 * int64_t(i) + 1) * cinfo.output_width / (2 * int64_t(keptW)));
    wholeRow = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                          cinfo.output_width * JDIMENSION(pixelBytes), 1);
  }
  JSAMPARRAY cmykRow = nullptr;
  // CMYK cannot be written into an RGB32 row directly, so each scanline goes through this
  // four-byte buffer and is converted pixel by pixel.
  if (cmyk && !greyOut)
    cmykRow =
        (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, cinfo.output_width * 4, 1);
  // Adobe writes CMYK inverted.
  const bool inverted = cinfo.saw_Adobe_marker;
  uint8_t* bits = target->bits();
  const qsizetype stride = target->bytesPerLine();
  // libjpeg hands out scanlines only in order, so every row is read, including rows that sampling
  // then skips.
  while (cinfo.output_scanline < cinfo.output_height) {
    const JDIMENSION y = cinfo.output_scanline;
    if (sampled) {
      JSAMPROW row = wholeRow[0];
      jpeg_read_scanlines(&cinfo, cmykRow ? cmykRow : &row, 1);
      const int32_t ky = keptRows[y];
      if (ky < 0) continue;
      uint8_t* out = bits + stride * qsizetype(ky);
      const uint8_t* in = cmykRow ? cmykRow[0] : wholeRow[0];
      for (size_t kx = 0; kx < size_t(keptW); ++kx) {
        const uint8_t* s = in + size_t(keptColumns[kx]) * pixelBytes;
        if (!cmykRow) {
          std::memcpy(out + kx * pixelBytes, s, pixelBytes);
          continue;
        }
        // After the flip each value is 255 minus its ink, and each colour channel is its value
        // scaled by k's. Example: c = 128 with k = 255 gives red 128; any k of 0 gives black.
        int c = s[0], m = s[1], yy = s[2], k = s[3];
        if (!inverted) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
        const uint32_t v =
            0xFF000000u | uint32_t(c * k / 255) << 16 | uint32_t(m * k / 255) << 8 | uint32_t(yy * k / 255);
        std::memcpy(out + kx * 4, &v, 4);
      }
      continue;
    }
    uint8_t* line = bits + stride * qsizetype(y);
    if (!cmykRow) {
      // Without sampling or CMYK, the row is decoded in place in the image.
      JSAMPROW row = line;
      jpeg_read_scanlines(&cinfo, &row, 1);
      continue;
    }
    jpeg_read_scanlines(&cinfo, cmykRow, 1);
    const uint8_t* s = cmykRow[0];
    auto* out = reinterpret_cast<uint32_t*>(line);
    for (JDIMENSION x = 0; x < cinfo.output_width; ++x, s += 4) {
      int c = s[0], m = s[1], y = s[2], k = s[3];
      if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      out[x] = 0xFF000000u | uint32_t(c * k / 255) << 16 | uint32_t(m * k / 255) << 8 | uint32_t(y * k / 255);
    }
  }
  // Destroying the struct also frees the image-pool arrays allocated above.
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Compresses an RGB32 image (or an 8-bit grey one). A progressive picture is coded by writer
// from the coefficients of libjpeg's single-pass front end into data (see jpeg_progressive.h); the
// rest is written by libjpeg itself into *out, malloc'ed by libjpeg.
bool EncodeJpeg(const QImage* source, int quality, bool progressive, bool grey, TProgressiveJpegWriter* writer,
                std::vector<uint8_t>* data, unsigned char** out, unsigned long* outSize, TJpegErrorMgr* err) {
  jpeg_compress_struct cinfo;
  cinfo.err = &err->Pub;
  SetUpErrors(&err->Pub);
  if (setjmp(err->Jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  // libjpeg mallocs *out and grows it as needed; the caller frees it.
  jpeg_mem_dest(&cinfo, out, outSize);
  cinfo.image_width = JDIMENSION(source->width());
  cinfo.image_height = JDIMENSION(source->height());
  const bool greyInput = source->format() == QImage::Format_Grayscale8;
  cinfo.input_components = greyInput ? 1 : 4;
  cinfo.in_color_space = greyInput ? JCS_GRAYSCALE : JCS_EXT_BGRX;
  jpeg_set_defaults(&cinfo);
  // Asks libjpeg to convert colour input to a single grey component.
  if (grey && !greyInput) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
  jpeg_set_quality(&cinfo, quality, TRUE);
  // ownScans holds only when the writer accepts this configuration; anything else progressive
  // falls back to libjpeg's own scans.
  const bool ownScans = progressive && TProgressiveJpegWriter::Handles(cinfo);
  if (progressive && !ownScans) {
    // Progressive by spectral selection, as the writer does, for what it does not handle.
    static const jpeg_scan_info colourScans[] = {{3, {0, 1, 2, 0}, 0, 0, 0, 0},
                                                 {1, {0, 0, 0, 0}, 1, 63, 0, 0},
                                                 {1, {1, 0, 0, 0}, 1, 63, 0, 0},
                                                 {1, {2, 0, 0, 0}, 1, 63, 0, 0}};
    static const jpeg_scan_info greyScans[] = {{1, {0, 0, 0, 0}, 0, 0, 0, 0}, {1, {0, 0, 0, 0}, 1, 63, 0, 0}};
    // One interleaved DC scan of all three components, then each component's AC coefficients 1 to
    // 63 in a scan of its own, with no successive approximation.
    if (cinfo.num_components == 3) {
      cinfo.scan_info = colourScans;
      cinfo.num_scans = 4;
    } else if (cinfo.num_components == 1) {
      cinfo.scan_info = greyScans;
      cinfo.num_scans = 2;
    } else {
      // Other component counts use libjpeg's standard progression.
      jpeg_simple_progression(&cinfo);
    }
  }
  jpeg_start_compress(&cinfo, TRUE);
  // Attached after start_compress, so that the writer receives the coefficients of the single-pass
  // encode.
  if (ownScans) writer->Attach(&cinfo);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(source->constScanLine(int(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // cinfo is already destroyed here, so this failure fills err directly instead of jumping; *out
  // stays allocated for the caller to free.
  if (ownScans && !writer->Finish(*data)) {
    err->Code = 0;
    std::snprintf(err->Text, sizeof err->Text, "%s", "not enough memory for the picture");
    return false;
  }
  // When the writer made the file, libjpeg's single-pass output is not used; a null *out tells the
  // caller to take data.
  if (ownScans) {
    std::free(*out);
    *out = nullptr;
  }
  return true;
}
}  // namespace

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

// Delegates to operator=, after TGraphic's copy constructor has copied the base.
TJPEGImage::TJPEGImage(const TJPEGImage& other) : TGraphic(other) { *this = other; }

TJPEGImage& TJPEGImage::operator=(const TJPEGImage& other) {
  if (this == &other) return *this;
  TGraphic::operator=(other);
  FData = other.FData;
  // Copies the bitmap, so the two images never share pixels.
  FBitmap = other.FBitmap ? std::make_unique<TBitmap>(*other.FBitmap) : nullptr;
  FBitmapFromData = other.FBitmapFromData;
  FWidth = other.FWidth;
  FHeight = other.FHeight;
  FQuality = other.FQuality;
  FProgressive = other.FProgressive;
  FGrayscale = other.FGrayscale;
  return *this;
}

// A JPEG source is copied whole, settings included. A bitmap is copied, and any other graphic is
// drawn into a 24-bit bitmap. The data is then empty, so the next save compresses.
void TJPEGImage::Assign(const TGraphic& source) {
  if (&source == this) return;
  if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(&source)) {
    *this = *jpeg;
    return;
  }
  auto bitmap = std::make_unique<TBitmap>();
  if (const auto* b = dynamic_cast<const TBitmap*>(&source)) {
    *bitmap = *b;
  } else {
    auto& other = const_cast<TGraphic&>(source);
    bitmap = std::make_unique<TBitmap>(other.Width(), other.Height(), pf24bit);
    if (!bitmap->Empty()) other.Draw(bitmap->Canvas(), TRect{0, 0, other.Width(), other.Height()});
  }
  FData.clear();
  FWidth = bitmap->Width();
  FHeight = bitmap->Height();
  FBitmap = std::move(bitmap);
  FBitmapFromData = false;
  TakeFactsOf(source);
}

void TJPEGImage::ReadHeader() {
  TJpegErrorMgr err{};
  THeaderInfo info;
  if (!ReadJpegHeader(FData.data(), FData.size(), &info, &err)) RaiseJpeg(err);
  FWidth = info.Width;
  FHeight = info.Height;
}

// Reads all remaining bytes and drops any bitmap, so the next Bitmap() decodes the new data.
void TJPEGImage::LoadFromStream(TStream& stream) {
  const int64_t size = stream.Remaining();
  if (size <= 0 || size > kMaxFileSize) throw EJPEG("JPEG error #0 (the file is empty or too large)");
  std::vector<uint8_t> data(static_cast<size_t>(size));
  stream.ReadBuffer(data.data(), size);
  FData = std::move(data);
  FBitmap.reset();
  FBitmapFromData = false;
  FWidth = FHeight = 0;
  try {
    ReadHeader();
  } catch (...) {
    // A file whose header fails leaves the image empty rather than holding undecodable bytes.
    FData.clear();
    throw;
  }
}

void TJPEGImage::SaveToStream(TStream& stream) {
  // Loaded bytes that no setting has invalidated are written back unchanged.
  if (FData.empty()) Compress();
  stream.WriteBuffer(FData.data(), int64_t(FData.size()));
}

// A decoded bitmap's size wins, so a picture decoded at reduced size reports that size.
int TJPEGImage::Width() const { return FBitmap ? FBitmap->Width() : FWidth; }
int TJPEGImage::Height() const { return FBitmap ? FBitmap->Height() : FHeight; }

void TJPEGImage::Draw(TCanvas& canvas, const TRect& rect) {
  if (Empty()) return;
  Bitmap().Draw(canvas, rect);
}

void TJPEGImage::SettingChanged() {
  // New settings apply to the next compression: keep the pixels, drop the old data.
  if (!FData.empty()) {
    // Decodes first: once FData is cleared, the bitmap is the only copy of the pixels.
    Bitmap();
    FData.clear();
    FBitmapFromData = false;
  }
}

void TJPEGImage::SetCompressionQuality(int value) {
  value = std::clamp(value, 1, 100);
  if (value == FQuality) return;
  SettingChanged();
  FQuality = value;
}

void TJPEGImage::SetProgressiveEncoding(bool value) {
  if (value == FProgressive) return;
  SettingChanged();
  FProgressive = value;
}

// A bitmap decoded from the data is dropped but the data is kept. A bitmap from elsewhere is kept
// and the data dropped, so the next save compresses it in the new mode.
void TJPEGImage::SetGrayscale(bool value) {
  if (value == FGrayscale) return;
  FGrayscale = value;
  if (FBitmapFromData) {
    // Decoded again in the new colour mode when next needed.
    FBitmap.reset();
    FBitmapFromData = false;
  } else if (FBitmap) {
    FData.clear();
  }
}

void TJPEGImage::Compress() {
  if (!FBitmap) {
    if (FData.empty()) throw EJPEG("JPEG error #0 (there is no picture to compress)");
    Bitmap();
  }
  QImage source = FBitmap->Image();
  // EncodeJpeg is given only RGB32 here.
  if (source.format() != QImage::Format_RGB32) source = source.convertToFormat(QImage::Format_RGB32);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  TJpegErrorMgr err{};
  TProgressiveJpegWriter writer;
  std::vector<uint8_t> data;
  const bool ok = EncodeJpeg(&source, FQuality, FProgressive, FGrayscale, &writer, &data, &out, &outSize, &err);
  // A non-null out is libjpeg's own file; otherwise the progressive writer filled data.
  if (ok && out)
    FData.assign(out, out + outSize);
  else if (ok)
    FData = std::move(data);
  // Freed on every path, including failure.
  std::free(out);
  if (!ok) RaiseJpeg(err);
  FWidth = FBitmap->Width();
  FHeight = FBitmap->Height();
}

std::unique_ptr<TJPEGImage> NewJpegFromBitmap(const TGraphic& Graphic, int Quality) {
  auto jpeg = std::make_unique<TJPEGImage>();
  jpeg->Assign(Graphic);
  // Set after Assign, which takes a JPEG source's own settings.
  jpeg->SetProgressiveEncoding(true);
  // Caps the quality at 100; SetCompressionQuality also clamps to 1..100.
  jpeg->SetCompressionQuality(Quality < 101 ? Quality : 100);
  jpeg->Compress();
  return jpeg;
}

TBitmap& TJPEGImage::Bitmap() {
  if (FBitmap) return *FBitmap;
  // With no data, this leaves an empty bitmap cached.
  auto bitmap = std::make_unique<TBitmap>();
  if (!FData.empty()) {
    QImage image;
    TJpegErrorMgr err{};
    if (!DecodeJpeg(FData.data(), FData.size(), FGrayscale, MostDecodedPixels, &image, &err)) RaiseJpeg(err);
    // Decoded smaller than the header's size: the file's own size is kept in FileWidth and
    // FileHeight.
    if (image.width() < FWidth || image.height() < FHeight) {
      FileWidth = FWidth;
      FileHeight = FHeight;
    }
    if (image.format() == QImage::Format_Indexed8) {
      QList<QRgb> greys;
      // An Indexed8 image needs a palette; this grey ramp maps index i to grey level i.
      for (int i = 0; i < 256; ++i) greys.push_back(qRgb(i, i, i));
      image.setColorTable(greys);
    }
    bitmap->SetImage(image);
    FBitmapFromData = true;
  }
  FBitmap = std::move(bitmap);
  return *FBitmap;
}

void RegisterJPEGImageFormat() {
  RegisterFileFormat(".JPG", "JPEG Image File", [] { return std::make_unique<TJPEGImage>(); });
  RegisterFileFormat(".JPEG", "JPEG Image File", [] { return std::make_unique<TJPEGImage>(); });
}

namespace {
// Runs RegisterJPEGImageFormat once during static initialisation of this file.
const bool kJPEGRegistered = (RegisterJPEGImageFormat(), true);
}
