// The state of one LZH operation and everything below the token level: the
// seven tables, the adaptive Huffman model, the bit buffers and the bit-level
// input and output through the byte-stream callbacks.
//
// A byte-stream callback is any callable cb(uint8_t* buffer, uint16_t count,
// uint16_t& actual); this unit always passes count 1. Callbacks are template
// parameters so that the one-byte calls inline.
#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lzh/lzh_format.h"

namespace lzh {

// Where the seven tables come from. Tests install their own to watch the
// order of allocation and release or to make an allocation fail.
struct TableHeap {
  void* (*Allocate)(std::size_t bytes);  // nullptr means no memory
  void (*Release)(void* block, std::size_t bytes);
};

// Installs heap for the operations that start afterwards; nullptr restores
// the C heap. Not synchronised: change it only while no operation runs.
void SetTableHeap(const TableHeap* heap);

// Takes one byte from a reader. Returns the reported count; byte is left
// alone unless a byte came.
template <class Reader>
inline uint16_t ReadInputByte(Reader& reader, uint8_t& byte) {
  uint8_t buffer = 0;
  uint16_t actual = 0;
  reader(&buffer, 1, actual);
  if (actual != 0) byte = buffer;
  return actual;
}

namespace detail {

inline uint64_t LoadBigEndian64(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

}  // namespace detail

// A reader that holds its input in memory may also show the bytes it has
// ready, so that bits are taken eight bytes at a time without a call per
// byte. Ahead must not fetch anything: only a call of the reader itself may
// meet the end of the input.
template <class Reader>
concept AheadReader = requires(Reader& reader, std::size_t& available, std::size_t count) {
  { reader.Ahead(available) } -> std::same_as<const uint8_t*>;
  reader.Skip(count);
};

// Hands one byte to a writer; its reported count is not looked at.
template <class Writer>
inline void WriteOutputByte(Writer& writer, uint8_t byte) {
  uint16_t actual = 0;
  writer(&byte, 1, actual);
}

// The first levels of the code tree as one lookup: for each prefix of
// kBits bits, the slots a walk passes and where it stands after them. An
// entry reads the child links of the root and of the slots it passes, so it
// holds until a move swaps one of those slots or a rebuild moves everything;
// then all are forgotten, and each is made again when a walk next needs it.
// Slots that high carry the largest weights and seldom move.
struct TopLevels {
  static constexpr unsigned kBits = 4;
  static constexpr unsigned kEntries = 1u << kBits;
  static_assert(kEntries <= 64);
  uint16_t node[kEntries] = {};         // the child link of the last slot passed
  uint8_t used[kEntries] = {};          // levels passed; fewer than kBits where a leaf comes first
  uint16_t path[kEntries][kBits] = {};  // the slots passed, root side first
  uint64_t marks[(NODE_COUNT + 63) / 64] = {};  // the slots whose links the made entries read
  uint64_t made = 0;                            // a bit per entry that holds

  bool Holds(unsigned prefix) const { return (made >> prefix) & 1u; }
  bool Marked(unsigned slot) const { return (marks[slot / 64] >> (slot % 64)) & 1u; }
  void Forget() {
    if (made == 0) return;
    made = 0;
    for (uint64_t& word : marks) word = 0;
  }
  void Make(unsigned prefix, const uint16_t* child);
};

// One operation's tables and registers. Several states may live at once, so
// operations on different threads do not meet; one state serves one
// operation on one thread.
struct LzhState {
  LzhState() = default;
  ~LzhState();  // releases tables still held when an exception ends the operation
  LzhState(const LzhState&) = delete;
  LzhState& operator=(const LzhState&) = delete;

  // Zeroes the bit buffers and the encoder registers, then takes the seven
  // tables, uninitialised. Raises ElzhException(kNoTableMemoryMessage) when
  // one cannot be had; those already taken are returned first.
  void AllocTables();
  // Returns the seven tables in reverse order. Raises
  // ElzhException(kFreeTablesMessage) when no tables are held.
  void FreeTables();
  bool HoldsTables() const { return TreeLeft != nullptr; }

