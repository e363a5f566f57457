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

// Length of the common prefix of two 60-byte keys, starting the comparison at
// byte `from` (the bytes before it are known to agree), and the difference of
// the first differing bytes as unsigned values, 0 when all agree. Reads key
// bytes 0..59 only, so a key at ring position 4095 stays inside the buffer.
inline unsigned CompareKeys(const uint8_t* key, const uint8_t* other, unsigned from, int& diff) {
  unsigned i = from;
  for (; i + 8 <= MAX_MATCH; i += 8) {
    uint64_t a;
    uint64_t b;
    std::memcpy(&a, key + i, 8);
    std::memcpy(&b, other + i, 8);
    const uint64_t x = a ^ b;
    if (x != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        i += static_cast<unsigned>(std::countr_zero(x)) / 8;
      } else {
        i += static_cast<unsigned>(std::countl_zero(x)) / 8;
      }
      diff = int{key[i]} - int{other[i]};
      return i;
    }
  }
  for (; i < MAX_MATCH; ++i) {
    if (key[i] != other[i]) {
      diff = int{key[i]} - int{other[i]};
      return i;
    }
  }
  diff = 0;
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
  int c = 1;
  left[r] = NO_NODE;
  right[r] = NO_NODE;
  state.MatchLength = 0;
  // A stored key never changes while its position is in a tree (a byte is
  // replaced only after every key holding it has left), so each tree stays
  // ordered and every node below the current one shares at least the smaller
  // of the prefixes shared with the nearest lesser and greater nodes passed.
  unsigned shared_lesser = 1;
  unsigned shared_greater = 1;
  for (;;) {
    uint16_t* const link = c >= 0 ? &right[p] : &left[p];
    if (*link == NO_NODE) {
      *link = r;
      parent[r] = static_cast<uint16_t>(p);
      return;
    }
    p = *link;
    const unsigned from = shared_lesser < shared_greater ? shared_lesser : shared_greater;
    const unsigned i = detail::CompareKeys(key, ring + p, from, c);
    if (i > MATCH_THRESHOLD) {
      const auto distance = static_cast<uint16_t>(((r - p) & RING_MASK) - 1);
      if (i > static_cast<unsigned>(state.MatchLength)) {
        state.MatchLength = static_cast<int16_t>(i);
        state.MatchPosition = distance;
        if (i == MAX_MATCH) break;
      } else if (i == static_cast<unsigned>(state.MatchLength) && distance < state.MatchPosition) {
        state.MatchPosition = distance;
      }
    }
    if (c > 0) {
      shared_lesser = i;
    } else {
      shared_greater = i;
    }
  }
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
      state.EmitSymbol(ring[r], writer);
    } else {
      state.EmitSymbol(static_cast<uint16_t>(state.MatchLength + (256 - MATCH_THRESHOLD - 1)),
                       writer);
      state.EmitPosition(state.MatchPosition, writer);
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
  state.FlushBits(writer);
  state.FreeTables();
  count = state.InputCount;
}

}  // namespace lzh
