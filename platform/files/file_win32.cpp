// The Windows side of the file layer: handles opened with share mode 0, so no
// other open of the file succeeds while one is held, whatever name or hard
// link it goes through and whichever process asks.
#include <windows.h>

#include <random>

#include "platform/files/file.h"
#include "platform/files/signals.h"
#include "platform/files/stdio_names_win32.h"
#include "platform/files/temporary_slots.h"
#include "platform/windows/unicode_win32.h"

namespace platform {

namespace {

int64_t write_budget = -1;
int64_t read_budget = -1;
bool no_replace_rename_missing = false;

// The reason for a Win32 error code, in the words the Linux side uses where
// the cause is the same, so the tools say the same on both.
std::string ReasonOf(DWORD code) {
  switch (code) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "held by another program";
    case ERROR_ACCESS_DENIED:
      return "Permission denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "No such file or directory";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    case ERROR_WRITE_PROTECT:
      return "Read-only file system";
    case ERROR_DIRECTORY:
      return "Is a directory";
    default:
      return win32::ErrorText(code);
  }
}

// Records why an operation failed; false, for the caller to return.
bool Failed(DWORD code) {
  SetLastErrorReason(ReasonOf(code));
  return false;
}

bool Failed(const char* reason) {
  SetLastErrorReason(reason);
  return false;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(win32::Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A failed open of a folder reports access denied; say what it is.
void FailedOpen(const std::string& path) {
  const DWORD code = GetLastError();
  if (code == ERROR_ACCESS_DENIED && IsFolder(path)) {
    Failed(ERROR_DIRECTORY);
  } else {
    Failed(code);
  }
}

// The standard handles, opened by the names streams.h gives out for them.
HANDLE DuplicateStandard(DWORD which) {
  const HANDLE original = GetStdHandle(which);
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (original == nullptr || original == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return INVALID_HANDLE_VALUE;
  }
  return copy;
}

// Moves the complete temporary file to a name that must still be free.
// Without the one-step move, link then delete: a link never replaces.
bool MoveNoReplace(const std::string& from, const std::string& to) {
  const std::wstring wide_from = win32::Widen(from), wide_to = win32::Widen(to);
  if (!no_replace_rename_missing) {
    return MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
  }
  if (!CreateHardLinkW(wide_to.c_str(), wide_from.c_str(), nullptr)) return false;
  DeleteFileW(wide_from.c_str());
  return true;
}

HANDLE H(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
intptr_t ToHandle(HANDLE h) { return reinterpret_cast<intptr_t>(h); }

HANDLE OpenExclusive(const std::string& path, DWORD access, DWORD disposition) {
  return CreateFileW(win32::Widen(path).c_str(), access, 0, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool Identity(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileInformationByHandle(h, &info) != 0;
}

// The target's name as the temporary's starts with it, cut so that "~", the
// suffix and ".tmp" still fit in a name of 255 UTF-16 units (NTFS) and of 255
// bytes of UTF-8 (the limit of the file systems Wine and some shares put
// under a name), and never inside a surrogate pair.
std::string TemporaryStem(const std::string& base) {
  constexpr size_t kRoom = 255 - (1 + 1 + 8 + 4);
  std::wstring wide = win32::Widen(base);
  std::string stem = base;
  while (wide.size() > kRoom || stem.size() > kRoom) {
    wide.pop_back();
    if (!wide.empty() && IS_HIGH_SURROGATE(wide.back())) wide.pop_back();
    stem = win32::Narrow(wide);
  }
  return stem;
}

std::string RandomSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string suffix;
  for (int i = 0; i < 8; ++i) suffix += kLetters[random() % (sizeof kLetters - 1)];
  return suffix;
}

}  // namespace

File File::OpenRead(const std::string& path) {
  if (path == win32::kStandardInputName) {
    const HANDLE h = DuplicateStandard(STD_INPUT_HANDLE);
    if (h == INVALID_HANDLE_VALUE) return Failed(GetLastError()), File();
    ClearLastError();
    return File(ToHandle(h));
  }
  // A folder cannot be opened without FILE_FLAG_BACKUP_SEMANTICS, so it fails here.
  const HANDLE h = OpenExclusive(path, GENERIC_READ, OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) return FailedOpen(path), File();
  ClearLastError();
  return File(ToHandle(h));
}

// A duplicated handle shares the file pointer with the original.
File File::StandardInput() { return OpenRead(win32::kStandardInputName); }

File File::Create(const std::string& path) {
  // A file held by another handle makes this fail with a sharing violation,
  // before anything is truncated.
  const HANDLE h = OpenExclusive(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  if (h == INVALID_HANDLE_VALUE) return FailedOpen(path), File();
  ClearLastError();
  return File(ToHandle(h));
}

File File::CreateOwn(const std::string& path) {
  // DeleteFile takes a symbolic link itself, never what it points to; a new
  // file takes the default rights of its folder for this user.
  const std::wstring wide = win32::Widen(path);
  if (!DeleteFileW(wide.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
    return FailedOpen(path), File();
  const HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FailedOpen(path), File();
  ClearLastError();
  return File(ToHandle(h));
}

int32_t File::Read(void* buffer, int32_t count) {
  if (!IsOpen() || count < 0) return Failed(ERROR_INVALID_HANDLE), -1;
  auto* bytes = static_cast<unsigned char*>(buffer);
  int32_t total = 0;
  while (total < count) {
    DWORD n = 0;
    if (!ReadFile(H(handle_), bytes + total, static_cast<DWORD>(count - total), &n, nullptr)) {
      // A pipe whose writer has gone is the end of the input.
      const DWORD code = GetLastError();
      if (code == ERROR_BROKEN_PIPE) break;
      return Failed(code), -1;
    }
    if (n == 0) break;
    total += static_cast<int32_t>(n);
  }
  if (read_budget >= 0) {
    if (total > read_budget) {
      read_budget = 0;
      return Failed("Input/output error"), -1;
    }
    read_budget -= total;
  }
  return total;
}

int32_t File::Write(const void* buffer, int32_t count) {
  if (!IsOpen() || count < 0) return Failed(ERROR_INVALID_HANDLE), -1;
  int32_t limit = count;
  if (write_budget >= 0 && write_budget < limit) limit = static_cast<int32_t>(write_budget);
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  int32_t total = 0;
  while (total < limit) {
    DWORD n = 0;
    if (!WriteFile(H(handle_), bytes + total, static_cast<DWORD>(limit - total), &n, nullptr)) {
      Failed(GetLastError());
      break;
    }
    if (n == 0) {
      Failed(ERROR_DISK_FULL);
      break;
    }
    total += static_cast<int32_t>(n);
  }
  if (write_budget >= 0) write_budget -= total;
  if (total < count && limit < count && total == limit) Failed(ERROR_DISK_FULL);
  if (total == 0 && count > 0 && limit == count) return -1;
  return total;
}

bool File::Seek(int64_t offset) {
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  if (!IsOpen()) return Failed(ERROR_INVALID_HANDLE);
  if (offset < 0) return Failed("Invalid argument");
  return SetFilePointerEx(H(handle_), distance, nullptr, FILE_BEGIN) || Failed(GetLastError());
}

bool File::SeekBy(int64_t delta) {
  LARGE_INTEGER distance;
  distance.QuadPart = delta;
  if (!IsOpen()) return Failed(ERROR_INVALID_HANDLE);
  // A pipe or a console has no position to move.
  if (GetFileType(H(handle_)) != FILE_TYPE_DISK) return Failed(ERROR_INVALID_FUNCTION);
  return SetFilePointerEx(H(handle_), distance, nullptr, FILE_CURRENT) || Failed(GetLastError());
}

int64_t File::Size() const {
  LARGE_INTEGER size;
  if (!IsOpen()) return Failed(ERROR_INVALID_HANDLE), -1;
  if (!GetFileSizeEx(H(handle_), &size)) return Failed(GetLastError()), -1;
  return size.QuadPart;
}

bool File::Sync() {
  if (!IsOpen()) return Failed(ERROR_INVALID_HANDLE);
  // A pipe or the console has nothing to flush to disk.
  if (GetFileType(H(handle_)) != FILE_TYPE_DISK) return true;
  return FlushFileBuffers(H(handle_)) || Failed(GetLastError());
}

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

bool ReplacingFile::Open(const std::string& target, IfExists if_exists) {
  Discard();
  const std::wstring wide = win32::Widen(target);
  const auto open_device = [&](HANDLE device) {
    if (device == INVALID_HANDLE_VALUE) return Failed(GetLastError());
    file_ = File(ToHandle(device));
    target_ = target;
    ClearLastError();
    return true;
  };
  if (target == win32::kStandardOutputName)
    return open_device(DuplicateStandard(STD_OUTPUT_HANDLE));
  // The null device and its kind are written as they are: a file renamed
  // over them would not be one.
  if (CompareStringOrdinal(wide.c_str(), -1, L"NUL", -1, TRUE) == CSTR_EQUAL)
    return open_device(OpenExclusive(target, GENERIC_WRITE, OPEN_EXISTING));
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  DWORD kept_attributes = FILE_ATTRIBUTE_NORMAL;
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // Any entry counts: the name is taken.
    if (if_exists == IfExists::Fail) return Failed(ERROR_FILE_EXISTS);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Failed(ERROR_DIRECTORY);
    // A write-protected target stays as it is; Windows refuses to replace it
    // too, but only at the end, after all the work.
    if (attributes & FILE_ATTRIBUTE_READONLY) return Failed(ERROR_ACCESS_DENIED);
    // A symbolic link is held and replaced itself, never followed: MoveFileExW
    // renames over the link, and its target is no business of this output.
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const HANDLE h =
        CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                    link ? FILE_FLAG_OPEN_REPARSE_POINT : FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      // Held by another handle: refuse. Merely unreadable: replace it unguarded.
      if (GetLastError() == ERROR_SHARING_VIOLATION) return Failed(ERROR_SHARING_VIOLATION);
    } else if (!link && GetFileType(h) == FILE_TYPE_CHAR) {
      CloseHandle(h);
      return open_device(OpenExclusive(target, GENERIC_WRITE, OPEN_EXISTING));
    } else {
      guard_ = File(ToHandle(h));
    }
    // The new file takes the old one's hidden, system and archive marks.
    kept_attributes = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (kept_attributes == 0) kept_attributes = FILE_ATTRIBUTE_NORMAL;
  }

  const size_t slash = target.find_last_of("\\/:");
  folder_ = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") {
    guard_.Close();
    return Failed(ERROR_DIRECTORY);
  }
  const std::string stem = TemporaryStem(base);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = folder_ + "~" + stem + "." + RandomSuffix() + ".tmp";
    // Registered before it exists, so Ctrl-C between the two cannot leave it;
    // after Ctrl-C's clean-up has begun, nothing new may be made.
    if (!RegisterTemporary(temp.c_str()) && TemporariesSwept()) {
      Failed(ERROR_OPERATION_ABORTED);
      break;
    }
    detail::CallTemporaryHook("creating");
    // Delete sharing only, so that Ctrl-C can delete it while it is written.
    const HANDLE h = CreateFileW(win32::Widen(temp).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_DELETE, nullptr, CREATE_NEW, kept_attributes, nullptr);
    if (h != INVALID_HANDLE_VALUE && TemporariesSwept()) {
      // The clean-up may have passed before the file existed.
      CloseHandle(h);
      DeleteFileW(win32::Widen(temp).c_str());
      UnregisterTemporary(temp.c_str());
      Failed(ERROR_OPERATION_ABORTED);
      break;
    }
    if (h != INVALID_HANDLE_VALUE) {
      file_ = File(ToHandle(h));
      temp_ = std::move(temp);
      target_ = target;
      if_exists_ = if_exists;
      ClearLastError();
      return true;
    }
    const DWORD code = GetLastError();
    UnregisterTemporary(temp.c_str());
    if (code != ERROR_FILE_EXISTS) {
      Failed(code);
      break;
    }
  }
  guard_.Close();
  return false;
}

bool ReplacingFile::Commit() {
  if (!file_.IsOpen()) return Failed(ERROR_INVALID_HANDLE);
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
  const bool moved = if_exists_ == IfExists::Fail
                         ? MoveNoReplace(temp_, target_)
                         : MoveFileExW(win32::Widen(temp_).c_str(), win32::Widen(target_).c_str(),
                                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!moved) {
    Failed(GetLastError());
    Discard();
    return false;
  }
  UnregisterTemporary(temp_.c_str());
  temp_.clear();
  return true;
}

void ReplacingFile::Discard() {
  file_.Close();
  if (!temp_.empty()) {
    // Deleted before it leaves the registry, so Ctrl-C in between cannot
    // leave it behind.
    DeleteFileW(win32::Widen(temp_).c_str());
    UnregisterTemporary(temp_.c_str());
  }
  temp_.clear();
  guard_.Close();
}

int64_t FileSize(const std::string& path) {
  const File file = File::OpenRead(path);
  if (!file.IsOpen()) return -1;
  // A device or a pipe reports no size that reading it would bear out.
  if (GetFileType(H(file.handle_)) != FILE_TYPE_DISK) return Failed("not a regular file"), -1;
  return file.Size();
}

bool SyncFile(const std::string& path) {
  const HANDLE handle = CreateFileW(win32::Widen(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Failed(GetLastError());
  const bool synced = FlushFileBuffers(handle) != 0 || Failed(GetLastError());
  CloseHandle(handle);
  return synced;
}

// NTFS keeps a file's name with its metadata, which FlushFileBuffers on the
// file has written.
bool SyncFolderOf(const std::string&) { return true; }

bool RenameTogether(const std::vector<std::pair<std::string, std::string>>& moves) {
  if (TemporariesSwept()) return Failed(ERROR_OPERATION_ABORTED);
  for (const auto& [from, to] : moves) {
    if (!MoveFileExW(win32::Widen(from).c_str(), win32::Widen(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return Failed(GetLastError());
    }
    UnregisterTemporary(from.c_str());
  }
  return true;
}

bool RemoveFile(const std::string& path) {
  return DeleteFileW(win32::Widen(path).c_str()) != 0 || Failed(GetLastError());
}

bool MakeFolders(const std::string& path) {
  std::wstring wide = win32::Widen(path);
  while (wide.size() > 1 && (wide.back() == L'\\' || wide.back() == L'/')) wide.pop_back();
  if (wide.empty()) return Failed(ERROR_PATH_NOT_FOUND);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) || Failed(ERROR_ALREADY_EXISTS);
  }
  // The folder above first, up to a drive or the root, which exist.
  const size_t slash = wide.find_last_of(L"\\/");
  if (slash != std::wstring::npos && slash > 0 && wide[slash - 1] != L':' &&
      !MakeFolders(win32::Narrow(wide.substr(0, slash)))) {
    return false;
  }
  if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return Failed(GetLastError());
  }
  return IsFolder(path) || Failed(ERROR_ALREADY_EXISTS);
}

const char* NullDevice() { return "NUL"; }

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

namespace fault {
void SetWriteBudget(int64_t bytes) { write_budget = bytes; }
void SetReadBudget(int64_t bytes) { read_budget = bytes; }
void SetNoReplaceRenameMissing(bool missing) { no_replace_rename_missing = missing; }
void SetUnnamedFilesMissing(bool) {}  // Windows has no such files
}  // namespace fault

}  // namespace platform
