// The Linux side of the file layer. Win32 keeps other opens away from a file
// held with share mode 0; here every open through this layer takes a
// non-blocking exclusive flock, which belongs to the open file description and
// to the inode, so a second open fails whatever path or hard link it uses and
// whether it comes from this process or another.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/files/file.h"
#include "platform/files/signals.h"
#include "platform/windows/paths.h"

namespace platform {

namespace {

int64_t write_budget = -1;
int64_t read_budget = -1;
bool no_replace_rename_missing = false;

int Fd(intptr_t handle) { return static_cast<int>(handle); }

// How much a temporary output gathers before its writing to disk is started.
constexpr int64_t kWriteBehindBytes = 8 << 20;

// Records why an operation failed; false, for the caller to return.
bool Failed(int error) {
  SetLastErrorReason(error == EWOULDBLOCK ? "held by another program"
                                          : std::generic_category().message(error));
  return false;
}

bool Failed(const char* reason) {
  SetLastErrorReason(reason);
  return false;
}

// Opens and takes the exclusive lock; -1 when either fails.
int OpenLocked(const std::string& path, int flags, mode_t mode = 0) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  if (fd < 0) return Failed(errno), -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    Failed(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

// Windows will not replace a file with the read-only attribute, not even for
// an administrator. Here that attribute is a file without any write bit; root
// passes every permission check, so for root only that counts, and anyone
// else is also held to what the system grants them (ACLs included).
bool WriteProtected(const std::string& path, const struct stat& st) {
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return ::geteuid() != 0 && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

// Moves the complete temporary file to a name that must still be free.
// renameat2 does it in one step; where the file system lacks it, link then
// unlink: link never replaces an entry, dangling links included.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (!no_replace_rename_missing) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
  }
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

// The new file takes the replaced one's permission bits, and its owner where
// the process may give files away (root). Set-id bits pass only with the
// owner: on a file of ours they would lend our rights to whoever runs it.
bool KeepMode(int fd, const struct stat& old) {
  const int owner_kept = ::fchown(fd, old.st_uid, old.st_gid);
  mode_t mode = old.st_mode & 07777;
  if (owner_kept != 0) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  return ::fchmod(fd, mode) == 0 || Failed(errno);
}

std::string RandomSuffix() {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::string suffix;
  for (int i = 0; i < 8; ++i) suffix += kLetters[random() % (sizeof kLetters - 1)];
  return suffix;
}

}  // namespace

File File::OpenRead(const std::string& path) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is
  // cleared once the file is known and locked.
  const int fd = OpenLocked(NativePath(path), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return File();
  File file(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return Failed(errno), File();
  if (S_ISDIR(st.st_mode)) return Failed(EISDIR), File();
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return Failed(errno), File();
  ClearLastError();
  return file;
}

File File::Create(const std::string& path) {
  // Truncate only once the lock is ours: O_TRUNC would empty a file that
  // another handle holds.
  const int fd = OpenLocked(NativePath(path), O_RDWR | O_CREAT, 0666);
  if (fd < 0) return File();
  File file(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return Failed(errno), File();
  if (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) return Failed(errno), File();
  ClearLastError();
  return file;
}

int32_t File::Read(void* buffer, int32_t count) {
  if (!IsOpen() || count < 0) return Failed(EBADF), -1;
  auto* bytes = static_cast<unsigned char*>(buffer);
  int32_t total = 0;
  while (total < count) {
    const ssize_t n = ::read(Fd(handle_), bytes + total, static_cast<size_t>(count - total));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failed(errno), -1;
    }
    if (n == 0) break;
    total += static_cast<int32_t>(n);
  }
  if (read_budget >= 0) {
    if (total > read_budget) {
      read_budget = 0;
      return Failed(EIO), -1;
    }
    read_budget -= total;
  }
  return total;
}

int32_t File::Write(const void* buffer, int32_t count) {
  if (!IsOpen() || count < 0) return Failed(EBADF), -1;
  int32_t limit = count;
  if (write_budget >= 0 && write_budget < limit) limit = static_cast<int32_t>(write_budget);
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  int32_t total = 0;
  while (total < limit) {
    const ssize_t n = ::write(Fd(handle_), bytes + total, static_cast<size_t>(limit - total));
    if (n < 0) {
      if (errno == EINTR) continue;
      Failed(errno);
      break;
    }
    if (n == 0) {
      Failed(ENOSPC);
      break;
    }
    total += static_cast<int32_t>(n);
  }
  if (write_budget >= 0) write_budget -= total;
  if (write_behind_ >= 0 && total > 0) {
    // The data is synced before Commit renames it; starting the disk on it
    // now, while the rest is still being made, leaves that sync less to do.
    write_behind_ += total;
    if (write_behind_ >= kWriteBehindBytes) {
      ::sync_file_range(Fd(handle_), 0, 0, SYNC_FILE_RANGE_WRITE);
      write_behind_ = 0;
    }
  }
  // The injected budget stands for a full disk.
  if (total < count && limit < count && total == limit) Failed(ENOSPC);
  if (total == 0 && count > 0 && limit == count) return -1;
  return total;
}

bool File::Seek(int64_t offset) {
  if (!IsOpen()) return Failed(EBADF);
  if (offset < 0) return Failed(EINVAL);
  return ::lseek(Fd(handle_), static_cast<off_t>(offset), SEEK_SET) >= 0 || Failed(errno);
}

int64_t File::Size() const {
  struct stat st;
  if (!IsOpen()) return Failed(EBADF), -1;
  if (::fstat(Fd(handle_), &st) != 0) return Failed(errno), -1;
  return static_cast<int64_t>(st.st_size);
}

bool File::Sync() {
  if (!IsOpen()) return Failed(EBADF);
  return ::fsync(Fd(handle_)) == 0 || Failed(errno);
}

bool File::SameFileAs(const std::string& path) const {
  struct stat mine, theirs;
  if (!IsOpen() || ::fstat(Fd(handle_), &mine) != 0) return false;
  if (::stat(NativePath(path).c_str(), &theirs) != 0) return false;
  return mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

void File::Close() {
  if (IsOpen()) ::close(Fd(handle_));
  handle_ = kClosed;
  write_behind_ = -1;
}

bool ReplacingFile::Open(const std::string& target, IfExists if_exists) {
  Discard();
  std::string path = NativePath(target);

  struct stat st;
  bool replacing = false;  // an existing regular file, whose mode passes on
  if (if_exists == IfExists::Fail) {
    // Any entry counts, a link to nowhere or a loop of links included: the
    // name is taken.
    if (::lstat(path.c_str(), &st) == 0) return Failed(EEXIST);
  } else {
    // Replace what a symbolic link points at, not the link itself, as
    // writing through the name would.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      if (char* real = ::realpath(path.c_str(), nullptr)) {
        path = real;
        std::free(real);
      }
    }
    if (::stat(path.c_str(), &st) == 0) {
      if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
        // The null device and its kind, and pipes, are written as they are;
        // renaming a file over them would replace the node.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return Failed(errno);
        file_ = File(fd);
        target_ = path;
        ClearLastError();
        return true;
      }
      if (S_ISDIR(st.st_mode)) return Failed(EISDIR);
      if (!S_ISREG(st.st_mode)) return Failed("not a regular file");
      if (WriteProtected(path, st)) return Failed(EACCES);
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      if (fd >= 0) {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
          Failed(errno);
          ::close(fd);
          return false;
        }
        guard_ = File(fd);
      }
      // A target we may not read can still be replaced; it goes unguarded.
      replacing = true;
    }
  }

