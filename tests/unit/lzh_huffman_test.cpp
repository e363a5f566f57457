// The adaptive Huffman model, the position code and bit-level I/O.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lzh/huffman.h"
#include "lzh/lzh_format.h"
#include "lzh/memory_stream.h"

namespace lzh {
namespace {

// A state with its tables and the initial tree, as an operation starts.
struct FreshModel {
  FreshModel() {
    state.AllocTables();
    state.InitHuffman();
  }
  LzhState state;
};

// Bits are read from the top of each byte down, so {0xA0} with count 3 gives "101". The caller
// must keep count within 8 * bytes.size().
std::string Bits(const std::vector<uint8_t>& bytes, size_t count) {
  std::string bits;
  for (size_t i = 0; i < count; ++i) bits += (bytes[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
  return bits;
}

// The inverse of Bits: the size rounds up to whole bytes and unused low bits stay 0. Fourteen bits
// such as 00100000001011 become 0x20, 0x2C.
std::vector<uint8_t> FromBits(const std::string& bits) {
  std::vector<uint8_t> bytes((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i) {
    if (bits[i] == '1') bytes[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  }
  return bytes;
}

// The code a symbol is sent with right now, read off the bytes EmitSymbol
// produces (bit count from the tree depth, which the stream does not carry).
std::string CodeOf(LzhState& state, uint16_t symbol) {
  // Bits still pending from earlier calls go to a throwaway vector, so that the symbol's code
  // starts at the top bit of out's first byte.
  std::vector<uint8_t> earlier;
  VectorWriter drop(earlier);
  state.FlushBits(drop);
  size_t depth = 0;
  // HuffParent[symbol + NODE_COUNT] is the slot of the symbol's leaf, and each step up to the root
  // is one code bit. This has to run before EmitSymbol, which updates the tree and may move the
  // leaf.
  for (unsigned k = state.HuffParent[symbol + NODE_COUNT]; k != ROOT_NODE; k = state.HuffParent[k])
    ++depth;
  std::vector<uint8_t> out;
  VectorWriter writer(out);
  // Sending also counts the symbol, so CodeOf changes the state it is given. Tests that compare
  // initial codes need a new model for each symbol.
  state.EmitSymbol(symbol, writer);
  state.FlushBits(writer);
  return Bits(out, depth);
}

// Checks every invariant of the tree: children in lower slots, weights as
// sums, the sibling property, parents and leaves consistent.
void ExpectValidTree(const LzhState& st) {
  // A failed ASSERT leaves only this helper, not the test that called it. Loops that call it must
  // check HasFatalFailure to stop.
  int leaves = 0;
  for (unsigned n = 0; n < NODE_COUNT; ++n) {
    if (n + 1 < NODE_COUNT) {
      ASSERT_LE(st.HuffFreq[n], st.HuffFreq[n + 1]) << "slot " << n;
    }
    // A child value of NODE_COUNT or more is a leaf holding symbol + NODE_COUNT; a lower one is
    // the first slot of a pair c, c + 1.
    const unsigned c = st.HuffChild[n];
    if (c >= NODE_COUNT) {
      ASSERT_LT(c, NODE_COUNT + SYMBOL_COUNT);
      ASSERT_EQ(st.HuffParent[c], n);
      ++leaves;
    } else {
      ASSERT_EQ(c % 2, 0u);
      ASSERT_LT(c + 1, n);
      ASSERT_EQ(st.HuffFreq[n], st.HuffFreq[c] + st.HuffFreq[c + 1]) << "slot " << n;
      ASSERT_EQ(st.HuffParent[c], n);
      ASSERT_EQ(st.HuffParent[c + 1], n);
    }
  }
  // Since every leaf's parent entry points back to its one slot, no symbol can sit in two slots.
  // The right count therefore means each symbol occurs exactly once.
  ASSERT_EQ(leaves, SYMBOL_COUNT);
  // The entry past the root is a sentinel above any reachable weight. It stops the upward scan for
  // a heavier slot without a bounds check.
  ASSERT_EQ(st.HuffFreq[NODE_COUNT], 0xFFFF);
  // A parent of 0 ends the climb in an update. It is unambiguous because children lie in lower
  // slots, so slot 0 can only be a leaf.
  ASSERT_EQ(st.HuffParent[ROOT_NODE], 0);
}

uint16_t LeafWeight(const LzhState& st, uint16_t symbol) {
  return st.HuffFreq[st.HuffParent[symbol + NODE_COUNT]];
}

TEST(LzhPositionTables, FollowTheirRule) {
  int counts[9] = {};
  for (unsigned h = 0; h < 64; ++h) {
    const unsigned expected = h == 0 ? 3 : h < 4 ? 4 : h < 12 ? 5 : h < 24 ? 6 : h < 48 ? 7 : 8;
    EXPECT_EQ(PositionCodeLength[h], expected) << h;
    if (h < 63) {
      // Codes are left-aligned in a byte and each starts where the one before ends: code 0 has 3
      // bits and covers 0x00 to 0x1F, so code 1 is 0x20.
      EXPECT_EQ(PositionCode[h + 1], PositionCode[h] + (1u << (8 - PositionCodeLength[h]))) << h;
    }
    const unsigned span = 1u << (8 - PositionCodeLength[h]);
    // Any byte that begins with the code must decode to h, whatever bits follow. For h = 1 these
    // are the 16 bytes 0x20 to 0x2F, all with length 4.
    for (unsigned b = PositionCode[h]; b < PositionCode[h] + span; ++b) {
      EXPECT_EQ(PositionDecodeHigh[b], h) << b;
      EXPECT_EQ(PositionDecodeLength[b], PositionCodeLength[h]) << b;
    }
  }
  EXPECT_EQ(PositionCode[0], 0x00);
  EXPECT_EQ(PositionCode[63], 0xFF);
  for (unsigned b = 0; b < 256; ++b) ++counts[PositionDecodeLength[b]];
  // Lengths 3 to 8 together account for all 256 bytes, so no entry can have a shorter length.
  EXPECT_EQ(std::vector<int>(counts + 3, counts + 9), (std::vector<int>{32, 48, 64, 48, 48, 16}));

  const struct {
    unsigned h;
    // The rows take the first and last value of each code length, where a wrong limit would show.
    std::string bits;
  } rows[] = {{0, "000"},      {1, "0010"},      {3, "0100"},     {4, "01010"},
              {11, "10001"},   {12, "100100"},   {23, "101111"},  {24, "1100000"},
              {47, "1110111"}, {48, "11110000"}, {63, "11111111"}};
  for (const auto& row : rows) {
    EXPECT_EQ(Bits({PositionCode[row.h]}, PositionCodeLength[row.h]), row.bits) << row.h;
  }
}

TEST(LzhHuffman, InitialCodes) {
  const struct {
    uint16_t symbol;
    std::string code;
  } cases[] = {{0, "110001100"},  {115, "111111111"}, {116, "00000000"},
               {255, "10001011"}, {256, "10001100"},  {313, "11000101"}};
  for (const auto& c : cases) {
    FreshModel m;
    EXPECT_EQ(CodeOf(m.state, c.symbol), c.code) << c.symbol;
  }
  // The whole initial code: 8 bits of s - 116 from 116 on, 9 bits of s + 396 below.
  for (unsigned s = 0; s < SYMBOL_COUNT; ++s) {
    FreshModel m;
    // Symbol 0 gives 396, which is 110001100 in 9 bits; symbol 313 gives 197, which is 11000101 in
    // 8. The 198 short and 116 long codes fill the code space exactly: 198/256 + 116/512 = 1.
    const unsigned value = s >= 116 ? s - 116 : s + 396;
    const unsigned width = s >= 116 ? 8 : 9;
    std::string expected;
    for (unsigned b = width; b-- > 0;) expected += (value >> b) & 1 ? '1' : '0';
    ASSERT_EQ(CodeOf(m.state, static_cast<uint16_t>(s)), expected) << s;
  }
}

TEST(LzhHuffman, EmitSymbolAdaptsTheCode) {
  FreshModel m;
  std::vector<uint8_t> out;
  VectorWriter writer(out);
  m.state.EmitSymbol(0x61, writer);
  m.state.FlushBits(writer);
  // 0x61 is 97, and 97 + 396 = 493 is 111101101 in 9 bits. Padded with zeros to two bytes that is
  // F6 80.
  EXPECT_EQ(out, (std::vector<uint8_t>{0xF6, 0x80}));
  ExpectValidTree(m.state);
  // With weight 2 the leaf moves to the last slot of weight 1, where symbol 313 was, and takes
  // over its initial code.
  EXPECT_EQ(CodeOf(m.state, 0x61), "11000101");
  FreshModel m2;
  m2.state.EmitSymbol(0x61, writer);
  // Symbol 262 is not touched by that move and keeps 262 - 116 = 146. The bits m2 still holds from
  // 0x61 are dropped inside CodeOf.
  EXPECT_EQ(CodeOf(m2.state, 262), "10010010");

  FreshModel m3;
  out.clear();
  m3.state.EmitSymbol(0x61, writer);
  m3.state.EmitSymbol(262, writer);
  m3.state.EmitPosition(0, writer);
  m3.state.FlushBits(writer);
  // 111101101, then 10010010, then nine zeros for position 0: 26 bits, so the fourth byte is
  // mostly padding.
  EXPECT_EQ(out, (std::vector<uint8_t>{0xF6, 0xC9, 0x00, 0x00}));
}

TEST(LzhBitOutput, WriteBitsAndFlush) {
  FreshModel m;
  std::vector<uint8_t> out;
  VectorWriter writer(out);
  // The bits to send are the top ones of the 16-bit value, here seven 1 bits. They do not fill a
  // byte, so nothing is written yet.
  m.state.WriteBits(7, 0xFE00, writer);
  EXPECT_TRUE(out.empty());
  m.state.WriteBits(16, 0xABCD, writer);
  // Of the 7 + 16 = 23 bits, two full bytes go out: the seven 1 bits with the top bit of 0xABCD,
  // then its next eight bits, 01010111. Seven bits remain.
  EXPECT_EQ(out, (std::vector<uint8_t>{0xFF, 0x57}));
  EXPECT_EQ(m.state.OutBitCount, 7);
  EXPECT_EQ(m.state.OutBitBuffer, 0x9A00);  // 1001101 and zero bits below

  LzhState empty;
  empty.AllocTables();
  out.clear();
  empty.FlushBits(writer);
  EXPECT_TRUE(out.empty());
  empty.WriteBits(3, 0xA000, writer);
  empty.FlushBits(writer);
  EXPECT_EQ(out, (std::vector<uint8_t>{0xA0}));
}

TEST(LzhPositionCode, EverySentPositionReadsBackFromItsBits) {
  const struct {
    uint16_t position;
    // The upper bits of a position (position / 64) select the prefix and the low 6 bits follow as
    // they are: 64 is prefix 0010 and then 000000.
    std::string bits;
  } cases[] = {{0, "000000000"}, {4095, "11111111111111"}, {64, "0010000000"}};
  for (const auto& c : cases) {
    FreshModel m;
    std::vector<uint8_t> out;
    VectorWriter writer(out);
    m.state.EmitPosition(c.position, writer);
    m.state.FlushBits(writer);
    EXPECT_EQ(Bits(out, c.bits.size()), c.bits) << c.position;
    EXPECT_EQ(out.size(), (c.bits.size() + 7) / 8);
  }
  // Each position costs its prefix + 6 bits: a marker bit after it must be
  // the next bit read.
  for (unsigned p = 0; p < RING_SIZE; ++p) {
    LzhState st;
    st.AllocTables();
    std::vector<uint8_t> out;
    VectorWriter writer(out);
    st.EmitPosition(static_cast<uint16_t>(p), writer);
    st.WriteBits(1, 0x8000, writer);
    st.FlushBits(writer);
    MemoryReader reader(out.data(), out.size());
    ASSERT_EQ(st.ReadPosition(reader), p);
    ASSERT_EQ(st.ReadBit(reader), 1u) << p;
    // Prefix, low bits and marker come to between 10 and 15 bits, so the last byte has at least
    // one padding zero to read here.
    ASSERT_EQ(st.ReadBit(reader), 0u) << p;
  }
}

TEST(LzhBitInput, ReadPositionConsumesExactlyTenBitsFor64) {
  LzhState st;
  st.AllocTables();
  // The position is followed by 1011, so taking one bit too many or too few would shift the four
  // bits read afterwards.
  const auto bytes = FromBits(
      "0010000000"
      "1011");
  MemoryReader reader(bytes.data(), bytes.size());
  EXPECT_EQ(st.ReadPosition(reader), 64);
  EXPECT_EQ(st.ReadBit(reader), 1);
  EXPECT_EQ(st.ReadBit(reader), 0);
  EXPECT_EQ(st.ReadBit(reader), 1);
  EXPECT_EQ(st.ReadBit(reader), 1);
}

TEST(LzhBitInput, AfterTheEndBufferedBitsComeFirstThenZerosAndEveryRefillAsksAgain) {
  LzhState st;
  st.AllocTables();
  const std::vector<uint8_t> bytes = {0xA5, 0xFF};
  MemoryReader reader(bytes.data(), bytes.size());
  EXPECT_EQ(st.ReadByte(reader), 0xA5);
  // A read refills while 8 bits or fewer are buffered, one byte per call. An empty buffer
  // therefore takes two calls, even for a single byte.
  EXPECT_EQ(reader.Calls(), 2u);
  // 8 bits left: the next read refills first, from nothing.
  EXPECT_EQ(st.ReadBit(reader), 1);
  EXPECT_EQ(reader.Calls(), 3u);
  EXPECT_EQ(st.ReadByte(reader), 0xFE);  // seven 1 bits, then a zero bit; 15 bits were there
  EXPECT_EQ(reader.Calls(), 3u);
  // Seven bits are left, all zeros from the failed refill. This read and the next each ask the
  // reader once more, which makes five calls.
  EXPECT_EQ(st.ReadByte(reader), 0);
  EXPECT_EQ(st.ReadBit(reader), 0);
  EXPECT_EQ(reader.Calls(), 5u);
  // A reader reporting a count other than 1 delivers nothing, whatever it
  // left in the buffer.
  LzhState st2;
  st2.AllocTables();
  auto odd = [](uint8_t* buffer, uint16_t, uint16_t& actual) {
    buffer[0] = 0xFF;
    actual = 2;
  };
  EXPECT_EQ(st2.ReadByte(odd), 0);
}

TEST(LzhHuffman, RandomUpdatesKeepTheTreeValid) {
  FreshModel m;
  std::mt19937 rng(7);
  std::geometric_distribution<int> skew(0.02);
  // The run is long enough to pass through several rebuilds, as the first comes at update 32455
  // and halved weights bring the next ones sooner.
  for (int n = 0; n < 120000; ++n) {
    const auto symbol =
        static_cast<uint16_t>(n % 3 == 0 ? rng() % SYMBOL_COUNT : skew(rng) % SYMBOL_COUNT);
    m.state.UpdateHuffman(symbol);
    if (n % 997 == 0) {
      ExpectValidTree(m.state);
      if (HasFatalFailure()) return;
    }
  }
  ExpectValidTree(m.state);
}

// The update written slot by slot: a node that outweighs the next slot
// trades places with the last node still lighter, found by stepping up one
// slot at a time.
void SlotBySlotUpdate(LzhState& st, uint16_t symbol) {
  // The rebuild must come before the new count, since it halves all weights and the count has to
  // be added to the halved one.
  if (st.HuffFreq[ROOT_NODE] == FREQ_LIMIT) st.RebuildHuffman();
  uint16_t* const freq = st.HuffFreq;
  uint16_t* const parent = st.HuffParent;
  uint16_t* const child = st.HuffChild;
  unsigned c = parent[symbol + NODE_COUNT];
  do {
    const unsigned k = ++freq[c];
    if (k > freq[c + 1]) {
      // The scan ends at the last slot lighter than k. With weights 3, 3, 3, 5 the first becomes 4
      // and l is the third slot, giving 3, 3, 4, 5. It cannot reach the node's own parent, whose
      // weight is at least k because the sibling weighs at least 1.
      unsigned l = c + 1;
      while (k > freq[l + 1]) ++l;
      freq[c] = freq[l];
      freq[l] = static_cast<uint16_t>(k);
      const unsigned i = child[c];
      parent[i] = static_cast<uint16_t>(l);
      // An inner node has two children in adjacent slots and both must learn the new slot; a leaf
      // has only the one entry. The subtrees themselves stay where they are.
      if (i < NODE_COUNT) parent[i + 1] = static_cast<uint16_t>(l);
      const unsigned j = child[l];
      child[l] = static_cast<uint16_t>(i);
      parent[j] = static_cast<uint16_t>(c);
      if (j < NODE_COUNT) parent[j + 1] = static_cast<uint16_t>(c);
      child[c] = static_cast<uint16_t>(j);
      // The climb goes on from the new slot, so the count is added to the ancestors the node has
      // now, not to those it left.
      c = l;
    }
    c = parent[c];
  } while (c != 0);
}

void ExpectSameModel(const LzhState& got, const LzhState& want, int step) {
  // Entries are 16 bits wide, hence the factor 2.
  ASSERT_EQ(std::memcmp(got.HuffFreq, want.HuffFreq, HUFF_FREQ_ENTRIES * 2), 0) << "step " << step;
  ASSERT_EQ(std::memcmp(got.HuffChild, want.HuffChild, HUFF_CHILD_ENTRIES * 2), 0)
      << "step " << step;
  ASSERT_EQ(std::memcmp(got.HuffParent, want.HuffParent, HUFF_PARENT_ENTRIES * 2), 0)
      << "step " << step;
}

// Shows all its bytes, so ReadSymbol takes its bulk path with the top-level
// lookup.
struct ShownBytes {
  // Hands out one byte per call and reports 0 at the end. It shares the index at with Ahead and
  // Skip, so both ways of reading continue from the same byte.
  void operator()(uint8_t* buffer, uint16_t count, uint16_t& actual) {
    actual = 0;
    if (count != 0 && at < bytes.size()) {
      *buffer = bytes[at++];
      actual = 1;
    }
  }
  const uint8_t* Ahead(size_t& available) const {
    available = bytes.size() - at;
    return bytes.data() + at;
  }
  // There is no clamp here: count must not exceed what Ahead last reported.
  void Skip(size_t count) { at += count; }
  const std::vector<uint8_t>& bytes;
  size_t at = 0;
};

// Moves of every reach, from the next slot to across long runs of equal
// weight, near the top slots and through rebuilds: the general update, the
// sender's and the receiver's must each leave the very tree the slot-by-slot
// update does, or the codes part from those of every other coder.
TEST(LzhHuffman, EveryUpdateMovesNodesAsTheSlotBySlotUpdate) {
  // If the reader stopped satisfying AheadReader, the test should fail to build instead of quietly
  // checking another read path.
  static_assert(AheadReader<ShownBytes>);
  std::mt19937 rng(11);
  std::geometric_distribution<int> skew(0.05);
  std::vector<uint16_t> symbols;
  for (int n = 0; n < 160000; ++n) {
    // The pattern changes every 4000 symbols and repeats every 16000, so each phase starts from
    // weights that the others left behind.
    const int phase = n / 4000 % 4;
    uint16_t symbol;
    if (phase == 0) {
      symbol = static_cast<uint16_t>(rng() % SYMBOL_COUNT);  // runs of equal weight
    } else if (phase == 1) {
      symbol = static_cast<uint16_t>(skew(rng) % SYMBOL_COUNT);
    } else if (phase == 2) {
      // Seven of eight symbols are 0, 1 or 2, which pushes a few leaves up to the heaviest slots.
      symbol = static_cast<uint16_t>(rng() % 8 == 0 ? rng() % SYMBOL_COUNT : rng() % 3);
    } else {
      symbol = static_cast<uint16_t>(SYMBOL_COUNT - 1 - skew(rng) % 40);
    }
    symbols.push_back(symbol);
  }

  FreshModel plain, general, sender;
  std::vector<uint8_t> stream;
  VectorWriter writer(stream);
  for (int n = 0; n < static_cast<int>(symbols.size()); ++n) {
    SlotBySlotUpdate(plain.state, symbols[n]);
    general.state.UpdateHuffman(symbols[n]);
    sender.state.EmitSymbol(symbols[n], writer);
    ExpectSameModel(general.state, plain.state, n);
    ExpectSameModel(sender.state, plain.state, n);
    if (HasFatalFailure()) return;
  }
  sender.state.FlushBits(writer);

  // The reference starts over from the initial tree, because plain is already at the end of the
  // sequence and the receiver has to be compared after each symbol.
  FreshModel replay, receiver;
  ShownBytes reader{stream};
  for (int n = 0; n < static_cast<int>(symbols.size()); ++n) {
    SlotBySlotUpdate(replay.state, symbols[n]);
    ASSERT_EQ(receiver.state.ReadSymbol(reader), symbols[n]) << "step " << n;
    ExpectSameModel(receiver.state, replay.state, n);
    if (HasFatalFailure()) return;
  }
  ExpectValidTree(plain.state);
}

TEST(LzhHuffman, RebuildsAtThe32455thUpdateWithHalvedWeights) {
  FreshModel m;
  LzhState& st = m.state;
  // Symbols 1, 2, 3 end with weights 1, 2, 3; everything else goes to 0.
  st.UpdateHuffman(2);
  st.UpdateHuffman(3);
  st.UpdateHuffman(3);
  for (int n = 3; n < 32454; ++n) st.UpdateHuffman(0);
  // The root starts at 314, one for each symbol, and gains 1 per update: 314 + 32454 = 32768.
  EXPECT_EQ(st.HuffFreq[ROOT_NODE], FREQ_LIMIT);  // no rebuild yet
  EXPECT_EQ(LeafWeight(st, 0), 1 + 32451);
  st.UpdateHuffman(0);  // 32455th: rebuild, then count
  ExpectValidTree(st);
  EXPECT_EQ(LeafWeight(st, 1), 1);
  EXPECT_EQ(LeafWeight(st, 2), 1);
  EXPECT_EQ(LeafWeight(st, 3), 2);
  // Halving rounds up, so no weight falls to 0: 1 stays 1, 2 becomes 1, 3 becomes 2 and 32452
  // becomes 16226. The pending update then makes it 16227.
  EXPECT_EQ(LeafWeight(st, 0), (32452 + 1) / 2 + 1);
  unsigned total = 0;
  for (uint16_t s = 0; s < SYMBOL_COUNT; ++s) total += LeafWeight(st, s);
  EXPECT_EQ(st.HuffFreq[ROOT_NODE], total);
  EXPECT_EQ(total, (32452 + 1) / 2 + 1 + 1 + 1 + 2 + (SYMBOL_COUNT - 4));
}

TEST(LzhHuffman, CodesDeeperThan16BitsAreSentWholeAndDecode) {
  // Fibonacci-like weights make a long chain; a flat heavy rest keeps the
  // chain from being absorbed early.
  LzhState enc;
  enc.AllocTables();
  enc.InitHuffman();
  std::vector<uint16_t> symbols;
  auto feed = [&](uint16_t s, int times) {
    for (int n = 0; n < times; ++n) symbols.push_back(s);
  };
  int a = 1, b = 1;
  for (uint16_t s = 0; s < 12; ++s) {
    // Leaves start at weight 1, so a - 1 sendings give weight a: 1, 1, 2, 3, 5 and so on up to
    // 144.
    feed(s, a - 1);
    const int next = a + b;
    a = b;
    b = next;
  }
  // These 302 symbols reach weight 91. The 27544 symbols fed in all stay below the 32454 updates
  // that lead to a rebuild, so no halving flattens the chain.
  for (uint16_t s = 12; s < SYMBOL_COUNT; ++s) feed(s, 90);
  std::vector<uint8_t> stream;
  VectorWriter writer(stream);
  for (uint16_t s : symbols) enc.EmitSymbol(s, writer);
  size_t deepest = 0;
  for (uint16_t s = 0; s < SYMBOL_COUNT; ++s) {
    size_t depth = 0;
    for (unsigned k = enc.HuffParent[s + NODE_COUNT]; k != ROOT_NODE; k = enc.HuffParent[k])
      ++depth;
    if (depth > deepest) deepest = depth;
  }
  ASSERT_GT(deepest, 16u) << "the fixture no longer builds a deep tree";
  // Send the deep symbols, then a marker.
  for (int round = 0; round < 3; ++round) {
    // Symbols 0, 1 and 2 carry the smallest weights of the chain. A code cut short would put the
    // decoder out of step before the marker.
    for (uint16_t s = 0; s < 3; ++s) {
      enc.EmitSymbol(s, writer);
      symbols.push_back(s);
    }
  }
  enc.EmitSymbol(300, writer);
  symbols.push_back(300);
  enc.FlushBits(writer);

  LzhState dec;
  dec.AllocTables();
  dec.InitHuffman();
  MemoryReader reader(stream.data(), stream.size());
  for (size_t n = 0; n < symbols.size(); ++n) ASSERT_EQ(dec.ReadSymbol(reader), symbols[n]) << n;
  EXPECT_EQ(reader.Position(), stream.size());
}

// Records the seven tables as they are taken and given back.
struct HeapLog {
  static inline std::vector<long> events;  // +bytes on allocation, -bytes on release
  static inline int fail_at = 0;           // 1-based allocation to refuse, 0 = none
  static inline int allocations = 0;
  static inline long live = 0;
  static void* Allocate(std::size_t bytes) {
    // The counter advances even for a refused request, and a refusal is neither logged nor counted
    // as live. A fail_at of 0 never matches, as the count is at least 1 here.
    if (++allocations == fail_at) return nullptr;
    events.push_back(static_cast<long>(bytes));
    ++live;
    return std::malloc(bytes);
  }
  static void Release(void* block, std::size_t bytes) {
    events.push_back(-static_cast<long>(bytes));
    --live;
    std::free(block);
  }
  static constexpr TableHeap kHeap{Allocate, Release};
};

class LzhTables : public testing::Test {
 protected:
  void SetUp() override {
    // The log is static and outlives each test, so every test has to start by clearing it.
    HeapLog::events.clear();
    HeapLog::fail_at = 0;
    HeapLog::allocations = 0;
    HeapLog::live = 0;
    SetTableHeap(&HeapLog::kHeap);
  }
  // Runs after a failed test too, so HeapLog does not stay installed for tests outside this
  // fixture.
  void TearDown() override { SetTableHeap(nullptr); }
};

TEST_F(LzhTables, TakenInOrderAndGivenBackInReverse) {
  LzhState st;
  st.AllocTables();
  st.FreeTables();
  // The last three sizes are two bytes per entry: 628 weights including the sentinel, 941 parents
  // (627 slots and 314 leaves) and 627 children.
  EXPECT_EQ(HeapLog::events, (std::vector<long>{8194, 8194, 8706, 4155, 1256, 1882, 1254, -1254,
                                                -1882, -1256, -4155, -8706, -8194, -8194}));
  EXPECT_EQ(HeapLog::live, 0);
  try {
    st.FreeTables();
    FAIL() << "freeing twice must fail";
  } catch (const ElzhException& e) {
    EXPECT_STREQ(e.what(), "LZH : Error freeing memory for dictionary tables");
  }
}

TEST_F(LzhTables, AFailedAllocationRaisesAndLeaksNothing) {
  for (int n = 1; n <= 7; ++n) {
    // Restarting the count makes fail_at refer to the nth table of this state, so each of the
    // seven requests is refused once.
    HeapLog::allocations = 0;
    HeapLog::fail_at = n;
    LzhState st;
    try {
      st.AllocTables();
      FAIL() << "allocation " << n << " was refused";
    } catch (const ElzhException& e) {
      EXPECT_STREQ(e.what(), "LZH : Cannot get memory for dictionary tables");
    }
    EXPECT_FALSE(st.HoldsTables());
    // Checked while st still exists, so the blocks must have been given back by AllocTables itself
    // and not by the destructor.
    EXPECT_EQ(HeapLog::live, 0) << n;
  }
}

}  // namespace
}  // namespace lzh
