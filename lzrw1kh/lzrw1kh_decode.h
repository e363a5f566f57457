// LZRW1/KH block decoder.
#pragma once

#include <cstdint>

#include "lzrw1kh/lzrw1kh_format.h"

namespace lzrw1kh {

// Decodes one block of SourceLength bytes into Dest (room for BLOCK_SIZE
// bytes) and returns the decoded length, 0..BLOCK_SIZE. Never reads outside
// Source[0, SourceLength) nor reads or writes outside Dest[0, BLOCK_SIZE). A
// malformed block (length 0, an item running past the end, a copy reaching
// before the start of the output, output beyond BLOCK_SIZE) returns
// BLOCK_MALFORMED; Dest then holds an unspecified prefix. Keeps no state:
// safe to call from several threads on distinct buffers.
uint16_t DecompressBlock(const uint8_t* Source, uint8_t* Dest, uint16_t SourceLength);

namespace detail {

// DecompressBlock as built for any processor of the target. On x86-64 the
// one above runs a build of the same code for processors with BMI and LZCNT
// where it finds them; tests compare the two.
uint16_t DecompressBlockPlain(const uint8_t* Source, uint8_t* Dest, uint16_t SourceLength);

}  // namespace detail

}  // namespace lzrw1kh
