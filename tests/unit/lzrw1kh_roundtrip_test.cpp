// Whole-block behaviour: round trips, agreement with a plain byte-at-a-time
// coder written straight from the block layout, independence from the bytes
// after the input, and the decoder's bounds on damaged blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lzrw1kh/lzrw1kh.h"

namespace lzrw1kh {
namespace {

using Bytes = std::vector<uint8_t>;

// The encoder step by step, with 16-bit state and the comparisons in their
// stated order (byte test before end test, reading past the input).
Bytes PlainEncode(const Bytes& input) {
  Bytes src(input);
  src.resize(input.size() + 2, 0);
  const uint16_t n = static_cast<uint16_t>(input.size());
  std::vector<int16_t> table(HASH_SLOTS, -1);
  Bytes dest(input.size() + 6, 0);
  uint16_t x = 0, y = 3, z = 1, items = 0, control = 0;
  dest[0] = 0x40;
  while (x < n && y <= n) {
    if (items == 16) {
      dest[z] = static_cast<uint8_t>(control >> 8);
      dest[z + 1] = static_cast<uint8_t>(control);
      z = y;
      y = static_cast<uint16_t>(y + 2);
      items = 0;
    }
    uint16_t r = 1;
    while (src[x + r] == src[x] && r < 4095 && x + r < n) ++r;
    uint16_t bit;
    if (r >= 16) {
      const uint16_t code = static_cast<uint16_t>(r - 16);
      dest[y] = 0;
      dest[y + 1] = static_cast<uint8_t>(code >> 8);
      dest[y + 2] = static_cast<uint8_t>(code);
      dest[y + 3] = src[x];
      y = static_cast<uint16_t>(y + 4);
      x = static_cast<uint16_t>(x + r);
      bit = 1;
    } else {
      const uint16_t v = static_cast<uint16_t>((((src[x] << 4) ^ src[x + 1]) << 4) ^ src[x + 2]);
      const uint16_t slot = static_cast<uint16_t>(static_cast<uint16_t>(v * 40543u) >> 4) & 0xFFF;
      const int16_t e = table[slot];
      uint16_t len = 0;
      uint16_t pos = 0;
      if (e != -1 && static_cast<uint16_t>(x - e) < 4096) {
        pos = static_cast<uint16_t>(e);
        while (len < 18 && src[x + len] == src[pos + len] && x + len < n) ++len;
      }
      table[slot] = static_cast<int16_t>(x);
      if (len >= 3) {
        const uint16_t code = static_cast<uint16_t>(((x - pos) << 4) + (len - 3));
        dest[y] = static_cast<uint8_t>(code >> 8);
        dest[y + 1] = static_cast<uint8_t>(code);
        y = static_cast<uint16_t>(y + 2);
        x = static_cast<uint16_t>(x + len);
        bit = 1;
      } else {
        dest[y++] = src[x++];
        bit = 0;
      }
    }
    control = static_cast<uint16_t>((control << 1) | bit);
    ++items;
  }
  control = static_cast<uint16_t>(control << (16 - items));
  dest[z] = static_cast<uint8_t>(control >> 8);
  dest[z + 1] = static_cast<uint8_t>(control);
  if (y > n) {
    Bytes stored{0x80};
    stored.insert(stored.end(), input.begin(), input.end());
    return stored;
  }
  dest.resize(y);
  return dest;
}

// The decoder item by item with every bound checked.
uint16_t PlainDecode(const Bytes& block, uint8_t* dest) {
  const uint32_t n = static_cast<uint32_t>(block.size());
  if (n == 0) return BLOCK_MALFORMED;
  if (block[0] == 0x80) {
    if (n - 1 > BLOCK_SIZE) return BLOCK_MALFORMED;
    for (uint32_t i = 1; i < n; ++i) dest[i - 1] = block[i];
    return static_cast<uint16_t>(n - 1);
  }
  if (n <= 3) return 0;
  uint32_t p = 3, q = 0, k = 16;
  uint32_t w = (block[1] << 8) | block[2];
  while (p < n) {
    if (k == 0) {
      if (p + 2 > n) return BLOCK_MALFORMED;
      w = (block[p] << 8) | block[p + 1];
      p += 2;
      k = 16;
    }
    if ((w & 0x8000) == 0) {
      if (p >= n || q >= BLOCK_SIZE) return BLOCK_MALFORMED;
      dest[q++] = block[p++];
    } else {
      if (p + 2 > n) return BLOCK_MALFORMED;
      const uint32_t d = (block[p] << 4) | (block[p + 1] >> 4);
      if (d != 0) {
        const uint32_t len = (block[p + 1] & 15) + 3;
        if (d > q || q + len > BLOCK_SIZE) return BLOCK_MALFORMED;
        for (uint32_t i = 0; i < len; ++i) dest[q + i] = dest[q - d + i];
        p += 2;
        q += len;
      } else {
        if (p + 4 > n) return BLOCK_MALFORMED;
        const uint32_t len = ((block[p + 1] & 15) << 8) + block[p + 2] + 16;
        if (q + len > BLOCK_SIZE) return BLOCK_MALFORMED;
        for (uint32_t i = 0; i < len; ++i) dest[q + i] = block[p + 3];
        p += 4;
        q += len;
      }
    }
    w = (w << 1) & 0xFFFF;
    --k;
  }
  return static_cast<uint16_t>(q);
}

// English-like text from a small word list, with punctuation and line breaks.
Bytes MakeText(size_t size, uint32_t seed) {
  static const char* const words[] = {
      "the",   "of",     "and",     "to",     "in",      "a",        "is",    "that",
      "for",   "it",     "as",      "was",    "with",    "be",       "by",    "on",
      "not",   "he",     "this",    "are",    "or",      "his",      "from",  "at",
      "which", "but",    "have",    "an",     "had",     "they",     "you",   "were",
      "their", "one",    "all",     "we",     "can",     "her",      "has",   "there",
      "been",  "if",     "more",    "when",   "will",    "would",    "who",   "so",
      "synth", "driver", "install", "window", "message", "compress", "block", "table"};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < size) {
    std::string w = words[rng() % std::size(words)];
    if (rng() % 11 == 0) w[0] = static_cast<char>(w[0] - 'a' + 'A');
    s += w;
    const uint32_t r = rng() % 20;
    s += r == 0 ? ".\n" : r == 1 ? ", " : " ";
  }
  s.resize(size);
  return Bytes(s.begin(), s.end());
}

Bytes MakeRandom(size_t size, uint32_t seed, uint32_t alphabet = 256) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (auto& v : b) v = static_cast<uint8_t>(rng() % alphabet);
  return b;
}

