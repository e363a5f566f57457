/*
 * Carries the access and write times and the read-only bit of a disk file from one open handle to
 * another, through one FILE_BASIC_INFO read in Of and one written in GiveTo; if Of finds no such
 * file, known_ stays false and GiveTo reports success without touching its target.
 */
#include <windows.h>

#include "platform/files/attributes.h"

namespace platform {

FileAttributes FileAttributes::Of(const File& file) {
  FileAttributes result;
  if (!file.IsOpen()) return result;
  const auto handle = reinterpret_cast<HANDLE>(file.NativeHandle());
  FILE_BASIC_INFO info{};
  if (GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info) ||
      (info.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return result;
  }
  result.known_ = true;
  // Hidden, system and archive bits are dropped here: 0x21 (read-only and archive) is kept as
  // 0x01, and 0x20 as 0.
  result.attributes_ = info.FileAttributes & FILE_ATTRIBUTE_READONLY;
  result.access_ = info.LastAccessTime.QuadPart;
  result.write_ = info.LastWriteTime.QuadPart;
  return result;
}

bool FileAttributes::GiveTo(File& file) const {
  if (!known_) return true;
  const auto handle = reinterpret_cast<HANDLE>(file.NativeHandle());
  if (GetFileType(handle) != FILE_TYPE_DISK) return true;
  FILE_BASIC_INFO info{};
  info.LastAccessTime.QuadPart = access_;
  info.LastWriteTime.QuadPart = write_;
  // 0 leaves an attribute as it is; FILE_ATTRIBUTE_NORMAL clears the rest.
  info.FileAttributes = attributes_ != 0 ? attributes_ : FILE_ATTRIBUTE_NORMAL;
  // Times and attribute go in one call, so a failure over either makes the result false.
  return SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info) != 0;
}

}  // namespace platform
