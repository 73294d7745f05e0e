// The kept pixel memory of the page image and the back buffer, prepared ahead as the program does
// at start-up: every page of the block is faulted in by a worker, writes made while it works are
// kept, and neither a composition after it nor one after a child process was started takes a page
// fault for the block.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "helpers/page_surface.h"
#include "platform/bitmap.h"

namespace {

long ThreadFaults() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_minflt + u.ru_majflt;
}

// Whether every page of the block is in memory, waiting up to ten seconds for the worker.
bool AllPagesResident(const uint8_t* data, size_t size) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  uint8_t* start = const_cast<uint8_t*>(data - (reinterpret_cast<uintptr_t>(data) % page));
  const size_t length = size + size_t(data - start);
  std::vector<unsigned char> resident((length + page - 1) / page);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (mincore(start, length, resident.data()) != 0) return false;
    bool all = true;
    for (const unsigned char r : resident) all = all && (r & 1);
    if (all) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Writes a pixel in every 4 KB of each row (every page a composition writing the rows touches),
// unchecked by the address sanitizer, whose checks would fault in its own shadow pages.
__attribute__((no_sanitize("address"))) void TouchRows(uint8_t* bits, int width, int height, qsizetype stride,
                                                       uint32_t value) {
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<volatile uint32_t*>(bits + qsizetype(y) * stride);
    for (int x = 0; x < width; x += 1024) row[x] = value;
    row[width - 1] = value;
  }
}

// The faults the calling thread takes writing the whole image, row by row, as a composition does.
long FaultsWriting(TBitmap& bitmap, uint32_t value) {
  const QImage& image = bitmap.Image();
  auto* bits = const_cast<uint8_t*>(image.constBits());
  const long before = ThreadFaults();
  TouchRows(bits, image.width(), image.height(), image.bytesPerLine(), value);
  return ThreadFaults() - before;
}

struct TPreparedScope {
  TPreparedScope() { PreparePagePixelsAhead(true); }
  ~TPreparedScope() { PreparePagePixelsAhead(false); }
};

}  // namespace

TEST(PagePixels, PreparedAheadKeepsWritesAndTakesNoFaults) {
  const TPreparedScope prepared;
  constexpr int kSide = ZoomedPageMaxSide;
  TKeptPixels kept;
  TBitmap bitmap(1, 1, pf24bit);
  kept.Resize(bitmap, kSide, kSide);
  ASSERT_EQ(bitmap.Width(), kSide);
  const uint8_t* data = bitmap.Image().constBits();
  const size_t bytes = size_t(kSide) * kSide * 4;

  // Written at once, while the worker may still be faulting the block in: every byte stays.
  const QImage& image = bitmap.Image();
  auto* bits = const_cast<uint8_t*>(data);
  for (int y = 0; y < kSide; y += 7) std::memset(bits + qsizetype(y) * image.bytesPerLine(), 0x5A, 64 * 4);
  ASSERT_TRUE(AllPagesResident(data, bytes)) << "the block was not faulted in ahead";
  for (int y = 0; y < kSide; y += 7)
    for (int x = 0; x < 64 * 4; ++x) ASSERT_EQ(data[qsizetype(y) * image.bytesPerLine() + x], 0x5A) << y << "," << x;

  // Every level's size is an image over the same memory, already there.
  const struct {
    int W, H;
  } sizes[] = {{794, 1123}, {1588, 2246}, {3176, 4096}, {4096, 4096}, {476, 674}};
  for (const auto& s : sizes) {
    kept.Resize(bitmap, s.W, s.H);
    EXPECT_EQ(bitmap.Image().constBits(), data) << s.W << "x" << s.H;
    EXPECT_LT(FaultsWriting(bitmap, 0xFFFFFFFF), 64) << s.W << "x" << s.H;
  }

  // A child process started by fork (as the toolkit starts helper programs) leaves the block
  // writable without a fault for each page.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  kept.Resize(bitmap, kSide, kSide);
  EXPECT_LT(FaultsWriting(bitmap, 0x11111111), 64);
}

TEST(PagePixels, CopyHeldGetsAnotherBlockAndKeepsItsPixels) {
  const TPreparedScope prepared;
  TKeptPixels kept;
  TBitmap bitmap(1, 1, pf24bit);
  kept.Resize(bitmap, 800, 600);
  QImage& image = const_cast<QImage&>(bitmap.Image());
  image.fill(qRgb(10, 20, 30));
  const TBitmap copy(bitmap);
  kept.Resize(bitmap, 1600, 1200);
  EXPECT_NE(bitmap.Image().constBits(), copy.Image().constBits());
  EXPECT_EQ(copy.Image().size(), QSize(800, 600));
  EXPECT_EQ(copy.Image().pixel(799, 599), qRgb(10, 20, 30));
  FaultsWriting(bitmap, 0);
  EXPECT_EQ(copy.Image().pixel(0, 0), qRgb(10, 20, 30));
}
