// The largest picture the picture readers take: width × height in pixels. A larger picture (or GIF
// frame) is refused with the reader's message before any pixel memory is taken, so that a few
// bytes in a file cannot ask for gigabytes. Programs that run the readers over very many inputs,
// such as the fuzz targets, lower it.
#pragma once

#include <cstdint>

inline constexpr int64_t DefaultMaxPicturePixels = int64_t(1) << 28;
extern int64_t MaxPicturePixels;

// The most decoding one picture kept for the page may take (about a second of work): 100 million
// bytes of decoded data. A GIF's frames decode a byte a pixel; a PNG's rows inflate to their
// samples' bytes, every row whatever the picture keeps of it (each row is the next one's
// reference), so a picture kept smaller still costs its whole inflation. A picture past it is left
// out with the reader's words before any of its data is decoded.
inline constexpr int64_t MostDecodedPictureBytes = int64_t(100) << 20;

// Sets the limit for as long as it lives, then puts the old one back.
class TPictureLimit {
public:
  explicit TPictureLimit(int64_t pixels) : Saved(MaxPicturePixels) { MaxPicturePixels = pixels; }
  ~TPictureLimit() { MaxPicturePixels = Saved; }
  TPictureLimit(const TPictureLimit&) = delete;
  TPictureLimit& operator=(const TPictureLimit&) = delete;

private:
  int64_t Saved;
};
