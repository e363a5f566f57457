// Exact blocks: what the encoder writes for known inputs, what the decoder
// makes of known blocks, and the hash table behind the encoder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lzrw1kh/lzrw1kh.h"

namespace lzrw1kh {
namespace {

using Bytes = std::vector<uint8_t>;

// Takes two digits per byte, and spaces may stand only between pairs: "4 1" would give 04 and 01,
// not 41.
Bytes Hex(const std::string& text) {
  Bytes out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

Bytes Repeat(const Bytes& part, size_t times) {
  Bytes out;
  for (size_t i = 0; i < times; ++i) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A literal is cut at its first zero byte when it becomes a std::string, so the cases build zero
// bytes with Bytes or Hex instead.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Encodes with the two bytes after the input and the room after the output
// the encoder is allowed to use.
Bytes Encode(const Bytes& input) {
  Bytes source(input);
  // The hash at position x covers x, x + 1 and x + 2, so at the last input byte it reaches two
  // bytes past the end.
  source.resize(input.size() + 2, 0);
  // In PlainEncode's terms, a step may start with the output index equal to the input size, then
  // add a two-byte control word and a four-byte run, which ends at size + 6. The 0xEE fill makes a
  // byte the encoder failed to write show up in the comparison, where a zero could pass unnoticed.
  Bytes dest(input.size() + 6, 0xEE);
  const uint16_t n = CompressBlock(source.data(), dest.data(), static_cast<uint16_t>(input.size()));
  // Even empty input yields the flag byte, and the stored form caps the block at one byte more
  // than the input.
  EXPECT_GE(n, 1);
  EXPECT_LE(n, input.size() + 1);
  dest.resize(n);
  return dest;
}

// Decodes from a buffer of exactly the block's length.
Bytes Decode(const Bytes& block, uint16_t* result = nullptr) {
  Bytes dest(BLOCK_SIZE, 0);
  const uint16_t n =
      DecompressBlock(block.data(), dest.data(), static_cast<uint16_t>(block.size()));
  // Stored before the malformed check, because a malformed block and a valid block with no output
  // both come back as an empty vector. Callers tell them apart by this value.
  if (result != nullptr) *result = n;
  if (n == BLOCK_MALFORMED) return {};
  dest.resize(n);
  return dest;
}

struct EncodeCase {
  const char* name;
  Bytes input;
  Bytes block;
};

TEST(Lzrw1khEncode, WorkedExamples) {
  const Bytes stored_random = [] {
    Bytes b(BLOCK_SIZE);
    uint32_t s = 1;
    // The assignment inside the expression advances the generator, whose unsigned arithmetic wraps
    // at 32 bits. Bits 23 to 30 are taken because the low bits of such a generator repeat after
    // short periods, which would give the encoder matches.
    for (auto& v : b) v = static_cast<uint8_t>((s = s * 1103515245 + 12345) >> 23);
    return b;
  }();
  // After the flag comes a 16-bit control word, read from its top bit: 0 for a literal, 1 for a
  // copy or run. A copy is (distance << 4) + (length - 3). Six 0x61 bytes become one literal and a
  // copy from 1 back of length 5, so bits 01 give 40 00 and the code is 00 12. That is 6 bytes, no
  // longer than the input, so it stays coded; four such bytes would also need 6 and are stored.
  const EncodeCase cases[] = {
      {"empty", {}, Hex("80")},
      {"one byte", Hex("61"), Hex("80 61")},
      {"three bytes", Hex("61 62 63"), Hex("80 61 62 63")},
      {"four equal bytes are stored", Bytes(4, 0x61), Hex("80 61 61 61 61")},
      {"six equal bytes stay coded at equal length", Bytes(6, 0x61), Hex("40 40 00 61 00 12")},
      {"copy cut by the end", Repeat(Text("abc"), 6), Hex("40 10 00 61 62 63 00 3C")},
      {"full-length copy", Text("hello hello hello hello world"),
       Hex("40 02 00 68 65 6C 6C 6F 20 00 6F 77 6F 72 6C 64")},
      {"shortest run", Bytes(16, 0x00), Hex("40 80 00 00 00 00 00")},
      {"fifteen equal bytes go through the hash", Cat(Bytes(15, 0x00), Hex("78")),
       Hex("40 40 00 00 00 1B 78")},
      {"run split at 4095", Bytes(4111, 0x00), Hex("40 C0 00 00 0F EF 00 00 00 00 00")},
      {"run then literals", Cat(Bytes(4096, 0x00), Hex("7A 7A")),
       Hex("40 80 00 00 0F EF 00 00 7A 7A")},
      {"whole block of zeros", Bytes(BLOCK_SIZE, 0x00),
       Cat(Cat(Hex("40 FF 40"), Repeat(Hex("00 0F EF 00"), 8)), Hex("00 00 14"))},
      {"incompressible block", stored_random, Cat(Hex("80"), stored_random)},
      // Sixteen items fill the first group; nothing follows the last one.
      {"sixteen items", Cat(Text("abcdefghijklmno"), Bytes(16, 0x00)),
       Cat(Cat(Hex("40 00 01"), Text("abcdefghijklmno")), Hex("00 00 00 00"))},
      // A seventeenth item gets a control word of its own, its bit in bit 15.
      {"seventeen items", Cat(Cat(Text("abcdefghijklmno"), Bytes(16, 0x00)), Text("abc")),
       Cat(Cat(Hex("40 00 01"), Text("abcdefghijklmno")), Hex("00 00 00 00 80 00 01 F0"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes block = Encode(c.input);
    EXPECT_EQ(block, c.block);
    EXPECT_EQ(Decode(block), c.input);
  }
  // Eight runs of 4095 cover 32760 zeros. The last 8 are too few for a run and become a literal
  // and a copy of length 7: 3 + 8 * 4 + 1 + 2 = 38.
  EXPECT_EQ(Encode(Bytes(BLOCK_SIZE, 0)).size(), 38u);
}

struct DecodeCase {
  const char* name;
  Bytes block;
  Bytes output;
};

TEST(Lzrw1khDecode, WorkedExamples) {
  const Bytes every_byte = [] {
    Bytes b(BLOCK_SIZE);
    // The i >> 8 term shifts the pattern by one every 256 bytes. Without it the data would repeat
    // at that period and hide a read from the wrong page.
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    return b;
  }();
  const DecodeCase far_back = [] {
    // 4095 literals, then a copy reaching all the way back: 256 full groups,
    // the copy being the 16th item of the last.
    Bytes block = Hex("40");
    Bytes output;
    for (uint32_t i = 0; i < 4095; ++i) {
      if (i % 16 == 0) {
        block.push_back(0x00);
        // The group starting at 4080 holds literals 4080 to 4094 and then the copy, so its lowest
        // control bit is set.
        block.push_back(i == 4080 ? 0x01 : 0x00);
      }
      const uint8_t v = static_cast<uint8_t>(i * 13 + (i >> 8));
      block.push_back(v);
      output.push_back(v);
    }
    block.push_back(0xFF);  // offset 4095, length 3
    block.push_back(0xF0);
    output.insert(output.end(), output.begin(), output.begin() + 3);
    return DecodeCase{"copy from 4095 back", block, output};
  }();
  // A copy code with offset 0 marks a run: its low 12 bits plus 16 give the length, and the byte
  // to repeat follows. So 00 04 2A means 20 bytes, and 0F FF reaches 4111, longer than the 4095
  // the encoder writes in one run. In the overlapping copy, 00 21 is offset 2, length 4, so it
  // reads bytes it has just written.
  const DecodeCase cases[] = {
      {"stored, no data", Hex("80"), {}},
      {"stored", Hex("80 41 42 43"), Hex("41 42 43")},
      {"stored, full block", Cat(Hex("80"), every_byte), every_byte},
      {"overlapping copy", Hex("40 20 00 61 62 00 21"), Hex("61 62 61 62 61 62")},
      {"run", Hex("40 80 00 00 00 04 2A"), Bytes(20, 0x2A)},
      {"shortest run", Hex("40 80 00 00 00 00 2A"), Bytes(16, 0x2A)},
      {"longest run", Hex("40 80 00 00 0F FF 2A"), Bytes(4111, 0x2A)},
      {"no items", Hex("40 00 00"), {}},
      {"short compressed blocks yield nothing", Hex("40 FF"), {}},
      {"flag 00 is compressed", Hex("00 00 00 61"), Hex("61")},
      {"any flag but 80 is compressed", Hex("81 40 00 61 00 1F"), Bytes(19, 0x61)},
      {"offset 1 length 18", Hex("40 40 00 61 00 1F"), Bytes(19, 0x61)},
      // Bits after the last item of the final group are not looked at.
      {"trailing bits ignored", Hex("40 7F FF 61"), Hex("61")},
      {"seventeenth item after a second word",
       Cat(Cat(Hex("40 00 00"), Text("abcdefghijklmnop")), Hex("80 00 01 03")),
       Cat(Text("abcdefghijklmnop"), Text("abcdef"))},
      far_back,
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint16_t result = 0;
    EXPECT_EQ(Decode(c.block, &result), c.output);
    // Compared apart from the bytes, since a malformed result would also match an expected empty
    // output.
    EXPECT_EQ(result, c.output.size());
  }
}

TEST(Lzrw1khDecode, MalformedBlocks) {
  // Uses up all 16 bits of the first control word, so whatever is appended is read as the start of
  // a second one.
  const Bytes sixteen_literals = Cat(Hex("40 00 00"), Text("abcdefghijklmnop"));
  // The output fields stay empty and are not compared. In the last case seven runs of 4111 make
  // 28777 bytes, and the eighth passes 32768.
  const DecodeCase cases[] = {
      {"empty block", {}, {}},
      {"stored block over 32768 bytes", Cat(Hex("80"), Bytes(BLOCK_SIZE + 1, 1)), {}},
      {"copy cut after one byte", Hex("40 40 00 61 00"), {}},
      {"run cut after three bytes", Hex("40 80 00 00 00 00"), {}},
      {"copy before the start", Hex("40 80 00 00 10"), {}},
      {"copy reaching one byte too far", Hex("40 40 00 61 00 20"), {}},
      {"control word with no item", Cat(sixteen_literals, Hex("00 00")), {}},
      {"half a control word", Cat(sixteen_literals, Hex("00")), {}},
      {"runs beyond 32768 bytes", Cat(Hex("40 FF 80"), Repeat(Hex("00 0F FF 00"), 9)), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint16_t result = 0;
    Decode(c.block, &result);
    EXPECT_EQ(result, BLOCK_MALFORMED);
  }
  // Exactly 32768 bytes from items is still a valid block.
  uint16_t result = 0;
  // Seven runs of 4111 give 28777 bytes. The last run adds 0xF87 + 16 = 3991, which makes 32768.
  const Bytes exact = Cat(Cat(Hex("40 FF 00"), Repeat(Hex("00 0F FF 00"), 7)), Hex("00 0F 87 00"));
  EXPECT_EQ(Decode(exact, &result), Bytes(BLOCK_SIZE, 0));
}

TEST(Lzrw1khHash, Slots) {
  // Following PlainEncode's formula, the three bytes fold to 0x6743. Times 40543, the low 16 bits
  // are 43997, and dropping the lowest four leaves 2749.
  EXPECT_EQ(HashSlot(0x61, 0x62, 0x63), 2749u);
  EXPECT_EQ(HashSlot(0x00, 0x00, 0x00), 0u);
  EXPECT_EQ(HashSlot(0xFF, 0xFF, 0xFF), 1401u);
}

TEST(Lzrw1khHash, FindMatchRecordsNewestPositionAndMeasures) {
  // Slots need the HASH_EMPTY marker because 0 is a real position, the first one recorded below.
  std::vector<int16_t> table(HASH_SLOTS, HASH_EMPTY);
  const Bytes source = Cat(Text("abcdXabcdY"), Bytes(2, 0));
  const uint16_t n = 10;
  const uint32_t slot = HashSlot('a', 'b', 'c');
  uint16_t length = 111, position = 222;

  // Empty slot: no candidate, outputs untouched, position recorded.
  EXPECT_FALSE(FindMatch(source.data(), 0, n, table.data(), length, position));
  EXPECT_EQ(length, 111);
  EXPECT_EQ(position, 222);
  EXPECT_EQ(table[slot], 0);

  // "abcd" matches at 0 and 5, then X differs from Y, so the length is 4. The slot moves on to 5,
  // the newer position.
  EXPECT_TRUE(FindMatch(source.data(), 5, n, table.data(), length, position));
  EXPECT_EQ(length, 4);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(table[slot], 5);

  // A candidate shorter than three bytes still reports what it measured.
  table[HashSlot('d', 'X', 'a')] = 8;  // "dY" shares one byte with "dX"
  EXPECT_FALSE(FindMatch(source.data(), 3, n, table.data(), length, position));
  // The slot takes the current position even when no match is returned.
  EXPECT_EQ(table[HashSlot('d', 'X', 'a')], 3);
}

TEST(Lzrw1khHash, FindMatchWindowIs4095Back) {
  const uint32_t slot = HashSlot(1, 2, 3);
  // The offset field of a copy has 12 bits, so 4095 is the farthest distance it can hold.
  for (const uint16_t x : {4095, 4096}) {
    SCOPED_TRACE(x);
    Bytes source(4100 + 2, 0);
    for (const uint16_t at : {uint16_t{0}, x}) {
      source[at] = 1;
      source[at + 1] = 2;
      source[at + 2] = 3;
    }
    std::vector<int16_t> table(HASH_SLOTS, HASH_EMPTY);
    table[slot] = 0;
    uint16_t length = 77, position = 77;
    const bool found = FindMatch(source.data(), x, 4100, table.data(), length, position);
    EXPECT_EQ(found, x == 4095);
    // From 4095 to the end at 4100 there are 5 bytes: 1, 2, 3 and two zeros, which also follow the
    // pattern at 0. At 4096 the candidate is refused and both outputs keep 77, yet the slot is
    // still updated.
    EXPECT_EQ(length, x == 4095 ? 5 : 77);  // cut by the end of the input
    EXPECT_EQ(position, x == 4095 ? 0 : 77);
    EXPECT_EQ(table[slot], x);
  }
}

TEST(Lzrw1khHashTable, ObtainedAtStartUp) { EXPECT_NE(HashTable, nullptr); }

TEST(Lzrw1khHashTable, NoMemoryRaisesTheUnitsMessage) {
  try {
    // The allocator is passed in, so a lambda returning null can stand for exhausted memory.
    detail::ObtainHashTable([](std::size_t) -> void* { return nullptr; });
    FAIL() << "no exception";
  } catch (const ELzrw1KHCompressor& e) {
    EXPECT_STREQ(e.what(), "LZRW1KH : no memory for HASH table");
  }
}

TEST(Lzrw1khHashTableDeathTest, StartUpWithoutTableEndsWithTheMessage) {
  // The call ends the process, so googletest runs it in a child and checks the exit code and the
  // text on stderr.
  EXPECT_EXIT(detail::StartupFailed(ELzrw1KHCompressor("LZRW1KH : no memory for HASH table")),
              testing::ExitedWithCode(1), "LZRW1KH : no memory for HASH table");
}

}  // namespace
}  // namespace lzrw1kh
