// LZH encoder and its match finder: 256 binary search trees over the ring
// positions, one per first byte of a position's 60-byte key.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "lzh/huffman.h"
#include "lzh/lzh_format.h"

namespace lzh {

// Empties all 256 trees.
inline void TreeInit(LzhState& state) {
  for (unsigned i = RING_SIZE + 1; i <= RING_SIZE + 256; ++i) state.TreeRight[i] = NO_NODE;
  for (unsigned i = 0; i <= RING_SIZE; ++i) state.TreeParent[i] = NO_NODE;
}

namespace detail {

// Compares two 60-byte keys from byte `from` on (the bytes before it are
// known to agree). Returns the number of leading bytes they share, 60 when
// all agree, and sets greater when key sorts after other. Reads bytes
// from..59 only, so a key at ring position 4095 stays inside the buffer.
inline unsigned CompareKeys(const uint8_t* key, const uint8_t* other, unsigned from,
                            bool& greater) {
  unsigned i = from;
  for (; i + 8 <= MAX_MATCH; i += 8) {
    const uint64_t a = LoadBigEndian64(key + i);
    const uint64_t b = LoadBigEndian64(other + i);
    if (a != b) {
      greater = a > b;
      return i + static_cast<unsigned>(std::countl_zero(a ^ b)) / 8;
    }
  }
  for (; i < MAX_MATCH; ++i) {
    if (key[i] != other[i]) {
      greater = key[i] > other[i];
      return i;
    }
  }
  greater = false;
  return MAX_MATCH;
}

}  // namespace detail

// Looks for the longest earlier key sharing more than 2 bytes with the key at
// ring position r, along the single search path of r's tree, and hangs r into
// that tree. Sets MatchLength (0 when nothing shares 3 bytes, else 3..60) and,
// when it finds a candidate, MatchPosition (distance - 1; the nearest wins a
// tie). A node equal in all 60 bytes is replaced by r.
inline void TreeInsert(LzhState& state, uint16_t r) {
  uint16_t* const left = state.TreeLeft;
  uint16_t* const right = state.TreeRight;
  uint16_t* const parent = state.TreeParent;
  const uint8_t* const ring = state.RingBuffer;
  const uint8_t* const key = ring + r;
  unsigned p = RING_SIZE + 1u + key[0];
  left[r] = NO_NODE;
  right[r] = NO_NODE;
  // Kept in registers: the table stores below could alias the state's fields.
  unsigned match_length = 0;
  unsigned match_position = state.MatchPosition;
  // A stored key never changes while its position is in a tree (a byte is
  // replaced only after every key holding it has left), so each tree stays
  // ordered and every node below the current one shares at least the smaller
  // of the prefixes shared with the nearest lesser and greater nodes passed.
  // The bound used lags one level behind (still a bound, as the subtree only
  // narrows), which takes the comparison's result off the path to the next
  // comparison's loads.
  unsigned shared_lesser = 1;
  unsigned shared_greater = 1;
  unsigned from = 1;
  // Both children are fetched while the keys are compared and the side is
  // then picked without a branch: which way the search turns is close to a
  // coin toss, and this keeps the walk to one load per level.
  bool greater = true;  // from the root slot the first step goes right
  unsigned next = right[p];
  while (next != NO_NODE) {
    p = next;
    const unsigned left_child = left[p];
    const unsigned right_child = right[p];
    const unsigned i = detail::CompareKeys(key, ring + p, from, greater);
    // Longer wins however far back; of equal length the nearer wins.
    const unsigned distance = ((r - p) & RING_MASK) - 1;
    const bool better = (i > MATCH_THRESHOLD) &
                        ((i > match_length) | ((i == match_length) & (distance < match_position)));
    const unsigned mask = 0u - static_cast<unsigned>(better);
    match_length ^= (match_length ^ i) & mask;
    match_position ^= (match_position ^ distance) & mask;
    if (i == MAX_MATCH) goto replace;
    from = shared_lesser < shared_greater ? shared_lesser : shared_greater;
    const unsigned turn = 0u - static_cast<unsigned>(greater);  // all ones: go right
    shared_lesser ^= (shared_lesser ^ i) & turn;
    shared_greater ^= (shared_greater ^ i) & ~turn;
    next = left_child ^ ((left_child ^ right_child) & turn);
  }
  // r becomes a new leaf.
  (greater ? right : left)[p] = r;
  parent[r] = static_cast<uint16_t>(p);
  state.MatchLength = static_cast<int16_t>(match_length);
  state.MatchPosition = static_cast<uint16_t>(match_position);
  return;

replace:
  state.MatchLength = static_cast<int16_t>(match_length);
  state.MatchPosition = static_cast<uint16_t>(match_position);
  // p holds the same key: r takes its place and p leaves the tree.
  parent[r] = parent[p];
  left[r] = left[p];
  right[r] = right[p];
  parent[left[p]] = r;
  parent[right[p]] = r;
  if (right[parent[p]] == p) {
    right[parent[p]] = r;
  } else {
    left[parent[p]] = r;
  }
  parent[p] = NO_NODE;
}

// Takes ring position p out of its tree; nothing when it is in none.
inline void TreeDelete(LzhState& state, uint16_t p) {
  uint16_t* const left = state.TreeLeft;
  uint16_t* const right = state.TreeRight;
  uint16_t* const parent = state.TreeParent;
  if (parent[p] == NO_NODE) return;
  uint16_t q;
  if (right[p] == NO_NODE) {
    q = left[p];
  } else if (left[p] == NO_NODE) {
    q = right[p];
  } else {
    q = left[p];
    if (right[q] != NO_NODE) {
      do {
        q = right[q];
      } while (right[q] != NO_NODE);
      right[parent[q]] = left[q];
      parent[left[q]] = parent[q];
      left[q] = left[p];
      parent[left[p]] = q;
    }
    right[q] = right[p];
    parent[right[p]] = q;
  }
  // Empty links in the writes above and here land in the scratch entry
  // TreeParent[NO_NODE], which is never read.
  parent[q] = parent[p];
  if (right[parent[p]] == p) {
    right[parent[p]] = q;
  } else {
    left[parent[p]] = q;
  }
  parent[p] = NO_NODE;
}

namespace detail {

// The match finder: reads everything reader delivers into the ring and hands
// each token to emit(symbol, position) in order, position counting only for
// a match symbol (256 and up). Returns the number of bytes read. The state's
// tables must be held and the trees and ring reset; the Huffman tables are
// not touched here, so the tokens may be coded elsewhere.
template <class Reader, class Emit>
int32_t FindMatches(LzhState& state, Reader& reader, Emit&& emit) {
  uint8_t* const ring = state.RingBuffer;
  unsigned s = 0;
  unsigned r = RING_START;
  int len = 0;
  while (len < MAX_MATCH) {
    uint8_t byte = 0;
    if (ReadInputByte(reader, byte) == 0) break;
    ring[RING_START + len] = byte;
    ++len;
  }
  state.InputCount = len;
  // The positions just before the look-ahead hold spaces followed by its
  // first bytes; entering them lets the data match the initial spaces.
  for (unsigned i = 1; i <= MAX_MATCH; ++i) TreeInsert(state, static_cast<uint16_t>(r - i));
  TreeInsert(state, static_cast<uint16_t>(r));
  do {
    // A match may run past the last input byte; only the bytes to be coded count.
    if (state.MatchLength > len) state.MatchLength = static_cast<int16_t>(len);
    if (state.MatchLength <= MATCH_THRESHOLD) {
      state.MatchLength = 1;
      emit(uint16_t{ring[r]}, uint16_t{0});
    } else {
      emit(static_cast<uint16_t>(state.MatchLength + (256 - MATCH_THRESHOLD - 1)),
           state.MatchPosition);
    }
    const int last = state.MatchLength;
    int i = 0;
    for (; i < last; ++i) {
      uint8_t byte = 0;
      if (ReadInputByte(reader, byte) == 0) break;
      // The oldest position leaves its tree before its byte is replaced.
      TreeDelete(state, static_cast<uint16_t>(s));
      ring[s] = byte;
      if (s < MAX_MATCH - 1) ring[s + RING_SIZE] = byte;
      s = RingIndex(s + 1);
      r = RingIndex(r + 1);
      TreeInsert(state, static_cast<uint16_t>(r));
    }
    state.InputCount += i;
    while (i < last) {  // the input has ended: run the look-ahead down
      ++i;
      TreeDelete(state, static_cast<uint16_t>(s));
      s = RingIndex(s + 1);
      r = RingIndex(r + 1);
      if (--len != 0) TreeInsert(state, static_cast<uint16_t>(r));
    }
  } while (len > 0);
  return state.InputCount;
}

}  // namespace detail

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
  const int32_t read = detail::FindMatches(state, reader, [&](uint16_t symbol, uint16_t position) {
    EmitToken(state, symbol, position, writer);
  });
  state.FlushBits(writer);
  state.FreeTables();
  count = read;
}

}  // namespace lzh
