// The LZH stream adapters at their 32768-byte boundaries, driven directly.
#include <gtest/gtest.h>

#include "installer/tlzrw1.h"
#include "tests/helpers/codec_fixture.h"

namespace lzrw1 {

// Sets up the process's engine as an LZH operation would, and shows it.
class Tlzrw1TestAccess {
 public:
  // The engine is reached without a codec object, so the setup acts on state shared by the whole
  // process. With the codec's display as observer, the adapters' progress shows up as captions and
  // repaints of that codec.
  Tlzrw1TestAccess(Tlzrw1& codec, const std::string& in, const std::string& out) {
    Tlzrw1::Engine().AttachLzhAdapters(in, out);
    Tlzrw1::Engine().SetObserver(&codec.display_);
  }
  // Undoes the constructor in reverse. The tests declare this object after the codec, so it is
  // destroyed first and the engine never keeps a pointer to the display of a dead codec, even when
  // an ASSERT leaves the test early.
  ~Tlzrw1TestAccess() {
    Tlzrw1::Engine().SetObserver(nullptr);
    Tlzrw1::Engine().DetachLzhAdapters();
  }
  int64_t BytesRead() const { return Tlzrw1::Engine().BytesRead(); }
  int64_t BytesWritten() const { return Tlzrw1::Engine().BytesWritten(); }
  int32_t ReadFill() const { return Tlzrw1::Engine().LzhReadFill(); }
  uint16_t ReadPos() const { return Tlzrw1::Engine().LzhReadPos(); }
  uint16_t WritePos() const { return Tlzrw1::Engine().LzhWritePos(); }
  bool Commit() { return Tlzrw1::Engine().CommitOutput(); }
};

}  // namespace lzrw1

namespace {

using codec_test::Bytes;
using codec_test::FaultGuard;
using codec_test::HookGuard;
using codec_test::ReadBytes;
using codec_test::TempDir;
using codec_test::WriteBytes;
using lzrw1::Tlzrw1;
using lzrw1::Tlzrw1TestAccess;

uint16_t ReadOne(Tlzrw1& codec, uint8_t& byte) {
  // Neither 0 nor 1, so a reader that forgets to set the count cannot pass for an end of file or a
  // byte delivered.
  uint16_t actual = 99;
  codec.LzhReader(&byte, 1, actual);
  return actual;
}

// Takes the file byte by byte, so the block boundary falls exactly on the end of the input, then
// goes on asking past the end.
TEST(LzhReaderTest, FileOfExactlyOneBlock) {
  TempDir dir;
  const Bytes data = codec_test::RandomData(32768);
  WriteBytes(dir / "in", data);
  uint64_t pumps = 0;
  const HookGuard hook([&] { ++pumps; });
  Tlzrw1 codec(nullptr);
  std::vector<std::string> painted;
  codec.OnRepaintNow = [&](vcl::TControl& c) { painted.push_back(c.Caption()); };
  Tlzrw1TestAccess state(codec, dir / "in", dir / "out");

  Bytes got;
  uint8_t byte = 0;
  for (int i = 0; i < 32768; ++i) {
    ASSERT_EQ(ReadOne(codec, byte), 1);
    got.push_back(byte);
    if (i == 0) {
      // The first request read the whole file at once.
      EXPECT_EQ(state.BytesRead(), 32768);
      EXPECT_EQ(state.ReadFill(), 32768);
    }
  }
  EXPECT_EQ(got, data);
  // One pump for one read of the file: the other 32767 requests were served from the buffer.
  EXPECT_EQ(pumps, 1u);
  // Positions count from 1, so after 32768 bytes the next one is 32769, one past the fill.
  EXPECT_EQ(state.ReadPos(), 32769);

  // Every request after the end reads the file again and reports nothing.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ReadOne(codec, byte), 0);
    EXPECT_EQ(state.ReadPos(), 32769);
  }
  // The read that filled the buffer and the three that found nothing make 4 pumps, and each of
  // them painted the same caption.
  EXPECT_EQ(pumps, 4u);
  EXPECT_EQ(state.BytesRead(), 32768);
  EXPECT_EQ(painted, std::vector<std::string>(4, "(LZH) READ : 32768 WRITTEN : 0"));
}

TEST(LzhReaderTest, EmptyFileAndInvisibleComponent) {
  TempDir dir;
  WriteBytes(dir / "in", {});
  Tlzrw1 codec(nullptr);
  // Hidden, the codec must neither change its caption nor repaint, though the reader still tries
  // the file.
  codec.SetVisible(false);
  codec.SetCaption("kept");
  Tlzrw1TestAccess state(codec, dir / "in", dir / "out");
  uint8_t byte = 0;
  EXPECT_EQ(ReadOne(codec, byte), 0);
  EXPECT_EQ(state.BytesRead(), 0);
  EXPECT_EQ(codec.Caption(), "kept");
  EXPECT_EQ(codec.RepaintCount(), 0u);
}

