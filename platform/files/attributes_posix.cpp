#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/attributes.h"

namespace platform {

FileAttributes FileAttributes::Of(const File& file) {
  FileAttributes result;
  struct stat status;
  if (!file.IsOpen() || ::fstat(static_cast<int>(file.NativeHandle()), &status) != 0 ||
      !S_ISREG(status.st_mode)) {
    return result;
  }
  result.known_ = true;
  result.mode_ = status.st_mode & 07777;
  result.uid_ = status.st_uid;
  result.gid_ = status.st_gid;
  result.atime_sec_ = status.st_atim.tv_sec;
  result.atime_nsec_ = status.st_atim.tv_nsec;
  result.mtime_sec_ = status.st_mtim.tv_sec;
  result.mtime_nsec_ = status.st_mtim.tv_nsec;
  return result;
}

bool FileAttributes::GiveTo(File& file) const {
  if (!known_) return true;
  const int fd = static_cast<int>(file.NativeHandle());
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return true;
  mode_t mode = mode_;
  // The owner first, as a change of owner clears the set-ID bits. Who may
  // not give the file away still gives it the group where they belong to it;
  // set-ID bits are kept only for the owner and group they were meant for.
  if (status.st_uid != uid_ || status.st_gid != gid_) {
    if (::fchown(fd, uid_, gid_) != 0) {
      mode &= ~static_cast<mode_t>(S_ISUID);
      if (::fchown(fd, static_cast<uid_t>(-1), gid_) != 0) mode &= ~static_cast<mode_t>(S_ISGID);
    }
  }
  if (::fchmod(fd, mode) != 0) return false;
  const timespec times[2] = {{static_cast<time_t>(atime_sec_), static_cast<long>(atime_nsec_)},
                             {static_cast<time_t>(mtime_sec_), static_cast<long>(mtime_nsec_)}};
  ::futimens(fd, times);
  return true;
}

}  // namespace platform
