// The codec library without the component: the same bytes for every thread
// count, the same failures for every thread count, streams and memory, and
// several operations at once in one process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <lzrw1.hpp>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "lzrw1kh/lzrw1kh.h"
#include "tests/helpers/message_of.h"
#include "tests/helpers/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using lzrw1::Codec;
using lzrw1::ELzrw1Exception;
using lzrw1::TCompressMode;
using test_support::TempDir;
namespace fs = std::filesystem;

constexpr unsigned kThreadCounts[] = {1, 2, 3, 8};

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Compressible in places, random in others, so blocks come out coded and
// stored.
Bytes Data(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) {
    const bool noisy = (i / 20000) % 3 == 2;
    out[i] = noisy ? static_cast<uint8_t>(random()) : static_cast<uint8_t>("synth wave "[i % 11]);
    if (!noisy && random() % 50 == 0) out[i] = static_cast<uint8_t>(random());
  }
  return out;
}

// The container built block by block with the process-wide encoder, the way
// one thread did it before there were workers.
Bytes ReferenceFast(const Bytes& data) {
  Bytes out = {'W', 'R', 'Z', 'L'};
  const auto size = static_cast<uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(size >> (8 * i)));
  // A block and the slack the block encoder may touch beyond it.
  constexpr size_t kBuffer = lzrw1::BlockSize + 16;
  std::vector<uint8_t> source(kBuffer);
  std::vector<uint8_t> dest(kBuffer);
  size_t at = 0;
  for (;;) {
    const size_t n = std::min<size_t>(lzrw1::BlockSize, data.size() - at);
    std::fill(source.begin(), source.end(), 0);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), n, source.begin());
    const uint16_t length =
        lzrw1kh::CompressBlock(source.data(), dest.data(), static_cast<uint16_t>(n));
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.insert(out.end(), dest.begin(), dest.begin() + length);
    at += n;
    if (n < static_cast<size_t>(lzrw1::BlockSize)) return out;
  }
}

using test_support::MessageOf;

TEST(LibraryThreadsTest, SameBytesForEveryThreadCountAndLastBlock) {
  TempDir dir;
  for (const size_t last : {size_t{0}, size_t{1}, size_t{32767}, size_t{32768}}) {
    // Batches of 8 blocks on 2 and 3 threads and of 7 on 8 threads: whole
    // batches, whole batches and a little, and less than one.
    for (const size_t blocks : {size_t{0}, size_t{5}, size_t{14}, size_t{16}, size_t{17}}) {
      const size_t size = blocks * 32768 + last;
      SCOPED_TRACE("size " + std::to_string(size));
      const Bytes data = Data(size, static_cast<uint32_t>(size));
      const Bytes reference = ReferenceFast(data);
      WriteBytes(dir / "plain", data);
      for (const unsigned threads : kThreadCounts) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const Bytes packed =
            lzrw1::CompressMemory(data.data(), data.size(), TCompressMode::Fast, threads);
        ASSERT_EQ(packed, reference);
        EXPECT_EQ(lzrw1::DecompressMemory(packed.data(), packed.size(), threads), data);
        Codec codec;
        codec.SetThreads(threads);
        codec.SetOutputIfExists(lzrw1::IfExists::Replace);
        EXPECT_EQ(codec.CompressFile(dir / "plain", dir / "packed", TCompressMode::Fast),
                  static_cast<int32_t>(reference.size()));
        EXPECT_EQ(ReadBytes(dir / "packed"), reference);
        EXPECT_EQ(codec.DecompressFile(dir / "packed", dir / "back"), static_cast<int32_t>(size));
        EXPECT_EQ(ReadBytes(dir / "back"), data);
      }
    }
  }
}

