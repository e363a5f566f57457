// Any bytes as an LZH stream: the first two bytes pick the size to produce,
// the rest is the stream. Decoding must end with size to size + 59 bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "lzh/lzh_decode.h"
#include "lzh/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const auto wanted = static_cast<int32_t>(data[0] | (data[1] << 8));  // up to 64 KiB
  lzh::MemoryReader reader(data + 2, size - 2);
  std::vector<uint8_t> out;
  lzh::VectorWriter writer(out);
  lzh::LzhDecode(wanted, reader, writer);
  const size_t expected_min = static_cast<size_t>(wanted);
  const size_t expected_max = wanted > 0 ? expected_min + lzh::MAX_MATCH - 1 : 0;
  if (out.size() < expected_min || out.size() > expected_max) std::abort();
  // Nothing to produce: not a byte is read.
  if (wanted <= 0 && reader.Calls() != 0) std::abort();
  return 0;
}
