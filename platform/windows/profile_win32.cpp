// The INI writer on Windows is the system's own.
#include "platform/windows/unicode_win32.h"
// <windows.h> makes our function's name a macro for the A or W call.
#undef WritePrivateProfileString

#include "platform/windows/profile.h"

namespace platform {

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file,
                               std::string* error) {
  const auto fail = [error](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  // An empty key would delete the whole section and an empty section name
  // addresses nothing; neither is a write of one entry.
  if (key.empty()) return fail("the key is empty");
  if (section.empty()) return fail("the section name is empty");
  // The system would write a line end inside an argument as it stands,
  // splitting the entry; a NUL would cut it short.
  for (const std::string* argument : {&section, &key, &value}) {
    if (argument->find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
      return fail("an argument holds a line end or NUL");
  }
  // A name without a folder would be taken from the Windows folder, not the
  // current one.
  const std::wstring wide = win32::Widen(file);
  const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return fail(win32::ErrorText(GetLastError()));
  std::wstring full(n, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (written == 0 || written >= n) return fail(win32::ErrorText(GetLastError()));
  full.resize(written);
  if (!WritePrivateProfileStringW(win32::Widen(section).c_str(), win32::Widen(key).c_str(),
                                  win32::Widen(value).c_str(), full.c_str())) {
    return fail(win32::ErrorText(GetLastError()));
  }
  return true;
}

}  // namespace platform
