// Files as the codec and the installer use them: handles with exclusive access,
// and an output that replaces its target only once it is complete. One
// interface; file_posix.cpp is the Linux side, file_win32.cpp the Windows one.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// An open file. Every open through this layer is exclusive, as a Win32 handle
// with share mode 0: while one File holds a file, another open of it through
// this layer fails, whatever path or hard link names it and whichever process
// asks. Paths go through NativePath. Closed on destruction.
class File {
 public:
  File() = default;
  ~File() { Close(); }
  File(File&& other) noexcept { *this = std::move(other); }
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.handle_;
      write_behind_ = other.write_behind_;
      other.handle_ = kClosed;
      other.write_behind_ = -1;
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file for reading. Returns a closed File when the file
  // is missing, is a folder, cannot be read or is held by another File.
  static File OpenRead(const std::string& path);

  // The program's standard input, read from where it stands: a regular file
  // keeps the offset the program was started at, and what is read here is
  // gone from it for the program too. Not locked, as it is not opened by
  // name. Returns a closed File when there is none or it is a folder.
  static File StandardInput();

  // Creates path for reading and writing, replacing the content of an
  // existing file of that name. Returns a closed File on failure; a file held
  // by another File is then left as it was.
  static File Create(const std::string& path);
  // Creates path as a new file of this process's own, for writing: whatever
  // stands under the name first (a file, or a symbolic link, which is
  // removed and never followed) goes. Returns a closed File when the name
  // cannot be freed, is a folder, or is taken again before the file is made.
  static File CreateOwn(const std::string& path);

  bool IsOpen() const { return handle_ != kClosed; }
  // The descriptor (a HANDLE on Windows), for calls this layer does not make.
  intptr_t NativeHandle() const { return handle_; }

  // Reads up to count bytes at the file position. Returns the count read,
  // fewer than count only at the end of the file, or -1 on failure.
  int32_t Read(void* buffer, int32_t count);

  // Writes count bytes at the file position. Returns the count written, fewer
  // than count when the disk is full, or -1 when nothing could be written.
  int32_t Write(const void* buffer, int32_t count);

  // Moves the file position to offset bytes from the start of the file.
  bool Seek(int64_t offset);

  // Moves the file position by delta bytes, either way. Fails on a pipe.
  bool SeekBy(int64_t delta);

  // The length of the file in bytes, or -1 on failure.
  int64_t Size() const;

  // Makes the written data durable on disk.
  bool Sync();

  // True when path names the file this handle holds (any spelling, any hard
  // link). False when it names nothing or another file.
  bool SameFileAs(const std::string& path) const;

  void Close();

 private:
  static constexpr intptr_t kClosed = -1;
  explicit File(intptr_t handle) : handle_(handle) {}
  friend class ReplacingFile;
  friend int64_t FileSize(const std::string& path);

  intptr_t handle_ = kClosed;
  // Bytes written since the system was last told to start writing them to
  // disk; -1 when the file does not write behind (see ReplacingFile).
  int64_t write_behind_ = -1;
};

// What an output does to a file already under its name: replace it, as
// Win32 CREATE_ALWAYS does, or fail, as CREATE_NEW does.
enum class IfExists { Replace, Fail };

