#include <windows.h>

#include "platform/windows/unicode_win32.h"
#include "platform/windows/windirs.h"

namespace platform {

namespace {

// Both queries return the length they wrote, or the size they would need
// when the buffer is too small, or 0 on failure; the last two are failures.
std::optional<std::string> Query(UINT(WINAPI* query)(LPWSTR, UINT)) {
  wchar_t buffer[MAX_PATH + 1];
  const UINT n = query(buffer, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return std::nullopt;
  return win32::Narrow(std::wstring(buffer, n));
}

}  // namespace

std::optional<std::string> WindowsDirectory() { return Query(GetWindowsDirectoryW); }

std::optional<std::string> SystemDirectory() { return Query(GetSystemDirectoryW); }

std::optional<std::string> TemporaryDirectory() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
  if (n == 0 || n > MAX_PATH + 1) return std::nullopt;
  std::wstring folder(buffer, n);
  if (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::nullopt;
  return win32::Narrow(folder);
}

}  // namespace platform