// Chunks are read ahead of the decoding; a damaged file must fail with the
// message, and a good one with junk behind its last chunk must pass, as with
// one thread.
TEST(LibraryThreadsTest, DamagedInputsFailAlikeForEveryThreadCount) {
  const Bytes data = Data(20 * 32768 + 100, 3);
  const Bytes good = ReferenceFast(data);
  // Where chunk n (from 0) starts.
  const auto chunk = [&](size_t n) {
    size_t at = 8;
    for (size_t i = 0; i < n; ++i) at += 2 + (good[at] | good[at + 1] << 8);
    return at;
  };
  struct Case {
    const char* name;
    std::function<Bytes()> make;
  };
  const auto with = [&](auto change) {
    return [=] {
      Bytes b = good;
      change(b);
      return b;
    };
  };
  const size_t second_chunk = 8 + 2 + (good[8] | good[9] << 8);
  const Case cases[] = {
      {"intact", [&] { return good; }},
      {"junk behind the last chunk", with([](Bytes& b) { b.insert(b.end(), 70000, 0xAB); })},
      {"cut in the last chunk", with([](Bytes& b) { b.erase(b.end() - 10, b.end()); })},
      {"cut in the third chunk", with([&](Bytes& b) { b.resize(second_chunk + 40000); })},
      {"closing chunk missing",
       [&] {
         // Two whole blocks and no empty chunk behind them.
         Bytes b = ReferenceFast(Bytes(data.begin(), data.begin() + 65536));
         b.resize(b.size() - 3);
         return b;
       }},
      {"zero length chunk", with([&](Bytes& b) { b[second_chunk] = b[second_chunk + 1] = 0; })},
      {"long chunk", with([&](Bytes& b) { b[second_chunk] = 0xFF, b[second_chunk + 1] = 0xFF; })},
      {"malformed block",
       with([&](Bytes& b) { b[second_chunk + 2] = 0x40, b[second_chunk + 3] = 0xFF; })},
      // Around the first batch boundary of 2 and 3 threads, and of 8 threads.
      {"malformed block first in a batch",
       with([&](Bytes& b) { b[chunk(8) + 2] = 0x40, b[chunk(8) + 3] = 0xFF; })},
      {"malformed block last in a batch",
       with([&](Bytes& b) { b[chunk(6) + 2] = 0x40, b[chunk(6) + 3] = 0xFF; })},
      {"cut after a batch", with([&](Bytes& b) { b.resize(chunk(8)); })},
      {"cut in the length after a batch", with([&](Bytes& b) { b.resize(chunk(7) + 1); })},
      {"stored size too small", with([](Bytes& b) { b[6] = 0; })},
      {"stored size too large", with([](Bytes& b) { b[7] = 0x10; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes packed = c.make();
    std::string expected;
    Bytes expected_out;
    for (const unsigned threads : kThreadCounts) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      Bytes out;
      const std::string message =
          MessageOf([&] { out = lzrw1::DecompressMemory(packed.data(), packed.size(), threads); });
      if (threads == 1) {
        expected = message;
        expected_out = out;
        if (std::string(c.name) == "intact" || std::string(c.name).starts_with("junk")) {
          EXPECT_EQ(message, "");
          EXPECT_EQ(out, data);
        } else {
          EXPECT_NE(message, "");
        }
      }
      EXPECT_EQ(message, expected);
      EXPECT_EQ(out, expected_out);
    }
  }
}

// With more than one thread the LZH encoder finds matches on as many threads
// (beyond the cores of a small machine too); the stream must be the
// one-thread encoder's, byte for byte.
TEST(LibraryThreadsTest, PipelinedLzhWritesTheSameBytes) {
  std::vector<Bytes> inputs = {{}, {'x'}, Bytes(4096, ' '), Bytes(100000, 0)};
  inputs.push_back(Data(300000, 5));
  std::mt19937 random(11);
  Bytes noise(70000);
  for (auto& b : noise) b = static_cast<uint8_t>(random());
  inputs.push_back(noise);
  for (const Bytes& data : inputs) {
    SCOPED_TRACE("size " + std::to_string(data.size()));
    const Bytes one = lzrw1::CompressMemory(data.data(), data.size(), TCompressMode::Good, 1);
    for (const unsigned threads : {2u, 3u, 8u}) {
      const Bytes piped =
          lzrw1::CompressMemory(data.data(), data.size(), TCompressMode::Good, threads);
      EXPECT_EQ(piped, one);
    }
    EXPECT_EQ(lzrw1::DecompressMemory(one.data(), one.size()), data);
  }
}

TEST(LibraryTest, StreamsAndMemoryRoundTripBothMethods) {
  const Bytes data = Data(200000, 9);
  for (const auto mode : {TCompressMode::Fast, TCompressMode::Good}) {
    const Bytes packed = lzrw1::CompressMemory(data.data(), data.size(), mode, 2);
    std::istringstream in(std::string(data.begin(), data.end()));
    std::ostringstream out;
    lzrw1::IStreamSource source(in);
    lzrw1::OStreamSink sink(out);
    Codec codec;
    EXPECT_EQ(codec.Compress(source, sink, static_cast<int32_t>(data.size()), mode),
              static_cast<int64_t>(packed.size()));
    const std::string streamed = out.str();
    EXPECT_EQ(Bytes(streamed.begin(), streamed.end()), packed);
    std::istringstream packed_in(streamed);
    std::ostringstream restored;
    lzrw1::IStreamSource packed_source(packed_in);
    lzrw1::OStreamSink restored_sink(restored);
    codec.Decompress(packed_source, restored_sink);
    EXPECT_EQ(restored.str(), std::string(data.begin(), data.end()));
  }
}

TEST(LibraryTest, SourceDeliveringAnotherSizeThanTheHeaderFails) {
  const Bytes data = Data(100000, 4);
  for (const auto mode : {TCompressMode::Fast, TCompressMode::Good}) {
    for (const int32_t claimed : {99999, 100001}) {
      lzrw1::MemorySource source(data.data(), data.size());
      Bytes out;
      lzrw1::VectorSink sink(out);
      Codec codec;
      EXPECT_EQ(MessageOf([&] { codec.Compress(source, sink, claimed, mode, "in.dat"); }),
                "Lzrw1 : ERROR READING FROM in.dat !");
    }
  }
}

// Delivers its data, then fails.
class FailingSource final : public lzrw1::Source {
 public:
  explicit FailingSource(const Bytes& data) : data_(data) {}
  int32_t Read(uint8_t* buffer, int32_t count) override {
    if (at_ == data_.size()) return -1;
    const auto n = static_cast<int32_t>(std::min<size_t>(count, data_.size() - at_));
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(at_), n, buffer);
    at_ += static_cast<size_t>(n);
    return n;
  }

 private:
  const Bytes& data_;
  size_t at_ = 0;
};

// A failure met while workers or the pipeline's coder are busy ends the
// operation with the message of one thread, and the threads with it.
TEST(LibraryThreadsTest, ReadFailuresWhileThreadsRun) {
  // Less than a batch, and exactly two batches of 2 and 3 threads.
  for (const size_t blocks : {size_t{5}, size_t{16}}) {
    const Bytes data = Data(blocks * 32768, 8);
    for (const unsigned threads : kThreadCounts) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", blocks " + std::to_string(blocks));
      for (const auto mode : {TCompressMode::Fast, TCompressMode::Good}) {
        FailingSource source(data);
        Bytes out;
        lzrw1::VectorSink sink(out);
        Codec codec;
        codec.SetThreads(threads);
        EXPECT_EQ(MessageOf([&] { codec.Compress(source, sink, 1000000, mode, "in"); }),
                  mode == TCompressMode::Fast ? "Lzrw1/KH : READ ERROR ON in !"
                                              : "Lzrw1/LZH : READ ERROR ON in !");
      }
    }
  }
}

