#include "tools/attributes.h"

#include "tools/file_loop.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tool {

#ifdef _WIN32

Attributes Attributes::Of(const std::string& path) {
  Attributes result;
  WIN32_FILE_ATTRIBUTE_DATA data;
  const std::wstring wide = file_loop::PathOf(path).wstring();
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return result;
  }
  result.known_ = true;
  result.attributes_ = data.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
  result.access_ = static_cast<long long>(data.ftLastAccessTime.dwHighDateTime) << 32 |
                   data.ftLastAccessTime.dwLowDateTime;
  result.write_ = static_cast<long long>(data.ftLastWriteTime.dwHighDateTime) << 32 |
                  data.ftLastWriteTime.dwLowDateTime;
  return result;
}

bool Attributes::GiveTo(platform::File& file) const {
  if (!known_) return true;
  const auto handle = reinterpret_cast<HANDLE>(file.NativeHandle());
  if (GetFileType(handle) != FILE_TYPE_DISK) return true;
  FILE_BASIC_INFO info{};
  info.LastAccessTime.QuadPart = access_;
  info.LastWriteTime.QuadPart = write_;
  // 0 leaves an attribute as it is; FILE_ATTRIBUTE_NORMAL clears the rest.
  info.FileAttributes = attributes_ != 0 ? attributes_ : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info) != 0;
}

#else

Attributes Attributes::Of(const std::string& path) {
  Attributes result;
  struct stat status;
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return result;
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

bool Attributes::GiveTo(platform::File& file) const {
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

#endif

}  // namespace tool