TEST(LzhReaderTest, RequestRunningPastTheBufferKeepsTheOrder) {
  TempDir dir;
  const Bytes data = codec_test::RandomData(40000);
  WriteBytes(dir / "in", data);
  Tlzrw1 codec(nullptr);
  Tlzrw1TestAccess state(codec, dir / "in", dir / "out");
  Bytes got;
  uint8_t byte = 0;
  // Stops 8 bytes short of the 32768 in the buffer, so that the next request has to straddle a
  // refill.
  for (int i = 0; i < 32760; ++i) {
    ReadOne(codec, byte);
    got.push_back(byte);
  }
  uint8_t chunk[100];
  uint16_t actual = 0;
  codec.LzhReader(chunk, 100, actual);  // 8 left in the buffer, 92 from the file
  EXPECT_EQ(actual, 100);
  got.insert(got.end(), chunk, chunk + 100);
  // The 8 unread bytes are kept in front of the 7232 still in the file, which gives a fill of
  // 7240. Losing or misplacing them would break the comparison with the data below.
  EXPECT_EQ(state.ReadFill(), 8 + (40000 - 32768));
  // The 100 bytes handed out came from the start of the refilled buffer, positions 1 to 100.
  EXPECT_EQ(state.ReadPos(), 101);
  codec.LzhReader(chunk, 100, actual);
  got.insert(got.end(), chunk, chunk + actual);
  while (ReadOne(codec, byte) == 1) got.push_back(byte);
  EXPECT_EQ(got, data);
  EXPECT_EQ(state.BytesRead(), 40000);
}

TEST(LzhReaderTest, ReadErrorRaisesWithoutCounting) {
  TempDir dir;
  const FaultGuard faults;
  WriteBytes(dir / "in", Bytes(100, 1));
  Tlzrw1 codec(nullptr);
  codec.InputFile = dir / "in";
  Tlzrw1TestAccess state(codec, dir / "in", dir / "out");
  // Makes the very first read fail, so the counter must still be 0 afterwards.
  platform::fault::SetReadBudget(0);
  uint8_t byte = 0;
  try {
    ReadOne(codec, byte);
    ADD_FAILURE() << "no exception";
  } catch (const lzrw1::ELzrw1Exception& e) {
    EXPECT_EQ(e.Message(), "Lzrw1/LZH : READ ERROR ON " + codec.InputFile + " !");
  }
  EXPECT_EQ(state.BytesRead(), 0);
}

// The writer flushes lazily: a full buffer stays in memory until another byte needs room or the
// final write comes.
TEST(LzhWriterTest, BufferIsWrittenWhenTheNextByteArrives) {
  TempDir dir;
  WriteBytes(dir / "in", {});
  uint64_t pumps = 0;
  const HookGuard hook([&] { ++pumps; });
  Tlzrw1 codec(nullptr);
  Tlzrw1TestAccess state(codec, dir / "in", dir / "out");
  const Bytes data = codec_test::RandomData(32769);
  uint16_t actual = 0;
  for (int i = 0; i < 32768; ++i) {
    uint8_t byte = data[i];
    codec.LzhWriter(&byte, 1, actual);
    ASSERT_EQ(actual, 1);
  }
  EXPECT_EQ(state.BytesWritten(), 0);  // all of it still in the buffer
  // Counted from 1 like the read position, 32769 means that no slot is free.
  EXPECT_EQ(state.WritePos(), 32769);
  uint8_t last = data[32768];
  codec.LzhWriter(&last, 1, actual);
  EXPECT_EQ(state.BytesWritten(), 32768);
  // The flush emptied the buffer and the extra byte took slot 1, so slot 2 is next.
  EXPECT_EQ(state.WritePos(), 2);
  EXPECT_EQ(pumps, 1u);

  codec.LzhWriter(nullptr, 0, actual);  // the final write
  EXPECT_EQ(state.BytesWritten(), 32769);
  // The final write sends the one byte left but does not rewind the position.
  EXPECT_EQ(state.WritePos(), 2);
  ASSERT_TRUE(state.Commit());
  EXPECT_EQ(ReadBytes(dir / "out"), data);
}

TEST(LzhWriterTest, FinalWriteOfAnEmptyBufferStillShowsProgress) {
  TempDir dir;
  WriteBytes(dir / "in", {});
  Tlzrw1 codec(nullptr);
  Tlzrw1TestAccess state(codec, dir / "in", dir / "out");
  uint16_t actual = 7;
  codec.LzhWriter(nullptr, 0, actual);
  EXPECT_EQ(actual, 7);  // not set by the final write
  EXPECT_EQ(state.BytesWritten(), 0);
  EXPECT_EQ(codec.RepaintCount(), 1u);
  EXPECT_EQ(codec.Caption(), "(LZH) READ : 0 WRITTEN : 0");
}

TEST(LzhWriterTest, ShortWriteRaisesAndKeepsThePosition) {
  TempDir dir;
  const FaultGuard faults;
  WriteBytes(dir / "in", {});
  Tlzrw1 codec(nullptr);
  codec.OutputFile = dir / "out";
  Tlzrw1TestAccess state(codec, dir / "in", dir / "out");
  uint16_t actual = 0;
  uint8_t byte = 0x55;
  // Fills the buffer exactly without touching the file, so the budget set next meets the flush and
  // nothing earlier.
  for (int i = 0; i < 32768; ++i) codec.LzhWriter(&byte, 1, actual);
  platform::fault::SetWriteBudget(100);
  try {
    codec.LzhWriter(&byte, 1, actual);
    ADD_FAILURE() << "no exception";
  } catch (const lzrw1::ELzrw1Exception& e) {
    EXPECT_EQ(e.Message(), "Lzrw1 : ERROR WRITING TO " + codec.OutputFile + " !");
  }
  EXPECT_EQ(state.BytesWritten(), 0);
  // The 100 bytes that may have gone out are not counted, and the buffer still stands as full.
  EXPECT_EQ(state.WritePos(), 32769);
}

}  // namespace
