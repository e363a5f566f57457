// LZH encoder: the tokens of the match finder coded with the adaptive
// Huffman model.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lzh/huffman.h"
#include "lzh/lzh_format.h"
#include "lzh/match_finder.h"

namespace lzh {

// Codes one token of the match finder: a symbol and, for a match, its
// position.
template <class Writer>
inline void EmitToken(LzhState& state, uint16_t symbol, uint16_t position, Writer& writer) {
  state.EmitSymbol(symbol, writer);
  if (symbol >= 256) state.EmitPosition(position, writer);
}

// The bits of coded tokens as bytes, for a coder whose model runs elsewhere:
// the same bytes WriteBits sends, gathered eight at a time. Continues the
// pending bits of a state and hands them back at the end.
class BitPacker {
 public:
  // Bytes Put may write beyond the count reported by Taken.
  static constexpr std::size_t kSlack = 8;
  // Bytes a token may complete: a code of up to 56 bits and a position of
  // up to 14.
  static constexpr std::size_t kMostPerToken = 9;

  explicit BitPacker(const LzhState& state)
      : bits_(uint64_t{state.OutBitBuffer} << 48), count_(state.OutBitCount) {}

  // Output goes to `to`, which must have room for kMostPerToken bytes for
  // each token to come and kSlack more.
  void Into(uint8_t* to) { at_ = begin_ = to; }
  std::size_t Taken() const { return static_cast<std::size_t>(at_ - begin_); }

  // Appends the top length (1..56) bits of code, whose lower bits are zero.
  void Put(uint64_t code, unsigned length) {
    bits_ |= code >> count_;
    count_ += length;
    const uint64_t out = bits_;
    if constexpr (std::endian::native == std::endian::little) {
      const uint64_t swapped = __builtin_bswap64(out);
      std::memcpy(at_, &swapped, sizeof swapped);
    } else {
      std::memcpy(at_, &out, sizeof out);
    }
    // At most 7 + 56 bits are pending, so whole stays below 64.
    const unsigned whole = count_ & ~7u;
    at_ += whole / 8;
    bits_ <<= whole;
    count_ -= whole;
  }

  // A token: its symbol's code from LzhState::CodeSymbol and, for a match,
  // its position, as EmitToken writes them.
  void PutToken(uint64_t coded, uint16_t symbol, uint16_t position) {
    Put(coded & ~LzhState::kCodeLengthMask,
        static_cast<unsigned>(coded & LzhState::kCodeLengthMask));
    if (symbol >= 256) {
      unsigned length = 0;
      const uint16_t bits = PositionBits(position, length);
      Put(uint64_t{bits} << 48, length);
    }
  }

  // Hands the bits not yet sent back to the state, for FlushBits.
  void Return(LzhState& state) const {
    state.OutBitBuffer = static_cast<uint16_t>(bits_ >> 48);
    state.OutBitCount = static_cast<uint8_t>(count_);
  }

 private:
  uint64_t bits_;  // pending bits, left-aligned; fewer than 8 between calls
  unsigned count_;
  uint8_t* at_ = nullptr;
  uint8_t* begin_ = nullptr;
};

// Compresses everything reader delivers (one byte per call until it reports
// 0) into an LZH stream handed to writer one byte per call, the pending bits
// flushed at the end; on return count = the number of bytes read. An empty
// input still yields one literal. Raises ElzhException when the tables cannot
// be had. An exception from a callback passes through after the tables are
// released, count keeping its old value. The caller flushes the writer.
template <class Reader, class Writer>
void LzhEncode(int32_t& count, Reader& reader, Writer& writer) {
  LzhState state;
  state.AllocTables();
  state.InitHuffman();
  TreeInit(state);
  state.ResetRing();
  const int32_t read = FindMatches(state, reader, [&](uint16_t symbol, uint16_t position) {
    EmitToken(state, symbol, position, writer);
  });
  state.FlushBits(writer);
  state.FreeTables();
  count = read;
}

}  // namespace lzh
