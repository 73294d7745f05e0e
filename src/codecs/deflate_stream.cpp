/*
 * Wraps zlib's deflate and inflate as streams. Bytes written to TZCompressionStream pass through
 * deflate, and the compressed output goes to the wrapped stream each time FBuffer fills.
 * TZDecompressionStream refills FBuffer from the wrapped stream whenever inflate has used up its
 * input. Each class records the wrapped stream's position after every transfer and restores it
 * before the next, so other code may move that stream between calls. Negative zlib results become
 * exceptions through CCheck and DCheck. The compressed output is a complete zlib stream only after
 * Finish or the destructor has run.
 */
#include "codecs/deflate_stream.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {
const char* const kInvalidOperation = "Invalid ZStream operation!";
// Indexed by TZCompressionLevel. The constructor turns any index outside 0..3 into zcDefault, so
// this lookup stays in bounds.
const int kLevels[4] = {Z_NO_COMPRESSION, Z_BEST_SPEED, Z_DEFAULT_COMPRESSION, Z_BEST_COMPRESSION};
// zlib takes counts as unsigned int: larger transfers go in pieces of this size.
constexpr int64_t kMaxPiece = int64_t(1) << 30;
}  // namespace

// Z_OK and unknown codes give an empty text, so an exception raised for an unknown negative code
// carries no message.
std::string ZLibErrorText(int code) {
  switch (code) {
    case Z_OK: return "";
    case Z_STREAM_END: return "stream end";
    case Z_NEED_DICT: return "need dictionary";
    case Z_ERRNO: return "file error";
    case Z_STREAM_ERROR: return "stream error";
    case Z_DATA_ERROR: return "data error";
    case Z_MEM_ERROR: return "insufficient memory";
    case Z_BUF_ERROR: return "buffer error";
    case Z_VERSION_ERROR: return "incompatible version";
    default: return "";
  }
}

int CCheck(int code) {
  if (code < 0) throw EZCompressionError(ZLibErrorText(code));
  return code;
}

int DCheck(int code) {
  if (code < 0) throw EZDecompressionError(ZLibErrorText(code));
  return code;
}

// ---------------------------------------------------------------------------------------------

TCustomZStream::TCustomZStream(TStream& strm) : FStrm(strm), FStrmPos(strm.Position()) {
  // Zeroing sets zalloc, zfree and opaque to null, which makes zlib use its default allocator.
  std::memset(&FZRec, 0, sizeof FZRec);
}

void TCustomZStream::RestorePosition() {
  if (FStrm.Position() != FStrmPos) FStrm.SetPosition(FStrmPos);
}

// ---------------------------------------------------------------------------------------------

TZCompressionStream::TZCompressionStream(int levelIndex, TStream& dest, int strategy) : TCustomZStream(dest) {
  if (levelIndex < 0 || levelIndex > 3) levelIndex = zcDefault;
  FZRec.next_out = FBuffer;
  FZRec.avail_out = BufferSize;
  // windowBits 15 and memLevel 8 ask for a zlib-wrapped stream with zlib's usual window. If this
  // throws, the constructor fails and the destructor, with its deflateEnd, never runs.
  CCheck(deflateInit2(&FZRec, kLevels[levelIndex], Z_DEFLATED, 15, 8, strategy));
}

TZCompressionStream::~TZCompressionStream() {
  // Destroying the object completes the compressed data, also while an exception unwinds.
  try {
    Finish();
  } catch (...) {}
  // Finish calls deflateEnd itself once it completes, so this releases the zlib state only when
  // Finish threw before that point.
  if (!Finished) deflateEnd(&FZRec);
}

void TZCompressionStream::FlushBuffer() {
  // Called only when avail_out is 0, so the whole buffer holds output.
  FStrm.WriteBuffer(FBuffer, BufferSize);
  FZRec.next_out = FBuffer;
  FZRec.avail_out = BufferSize;
  FStrmPos = FStrm.Position();
  Progress();
}

void TZCompressionStream::Finish() {
  if (Finished) return;
  FZRec.next_in = nullptr;
  FZRec.avail_in = 0;
  RestorePosition();
  while (CCheck(deflate(&FZRec, Z_FINISH)) != Z_STREAM_END && FZRec.avail_out == 0) FlushBuffer();
  // Writes the last, partly filled buffer; skipped when the final flush already emptied it.
  if (FZRec.avail_out < unsigned(BufferSize)) {
    FStrm.WriteBuffer(FBuffer, BufferSize - FZRec.avail_out);
    FZRec.next_out = FBuffer;
    FZRec.avail_out = BufferSize;
    FStrmPos = FStrm.Position();
  }
  Finished = true;
  deflateEnd(&FZRec);
}

