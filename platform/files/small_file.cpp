#include <string>

#include "platform/files/file.h"

namespace platform {

bool ReadSmallFile(const std::string& path, int32_t most, std::string& text) {
  File file = File::OpenRead(path);
  if (!file.IsOpen()) return false;
  // One byte more than allowed tells a file that is too large.
  text.assign(static_cast<std::size_t>(most) + 1, '\0');
  const int32_t count = file.Read(text.data(), most + 1);
  if (count < 0 || count > most) return false;
  text.resize(static_cast<std::size_t>(count));
  return true;
}

}  // namespace platform
