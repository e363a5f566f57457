/*
 * Empties an existing file and writes blocks to it through a raw system handle, with one
 * implementation for Windows and one for POSIX systems. Neither creates a missing file: the open
 * fails and handle_ stays kClosed. Callers therefore check IsOpen before Write, and the destructor
 * closes only what was opened.
 */
#include "tools/spool_writer.h"

#include "platform/files/file.h"
#include "tools/file_loop.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace tool {

#ifdef _WIN32

SpoolWriter::SpoolWriter(const std::string& path) {
  const HANDLE handle =
      CreateFileW(file_loop::PathOf(path).wstring().c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                  nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) handle_ = reinterpret_cast<intptr_t>(handle);
}

SpoolWriter::~SpoolWriter() {
  if (IsOpen()) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool SpoolWriter::Write(const uint8_t* data, int32_t count) {
  while (count > 0) {
    DWORD written = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(handle_), data, static_cast<DWORD>(count), &written,
                   nullptr) ||
        written == 0) {
      return false;
    }
    data += written;
    count -= static_cast<int32_t>(written);
  }
  return true;
}

#else

SpoolWriter::SpoolWriter(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd >= 0) handle_ = fd;
}

SpoolWriter::~SpoolWriter() {
  if (IsOpen()) ::close(static_cast<int>(handle_));
}

// One call may take only part of the block: if 60 of 100 bytes go out, data moves on by 60 and 40
// remain.
bool SpoolWriter::Write(const uint8_t* data, int32_t count) {
  while (count > 0) {
    const ssize_t written = ::write(static_cast<int>(handle_), data, static_cast<size_t>(count));
    // A signal arrived before anything was written, so the same bytes are tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      platform::SetLastErrorReason(written < 0 ? std::strerror(errno) : "nothing written");
      return false;
    }
    data += written;
    count -= static_cast<int32_t>(written);
  }
  return true;
}

#endif

}  // namespace tool
