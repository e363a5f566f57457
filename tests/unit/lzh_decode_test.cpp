// The LZH decoder: worked streams, reader discipline, failures, robustness.
#include "lzh/lzh_decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "lzh/huffman.h"
#include "lzh/lzh_encode.h"
#include "lzh/memory_stream.h"
#include "tests/helpers/lzh_table_heap.h"

namespace lzh {
namespace {

std::vector<uint8_t> Decode(const std::vector<uint8_t>& stream, int32_t size,
                            size_t* reader_calls = nullptr) {
  std::vector<uint8_t> out;
  MemoryReader reader(stream.data(), stream.size());
  VectorWriter writer(out);
  LzhDecode(size, reader, writer);
  if (reader_calls != nullptr) *reader_calls = reader.Calls();
  return out;
}

TEST(LzhDecode, WorkedStreams) {
  const std::vector<uint8_t> tens(10, 0x61);
  const struct {
    const char* name;
    std::vector<uint8_t> stream;
    int32_t size;
    std::vector<uint8_t> expected;
    size_t reader_calls;
  } cases[] = {
      {"literal and overlapping match", {0xF6, 0xC9, 0x00, 0x00}, 10, tens, 5},
      {"match never cut at size", {0xF6, 0xC9, 0x00, 0x00}, 5, tens, 5},
      {"match from the initial spaces", {0x8C, 0x00, 0x00}, 3, {0x20, 0x20, 0x20}, 4},
      // Position 4095 at the start reaches ring positions no byte has reached yet.
      {"match from the unwritten ring", {0x8C, 0xFF, 0xFC}, 3, {0, 0, 0}, 4},
      {"one literal", {0xF6, 0x80}, 1, {0x61}, 3},
      {"zero bits after the stream", {0xF6, 0x80}, 2, {0x61, 0x74}, 4},
      {"no input, size 1", {}, 1, {0x74}, 2},
      {"no input, size 2", {}, 2, std::vector<uint8_t>(61, 0x74), 5},
      {"size 0", {0xF6, 0x80}, 0, {}, 0},
      {"negative size", {0xF6, 0x80}, -3, {}, 0},
  };
  for (const auto& c : cases) {
    size_t calls = 0;
    EXPECT_EQ(Decode(c.stream, c.size, &calls), c.expected) << c.name;
    EXPECT_EQ(calls, c.reader_calls) << c.name;
  }
}

TEST(LzhDecode, ReaderAndWriterCallsInterleaveAsTheBitsAreUsed) {
  // 9 bits of literal, 8 of symbol 262, 9 of position: the reader keeps at
  // most one byte beyond the one holding the next bit.
  const std::vector<uint8_t> stream = {0xF6, 0xC9, 0x00, 0x00, 0x55, 0x66};
  std::string trace;
  MemoryReader source(stream.data(), stream.size());
  auto reader = [&](uint8_t* buffer, uint16_t count, uint16_t& actual) {
    trace += 'R';
    source(buffer, count, actual);
  };
  auto writer = [&](uint8_t*, uint16_t count, uint16_t& actual) {
    trace += 'W';
    actual = count;
  };
  LzhDecode(10, reader, writer);
  EXPECT_EQ(trace, "RRRWRR" + std::string(9, 'W'));
}

TEST(LzhDecode, Position4095CopiesTheByteAboutToBeOverwritten) {
  // 4096 literals, then a match of 5 reaching 4096 bytes back.
  LzhState enc;
  enc.AllocTables();
  enc.InitHuffman();
  std::vector<uint8_t> stream;
  VectorWriter writer(stream);
  std::vector<uint8_t> expected;
  for (int n = 0; n < RING_SIZE; ++n) {
    const auto byte = static_cast<uint8_t>(n * 7 + n / 256);
    expected.push_back(byte);
    enc.EmitSymbol(byte, writer);
  }
  enc.EmitSymbol(5 + 253, writer);
  enc.EmitPosition(4095, writer);
  enc.FlushBits(writer);
  for (int n = 0; n < 5; ++n) expected.push_back(expected[n]);
  EXPECT_EQ(Decode(stream, RING_SIZE + 5), expected);
}

TEST(LzhDecode, CallbackExceptionsPassThroughAndReleaseTheTables) {
  const lzh_test::CountingTableHeap heap;
  const std::vector<uint8_t> stream = {0xF6, 0xC9, 0x00, 0x00};
  {
    int reads = 0;
    auto reader = [&](uint8_t* buffer, uint16_t, uint16_t& actual) {
      if (++reads == 3) throw std::runtime_error("read failed");
      buffer[0] = stream[reads - 1];
      actual = 1;
    };
    std::vector<uint8_t> out;
    VectorWriter writer(out);
    EXPECT_THROW(LzhDecode(10, reader, writer), std::runtime_error);
    EXPECT_EQ(heap.Live(), 0);
  }
  {
    MemoryReader reader(stream.data(), stream.size());
    int writes = 0;
    auto writer = [&](uint8_t*, uint16_t, uint16_t&) {
      if (++writes == 4) throw lzrw1::Exception("disk full");
    };
    try {
      LzhDecode(10, reader, writer);
      ADD_FAILURE() << "the writer's exception was lost";
    } catch (const lzrw1::Exception& e) {
      EXPECT_EQ(e.Message(), "disk full");
    }
    EXPECT_EQ(writes, 4);
    EXPECT_EQ(heap.Live(), 0);
  }
}

TEST(LzhDecode, AnyBitsDecodeToSizeUpToSizePlus59Bytes) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> stream(rng() % 600);
    const unsigned alphabet = round % 4 == 0 ? 2 : 256;  // runs of 0/1 bytes reach rare paths
    for (auto& b : stream) b = static_cast<uint8_t>(rng() % alphabet);
    if (round % 5 == 0) {
      for (auto& b : stream) b = static_cast<uint8_t>(b ? 0xFF : 0x00);
    }
    const auto size = static_cast<int32_t>(1 + rng() % 5000);
    size_t calls = 0;
    const auto out = Decode(stream, size, &calls);
    ASSERT_GE(out.size(), static_cast<size_t>(size)) << round;
    ASSERT_LE(out.size(), static_cast<size_t>(size) + MAX_MATCH - 1) << round;
  }
}

