/*
 * Answers path queries through the wide-character Win32 calls, converting names on the way in and
 * out.
 */
#include <windows.h>

#include "platform/rtl/sysutils.h"
#include "platform/windows/unicode_win32.h"

namespace platform {

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  const DWORD attributes = GetFileAttributesW(win32::Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string ProgramPath() {
  // The call truncates silently when the buffer is short; grow until it fits.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    // A count equal to the buffer size means the path was cut, so only a smaller one is accepted.
    // The buffer doubles from 260 up to 33280, then the search gives up.
    if (n < buffer.size()) return win32::Narrow(buffer.substr(0, n));
    if (buffer.size() >= 32768) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

std::string ExtractFilePath(const std::string& path) {
  // The colon counts too, so "C:setup.ini" gives "C:".
  const auto delimiter = path.find_last_of("/\\:");
  return delimiter == std::string::npos ? std::string() : path.substr(0, delimiter + 1);
}

}  // namespace platform
