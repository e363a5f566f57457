// The LZH encoder and its match finder: worked streams, the reader contract,
// failures, round trips, and a plain model of the match finder to hold the
// fast one to.
#include "lzh/lzh_encode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "lzh/huffman.h"
#include "lzh/lzh_decode.h"
#include "lzh/memory_stream.h"
#include "tests/helpers/lzh_table_heap.h"

namespace lzh {
namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> Encode(const std::vector<uint8_t>& input, int32_t* count = nullptr,
                            size_t* reader_calls = nullptr) {
  std::vector<uint8_t> out;
  MemoryReader reader(input.data(), input.size());
  VectorWriter writer(out);
  int32_t n = -1;
  LzhEncode(n, reader, writer);
  if (count != nullptr) *count = n;
  if (reader_calls != nullptr) *reader_calls = reader.Calls();
  return out;
}

// The stream does not carry its length, so the caller gives it. The decoder finishes a match even
// past size; the output still has the exact length because the encoder cuts its last match to the
// bytes that remain.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& stream, size_t size) {
  std::vector<uint8_t> out;
  MemoryReader reader(stream.data(), stream.size());
  VectorWriter writer(out);
  LzhDecode(static_cast<int32_t>(size), reader, writer);
  return out;
}

struct Token {
  int length;  // 1 for a literal
  int value;   // the byte of a literal, the position of a match
  bool operator==(const Token&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Token& t) {
  return os << (t.length == 1 ? "lit " : "match ") << t.length << "@" << t.value;
}

// Reads the tokens of a stream covering size bytes.
std::vector<Token> Tokens(const std::vector<uint8_t>& stream, size_t size) {
  // A fresh model, set up as the encoder's was. The codes change with the symbols read, so a
  // stream can be read only from its first byte, taking each symbol and position in turn.
  LzhState st;
  st.AllocTables();
  st.InitHuffman();
  MemoryReader reader(stream.data(), stream.size());
  std::vector<Token> tokens;
  for (size_t done = 0; done < size;) {
    const unsigned s = st.ReadSymbol(reader);
    if (s < 256) {
      tokens.push_back({1, static_cast<int>(s)});
      ++done;
    } else {
      // Symbol 256 stands for length 3 and 313 for length 60, hence 253. The position follows its
      // length symbol in the stream and must be read before the next symbol, or the rest is
      // misread.
      tokens.push_back({static_cast<int>(s) - 253, st.ReadPosition(reader)});
      done += s - 253;
    }
  }
  return tokens;
}

TEST(LzhEncode, WorkedStreams) {
  const struct {
    std::string input;
    std::vector<uint8_t> stream;
    // For abcabcabcabcx that is 13 bytes, one end and five tokens: a, b, c, a match of 9 and x.
    // Sixty spaces fill the look-ahead exactly, so the end is first met by the one token: 60 + 1.
    size_t reader_calls;  // every byte, the end in a first fill short of 60, then once per token
  } cases[] = {
      {"abc", {0xF6, 0xFB, 0xBD, 0xE0}, 3 + 1 + 3},
      {std::string(10, 'a'), {0xF6, 0xC9, 0x00, 0x00}, 10 + 1 + 2},
      {"abcabcabcabcx", {0xF6, 0xFB, 0xBD, 0xF2, 0x40, 0x20, 0x40}, 13 + 1 + 5},
      {"abcXabcYabcZ",
       {0xF6, 0xFB, 0xBD, 0xFE, 0x48, 0xC0, 0x1F, 0x97, 0x04, 0x07, 0xE6},
       12 + 1 + 8},
      {"abcYabcXabcZ",
       {0xF6, 0xFB, 0xBD, 0xFE, 0x58, 0xC0, 0x1F, 0x93, 0x04, 0x0F, 0xE6},
       12 + 1 + 8},
      {std::string(60, ' '), {0xC5, 0x1D, 0x80}, 60 + 1},
      {std::string(61, ' '), {0xC5, 0x1D, 0xEB, 0x00}, 61 + 2},
      {"\x78", {0x04}, 1 + 1 + 1},
      {"", {0xC6, 0x00}, 2},
  };
  for (const auto& c : cases) {
    int32_t count = 0;
    size_t calls = 0;
    const auto input = Bytes(c.input);
    const auto stream = Encode(input, &count, &calls);
    EXPECT_EQ(stream, c.stream) << '"' << c.input << '"';
    EXPECT_EQ(count, static_cast<int32_t>(input.size())) << '"' << c.input << '"';
    EXPECT_EQ(calls, c.reader_calls) << '"' << c.input << '"';
    // An empty input still yields one literal in the stream; with size 0 the decoder writes
    // nothing, so the comparison holds there too.
    EXPECT_EQ(Decode(stream, input.size()), input) << '"' << c.input << '"';
  }
}

TEST(LzhEncode, MatchChoicesOfTheWorkedStreams) {
  // At the third abc both earlier ones tie at length 3, but the search sees only the nodes on its
  // path. Here Z is greater than X and then greater than Y, so it passes both and takes the
  // nearer, 4 bytes back, stored as 3.
  EXPECT_EQ(Tokens(Encode(Bytes("abcXabcYabcZ")), 12),
            (std::vector<Token>{
                {1, 'a'}, {1, 'b'}, {1, 'c'}, {1, 'X'}, {3, 3}, {1, 'Y'}, {3, 3}, {1, 'Z'}}));
  // Here abcX hangs to the left of abcY. The key abcZ goes right from abcY and never meets the
  // nearer abcX, so the match is 8 bytes back, stored as 7.
  EXPECT_EQ(Tokens(Encode(Bytes("abcYabcXabcZ")), 12),
            (std::vector<Token>{
                {1, 'a'}, {1, 'b'}, {1, 'c'}, {1, 'Y'}, {3, 3}, {1, 'X'}, {3, 7}, {1, 'Z'}}));
  // The ring starts with spaces, so the first zero is a literal; each match then copies from one
  // byte back, over its own output: 1 + 16 * 60 + 39 = 1000.
  std::vector<Token> zeros = {{1, 0}};
  for (int n = 0; n < 16; ++n) zeros.push_back({60, 0});
  zeros.push_back({39, 0});
  int32_t count = 0;
  const std::vector<uint8_t> input(1000, 0);
  const auto stream = Encode(input, &count);
  EXPECT_EQ(count, 1000);
  EXPECT_EQ(Tokens(stream, 1000), zeros);
  EXPECT_EQ(Decode(stream, 1000), input);
}

TEST(LzhEncode, ABlockOf4036BytesRepeatsFrom4035) {
  std::mt19937 rng(5);
  // A position leaves the trees when its slot is taken by the byte 60 ahead, so the farthest match
  // lies 4096 - 60 = 4036 bytes back, stored as 4035. With one byte more, the start of the block
  // is already gone.
  for (const size_t block : {size_t{4036}, size_t{4037}}) {
    std::vector<uint8_t> input(block);
    for (auto& b : input) b = static_cast<uint8_t>(rng());
    input.insert(input.end(), input.begin(), input.end());
    const auto stream = Encode(input);
    ASSERT_EQ(Decode(stream, input.size()), input);
    size_t done = 0;
    // Stays at length 0, which fails both expectations, if no token begins exactly at the block's
    // end.
    Token first_of_repeat{};
    for (const Token& t : Tokens(stream, input.size())) {
      if (done == block) first_of_repeat = t;
      done += t.length;
    }
    if (block == 4036) {
      EXPECT_EQ(first_of_repeat, (Token{60, 4035}));
    } else {
      EXPECT_EQ(first_of_repeat.length, 1) << first_of_repeat;
    }
  }
}

TEST(LzhEncode, ReaderIsAskedOncePerTokenAfterTheEnd) {
  const auto input = Bytes("the end of the input is asked for again, once per token");
  int after_end = 0;
  size_t position = 0;
  auto reader = [&](uint8_t* buffer, uint16_t, uint16_t& actual) {
    if (position == input.size()) {
      ++after_end;
      actual = 0;
      return;
    }
    buffer[0] = input[position++];
    actual = 1;
  };
  std::vector<uint8_t> stream;
  VectorWriter writer(stream);
  int32_t count = -1;
  LzhEncode(count, reader, writer);
  EXPECT_EQ(count, static_cast<int32_t>(input.size()));
  // All of it fits the first fill, so every token asks once more.
  EXPECT_EQ(after_end, 1 + static_cast<int>(Tokens(stream, input.size()).size()));
}

TEST(LzhEncode, CallbackExceptionsPassThroughReleaseTheTablesAndLeaveCount) {
  const lzh_test::CountingTableHeap heap;
  std::vector<uint8_t> input(5000);
  for (size_t n = 0; n < input.size(); ++n) input[n] = static_cast<uint8_t>(n % 251);
  for (const size_t fail_after : {size_t{0}, size_t{30}, size_t{4500}}) {
    size_t position = 0;
    auto reader = [&](uint8_t* buffer, uint16_t, uint16_t& actual) {
      if (position == fail_after) throw lzrw1::Exception("read error");
      buffer[0] = input[position++];
      actual = 1;
    };
    std::vector<uint8_t> out;
    VectorWriter writer(out);
    int32_t count = 77;
    EXPECT_THROW(LzhEncode(count, reader, writer), lzrw1::Exception);
    EXPECT_EQ(count, 77);
    EXPECT_EQ(heap.Live(), 0);
  }
  MemoryReader reader(input.data(), input.size());
  int writes = 0;
  auto writer = [&](uint8_t*, uint16_t, uint16_t&) {
    // The first 251 input bytes all differ and go out as literals, so the output is long enough to
    // reach the hundredth write.
    if (++writes == 100) throw std::runtime_error("short write");
  };
  int32_t count = 77;
  EXPECT_THROW(LzhEncode(count, reader, writer), std::runtime_error);
  EXPECT_EQ(count, 77);
  EXPECT_EQ(heap.Live(), 0);
}

TEST(LzhEncode, AFailedAllocationReadsAndWritesNothing) {
  static const TableHeap refusing{[](std::size_t) -> void* { return nullptr; },
                                  [](void*, std::size_t) {}};
  SetTableHeap(&refusing);
  int calls = 0;
  auto reader = [&](uint8_t*, uint16_t, uint16_t& actual) {
    ++calls;
    actual = 0;
  };
  auto writer = [&](uint8_t*, uint16_t, uint16_t&) { ++calls; };
  int32_t count = 5;
  EXPECT_THROW(LzhEncode(count, reader, writer), ElzhException);
  EXPECT_THROW(LzhDecode(10, reader, writer), ElzhException);
  // The heap setting is global. EXPECT rather than ASSERT above makes sure this line is reached,
  // or later tests would get the refusing heap.
  SetTableHeap(nullptr);
  EXPECT_EQ(count, 5);
  // The tables are allocated before the first callback, so neither the encoder nor the decoder has
  // touched its input or output when it throws.
  EXPECT_EQ(calls, 0);
}

// Mixed text and random bytes, sized for several rebuilds of the model.
std::vector<uint8_t> MixedData(size_t size, uint32_t seed) {
  static const char* const words[] = {"the ",   "synthesizer ", "driver ", "wave ",    "midi ",
                                      "table ", "of ",          "and ",    "install ", "\r\n",
                                      "0x1F, ", "voice ",       "bank ",   "patch "};
  std::mt19937 rng(seed);
  std::vector<uint8_t> data;
  while (data.size() < size) {
    if (rng() % 8 == 0) {
      for (unsigned n = rng() % 700; n-- > 0;) data.push_back(static_cast<uint8_t>(rng()));
    } else {
      for (unsigned n = rng() % 400; n-- > 0;) {
        const char* w = words[rng() % std::size(words)];
        data.insert(data.end(), w, w + std::char_traits<char>::length(w));
      }
    }
  }
  data.resize(size);
  return data;
}

TEST(LzhEncode, LargeInputsComeBackUnchanged) {
  const std::vector<std::vector<uint8_t>> inputs = {
      MixedData(300 * 1024, 1),
      [] {
        std::vector<uint8_t> random(200 * 1024);
        std::mt19937 rng(3);
        for (auto& b : random) b = static_cast<uint8_t>(rng());
        return random;
      }(),
  };
  for (const auto& input : inputs) {
    int32_t count = 0;
    const auto stream = Encode(input, &count);
    EXPECT_EQ(count, static_cast<int32_t>(input.size()));
    ASSERT_EQ(Decode(stream, input.size()), input);
    // More symbols than the 32454 before the first rebuild; the random input
    // sees about a dozen rebuilds.
    EXPECT_GT(Tokens(stream, input.size()).size(), 32455u);
  }
}

// The model's codes put into bytes by BitPacker, in pieces of any length, are
// the bytes EmitToken writes: every position, literals and lengths, codes
// deeper than 16 bits and rebuilds of the tree.
TEST(LzhEncode, PackedCodesAreTheBytesEmitTokenWrites) {
  std::mt19937 rng(17);
  std::vector<std::pair<uint16_t, uint16_t>> tokens;
  const auto feed = [&](unsigned symbol, int times) {
    for (int n = 0; n < times; ++n)
      tokens.emplace_back(static_cast<uint16_t>(symbol), static_cast<uint16_t>(rng() % RING_SIZE));
  };
  // Fibonacci-like weights under a flat heavy rest make a long chain, which
  // the symbols then sent once each walk down.
  for (int s = 0, a = 1, b = 1; s < 12; ++s) {
    // Symbols 0 to 11 are sent 0, 0, 1, 2, 4, 7, 12, 20, 33, 54, 88 and 143 times, each one less
    // than a Fibonacci number. Weights that grow this way join one after another into a chain
    // instead of a balanced tree.
    feed(s, a - 1);
    const int next = a + b;
    a = b;
    b = next;
  }
  for (unsigned s = 12; s < SYMBOL_COUNT; ++s) feed(s, 90);
  for (unsigned s = 0; s < SYMBOL_COUNT; ++s) feed(s, 1);
  for (unsigned i = 0; i < 200000; ++i) {
    const unsigned pick = rng() % 100;
    const auto symbol = static_cast<uint16_t>(pick < 80 ? rng() % 4 : rng() % SYMBOL_COUNT);
    tokens.emplace_back(symbol, static_cast<uint16_t>(rng() % RING_SIZE));
  }
  std::vector<uint8_t> expected;
  {
    LzhState state;
    state.AllocTables();
    state.InitHuffman();
    VectorWriter writer(expected);
    for (const auto& [symbol, position] : tokens) EmitToken(state, symbol, position, writer);
    state.FlushBits(writer);
  }
  std::vector<uint8_t> packed;
  unsigned deepest = 0;
  {
    LzhState state;
    state.AllocTables();
    state.InitHuffman();
    BitPacker packer(state);
    std::vector<uint8_t> piece;
    std::size_t at = 0;
    while (at < tokens.size()) {
      const std::size_t count = std::min<std::size_t>(1 + rng() % 3000, tokens.size() - at);
      // Room for the worst case of every token, plus the slack. The 0xAA filling makes a byte the
      // packer left unwritten show up in the comparison. assign can move the storage, so Into has
      // to follow it for each piece.
      piece.assign(count * BitPacker::kMostPerToken + BitPacker::kSlack, 0xAA);
      packer.Into(piece.data());
      for (std::size_t i = at; i < at + count; ++i) {
        // The coded value carries the code's length under kCodeLengthMask. Codes must be asked for
        // in token order, since a symbol alters the model for those after it.
        const uint64_t coded = state.CodeSymbol(tokens[i].first);
        deepest = std::max(deepest, static_cast<unsigned>(coded & LzhState::kCodeLengthMask));
        packer.PutToken(coded, tokens[i].first, tokens[i].second);
      }
      // Only the Taken bytes belong to the output; the buffer beyond them is spare. Bits short of
      // a whole byte wait in the packer for the next piece.
      packed.insert(packed.end(), piece.begin(), piece.begin() + packer.Taken());
      at += count;
    }
    // Hands the unfinished bits back to the state, so that FlushBits can write them as the last
    // byte; without it the tail would be missing.
    packer.Return(state);
    VectorWriter writer(packed);
    state.FlushBits(writer);
  }
  EXPECT_GT(deepest, 16u);
  EXPECT_TRUE(packed == expected);
}

// A reader over memory that also shows what it holds, as the codec's does.
struct AheadMemoryReader {
  const std::vector<uint8_t>& data;
  std::size_t at = 0;
  void operator()(uint8_t* buffer, uint16_t, uint16_t& actual) {
    actual = at < data.size() ? 1 : 0;
    if (actual == 1) *buffer = data[at++];
  }
  const uint8_t* Ahead(std::size_t& available) const {
    available = data.size() - at;
    return data.data() + at;
  }
  void Skip(std::size_t count) { at += count; }
};

// What the decoder says it took beyond the stream is exactly what followed
// the stream, whether bits come a byte or eight bytes at a time, so a caller
// can leave its input just behind the stream. The stream of an empty input is
// its one literal, read past as a byte of output.
TEST(LzhDecode, TellsWhatItReadBeyondTheStream) {
  const std::vector<uint8_t> after(40, 0xA5);
  for (const auto& input : {std::vector<uint8_t>{}, Bytes("a"), Bytes("abcabcabcabcabc"),
                            MixedData(5000, 2), MixedData(70000, 4)}) {
    SCOPED_TRACE("size " + std::to_string(input.size()));
    std::vector<uint8_t> stream = Encode(input);
    const std::size_t end = stream.size();
    stream.insert(stream.end(), after.begin(), after.end());
    // With size 0 the decoder reads nothing at all; the stream of an empty input is passed only by
    // decoding its one literal, hence at least 1.
    const auto size = static_cast<int32_t>(std::max<size_t>(input.size(), 1));
    std::vector<uint8_t> out;
    VectorWriter writer(out);
    MemoryReader bytes(stream.data(), stream.size());
    const uint32_t beyond = LzhDecode(size, bytes, writer);
    if (!input.empty()) {
      EXPECT_EQ(out, input);
    }
    // The reader stands at the end of the stream plus whatever was read ahead; taking beyond away
    // must land on the first of the 0xA5 bytes.
    EXPECT_EQ(bytes.Position() - beyond, end);
    out.clear();
    AheadMemoryReader ahead{stream};
    const uint32_t beyond_ahead = LzhDecode(size, ahead, writer);
    if (!input.empty()) {
      EXPECT_EQ(out, input);
    }
    EXPECT_EQ(ahead.at - beyond_ahead, end);
  }
}

// The match finder as plainly written: every key compared from its second
// byte. The real one skips bytes the tree order proves equal; both must hang
// every position in the same place and report the same match.
struct PlainMatchFinder {
  explicit PlainMatchFinder(LzhState& st) : st(st) {}
  LzhState& st;

