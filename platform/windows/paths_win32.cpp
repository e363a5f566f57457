// Windows applies its own path rules ("\", drive letters, names in any case),
// so every path is native as it stands.
#include "platform/windows/paths.h"
#include "platform/windows/unicode_win32.h"

namespace platform {

namespace {
bool windows_paths = false;
}  // namespace

void SetWindowsPaths(bool on) { windows_paths = on; }
bool WindowsPaths() { return windows_paths; }

std::string NativePath(const std::string& path) { return path; }

// "C:\" for a current folder on drive C, "\\server\share\" on a share.
std::string CurrentDriveRoot() {
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return "\\";
  std::wstring cwd(n, L'\0');
  const DWORD got = GetCurrentDirectoryW(n, cwd.data());
  if (got == 0 || got >= n) return "\\";
  cwd.resize(got);
  if (cwd.size() >= 2 && cwd[1] == L':') return win32::Narrow(cwd.substr(0, 2)) + "\\";
  cwd.push_back(L'\\');
  wchar_t root[MAX_PATH + 1];
  if (!GetVolumePathNameW(cwd.c_str(), root, MAX_PATH + 1)) return "\\";
  return win32::Narrow(root);
}

std::string MatchFileName(const std::string& native_path) { return native_path; }

}  // namespace platform