// An output file that appears under its name only when complete. Open creates
// a fresh temporary file beside the target; Commit puts it in the target's
// place in one step, first making it durable where it replaces a file that
// holds data (a new name or an empty file has nothing to lose, as with any
// program that writes a file); anything else (Discard,
// destruction before Commit, a failed Commit) deletes the temporary file. Until Commit the target
// keeps what it held: nothing, or its old content untouched. An existing target is held exclusively
// from Open to Commit, so a target that another File holds (the input of an operation, say) makes
// Open fail.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile() { Discard(); }
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // False when the folder is missing or not writable, the target is a folder
  // or another special file, the target is held by another File, or the
  // target is write-protected: no write permission bit at all (the form the
  // read-only attribute takes here, which stops root too), or, for anyone but
  // root, none that the system grants this process. A character device such
  // as the null device is written directly instead. A replaced file's
  // permission bits (and owner, where the process may set it) pass to the new
  // one. A symbolic link under the name is replaced itself, never written
  // through, unless it leads to a stream (/dev/stdout, a pipe, a device such
  // as the null device), which is written as it stands. With IfExists::Fail
  // any entry under the name, a dangling symbolic link included, makes Open
  // fail, and so does one that appears before Commit.
  bool Open(const std::string& target, IfExists if_exists = IfExists::Replace);

  bool IsOpen() const { return file_.IsOpen(); }
  File& Handle() { return file_; }

  // Renames the data over the target (with IfExists::Fail, only onto a free
  // name), syncing it first when it replaces a file. On failure the temporary
  // file is deleted and the target is left as it was.
  bool Commit();

  // Closes and deletes the temporary file, if any. The target is not touched.
  void Discard();

 private:
  std::string NewTemporaryName() const;
  // Registers temp and runs create() (false and errno on failure, having
  // left nothing) out of reach of a signal's clean-up. 0 or the error.
  template <typename Create>
  int CreateNamed(const std::string& temp, Create create);
  bool NameTemporary();
  bool NameUnnamed(int fd);

  std::string target_;
  std::string folder_;
  std::string base_;      // the target's name, shortened for temporary names
  std::string temp_;      // empty when writing a device directly or unnamed
  bool unnamed_ = false;  // an O_TMPFILE, named only by Commit
  // Standard output written in place at its end: where it began, to take a
  // failed output back; -1 otherwise.
  int64_t in_place_start_ = -1;
  IfExists if_exists_ = IfExists::Replace;
  bool replacing_ = false;  // a file is under the name, so the data is synced
  File file_;
  File guard_;  // the old target, held so nothing else opens it meanwhile
};

// Renames each pair's first file over its second (in one folder: the files
// of a set that must change as a whole), as one step as far as a signal can
// tell: the clean-up a signal starts waits until every one has moved, and
// once it has begun none moves. Each first name leaves the registry of
// temporaries as it moves. False, with the reason, when none could move or
// at the first that fails.
bool RenameTogether(const std::vector<std::pair<std::string, std::string>>& moves);

// The size of the file in bytes, taken through an exclusive open; -1 when it
// cannot be opened or is not a regular file (a device, a FIFO, a folder):
// only a regular file has a size that reading it will bear out.
int64_t FileSize(const std::string& path);

// Reads a small file whole into text: false when it cannot be opened or
// read, or holds more than most bytes (then it is not the file expected).
bool ReadSmallFile(const std::string& path, int32_t most, std::string& text);

// Makes the data of a file on disk durable, and its name in its folder, for
// a program that is about to delete the only other copy. False when it
// cannot be opened or synced.
bool SyncFile(const std::string& path);

// Makes the names in the folder that holds path durable (a file just made or
// renamed there). Linux only; Windows has nothing of the kind to do.
bool SyncFolderOf(const std::string& path);

// Deletes the file. False when it could not be deleted, a write-protected
// file included (no write permission bit at all: the read-only attribute's
// form on Linux, which Windows does not delete either). (Not DeleteFile:
// <windows.h> makes that name a macro.)
bool RemoveFile(const std::string& path);

// Makes the folder and any missing folders above it. True when path is a
// folder at the end, made now or before.
bool MakeFolders(const std::string& path);

// The name of the device that swallows all writes.
const char* NullDevice();

// True when standard error is a terminal, where progress may be drawn.
bool StandardErrorIsTerminal();

// The system's reason for the last failure of an operation of this layer on
// this thread ("Permission denied", "No space left on device", "Is a
// directory", "held by another program"), for a second line under a message
// of our own; empty when there is none. Probes that may fail harmlessly
// (SameFileAs, the existence checks) leave it alone; an open that succeeds
// starts afresh and clears it.
std::string LastErrorReason();
void ClearLastError();

// For the sides of this layer: records the reason of a failure.
void SetLastErrorReason(std::string reason);

// Faults injected for tests: the disk fills up, a read fails. Off by default.
namespace fault {
// Writes store at most `bytes` more bytes in all, then come up short; a
// negative value lifts the limit.
void SetWriteBudget(int64_t bytes);
// Reads deliver at most `bytes` more bytes in all; the read that would go
// beyond fails with -1. A negative value lifts the limit.
void SetReadBudget(int64_t bytes);
// Makes the rename that refuses to replace unavailable, as on file systems
// without it, so the fallback runs.
void SetNoReplaceRenameMissing(bool missing);
// Makes unnamed files (O_TMPFILE) unavailable, as on file systems without
// them, so outputs take a temporary name from the start.
void SetUnnamedFilesMissing(bool missing);
}  // namespace fault

}  // namespace platform
