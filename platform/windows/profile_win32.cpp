// The INI writer on Windows is the system's own.
#include "platform/windows/unicode_win32.h"
// <windows.h> makes our function's name a macro for the A or W call.
#undef WritePrivateProfileString

#include "platform/windows/profile.h"

namespace platform {

namespace {

// How long a writer waits for another to finish with the same file.
constexpr DWORD kLockPatienceMs = 20000;

// A mutex named after the file itself, its volume and file index, taken while
// the file is written: the system writes each call by reading the whole file
// and writing it back, so two processes at once could lose one's entry.
// Every spelling of the file (another drive letter for its folder, a short
// name, "\\?\", a hard link) opens the same file and so finds the same mutex.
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

  bool Take(const BY_HANDLE_FILE_INFORMATION& file, std::string& why) {
    wchar_t name[80];
    wsprintfW(name, L"Local\\lzrw1-profile-%08lx-%08lx%08lx",
              static_cast<unsigned long>(file.dwVolumeSerialNumber),
              static_cast<unsigned long>(file.nFileIndexHigh),
              static_cast<unsigned long>(file.nFileIndexLow));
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

// What the path names, opened (made, empty, when missing) without touching
// its content. Folders and devices ("NUL", "CON") are refused, as the Linux
// writer refuses them: an entry "written" there could never be read back.
bool Identify(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info, bool& created,
              std::string& why) {
  // A device name ("CON", "COM1", "NUL") comes back from GetFullPathNameW
  // as "\\.\NAME"; a console cannot even be opened this way.
  if (path.rfind(L"\\\\.\\", 0) == 0) {
    why = "it is not a file";
    return false;
  }
  const HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_ALWAYS, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    why = win32::ErrorText(GetLastError());
    return false;
  }
  created = GetLastError() != ERROR_ALREADY_EXISTS;
  const bool disk = GetFileType(h) == FILE_TYPE_DISK;
  const bool known = disk && GetFileInformationByHandle(h, &info) != 0;
  const DWORD code = GetLastError();
  CloseHandle(h);
  if (!disk || (known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))) {
    why = "it is not a file";
    return false;
  }
  if (!known) why = win32::ErrorText(code);
  return known;
}

// A file made only to be locked goes again, unless another writer has
// filled it meanwhile.
void RemoveIfEmpty(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) && data.nFileSizeHigh == 0 &&
      data.nFileSizeLow == 0) {
    DeleteFileW(path.c_str());
  }
}

}  // namespace

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file,
                               std::string* error) {
  const auto fail = [error](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (file.empty()) return fail("no file name");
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
  BY_HANDLE_FILE_INFORMATION identity;
  bool created = false;
  std::string why;
  if (!Identify(full, identity, created, why)) return fail(why);
  ProfileLock lock;
  if (!lock.Take(identity, why)) {
    if (created) RemoveIfEmpty(full);
    return fail(why);
  }
  if (!WritePrivateProfileStringW(win32::Widen(section).c_str(), win32::Widen(key).c_str(),
                                  win32::Widen(value).c_str(), full.c_str())) {
    const DWORD code = GetLastError();
    // A file made here only to be locked goes again.
    if (created) RemoveIfEmpty(full);
    return fail(win32::ErrorText(code));
  }
  return true;
}

}  // namespace platform
