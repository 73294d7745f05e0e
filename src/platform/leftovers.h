// What runs of the program that were killed leave behind, and its removal at the next start.
//
// A run that ends abnormally (killed, or the machine stopped) cannot remove its own temporary
// files: the folder of its process under the temporary root and, when it was killed during a
// save, the temporary file beside the document. Both carry the id of the process that made them;
// a later run removes those whose process no longer exists. Only names of the program's own
// making are considered, only entries the user owns, and symbolic links are never followed.
#pragma once

#include <string>
#include <vector>

// True when no process with this id exists.
bool ProcessIsGone(int pid);
// The id of the process that wrote a temporary file named name beside documentName (both
// without folder), or 0 when name is no such file.
int TempFileOwner(const std::string& name, const std::string& documentName);
// Removes the temporary files that ended runs left beside documentName; returns how many.
int RemoveStaleTempFilesBeside(const std::string& documentName);
// Removes the temporary files that ended runs left in folder beside any file (one a killed Save As
// to a new name left, whose document never came to be); returns how many.
int RemoveStaleTempFilesIn(const std::string& folder);
// The id of the process whose folder under the temporary root is named name (prefix + PID + '-'
// + letters), or 0 when name is no such folder name.
int ProcessFolderOwner(const std::string& name, const std::string& prefix);
// Removes the process folders in root (prefix + PID + '-' ...) whose process is gone, with
// everything in them; returns how many.
int RemoveStaleProcessFolders(const std::string& root, const std::string& prefix);
// The names of the process folders in root (prefix + PID + '-' ...) of the user's whose process is
// gone, in no particular order.
std::vector<std::string> FoldersOfEndedRuns(const std::string& root, const std::string& prefix);
// The names of the process folders in root (prefix + PID + '-' ...) of the user's, whatever their
// runs, in no particular order.
std::vector<std::string> FoldersOfRuns(const std::string& root, const std::string& prefix);
// Removes a folder of the user's with everything in it (links inside are removed, never
// followed); false when path is no such folder or something stayed. A hold of this run's on it
// ends with it.
bool RemoveOwnFolder(const std::string& path);

// A folder a run holds while it lives: a lock (flock) on the file "Lock" in it, which the kernel
// drops when the process ends, however it ends, and which no restart of the machine keeps. Whether
// the run that made the folder is still going is told by the lock alone, never by its process id
// (ids are given again, after a restart from the start).
enum class TFolderHold {
  Held,    // a running process holds it (this one included)
  Free,    // its lock file is there and nobody holds it: its run has ended
  NoLock,  // no lock file: a folder of an older run, or of a file system without locks
};
TFolderHold FolderHold(const std::string& folder);
// This run holds folder from now until ReleaseFolder, RemoveOwnFolder or its end: false when
// another process holds it. The lock file is made when missing, whole before it takes its name (a
// run that looks meanwhile sees no lock file, never a lock file nobody holds). On a file system
// without locks it is true and no lock file is made. The lock is not passed to programs the run
// starts.
bool HoldFolder(const std::string& folder);
void ReleaseFolder(const std::string& folder);