int64_t TZCompressionStream::Read(void*, int64_t) { throw EZCompressionError(kInvalidOperation); }

int64_t TZCompressionStream::Write(const void* buffer, int64_t count) {
  if (Finished) throw EZCompressionError(kInvalidOperation);
  if (count <= 0) return 0;
  RestorePosition();
  const auto* src = static_cast<const unsigned char*>(buffer);
  int64_t left = count;
  while (left > 0) {
    // Pieces of at most 2^30 bytes keep avail_in within uInt. A 3 GiB write, for example, goes in
    // as three pieces of 1 GiB.
    const int64_t piece = std::min(left, kMaxPiece);
    FZRec.next_in = const_cast<unsigned char*>(src);
    FZRec.avail_in = uInt(piece);
    // Compressed bytes still held inside zlib or in FBuffer reach the wrapped stream only on a
    // later flush or at Finish.
    while (FZRec.avail_in > 0) {
      CCheck(deflate(&FZRec, Z_NO_FLUSH));
      if (FZRec.avail_out == 0) FlushBuffer();
    }
    src += piece;
    left -= piece;
  }
  return count;
}

int64_t TZCompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
  // total_in is the count of uncompressed bytes accepted so far.
  if (offset == 0 && origin == soCurrent) return int64_t(FZRec.total_in);
  throw EZCompressionError(kInvalidOperation);
}

void TZCompressionStream::SetSize(int64_t) { throw EZCompressionError(kInvalidOperation); }

// ---------------------------------------------------------------------------------------------

TZDecompressionStream::TZDecompressionStream(TStream& source) : TCustomZStream(source) {
  FZRec.next_in = FBuffer;
  FZRec.avail_in = 0;
  DCheck(inflateInit(&FZRec));
}

TZDecompressionStream::~TZDecompressionStream() { inflateEnd(&FZRec); }

int64_t TZDecompressionStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  auto* dst = static_cast<unsigned char*>(buffer);
  int64_t done = 0;
  RestorePosition();
  while (done < count && !Ended) {
    const int64_t piece = std::min(count - done, kMaxPiece);
    FZRec.next_out = dst + done;
    FZRec.avail_out = uInt(piece);
    while (FZRec.avail_out > 0) {
      if (FZRec.avail_in == 0) {
        const int64_t got = FStrm.Read(FBuffer, BufferSize);
        // The source ran out before the zlib stream ended. The bytes produced so far, including
        // this piece's, are returned instead of an error.
        if (got <= 0) return done + (piece - FZRec.avail_out);
        FZRec.next_in = FBuffer;
        FZRec.avail_in = uInt(got);
        FStrmPos = FStrm.Position();
        Progress();
      }
      const int result = DCheck(inflate(&FZRec, Z_NO_FLUSH));
      if (result == Z_STREAM_END) {
        // The zlib stream is complete: whatever follows it is not ours to inflate.
        Ended = true;
        break;
      }
      // A preset dictionary is never supplied: inflate would make no progress again and again.
      if (result == Z_NEED_DICT) throw EZDecompressionError(ZLibErrorText(Z_NEED_DICT));
    }
    // piece minus avail_out is what inflate wrote into this piece. Once Ended is set, the outer
    // loop stops.
    done += piece - FZRec.avail_out;
  }
  return done;
}

int64_t TZDecompressionStream::Write(const void*, int64_t) { throw EZDecompressionError(kInvalidOperation); }

int64_t TZDecompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (offset == 0 && origin == soBeginning) {
    // A restart rereads the source from position 0, not from the position it had when this object
    // was created.
    DCheck(inflateReset(&FZRec));
    FZRec.next_in = FBuffer;
    FZRec.avail_in = 0;
    Ended = false;
    FStrm.SetPosition(0);
    FStrmPos = 0;
  } else if ((offset >= 0 && origin == soCurrent) || (origin == soBeginning && offset > int64_t(FZRec.total_out))) {
    if (origin == soBeginning) offset -= int64_t(FZRec.total_out);
    unsigned char discard[4096];
    while (offset > 0) {
      const int64_t n = std::min<int64_t>(offset, sizeof discard);
      ReadBuffer(discard, n);
      offset -= n;
    }
  } else {
    // Any other backward move and every soEnd seek throw.
    throw EZDecompressionError(kInvalidOperation);
  }
  return int64_t(FZRec.total_out);
}

void TZDecompressionStream::SetSize(int64_t) { throw EZDecompressionError(kInvalidOperation); }
