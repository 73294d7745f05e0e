// Decoded picture files kept while the files are unchanged.
#include "page/kept_pictures.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <string_view>

#include "platform/graphic.h"
#include "platform/streams.h"
#include "platform/worker_threads.h"

namespace {
// A decoder that gave nothing without saying why.
const char* const NoPictureText = "The file holds no picture";

int64_t Nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }


int64_t Now() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return Nanoseconds(t);
}

// Reads a file between two looks at its stamp: true when the bytes are the file of Stamp (it did
// not change during the read). ReadStart is the moment before the first look.
bool ReadStamped(const std::string& FileName, TFileStamp& Stamp, std::vector<uint8_t>& Bytes, int64_t& ReadStart) {
  ReadStart = Now();
  Stamp = TFileStamp::Of(FileName);
  if (!Stamp.Exists()) return false;
  Bytes = ReadWholeFile(FileName);
  return TFileStamp::Of(FileName) == Stamp;
}
}  // namespace

TFileStamp TFileStamp::Of(const std::string& FileName) {
  TFileStamp s;
  struct stat st {};
  // A name holding a NUL byte names no file (the system would read it as the name before the NUL).
  if (FileName.find('\0') != std::string::npos) return s;
  if (stat(FileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
  s.Device = uint64_t(st.st_dev);
  s.Inode = uint64_t(st.st_ino);
  s.Size = int64_t(st.st_size);
  s.Modified = Nanoseconds(st.st_mtim);
  s.Changed = Nanoseconds(st.st_ctim);
  return s;
}

bool TKeptPictures::Settled(const TFileStamp& Stamp, int64_t ReadStart) const {
  return std::max(Stamp.Modified, Stamp.Changed) + SettledAfter < ReadStart;
}

bool TKeptPictures::Unchanged(const std::string& FileName, TEntry& Entry) {
  if (!(TFileStamp::Of(FileName) == Entry.Stamp)) return false;
  if (Entry.Checked) return true;
  TFileStamp now;
  std::vector<uint8_t> bytes;
  int64_t start = 0;
  try {
    if (!ReadStamped(FileName, now, bytes, start) || !(now == Entry.Stamp) || bytes != Entry.Bytes) return false;
  } catch (const std::exception&) {
    return false;
  }
  if (Settled(now, start)) {
    Entry.Checked = true;
    std::vector<uint8_t>().swap(Entry.Bytes);
  }
  return true;
}

namespace {
// The key of the version of a file that Stamp identifies (the name for no regular file).
std::string KeyOfStamp(const TFileStamp& s, const std::string& FileName) {
  if (!s.Exists()) return "name " + FileName;
  return "file " + std::to_string(s.Device) + ":" + std::to_string(s.Inode) + ":" + std::to_string(s.Size) + ":" +
         std::to_string(s.Modified);
}
}  // namespace

std::string TKeptPictures::KeyOf(const std::string& FileName) { return KeyOfStamp(TFileStamp::Of(FileName), FileName); }

bool TKeptPictures::KeptUnchanged(const std::string& FileName, const std::string& Key) {
  const auto it = Entries.find(Key);
  if (it == Entries.end()) return false;
  if (Unchanged(FileName, it->second)) return true;
  Entries.erase(it);
  return false;
}

TKeptPictures::TEntry& TKeptPictures::Keep(const std::string& FileName, const std::string& Key, TEntry Entry) {
  std::string& named = Keys[FileName];
  if (!named.empty() && named != Key) {
    const std::string old = named;
    named = Key;
    if (std::none_of(Keys.begin(), Keys.end(), [&](const auto& k) { return k.second == old; })) Entries.erase(old);
  }
  named = Key;
  return Entries[Key] = std::move(Entry);
}

std::optional<TKeptPictures::TEntry> TKeptPictures::Load(const std::string& FileName, const TDecoder& Decode) const {
  TEntry e;
  if (FileName.find('\0') != std::string::npos) {
    // Not a name of any file: kept as a picture that cannot be decoded, with the reason.
    e.Problem = InvalidFileNameText;
    e.Checked = true;
    return e;
  }
  std::vector<uint8_t> bytes;
  int64_t start = 0;
  bool whole = false, read = false;
  try {
    whole = ReadStamped(FileName, e.Stamp, bytes, start);
    read = true;
  } catch (const std::exception& x) {
    // Unreadable: kept as a file that cannot be decoded, until it changes.
    e.Problem = x.what();
  }
  if (!e.Stamp.Exists()) return std::nullopt;
  if (whole) e.Digest = DigestOf(bytes.data(), bytes.size());
  TMemoryStream stream(std::move(bytes));
  if (whole) e.Graphic = SameBytes(stream.Data, e.Digest);
  if (read && !e.Graphic) {
    try {
      e.Graphic = Decode(stream);
      if (!e.Graphic) e.Problem = NoPictureText;
    } catch (const std::exception& x) {
      // Not decodable: drawn as nothing; the caller decides what to tell the user.
      e.Graphic.reset();
      e.Problem = x.what();
    }
  }
  // The picture knows the file version it was decoded from (a decoding shared with a file of the
  // same bytes knows that file's).
  if (whole && e.Graphic && !e.Graphic->Source.Known())
    e.Graphic->Source = {e.Stamp.Device,   e.Stamp.Inode, e.Stamp.Size,
                         e.Stamp.Modified, e.Stamp.Changed, e.Digest, Settled(e.Stamp, start)};
  if (!whole)
    e.Stamp = TFileStamp{};  // changed while it was read: decoded again next time
  else if (Settled(e.Stamp, start))
    e.Checked = true;
  else
    e.Bytes = std::move(stream.Data);
  return e;
}

std::shared_ptr<TGraphic> TKeptPictures::SameBytes(const std::vector<uint8_t>& Bytes, uint64_t Digest) const {
  for (const auto& [key, entry] : Entries) {
    // Only a decoding of the whole picture serves every name: one kept smaller was sized for the
    // rectangles of its own file's names.
    if (!entry.Graphic || entry.Graphic->KeptSmaller() || entry.Digest != Digest ||
        entry.Stamp.Size != int64_t(Bytes.size()))
      continue;
    if (!entry.Checked) {
      if (entry.Bytes == Bytes) return entry.Graphic;
      continue;
    }
    // The digest is no proof: the bytes are compared with a name's file, unchanged since it was read.
    for (const auto& [name, named] : Keys) {
      if (named != key || !(TFileStamp::Of(name) == entry.Stamp)) continue;
      try {
        if (ReadWholeFile(name) == Bytes) return entry.Graphic;
      } catch (const std::exception&) {}
      break;
    }
  }
  return nullptr;
}

TGraphic* TKeptPictures::Get(const std::string& FileName, const TDecoder& Decode) {
  const std::string key = KeyOf(FileName);
  if (KeptUnchanged(FileName, key)) {
    Keys[FileName] = key;
    return Entries.find(key)->second.Graphic.get();
  }
  std::optional<TEntry> e = Load(FileName, Decode);
  if (!e) return nullptr;
  // Kept under the key of the version read (the file may have changed since the key was taken).
  return Keep(FileName, e->Stamp.Exists() ? KeyOfStamp(e->Stamp, FileName) : key, std::move(*e)).Graphic.get();
}

void TKeptPictures::DecodeAhead(std::vector<TAhead> Files) {
  std::vector<TAhead> todo, twins;
  std::vector<std::string> keys;
  std::vector<int64_t> sizes;
  std::vector<std::optional<std::vector<uint8_t>>> read;  // of the listed files, read when compared
  auto bytesOf = [](const std::string& FileName) {
    try {
      return ReadWholeFile(FileName);
    } catch (const std::exception&) {
      return std::vector<uint8_t>();
    }
  };
  for (TAhead& f : Files) {
    const TFileStamp stamp = TFileStamp::Of(f.FileName);
    std::string key = KeyOfStamp(stamp, f.FileName);
    bool listed = false, twin = false;
    std::optional<std::vector<uint8_t>> mine;
    for (size_t i = 0; i < todo.size() && !listed && !twin; ++i) {
      if (todo[i].Store != f.Store) continue;
      listed = keys[i] == key;
      // A file of the bytes of one listed already shares its decoding once that is kept.
      if (!listed && stamp.Exists() && sizes[i] == stamp.Size) {
        if (!read[i]) read[i] = bytesOf(todo[i].FileName);
        if (!mine) mine = bytesOf(f.FileName);
        twin = !mine->empty() && *mine == *read[i];
      }
    }
    if (twin) {
      twins.push_back(std::move(f));
    } else if (!listed && !f.Store->KeptUnchanged(f.FileName, key)) {
      sizes.push_back(stamp.Size);
      read.push_back(std::move(mine));
      todo.push_back(std::move(f));
      keys.push_back(std::move(key));
    }
  }
  // One file gains nothing from a second thread: Get decodes it when it is asked for.
  if (todo.size() < 2) return;
  std::vector<std::optional<TEntry>> done(todo.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next++) < todo.size();) {
      try {
        done[i] = todo[i].Store->Load(todo[i].FileName, todo[i].Decode);
      } catch (...) {
        // Left to Get, which reports it as it always does.
      }
    }
  };
  // Four threads at most, the calling one included: each further thread cost more CPU time than
  // it saved in waiting. The workers are the process's kept threads.
  TWorkerThreads::Shared().RunShared(int(std::min<size_t>(todo.size(), 4)) - 1, work);
  for (size_t i = 0; i < todo.size(); ++i)
    if (done[i])
      todo[i].Store->Keep(todo[i].FileName,
                          done[i]->Stamp.Exists() ? KeyOfStamp(done[i]->Stamp, todo[i].FileName) : keys[i],
                          std::move(*done[i]));
  for (const TAhead& f : twins) f.Store->Get(f.FileName, f.Decode);
}

