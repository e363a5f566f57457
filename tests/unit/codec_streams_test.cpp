// The C API's streams: the bytes and the end of the one-shot calls for every
// piece size each way, freed anywhere at once, alive after fork(), and no
// thread of their own; the compressing stream and its pledged size; the
// exact input a one-shot call used.
#include <gtest/gtest.h>
#include <lzrw1.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include "tests/helpers/thread_count.h"
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// Text with repeats, then random bytes: matches near and far, literals, and
// more than one rebuild of the LZH model.
Bytes Data(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) {
    out[i] = (i / 9000) % 4 == 3 ? static_cast<uint8_t>(random())
                                 : static_cast<uint8_t>("a stream of plain state "[i % 24]);
    if (random() % 40 == 0) out[i] = static_cast<uint8_t>(random() % 7);
  }
  return out;
}

Bytes Compress(const Bytes& data, int method) {
  Bytes out(lzrw1_compress_bound(data.size(), method));
  size_t size = 0;
  EXPECT_EQ(lzrw1_compress(data.data(), data.size(), out.data(), out.size(), &size, method, 1),
            LZRW1_OK);
  out.resize(size);
  return out;
}

struct Streamed {
  int code = LZRW1_OK;
  Bytes out;
  size_t used = 0;  // input taken in all
};

// Feeds packed in pieces of in_piece bytes with out_piece bytes of room per
// call, the last piece marked, until the stream ends or fails.
Streamed Stream(const Bytes& packed, size_t in_piece, size_t out_piece, size_t most_out) {
  Streamed result;
  lzrw1_dstream* const stream = lzrw1_dstream_create();
  result.out.resize(most_out);
  size_t made = 0;
  for (int calls = 0; result.code == LZRW1_OK; ++calls) {
    const size_t give = std::min(in_piece, packed.size() - result.used);
    const size_t room = std::min(out_piece, most_out - made);
    size_t used = 0;
    size_t written = 0;
    result.code = lzrw1_dstream_decompress(stream, packed.data() + result.used, give, &used,
                                           result.out.data() + made, room, &written,
                                           result.used + give == packed.size());
    result.used += used;
    made += written;
    if (result.code == LZRW1_OK && used == 0 && written == 0 && room == 0) {
      result.code = LZRW1_ERROR_OUTPUT_TOO_SMALL;  // a container larger than said
    }
    EXPECT_LT(calls, 100000000);
  }
  result.out.resize(made);
  lzrw1_dstream_free(stream);
  return result;
}

struct Method {
  int method;
  const char* name;
};
constexpr Method kMethods[] = {{LZRW1_METHOD_LZH, "LZH"}, {LZRW1_METHOD_LZRW1KH, "LZRW1/KH"}};

TEST(DecompressStream, GivesTheOneShotBytesAndEndForEveryPieceSize) {
  const Bytes inputs[] = {Bytes(), Bytes{'x'}, Bytes(10, 'a'), Data(32768, 1), Data(70001, 2)};
  const size_t pieces[] = {1, 2, 7, 63, 64, 65, 1000, 1u << 20};
  const Bytes next = Compress(Bytes{'n', 'e', 'x', 't'}, LZRW1_METHOD_LZH);
  for (const Method& m : kMethods) {
    for (const Bytes& data : inputs) {
      Bytes packed = Compress(data, m.method);
      const size_t container = packed.size();
      // Another container behind it, which the stream must leave alone.
      packed.insert(packed.end(), next.begin(), next.end());
      for (const size_t in_piece : pieces) {
        for (const size_t out_piece : {size_t{1}, size_t{61}, size_t{1} << 20}) {
          if (data.size() > 40000 && in_piece * out_piece < 64) continue;  // slow, nothing new
          const Streamed got = Stream(packed, in_piece, out_piece, data.size() + 64);
          SCOPED_TRACE(std::string(m.name) + " size " + std::to_string(data.size()) + " in " +
                       std::to_string(in_piece) + " out " + std::to_string(out_piece));
          ASSERT_EQ(got.code, LZRW1_STREAM_END);
          EXPECT_EQ(got.out, data);
          EXPECT_EQ(got.used, container);
        }
      }
    }
  }
}