// Reads as the codec's adapter does: a request after the end has been met
// once means the stream was cut short, and raises. With Shows, the bytes up
// to the next multiple of window are shown for bulk taking, as a buffer
// refilled window bytes at a time shows them.
template <bool Shows>
class CutReader {
 public:
  CutReader(const std::vector<uint8_t>& data, size_t window) : data_(data), window_(window) {}
  void operator()(uint8_t* buffer, uint16_t, uint16_t& actual) {
    if (position_ < data_.size()) {
      *buffer = data_[position_++];
      actual = 1;
      return;
    }
    actual = 0;
    if (++ends_ > 1) throw std::runtime_error("cut short");
  }
  const uint8_t* Ahead(size_t& available) const requires Shows {
    const size_t limit = std::min(data_.size(), (position_ / window_ + 1) * window_);
    available = limit - position_;
    return data_.data() + position_;
  }
  void Skip(size_t count) requires Shows { position_ += count; }

 private:
  const std::vector<uint8_t>& data_;
  size_t window_;
  size_t position_ = 0;
  int ends_ = 0;
};

template <bool Shows>
std::string DecodeCut(const std::vector<uint8_t>& stream, int32_t size, size_t window,
                      std::vector<uint8_t>& out) {
  out.clear();
  CutReader<Shows> reader(stream, window);
  VectorWriter writer(out);
  try {
    LzhDecode(size, reader, writer);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "complete";
}

std::vector<uint8_t> Encoded(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> stream;
  MemoryReader source(data.data(), data.size());
  VectorWriter sink(stream);
  int32_t read = 0;
  LzhEncode(read, source, sink);
  EXPECT_EQ(read, static_cast<int32_t>(data.size()));
  return stream;
}

TEST(LzhDecode, BytesTakenInBulkDecodeAndMeetACutAsOneByteAtATime) {
  static_assert(AheadReader<CutReader<true>> && !AheadReader<CutReader<false>>);
  std::mt19937 rng(7);
  std::vector<uint8_t> data(3000);
  for (size_t i = 0; i < data.size(); ++i) {
    // Runs, repeats and noise, so literals, matches and deep codes all occur.
    data[i] = i % 500 < 200 ? static_cast<uint8_t>("driver table "[i % 13])
                            : static_cast<uint8_t>(rng() % (i % 3 == 0 ? 256 : 4));
  }
  const std::vector<uint8_t> stream = Encoded(data);

  std::vector<uint8_t> single;
  std::vector<uint8_t> bulk;
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    const std::vector<uint8_t> part(stream.begin(), stream.begin() + static_cast<long>(cut));
    // Sizes beyond the data run the decoder into the end of the stream.
    for (const int32_t size : {static_cast<int32_t>(data.size()), 3500}) {
      const std::string expected = DecodeCut<false>(part, size, 1, single);
      for (const size_t window : {size_t{3}, size_t{9}, size_t{64}, size_t{1} << 20}) {
        SCOPED_TRACE(testing::Message()
                     << "cut " << cut << " size " << size << " window " << window);
        ASSERT_EQ(DecodeCut<true>(part, size, window, bulk), expected);
        ASSERT_EQ(bulk, single);
      }
    }
    if (cut == stream.size()) {
      EXPECT_EQ(DecodeCut<true>(part, static_cast<int32_t>(data.size()), 64, bulk), "complete");
      EXPECT_EQ(bulk, data);
    }
  }
}

// Takes the output in chunks, as the codec's writer does, and keeps the
// size of every chunk.
class ChunkCollector {
 public:
  explicit ChunkCollector(std::vector<uint8_t>& out) : out_(out) {}
  void operator()(uint8_t* buffer, uint16_t count, uint16_t& actual) {
    out_.insert(out_.end(), buffer, buffer + count);
    actual = count;
  }
  void WriteChunk(const uint8_t* bytes, size_t count) {
    sizes.push_back(count);
    out_.insert(out_.end(), bytes, bytes + count);
  }
  std::vector<size_t> sizes;