// Runs of assorted lengths around the item limits, between short noise.
Bytes MakeRuns(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  static const uint32_t lengths[] = {1,   2,    3,    4,    14,   15,   16,   17,   18,   19,
                                     100, 4094, 4095, 4096, 4097, 4110, 4111, 4112, 8190, 8191};
  Bytes b;
  while (b.size() < size) {
    b.insert(b.end(), lengths[rng() % std::size(lengths)], static_cast<uint8_t>(rng() % 3));
    for (uint32_t i = rng() % 5; i > 0; --i) b.push_back(static_cast<uint8_t>(rng()));
  }
  b.resize(size);
  return b;
}

Bytes Encode(const Bytes& input, uint8_t after0 = 0, uint8_t after1 = 0) {
  Bytes source(input);
  source.push_back(after0);
  source.push_back(after1);
  Bytes dest(input.size() + 6);
  const uint16_t n = CompressBlock(source.data(), dest.data(), static_cast<uint16_t>(input.size()));
  dest.resize(n);
  return dest;
}

// The decoder the processor gets, and the one built for any processor.
struct Decoder {
  const char* name;
  uint16_t (*decode)(const uint8_t*, uint8_t*, uint16_t);
};
constexpr Decoder kDecoders[] = {{"DecompressBlock", &DecompressBlock},
                                 {"DecompressBlockPlain", &detail::DecompressBlockPlain}};

Bytes Decode(const Bytes& block, const Decoder& decoder = kDecoders[0]) {
  Bytes dest(BLOCK_SIZE);
  const uint16_t n = decoder.decode(block.data(), dest.data(), static_cast<uint16_t>(block.size()));
  if (n == BLOCK_MALFORMED) {
    ADD_FAILURE() << "block reported malformed";
    return {};
  }
  dest.resize(n);
  return dest;
}

