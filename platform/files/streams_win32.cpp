// Standard input and output on Windows. An inherited pipe has no name to
// reopen it by, so the names given out here are ones no file can have ('<'
// and '>' are not allowed in file names): the file layer opens them as
// duplicates of the standard handles.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/files/signals.h"
#include "platform/files/stdio_names_win32.h"
#include "platform/files/streams.h"
#include "platform/windows/unicode_win32.h"

namespace platform {

namespace {

constexpr DWORD kChunk = 1 << 16;

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return GetConsoleMode(h, &mode) != 0;
}

bool WriteAll(HANDLE to, const char* data, DWORD count) {
  while (count > 0) {
    DWORD n = 0;
    if (!WriteFile(to, data, count, &n, nullptr) || n == 0) return false;
    data += n;
    count -= n;
  }
  return true;
}

// Copies from one handle to another until the end of the first; a pipe whose
// writer has gone is that end.
bool Pump(HANDLE from, HANDLE to) {
  std::vector<char> buffer(kChunk);
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(from, buffer.data(), kChunk, &n, nullptr)) {
      return GetLastError() == ERROR_BROKEN_PIPE;
    }
    if (n == 0) return true;
    if (!WriteAll(to, buffer.data(), n)) return false;
  }
}

// Delete sharing only, so that Ctrl-C can delete the file while it is open
// (it goes once the handle is closed, at the latest when the process ends).
HANDLE OpenTemporary(const std::string& path, DWORD access, DWORD disposition) {
  return CreateFileW(win32::Widen(path).c_str(), access, FILE_SHARE_DELETE, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A console shows UTF-16 text as it is; bytes it would read in its code
// page. An unfinished UTF-8 sequence waits for the rest.
class ConsoleBuffer final : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) { setp(buffer_, buffer_ + kSize); }

 protected:
  int_type overflow(int_type c) override {
    if (!Flush()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  int sync() override { return Flush() ? 0 : -1; }

 private:
  static constexpr int kSize = 4096;

  // The length of text without a sequence cut off at its end.
  static size_t Complete(const char* text, size_t length) {
    for (size_t back = 1; back <= 3 && back <= length; ++back) {
      const auto byte = static_cast<unsigned char>(text[length - back]);
      if ((byte & 0xC0) != 0x80) {
        const size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return needed > back ? length - back : length;
      }
    }
    return length;
  }

  bool Flush() {
    const size_t length = static_cast<size_t>(pptr() - pbase());
    const size_t complete = Complete(pbase(), length);
    const std::wstring wide = win32::Widen(std::string(pbase(), complete));
    bool ok = true;
    for (size_t done = 0; ok && done < wide.size();) {
      DWORD n = 0;
      const DWORD count = static_cast<DWORD>(std::min<size_t>(wide.size() - done, 8192));
      ok = WriteConsoleW(console_, wide.data() + done, count, &n, nullptr) && n > 0;
      done += n;
    }
    std::memmove(buffer_, pbase() + complete, length - complete);
    setp(buffer_, buffer_ + kSize);
    pbump(static_cast<int>(length - complete));
    return ok;
  }

  HANDLE console_;
  char buffer_[kSize];
};

}  // namespace

void UnicodeStandardStreams() {
  const struct {
    DWORD handle;
    std::ostream& stream;
  } streams[] = {{STD_OUTPUT_HANDLE, std::cout}, {STD_ERROR_HANDLE, std::cerr}};
  for (const auto& s : streams) {
    const HANDLE h = GetStdHandle(s.handle);
    if (!IsConsole(h)) continue;
    s.stream.flush();
    // Lives as long as the stream may be used, to the very end.
    s.stream.rdbuf(new ConsoleBuffer(h));
  }
}

StreamKind StandardOutputKind() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return StreamKind::kOther;
  if (IsConsole(out)) return StreamKind::kTerminal;
  switch (GetFileType(out)) {
    case FILE_TYPE_DISK:
      return StreamKind::kFile;
    case FILE_TYPE_PIPE:
    case FILE_TYPE_CHAR:
      return StreamKind::kPipe;
    default:
      return StreamKind::kOther;
  }
}

