// Containers placed one after another, as every compressor's users expect:
// each decodes in turn to one output, from a file or a stream opened once.
// The library decodes one container per call; this reads on where it stopped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "platform/files/file.h"

namespace tool {

// The input of the decoder, able to give back what the decoder read beyond
// its container, from a pipe as from a file.
class RereadSource final : public lzrw1::Source {
 public:
  explicit RereadSource(platform::File& file) : file_(file) {}
  int32_t Read(uint8_t* buffer, int32_t count) override;
  // The last count bytes delivered are delivered again.
  void Unread(int64_t count);
  // Bytes delivered so far, counting those given back only once.
  int64_t Delivered() const { return delivered_; }
  // Where the next byte delivered stands in the input.
  int64_t Position() const { return delivered_ - static_cast<int64_t>(again_); }

 private:
  platform::File& file_;
  // The bytes last delivered, enough for any read-ahead of the decoder.
  std::vector<uint8_t> tail_;
  std::size_t again_ = 0;  // bytes at the end of tail_ to deliver again
  int64_t delivered_ = 0;
};

class NullSink final : public lzrw1::Sink {
 public:
  int32_t Write(const uint8_t*, int32_t count) override { return count; }
};

struct Decoded {
  int containers = 0;
  uint32_t first_magic = 0;
  int64_t read = 0;      // bytes of the containers
  int64_t written = 0;   // bytes of their outputs
  int64_t trailing = 0;  // bytes after the last one that begin no container (at least 1)
};

// Decodes every container of input into out. Raises the component's failure
// of the container that fails; an input without any container fails as the
// component says.
Decoded DecodeAll(lzrw1::Engine& codec, platform::File& input, const std::string& input_name,
                  lzrw1::Sink& out, const std::string& output_name);

}  // namespace tool
