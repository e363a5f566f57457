// Any bytes through the LZH encoder and back must come out unchanged, with
// the count the encoder hands back equal to the input size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lzh/lzh_decode.h"
#include "lzh/lzh_encode.h"
#include "lzh/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lzh::MemoryReader source(data, size);
  std::vector<uint8_t> stream;
  lzh::VectorWriter stream_writer(stream);
  int32_t count = -1;
  lzh::LzhEncode(count, source, stream_writer);
  if (count != static_cast<int32_t>(size)) std::abort();

  lzh::MemoryReader stream_reader(stream.data(), stream.size());
  std::vector<uint8_t> back;
  lzh::VectorWriter writer(back);
  lzh::LzhDecode(count, stream_reader, writer);
  // An empty input still sends one literal, which a size of 0 never reads.
  if (back.size() != size || (size != 0 && std::memcmp(back.data(), data, size) != 0)) std::abort();
  // The decoder uses every byte and asks for one more.
  if (size != 0 && stream_reader.Calls() != stream.size() + 1) std::abort();
  return 0;
}
