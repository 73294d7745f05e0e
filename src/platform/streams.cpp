/*
 * Implements the program's streams and file helpers: a memory stream over an owned vector, a
 * read-only stream over borrowed bytes, and a file stream. The file stream reads files in place
 * but writes a new file through a private temporary beside the target. Creating one resolves
 * links, refuses unsuitable targets and records the mode and owner the result should get; Complete
 * flushes, sets owner and permissions and syncs, then Commit renames the temporary over the
 * target. The destructor commits on a normal scope exit and discards the temporary while unwinding
 * or after a failed write. WriteFileAtomically and CopyFile build on that path; the rest are thin
 * stat, rename and name-string helpers.
 */
#include "platform/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <random>

#include "platform/exceptions.h"

namespace fs = std::filesystem;

// Seeks to the end and back, so the position is unchanged afterward. At position 100 in a 500-byte
// stream, the result is 500 and the position returns to 100.
int64_t TStream::Size() {
  const int64_t pos = Seek(0, soCurrent);
  const int64_t end = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return end;
}

// A short read raises EReadError, and so does a negative count. A count of 0 never reaches Read.
void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count < 0 || (count != 0 && Read(buffer, count) != count)) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count < 0 || (count != 0 && Write(buffer, count) != count)) throw EWriteError("Stream write error");
}

// A count of 0 means the whole source from its start. Data moves through one buffer of at most 64
// KiB, so 150000 bytes go as 65536, 65536 and 18928. A source that runs short raises EReadError
// from ReadBuffer.
int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  std::vector<uint8_t> buffer(size_t(std::min<int64_t>(count, 1 << 16)));
  int64_t left = count;
  while (left > 0) {
    const int64_t n = std::min<int64_t>(left, int64_t(buffer.size()));
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

// ---- TMemoryStream

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // Reading at or past the end gives 0 rather than an error, since Seek may leave Pos beyond the
  // data.
  if (count <= 0 || Pos >= int64_t(Data.size())) return 0;
  const int64_t n = std::min<int64_t>(count, int64_t(Data.size()) - Pos);
  std::memcpy(buffer, Data.data() + Pos, size_t(n));
  Pos += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t end = Pos + count;
  if (end > int64_t(Data.size())) {
    // Capacity at least doubles when it grows, which keeps many small writes cheap. A write after
    // a seek past the end zero-fills the gap through resize.
    if (end > int64_t(Data.capacity())) Data.reserve(size_t(std::max<int64_t>(end, int64_t(Data.capacity()) * 2)));
    Data.resize(size_t(end));
  }
  std::memcpy(Data.data() + Pos, buffer, size_t(count));
  Pos = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t p = origin == soBeginning ? offset : origin == soCurrent ? Pos + offset : int64_t(Data.size()) + offset;
  // A position below zero becomes 0. A position past the end is kept for a later Write.
  Pos = std::max<int64_t>(0, p);
  return Pos;
}

void TMemoryStream::SetSize(int64_t newSize) {
  Data.resize(size_t(std::max<int64_t>(0, newSize)));
  Pos = std::min<int64_t>(Pos, int64_t(Data.size()));
}

void TMemoryStream::LoadFromStream(TStream& source) {
  source.SetPosition(0);
  const int64_t n = source.Size();
  Data.resize(size_t(n));
  source.ReadBuffer(Data.data(), n);
  Pos = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  Data = ReadWholeFile(fileName);
  Pos = 0;
}

void TMemoryStream::SaveToFile(const std::string& fileName) { WriteFileAtomically(fileName, Data.data(), Data.size()); }

// ---- TBytesStream

int64_t TBytesStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || Pos >= Length) return 0;
  const int64_t n = std::min(count, Length - Pos);
  std::memcpy(buffer, Bytes + Pos, size_t(n));
  Pos += n;
  return n;
}

int64_t TBytesStream::Write(const void*, int64_t) { throw EWriteError("Stream write error"); }

int64_t TBytesStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t p = origin == soBeginning ? offset : origin == soCurrent ? Pos + offset : Length + offset;
  Pos = std::max<int64_t>(0, p);
  return Pos;
}

void TBytesStream::SetSize(int64_t) { throw EWriteError("Stream write error"); }

// ---- TFileStream

