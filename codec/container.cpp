// The container: its header, its messages and the size it can store.
#include "codec/container.h"

#include <algorithm>
#include <limits>
#include <string>

namespace lzrw1 {

[[noreturn]] void Fail(std::string message, ErrorKind kind) {
  throw ELzrw1Exception(std::move(message), kind);
}

// The size of the input as the container stores it; the format holds no more
// than 2^31 - 1 bytes.
int32_t MeasureInput(const std::string& name) {
  const int64_t size = platform::FileSize(name);
  if (size < 0 || size > std::numeric_limits<int32_t>::max())
    Fail(text::CannotObtainSize(name), ErrorKind::Io);
  return static_cast<int32_t>(size);
}

namespace {

// The header of a container whose first count bytes (up to 8) are at header.
ContainerInfo ParseHeader(const uint8_t* header, int32_t count, const std::string& name) {
  if (count < 0) Fail(text::ErrorReading(name), ErrorKind::Io);
  if (count < 4) Fail(text::ErrorReading(name), ErrorKind::Corrupt);
  ContainerInfo info;
  info.Magic = GetLe32(header);
  if (info.Magic != LzrwMagic && info.Magic != LzhMagic) {
    Fail(text::NotCompressed(name), ErrorKind::NotContainer);
  }
  if (count < 8) Fail(text::ErrorReading(name), ErrorKind::Corrupt);
  info.StoredSize = static_cast<int32_t>(GetLe32(header + 4));
  return info;
}

}  // namespace

ContainerInfo ReadContainerInfo(const std::string& InputFile) {
  platform::File file = platform::File::OpenRead(InputFile);
  if (!file.IsOpen()) Fail(text::InputNotFound(InputFile), ErrorKind::Io);
  uint8_t header[8];
  ContainerInfo info = ParseHeader(header, file.Read(header, 8), InputFile);
  info.FileSize = file.Size();
  return info;
}

ContainerInfo ReadContainerInfo(const uint8_t* data, std::size_t size) {
  const auto count = static_cast<int32_t>(std::min<std::size_t>(size, 8));
  ContainerInfo info = ParseHeader(data, count, "input");
  info.FileSize = static_cast<int64_t>(size);
  return info;
}

}  // namespace lzrw1
