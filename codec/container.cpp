// The container: its header, its messages and the size it can store;
// containers one after another, and the survey of a file of them.
#include "codec/container.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "lzrw1kh/lzrw1kh_format.h"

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

namespace {

// The decoder reads ahead less than one buffer of the library; two keep
// any read-ahead that straddles two reads.
constexpr std::size_t kKept = 2 * static_cast<std::size_t>(BufferSize) + 64;

}  // namespace

int32_t RereadSource::Read(uint8_t* buffer, int32_t count) {
  int32_t done = 0;
  if (again_ > 0 && count > 0) {
    const auto take = std::min<std::size_t>(again_, static_cast<std::size_t>(count));
    std::memcpy(buffer, tail_.data() + (tail_.size() - again_), take);
    again_ -= take;
    done = static_cast<int32_t>(take);
  }
  while (done < count) {
    const int32_t got = in_.Read(buffer + done, count - done);
    if (got < 0) return done > 0 ? done : -1;
    if (got == 0) break;
    // Keep the newest bytes; those given again are already in tail_.
    const auto fresh = static_cast<std::size_t>(got);
    if (fresh >= kKept) {
      tail_.assign(buffer + done + got - kKept, buffer + done + got);
    } else {
      if (tail_.size() + fresh > kKept) {
        tail_.erase(tail_.begin(), tail_.begin() + (tail_.size() + fresh - kKept));
      }
      tail_.insert(tail_.end(), buffer + done, buffer + done + got);
    }
    done += got;
    delivered_ += got;
  }
  return done;
}

void RereadSource::Unread(int64_t count) {
  const auto back = static_cast<std::size_t>(std::max<int64_t>(count, 0));
  again_ = std::min(tail_.size(), again_ + back);
}

Decoded DecodeAll(Engine& codec, Source& input, const std::string& input_name, Sink& out,
                  const std::string& output_name) {
  RereadSource source(input);
  Decoded decoded;
  uint8_t magic[4];
  const int32_t peeked = source.Read(magic, 4);
  if (peeked == 4) decoded.first_magic = GetLe32(magic);
  source.Unread(std::max(peeked, 0));
  for (;;) {
    decoded.written += codec.Decompress(source, out, input_name, output_name);
    source.Unread(codec.ReadAhead());
    decoded.read = source.Position();
    ++decoded.containers;
    // What follows: nothing, another container, or trailing garbage.
    uint8_t head[4];
    int32_t got = 0;
    while (got < 4) {
      const int32_t count = source.Read(head + got, 4 - got);
      if (count <= 0) break;
      got += count;
    }
    if (got == 0) break;
    if (got == 4 && (GetLe32(head) == LzrwMagic || GetLe32(head) == LzhMagic)) {
      source.Unread(4);
      continue;
    }
    // Count what is left, so that the user hears how much was ignored.
    uint8_t drain[65536];
    while (source.Read(drain, sizeof drain) > 0) {
    }
    decoded.trailing = source.Position() - decoded.read;
    break;
  }
  return decoded;
}

namespace {

uint32_t GetLe16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | p[1] << 8; }

// Reads at most count bytes at position; the count read, -1 on failure.
int32_t ReadAt(platform::File& file, int64_t position, uint8_t* buffer, int32_t count) {
  if (!file.Seek(position)) return -1;
  int32_t done = 0;
  while (done < count) {
    const int32_t got = file.Read(buffer + done, count - done);
    if (got < 0) return -1;
    if (got == 0) break;
    done += got;
  }
  return done;
}

// The end of the LZRW1/KH container whose payload starts at position, or
// nullopt with the damage said.
std::optional<int64_t> WalkChunks(platform::File& file, int64_t position, int32_t stored,
                                  int64_t file_size, std::string& damage) {
  const int64_t chunks = stored / BlockSize + 1;
  for (int64_t i = 1; i <= chunks; ++i) {
    const std::string which = "chunk " + std::to_string(i) + " of " + std::to_string(chunks);
    uint8_t head[3];
    if (ReadAt(file, position, head, 2) != 2) {
      damage = "ends before " + which;
      return std::nullopt;
    }
    const uint32_t length = GetLe16(head);
    if (length == 0 || length > BlockSize + 1) {
      damage = which + " has the impossible length " + std::to_string(length);
      return std::nullopt;
    }
    if (position + 2 + length > file_size || ReadAt(file, position + 2, head + 2, 1) != 1) {
      damage = "ends inside " + which;
      return std::nullopt;
    }
    position += 2 + length;
    // A stored block tells its decoded size without decoding.
    const int64_t expected = i < chunks ? BlockSize : stored % BlockSize;
    if (head[2] == lzrw1kh::FLAG_COPIED && length - 1 != expected) {
      damage = which + " stores " + std::to_string(length - 1) + " bytes, not " +
               std::to_string(expected);
      return std::nullopt;
    }
  }
  return position;
}

// The end of the LZH container at position: its bit stream tells its end
// only to the decoder.
int64_t DecodedEnd(platform::File& file, int64_t position, const std::string& name) {
  if (!file.Seek(position)) Fail(text::ErrorReading(name), ErrorKind::Io);
  Engine codec;
  FileSource in(file);
  RereadSource source(in);
  NullSink sink;
  codec.Decompress(source, sink, name, platform::NullDevice());
  source.Unread(codec.ReadAhead());
  return position + source.Position();
}

}  // namespace

Survey SurveyContainers(platform::File& file, const std::string& name) {
  Survey survey;
  survey.file_size = file.Size();
  int64_t position = 0;
  for (;;) {
    uint8_t header[8];
    const int32_t count = ReadAt(file, position, header, 8);
    if (count < 0) Fail(text::ErrorReading(name), ErrorKind::Io);
    const bool magic = count >= 4 && (GetLe32(header) == LzrwMagic || GetLe32(header) == LzhMagic);
    if (survey.containers > 0 && (count == 0 || !magic)) {
      survey.trailing = survey.file_size - position;
      return survey;
    }
    // A later container's damage is said with its number.
    const std::string which =
        survey.containers > 0 ? "container " + std::to_string(survey.containers + 1) + ": " : "";
    if (count < 4 && survey.containers == 0) {
      survey.damage = "shorter than its header (" + std::to_string(count) + " bytes)";
      return survey;
    }
    if (!magic) Fail(text::NotCompressed(name), ErrorKind::NotContainer);
    const uint32_t kind = GetLe32(header);
    if (survey.containers == 0) survey.magic = kind;
    if (count < 8) {
      survey.damage = which + "shorter than its header (" + std::to_string(count) + " bytes)";
      return survey;
    }
    const auto stored = static_cast<int32_t>(GetLe32(header + 4));
    if (stored < 0) {
      survey.damage = which + "negative stored size " + std::to_string(stored);
      return survey;
    }
    if (kind == LzhMagic) {
      if (stored > 0 && survey.file_size == position + 8) {
        survey.damage = which + "no payload";
        return survey;
      }
      position = DecodedEnd(file, position, name);
    } else {
      std::string damage;
      const std::optional<int64_t> end =
          WalkChunks(file, position + 8, stored, survey.file_size, damage);
      if (!end) {
        survey.damage = which + damage;
        return survey;
      }
      position = *end;
    }
    survey.stored += stored;
    ++survey.containers;
  }
}

}  // namespace lzrw1
