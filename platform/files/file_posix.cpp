// The Linux side of the file layer. Win32 keeps other opens away from a file
// held with share mode 0; here every open through this layer takes a
// non-blocking exclusive flock, which belongs to the open file description and
// to the inode, so a second open fails whatever path or hard link it uses and
// whether it comes from this process or another.
#include <fcntl.h>
#include <poll.h>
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
#include "platform/files/temporary_slots.h"
#include "platform/windows/paths.h"

namespace platform {

namespace {

int64_t write_budget = -1;
int64_t read_budget = -1;
bool no_replace_rename_missing = false;
bool no_unnamed_files = false;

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

// Gives an unnamed file (O_TMPFILE) a name; fails where one is taken.
bool LinkUnnamed(int fd, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  // Without /proc, the descriptor itself (which takes more rights).
  if (errno != ENOENT) return false;
  return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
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

File File::StandardInput() {
  // A duplicate shares the offset with descriptor 0.
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return Failed(errno), File();
  File file(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return Failed(errno), File();
  if (S_ISDIR(st.st_mode)) return Failed(EISDIR), File();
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

File File::CreateOwn(const std::string& path) {
  const std::string native = NativePath(path);
  if (::unlink(native.c_str()) != 0 && errno != ENOENT) return Failed(errno), File();
  const int fd = OpenLocked(native, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (fd < 0) return File();
  ClearLastError();
  return File(fd);
}

int32_t File::Read(void* buffer, int32_t count) {
  if (!IsOpen() || count < 0) return Failed(EBADF), -1;
  auto* bytes = static_cast<unsigned char*>(buffer);
  int32_t total = 0;
  while (total < count) {
    const ssize_t n = ::read(Fd(handle_), bytes + total, static_cast<size_t>(count - total));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Standard input may come in non-blocking from the program's parent:
      // wait for it as for any stream.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        struct pollfd ready = {Fd(handle_), POLLIN, 0};
        if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
      }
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

bool File::SeekBy(int64_t delta) {
  if (!IsOpen()) return Failed(EBADF);
  return ::lseek(Fd(handle_), static_cast<off_t>(delta), SEEK_CUR) >= 0 || Failed(errno);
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

  // Standard output that is a regular file is written where it stands, at
  // its own offset (appended to after >>), as a stream is: renaming a new
  // file over the name would lose what the shell opened, and a spool would
  // need room for all of it elsewhere.
  if (path == "/dev/stdout") {
    struct stat out;
    if (::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode)) {
      const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
      if (fd < 0) return Failed(errno);
      file_ = File(fd);
      target_ = path;
      // Where this output begins: an output that fails is taken back, as a
      // spool never delivered would be, when it was adding to the end.
      const int flags = ::fcntl(fd, F_GETFL);
      const off_t at = (flags >= 0 && (flags & O_APPEND)) ? out.st_size : ::lseek(fd, 0, SEEK_CUR);
      if (at >= out.st_size) in_place_start_ = static_cast<int64_t>(at);
      ClearLastError();
      return true;
    }
  }

  struct stat st;
  bool replacing = false;  // an existing regular file, whose mode passes on
  if (if_exists == IfExists::Fail) {
    // Any entry counts, a link to nowhere or a loop of links included: the
    // name is taken.
    if (::lstat(path.c_str(), &st) == 0) return Failed(EEXIST);
  } else {
    // A symbolic link is replaced, never written through: whoever may make a
    // name in the folder must not choose which file is overwritten. Only a
    // link to a stream (/dev/stdout, /dev/fd/N, a named pipe) is followed,
    // as nothing there is replaced.
    bool exists = ::lstat(path.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
      struct stat to;
      const bool stream =
          ::stat(path.c_str(), &to) == 0 && (S_ISCHR(to.st_mode) || S_ISFIFO(to.st_mode));
      if (stream) {
        st = to;
      } else {
        exists = false;
      }
    }
    if (exists) {
      if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
        // The null device and its kind, and pipes, are written as they are;
        // renaming a file over them would replace the node. What was opened
        // must still be one: a name swapped meanwhile is not written into.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return Failed(errno);
        struct stat opened;
        if (::fstat(fd, &opened) != 0 || !(S_ISCHR(opened.st_mode) || S_ISFIFO(opened.st_mode))) {
          ::close(fd);
          return Failed("not a regular file");
        }
        file_ = File(fd);
        target_ = path;
        ClearLastError();
        return true;
      }
      if (S_ISDIR(st.st_mode)) return Failed(EISDIR);
      if (!S_ISREG(st.st_mode)) return Failed("not a regular file");
      if (WriteProtected(path, st)) return Failed(EACCES);
      const int fd =
          ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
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

  base_ = std::move(base);
  target_ = path;
  if_exists_ = if_exists;
  // Where the file system allows, the output has no name at all until
  // Commit gives it the target's: nothing can leave it behind, not even a
  // kill that no handler sees.
  // Once a signal's clean-up has begun, nothing new is made.
  if (TemporariesSwept()) {
    guard_.Close();
    return Failed(ECANCELED);
  }
  int fd = no_unnamed_files ? -1 : ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd >= 0) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      Failed(errno);
      ::close(fd);
      guard_.Close();
      return false;
    }
    unnamed_ = true;
  } else {
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      std::string temp = NewTemporaryName();
      const int error = CreateNamed(temp, [&] {
        fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                    0666);
        if (fd < 0) return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        // A new file whose lock fails is ours to delete.
        const int lock_error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        fd = -1;
        errno = lock_error;
        return false;
      });
      if (error == 0) {
        temp_ = std::move(temp);
      } else if (error != EEXIST) {
        Failed(error);
        break;
      }
    }
    if (fd < 0) {
      guard_.Close();
      return false;
    }
  }
  file_ = File(fd);
  // An empty file has no data that the sync would keep safe (a spool of
  // standard output, say).
  replacing_ = replacing && st.st_size > 0;
  // Only data that Commit will sync is worth sending to disk early.
  if (replacing_) file_.write_behind_ = 0;
  if (replacing && !KeepMode(fd, st)) {
    Discard();
    return false;
  }
  ClearLastError();
  return true;
}

std::string ReplacingFile::NewTemporaryName() const {
  return folder_ + "/." + base_ + "." + RandomSuffix();
}

template <typename Create>
int ReplacingFile::CreateNamed(const std::string& temp, Create create) {
  // Registered before it exists, and the whole span kept from a signal's
  // clean-up, which waits for it: no signal on any thread can come between
  // the file's creation and its registration.
  const SignalsHeld held;
  const detail::Creation creation;
  if (!creation.Admitted()) return ECANCELED;
  // A full registry (or a path too long for it) only costs the clean-up.
  const bool registered = RegisterTemporary(temp.c_str());
  if (!registered && TemporariesSwept()) return ECANCELED;
  detail::CallTemporaryHook("creating");
  if (create()) return 0;
  const int error = errno;
  if (registered) UnregisterTemporary(temp.c_str());
  return error;
}

bool ReplacingFile::Commit() {
  if (!file_.IsOpen()) return Failed(EBADF);
  const int fd = Fd(file_.handle_);
  file_.handle_ = File::kClosed;
  if (temp_.empty() && !unnamed_) {
    // A device or a pipe written in place.
    in_place_start_ = -1;
    const bool closed = ::close(fd) == 0 || Failed(errno);
    guard_.Close();
    return closed;
  }
  // The data must be on disk before the name points at it, or a crash could
  // leave an empty file where the old one was. A new name risks no more than
  // the output itself, as it does for any program that writes one.
  const bool synced = !replacing_ || ::fsync(fd) == 0 || Failed(errno);
  // A failed close can be the first word of a failed write (a network file
  // system, a quota): it is heard before the name is taken. An unnamed file
  // keeps a second descriptor to be named through.
  int keep = -1;
  bool moved = synced;
  if (moved && unnamed_) {
    keep = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (keep < 0) moved = Failed(errno);
  }
  if (::close(fd) != 0 && moved) moved = Failed(errno);
  if (moved) moved = unnamed_ ? NameUnnamed(keep) : NameTemporary();
  if (keep >= 0) ::close(keep);
  if (!moved) {
    Discard();
    return false;
  }
  if (replacing_) {
    const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      // Some file systems cannot sync a folder; the rename has happened anyway.
      ::fsync(dir);
      ::close(dir);
    }
  }
  unnamed_ = false;
  guard_.Close();
  return true;
}

bool ReplacingFile::NameTemporary() {
  // The rename makes a name (which may be another temporary's): a signal's
  // clean-up waits for it, or it does not happen.
  const SignalsHeld held;
  const detail::Creation creation;
  if (!creation.Admitted()) return Failed(ECANCELED);
  const bool moved = if_exists_ == IfExists::Fail ? RenameNoReplace(temp_, target_)
                                                  : ::rename(temp_.c_str(), target_.c_str()) == 0;
  if (!moved) return Failed(errno);
  UnregisterTemporary(temp_.c_str());
  temp_.clear();
  return true;
}

bool ReplacingFile::NameUnnamed(int fd) {
  // A link never replaces: onto a free name it is the whole commit. Like
  // any creation, it is not begun once a signal's clean-up has, and one
  // under way is waited for.
  if (if_exists_ == IfExists::Fail) {
    const SignalsHeld held;
    const detail::Creation creation;
    if (!creation.Admitted()) return Failed(ECANCELED);
    detail::CallTemporaryHook("creating");
    return LinkUnnamed(fd, target_) || Failed(errno);
  }
  // Replacing takes a temporary name first, then a rename over the target.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = NewTemporaryName();
    const int error = CreateNamed(temp, [&] { return LinkUnnamed(fd, temp); });
    if (error == EEXIST) continue;
    if (error != 0) return Failed(error);
    temp_ = std::move(temp);
    unnamed_ = false;
    if (NameTemporary()) return true;
    const int rename_error = errno;
    Discard();
    return Failed(rename_error);
  }
  return Failed(EEXIST);
}

