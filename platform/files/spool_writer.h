// Writes a spool of a stream into a file made by CreateTemporaryFile. Its
// handle lets the clean-up on a signal (Ctrl-C on Windows, where an open file
// is deleted only when its opener allows it) delete the file while it is
// written.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class SpoolWriter {
 public:
  explicit SpoolWriter(const std::string& path);
  ~SpoolWriter();
  SpoolWriter(const SpoolWriter&) = delete;
  SpoolWriter& operator=(const SpoolWriter&) = delete;

  bool IsOpen() const { return handle_ != kClosed; }
  // False when not all of it was written; the system's reason is kept.
  bool Write(const uint8_t* data, int32_t count);

 private:
  static constexpr intptr_t kClosed = -1;
  intptr_t handle_ = kClosed;
};

}  // namespace platform
