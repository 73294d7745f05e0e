// Fuzz target: the JPEG reader on arbitrary bytes. A picture whose header reads is decoded (in
// colour, then in greys), compressed again (baseline and progressive, at a quality the input
// chooses) and read back, which must give a picture of the same size. Pictures are limited to
// 16,384 pixels through the readers' picture limit, so that a run tries many inputs a second.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "codecs/jpeg_image.h"
#include "codecs/picture_limits.h"
#include "fuzz_options.h"
#include "platform/exceptions.h"
#include "platform/streams.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  AddDefaultOptions(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TPictureLimit limit(1 << 14);
  TJPEGImage img;
  try {
    TBytesStream in(data, size);
    img.LoadFromStream(in);
    img.Bitmap();
  } catch (const Exception&) {
    return 0;
  }
  const int width = img.Width(), height = img.Height();
  const uint8_t last = size > 0 ? data[size - 1] : 0;
  try {
    TJPEGImage copy(img);
    copy.SetGrayscale(true);
    copy.Bitmap();
  } catch (const Exception&) {}
  // Kept smaller (libjpeg's reduced scales, then sampled): never more than asked for.
  try {
    TJPEGImage small;
    small.MostDecodedPixels = 1 + last % 512;
    TBytesStream in(data, size);
    small.LoadFromStream(in);
    small.Bitmap();
    if (int64_t(small.Width()) * small.Height() > std::max<int64_t>(small.MostDecodedPixels, width + height))
      __builtin_trap();
  } catch (const Exception&) {}
  try {
    img.SetCompressionQuality(1 + last % 100);
    img.SetProgressiveEncoding((last & 0x80) != 0);
    TMemoryStream out;
    img.SaveToStream(out);
    TJPEGImage back;
    out.SetPosition(0);
    back.LoadFromStream(out);
    back.Bitmap();
    // What we write must read again, at the size it had.
    if (back.Width() != width || back.Height() != height) __builtin_trap();
  } catch (const Exception&) {
    __builtin_trap();
  }
  return 0;
}
