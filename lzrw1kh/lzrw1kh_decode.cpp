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

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#define LZRW1KH_DISPATCH 1
#else
#define LZRW1KH_DISPATCH 0
#endif

namespace lzrw1kh {

namespace {

// Room a whole group may need in the fast path: 16 items of up to 4 bytes
// plus a 16-byte literal move in the block; 16 copies of up to 18 bytes plus
// the overshoot of the last move in the output.
constexpr uint32_t kFastSource = 16 * 4 + 16;
constexpr uint32_t kFastDest = 16 * MAX_COPY + 16;

// Copies count (3..18) bytes from offset back, with the meaning of a forward
// byte-by-byte copy. `room` is the space left in Dest from out on; kRoomy
// promises at least 24.
template <bool kRoomy>
[[gnu::always_inline]] inline void CopyItem(uint8_t* out, uint32_t offset, uint32_t count,
                                            uint32_t room) {
  const uint8_t* from = out - offset;
  if (kRoomy) room = 24;
  if (offset >= 8 && room >= 24) {
    // Each 8-byte step reads only bytes already final, so the pattern repeats
    // exactly as it would byte by byte.
    std::memcpy(out, from, 8);
    std::memcpy(out + 8, from + 8, 8);
    std::memcpy(out + 16, from + 16, 8);
  } else if (offset == 1) {
    std::memset(out, out[-1], count);
  } else {
    for (uint32_t i = 0; i < count; ++i) out[i] = from[i];
  }
}

// The decoder's body, compiled once for every processor and, where the
// processor can be asked, once more for those with single instructions to
// count leading zeros and to shift by a count in a register, which the group
// loop does once per copy.
[[gnu::always_inline]] inline uint16_t DecodeBlock(const uint8_t* Source, uint8_t* Dest,
                                                   uint16_t SourceLength) {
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

    if (bits == 16 && length - p >= kFastSource && BLOCK_SIZE - q >= kFastDest) {
      // A whole group with room to spare: all 16 items lie in the block and
      // only their offsets and runs need checking. The literals before each
      // set bit move at once.
      // A marker bit just after the group's 16 bits: counting leading zeros
      // then never runs past the group, and the word equals kGroupDone once
      // every item is done.
      constexpr uint32_t kGroupDone = 0x80000000;
      uint32_t word = (control << 16) | 0x8000;
      for (;;) {
        const auto literals = static_cast<uint32_t>(std::countl_zero(word));
        std::memcpy(Dest + q, Source + p, 16);
        p += literals;
        q += literals;
        word <<= literals;
        if (word == kGroupDone) break;

        const uint32_t b0 = Source[p];
        const uint32_t b1 = Source[p + 1];
        const uint32_t offset = (b0 << 4) | (b1 >> 4);
        word <<= 1;
        if (offset != 0) [[likely]] {
          const uint32_t count = (b1 & 0x0F) + MIN_COPY;
          LZRW1KH_CHECK(offset <= q);
          CopyItem<true>(Dest + q, offset, count, 0);
          p += 2;
          q += count;
        } else {
          const uint32_t count = (((b1 & 0x0F) << 8) | Source[p + 2]) + MIN_RUN;
          LZRW1KH_CHECK(count <= BLOCK_SIZE - q);
          std::memset(Dest + q, Source[p + 3], count);
          p += 4;
          q += count;
          // A run may use up the room the rest of the group counted on.
          if (BLOCK_SIZE - q < kFastDest) break;
        }
        if (word == kGroupDone) break;
      }
      bits = 31 - static_cast<uint32_t>(std::countr_zero(word));
      control = (word & (word - 1)) >> 16;  // without the marker
      continue;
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
      CopyItem<false>(Dest + q, offset, count, BLOCK_SIZE - q);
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

#if LZRW1KH_DISPATCH
[[gnu::target("lzcnt,bmi,bmi2")]] uint16_t DecodeBlockBmi(const uint8_t* Source, uint8_t* Dest,
                                                          uint16_t SourceLength) {
  return DecodeBlock(Source, Dest, SourceLength);
}

bool ProcessorHasBmi() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0x80000001, &a, &b, &c, &d) == 0 || (c & bit_LZCNT) == 0) return false;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  return (b & bit_BMI) != 0 && (b & bit_BMI2) != 0;
}

// Set before main; a call from an earlier initialiser takes the plain body.
const bool has_bmi = ProcessorHasBmi();
#endif

}  // namespace

uint16_t DecompressBlock(const uint8_t* Source, uint8_t* Dest, uint16_t SourceLength) {
#if LZRW1KH_DISPATCH
  if (has_bmi) return DecodeBlockBmi(Source, Dest, SourceLength);
#endif
  return DecodeBlock(Source, Dest, SourceLength);
}

namespace detail {

uint16_t DecompressBlockPlain(const uint8_t* Source, uint8_t* Dest, uint16_t SourceLength) {
  return DecodeBlock(Source, Dest, SourceLength);
}

}  // namespace detail

}  // namespace lzrw1kh
