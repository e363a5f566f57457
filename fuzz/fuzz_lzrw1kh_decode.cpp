// Any bytes as one block: the decoder must stay inside the block and inside
// its 32768 bytes of output, report what it produced or that the block is
// malformed, and do so in each of its builds alike.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "lzrw1kh/lzrw1kh_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lzrw1kh;
  if (size > 0xFFFF) return 0;
  // Exact-size heap copies, so the sanitizer sees a read or write one past.
  const std::unique_ptr<uint8_t[]> block(new uint8_t[size == 0 ? 1 : size]);
  if (size > 0) std::memcpy(block.get(), data, size);
  const std::unique_ptr<uint8_t[]> dest(new uint8_t[BLOCK_SIZE]);
  const uint16_t n = DecompressBlock(block.get(), dest.get(), static_cast<uint16_t>(size));
  if (n != BLOCK_MALFORMED && n > BLOCK_SIZE) std::abort();
  if (size == 0 && n != BLOCK_MALFORMED) std::abort();
  // The build for any processor must agree, byte for byte.
  const std::unique_ptr<uint8_t[]> plain(new uint8_t[BLOCK_SIZE]);
  const uint16_t m =
      detail::DecompressBlockPlain(block.get(), plain.get(), static_cast<uint16_t>(size));
  if (m != n) std::abort();
  if (n != BLOCK_MALFORMED && std::memcmp(dest.get(), plain.get(), n) != 0) std::abort();
  return 0;
}