namespace {
// The identity of a file on a disk: its volume's serial number and its index
// there. FileIdInfo needs no access right, so it works on a standard output
// opened for writing only (the file of >>), where GetFileInformationByHandle
// does not.
bool DiskFileIdentity(HANDLE h, FILE_ID_INFO& info) {
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetFileType(h) == FILE_TYPE_DISK &&
         GetFileInformationByHandleEx(h, FileIdInfo, &info, sizeof info) != 0;
}

// A serial of 0 is one the system could not tell (Wine, for a handle it was
// given by the program's parent): then the index decides alone, which at
// worst refuses an output on another volume.
bool SameFile(const FILE_ID_INFO& a, const FILE_ID_INFO& b) {
  return (a.VolumeSerialNumber == b.VolumeSerialNumber || a.VolumeSerialNumber == 0 ||
          b.VolumeSerialNumber == 0) &&
         std::memcmp(&a.FileId, &b.FileId, sizeof a.FileId) == 0;
}
}  // namespace

bool StandardOutputIsFile(const std::string& path) {
  FILE_ID_INFO out, file;
  if (!DiskFileIdentity(GetStdHandle(STD_OUTPUT_HANDLE), out)) return false;
  // No access asked, every sharing allowed: this only looks at the file.
  const HANDLE h = CreateFileW(win32::Widen(path).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool same = DiskFileIdentity(h, file) && SameFile(out, file);
  CloseHandle(h);
  return same;
}

bool StandardOutputIsStandardInput() {
  FILE_ID_INFO out, in;
  return DiskFileIdentity(GetStdHandle(STD_OUTPUT_HANDLE), out) &&
         DiskFileIdentity(GetStdHandle(STD_INPUT_HANDLE), in) && SameFile(out, in);
}

bool StandardInputIsTerminal() { return IsConsole(GetStdHandle(STD_INPUT_HANDLE)); }

// A file there goes through a spool; the layer has no such opening yet.
bool StandardOutputWrittenInPlace() { return false; }

const char* StandardInputName() { return win32::kStandardInputName; }
const char* StandardOutputName() { return win32::kStandardOutputName; }

std::string CreateTemporaryFile(const std::string& stem) {
  wchar_t folder[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH) return std::string();
  const std::string base = win32::Narrow(std::wstring(folder, n)) + stem + ".";
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string path = base + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string((GetTickCount() + attempt * 7919u) % 1000000u) + ".tmp";
    // Registered before it exists, so Ctrl-C between the two cannot leave it.
    if (!RegisterTemporary(path.c_str())) return std::string();
    const HANDLE h = OpenTemporary(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      // Ctrl-C's clean-up may have passed before the file existed.
      if (!TemporariesSwept()) return path;
      RemoveTemporaryFile(path);
      return std::string();
    }
    const DWORD error = GetLastError();
    UnregisterTemporary(path.c_str());
    if (error != ERROR_FILE_EXISTS) break;
  }
  return std::string();
}

void RemoveTemporaryFile(const std::string& path) {
  DeleteFileW(win32::Widen(path).c_str());
  UnregisterTemporary(path.c_str());
}

bool CopyToStandardOutput(const std::string& path) {
  const HANDLE from = OpenTemporary(path, GENERIC_READ, OPEN_EXISTING);
  if (from == INVALID_HANDLE_VALUE) return false;
  const bool ok = Pump(from, GetStdHandle(STD_OUTPUT_HANDLE));
  CloseHandle(from);
  return ok;
}

bool SyncStandardOutput() {
  return StandardOutputKind() == StreamKind::kFile &&
         FlushFileBuffers(GetStdHandle(STD_OUTPUT_HANDLE)) != 0;
}

}  // namespace platform
