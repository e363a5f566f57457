/*
 * Writes bytes through a Win32 handle, kept as an integer from constructor to destructor, looping
 * until the whole count is out or a call fails.
 */
#include <windows.h>

#include "platform/files/spool_writer.h"
#include "platform/windows/unicode_win32.h"

namespace platform {

SpoolWriter::SpoolWriter(const std::string& path) {
  // TRUNCATE_EXISTING needs GENERIC_WRITE and fails on a missing file. Until this handle closes,
  // opening the file to read fails.
  const HANDLE handle = CreateFileW(win32::Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                                    nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) handle_ = reinterpret_cast<intptr_t>(handle);
}

SpoolWriter::~SpoolWriter() {
  if (IsOpen()) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool SpoolWriter::Write(const uint8_t* data, int32_t count) {
  while (count > 0) {
    DWORD written = 0;
    // Zero bytes written counts as failure, or the loop could spin forever.
    if (!WriteFile(reinterpret_cast<HANDLE>(handle_), data, static_cast<DWORD>(count), &written,
                   nullptr) ||
        written == 0) {
      return false;
    }
    data += written;
    count -= static_cast<int32_t>(written);
  }
  return true;
}

}  // namespace platform