std::vector<Bytes> Samples() {
  std::vector<Bytes> samples;
  for (uint32_t n = 0; n <= 80; ++n) {
    samples.push_back(MakeRandom(n, n, 2));
    samples.push_back(MakeText(n, n));
  }
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    samples.push_back(MakeText(BLOCK_SIZE, seed));
    samples.push_back(MakeRuns(BLOCK_SIZE, seed));
    for (uint32_t alphabet : {2u, 4u, 16u, 256u}) {
      samples.push_back(MakeRandom(BLOCK_SIZE, seed, alphabet));
    }
    samples.push_back(MakeRandom(1000 + seed * 4321, seed, 3));
  }
  // A repeating pattern with a period past the window only matches by hash luck.
  Bytes periodic = MakeRandom(4096, 9);
  periodic.insert(periodic.end(), periodic.begin(), periodic.end());
  periodic.resize(BLOCK_SIZE - 1, 7);
  samples.push_back(periodic);
  return samples;
}

TEST(Lzrw1khBlock, EncoderAgreesWithPlainCoder) {
  for (const Bytes& input : Samples()) {
    SCOPED_TRACE(input.size());
    ASSERT_EQ(Encode(input), PlainEncode(input));
  }
}

TEST(Lzrw1khBlock, RoundTripOfMixedData) {
  Bytes data = MakeText(200 * 1024, 42);
  for (const Bytes& part : {MakeRandom(64 * 1024, 43), MakeRuns(80 * 1024, 44),
                            MakeRandom(50 * 1024, 45, 5), MakeText(40 * 1024 + 123, 46)}) {
    data.insert(data.end(), part.begin(), part.end());
  }
  size_t packed = 0;
  for (size_t at = 0; at < data.size(); at += BLOCK_SIZE) {
    const Bytes block(data.begin() + at, data.begin() + std::min(data.size(), at + BLOCK_SIZE));
    const Bytes coded = Encode(block);
    ASSERT_LE(coded.size(), block.size() + 1);
    for (const Decoder& decoder : kDecoders) {
      ASSERT_EQ(Decode(coded, decoder), block) << decoder.name << ", block at " << at;
    }
    packed += coded.size();
  }
  EXPECT_LT(packed, data.size());  // the text and runs must actually shrink
}

TEST(Lzrw1khBlock, BytesAfterInputDoNotMatter) {
  const std::pair<uint8_t, uint8_t> afters[] = {
      {0x00, 0x00}, {0xFF, 0xFF}, {0x61, 0x61}, {0x20, 0x74}, {0x00, 0x01}};
  std::vector<Bytes> inputs = {Bytes(6, 0x61),    Bytes(18, 0x00),         Bytes(4097, 0x00),
                               MakeText(1000, 3), MakeText(BLOCK_SIZE, 4), MakeRandom(77, 5, 2),
                               MakeRuns(5000, 6)};
  for (const Bytes& input : inputs) {
    const Bytes reference = Encode(input);
    for (const auto& [a, b] : afters) {
      // The bytes after the input continue its last bytes, so every
      // comparison at the end would otherwise run on.
      ASSERT_EQ(Encode(input, a, b), reference) << input.size();
      if (input.size() >= 2) {
        ASSERT_EQ(Encode(input, input[input.size() - 2], input.back()), reference);
      }
    }
  }
}

