// The LZH match finder on several threads against the one-thread finder: the
// same tokens on every input and for every number of finders, whether a
// segment's finder takes over, is called off or never meets the one before,
// and failures that end the threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/lzh_parallel.h"
#include "lzh/lzh_encode.h"
#include "lzh/memory_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;
using lzrw1::LzhFinderLayout;

struct Token {
  uint16_t symbol;
  uint16_t position;
  bool operator==(const Token&) const = default;
};

struct ReadFailed {};

// The tokens of the one-thread finder; with fail_at, those it makes before
// it asks for that byte, where its read fails.
std::vector<Token> SerialTokens(const Bytes& data, std::size_t fail_at = SIZE_MAX) {
  lzh::LzhState state;
  state.AllocTables();
  lzh::TreeInit(state);
  state.ResetRing();
  std::size_t at = 0;
  const auto reader = [&](uint8_t* buffer, uint16_t count, uint16_t& actual) {
    if (at == fail_at) throw ReadFailed{};
    actual = static_cast<uint16_t>(std::min<std::size_t>(count, data.size() - at));
    if (actual > 0) std::memcpy(buffer, data.data() + at, actual);
    at += actual;
  };
  std::vector<Token> tokens;
  try {
    lzh::FindMatches(state, reader, [&](uint16_t symbol, uint16_t position) {
      tokens.push_back({symbol, symbol >= 256 ? position : uint16_t{0}});
    });
  } catch (const ReadFailed&) {
  }
  return tokens;
}

// Reads in pieces of random length, as pipes deliver; the first read that
// starts at or after fail_at fails.
std::vector<Token> ParallelTokens(const Bytes& data, const LzhFinderLayout& layout,
                                  lzrw1::LzhFinderResult* result = nullptr,
                                  std::size_t fail_at = SIZE_MAX) {
  std::mt19937 pieces(static_cast<uint32_t>(data.size()));
  std::size_t at = 0;
  const std::function<int32_t(uint8_t*, int32_t)> read = [&](uint8_t* buffer, int32_t count) {
    EXPECT_EQ(count, layout.read_chunk);
    if (at >= fail_at) return -1;
    const auto n = std::min<std::size_t>(
        {static_cast<std::size_t>(count), data.size() - at, 1 + pieces() % 20000});
    if (n > 0) std::memcpy(buffer, data.data() + at, n);
    at += n;
    return static_cast<int32_t>(n);
  };
  std::vector<Token> tokens;
  const std::function<void(const uint8_t*, std::size_t)> code = [&](const uint8_t* packed,
                                                                    std::size_t count) {
    lzrw1::PackedTokenReader reader{packed, packed + count};
    Token t{};
    while (reader.Next(t.symbol, t.position)) {
      if (t.symbol < 256) t.position = 0;
      tokens.push_back(t);
    }
  };
  const auto found = lzrw1::FindLzhMatchesOnThreads(read, code, layout);
  EXPECT_EQ(found.bytes_read, static_cast<int64_t>(std::min(data.size(), at)));
  EXPECT_EQ(found.read_failed, fail_at <= data.size());
  if (result != nullptr) *result = found;
  return tokens;
}

// Small segments, so that short inputs hold many hand-overs; the window
// spans as many as there are finders, as in the tool.
LzhFinderLayout SmallLayout(int64_t warm_up, unsigned finders = 2) {
  LzhFinderLayout layout;
  layout.finders = finders;
  layout.segment = 48 << 10;
  layout.warm_up = warm_up;
  layout.check_every = 2 << 10;
  layout.checks = 8;
  layout.window = std::max<int64_t>(64 << 10, (finders - 1) * layout.segment + warm_up + (8 << 10));
  layout.fetch_span = 4 << 10;
  layout.token_chunk = 1 << 10;
  layout.most_waiting_tokens = 40 << 10;
  layout.read_chunk = 3000;
  return layout;
}

// Text of a small vocabulary, programs' bytes, noise, runs and zeros, in
// stretches of varying length.
Bytes Mixed(std::size_t size, uint32_t seed) {
  static const char* const kWords[] = {"driver ", "synth ",   "wave ", "table ", "voice ",
                                       "the ",    "install ", "data ", "0x7F ",  "System.ini\n"};
  std::mt19937 rng(seed);
  Bytes out;
  out.reserve(size);
  while (out.size() < size) {
    const std::size_t stretch = 2000 + rng() % 30000;
    const unsigned kind = rng() % 5;
    for (std::size_t i = 0; i < stretch && out.size() < size; ++i) {
      switch (kind) {
        case 0:
        case 1: {
          const char* word = kWords[rng() % 10];
          for (; *word != '\0' && out.size() < size; ++word)
            out.push_back(static_cast<uint8_t>(*word));
          break;
        }
        case 2:
          out.push_back(static_cast<uint8_t>(rng()));
          break;
        case 3:
          out.push_back(static_cast<uint8_t>(i % 7 == 0 ? rng() % 4 : 0x48));
          break;
        default:
          out.push_back(0);
      }
    }
  }
  return out;
}

