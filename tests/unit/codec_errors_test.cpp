// Failures a caller can tell apart: every ELzrw1Exception carries the kind
// the C API reports as its code, and the header can be read from memory.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <lzrw1.hpp>
#include <optional>
#include <string>
#include <vector>

#include "lzh/huffman.h"
#include "tests/helpers/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using lzrw1::Codec;
using lzrw1::ELzrw1Exception;
using lzrw1::ErrorKind;
using lzrw1::TCompressMode;

// The kind and message op raised, or nothing when it succeeded.
std::optional<std::pair<ErrorKind, std::string>> FailureOf(const std::function<void()>& op) {
  // Only the library's own exception is caught. Anything else, such as std::bad_alloc, passes
  // through and fails the test, so a wrong exception type can't count as an expected failure.
  try {
    op();
  } catch (const ELzrw1Exception& e) {
    return std::make_pair(e.Kind(), e.Message());
  }
  return std::nullopt;
}

// The same bytes on each run, with no random generator. Only the low byte of the sum is kept: the
// first five values are 0, 0, 0, 1, 2, and i = 300 gives 12857 + 1 = 12858, stored as 58.
Bytes Sample(std::size_t size) {
  Bytes data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * i / 7 + i / 300);
  return data;
}

Bytes Pack(const Bytes& data, TCompressMode mode) {
  return lzrw1::CompressMemory(data.data(), data.size(), mode);
}

// Takes its own copy, so the caller's container stays whole for other cases. drop must not exceed
// the size, or the unsigned subtraction wraps to a huge value.
Bytes Cut(Bytes bytes, std::size_t drop) {
  bytes.resize(bytes.size() - drop);
  return bytes;
}

// Serves requests in full from head_ and returns -1 for the first one that reaches beyond it. It
// never gives a short count, which would mean the end of the data and not a failed read.
class FailingSource final : public lzrw1::Source {
 public:
  explicit FailingSource(Bytes head) : head_(std::move(head)) {}
  int32_t Read(uint8_t* buffer, int32_t count) override {
    // Checked before copying, so a refused request leaves the buffer and at_ as they were.
    if (at_ + static_cast<std::size_t>(count) > head_.size()) return -1;
    std::memcpy(buffer, head_.data() + at_, static_cast<std::size_t>(count));
    at_ += static_cast<std::size_t>(count);
    return count;
  }

 private:
  Bytes head_;
  std::size_t at_ = 0;
};

TEST(ErrorKindTest, MemoryDecompressFailuresByKind) {
  const Bytes data = Sample(100000);
  const Bytes fast = Pack(data, TCompressMode::Fast);
  const Bytes good = Pack(data, TCompressMode::Good);
  Bytes bigger = fast;
  // Byte 4 is the lowest byte of the stored size: 100000 ends in 0xA0, which becomes 0xA1, so the
  // header now claims 100001.
  bigger[4] ^= 1;  // a stored size the chunks do not give
  Bytes chunk_zero = fast;
  // Bytes 8 and 9 follow the 8-byte header and hold the length of the first chunk.
  chunk_zero[8] = chunk_zero[9] = 0;  // a chunk length of 0
  const struct {
    const char* name;
    Bytes input;
    ErrorKind kind;
    std::string message;
  } cases[] = {
      {"three bytes", Bytes(fast.begin(), fast.begin() + 3), ErrorKind::Corrupt,
       "Lzrw1 : ERROR READING FROM input !"},
      {"foreign magic", Bytes{'P', 'K', 3, 4, 0, 0, 0, 0, 0}, ErrorKind::NotContainer,
       "Lzrw1 : input : NOT A COMPRESSED FILE !"},
      {"LZRW1/KH cut in a chunk", Cut(fast, 100), ErrorKind::Corrupt,
       "Lzrw1 : ERROR READING FROM input !"},
      {"LZRW1/KH sizes", bigger, ErrorKind::Corrupt, "Lzrw1/KH : Sizes do not match !! Corruption"},
      {"LZRW1/KH chunk of 0", chunk_zero, ErrorKind::Corrupt,
       "Lzrw1/KH : Sizes do not match !! Corruption"},
      {"LZH cut", Cut(good, good.size() / 2), ErrorKind::Corrupt,
       "Lzrw1/LZH : Sizes do not match !! Corruption"},
  };
  for (const auto& c : cases) {
    // Kind and message must not depend on whether the chunks are decoded by one thread or by
    // several.
    for (const unsigned threads : {1u, 3u}) {
      const auto failure =
          FailureOf([&] { lzrw1::DecompressMemory(c.input.data(), c.input.size(), threads); });
      // Must be an ASSERT: the lines below dereference the optional, which is undefined when it is
      // empty.
      ASSERT_TRUE(failure.has_value()) << c.name;
      EXPECT_EQ(failure->first, c.kind) << c.name << ", " << threads << " threads";
      EXPECT_EQ(failure->second, c.message) << c.name;
    }
  }
}