// Blocks coded together come out as the plain coder makes each alone,
// however the batch mixes them: short blocks that finish early and hand on
// their table, blocks whose output nears their input (the end of a group's
// room), and runs that carry a block to within a group of its end. Each
// input and block lies in a heap buffer of exactly the room promised, for
// the sanitizer.
TEST(Lzrw1khBlock, BatchAgreesWithPlainCoder) {
  std::vector<Bytes> inputs = Samples();
  for (uint32_t n = 300; n <= 340; n += 4) inputs.push_back(MakeText(n, n));
  for (const uint32_t tail : {0u, 1u, 17u, 100u, 313u, 314u, 315u, 331u, 600u}) {
    Bytes input = MakeText(5000, tail);
    input.insert(input.end(), 4000 + tail, 0);
    const Bytes end = MakeText(tail, tail + 1);
    input.insert(input.end(), end.begin(), end.end());
    inputs.push_back(input);
  }
  std::vector<Bytes> expected;
  for (const Bytes& input : inputs) expected.push_back(PlainEncode(input));

  auto tables = std::make_unique<BatchEncoder>();
  for (const size_t count : {1u, 2u, 3u, 5u, 8u, 9u}) {
    for (size_t first = 0; first < inputs.size(); first += count) {
      const size_t batch = std::min(count, inputs.size() - first);
      std::vector<std::unique_ptr<uint8_t[]>> sources, dests;
      std::vector<BlockJob> jobs;
      for (size_t i = first; i < first + batch; ++i) {
        const Bytes& input = inputs[i];
        sources.emplace_back(new uint8_t[input.size() + 2]());
        std::copy(input.begin(), input.end(), sources.back().get());
        dests.emplace_back(new uint8_t[input.size() + 6]);
        jobs.push_back(
            {sources.back().get(), dests.back().get(), static_cast<uint16_t>(input.size()), 0});
      }
      tables->Compress(jobs.data(), static_cast<uint32_t>(batch));
      for (size_t i = 0; i < batch; ++i) {
        const Bytes got(jobs[i].Dest, jobs[i].Dest + jobs[i].Length);
        ASSERT_EQ(got, expected[first + i]) << "batch of " << count << ", input " << first + i;
      }
    }
  }
}

// Every damaged block: the fast decoder, in each of its builds, gives the
// plain decoder's answer, reads only the block (an exact-size heap copy, for
// the sanitizer) and writes nothing past Dest[BLOCK_SIZE).
TEST(Lzrw1khBlock, DamagedBlocksStayInBounds) {
  constexpr size_t kCanary = 64;
  std::mt19937 rng(2024);
  std::vector<Bytes> valid;
  for (const Bytes& input : Samples()) valid.push_back(Encode(input));

  Bytes dest(BLOCK_SIZE + kCanary);
  Bytes expected(BLOCK_SIZE);
  size_t malformed = 0;
  size_t decoded = 0;
  for (int round = 0; round < 6000; ++round) {
    Bytes block;
    const uint32_t kind = round % 4;
    if (kind == 0) {
      block = MakeRandom(rng() % 600, rng(), round % 8 == 0 ? 4 : 256);
      if (!block.empty() && rng() % 2) block[0] = FLAG_COMPRESSED;
    } else {
      block = valid[rng() % valid.size()];
      if (kind == 1 && !block.empty()) {
        for (uint32_t i = 1 + rng() % 4; i > 0; --i)
          block[rng() % block.size()] ^= 1u << (rng() % 8);
      } else if (kind == 2) {
        block.resize(rng() % (block.size() + 1));
      } else {
        const size_t at = rng() % (block.size() + 1);
        const Bytes noise = MakeRandom(1 + rng() % 40, rng());
        block.insert(block.begin() + static_cast<ptrdiff_t>(at), noise.begin(), noise.end());
      }
    }
    if (block.size() > 0xFFFF) block.resize(0xFFFF);

    const Bytes exact(block);  // a heap block of exactly the input's size
    const uint16_t want = PlainDecode(block, expected.data());
    ASSERT_TRUE(want == BLOCK_MALFORMED || want <= BLOCK_SIZE);
    (want == BLOCK_MALFORMED ? malformed : decoded) += 1;
    for (const Decoder& decoder : kDecoders) {
      SCOPED_TRACE(decoder.name);
      std::fill(dest.begin(), dest.end(), 0xA5);
      const uint16_t got =
          decoder.decode(exact.data(), dest.data(), static_cast<uint16_t>(exact.size()));
      ASSERT_EQ(got, want) << "round " << round;
      if (got != BLOCK_MALFORMED) {
        ASSERT_EQ(0, std::memcmp(dest.data(), expected.data(), got)) << "round " << round;
      }
      for (size_t i = BLOCK_SIZE; i < dest.size(); ++i)
        ASSERT_EQ(dest[i], 0xA5) << "round " << round;
    }
  }
  // Both outcomes must have been exercised for the comparison to mean much.
  EXPECT_GT(malformed, 500u);
  EXPECT_GT(decoded, 500u);
}

}  // namespace
}  // namespace lzrw1kh