// Random bytes with short repeats from up to 3000 bytes back, like code.
Bytes ProgramLike(std::size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out;
  out.reserve(size);
  while (out.size() < size) {
    if (out.size() > 3000 && rng() % 3 == 0) {
      const std::size_t from = out.size() - 1 - rng() % 3000;
      for (std::size_t n = 3 + rng() % 20; n > 0 && out.size() < size; --n) {
        out.push_back(out[from + n]);
      }
    } else {
      out.push_back(static_cast<uint8_t>(rng() % 64));
    }
  }
  return out;
}

// Finder counts beyond the cores of a small machine too: the threads then
// take turns, which changes when each meets the others.
constexpr unsigned kFinderCounts[] = {2, 3, 8};

TEST(LzhFinders, SameTokensAsOneFinderOnEveryInput) {
  std::vector<LzhFinderLayout> layouts;
  for (const unsigned finders : kFinderCounts) {
    layouts.push_back(SmallLayout(32 << 10, finders));
    layouts.push_back(SmallLayout(6 << 10, finders));
  }
  unsigned handovers = 0;
  unsigned called_off = 0;
  std::vector<Bytes> inputs = {{}, {'x'}, Bytes(70000, ' '), Bytes(200000, 0xFF)};
  const std::size_t segment = 48 << 10;
  // Ends before, inside and just after a cold start, a checkpoint and a
  // segment's start.
  for (const std::size_t size : {segment - (16 << 10) - 1, segment - 1, segment, segment + 1,
                                 segment + 4000, 2 * segment + 61, 10 * segment + 12345}) {
    inputs.push_back(Mixed(size, static_cast<uint32_t>(size)));
  }
  inputs.push_back(ProgramLike(6 * segment + 777, 1));
  std::mt19937 rng(5);
  Bytes noise(12 * segment);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  inputs.push_back(noise);
  for (const Bytes& data : inputs) {
    const std::vector<Token> expected = SerialTokens(data);
    for (const LzhFinderLayout& layout : layouts) {
      // The short warm-up, which seldom meets, on the shorter inputs only.
      if (layout.warm_up < (16 << 10) && data.size() > 400000) continue;
      SCOPED_TRACE("size " + std::to_string(data.size()) + ", warm-up " +
                   std::to_string(layout.warm_up) + ", finders " + std::to_string(layout.finders));
      lzrw1::LzhFinderResult result;
      ASSERT_TRUE(ParallelTokens(data, layout, &result) == expected);
      handovers += result.handovers;
      called_off += result.called_off;
    }
  }
  // Both ways of going on were taken: the noise meets within every
  // warm-up, the runs and the short warm-up seldom do.
  EXPECT_GE(handovers, 5u);
  EXPECT_GE(called_off, 5u);
}

// A failed read ends the stream where the one-thread finder's read fails:
// at the start, while the second finder warms up, around its checkpoints,
// after a hand-over and beyond the first segments, on inputs where the
// finders meet and where they do not.
TEST(LzhFinders, AFailedReadEndsTheTokensWhereOneFinderEndsThem) {
  const std::size_t segment = 48 << 10;
  std::mt19937 rng(9);
  Bytes noise(5 * segment);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  unsigned handovers = 0;
  for (const unsigned finders : kFinderCounts) {
    const LzhFinderLayout layout = SmallLayout(16 << 10, finders);
    for (const Bytes& data : {Mixed(5 * segment + 999, 4), noise}) {
      for (const std::size_t fail_at :
           {std::size_t{0}, std::size_t{1}, segment - 9000, segment + 1000, segment + 7000,
            segment + 20000, 3 * segment + 5, 4 * segment + 30000, data.size() - 1, data.size()}) {
        SCOPED_TRACE("size " + std::to_string(data.size()) + ", failing from " +
                     std::to_string(fail_at) + ", finders " + std::to_string(finders));
        lzrw1::LzhFinderResult result;
        const std::vector<Token> tokens = ParallelTokens(data, layout, &result, fail_at);
        ASSERT_TRUE(tokens == SerialTokens(data, static_cast<std::size_t>(result.bytes_read)));
        handovers += result.handovers;
      }
    }
  }
  // How many of the 60 runs meet depends on how the threads are scheduled
  // (3 of 20 under Wine on a loaded machine): one is enough to show the
  // failure after a hand-over was reached.
  EXPECT_GE(handovers, 1u);
}

TEST(LzhFinders, FailuresOfEitherSideEndTheThreads) {
  const Bytes data = Mixed(400000, 3);
  for (const unsigned finders : kFinderCounts) {
    const LzhFinderLayout layout = SmallLayout(16 << 10, finders);
    for (const int side : {0, 1}) {
      std::size_t at = 0;
      int calls = 0;
      const std::function<int32_t(uint8_t*, int32_t)> read = [&](uint8_t* buffer, int32_t count) {
        if (side == 0 && at > 150000) throw std::runtime_error("read failed");
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(count), data.size() - at);
        if (n > 0) std::memcpy(buffer, data.data() + at, n);
        at += n;
        return static_cast<int32_t>(n);
      };
      const std::function<void(const uint8_t*, std::size_t)> code = [&](const uint8_t*,
                                                                        std::size_t) {
        if (side == 1 && ++calls == 40) throw std::runtime_error("write failed");
      };
      try {
        lzrw1::FindLzhMatchesOnThreads(read, code, layout);
        ADD_FAILURE() << "no failure, side " << side;
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), side == 0 ? "read failed" : "write failed");
      }
    }
  }
}

}  // namespace