namespace {
// The longest name one folder entry can have on the file systems the program writes to.
constexpr size_t MaxNameLength = 255;

// The process's file-creation mask, read without changing it (setting it to read it back would
// race with files other threads create).
unsigned CurrentUmask() {
  // Takes the mask from the process status file. Only when no Umask line can be read is the mask
  // set and restored.
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(f);
    if (found) return mask & 0777;
  }
  const mode_t m = umask(022);
  umask(m);
  return unsigned(m);
}

}  // namespace

// Follows a chain of links for at most 40 hops and gives the first name that is not a link. A name
// that does not exist, or a link that cannot be read, is given as it is. A relative target is
// taken from the link's own folder. A result that fills the buffer may be cut, so it counts as
// unreadable.
std::string FileLinkTarget(const std::string& fileName) {
  std::string name = fileName;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    std::vector<char> buffer(size_t(std::max<off_t>(st.st_size, 0)) + 4096);
    const ssize_t n = readlink(name.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || size_t(n) >= buffer.size()) return name;
    std::string target(buffer.data(), size_t(n));
    if (target[0] != '/') target = ExtractFilePath(name) + target;
    name = target;
  }
  return name;
}

// Out of space, over quota and file too large all count as running out of room.
bool IsSpaceError(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

std::string NoSpaceToSaveText(const std::string& fileName) {
  return "There is not enough space on the disk to save " + fileName + ".";
}

namespace {

// Cuts a name to at most max bytes without splitting a UTF-8 sequence.
std::string CutName(const std::string& name, size_t max) {
  if (name.size() <= max) return name;
  size_t n = max;
  while (n > 0 && (uint8_t(name[n]) & 0xC0) == 0x80) --n;
  return name.substr(0, n);
}

std::string DiskFullText(const std::string& fileName) {
  return "Cannot write file \"" + fileName + "\". The disk is full.";
}

// The file that writing fileName replaces: symbolic links followed when follow is set (a relative
// link taken from the link's folder). Refused with EFCreateError: a link that another user made in
// a shared (sticky) folder of a third owner, as the kernel's protected links refuse it; a link to
// a file of another user; anything that is not a regular file (a device, a pipe, a folder).
std::string WritableTarget(const std::string& fileName, bool follow) {
  const std::string refused = "Cannot create file \"" + fileName + "\". ";
  std::string name = fileName;
  bool viaLink = false;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    // A name that does not exist yet is the one to create.
    if (lstat(name.c_str(), &st) != 0) return name;
    if (S_ISLNK(st.st_mode)) {
      if (!follow) return name;
      const std::string folder = ExtractFilePath(name);
      struct stat dir;
      // A link owned by someone other than this user and the sticky folder's owner is refused
      // before it is read.
      if (st.st_uid != geteuid() && stat(folder.empty() ? "." : folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) &&
          dir.st_uid != st.st_uid)
        throw EFCreateError(refused + "It is a link another user made in a shared folder.");
      std::vector<char> buffer(size_t(std::max<off_t>(st.st_size, 0)) + 4096);
      const ssize_t n = readlink(name.c_str(), buffer.data(), buffer.size());
      if (n <= 0 || size_t(n) >= buffer.size()) throw EFCreateError(refused + "The link cannot be read.");
      std::string target(buffer.data(), size_t(n));
      if (target[0] != '/') target = folder + target;
      name = target;
      viaLink = true;
      continue;
    }
    if (!S_ISREG(st.st_mode)) throw EFCreateError(refused + "It is not a regular file.");
    // Another user's file is refused only when reached through a link. A regular file named
    // directly passes whoever owns it.
    if (viaLink && st.st_uid != geteuid()) throw EFCreateError(refused + "It is a link to a file of another user.");
    return name;
  }
  throw EFCreateError(refused + "Too many levels of links.");
}

// Syncs the folder so the rename that replaced the file is also on disk. A folder that cannot be
// opened is skipped.
void SyncFolderOf(const std::string& fileName) {
  const std::string folder = ExtractFilePath(fileName);
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}
}  // namespace

// For example, pid 1234 and number 0x1f give ".~1234-0000001f.tmp".
std::string TempFileSuffix(int pid, unsigned number) {
  char suffix[40];
  std::snprintf(suffix, sizeof suffix, ".~%d-%08x.tmp", pid, number);
  return suffix;
}

std::string TempNameBeside(const std::string& fileName, int pid, unsigned number) {
  const std::string suffix = TempFileSuffix(pid, number);
  // The base name is cut so that it fits, with the suffix, in the 255-byte limit of one folder
  // entry.
  const std::string base = CutName(ExtractFileName(fileName), MaxNameLength - suffix.size());
  return ExtractFilePath(fileName) + base + suffix;
}

