// LZH: an LZSS coder over a 4096-byte ring with an adaptive Huffman back end.
// What encoder and decoder share: the constants of the bit stream, the fixed
// prefix code of match positions, and the unit's exception.
#pragma once

#include <cstdint>
#include <lzrw1_errors.hpp>

namespace lzh {

inline constexpr uint16_t RING_SIZE = 4096;
inline constexpr uint16_t RING_MASK = RING_SIZE - 1;
inline constexpr uint16_t MAX_MATCH = 60;
inline constexpr uint16_t MATCH_THRESHOLD = 2;
inline constexpr uint16_t RING_START = RING_SIZE - MAX_MATCH;                // 4036
inline constexpr uint16_t SYMBOL_COUNT = 256 - MATCH_THRESHOLD + MAX_MATCH;  // 314
inline constexpr uint16_t NODE_COUNT = 2 * SYMBOL_COUNT - 1;                 // 627
inline constexpr uint16_t ROOT_NODE = NODE_COUNT - 1;                        // 626
inline constexpr uint16_t FREQ_LIMIT = 0x8000;
inline constexpr uint16_t NO_NODE = RING_SIZE;

// The ring plus a copy of its first MAX_MATCH - 1 bytes behind it, so that a
// 60-byte key starting anywhere in the ring reads without wrapping.
inline constexpr uint16_t RING_BUFFER_SIZE = RING_SIZE + MAX_MATCH - 1;  // 4155

// Sizes of the seven tables, in the order they are taken from the heap.
inline constexpr uint16_t TREE_LEFT_ENTRIES = RING_SIZE + 1;         // 4097
inline constexpr uint16_t TREE_PARENT_ENTRIES = RING_SIZE + 1;       // 4097
inline constexpr uint16_t TREE_RIGHT_ENTRIES = RING_SIZE + 1 + 256;  // 4353
inline constexpr uint16_t HUFF_FREQ_ENTRIES = NODE_COUNT + 1;        // 628, with the sentinel
inline constexpr uint16_t HUFF_PARENT_ENTRIES = NODE_COUNT + SYMBOL_COUNT;  // 941
inline constexpr uint16_t HUFF_CHILD_ENTRIES = NODE_COUNT;                  // 627

// Every ring index is formed through here, so that no bit sequence a decoder
// meets can reach outside positions 0..RING_SIZE-1.
inline constexpr unsigned RingIndex(unsigned position) { return position & RING_MASK; }

class ElzhException : public lzrw1::Exception {
 public:
  using lzrw1::Exception::Exception;
};

inline constexpr const char* kNoTableMemoryMessage =
    "LZH : Cannot get memory for dictionary tables";
inline constexpr const char* kFreeTablesMessage =
    "LZH : Error freeing memory for dictionary tables";

// A match position's upper six bits h go out as a prefix code of
// PositionCodeLength[h] bits, left-aligned in PositionCode[h]; the lower six
// bits follow as they are. The decode pair is indexed by the next 8 bits of
// the stream.
inline constexpr uint8_t PositionCodeLength[64] = {
    3, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6,  //
    6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7,  //
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,  //
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,  //
};

inline constexpr uint8_t PositionCode[64] = {
    0x00, 0x20, 0x30, 0x40, 0x50, 0x58, 0x60, 0x68, 0x70, 0x78, 0x80, 0x88, 0x90, 0x94, 0x98, 0x9C,
    0xA0, 0xA4, 0xA8, 0xAC, 0xB0, 0xB4, 0xB8, 0xBC, 0xC0, 0xC2, 0xC4, 0xC6, 0xC8, 0xCA, 0xCC, 0xCE,
    0xD0, 0xD2, 0xD4, 0xD6, 0xD8, 0xDA, 0xDC, 0xDE, 0xE0, 0xE2, 0xE4, 0xE6, 0xE8, 0xEA, 0xEC, 0xEE,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

// A match position's bits as they go out, left-aligned in 16: the upper six
// bits' code, then the lower six as they are; sets length to their count.
inline uint16_t PositionBits(uint16_t position, unsigned& length) {
  const unsigned high = (position >> 6) & 0x3F;
  length = PositionCodeLength[high] + 6u;
  return static_cast<uint16_t>(PositionCode[high] << 8 | (position & 0x3Fu)
                                                             << (10 - PositionCodeLength[high]));
}

inline constexpr uint8_t PositionDecodeHigh[256] = {
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,   //
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,   //
    1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,   //
    2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,   //
    3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,   //
    4,  4,  4,  4,  4,  4,  4,  4,  5,  5,  5,  5,  5,  5,  5,  5,   //
    6,  6,  6,  6,  6,  6,  6,  6,  7,  7,  7,  7,  7,  7,  7,  7,   //
    8,  8,  8,  8,  8,  8,  8,  8,  9,  9,  9,  9,  9,  9,  9,  9,   //
    10, 10, 10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 11, 11, 11, 11,  //
    12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15,  //
    16, 16, 16, 16, 17, 17, 17, 17, 18, 18, 18, 18, 19, 19, 19, 19,  //
    20, 20, 20, 20, 21, 21, 21, 21, 22, 22, 22, 22, 23, 23, 23, 23,  //
    24, 24, 25, 25, 26, 26, 27, 27, 28, 28, 29, 29, 30, 30, 31, 31,  //
    32, 32, 33, 33, 34, 34, 35, 35, 36, 36, 37, 37, 38, 38, 39, 39,  //
    40, 40, 41, 41, 42, 42, 43, 43, 44, 44, 45, 45, 46, 46, 47, 47,  //
    48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63,  //
};

inline constexpr uint8_t PositionDecodeLength[256] = {
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,  //
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,  //
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,  //
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,  //
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,  //
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,  //
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,  //
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,  //
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,  //
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,  //
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,  //
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,  //
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,  //
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,  //
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,  //
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,  //
};

}  // namespace lzh