  void Insert(unsigned r) {
    // The ring repeats its first 59 bytes behind its end, so the 60 bytes of a key can be read
    // without wrapping, even from r = 4095.
    const uint8_t* key = st.RingBuffer + r;
    // Each first byte has a tree of its own, with its root at 4097 + byte, from 4097 to 4352. A
    // root uses only its right link, which is why c starts at 1. Keys in one tree share their
    // first byte, so comparing begins at the second.
    unsigned p = RING_SIZE + 1 + key[0];
    int c = 1;
    st.TreeLeft[r] = st.TreeRight[r] = NO_NODE;
    st.MatchLength = 0;
    for (;;) {
      uint16_t& link = c >= 0 ? st.TreeRight[p] : st.TreeLeft[p];
      if (link == NO_NODE) {
        link = static_cast<uint16_t>(r);
        st.TreeParent[r] = static_cast<uint16_t>(p);
        return;
      }
      p = link;
      int i = 1;
      for (; i < MAX_MATCH; ++i) {
        c = key[i] - st.RingBuffer[p + i];
        if (c != 0) break;
      }
      if (i == MAX_MATCH) c = 0;
      if (i > 2) {
        // Masking carries the distance across the ring's end: r = 5 and p = 4090 give 11, stored
        // as 10.
        const auto d = static_cast<uint16_t>(((r - p) & RING_MASK) - 1);
        if (i > st.MatchLength) {
          st.MatchLength = static_cast<int16_t>(i);
          st.MatchPosition = d;
        } else if (i == st.MatchLength && d < st.MatchPosition) {
          st.MatchPosition = d;
        }
      }
      // All 60 bytes agree, so the new position takes over p's place instead of hanging below it:
      // equal keys have no order between them, and the newer one stays in the ring longer.
      if (st.MatchLength == MAX_MATCH) break;
    }
    uint16_t* L = st.TreeLeft;
    uint16_t* R = st.TreeRight;
    uint16_t* P = st.TreeParent;
    P[r] = P[p];
    L[r] = L[p];
    R[r] = R[p];
    // A missing child is NO_NODE, so the write then lands in that spare entry of TreeParent and
    // alters no node.
    P[L[p]] = static_cast<uint16_t>(r);
    P[R[p]] = static_cast<uint16_t>(r);
    (R[P[p]] == p ? R[P[p]] : L[P[p]]) = static_cast<uint16_t>(r);
    // Marks p as outside the trees, so that its later deletion finds nothing to unlink.
    P[p] = NO_NODE;
  }
};

// Runs the encoder's loop with both finders side by side on twin states and
// compares every decision and every tree.
void ExpectSameMatches(const std::vector<uint8_t>& input) {
  LzhState fast, plain;
  for (LzhState* st : {&fast, &plain}) {
    st->AllocTables();
    TreeInit(*st);
    st->ResetRing();
  }
  PlainMatchFinder model(plain);
  size_t next = 0;
  int len = 0;
  for (; len < MAX_MATCH && next < input.size(); ++len) {
    fast.RingBuffer[RING_START + len] = plain.RingBuffer[RING_START + len] = input[next++];
  }
  unsigned r = RING_START, s = 0;
  auto insert = [&](unsigned pos) {
    TreeInsert(fast, static_cast<uint16_t>(pos));
    model.Insert(pos);
    // ASSERT returns from this lambda only, so the loop below has to look for a fatal failure
    // itself.
    ASSERT_EQ(fast.MatchLength, plain.MatchLength) << "at input byte " << next;
    // After a search without a match the position is left over from an earlier one and means
    // nothing.
    if (fast.MatchLength > 0) {
      ASSERT_EQ(fast.MatchPosition, plain.MatchPosition) << next;
    }
  };
  // The 60 positions before the start hold spaces and can be matched from the first byte on. r
  // goes in last, because each insertion overwrites MatchLength and MatchPosition, and the loop
  // needs those of r.
  for (unsigned i = 1; i <= MAX_MATCH; ++i) insert(r - i);
  insert(r);
  do {
    int last = fast.MatchLength > len ? len : fast.MatchLength;
    if (last <= MATCH_THRESHOLD) last = 1;
    for (int i = 0; i < last; ++i) {
      // Deleted before its byte changes: a node whose key altered while it was linked would stand
      // in the wrong place in its tree.
      TreeDelete(fast, static_cast<uint16_t>(s));
      TreeDelete(plain, static_cast<uint16_t>(s));
      if (next < input.size()) {
        fast.RingBuffer[s] = plain.RingBuffer[s] = input[next];
        if (s < MAX_MATCH - 1)
          fast.RingBuffer[s + RING_SIZE] = plain.RingBuffer[s + RING_SIZE] = input[next];
        ++next;
      } else {
        // Past the end the look-ahead shrinks. An empty input takes it from 0 to -1 in its single
        // round, so the loop has to go on len > 0 and not on len != 0.
        --len;
      }
      s = RingIndex(s + 1);
      r = RingIndex(r + 1);
      if (len != 0) insert(r);
      if (testing::Test::HasFatalFailure()) return;
    }
  } while (len > 0);
  // Indexes below 4096 are ring positions and 4097 to 4352 are the roots. Links of a position
  // outside the trees are leftovers and are not compared; for a root only the right link is.
  for (unsigned n = 0; n <= RING_SIZE + 256; ++n) {
    if (n <= RING_SIZE) {
      ASSERT_EQ(fast.TreeParent[n] == NO_NODE, plain.TreeParent[n] == NO_NODE);
    }
    if (n < RING_SIZE && fast.TreeParent[n] != NO_NODE) {
      ASSERT_EQ(fast.TreeParent[n], plain.TreeParent[n]) << n;
      ASSERT_EQ(fast.TreeLeft[n], plain.TreeLeft[n]) << n;
      ASSERT_EQ(fast.TreeRight[n], plain.TreeRight[n]) << n;
    }
    if (n > RING_SIZE) {
      ASSERT_EQ(fast.TreeRight[n], plain.TreeRight[n]) << n;
    }
  }
}

TEST(LzhMatchFinder, AgreesWithThePlainSearch) {
  std::mt19937 rng(11);
  std::vector<std::vector<uint8_t>> inputs = {
      {}, Bytes("a"), Bytes("abcabcabcabcx"), std::vector<uint8_t>(5000, ' '), MixedData(40000, 9)};
  for (const unsigned alphabet : {2u, 3u, 17u}) {  // small alphabets: long, tied matches
    std::vector<uint8_t> data(30000);
    for (auto& b : data) b = static_cast<uint8_t>('a' + rng() % alphabet);
    inputs.push_back(data);
  }
  std::vector<uint8_t> periodic;  // periods just below and above the ring and the look-ahead
  for (const size_t period : {59u, 61u, 4035u, 4097u}) {
    for (size_t n = 0; n < 9000; ++n) periodic.push_back(static_cast<uint8_t>((n % period) * 31));
  }
  inputs.push_back(periodic);
  for (size_t n = 1; n < 130; n += 7) inputs.push_back(MixedData(n, static_cast<uint32_t>(n)));
  for (const auto& input : inputs) {
    ExpectSameMatches(input);
    if (HasFatalFailure()) {
      ADD_FAILURE() << "input of " << input.size() << " bytes";
      return;
    }
  }
}

// The encoder's loop as plainly written: each byte asked for when its
// position comes, one insertion after another with the plain search. Takes
// a snapshot at the first token boundary at or after each offset of stops.
struct PlainEncoderRun {
  std::vector<std::pair<uint16_t, uint16_t>> tokens;
  std::size_t reader_calls = 0;
  std::vector<std::unique_ptr<FinderSnapshot>> snapshots;
  std::unique_ptr<FinderSnapshot> end;
};

PlainEncoderRun RunPlainEncoder(const std::vector<uint8_t>& input,
                                const std::vector<int64_t>& stops) {
  LzhState st;
  st.AllocTables();
  TreeInit(st);
  st.ResetRing();
  PlainMatchFinder model(st);
  PlainEncoderRun run;
  std::size_t next = 0;
  const auto fetch = [&](uint8_t& byte) {
    ++run.reader_calls;
    if (next == input.size()) return false;
    byte = input[next++];
    return true;
  };
  FinderCursor at;
  // The length is tested before fetch, so a full look-ahead does not ask for a 61st byte.
  for (uint8_t byte = 0; at.len < MAX_MATCH && fetch(byte); ++at.len) {
    st.RingBuffer[RING_START + at.len] = byte;
  }
  for (unsigned i = 1; i <= MAX_MATCH; ++i) model.Insert(at.r - i);
  model.Insert(at.r);
  const auto snapshot = [&] {
    // The byte to come, or -1 at the end, looked at without counting a request: the real loop has
    // already fetched it when it stops.
    at.next_byte = next < input.size() ? input[next] : -1;
    auto taken = std::make_unique<FinderSnapshot>();
    taken->Take(st, at);
    return taken;
  };
  std::size_t stop = 0;
  do {
    // A loop, since one token can pass several stops: with stops at 10 and 12 and a boundary at
    // 15, both get a snapshot of the same state.
    for (; stop < stops.size() && at.offset >= stops[stop]; ++stop) {
      run.snapshots.push_back(snapshot());
    }
    if (st.MatchLength > at.len) st.MatchLength = static_cast<int16_t>(at.len);
    if (st.MatchLength <= MATCH_THRESHOLD) {
      st.MatchLength = 1;
      run.tokens.emplace_back(st.RingBuffer[at.r], 0);
    } else {
      run.tokens.emplace_back(st.MatchLength + 253, st.MatchPosition);
    }
    // Copied, because the insertions below overwrite st.MatchLength.
    const int last = st.MatchLength;
    int i = 0;
    // The first failed fetch ends this loop and the next one asks no more, so a token meets the
    // end at most once. With 5 to advance and 2 bytes left there are 3 requests, 2 slides and 3
    // steps that only shrink the look-ahead.
    for (uint8_t byte = 0; i < last && fetch(byte); ++i) {
      TreeDelete(st, static_cast<uint16_t>(at.s));
      st.RingBuffer[at.s] = byte;
      if (at.s < MAX_MATCH - 1) st.RingBuffer[at.s + RING_SIZE] = byte;
      at.s = RingIndex(at.s + 1);
      at.r = RingIndex(at.r + 1);
      model.Insert(at.r);
    }
    for (; i < last; ++i) {
      TreeDelete(st, static_cast<uint16_t>(at.s));
      at.s = RingIndex(at.s + 1);
      at.r = RingIndex(at.r + 1);
      if (--at.len != 0) model.Insert(at.r);
    }
    at.offset += last;
  } while (at.len > 0);
  run.end = snapshot();
  return run;
}

// The real loop takes positions two at a time where it may, asks for a
// token's first byte before coding it, and is stopped between tokens by its
// callers. Against the plain loop: the same tokens, the same requests of
// the reader, and the same trees, ring and registers at every stop and at
// the end.
TEST(LzhMatchFinder, TheLoopAgreesWithThePlainLoopAtEveryStop) {
  std::mt19937 rng(23);
  std::vector<std::vector<uint8_t>> inputs = {{},
                                              Bytes("a"),
                                              Bytes("abcabcabcabcx"),
                                              std::vector<uint8_t>(61, ' '),
                                              std::vector<uint8_t>(9000, 0),
                                              MixedData(60000, 5)};
  for (const unsigned alphabet : {2u, 4u, 40u, 256u}) {
    std::vector<uint8_t> data(20000);
    for (auto& b : data) b = static_cast<uint8_t>(rng() % alphabet);
    inputs.push_back(data);
  }
  std::vector<uint8_t> periodic;
  for (const size_t period : {59u, 61u, 4035u, 4097u}) {
    for (size_t n = 0; n < 9000; ++n) periodic.push_back(static_cast<uint8_t>((n % period) * 31));
  }
  inputs.push_back(periodic);
  for (size_t n = 1; n < 130; n += 9) inputs.push_back(MixedData(n, static_cast<uint32_t>(n)));
  for (const auto& input : inputs) {
    SCOPED_TRACE("input of " + std::to_string(input.size()) + " bytes");
    // Stops a few dozen bytes apart, some on the same boundary.
    std::vector<int64_t> stops;
    // Steps of 0 to 89 bytes; a step of 0 repeats a stop, and the last stops may lie beyond the
    // end and never be reached.
    for (int64_t at = 0; at < static_cast<int64_t>(input.size()) + 40;) {
      at += static_cast<int64_t>(rng() % 90);
      stops.push_back(at);
    }
    const PlainEncoderRun plain = RunPlainEncoder(input, stops);
    LzhState st;
    st.AllocTables();
    TreeInit(st);
    st.ResetRing();
    std::size_t next = 0;
    std::size_t reader_calls = 0;
    const auto fetch = [&](uint8_t& byte) {
      ++reader_calls;
      if (next == input.size()) return false;
      byte = input[next++];
      return true;
    };
    std::vector<std::pair<uint16_t, uint16_t>> tokens;
    const auto emit = [&](uint16_t symbol, uint16_t position) {
      // The position passed with a literal carries no meaning; it becomes 0 to compare with the
      // plain run, which records 0.
      tokens.emplace_back(symbol, symbol >= 256 ? position : 0);
    };
    FinderCursor at;
    StartFinder(st, at, fetch);
    std::size_t stop = 0;
    for (;; ++stop) {
      const int64_t stop_at = stop < stops.size() ? stops[stop] : INT64_MAX;
      const auto stopping = [&](const FinderCursor& cursor) { return cursor.offset >= stop_at; };
      // True once the input is coded to its end, false at a stop. The state, cursor and counters
      // carry over, so the next call goes on where this one stopped.
      if (RunFinder(st, at, fetch, emit, stopping)) break;
      ASSERT_LT(stop, plain.snapshots.size());
      ASSERT_TRUE(plain.snapshots[stop]->Matches(st, at)) << "stop " << stop << " at " << at.offset;
    }
    // The run that reaches the end breaks before ++stop, so stop is the number of stops met.
    EXPECT_EQ(stop, plain.snapshots.size());
    EXPECT_TRUE(plain.end->Matches(st, at));
    EXPECT_EQ(tokens, plain.tokens);
    EXPECT_EQ(reader_calls, plain.reader_calls);
    EXPECT_EQ(st.InputCount, static_cast<int32_t>(input.size()));
  }
}

}  // namespace
}  // namespace lzh
