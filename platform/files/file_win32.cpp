// The Windows side of the file layer: handles opened with share mode 0, so no
// other open of the file succeeds while one is held, whatever name or hard
// link it goes through and whichever process asks.
#include <windows.h>

#include <random>

#include "platform/files/file.h"
#include "platform/windows/unicode_win32.h"

namespace platform {

namespace {

int64_t write_budget = -1;
int64_t read_budget = -1;

HANDLE H(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
intptr_t ToHandle(HANDLE h) { return reinterpret_cast<intptr_t>(h); }

HANDLE OpenExclusive(const std::string& path, DWORD access, DWORD disposition) {
  return CreateFileW(win32::Widen(path).c_str(), access, 0, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool Identity(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileInformationByHandle(h, &info) != 0;
}

std::string RandomSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string suffix;
  for (int i = 0; i < 8; ++i) suffix += kLetters[random() % (sizeof kLetters - 1)];
  return suffix;
}

}  // namespace

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = kClosed;
  }
  return *this;
}

File File::OpenRead(const std::string& path) {
  // A folder cannot be opened without FILE_FLAG_BACKUP_SEMANTICS, so it fails here.
  const HANDLE h = OpenExclusive(path, GENERIC_READ, OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) return File();
  return File(ToHandle(h));
}

File File::Create(const std::string& path) {
  // A file held by another handle makes this fail with a sharing violation,
  // before anything is truncated.
  const HANDLE h = OpenExclusive(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  if (h == INVALID_HANDLE_VALUE) return File();
  return File(ToHandle(h));
}

int32_t File::Read(void* buffer, int32_t count) {
  if (!IsOpen() || count < 0) return -1;
  auto* bytes = static_cast<unsigned char*>(buffer);
  int32_t total = 0;
  while (total < count) {
    DWORD n = 0;
    if (!ReadFile(H(handle_), bytes + total, static_cast<DWORD>(count - total), &n, nullptr)) {
      // A pipe whose writer has gone is the end of the input.
      if (GetLastError() == ERROR_BROKEN_PIPE) break;
      return -1;
    }
    if (n == 0) break;
    total += static_cast<int32_t>(n);
  }
  if (read_budget >= 0) {
    if (total > read_budget) {
      read_budget = 0;
      return -1;
    }
    read_budget -= total;
  }
  return total;
}

int32_t File::Write(const void* buffer, int32_t count) {
  if (!IsOpen() || count < 0) return -1;
  int32_t limit = count;
  if (write_budget >= 0 && write_budget < limit) limit = static_cast<int32_t>(write_budget);
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  int32_t total = 0;
  while (total < limit) {
    DWORD n = 0;
    if (!WriteFile(H(handle_), bytes + total, static_cast<DWORD>(limit - total), &n, nullptr) ||
        n == 0) {
      break;
    }
    total += static_cast<int32_t>(n);
  }
  if (write_budget >= 0) write_budget -= total;
  if (total == 0 && count > 0 && limit == count) return -1;
  return total;
}

bool File::Seek(int64_t offset) {
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  return IsOpen() && offset >= 0 && SetFilePointerEx(H(handle_), distance, nullptr, FILE_BEGIN);
}

int64_t File::Size() const {
  LARGE_INTEGER size;
  if (!IsOpen() || !GetFileSizeEx(H(handle_), &size)) return -1;
  return size.QuadPart;
}

bool File::Sync() { return IsOpen() && FlushFileBuffers(H(handle_)); }

bool File::SameFileAs(const std::string& path) const {
  BY_HANDLE_FILE_INFORMATION mine, theirs;
  if (!IsOpen() || !Identity(H(handle_), mine)) return false;
  // Asking for no access at all is allowed even on a file held with share
  // mode 0, which is just the case this test is for.
  const HANDLE other = CreateFileW(win32::Widen(path).c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  const bool known = Identity(other, theirs);
  CloseHandle(other);
  return known && mine.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber &&
         mine.nFileIndexHigh == theirs.nFileIndexHigh && mine.nFileIndexLow == theirs.nFileIndexLow;
}

void File::Close() {
  if (IsOpen()) CloseHandle(H(handle_));
  handle_ = kClosed;
}

bool ReplacingFile::Open(const std::string& target) {
  Discard();
  const auto open_device = [&] {
    const HANDLE device = OpenExclusive(target, GENERIC_WRITE, OPEN_EXISTING);
    if (device == INVALID_HANDLE_VALUE) return false;
    file_ = File(ToHandle(device));
    target_ = target;
    return true;
  };
  // The null device and its kind are written as they are: a file renamed
  // over them would not be one.
  if (CompareStringOrdinal(win32::Widen(target).c_str(), -1, L"NUL", -1, TRUE) == CSTR_EQUAL)
    return open_device();
  const DWORD attributes = GetFileAttributesW(win32::Widen(target).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A write-protected target stays as it is; Windows refuses to replace it
    // too, but only at the end, after all the work.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
    const HANDLE h = OpenExclusive(target, GENERIC_READ, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) {
      // Held by another handle: refuse. Merely unreadable: replace it unguarded.
      if (GetLastError() == ERROR_SHARING_VIOLATION) return false;
    } else if (GetFileType(h) == FILE_TYPE_CHAR) {
      CloseHandle(h);
      return open_device();
    } else {
      guard_ = File(ToHandle(h));
    }
  }

  const size_t slash = target.find_last_of("\\/:");
  folder_ = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") {
    guard_.Close();
    return false;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = folder_ + "~" + base + "." + RandomSuffix() + ".tmp";
    const HANDLE h = OpenExclusive(temp, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    if (h != INVALID_HANDLE_VALUE) {
      file_ = File(ToHandle(h));
      temp_ = std::move(temp);
      target_ = target;
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  guard_.Close();
  return false;
}

bool ReplacingFile::Commit() {
  if (!file_.IsOpen()) return false;
  if (temp_.empty()) {
    file_.Close();
    return true;
  }
  // The data must be on disk before the name points at it. The guard lets go
  // of the old file only now: a file held open cannot be replaced.
  if (!file_.Sync()) {
    Discard();
    return false;
  }
  file_.Close();
  guard_.Close();
  if (!MoveFileExW(win32::Widen(temp_).c_str(), win32::Widen(target_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Discard();
    return false;
  }
  temp_.clear();
  return true;
}

void ReplacingFile::Discard() {
  file_.Close();
  if (!temp_.empty()) DeleteFileW(win32::Widen(temp_).c_str());
  temp_.clear();
  guard_.Close();
}

int64_t FileSize(const std::string& path) {
  const File file = File::OpenRead(path);
  return file.IsOpen() ? file.Size() : -1;
}

bool RemoveFile(const std::string& path) { return DeleteFileW(win32::Widen(path).c_str()) != 0; }

const char* NullDevice() { return "NUL"; }

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

namespace fault {
void SetWriteBudget(int64_t bytes) { write_budget = bytes; }
void SetReadBudget(int64_t bytes) { read_budget = bytes; }
}  // namespace fault

}  // namespace platform
