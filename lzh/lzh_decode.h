// LZH decoder.
#pragma once

#include <cstdint>

#include "lzh/huffman.h"
#include "lzh/lzh_format.h"

namespace lzh {

// Decodes an LZH stream pulled one byte per call from reader and hands every
// output byte to writer at once, one byte per call, until at least size bytes
// have come out. Any bit sequence decodes: missing input reads as zero bits
// and a match is never cut, so size > 0 yields size to size + 59 bytes and
// size <= 0 yields none. The reader is asked for at most one byte beyond the
// byte holding the last bit used. Raises ElzhException when the tables
// cannot be had; an exception from a callback passes through after the
// tables are released. The caller flushes the writer and checks the count.
//
// Returns the bytes taken from the reader beyond the byte holding the last
// bit used: an encoder pads only its last byte, so for a whole stream that
// is where the stream ends, and a caller that can give those bytes back
// leaves its input just behind the stream. 0 once the input has ended.
template <class Reader, class Writer>
uint32_t LzhDecode(int32_t size, Reader& reader, Writer& writer) {
  LzhState state;
  state.AllocTables();
  state.InitHuffman();
  state.ResetRing();
  uint8_t* const ring = state.RingBuffer;
  unsigned r = RING_START;
  int64_t count = 0;  // wide: the last match may carry it past a size near INT32_MAX
  while (count < size) {
    const unsigned symbol = state.ReadSymbol(reader);
    if (symbol < 256) {
      const auto byte = static_cast<uint8_t>(symbol);
      WriteOutputByte(writer, byte);
      ring[r] = byte;
      r = RingIndex(r + 1);
      ++count;
    } else {
      const unsigned position = state.ReadPosition(reader);
      const unsigned length = symbol - (256 - MATCH_THRESHOLD - 1);
      // Byte by byte: a match may overlap the bytes it produces, and
      // position 4095 reads each byte just before it is overwritten.
      unsigned from = r - position - 1;
      for (unsigned k = 0; k < length; ++k) {
        const uint8_t byte = ring[RingIndex(from++)];
        WriteOutputByte(writer, byte);
        ring[r] = byte;
        r = RingIndex(r + 1);
      }
      count += length;
    }
  }
  const uint32_t beyond = state.InEnded ? 0 : state.InBitCount / 8;
  state.FreeTables();
  return beyond;
}

}  // namespace lzh
