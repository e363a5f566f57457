// Decompress: golden containers, every failure with its exact message and no
// trace on disk, and the damaged inputs that must not pass as good ones.
#include <gtest/gtest.h>

#include <filesystem>

#include "installer/tlzrw1.h"
#include "lzh/lzh_decode.h"
#include "lzh/memory_stream.h"
#include "tests/helpers/codec_fixture.h"
#include "tests/helpers/message_of.h"

namespace {

using codec_test::Bytes;
using codec_test::FaultGuard;
using codec_test::FromString;
using codec_test::HookGuard;
using codec_test::ReadBytes;
using codec_test::TempDir;
using codec_test::WriteBytes;
using lzrw1::ELzrw1Exception;
using lzrw1::Tlzrw1;
namespace fs = std::filesystem;

// A private copy of a golden file: the component opens its input without
// sharing, so tests running side by side must not open the same file.
std::string Golden(const std::string& name) {
  // Made on the first call and kept until the program ends, so a path handed to one test stays
  // good for later ones.
  static const TempDir copies;
  const fs::path copy = copies.path() / name;
  // fs::copy_file fails when the target exists, so a name is copied once and the copy is reused.
  if (!fs::exists(copy)) fs::copy_file(fs::path(LZRW1_TEST_DATA) / name, copy);
  return copy.string();
}

using test_support::MessageOf;

// The size of expected doubles as the return value Decompress must give.
struct GoldenCase {
  const char* file;
  Bytes expected;
};

TEST(DecompressTest, GoldenContainers) {
  // Exactly one full block: the encoder must follow it with an empty closing chunk, so this case
  // covers a stream that ends on a block boundary.
  const Bytes zeros(32768, 0);
  const GoldenCase cases[] = {
      {"fast_empty.lzrw", {}},
      {"fast_zeros32768.lzrw", zeros},
      {"fast_abc.lzrw", FromString("abc")},
      {"good_abc.lzh", FromString("abc")},
      {"good_a10.lzh", Bytes(10, 'a')},
      {"good_x.lzh", FromString("x")},
      {"good_empty.lzh", {}},
  };
  // A new folder for each case lets dir.List() prove that out is the sole file left, with no
  // temporary file beside it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    Tlzrw1 codec(nullptr);
    codec.SetVisible(false);
    codec.InputFile = Golden(c.file);
    codec.OutputFile = dir / "out";
    EXPECT_EQ(codec.Decompress(), static_cast<int32_t>(c.expected.size()));
    EXPECT_EQ(ReadBytes(dir / "out"), c.expected);
    EXPECT_EQ(dir.List(), std::set<std::string>{"out"});
    EXPECT_EQ(codec.Caption(), "");  // invisible: no text at all
  }
}

TEST(DecompressTest, CompletionCaptionAndProgressWhenVisible) {
  TempDir dir;
  Tlzrw1 codec(nullptr);
  std::vector<std::string> painted;
  // Records the caption at each repaint, in order, so the progress texts before the final one can
  // be checked too.
  codec.OnRepaintNow = [&](vcl::TControl& c) { painted.push_back(c.Caption()); };
  codec.InputFile = Golden("fast_zeros32768.lzrw");
  codec.OutputFile = dir / "out";
  codec.Decompress();
  // Integer division drops the fraction: 3276800 / 51 is 64250.98, shown as 64250.
  const std::string done = codec.InputFile + " SUCCESFULLY DECOMPRESSED (64250%)";  // 32768*100/51
  // The first 48 bytes are the 8-byte header, a 2-byte chunk length and a 38-byte chunk. The
  // closing chunk adds 2 + 1 bytes, giving 51, and writes nothing more.
  EXPECT_EQ(painted, (std::vector<std::string>{"(LZRW1/KH) READ : 48  WRITTEN : 32768",
                                               "(LZRW1/KH) READ : 51  WRITTEN : 32768", done}));

  // OutputFile is unchanged, so this run also replaces the output of the one before. With nothing
  // written the percentage is 0.
  codec.InputFile = Golden("fast_empty.lzrw");
  codec.Decompress();
  EXPECT_EQ(codec.Caption(), codec.InputFile + " SUCCESFULLY DECOMPRESSED (0%)");

  painted.clear();
  // The file is 12 bytes, so the first refill already takes all of it. The 10 bytes written give
  // 10 * 100 / 12 = 83.
  codec.InputFile = Golden("good_a10.lzh");
  codec.Decompress();
  // The decoder fetches one byte ahead: a second refill finds the end.
  EXPECT_EQ(painted,
            (std::vector<std::string>{"(LZH) READ : 12 WRITTEN : 0", "(LZH) READ : 12 WRITTEN : 0",
                                      "(LZH) READ : 12 WRITTEN : 10",
                                      codec.InputFile + " SUCCESFULLY DECOMPRESSED (83%)"}));
}