 private:
  std::vector<uint8_t>& out_;
};

template <bool Shows>
std::string DecodeCutInChunks(const std::vector<uint8_t>& stream, int32_t size, size_t window,
                              std::vector<uint8_t>& out, std::vector<size_t>* sizes = nullptr) {
  static_assert(ChunkWriter<ChunkCollector> && !ChunkWriter<VectorWriter>);
  out.clear();
  CutReader<Shows> reader(stream, window);
  ChunkCollector writer(out);
  std::string result = "complete";
  try {
    LzhDecode(size, reader, writer);
  } catch (const std::runtime_error& e) {
    result = e.what();
  }
  if (sizes != nullptr) *sizes = writer.sizes;
  return result;
}

TEST(LzhDecode, OutputInChunksIsTheOutputByteByByteOnEveryCut) {
  // Enough for several chunks, with matches of every distance, overlapping
  // ones among them, and long runs.
  std::mt19937 rng(23);
  std::vector<uint8_t> data;
  while (data.size() < 150000) {
    const unsigned kind = rng() % 4;
    for (unsigned n = 0; n < 500 + rng() % 3000; ++n) {
      if (kind == 0) data.push_back(static_cast<uint8_t>(rng()));
      if (kind == 1) data.push_back(static_cast<uint8_t>("abcabd"[n % 6]));
      if (kind == 2) data.push_back(static_cast<uint8_t>('A' + n % (1 + rng() % 9)));
      if (kind == 3)
        data.push_back(
            data.empty() ? 0 : data[data.size() - 1 - rng() % std::min<size_t>(data.size(), 4096)]);
    }
  }
  const std::vector<uint8_t> stream = Encoded(data);

  std::vector<uint8_t> single;
  std::vector<uint8_t> chunked;
  std::vector<size_t> sizes;
  // Every cut near the start and the end, and a spread in between; sizes
  // that end inside the data and run past the stream.
  for (size_t cut = 0; cut <= stream.size();
       cut += cut < 60 || cut + 60 > stream.size() ? 1 : 3999) {
    const std::vector<uint8_t> part(stream.begin(), stream.begin() + static_cast<long>(cut));
    for (const int32_t size : {static_cast<int32_t>(data.size()), 200000}) {
      const std::string expected = DecodeCut<false>(part, size, 1, single);
      SCOPED_TRACE(testing::Message() << "cut " << cut << " size " << size);
      ASSERT_EQ(DecodeCutInChunks<false>(part, size, 1, chunked, &sizes), expected);
      ASSERT_EQ(chunked, single);
      // Whole chunks, but for the last.
      for (size_t i = 0; i + 1 < sizes.size(); ++i) ASSERT_EQ(sizes[i], detail::kChunkBytes);
      ASSERT_EQ(DecodeCutInChunks<true>(part, size, 64, chunked), expected);
      ASSERT_EQ(chunked, single);
    }
  }
  EXPECT_EQ(DecodeCutInChunks<true>(stream, static_cast<int32_t>(data.size()), 64, chunked),
            "complete");
  EXPECT_EQ(chunked, data);
}

// A match nearer than eight bytes repeats bytes it is still producing; in
// chunks it is copied a word at a time. Each distance 1 to 9 with lengths
// around every multiple of eight, between random bytes that stop the match.
TEST(LzhDecode, NearMatchesRepeatTheirBytesInChunksAsOneByteAtATime) {
  std::mt19937 rng(5);
  std::vector<uint8_t> data;
  for (unsigned distance = 1; distance <= 9; ++distance) {
    for (unsigned length = 3; length <= MAX_MATCH + 2; ++length) {
      for (int n = 0; n < 12; ++n) data.push_back(static_cast<uint8_t>(rng()));
      const size_t from = data.size() - distance;
      for (unsigned k = 0; k < length; ++k) data.push_back(data[from + k]);
    }
  }
  const std::vector<uint8_t> stream = Encoded(data);
  const auto size = static_cast<int32_t>(data.size());
  std::vector<uint8_t> chunked;
  ASSERT_EQ(DecodeCutInChunks<true>(stream, size, 64, chunked), "complete");
  EXPECT_EQ(chunked, data);
  EXPECT_EQ(Decode(stream, size), data);
}

TEST(LzhDecode, AFailingChunkWriterIsNotCalledAgain) {
  const lzh_test::CountingTableHeap heap;
  const std::vector<uint8_t> data(100000, 'x');
  const std::vector<uint8_t> stream = Encoded(data);
  struct Failing {
    int calls = 0;
    void operator()(uint8_t*, uint16_t, uint16_t&) {}
    void WriteChunk(const uint8_t*, size_t) {
      if (++calls == 2) throw std::runtime_error("disk full");
    }
  } writer;
  MemoryReader reader(stream.data(), stream.size());
  EXPECT_THROW(LzhDecode(static_cast<int32_t>(data.size()), reader, writer), std::runtime_error);
  EXPECT_EQ(writer.calls, 2);
  EXPECT_EQ(heap.Live(), 0);
}

}  // namespace
}  // namespace lzh
