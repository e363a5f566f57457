#include "tools/container_stream.h"

#include <algorithm>
#include <cstring>

namespace tool {
namespace {

// The decoder reads ahead less than one buffer of the library; two keep
// any read-ahead that straddles two reads.
constexpr std::size_t kKept = 2 * static_cast<std::size_t>(lzrw1::BufferSize) + 64;

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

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
    const int32_t got = file_.Read(buffer + done, count - done);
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

Decoded DecodeAll(lzrw1::Engine& codec, platform::File& input, const std::string& input_name,
                  lzrw1::Sink& out, const std::string& output_name) {
  RereadSource source(input);
  Decoded decoded;
  uint8_t magic[4];
  const int32_t peeked = source.Read(magic, 4);
  if (peeked == 4) decoded.first_magic = Le32(magic);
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
    if (got == 4 && (Le32(head) == lzrw1::LzrwMagic || Le32(head) == lzrw1::LzhMagic)) {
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

}  // namespace tool