TEST(DecompressTest, MessagesProcessedAfterEveryTransfer) {
  TempDir dir;
  uint64_t calls = 0;
  const HookGuard hook([&] { ++calls; });
  Tlzrw1 codec(nullptr);
  // The empty container keeps the count small and exact: one header, one closing chunk, and a
  // write that happens even though it carries no bytes.
  codec.InputFile = Golden("fast_empty.lzrw");
  codec.OutputFile = dir / "out";
  codec.Decompress();
  EXPECT_EQ(calls, 5u);  // magic, size, chunk length, chunk, the empty write
}

// The kind is a key for Expected, which builds the full text once the paths of the running case
// are known.
struct FailureCase {
  const char* file;  // golden input, or "" for a missing one
  const char* kind;  // which message
};

// A kind that matches none of the tests falls through to the output message, so a misspelt key in
// a table shows up as a mismatch.
std::string Expected(const std::string& kind, const std::string& in, const std::string& out) {
  if (kind == "missing") return "Lzrw1 : Inputfile " + in + " not found !";
  if (kind == "reading") return "Lzrw1 : ERROR READING FROM " + in + " !";
  if (kind == "foreign") return "Lzrw1 : " + in + " : NOT A COMPRESSED FILE !";
  if (kind == "kh-sizes") return "Lzrw1/KH : Sizes do not match !! Corruption";
  if (kind == "lzh-sizes") return "Lzrw1/LZH : Sizes do not match !! Corruption";
  return "Lzrw1 : Outputfile " + out + " can not be opened !";
}

// Each damaged input fails with its message; the output's name then holds
// what it held before, whether that was nothing or an older file.
TEST(DecompressTest, FailuresLeaveTheOutputAsItWas) {
  // An LZRW1/KH file that ends too early is a read error, while one whose chunks are present but
  // wrong is a size mismatch. LZH has no chunk lengths to run short of, so its cut file is
  // reported as a size mismatch.
  const FailureCase cases[] = {
      {"", "missing"},
      {"bad_short_magic.bin", "reading"},
      {"bad_not_compressed.txt", "foreign"},
      {"bad_short_size.lzrw", "reading"},
      {"bad_truncated_chunk.lzrw", "reading"},
      {"bad_closing_chunk_missing.lzrw", "reading"},
      {"bad_size_too_large.lzrw", "kh-sizes"},
      {"bad_zero_length_chunk.lzrw", "kh-sizes"},
      {"bad_long_chunk.lzrw", "kh-sizes"},
      {"bad_malformed_block.lzrw", "kh-sizes"},
      {"bad_size_mismatch.lzh", "lzh-sizes"},
      {"bad_cut_short.lzh", "lzh-sizes"},
  };
  for (const bool existing : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.file) + (existing ? " over an old file" : ""));
      TempDir dir;
      const std::string out = dir / "Vqddrv00.dll";
      if (existing) WriteBytes(out, FromString("the working driver"));
      Tlzrw1 codec(nullptr);
      // An empty name stands for a path in the new folder where no file was made.
      codec.InputFile = *c.file != '\0' ? Golden(c.file) : dir / "data.1";
      codec.OutputFile = out;
      EXPECT_EQ(MessageOf([&] { codec.Decompress(); }),
                Expected(c.kind, codec.InputFile, codec.OutputFile));
      if (existing) {
        EXPECT_EQ(ReadBytes(out), FromString("the working driver"));
        // The listing matters as much as the content: a temporary file left next to the old one
        // would fail here.
        EXPECT_EQ(dir.List(), std::set<std::string>{"Vqddrv00.dll"});
      } else {
        EXPECT_TRUE(dir.List().empty());
      }
    }
  }
}

TEST(DecompressTest, OutputInMissingFolder) {
  TempDir dir;
  Tlzrw1 codec(nullptr);
  codec.InputFile = Golden("fast_abc.lzrw");
  codec.OutputFile = dir / "no/such/folder/out";
  EXPECT_EQ(MessageOf([&] { codec.Decompress(); }),
            "Lzrw1 : Outputfile " + codec.OutputFile + " can not be opened !");
  // The missing parent folders must not be created on the way to the failure.
  EXPECT_TRUE(dir.List().empty());
}

