// Linked into each Windows program (cmake/windows.cmake). Before any other
// initialiser runs, the DLL search is restricted to the system folder, so
// user32 and gdi32 (loaded on first use) and whatever the system loads on
// their behalf never come from the program's folder.
#include <windows.h>

#include "platform/windows/system_library_win32.h"

namespace {

__attribute__((constructor(101))) void RestrictDllSearch() {
  using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  const auto restrict_search = platform::win32::SystemProc<SetDefaultDllDirectoriesFunction>(
      GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
  if (restrict_search != nullptr && restrict_search(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  // Windows 7 without KB2533623: at least not the current folder.
  SetDllDirectoryW(L"");
}

}  // namespace