TEST(ErrorKindTest, OverTheContainersLimitIsRefusedBeforeReading) {
  // The size alone is looked at: the bytes behind it are never read.
  const uint8_t byte = 0;
  // Where size_t has 32 bits, its largest value stands for the sizes beyond.
  std::vector<std::size_t> sizes{std::size_t{2147483648u}, std::numeric_limits<std::size_t>::max()};
  // The low 32 bits of this size are all 0, so a check made after narrowing to 32 bits would take
  // it for an empty input.
  if constexpr (sizeof(std::size_t) > 4)
    sizes.push_back(static_cast<std::size_t>(uint64_t{1} << 32));
  // The limit is the largest int32_t, so 2147483648 is the first size to be refused.
  for (const std::size_t size : sizes) {
    const auto failure =
        FailureOf([&] { lzrw1::CompressMemory(&byte, size, TCompressMode::Fast); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->first, ErrorKind::TooLarge);
    EXPECT_EQ(failure->second, "too large for the container (" + std::to_string(size) +
                                   " bytes; at most 2147483647)");
  }
}

TEST(ErrorKindTest, StreamAndFileFailuresByKind) {
  const Bytes fast = Pack(Sample(70000), TCompressMode::Fast);
  // A read that fails is I/O; one that brings too little is a cut container.
  for (const unsigned threads : {1u, 2u}) {
    // 20 bytes hold the 8-byte header, the 2-byte chunk length and only the start of the first
    // chunk, so the failure comes after decoding has begun.
    FailingSource source(Bytes(fast.begin(), fast.begin() + 20));
    Bytes out;
    lzrw1::VectorSink sink(out);
    Codec codec;
    codec.SetThreads(threads);
    const auto failure = FailureOf([&] { codec.Decompress(source, sink); });
    ASSERT_TRUE(failure.has_value());
    // The same container cut short in memory is Corrupt; here the source itself reported the
    // failure, which makes it Io.
    EXPECT_EQ(failure->first, ErrorKind::Io) << threads;
  }
  test_support::TempDir dir;
  Codec codec;
  auto failure = FailureOf([&] { codec.DecompressFile(dir / "missing", dir / "out"); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->first, ErrorKind::Io);
  {
    // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
    // before the codec opens the file.
    std::ofstream(dir / "in", std::ios::binary)
        .write(reinterpret_cast<const char*>(fast.data()),
               static_cast<std::streamsize>(fast.size()));
  }
  // The input is good this time, so the failure can only come from the output path.
  failure = FailureOf([&] { codec.DecompressFile(dir / "in", dir / "no/such/folder/out"); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->first, ErrorKind::Io);
}

// The LZH tables refused: every public call reports it as the library's own
// exception, NoMemory (the C API's LZRW1_ERROR_NO_MEMORY), and the output
// file is not made.
TEST(ErrorKindTest, LzhTablesRefusedAreNoMemory) {
  test_support::TempDir dir;
  const Bytes data = Sample(70000);
  // Packed before the refusing heap is set, since LZH compression needs the tables as well.
  const Bytes good = Pack(data, TCompressMode::Good);
  {
    std::ofstream(dir / "plain", std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
    std::ofstream(dir / "packed", std::ios::binary)
        .write(reinterpret_cast<const char*>(good.data()),
               static_cast<std::streamsize>(good.size()));
  }
  // Refuses each request whatever its size. The release function has nothing to do because no
  // memory was handed out. Being static, the object outlives the guard below that registers its
  // address.
  static constexpr lzh::TableHeap kRefusing{[](std::size_t) -> void* { return nullptr; },
                                            [](void*, std::size_t) {}};
  // Takes the heap off again on leaving the test, even when an ASSERT returns early. Left in
  // place, it would make later LZH calls in this process fail.
  struct Refused {
    Refused() { lzh::SetTableHeap(&kRefusing); }
    ~Refused() { lzh::SetTableHeap(nullptr); }
  } const refused;
  // The file, stream and memory calls are all covered in both directions. The two memory calls
  // ignore the Codec, so the thread count set in the loop does not reach them.
  const struct {
    const char* name;
    std::function<void(Codec&)> call;
  } cases[] = {
      {"CompressFile",
       [&](Codec& c) { c.CompressFile(dir / "plain", dir / "out", TCompressMode::Good); }},
      {"DecompressFile", [&](Codec& c) { c.DecompressFile(dir / "packed", dir / "out"); }},
      {"Compress",
       [&](Codec& c) {
         lzrw1::MemorySource source(data.data(), data.size());
         Bytes out;
         lzrw1::VectorSink sink(out);
         // The size is passed ahead of the data because a source cannot tell it, and the header
         // that stores it comes first in the container.
         c.Compress(source, sink, static_cast<int32_t>(data.size()), TCompressMode::Good);
       }},
      {"Decompress",
       [&](Codec& c) {
         lzrw1::MemorySource source(good.data(), good.size());
         Bytes out;
         lzrw1::VectorSink sink(out);
         c.Decompress(source, sink);
       }},
      {"CompressMemory",
       [&](Codec&) { lzrw1::CompressMemory(data.data(), data.size(), TCompressMode::Good); }},
      {"DecompressMemory", [&](Codec&) { lzrw1::DecompressMemory(good.data(), good.size()); }},
  };
  for (const auto& c : cases) {
    for (const unsigned threads : {1u, 2u}) {
      Codec codec;
      codec.SetThreads(threads);
      const auto failure = FailureOf([&] { c.call(codec); });
      ASSERT_TRUE(failure.has_value()) << c.name;
      EXPECT_EQ(failure->first, ErrorKind::NoMemory) << c.name << ", " << threads << " threads";
      EXPECT_EQ(failure->second, "LZH : Cannot get memory for dictionary tables") << c.name;
      // Opening for reading fails when there is no file. The cases share the name out, so a file
      // left by one would also show up in the next.
      EXPECT_FALSE(std::ifstream(dir / "out").is_open()) << c.name;
    }
  }
}

// As the tool does without -f: an existing output is kept unless the caller
// asks for it to be replaced.
TEST(ErrorKindTest, FileCallsKeepAnExistingOutputByDefault) {
  test_support::TempDir dir;
  const Bytes data = Sample(50000);
  const Bytes packed = Pack(data, TCompressMode::Fast);
  const auto write = [&](const std::string& name, const Bytes& bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  };
  // A missing file reads as empty, so a deleted output would not compare equal to the old content.
  const auto read = [&](const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  write("plain", data);
  write("packed", packed);
  const Bytes old{'o', 'l', 'd'};
  write("old", old);
  // Both calls aim at the same existing file, and each gets a new Codec in the loop so that the
  // default setting is what is tested.
  const std::function<void(Codec&)> calls[] = {
      [&](Codec& codec) { codec.CompressFile(dir / "plain", dir / "old", TCompressMode::Good); },
      [&](Codec& codec) { codec.DecompressFile(dir / "packed", dir / "old"); },
  };
  for (const auto& call : calls) {
    Codec codec;
    const auto failure = FailureOf([&] { call(codec); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->first, ErrorKind::Io);
    EXPECT_EQ(failure->second, "Lzrw1 : Outputfile " + (dir / "old") + " can not be opened !");
    // The message alone is not enough: the old bytes must not have been truncated before the
    // refusal.
    EXPECT_EQ(read("old"), old);
  }
  Codec codec;
  // The same target as above, now with replacement asked for: the 3 old bytes give way to the
  // 50000 decoded ones.
  codec.SetOutputIfExists(lzrw1::IfExists::Replace);
  codec.DecompressFile(dir / "packed", dir / "old");
  EXPECT_EQ(read("old"), data);
}

TEST(ContainerInfoTest, HeaderFromMemory) {
  const Bytes fast = Pack(Sample(40000), TCompressMode::Fast);
  const Bytes good = Pack(Sample(5), TCompressMode::Good);
  lzrw1::ContainerInfo info = lzrw1::ReadContainerInfo(fast.data(), fast.size());
  EXPECT_EQ(info.Magic, lzrw1::LzrwMagic);
  EXPECT_EQ(info.StoredSize, 40000);
  EXPECT_EQ(info.FileSize, static_cast<int64_t>(fast.size()));
  // The 8 header bytes are enough. FileSize is simply the size passed in, so it is 8 here although
  // the container is longer.
  info = lzrw1::ReadContainerInfo(good.data(), 8);
  EXPECT_EQ(info.Magic, lzrw1::LzhMagic);
  EXPECT_EQ(info.StoredSize, 5);
  EXPECT_EQ(info.FileSize, 8);
  // Sizes below the 8-byte header: nothing at all, a cut inside the magic, and a full magic with
  // one byte of the stored size lacking.
  const struct {
    std::size_t size;
    ErrorKind kind;
  } short_cases[] = {{0, ErrorKind::Corrupt}, {3, ErrorKind::Corrupt}, {7, ErrorKind::Corrupt}};
  for (const auto& c : short_cases) {
    // The bytes are those of a good container each time and only the size given is too small, so
    // the kind is Corrupt and not NotContainer.
    const auto failure = FailureOf([&] { lzrw1::ReadContainerInfo(fast.data(), c.size); });
    ASSERT_TRUE(failure.has_value()) << c.size;
    EXPECT_EQ(failure->first, c.kind) << c.size;
  }
  // Long enough for a header, so only the magic can be at fault. It differs from the fast method's
  // WRZL in the last letter alone, which shows that all four bytes count.
  const uint8_t foreign[8] = {'W', 'R', 'Z', 'X', 1, 0, 0, 0};
  const auto failure = FailureOf([&] { lzrw1::ReadContainerInfo(foreign, 8); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->first, ErrorKind::NotContainer);
}

}  // namespace
