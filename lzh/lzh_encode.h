// LZH encoder: the tokens of the match finder coded with the adaptive
// Huffman model.
#pragma once

#include <cstdint>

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