// Delivers data as a file does while a read budget lasts: the read that
// would go beyond it fails whole, as a disk error does.
class BudgetSource final : public lzrw1::Source {
 public:
  BudgetSource(const Bytes& data, size_t budget) : data_(data), budget_(budget) {}
  int32_t Read(uint8_t* buffer, int32_t count) override {
    const auto n = static_cast<size_t>(std::min<size_t>(count, data_.size() - at_));
    if (at_ + n > budget_) return -1;
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(at_), n, buffer);
    at_ += n;
    return static_cast<int32_t>(n);
  }

 private:
  const Bytes& data_;
  size_t budget_;
  size_t at_ = 0;
};

// What an operation wrote before a read failed is what one thread writes,
// whatever the count: the batches already read go out first.
TEST(LibraryThreadsTest, OutputBeforeAReadErrorIsTheSameForEveryThreadCount) {
  const Bytes data = Data(60 * 32768 + 77, 12);
  const Bytes packed = lzrw1::CompressMemory(data.data(), data.size(), TCompressMode::Fast);
  enum Operation { kCompressFast, kCompressGood, kDecompress };
  for (const Operation operation : {kCompressFast, kCompressGood, kDecompress}) {
    const bool compress = operation != kDecompress;
    const TCompressMode mode =
        operation == kCompressGood ? TCompressMode::Good : TCompressMode::Fast;
    const Bytes& input = compress ? data : packed;
    // At the start, inside a block, on a block boundary, deep in a later
    // batch, just before the end.
    for (const size_t budget : {size_t{0}, size_t{5 * 32768 + 100}, size_t{20 * 32768},
                                input.size() * 2 / 3, input.size() - 1}) {
      SCOPED_TRACE(std::to_string(operation) + ", budget " + std::to_string(budget));
      Bytes first;
      std::string first_message;
      for (const unsigned threads : kThreadCounts) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        BudgetSource source(input, budget);
        Bytes out;
        lzrw1::VectorSink sink(out);
        Codec codec;
        codec.SetThreads(threads);
        const std::string message = MessageOf([&] {
          if (compress) {
            codec.Compress(source, sink, static_cast<int32_t>(data.size()), mode, "in");
          } else {
            codec.Decompress(source, sink, "in");
          }
        });
        if (threads == 1) {
          first = out;
          first_message = message;
          EXPECT_FALSE(message.empty());
          // One thread writes every block it could read.
          if (compress && budget >= 32768) {
            EXPECT_GT(out.size(), 8u);
          }
        } else {
          EXPECT_EQ(message, first_message);
          EXPECT_EQ(out, first);
        }
      }
    }
  }
}

