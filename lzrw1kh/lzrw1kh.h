// LZRW1/KH: a fast LZ77 coder for single blocks of at most 32768 bytes.
#pragma once

#include <cstdint>

#include "platform/vcl_core.h"

namespace lzrw1kh {

inline constexpr uint8_t FLAG_COPIED = 0x80;
inline constexpr uint8_t FLAG_COMPRESSED = 0x40;
inline constexpr uint32_t BLOCK_SIZE = 32768;  // largest input of CompressBlock
// The decoded length DecompressBlock returns for a malformed block; no valid
// block decodes to more than BLOCK_SIZE bytes.
inline constexpr uint16_t BLOCK_MALFORMED = 0xFFFF;

class ELzrw1KHCompressor : public vcl::Exception {
 public:
  using vcl::Exception::Exception;
};

// Decodes one block of SourceLength bytes into Dest (room for BLOCK_SIZE
// bytes) and returns the decoded length, 0..BLOCK_SIZE. Never reads outside
// Source[0, SourceLength) nor reads or writes outside Dest[0, BLOCK_SIZE). A
// malformed block (length 0, an item running past the end, a copy reaching
// before the start of the output, output beyond BLOCK_SIZE) returns
// BLOCK_MALFORMED; Dest then holds an unspecified prefix.
uint16_t DecompressBlock(const uint8_t* Source, uint8_t* Dest, uint16_t SourceLength);

// Codes SourceLength (0..BLOCK_SIZE) bytes of Source into Dest and returns the
// block length, 1..SourceLength+1. Reads up to two bytes past the input (their
// values never change the result) and may write up to SourceLength+6 bytes of
// Dest. Uses the process-wide HashTable: one call at a time.
uint16_t CompressBlock(const uint8_t* Source, uint8_t* Dest, uint16_t SourceLength);

}  // namespace lzrw1kh
