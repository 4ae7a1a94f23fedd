// The file-system calls under XPath, XFindFile and XFile. Every path and name
// is Windows-1252 text, converted to UTF-8 only at the system call; every
// failure gives its Windows error number (winerror.h) through *error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// kPFileAppend with kPFileWrite: every write goes to the end of the file,
// also when another process appends to it as well.
enum PFileAccess : int32_t { kPFileRead = 1, kPFileWrite = 2, kPFileAppend = 4 };
enum PFileCreation {
  kPFileOpenOrCreate,  // open, or create empty when missing
  kPFileCreateAlways,  // create, truncating an existing file
  kPFileCreateNew,     // create; fails when the file exists
  // Removes whatever has the name (a link itself, never its target), then
  // creates the file exclusively, so a stale or planted entry is never
  // written through.
  kPFileCreateFresh,
  // Opens an existing file only, so a read never leaves a file behind.
  kPFileOpenExisting,
};
enum PSeekOrigin { kPSeekBegin, kPSeekCurrent, kPSeekEnd };

// A descriptor (closed on exec), or -1. Only a regular file under the name
// itself opens: a symbolic link is refused (kWinErrorCantResolveFilename),
// and a pipe, device or folder with kWinErrorAccessDenied, without waiting
// for the other end of a pipe.
int PFileOpen(const char* path, int32_t access, PFileCreation creation, int32_t* error);
// PFileOpen for a UTF-8 path, as the framework's Qt paths give it.
int PFileOpenUtf8(const char* utf8Path, int32_t access, PFileCreation creation, int32_t* error);
// False when the system reports a failure at close (some file systems
// report quota or I/O errors only there); the descriptor is gone either way.
bool PFileClose(int fd, int32_t* error = nullptr);
// Waits until the file's bytes are on the disk.
bool PFileSync(int fd, int32_t* error);
// Reads up to *count bytes, fewer only at the end of the file; *count gets
// the number read.
bool PFileRead(int fd, void* buffer, uint32_t* count, int32_t* error);
// Writes all bytes.
bool PFileWrite(int fd, const void* bytes, uint32_t count, int32_t* error);
// The new offset, or -1.
int64_t PFileSeek(int fd, int64_t distance, PSeekOrigin origin, int32_t* error);
// The size of the open file, or -1.
int64_t PFileSize(int fd, int32_t* error);

// kPPathFile is a regular file; kPPathOther a pipe, device or socket.
enum PPathKind { kPPathMissing, kPPathFile, kPPathFolder, kPPathLink, kPPathOther };
// By lstat: a symbolic link is kPPathLink and never followed (unless the text
// ends with '/', which makes the system resolve it).
PPathKind PPathClassify(const char* path);
// PPathClassify for a UTF-8 path.
PPathKind PPathClassifyUtf8(const char* utf8Path);
// The folder's absolute path with every symbolic link in it resolved, as
// UTF-8: where a link leads need not be Windows-1252 text. A file opened
// under it without following links then refuses a link only at its own name.
// False when the folder cannot be reached (missing, no permission).
bool PPathRealFolderUtf8(const char* folder, std::string* utf8Path, int32_t* error);
// Whether the two paths name one entry of the file system (the same device
// and inode, by lstat: the folders above may be links, a link under the
// name itself is an entry of its own). False when either is missing, with
// *error 0; *error is the Windows error number when one could not be
// examined otherwise (no permission, an I/O error), which tells nothing.
bool PPathSameEntry(const char* a, const char* b, int32_t* error);
// PPathSameEntry for UTF-8 paths: one a folder's real path gives
// (PPathRealFolderUtf8) need not be Windows-1252 text.
bool PPathSameEntryUtf8(const char* utf8A, const char* utf8B, int32_t* error);
bool PPathMakeFolder(const char* path, int32_t* error);
// Deletes a file, first making it writable like a Windows file whose
// read-only attribute is cleared. A symbolic link goes itself; its target is
// neither changed nor deleted.
bool PPathDeleteFile(const char* path, int32_t* error);
bool PPathRemoveFolder(const char* path, int32_t* error);
// Makes the folder's entries (a rename into it) durable. A file system that
// cannot sync a folder counts as done.
bool PPathSyncFolder(const char* folder, int32_t* error);

// A file written under a temporary name is named kPTemporaryPrefix + name +
// kPTemporarySuffix in the target's folder: no importer or clean-up pattern
// matches it, and a run can tell the leftovers of a killed run by it.
constexpr char kPTemporaryPrefix[] = ".~";
constexpr char kPTemporarySuffix[] = ".tmp";

// Writes bytes as the whole file at a UTF-8 path (any characters): under a
// fresh temporary name beside it, synced, then renamed over the file, so a
// reader finds the old file or the complete new one. On failure the
// temporary file is removed, the old file stays and false is returned.
bool PFileSaveUtf8(const char* utf8Path, const void* bytes, size_t count, int32_t* error);

struct PDirEntry {
  std::string name;       // Windows-1252, as Utf8ToWin1252 converts it
  bool isFolder = false;  // a real folder; a link to one is no folder
  bool readOnly = false;
};
struct PDir;
// Null on failure.
PDir* PDirOpen(const char* folder, int32_t* error);
// False at the end of the folder.
bool PDirNext(PDir* dir, PDirEntry* entry);
void PDirClose(PDir* dir);
