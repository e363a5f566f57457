#include "lzrw1kh/lzrw1kh_decode.h"

#include <algorithm>
#include <bit>
#include <cstring>

// Every bound the decoder relies on goes through this one check.
#define LZRW1KH_CHECK(condition)   \
  do {                             \
    if (!(condition)) [[unlikely]] \
      return BLOCK_MALFORMED;      \
  } while (0)

namespace lzrw1kh {

uint16_t DecompressBlock(const uint8_t* Source, uint8_t* Dest, uint16_t SourceLength) {
  const uint32_t length = SourceLength;
  LZRW1KH_CHECK(length >= 1);

  // Only this one value means stored: any other flag is decoded as compressed.
  if (Source[0] == FLAG_COPIED) {
    LZRW1KH_CHECK(length - 1 <= BLOCK_SIZE);
    if (length > 1) std::memcpy(Dest, Source + 1, length - 1);
    return static_cast<uint16_t>(length - 1);
  }
  if (length <= 3) return 0;

  uint32_t p = 3;
  uint32_t q = 0;
  uint32_t control = (uint32_t{Source[1]} << 8) | Source[2];  // next item's bit in bit 15
  uint32_t bits = 16;

  while (p < length) {
    // The next control word is fetched only once another item is known to
    // follow, since none stands after the last item.
    if (bits == 0) {
      LZRW1KH_CHECK(length - p >= 3);
      control = (uint32_t{Source[p]} << 8) | Source[p + 1];
      p += 2;
      bits = 16;
    }

    if ((control & 0x8000) == 0) {
      // Take every literal the control word announces in a row at once; the
      // bits after the last item of a block are 0, hence the bound by length.
      const uint32_t count = std::min<uint32_t>(
          {static_cast<uint32_t>(std::countl_zero(static_cast<uint16_t>(control))), bits,
           length - p});
      LZRW1KH_CHECK(count <= BLOCK_SIZE - q);
      if (length - p >= 16 && BLOCK_SIZE - q >= 16) {
        std::memcpy(Dest + q, Source + p, 16);
      } else {
        std::memcpy(Dest + q, Source + p, count);
      }
      p += count;
      q += count;
      bits -= count;
      control = (control << count) & 0xFFFF;
      continue;
    }

    LZRW1KH_CHECK(length - p >= 2);
    const uint32_t b0 = Source[p];
    const uint32_t b1 = Source[p + 1];
    const uint32_t offset = (b0 << 4) | (b1 >> 4);
    if (offset != 0) {
      const uint32_t count = (b1 & 0x0F) + MIN_COPY;
      LZRW1KH_CHECK(offset <= q);
      LZRW1KH_CHECK(count <= BLOCK_SIZE - q);
      uint8_t* out = Dest + q;
      const uint8_t* from = out - offset;
      if (offset >= 8 && BLOCK_SIZE - q >= 24) {
        // Each 8-byte step reads only bytes already final, so this repeats
        // the pattern exactly as the byte-by-byte copy would.
        std::memcpy(out, from, 8);
        std::memcpy(out + 8, from + 8, 8);
        if (count > 16) std::memcpy(out + 16, from + 16, 8);
      } else if (offset == 1) {
        std::memset(out, out[-1], count);
      } else {
        // An overlapping copy must go forward one byte at a time to repeat
        // the last `offset` bytes.
        for (uint32_t i = 0; i < count; ++i) out[i] = from[i];
      }
      p += 2;
      q += count;
    } else {
      LZRW1KH_CHECK(length - p >= 4);
      const uint32_t count = (((b1 & 0x0F) << 8) | Source[p + 2]) + MIN_RUN;
      LZRW1KH_CHECK(count <= BLOCK_SIZE - q);
      std::memset(Dest + q, Source[p + 3], count);
      p += 4;
      q += count;
    }
    control = (control << 1) & 0xFFFF;
    --bits;
  }
  return static_cast<uint16_t>(q);
}

}  // namespace lzrw1kh
