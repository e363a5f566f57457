// The INI writer on Windows is the system's own.
#include "platform/windows/unicode_win32.h"
// <windows.h> makes our function's name a macro for the A or W call.
#undef WritePrivateProfileString

#include <cstdint>

#include "platform/windows/profile.h"

namespace platform {

namespace {

// How long a writer waits for another to finish with the same file.
constexpr DWORD kLockPatienceMs = 20000;

// A mutex named after the file's full path in one case, taken while the file
// is written: the system writes each call by reading the whole file and
// writing it back, so two processes at once could lose one's entry.
class ProfileLock {
 public:
  ProfileLock() = default;
  ProfileLock(const ProfileLock&) = delete;
  ProfileLock& operator=(const ProfileLock&) = delete;
  ~ProfileLock() {
    if (mutex_ != nullptr) {
      if (held_) ReleaseMutex(mutex_);
      CloseHandle(mutex_);
    }
  }

  bool Take(std::wstring full_path, std::string& why) {
    CharUpperBuffW(full_path.data(), static_cast<DWORD>(full_path.size()));
    // A mutex name has no room for a long path nor for '\\': a hash of it.
    uint64_t hash = 14695981039346656037ull;
    for (const wchar_t c : full_path) {
      hash = (hash ^ static_cast<uint16_t>(c)) * 1099511628211ull;
    }
    wchar_t name[64];
    wsprintfW(name, L"Local\\lzrw1-profile-%08lx%08lx", static_cast<unsigned long>(hash >> 32),
              static_cast<unsigned long>(hash & 0xffffffffu));
    mutex_ = CreateMutexW(nullptr, FALSE, name);
    if (mutex_ == nullptr) {
      why = "cannot lock it: " + win32::ErrorText(GetLastError());
      return false;
    }
    // A writer that died holding it leaves it abandoned, which is ours then.
    const DWORD waited = WaitForSingleObject(mutex_, kLockPatienceMs);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
      why = "cannot lock it: another program keeps writing it";
      return false;
    }
    held_ = true;
    return true;
  }

 private:
  HANDLE mutex_ = nullptr;
  bool held_ = false;
};

}  // namespace

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file,
                               std::string* error) {
  const auto fail = [error](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  // An empty section name addresses nothing, and names the reader would take
  // for something else could never be found again.
  if (std::string why = ProfileArgumentError(section, key, value); !why.empty()) return fail(why);
  if (TrimProfileBlanks(section).empty()) return fail("the section name is empty");
  // A name without a folder would be taken from the Windows folder, not the
  // current one.
  const std::wstring wide = win32::Widen(file);
  const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return fail(win32::ErrorText(GetLastError()));
  std::wstring full(n, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (written == 0 || written >= n) return fail(win32::ErrorText(GetLastError()));
  full.resize(written);
  ProfileLock lock;
  std::string why;
  if (!lock.Take(full, why)) return fail(why);
  if (!WritePrivateProfileStringW(win32::Widen(section).c_str(), win32::Widen(key).c_str(),
                                  win32::Widen(value).c_str(), full.c_str())) {
    return fail(win32::ErrorText(GetLastError()));
  }
  return true;
}

}  // namespace platform