void ReplacingFile::Discard() {
  if (in_place_start_ >= 0 && file_.IsOpen()) {
    // On a way out that has already failed: what cannot be taken back stays.
    if (::ftruncate(Fd(file_.handle_), static_cast<off_t>(in_place_start_)) == 0) {
      ::lseek(Fd(file_.handle_), static_cast<off_t>(in_place_start_), SEEK_SET);
    }
  }
  in_place_start_ = -1;
  file_.Close();
  if (!temp_.empty()) {
    // Deleted before it leaves the registry, so a signal in between cannot
    // leave it behind.
    ::unlink(temp_.c_str());
    UnregisterTemporary(temp_.c_str());
  }
  temp_.clear();
  unnamed_ = false;
  guard_.Close();
}

bool RenameTogether(const std::vector<std::pair<std::string, std::string>>& moves) {
  const SignalsHeld held;
  const detail::Creation creation;
  if (!creation.Admitted()) return Failed(ECANCELED);
  for (const auto& [from, to] : moves) {
    if (::rename(NativePath(from).c_str(), NativePath(to).c_str()) != 0) return Failed(errno);
    UnregisterTemporary(NativePath(from).c_str());
  }
  return moves.empty() || SyncFolderOf(NativePath(moves.back().second));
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

bool SyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return Failed(errno);
  // Some file systems cannot sync a folder (EINVAL): they keep names another way.
  const bool synced = ::fsync(dir) == 0 || errno == EINVAL || Failed(errno);
  ::close(dir);
  return synced;
}

bool SyncFile(const std::string& path) {
  const std::string native = NativePath(path);
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Failed(errno);
  bool synced = ::fsync(fd) == 0 || Failed(errno);
  ::close(fd);
  // The data is safe only once the name that leads to it is too.
  if (synced) synced = SyncFolderOf(native);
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
void SetUnnamedFilesMissing(bool missing) { no_unnamed_files = missing; }
}  // namespace fault

}  // namespace platform
