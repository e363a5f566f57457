/*
 * Writes bytes through a descriptor held from constructor to destructor; a failed open shows only
 * in IsOpen(), to be checked before Write.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/file.h"
#include "platform/files/spool_writer.h"

namespace platform {

SpoolWriter::SpoolWriter(const std::string& path) {
  // Without O_CREAT a missing file fails to open rather than being made anew.
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd >= 0) handle_ = fd;
}

SpoolWriter::~SpoolWriter() {
  if (IsOpen()) ::close(static_cast<int>(handle_));
}

bool SpoolWriter::Write(const uint8_t* data, int32_t count) {
  while (count > 0) {
    const ssize_t written = ::write(static_cast<int>(handle_), data, static_cast<size_t>(count));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      SetLastErrorReason(written < 0 ? std::strerror(errno) : "nothing written");
      return false;
    }
    data += written;
    // After a short write the loop sends the rest: 4 of 10 bytes written leaves 6.
    count -= static_cast<int32_t>(written);
  }
  return true;
}

}  // namespace platform