std::string TKeptPictures::Problem(const std::string& FileName) const {
  const auto it = Entries.find(KeyOf(FileName));
  return it == Entries.end() || it->second.Graphic ? std::string() : it->second.Problem;
}

void TKeptPictures::KeepOnly(const std::vector<std::string>& FileNames) {
  std::vector<std::string> keys;
  for (const std::string& name : FileNames) keys.push_back(KeyOf(name));
  std::erase_if(Entries,
                [&](const auto& item) { return std::find(keys.begin(), keys.end(), item.first) == keys.end(); });
  std::erase_if(Keys, [&](const auto& item) {
    return std::find(FileNames.begin(), FileNames.end(), item.first) == FileNames.end();
  });
}

uint64_t DigestOf(const uint8_t* Data, size_t Size) {
  return uint64_t(std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(Data), Size))) | 1;
}

TFileHolds FileHoldsPicture(const std::string& FileName, const TPictureSource& Source) {
  if (!Source.Known()) return TFileHolds::Unknown;
  const TFileStamp now = TFileStamp::Of(FileName);
  if (!now.Exists() || now.Size != Source.Size) return TFileHolds::Other;
  if (Source.Settled && now.Device == Source.Device && now.Inode == Source.Inode && now.Modified == Source.Modified &&
      now.Changed == Source.Changed)
    return TFileHolds::Picture;
  // Changed times (a copy, a touch), or times that proved nothing when it was read: its bytes.
  try {
    const std::vector<uint8_t> bytes = ReadWholeFile(FileName);
    if (int64_t(bytes.size()) == Source.Size && DigestOf(bytes.data(), bytes.size()) == Source.Digest)
      return TFileHolds::Picture;
  } catch (const std::exception&) {
    // Unreadable: it gives no picture.
  }
  return TFileHolds::Other;
}

TPictureSource WrittenPictureSource(const std::string& FileName, int64_t Size, uint64_t Digest) {
  const TFileStamp s = TFileStamp::Of(FileName);
  if (!s.Exists() || s.Size != Size) return {};
  return {s.Device, s.Inode, s.Size, s.Modified, s.Changed, Digest, false};
}