  // Ring positions 0..RING_START-1 become spaces; the rest, which no data has
  // reached yet, become 0 so that streams come out the same on every run.
  void ResetRing();

  void InitHuffman();
  // Counts one occurrence of symbol (0..313), rebuilding first when the root
  // weight has reached FREQ_LIMIT.
  void UpdateHuffman(uint16_t symbol);
  // The same, for a symbol whose slots below the root are known: depth of
  // them, the leaf's at leaf and each parent's kStep entries further on.
  template <int kStep>
  void UpdateHuffmanAlong(uint16_t symbol, const uint16_t* leaf, unsigned depth);
  void RebuildHuffman();

  // Appends the top length (1..16) bits of code, whose lower bits must be
  // zero, and sends every completed byte at once.
  template <class Writer>
  void WriteBits(uint8_t length, uint16_t code, Writer& writer);
  // Sends the pending bits, if any, padded with zero bits to one byte.
  template <class Writer>
  void FlushBits(Writer& writer);
  template <class Writer>
  void EmitSymbol(uint16_t symbol, Writer& writer);
  // EmitSymbol without the output: the symbol's code left-aligned, with its
  // length in the low bits (kCodeLengthMask), the model counted on. A path
  // has fewer levels than SYMBOL_COUNT leaves, and FREQ_LIMIT keeps it far
  // below 58, so the two never meet.
  static constexpr uint64_t kCodeLengthMask = 0x3F;
  uint64_t CodeSymbol(uint16_t symbol);
  template <class Writer>
  void EmitPosition(uint16_t position, Writer& writer);

  // Bit input. The reader is asked for a byte only when no more than 8 bits
  // are buffered, so the input is fetched at most one byte beyond the byte
  // holding the next bit; a byte that does not come reads as 0. Bytes an
  // AheadReader shows are taken ahead of that, as they cost no request.
  template <class Reader>
  uint16_t ReadBit(Reader& reader);
  template <class Reader>
  uint16_t ReadByte(Reader& reader);
  template <class Reader>
  uint16_t ReadSymbol(Reader& reader);
  template <class Reader>
  uint16_t ReadPosition(Reader& reader);

  // Tables, in the order they are taken.
  uint16_t* TreeLeft = nullptr;    // TREE_LEFT_ENTRIES
  uint16_t* TreeParent = nullptr;  // TREE_PARENT_ENTRIES
  uint16_t* TreeRight = nullptr;   // TREE_RIGHT_ENTRIES
  uint8_t* RingBuffer = nullptr;   // RING_BUFFER_SIZE
  uint16_t* HuffFreq = nullptr;    // HUFF_FREQ_ENTRIES
  uint16_t* HuffParent = nullptr;  // HUFF_PARENT_ENTRIES
  uint16_t* HuffChild = nullptr;   // HUFF_CHILD_ENTRIES

  // Bits are left-aligned: bit 63 (in) or 15 (out) is the next bit in, the
  // oldest bit out. The bits below InBitCount are zero.
  uint64_t InBitBuffer = 0;
  unsigned InBitCount = 0;
  bool InEnded = false;  // a byte did not come: zero bits follow the input
  uint16_t OutBitBuffer = 0;
  uint8_t OutBitCount = 0;

  // Decoder's lookup of the first levels; built on demand.
  TopLevels Top;

  // Encoder registers.
  int32_t InputCount = 0;
  uint16_t MatchPosition = 0;
  int16_t MatchLength = 0;