// The fixture of the cut-short fault: the stream alone decodes to exactly the
// stored size, from zero bits, so only the end reports give it away.
TEST(DecompressTest, CutShortLzhStreamWouldReachTheStoredSize) {
  const Bytes cut = {0xF6, 0xFB};
  Bytes decoded;
  lzh::MemoryReader reader(cut.data(), cut.size());
  lzh::VectorWriter writer(decoded);
  // The decoder is told to produce 3 bytes, so a right count says nothing about whether the input
  // was whole.
  lzh::LzhDecode(3, reader, writer);
  EXPECT_EQ(decoded.size(), 3u);
  EXPECT_NE(decoded, FromString("abc"));
}

TEST(DecompressTest, EveryCutOfAnLzhFileFails) {
  TempDir dir;
  const Bytes data = codec_test::MixedData(70000);
  WriteBytes(dir / "plain", data);
  Tlzrw1 codec(nullptr);
  codec.CompressMode = lzrw1::TCompressMode::Good;
  codec.InputFile = dir / "plain";
  codec.OutputFile = dir / "packed";
  codec.Compress();
  const Bytes whole = ReadBytes(dir / "packed");
  // Short cuts are the hard ones, since a few missing bits at the end may still decode to the
  // right number of bytes.
  for (size_t cut = 1; cut <= 16; ++cut) {
    SCOPED_TRACE(cut);
    WriteBytes(dir / "cut", Bytes(whole.begin(), whole.end() - static_cast<long>(cut)));
    codec.InputFile = dir / "cut";
    codec.OutputFile = dir / "out";
    EXPECT_EQ(MessageOf([&] { codec.Decompress(); }),
              "Lzrw1/LZH : Sizes do not match !! Corruption");
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
  // The uncut file goes last through the same codec: the failures came from the cuts and left the
  // object usable.
  codec.InputFile = dir / "packed";
  codec.Decompress();
  EXPECT_EQ(ReadBytes(dir / "out"), data);
}

TEST(DecompressTest, ShortWriteAndReadErrorLeaveNothing) {
  TempDir dir;
  const FaultGuard faults;
  const Bytes data = codec_test::MixedData(100000);
  WriteBytes(dir / "plain", data);
  Tlzrw1 codec(nullptr);
  for (const auto mode : {lzrw1::TCompressMode::Fast, lzrw1::TCompressMode::Good}) {
    codec.CompressMode = mode;
    codec.InputFile = dir / "plain";
    codec.OutputFile = dir / "packed";
    codec.Compress();
    codec.InputFile = dir / "packed";
    codec.OutputFile = dir / "out";
    // Each budget is below the 100000 bytes to be written: 0 stops the first write, 32768 allows
    // exactly one block of the fast method, and 99999 is one byte short.
    for (const int64_t budget : {0, 1000, 32768, 99999}) {
      SCOPED_TRACE(budget);
      platform::fault::SetWriteBudget(budget);
      EXPECT_EQ(MessageOf([&] { codec.Decompress(); }),
                "Lzrw1 : ERROR WRITING TO " + codec.OutputFile + " !");
      // Lifts the limit again; otherwise Compress in the next mode could not write its file.
      platform::fault::SetWriteBudget(-1);
      EXPECT_EQ(dir.List(), (std::set<std::string>{"plain", "packed"}));
    }
    // With 100 bytes the fast method gets past the header and fails among its chunks. LZH gets 0
    // so that it fails in the header, because a read error inside its stream has another message,
    // tested below.
    platform::fault::SetReadBudget(mode == lzrw1::TCompressMode::Fast ? 100 : 0);
    EXPECT_EQ(MessageOf([&] { codec.Decompress(); }),
              "Lzrw1 : ERROR READING FROM " + codec.InputFile + " !");
    platform::fault::SetReadBudget(-1);
    EXPECT_EQ(dir.List(), (std::set<std::string>{"plain", "packed"}));
  }
}

TEST(DecompressTest, LzhReadErrorInsideTheStream) {
  TempDir dir;
  const FaultGuard faults;
  // Random data hardly shrinks, so the packed file is longer than the read budget set below and a
  // second refill is needed.
  WriteBytes(dir / "plain", codec_test::RandomData(100000));
  Tlzrw1 codec(nullptr);
  codec.InputFile = dir / "plain";
  codec.OutputFile = dir / "packed";
  codec.Compress();
  codec.InputFile = dir / "packed";
  codec.OutputFile = dir / "out";
  platform::fault::SetReadBudget(8 + 32768);  // the header and the first refill
  // An error from the disk must not be taken for a cut file, which would give the size mismatch
  // message instead.
  EXPECT_EQ(MessageOf([&] { codec.Decompress(); }),
            "Lzrw1/LZH : READ ERROR ON " + codec.InputFile + " !");
  EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