// A source that holds a container and what follows it on the stream, and
// notes every request that reaches past the container's end.
class StreamOfTwo final : public lzrw1::Source {
 public:
  StreamOfTwo(const Bytes& container, const Bytes& after)
      : data_(container), end_(container.size()) {
    data_.insert(data_.end(), after.begin(), after.end());
  }
  int32_t Read(uint8_t* buffer, int32_t count) override {
    if (at_ + static_cast<size_t>(count) > end_) overreached_ = true;
    const auto n = static_cast<size_t>(std::min<size_t>(count, data_.size() - at_));
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(at_), n, buffer);
    at_ += n;
    return static_cast<int32_t>(n);
  }
  size_t At() const { return at_; }
  bool Overreached() const { return overreached_; }

 private:
  Bytes data_;
  size_t end_;
  size_t at_ = 0;
  bool overreached_ = false;
};

// The fast decoder reads its container and nothing after it, on every thread
// count: what follows on a stream belongs to the next reader, and a stream
// that stays open after the container must not be waited on.
TEST(LibraryThreadsTest, FastDecoderReadsExactlyItsContainer) {
  const Bytes next =
      lzrw1::CompressMemory(reinterpret_cast<const uint8_t*>("next"), 4, TCompressMode::Fast);
  for (const size_t size :
       {size_t{0}, size_t{32768}, size_t{32769}, size_t{5 * 32768 + 9}, size_t{70 * 32768 + 3}}) {
    const Bytes data = Data(size, 13);
    const Bytes packed = lzrw1::CompressMemory(data.data(), data.size(), TCompressMode::Fast);
    for (const unsigned threads : kThreadCounts) {
      SCOPED_TRACE("size " + std::to_string(size) + ", threads " + std::to_string(threads));
      StreamOfTwo source(packed, next);
      Bytes out;
      lzrw1::VectorSink sink(out);
      Codec codec;
      codec.SetThreads(threads);
      codec.Decompress(source, sink);
      EXPECT_EQ(out, data);
      EXPECT_EQ(source.At(), packed.size());
      EXPECT_FALSE(source.Overreached());
    }
  }
}