// A cut or damaged container fails as the one-shot call fails, and a whole
// one succeeds as it does, whatever the pieces.
TEST(DecompressStream, FailsWhereTheOneShotCallFails) {
  const Bytes data = Data(5000, 3);
  for (const Method& m : kMethods) {
    const Bytes packed = Compress(data, m.method);
    std::mt19937 random(4);
    for (size_t cut = 0; cut <= packed.size(); cut += 1 + cut / 16) {
      for (int damaged = 0; damaged < 2; ++damaged) {
        Bytes input(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
        if (damaged && !input.empty()) input[random() % input.size()] ^= 0x10;
        Bytes one(data.size() + 64);
        size_t one_size = 0;
        const int one_code =
            lzrw1_decompress(input.data(), input.size(), one.data(), one.size(), &one_size, 1);
        // A damaged size the one-shot call refuses before decoding.
        if (one_code == LZRW1_ERROR_OUTPUT_TOO_SMALL) continue;
        for (const size_t piece : {size_t{1}, size_t{50}, size_t{1} << 20}) {
          const Streamed got = Stream(input, piece, piece, one.size());
          SCOPED_TRACE(std::string(m.name) + " cut " + std::to_string(cut) + " damaged " +
                       std::to_string(damaged) + " piece " + std::to_string(piece));
          EXPECT_EQ(got.code == LZRW1_STREAM_END ? LZRW1_OK : got.code, one_code);
          if (one_code == LZRW1_OK) {
            one.resize(one_size);
            EXPECT_EQ(got.out, one);
          }
        }
      }
    }
  }
}

// Freed after every kind of piece, in the middle of a chunk or a code, with
// output waiting or not: the call returns at once.
TEST(DecompressStream, FreeReturnsAtOnceWhereverTheStreamStands) {
  const Bytes data = Data(300000, 5);
  for (const Method& m : kMethods) {
    const Bytes packed = Compress(data, m.method);
    Bytes out(data.size());
    const auto start = std::chrono::steady_clock::now();
    for (size_t cut = 1; cut < packed.size(); cut += packed.size() / 37) {
      for (const size_t room : {size_t{0}, size_t{100}, out.size()}) {
        lzrw1_dstream* const stream = lzrw1_dstream_create();
        ASSERT_NE(stream, nullptr);
        size_t used = 0;
        size_t written = 0;
        const int code = lzrw1_dstream_decompress(stream, packed.data(), cut, &used, out.data(),
                                                  room, &written, 0);
        EXPECT_EQ(code, LZRW1_OK);
        lzrw1_dstream_free(stream);
      }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << m.name;
  }
}

#ifndef _WIN32
using test_support::ThreadCount;

TEST(DecompressStream, OpenStreamsStartNoThread) {
  const Bytes packed = Compress(Data(200000, 6), LZRW1_METHOD_LZH);
  const size_t before = ThreadCount();
  std::vector<lzrw1_dstream*> streams;
  Bytes out(1000);
  for (int i = 0; i < 200; ++i) {
    streams.push_back(lzrw1_dstream_create());
    size_t used = 0;
    size_t written = 0;
    ASSERT_EQ(lzrw1_dstream_decompress(streams.back(), packed.data(), 40000 + i, &used, out.data(),
                                       out.size(), &written, 0),
              LZRW1_OK);
  }
  EXPECT_EQ(ThreadCount(), before);
  for (lzrw1_dstream* stream : streams) lzrw1_dstream_free(stream);
  EXPECT_GT(lzrw1_dstream_memory(), size_t{60000});
  EXPECT_LT(lzrw1_dstream_memory(), size_t{100000});
}

// A child carries its copy of a stream on, or only frees it, and ends.
TEST(DecompressStream, WorksInTheChildAfterFork) {
  const Bytes data = Data(200000, 7);
  for (const Method& m : kMethods) {
    const Bytes packed = Compress(data, m.method);
    for (const bool carry_on : {true, false}) {
      lzrw1_dstream* const stream = lzrw1_dstream_create();
      Bytes out(data.size());
      size_t used = 0;
      size_t written = 0;
      ASSERT_EQ(lzrw1_dstream_decompress(stream, packed.data(), packed.size() / 2, &used,
                                         out.data(), 50000, &written, 0),
                LZRW1_OK);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        int status = 0;
        if (carry_on) {
          size_t rest_used = 0;
          size_t rest_written = 0;
          const int code = lzrw1_dstream_decompress(
              stream, packed.data() + used, packed.size() - used, &rest_used, out.data() + written,
              out.size() - written, &rest_written, 1);
          status = code == LZRW1_STREAM_END && written + rest_written == data.size() && out == data
                       ? 0
                       : 1;
        }
        lzrw1_dstream_free(stream);
        _exit(status);
      }
      // A hung child fails the test instead of hanging it.
      int status = -1;
      for (int waited = 0; waited < 2000; ++waited) {
        if (waitpid(child, &status, WNOHANG) == child) break;
        usleep(10000);
      }
      if (!WIFEXITED(status)) kill(child, SIGKILL), waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << m.name << " " << carry_on;
      lzrw1_dstream_free(stream);
    }
  }
}
#endif

Bytes CompressInPieces(const Bytes& data, int method, size_t in_piece, size_t out_piece,
                       int& code) {
  lzrw1_cstream* const stream = lzrw1_cstream_create();
  Bytes out(lzrw1_compress_bound(data.size(), method));
  size_t at = 0;
  size_t made = 0;
  code = lzrw1_cstream_start(stream, method, data.size());
  while (code == LZRW1_OK) {
    const size_t give = std::min(in_piece, data.size() - at);
    const size_t room = std::min(out_piece, out.size() - made);
    size_t used = 0;
    size_t written = 0;
    code = lzrw1_cstream_compress(stream, data.data() + at, give, &used, out.data() + made, room,
                                  &written, at + give == data.size());
    at += used;
    made += written;
  }
  lzrw1_cstream_free(stream);
  out.resize(made);
  return out;
}

TEST(CompressStream, GivesTheOneShotBytesForEveryPieceSize) {
  const Bytes inputs[] = {Bytes(), Bytes{'x'}, Data(32768, 8), Data(100000, 9)};
  for (const Method& m : kMethods) {
    for (const Bytes& data : inputs) {
      const Bytes one = Compress(data, m.method);
      for (const size_t in_piece : {size_t{1}, size_t{777}, size_t{32768}, size_t{1} << 20}) {
        for (const size_t out_piece : {size_t{1}, size_t{4099}, size_t{1} << 20}) {
          if (data.size() > 40000 && in_piece * out_piece < 64) continue;
          int code = 0;
          const Bytes got = CompressInPieces(data, m.method, in_piece, out_piece, code);
          SCOPED_TRACE(std::string(m.name) + " size " + std::to_string(data.size()) + " in " +
                       std::to_string(in_piece) + " out " + std::to_string(out_piece));
          EXPECT_EQ(code, LZRW1_STREAM_END);
          EXPECT_EQ(got, one);
        }
      }
    }
  }
}

// Neither method holds its input back until the end: output comes while
// the input is still coming.
TEST(CompressStream, CodesAsTheInputComes) {
  const Bytes data = Data(400000, 11);
  Bytes out(lzrw1_compress_bound(data.size(), LZRW1_METHOD_LZH));
  for (const Method& m : kMethods) {
    lzrw1_cstream* const stream = lzrw1_cstream_create();
    ASSERT_EQ(lzrw1_cstream_start(stream, m.method, data.size()), LZRW1_OK);
    size_t made = 0;
    for (size_t at = 0; at < data.size() / 2;) {
      size_t used = 0;
      size_t written = 0;
      ASSERT_EQ(lzrw1_cstream_compress(stream, data.data() + at, 4096, &used, out.data() + made,
                                       out.size() - made, &written, 0),
                LZRW1_OK);
      at += used;
      made += written;
    }
    EXPECT_GT(made, data.size() / 20) << m.name;
    lzrw1_cstream_free(stream);
  }
}

TEST(CompressStream, TheAmountFedMustBeThePledgedOne) {
  const Bytes data = Data(1000, 10);
  uint8_t out[4096];
  for (const Method& m : kMethods) {
    lzrw1_cstream* const stream = lzrw1_cstream_create();
    size_t used = 0;
    size_t written = 0;
    // More than pledged: refused, nothing taken, and so on until restarted.
    ASSERT_EQ(lzrw1_cstream_start(stream, m.method, 999), LZRW1_OK);
    EXPECT_EQ(
        lzrw1_cstream_compress(stream, data.data(), 1000, &used, out, sizeof out, &written, 0),
        LZRW1_ERROR_MISUSE);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(lzrw1_cstream_compress(stream, data.data(), 1, &used, out, sizeof out, &written, 0),
              LZRW1_ERROR_MISUSE);
    // Fewer: the last piece comes too early.
    ASSERT_EQ(lzrw1_cstream_start(stream, m.method, 1001), LZRW1_OK);
    EXPECT_EQ(
        lzrw1_cstream_compress(stream, data.data(), 1000, &used, out, sizeof out, &written, 1),
        LZRW1_ERROR_MISUSE);
    EXPECT_EQ(lzrw1_cstream_start(stream, 7, 10), LZRW1_ERROR_MISUSE);
    EXPECT_EQ(lzrw1_cstream_start(stream, m.method, size_t{LZRW1_MAX_STORED_SIZE} + 1),
              LZRW1_ERROR_TOO_LARGE);
    EXPECT_EQ(lzrw1_cstream_compress(stream, data.data(), 1, &used, out, sizeof out, &written, 0),
              LZRW1_ERROR_TOO_LARGE);
    lzrw1_cstream_free(stream);
  }
}

// Containers one after another, read in turn by where each one ends.
TEST(DecompressEx, TellsWhereEachContainerEnds) {
  Bytes file;
  std::vector<Bytes> parts;
  for (uint32_t i = 0; i < 8; ++i) {
    // Those over 256 KiB are coded on several threads.
    parts.push_back(Data(i == 0 ? 0 : i >= 6 ? 300000 * i : 900 * i * i, 20 + i));
    const Bytes packed = Compress(parts.back(), kMethods[i % 2].method);
    file.insert(file.end(), packed.begin(), packed.end());
  }
  for (const unsigned threads : {1u, 4u}) {
    size_t at = 0;
    for (const Bytes& part : parts) {
      Bytes out(part.size());
      size_t size = 0;
      size_t used = 0;
      ASSERT_EQ(lzrw1_decompress_ex(file.data() + at, file.size() - at, out.data(), out.size(),
                                    &size, &used, threads),
                LZRW1_OK);
      EXPECT_EQ(out, part);
      at += used;
    }
    EXPECT_EQ(at, file.size()) << threads;
  }
}

}  // namespace