 private:
  template <class Reader>
  void RefillBits(Reader& reader);
  // Takes whole bytes the reader shows into the free part of the buffer.
  // True when the buffered bits are all input, so a walk may use them
  // without a request in between.
  template <class Reader>
  bool TakeAhead(Reader& reader);
  void ReleaseHeld() noexcept;
};

// ---------------------------------------------------------------------------

namespace detail {

// The last slot above c whose node weighs less than k, where the node in
// slot c + 1 does. Slots above c are in order and the sentinel at NODE_COUNT
// ends every search. Most moves are short, so the next eight weights are
// compared at once, four to a word, with no branch per slot; a longer move
// gallops then halves, as long runs of equal weight are common early on and
// in random data.
inline unsigned LastLighter(const uint16_t* const freq, unsigned c, unsigned k) {
  unsigned lo = c + 1;  // freq[lo] < k
  if constexpr (std::endian::native == std::endian::little) {
    if (c + 8 <= NODE_COUNT) {
      // A lane's top bit survives ((w | top) - k) only where w >= k: k is
      // below 0x8000 here, so no lane borrows from the next; weights of
      // 0x8000 and up (the root at its limit, the sentinel) keep it by the
      // final or.
      constexpr uint64_t kTop = 0x8000800080008000u;
      const uint64_t spread = uint64_t{k} * 0x0001000100010001u;
      uint64_t low, high;
      std::memcpy(&low, freq + c + 1, sizeof low);
      std::memcpy(&high, freq + c + 5, sizeof high);
      const uint64_t at_least_low = (((low | kTop) - spread) | low) & kTop;
      const uint64_t at_least_high = (((high | kTop) - spread) | high) & kTop;
      if ((at_least_low | at_least_high) != 0) {
        return c + (at_least_low != 0
                        ? static_cast<unsigned>(std::countr_zero(at_least_low)) / 16
                        : 4 + static_cast<unsigned>(std::countr_zero(at_least_high)) / 16);
      }
      lo = c + 8;
    }
  }
  unsigned hi = lo + 1;
  unsigned step = 1;
  while (freq[hi] < k) {
    lo = hi;
    step <<= 1;
    hi = lo + step > NODE_COUNT ? NODE_COUNT : lo + step;
  }
  while (hi - lo > 1) {
    const unsigned mid = (lo + hi) / 2;
    if (freq[mid] < k) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// The node in slot c has just been counted to k and now outweighs the node
// above it: swaps it with the last node still weighing less and returns the
// slot it moved to.
inline unsigned MoveUp(uint16_t* const freq, uint16_t* const parent, uint16_t* const child,
                       TopLevels& top, unsigned c, unsigned k) {
  const unsigned l = LastLighter(freq, c, k);
  if (top.Marked(c) || top.Marked(l)) top.Forget();
  // Swap the nodes in slots c and l; the slots keep their own parents. A
  // leaf's one parent entry is written twice rather than branched on.
  freq[c] = freq[l];
  freq[l] = static_cast<uint16_t>(k);
  const unsigned i = child[c];
  parent[i] = static_cast<uint16_t>(l);
  parent[i + (i < NODE_COUNT)] = static_cast<uint16_t>(l);
  const unsigned j = child[l];
  child[l] = static_cast<uint16_t>(i);
  parent[j] = static_cast<uint16_t>(c);
  parent[j + (j < NODE_COUNT)] = static_cast<uint16_t>(c);
  child[c] = static_cast<uint16_t>(j);
  return l;
}

// Counts one more for the node in slot c and every node above it, moving
// each above the nodes it now outweighs.
inline void IncrementUpward(uint16_t* const freq, uint16_t* const parent, uint16_t* const child,
                            TopLevels& top, unsigned c) {
  do {
    const unsigned k = ++freq[c];
    if (k > freq[c + 1]) c = MoveUp(freq, parent, child, top, c, k);
    c = parent[c];
  } while (c != 0);
}

}  // namespace detail

inline void LzhState::UpdateHuffman(uint16_t symbol) {
  if (HuffFreq[ROOT_NODE] == FREQ_LIMIT) RebuildHuffman();
  detail::IncrementUpward(HuffFreq, HuffParent, HuffChild, Top, HuffParent[symbol + NODE_COUNT]);
}

template <int kStep>
inline void LzhState::UpdateHuffmanAlong(uint16_t symbol, const uint16_t* leaf, unsigned depth) {
  uint16_t* const freq = HuffFreq;
  if (freq[ROOT_NODE] == FREQ_LIMIT) [[unlikely]] {
    // The rebuild moves every node: the path no longer leads anywhere.
    UpdateHuffman(symbol);
    return;
  }
  // Until a node outweighs its neighbour nothing moves, and each parent is
  // the slot the walk came from: the counts go up without a parent looked
  // up first, so they do not wait on one another.
  for (; depth != 0; --depth, leaf += kStep) {
    const unsigned c = *leaf;
    const unsigned k = ++freq[c];
    if (k > freq[c + 1]) [[unlikely]] {
      // From the moved node's parent up, the general update takes over; the
      // root outweighs every node, so the moved one is never the root.
      detail::IncrementUpward(freq, HuffParent, HuffChild, Top,
                              HuffParent[detail::MoveUp(freq, HuffParent, HuffChild, Top, c, k)]);
      return;
    }
  }
  ++freq[ROOT_NODE];  // the sentinel above it is never outweighed
}

template <class Writer>
inline void LzhState::WriteBits(uint8_t length, uint16_t code, Writer& writer) {
  // A 32-bit register holds the at most 7 pending bits and all 16 new ones,
  // which is what the 16-bit buffer plus its carry-over amounts to.
  uint32_t bits = (uint32_t{OutBitBuffer} << 16) | (uint32_t{code} << (16 - OutBitCount));
  unsigned count = OutBitCount + length;
  while (count >= 8) {
    WriteOutputByte(writer, static_cast<uint8_t>(bits >> 24));
    bits <<= 8;
    count -= 8;
  }
  OutBitBuffer = static_cast<uint16_t>(bits >> 16);
  OutBitCount = static_cast<uint8_t>(count);
}

template <class Writer>
inline void LzhState::FlushBits(Writer& writer) {
  if (OutBitCount == 0) return;
  WriteOutputByte(writer, static_cast<uint8_t>(OutBitBuffer >> 8));
  OutBitBuffer = 0;
  OutBitCount = 0;
}

inline uint64_t LzhState::CodeSymbol(uint16_t symbol) {
  // The path is gathered leaf first into the top of a 64-bit register, so the
  // root level ends in bit 63.
  uint64_t code = 0;
  unsigned length = 0;
  unsigned k = HuffParent[symbol + NODE_COUNT];
  // Every level of a tree of SYMBOL_COUNT leaves holds a leaf.
  uint16_t path[SYMBOL_COUNT];
  do {
    path[length] = static_cast<uint16_t>(k);
    code = (code >> 1) | (uint64_t{k & 1u} << 63);
    ++length;
    k = HuffParent[k];
  } while (k != ROOT_NODE);
  UpdateHuffmanAlong<1>(symbol, path, length);
  return code | length;
}

template <class Writer>
inline void LzhState::EmitSymbol(uint16_t symbol, Writer& writer) {
  const uint64_t coded = CodeSymbol(symbol);
  uint64_t code = coded & ~kCodeLengthMask;
  auto length = static_cast<unsigned>(coded & kCodeLengthMask);
  // Paths deeper than 16 levels (the weights allow about 22) are sent whole
  // in 16-bit pieces; the decoder reads them bit by bit in any case.
  while (length > 16) {
    WriteBits(16, static_cast<uint16_t>(code >> 48), writer);
    code <<= 16;
    length -= 16;
  }
  WriteBits(static_cast<uint8_t>(length), static_cast<uint16_t>(code >> 48), writer);
}

template <class Writer>
inline void LzhState::EmitPosition(uint16_t position, Writer& writer) {
  unsigned length = 0;
  const uint16_t bits = PositionBits(position, length);
  WriteBits(static_cast<uint8_t>(length), bits, writer);
}

template <class Reader>
inline void LzhState::RefillBits(Reader& reader) {
  while (InBitCount <= 8) {
    uint8_t byte = 0;
    uint16_t actual = 0;
    reader(&byte, 1, actual);
    if (actual != 1) {
      byte = 0;
      InEnded = true;
    }
    InBitBuffer |= uint64_t{byte} << (56 - InBitCount);
    InBitCount += 8;
  }
}

template <class Reader>
inline bool LzhState::TakeAhead(Reader& reader) {
  if constexpr (AheadReader<Reader>) {
    // Once a byte has failed to come, every bit goes through RefillBits, so
    // a cut stream is met exactly where a reader of single bytes meets it.
    if (InEnded) return false;
    // Refilled only when low, not before every symbol: a walk rarely needs
    // more than 32 bits, and one that does is done again bit by bit.
    if (InBitCount < 32) {
      std::size_t available = 0;
      const uint8_t* const bytes = reader.Ahead(available);
      if (available >= 8) {
        const unsigned taken = (64 - InBitCount) / 8;
        const unsigned filled = InBitCount + 8 * taken;
        InBitBuffer |=
            (detail::LoadBigEndian64(bytes) >> InBitCount) & (~uint64_t{0} << (64 - filled));
        InBitCount = filled;
        reader.Skip(taken);
      }
    }
    return true;
  } else {
    (void)reader;
    return false;
  }
}

template <class Reader>
inline uint16_t LzhState::ReadBit(Reader& reader) {
  RefillBits(reader);
  const auto bit = static_cast<uint16_t>(InBitBuffer >> 63);
  InBitBuffer <<= 1;
  --InBitCount;
  return bit;
}

template <class Reader>
inline uint16_t LzhState::ReadByte(Reader& reader) {
  RefillBits(reader);
  const auto byte = static_cast<uint16_t>(InBitBuffer >> 56);
  InBitBuffer <<= 8;
  InBitCount -= 8;
  return byte;
}

template <class Reader>
inline uint16_t LzhState::ReadSymbol(Reader& reader) {
  // Every walk ends at a leaf whatever the bits, one bit per level.
  const uint16_t* const child = HuffChild;
  if (TakeAhead(reader)) {
    // The walk runs on the buffered bits alone; the zeros below them are
    // bits it may not use, so a walk that reached them is done again below
    // with every bit fetched in turn.
    uint64_t bits = InBitBuffer;
    const auto prefix = static_cast<unsigned>(bits >> (64 - TopLevels::kBits));
    if (!Top.Holds(prefix)) [[unlikely]]
      Top.Make(prefix, child);
    unsigned used = Top.used[prefix];
    unsigned node = Top.node[prefix];
    bits <<= used;
    // Every level of a tree of SYMBOL_COUNT leaves holds a leaf.
    uint16_t path[SYMBOL_COUNT];
    std::memcpy(path, Top.path[prefix], sizeof Top.path[prefix]);
    while (node < NODE_COUNT) {
      const unsigned slot = node + static_cast<unsigned>(bits >> 63);
      path[used] = static_cast<uint16_t>(slot);
      node = child[slot];
      bits <<= 1;
      ++used;
    }
    if (used <= InBitCount) [[likely]] {
      InBitBuffer = bits;
      InBitCount -= used;
      const auto symbol = static_cast<uint16_t>(node - NODE_COUNT);
      UpdateHuffmanAlong<-1>(symbol, path + used - 1, used);
      return symbol;
    }
  }
  unsigned c = child[ROOT_NODE];
  while (c < NODE_COUNT) c = child[c + ReadBit(reader)];
  const auto symbol = static_cast<uint16_t>(c - NODE_COUNT);
  UpdateHuffman(symbol);
  return symbol;
}

template <class Reader>
inline uint16_t LzhState::ReadPosition(Reader& reader) {
  // The first 8 bits hold the prefix code and the start of the lower six
  // bits; the rest follow, 2 to 6 of them.
  if (TakeAhead(reader) && InBitCount >= 14) {
    const auto first = static_cast<unsigned>(InBitBuffer >> 56);
    const unsigned length = PositionDecodeLength[first] + 6u;
    const auto low = static_cast<unsigned>(InBitBuffer >> (64 - length)) & 0x3Fu;
    InBitBuffer <<= length;
    InBitCount -= length;
    return static_cast<uint16_t>((PositionDecodeHigh[first] << 6) | low);
  }
  unsigned i = ReadByte(reader);
  const unsigned high = PositionDecodeHigh[i];
  for (unsigned n = PositionDecodeLength[i] - 2u; n != 0; --n) i = (i << 1) + ReadBit(reader);
  return static_cast<uint16_t>((high << 6) | (i & 0x3F));
}

}  // namespace lzh