TEST(LibraryTest, AdviseWithoutTheComponent) {
  TempDir dir;
  WriteBytes(dir / "zeros", Bytes(200000, 0));
  WriteBytes(dir / "small", Bytes(98303, 0));
  Codec codec;
  const lzrw1::AdviseResult zeros = codec.AdviseFile(dir / "zeros");
  EXPECT_EQ(zeros.Mode, TCompressMode::Fast);
  EXPECT_TRUE(zeros.Sampled);
  EXPECT_EQ(zeros.Percent, 0);
  const lzrw1::AdviseResult small = codec.AdviseFile(dir / "small");
  EXPECT_EQ(small.Mode, TCompressMode::Good);
  EXPECT_FALSE(small.Sampled);
  EXPECT_EQ(MessageOf([&] { codec.AdviseFile(dir / "missing"); }),
            "Lzrw1 : Cannot obtain size of " + (dir / "missing"));
}

// A caller that learns only at the end whether to keep an output: a closed
// gate leaves the name as it was, file or nothing, and fails with the
// output's message; an open one commits as usual.
TEST(LibraryTest, CommitGateDecidesWhetherTheOutputTakesItsName) {
  TempDir dir;
  const Bytes data = Data(100000, 7);
  WriteBytes(dir / "in", data);
  WriteBytes(dir / "old", Bytes{'o', 'l', 'd'});
  static bool open_gate;
  static int asked;
  Codec codec;
  codec.SetOutputIfExists(lzrw1::IfExists::Replace);
  codec.SetCommitGate([] { return ++asked, open_gate; });
  open_gate = false;
  for (const char* name : {"new", "old"}) {
    asked = 0;
    EXPECT_EQ(MessageOf([&] { codec.CompressFile(dir / "in", dir / name, TCompressMode::Good); }),
              "Lzrw1 : Outputfile " + (dir / name) + " can not be opened !");
    EXPECT_EQ(asked, 1);
  }
  EXPECT_EQ(dir.List(), (std::set<std::string>{"in", "old"}));
  EXPECT_EQ(ReadBytes(dir / "old"), (Bytes{'o', 'l', 'd'}));
  open_gate = true;
  codec.CompressFile(dir / "in", dir / "packed", TCompressMode::Fast);
  open_gate = false;
  EXPECT_EQ(MessageOf([&] { codec.DecompressFile(dir / "packed", dir / "old"); }),
            "Lzrw1 : Outputfile " + (dir / "old") + " can not be opened !");
  EXPECT_EQ(ReadBytes(dir / "old"), (Bytes{'o', 'l', 'd'}));
  open_gate = true;
  codec.DecompressFile(dir / "packed", dir / "old");
  EXPECT_EQ(ReadBytes(dir / "old"), data);
}

// Several operations at once, each with its own Codec, on threads of their
// own; run under ThreadSanitizer in the tsan preset.
TEST(LibraryConcurrencyTest, SeveralOperationsAtOnce) {
  TempDir dir;
  constexpr int kJobs = 6;
  std::vector<Bytes> inputs;
  for (int j = 0; j < kJobs; ++j) {
    inputs.push_back(Data(150000 + 20000 * j, 100 + j));
    WriteBytes(dir / ("in" + std::to_string(j)), inputs.back());
  }
  std::vector<std::string> failures(kJobs);
  std::vector<std::thread> jobs;
  for (int j = 0; j < kJobs; ++j) {
    jobs.emplace_back([&, j] {
      try {
        const std::string n = std::to_string(j);
        Codec codec;
        codec.SetThreads(j % 3 + 1);
        const auto mode = j % 2 == 0 ? TCompressMode::Fast : TCompressMode::Auto;
        codec.CompressFile(dir / ("in" + n), dir / ("packed" + n), mode);
        codec.DecompressFile(dir / ("packed" + n), dir / ("out" + n));
        const Bytes packed =
            lzrw1::CompressMemory(inputs[j].data(), inputs[j].size(), TCompressMode::Good);
        if (lzrw1::DecompressMemory(packed.data(), packed.size(), 2) != inputs[j]) {
          failures[j] = "memory round trip differs";
        }
      } catch (const ELzrw1Exception& e) {
        failures[j] = e.Message();
      }
    });
  }
  for (auto& job : jobs) job.join();
  for (int j = 0; j < kJobs; ++j) {
    SCOPED_TRACE(j);
    const std::string n = std::to_string(j);
    EXPECT_EQ(failures[j], "");
    EXPECT_EQ(ReadBytes(dir / ("out" + n)), inputs[j]);
  }
}

}  // namespace
