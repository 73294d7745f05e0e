// Decoded picture files kept by the file itself (its device, inode, size and modification time),
// so that composing the page again, opening a document again or opening another document with the
// same pictures does not decode an unchanged file a second time, and one file named under several
// spellings (/dir/x.png, /dir/./x.png, /dir//x.png, a link) is decoded once. Files of the same
// bytes (the side files of pasted copies of one picture) share one decoding: a file about to be
// decoded whose bytes equal those of a file kept decoded whole takes that decoding instead.
//
// A kept decoding is used only while the file is provably the one it was decoded from: same
// device, inode, size, modification and change times (to the nanosecond). Times alone prove
// nothing for a file that was changed within the same clock tick as it was read, so a file whose
// times are less than two seconds older than the moment it was read keeps its bytes beside the
// decoding, and each later use reads the file again and compares them, until the times are old
// enough.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TGraphic;
class TStream;

// Which byte strings may be the same (they are then compared; the digest is no proof); never 0.
uint64_t DigestOf(const uint8_t* Data, size_t Size);

// What identifies one version of a file; Size is -1 for a name that is no regular file.
struct TFileStamp {
  uint64_t Device = 0, Inode = 0;
  int64_t Size = -1;
  int64_t Modified = 0, Changed = 0;  // nanoseconds since the epoch
  static TFileStamp Of(const std::string& FileName);
  bool Exists() const { return Size >= 0; }
  friend bool operator==(const TFileStamp&, const TFileStamp&) = default;
};

struct TPictureSource;

// Whether FileName still holds the picture decoded from Source: the same file with the same size
// and times, read when those times were old enough to prove it (see below); otherwise a file of
// the same size whose bytes have the digest of the bytes decoded. A missing or unreadable file
// holds no picture. Unknown for a picture that was not read from a file. Every door that takes a
// file for an object's picture (a document's save and its recovery copy, Save Image As, a second
// reading of the file for more pixels) asks this.
enum class TFileHolds { Unknown, Picture, Other };
TFileHolds FileHoldsPicture(const std::string& FileName, const TPictureSource& Source);
// The source of a picture just written to FileName as Size bytes of digest Digest (DigestOf): a
// document's side file, which from then on holds the picture.
TPictureSource WrittenPictureSource(const std::string& FileName, int64_t Size, uint64_t Digest);

class TKeptPictures {
public:
  // Makes the graphic from the file's bytes: null (or an exception) when it cannot be decoded.
  using TDecoder = std::function<std::unique_ptr<TGraphic>(TStream&)>;
  // SettledAfter: how much older than a read (in nanoseconds) a file's times must be before they
  // alone prove it unchanged; a change after the read gets a later time even where file systems
  // keep coarse times.
  explicit TKeptPictures(int64_t SettledAfter = 2'000'000'000) : SettledAfter(SettledAfter) {}

  // The decoded picture of FileName: the kept one while the file is unchanged, otherwise the file
  // is read and decoded with Decode and the result kept (also a failure, as null, so that a bad
  // file is not decoded again until it changes). Null when the file is missing.
  TGraphic* Get(const std::string& FileName, const TDecoder& Decode);
  // One file to decode ahead: the store that keeps it, its name and its decoder.
  struct TAhead {
    TKeptPictures* Store;
    std::string FileName;
    TDecoder Decode;
  };
  // Reads and decodes the files that their stores do not keep unchanged, side by side on worker
  // threads (the calling thread takes its share), and keeps each as Get would: a later Get of
  // one of them decodes nothing. The decoders must be safe to run on several threads at once.
  static void DecodeAhead(std::vector<TAhead> Files);
  // Why the kept decoding of FileName failed, in the reader's words ("" when it did not fail or
  // is not kept). A later Get of a changed file replaces it.
  std::string Problem(const std::string& FileName) const;
  // Keeps only the pictures of these files.
  void KeepOnly(const std::vector<std::string>& FileNames);
  // Forgets the picture of one file (decoded again at the next Get).
  void Drop(const std::string& FileName) { Entries.erase(KeyOf(FileName)); }
  // Each kept file (by KeyOf) and its picture (null for a file that could not be decoded).
  void Visit(const std::function<void(const std::string&, const TGraphic*)>& Visitor) const {
    for (const auto& [key, entry] : Entries) Visitor(key, entry.Graphic.get());
  }
  void Clear() {
    Entries.clear();
    Keys.clear();
  }
  size_t Count() const { return Entries.size(); }
  // What the store keeps a file's picture under: the file's device, inode, size and modification
  // time, the same for every name of the file; the name itself for a name that is no regular file.
  static std::string KeyOf(const std::string& FileName);

private:
  struct TEntry {
    TFileStamp Stamp;
    std::vector<uint8_t> Bytes;         // kept while the stamp alone cannot prove the file unchanged
    bool Checked = false;               // the stamp proves it
    uint64_t Digest = 0;                // of the bytes read (0: not read whole)
    std::shared_ptr<TGraphic> Graphic;  // shared by the files of the same bytes
    std::string Problem;                // why there is no graphic
  };
  // The decoding kept whole of another file whose bytes are Bytes (their digest Digest), or null.
  std::shared_ptr<TGraphic> SameBytes(const std::vector<uint8_t>& Bytes, uint64_t Digest) const;
  bool Unchanged(const std::string& FileName, TEntry& Entry);
  // True when the picture of FileName is kept (under Key) and the file unchanged; a kept picture of
  // a changed file is dropped.
  bool KeptUnchanged(const std::string& FileName, const std::string& Key);
  // Keeps Entry under Key for FileName; the picture of the file's version FileName named before
  // goes when no other name still names it.
  TEntry& Keep(const std::string& FileName, const std::string& Key, TEntry Entry);
  // Reads and decodes the file into a new entry (or shares the decoding of a kept file of the
  // same bytes); none when the file is missing. Safe on any thread: it changes nothing of the
  // store.
  std::optional<TEntry> Load(const std::string& FileName, const TDecoder& Decode) const;
  bool Settled(const TFileStamp& Stamp, int64_t ReadStart) const;
  int64_t SettledAfter;
  std::map<std::string, TEntry> Entries;    // by KeyOf
  std::map<std::string, std::string> Keys;  // each name asked for and the key it was kept under
};
