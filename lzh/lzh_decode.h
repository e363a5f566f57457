// LZH decoder.
#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "lzh/huffman.h"
#include "lzh/lzh_format.h"

namespace lzh {

// A writer that also takes whole chunks (a ChunkWriter) gets the output in
// chunks of kChunkBytes, in order, and the rest at the end: the decoder then
// keeps the output in a buffer of its own, behind the last 4096 bytes it
// wrote, and copies matches there without a call per byte. When the reader
// raises, the bytes decoded before are handed over first, so the writer has
// all it would have had one byte at a time.
template <class Writer>
concept ChunkWriter = requires(Writer& writer, const uint8_t* bytes, std::size_t count) {
  writer.WriteChunk(bytes, count);
};

namespace detail {

inline constexpr std::size_t kChunkBytes = 32768;
// For a distance d of 1 to 7, the least multiple of d that is at least 8.
inline constexpr uint8_t kWordMultiple[8] = {0, 8, 8, 9, 8, 10, 12, 14};

// Copies a match of length (3..MAX_MATCH) bytes from distance (1..RING_SIZE)
// bytes behind to, eight bytes at a time: each word is read before it is
// written over and from at least a word behind, so to must have room for
// length + 8 bytes. A match nearer than that repeats its distance's bytes:
// they are spread over the first word, and the rest copies from the nearest
// multiple of the distance at least a word behind, where the same bytes
// stand.
inline void CopyMatch(uint8_t* to, unsigned distance, unsigned length) {
  const uint8_t* from = to - distance;
  unsigned behind = distance;
  uint64_t word;
  std::memcpy(&word, from, sizeof word);
  if (distance < 8) {
    if constexpr (std::endian::native == std::endian::little) {
      const unsigned bits = 8 * distance;
      word &= ~uint64_t{0} >> (64 - bits);
      word |= word << bits;
      word |= word << (2 * bits < 64 ? 2 * bits : 0);
      word |= word << (4 * bits < 64 ? 4 * bits : 0);
    } else {
      uint8_t bytes[8];
      for (unsigned k = 0; k < 8; ++k) bytes[k] = from[k % distance];
      std::memcpy(&word, bytes, sizeof word);
    }
    behind = kWordMultiple[distance];
  }
  std::memcpy(to, &word, sizeof word);
  for (unsigned k = 8; k < length; k += 8) {
    std::memcpy(&word, to + k - behind, sizeof word);
    std::memcpy(to + k, &word, sizeof word);
  }
}

// Puts the ring as a stream starts it into the RING_SIZE bytes at out: output
// byte 0 goes to ring position RING_START, so the 4096 bytes before it are
// positions 4036..4095, then the spaces of 0..4035.
inline void StartHistory(const LzhState& state, uint8_t* out) {
  std::memcpy(out, state.RingBuffer + RING_START, RING_SIZE - RING_START);
  std::memcpy(out + (RING_SIZE - RING_START), state.RingBuffer, RING_START);
}

// One token into out at at, with room for MAX_MATCH + 8 bytes there and
// RING_SIZE bytes of history before it; count counts the bytes.
template <class Reader>
inline void DecodeToken(LzhState& state, Reader& reader, uint8_t* out, std::size_t& at,
                        int64_t& count) {
  const unsigned symbol = state.ReadSymbol(reader);
  if (symbol < 256) {
    out[at++] = static_cast<uint8_t>(symbol);
    ++count;
  } else {
    const unsigned distance = state.ReadPosition(reader) + 1u;
    const unsigned length = symbol - (256 - MATCH_THRESHOLD - 1);
    CopyMatch(out + at, distance, length);
    at += length;
    count += length;
  }
}

template <class Reader, class Writer>
void LzhDecodeInChunks(LzhState& state, int32_t size, Reader& reader, Writer& writer) {
  // The history the matches reach back into, then the chunk being made,
  // then room for the last match to run over and for copies 8 bytes wide.
  constexpr std::size_t kHistory = RING_SIZE;
  constexpr std::size_t kEnd = kHistory + kChunkBytes;
  const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kEnd + MAX_MATCH + 8]);
  uint8_t* const out = buffer.get();
  StartHistory(state, out);
  std::size_t at = kHistory;
  int64_t count = 0;
  bool writing = false;
  try {
    while (count < size) {
      DecodeToken(state, reader, out, at, count);
      if (at >= kEnd) {
        writing = true;
        writer.WriteChunk(out + kHistory, kChunkBytes);
        writing = false;
        // What ran over and the history behind it move to the front.
        std::memmove(out, out + kChunkBytes, at - kChunkBytes);
        at -= kChunkBytes;
      }
    }
  } catch (...) {
    if (!writing && at > kHistory) writer.WriteChunk(out + kHistory, at - kHistory);
    throw;
  }
  if (at > kHistory) writer.WriteChunk(out + kHistory, at - kHistory);
}

}  // namespace detail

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
  if constexpr (ChunkWriter<Writer>) {
    detail::LzhDecodeInChunks(state, size, reader, writer);
  } else {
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
  }
  const uint32_t beyond = state.InEnded ? 0 : state.InBitCount / 8;
  state.FreeTables();
  return beyond;
}

}  // namespace lzh