  const size_t slash = path.rfind('/');
  folder_ = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") {
    guard_.Close();
    return Failed(EISDIR);
  }
  // Leave room in the name for the dot and the suffix.
  if (base.size() > NAME_MAX - 16) base.resize(NAME_MAX - 16);

  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = folder_ + "/." + base + "." + RandomSuffix();
    const int fd = OpenLocked(temp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      file_ = File(fd);
      // Only data that Commit will sync is worth sending to disk early.
      if (replacing) file_.write_behind_ = 0;
      temp_ = std::move(temp);
      target_ = path;
      if_exists_ = if_exists;
      replacing_ = replacing;
      if (replacing && !KeepMode(fd, st)) {
        Discard();
        return false;
      }
      // A signal's clean-up that has begun may have missed the file.
      if (!RegisterTemporary(temp_.c_str()) && TemporariesSwept()) {
        Discard();
        return Failed(ECANCELED);
      }
      ClearLastError();
      return true;
    }
    if (errno != EEXIST) break;
  }
  guard_.Close();
  return false;
}

bool ReplacingFile::Commit() {
  if (!file_.IsOpen()) return Failed(EBADF);
  if (temp_.empty()) {
    file_.Close();
    return true;
  }
  // The data must be on disk before the name points at it, or a crash could
  // leave an empty file where the old one was. A new name risks no more than
  // the output itself, as it does for any program that writes one.
  if (replacing_ && !file_.Sync()) {
    Discard();
    return false;
  }
  const bool moved = if_exists_ == IfExists::Fail ? RenameNoReplace(temp_, target_)
                                                  : ::rename(temp_.c_str(), target_.c_str()) == 0;
  if (!moved) {
    Failed(errno);
    Discard();
    return false;
  }
  UnregisterTemporary(temp_.c_str());
  temp_.clear();
  const int dir = replacing_ ? ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (dir >= 0) {
    // Some file systems cannot sync a folder; the rename has happened anyway.
    ::fsync(dir);
    ::close(dir);
  }
  file_.Close();
  guard_.Close();
  return true;
}

void ReplacingFile::Discard() {
  file_.Close();
  if (!temp_.empty()) {
    // Deleted before it leaves the registry, so a signal in between cannot
    // leave it behind.
    ::unlink(temp_.c_str());
    UnregisterTemporary(temp_.c_str());
  }
  temp_.clear();
  guard_.Close();
}

int64_t FileSize(const std::string& path) {
  const File file = File::OpenRead(path);
  if (!file.IsOpen()) return -1;
  // A device or a FIFO reports 0 or nothing, and reading it would not end
  // at that size, or at all.
  struct stat st;
  if (::fstat(Fd(file.handle_), &st) != 0) return Failed(errno), -1;
  if (!S_ISREG(st.st_mode)) return Failed("not a regular file"), -1;
  return static_cast<int64_t>(st.st_size);
}

bool SyncFile(const std::string& path) {
  const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Failed(errno);
  const bool synced = ::fsync(fd) == 0 || Failed(errno);
  ::close(fd);
  return synced;
}

bool RemoveFile(const std::string& path) {
  const std::string native = NativePath(path);
  // The read-only attribute's form here: Windows does not delete such a file.
  struct stat st;
  if (::lstat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return Failed(EACCES);
  }
  return ::unlink(native.c_str()) == 0 || Failed(errno);
}

bool MakeFolders(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return Failed(error.value());
  return std::filesystem::is_directory(path, error) || Failed(ENOTDIR);
}

const char* NullDevice() { return "/dev/null"; }

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

namespace fault {
void SetWriteBudget(int64_t bytes) { write_budget = bytes; }
void SetReadBudget(int64_t bytes) { read_budget = bytes; }
void SetNoReplaceRenameMissing(bool missing) { no_replace_rename_missing = missing; }
}  // namespace fault

}  // namespace platform
