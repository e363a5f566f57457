// Any input up to one block: the encoder's block must decode to the input,
// be at most one byte longer, and not depend on the two bytes after it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "lzrw1kh/lzrw1kh_decode.h"
#include "lzrw1kh/lzrw1kh_encode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lzrw1kh;
  if (size > BLOCK_SIZE) size = BLOCK_SIZE;
  const uint16_t length = static_cast<uint16_t>(size);
  // The encoder may read two bytes past the input and write six past it.
  const std::unique_ptr<uint8_t[]> source(new uint8_t[size + 2]);
  if (size > 0) std::memcpy(source.get(), data, size);
  source[size] = 0x00;
  source[size + 1] = 0x00;
  const std::unique_ptr<uint8_t[]> block(new uint8_t[size + 6]);
  const uint16_t coded = CompressBlock(source.get(), block.get(), length);
  if (coded < 1 || coded > size + 1) std::abort();

  // The same input followed by bytes that would extend any comparison.
  source[size] = size > 0 ? data[size - 1] : 0xFF;
  source[size + 1] = 0xFF;
  const std::unique_ptr<uint8_t[]> again(new uint8_t[size + 6]);
  if (CompressBlock(source.get(), again.get(), length) != coded) std::abort();
  if (std::memcmp(block.get(), again.get(), coded) != 0) std::abort();

  const std::unique_ptr<uint8_t[]> exact(new uint8_t[coded]);
  std::memcpy(exact.get(), block.get(), coded);
  const std::unique_ptr<uint8_t[]> out(new uint8_t[BLOCK_SIZE]);
  if (DecompressBlock(exact.get(), out.get(), coded) != length) std::abort();
  if (size > 0 && std::memcmp(out.get(), data, size) != 0) std::abort();
  return 0;
}