TFileStream::TFileStream(const std::string& fileName, unsigned mode) : Name(fileName) {
  // Counts the exceptions already unwinding, so the destructor can tell a normal scope exit from
  // unwinding.
  UncaughtAtOpen = std::uncaught_exceptions();
  // A NUL byte ends a name for the system: the file opened would be another one.
  if (fileName.find('\0') != std::string::npos) throw EFOpenError(InvalidFileNameText);
  if (mode == fmCreate || mode == fmCreateNoFollow) {
    Creating = true;
    // A link is saved through: the file it names is replaced, the link stays.
    Target = WritableTarget(fileName, mode == fmCreate);
    struct stat st;
    // An existing regular target lends its permission bits, owner and group to the new file.
    // Otherwise the mode is 0666 under the process mask, for example 0644 with mask 022.
    if (stat(Target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      FinalMode = unsigned(st.st_mode & 07777);
      OwnerId = int64_t(st.st_uid);
      GroupId = int64_t(st.st_gid);
    } else {
      FinalMode = 0666u & ~CurrentUmask();
    }
    // The temporary file is new (never an existing file or a link planted under its name) and
    // private until it is complete.
    // One generator per thread: a backup may be written beside another file being saved.
    static thread_local std::mt19937 rng{std::random_device{}()};
    int fd = -1;
    // Tries up to 16 random names. O_EXCL with O_NOFOLLOW refuses any existing entry. Only a name
    // clash leads to another try; any other error ends the loop.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
      TempName = TempNameBeside(Target, int(getpid()), unsigned(rng()));
      fd = open(TempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd >= 0) File = fdopen(fd, "w+b");
    // A failed open and a failed fdopen both land here. An opened descriptor is closed and its
    // empty file removed, and errno names the cause.
    if (!File) {
      const int error = errno;
      if (fd >= 0) {
        close(fd);
        unlink(TempName.c_str());
      }
      if (IsSpaceError(error)) throw EDiskFull(DiskFullText(fileName));
      // The file is made in its folder: a folder the user may not write is named as the cause.
      const std::string folder = ExtractFilePath(Target);
      throw EFCreateError("Cannot create file \"" + fileName + "\" in the folder \"" + (folder.empty() ? "." : folder) +
                          "\". " + std::strerror(error));
    }
    return;
  }
  // The low two bits of the mode choose read-only or read-write. Opening an existing file this way
  // never creates one.
  const char* how = (mode & 3) == fmOpenRead ? "rb" : "r+b";
  File = std::fopen(fileName.c_str(), how);
  if (!File) throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
}

TFileStream::~TFileStream() {
  // Returns at once when no file is open and no completed temporary waits to be renamed.
  if (!File && !Completed) return;
  if (Creating) {
    // Closing normally completes the write; unwinding from an exception leaves the target alone.
    if (std::uncaught_exceptions() > UncaughtAtOpen || Failed) {
      Discard();
    } else {
      try {
        // Errors from Commit are swallowed because a destructor may not throw. A caller that must
        // know the outcome calls Commit itself first.
        Commit();
      } catch (...) {}
    }
    return;
  }
  std::fclose(File);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  return int64_t(std::fread(buffer, 1, size_t(count), File));
}

void TFileStream::Fail(int error) {
  // Only the first error is kept, so it is the cause Complete reports.
  if (!Failed) Error = error;
  Failed = true;
  // A new file that ran out of space cannot be completed: the writer stops here.
  if (Creating && IsSpaceError(Error)) throw EDiskFull(DiskFullText(Name));
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const size_t n = std::fwrite(buffer, 1, size_t(count), File);
  // The count actually written is still returned, so WriteBuffer raises EWriteError for a short
  // write that was not a space error.
  if (int64_t(n) != count) Fail(errno);
  return int64_t(n);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  // A seek flushes what is buffered: its failure is a failed write of those bytes.
  if (fseeko(File, offset, whence) != 0) {
    // Only a created stream records a failed seek. A reading stream just gets -1.
    if (Creating) Fail(errno);
    return -1;
  }
  return ftello(File);
}

void TFileStream::SetSize(int64_t newSize) {
  // Flushes buffered data before truncating, so that data is not written back past the new end.
  // The position is pulled back to the new size when it lies beyond it.
  std::fflush(File);
  if (ftruncate(fileno(File), newSize) != 0) throw EWriteError("Stream write error");
  if (Position() > newSize) Seek(newSize, soBeginning);
}

void TFileStream::SetFinalMode(unsigned mode) {
  // An explicit mode drops the copied owner and group, so Complete changes no ownership.
  FinalMode = mode & 07777;
  OwnerId = GroupId = -1;
}

void TFileStream::Complete() {
  // Only a created stream whose file is still open is completed. A second call does nothing.
  if (!Creating || !File) return;
  // Any earlier failure (a write, or the flush inside a seek) leaves its mark on the stream too.
  bool ok = !Failed && std::fflush(File) == 0 && !std::ferror(File);
  int error = Failed ? Error : ok ? 0 : errno;
  if (ok) {
    const int fd = fileno(File);
    // The replaced file's owner where the user may give it (a group the user belongs to), then
    // its permissions; the owner change comes first because it clears set-id bits.
    if (OwnerId >= 0 && GroupId >= 0) {
      struct stat st;
      // Ownership is changed only when it differs. When the user may not give the owner, only the
      // group is tried, and a refusal there is ignored.
      if (fstat(fd, &st) == 0 && (int64_t(st.st_uid) != OwnerId || int64_t(st.st_gid) != GroupId))
        if (fchown(fd, uid_t(OwnerId), gid_t(GroupId)) != 0) (void)fchown(fd, uid_t(-1), gid_t(GroupId));
    }
    // Permissions are set after ownership, then the data is forced to disk before the close.
    ok = fchmod(fd, mode_t(FinalMode)) == 0 && fsync(fd) == 0;
    if (!ok) error = errno;
  }
  // A close failure counts only when nothing failed before it, so the first cause is the one
  // reported.
  if (std::fclose(File) != 0 && ok) {
    ok = false;
    error = errno;
  }
  File = nullptr;
  if (ok) {
    Completed = true;
    return;
  }
  // On any failure the temporary is removed and the target stays as it was.
  std::remove(TempName.c_str());
  if (IsSpaceError(error)) throw EDiskFull(DiskFullText(Name));
  throw EWriteError("Cannot write file \"" + Name + "\". " + std::strerror(error));
}

// Completes the file, then renames it over the target in one step, so the target holds either the
// old file or the whole new one. Completed is cleared first, so neither Discard nor the destructor
// touches the renamed name.
void TFileStream::Commit(bool syncFolder) {
  if (!Creating) return;
  Complete();
  if (!Completed) return;
  Completed = false;
  if (std::rename(TempName.c_str(), Target.c_str()) == 0) {
    if (syncFolder) SyncFolderOf(Target);
    return;
  }
  const int error = errno;
  std::remove(TempName.c_str());
  if (IsSpaceError(error)) throw EDiskFull(DiskFullText(Name));
  throw EWriteError("Cannot write file \"" + Name + "\". " + std::strerror(error));
}

void TFileStream::Discard() {
  if (!Creating) return;
  if (File) std::fclose(File);
  // The temporary is removed while it is open, or completed but not yet renamed. After that the
  // destructor has nothing to do.
  if (File || Completed) std::remove(TempName.c_str());
  File = nullptr;
  Completed = false;
}

// ---- file helpers

void WriteFileAtomically(const std::string& fileName, const void* data, size_t size, int mode, bool followLinks) {
  // With followLinks the file a link names is replaced and the link stays. Otherwise a link at
  // fileName is itself replaced.
  TFileStream f(fileName, followLinks ? fmCreate : fmCreateNoFollow);
  // A negative mode keeps the default taken from the replaced file or the process mask.
  if (mode >= 0) f.SetFinalMode(unsigned(mode));
  try {
    f.WriteBuffer(data, int64_t(size));
  } catch (const EDiskFull&) {
    f.Discard();
    throw;
  } catch (...) {
    f.Discard();
    throw EWriteError("Cannot write file \"" + fileName + "\". The disk may be full.");
  }
  // If Commit raises, the temporary is already gone and the target is unchanged.
  f.Commit();
}

std::vector<uint8_t> ReadWholeFile(const std::string& fileName, int64_t maxSize) {
  TFileStream f(fileName, fmOpenRead);
  const int64_t size = f.Size();
  // The size is checked against maxSize before any memory is reserved.
  if (size < 0 || size > maxSize) throw EReadError("The file \"" + fileName + "\" is too large.");
  std::vector<uint8_t> data(static_cast<size_t>(size));
  f.ReadBuffer(data.data(), size);
  return data;
}

bool FileExists(const std::string& fileName) {
  struct stat st;
  // A name with a NUL byte never counts as existing, since the system would read only its first
  // part. Only regular files count.
  return fileName.find('\0') == std::string::npos && stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool NameInUse(const std::string& fileName) {
  struct stat st;
  // lstat is used, so a dangling link still counts as in use.
  return lstat(fileName.c_str(), &st) == 0;
}

bool DirectoryExists(const std::string& dirName) {
  struct stat st;
  return stat(dirName.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int FileModeOf(const std::string& fileName) {
  struct stat st;
  if (stat(fileName.c_str(), &st) != 0) return -1;
  return int(st.st_mode & 07777);
}

unsigned ModeBeside(const std::string& document) {
  const int mode = FileModeOf(document);
  // An existing document's permission bits without the set-id and sticky bits; otherwise 0666
  // under the process mask.
  return mode >= 0 ? unsigned(mode) & 0777u : 0666u & ~CurrentUmask();
}

TFileIdentity FileIdentityOf(const std::string& fileName) {
  struct stat st;
  TFileIdentity id;
  if (stat(fileName.c_str(), &st) != 0) return id;
  id.Exists = true;
  id.Device = uint64_t(st.st_dev);
  id.Inode = uint64_t(st.st_ino);
  id.Size = int64_t(st.st_size);
  // The modification time in nanoseconds, so two identities differ after a change within the same
  // second.
  id.ModifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
  return id;
}

int FileLinkCount(const std::string& fileName) {
  struct stat st;
  return stat(fileName.c_str(), &st) == 0 ? int(st.st_nlink) : 0;
}

int64_t FileOwnerOf(const std::string& fileName) {
  struct stat st;
  return stat(fileName.c_str(), &st) == 0 ? int64_t(st.st_uid) : -1;
}

int64_t FileSizeOf(const std::string& fileName) {
  struct stat st;
  if (stat(fileName.c_str(), &st) != 0) return -1;
  return int64_t(st.st_size);
}

bool DeleteFile(const std::string& fileName) { return std::remove(fileName.c_str()) == 0; }

bool RenameFile(const std::string& oldName, const std::string& newName) {
  return std::rename(oldName.c_str(), newName.c_str()) == 0;
}

// Only the program's Exception type becomes false with its message. The copy keeps the source's
// permission bits, or the default when stat fails and gives -1.
bool CopyFile(const std::string& source, const std::string& dest, std::string* reason) {
  try {
    const auto data = ReadWholeFile(source);
    WriteFileAtomically(dest, data.data(), data.size(), FileModeOf(source));
    return true;
  } catch (const Exception& e) {
    if (reason) *reason = e.Message;
    return false;
  }
}

// Errors from create_directories are ignored. The result is whether the folder exists afterward.
bool ForceDirectories(const std::string& dirName) {
  std::error_code ec;
  if (DirectoryExists(dirName)) return true;
  fs::create_directories(fs::path(dirName), ec);
  return DirectoryExists(dirName);
}

std::string ExtractFilePath(const std::string& fileName) {
  // The folder part keeps its trailing slash, so folder plus name rebuilds the path. A bare name
  // gives an empty folder.
  const auto p = fileName.find_last_of('/');
  return p == std::string::npos ? std::string() : fileName.substr(0, p + 1);
}

std::string ExtractFileName(const std::string& fileName) {
  const auto p = fileName.find_last_of('/');
  return p == std::string::npos ? fileName : fileName.substr(p + 1);
}

std::string ExtractFileExt(const std::string& fileName) {
  // Looking for the last dot or slash ignores dots in folder names: "a.b/c" has no extension, and
  // "c.tar.gz" gives ".gz".
  const auto p = fileName.find_last_of("./");
  if (p == std::string::npos || fileName[p] != '.') return std::string();
  return fileName.substr(p);
}

std::string ChangeFileExt(const std::string& fileName, const std::string& ext) {
  const auto p = fileName.find_last_of("./");
  // Without an extension, ext is appended. With one, it is replaced, so "x.txt" with ".bak" gives
  // "x.bak".
  if (p == std::string::npos || fileName[p] != '.') return fileName + ext;
  return fileName.substr(0, p) + ext;
}

// Only ASCII letters change. Bytes of other UTF-8 characters stay as they are, so SameText
// compares those letters exactly.
std::string UpperCase(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return r;
}

std::string LowerCase(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return r;
}

bool SameText(const std::string& a, const std::string& b) { return UpperCase(a) == UpperCase(b); }
