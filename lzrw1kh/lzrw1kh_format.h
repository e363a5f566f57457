// The LZRW1/KH block layout, shared by the block encoder and decoder.
//
// A block is a flag byte and a body. A stored body is the data itself; a
// compressed body is groups of a big-endian 16-bit control word (first item in
// bit 15, 0 = literal, 1 = copy or run) and up to 16 items. A control word is
// written only when an item follows it.
#pragma once

#include <cstdint>

namespace lzrw1kh {

inline constexpr uint8_t FLAG_COPIED = 0x80;
inline constexpr uint8_t FLAG_COMPRESSED = 0x40;
inline constexpr uint32_t BLOCK_SIZE = 32768;  // largest input of CompressBlock
// The decoded length DecompressBlock returns for a malformed block; no valid
// block decodes to more than BLOCK_SIZE bytes.
inline constexpr uint16_t BLOCK_MALFORMED = 0xFFFF;

inline constexpr uint32_t ITEMS_PER_GROUP = 16;

// Copy item b0 b1: a 12-bit offset and a 4-bit length code.
inline constexpr uint32_t MAX_OFFSET = 4095;
inline constexpr uint32_t MIN_COPY = 3;
inline constexpr uint32_t MAX_COPY = 18;

// Run item 00 0n nn v: an offset field of 0, a 12-bit count code, the value.
inline constexpr uint32_t MIN_RUN = 16;
inline constexpr uint32_t MAX_RUN_ITEM = MIN_RUN + 0xFFF;  // 4111, what a run item can hold
inline constexpr uint32_t MAX_RUN_CODED = 4095;            // what the encoder puts in one

}  // namespace lzrw1kh
