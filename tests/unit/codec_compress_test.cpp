// Compress and Advise: the exact container bytes, round trips at the block
// boundaries, the advisor's captions, failures, the same-file refusal and a
// second operation started while one runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "installer/tlzrw1.h"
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
using lzrw1::TCompressMode;
using lzrw1::Tlzrw1;
namespace fs = std::filesystem;

using test_support::MessageOf;

// Compresses the data through real files and returns the container, checking on the way that the
// size Compress reports is the size of the file. Both names are reused, so a later call in the
// same folder overwrites the earlier files.
Bytes Compressed(TempDir& dir, const Bytes& data, TCompressMode mode) {
  WriteBytes(dir / "plain", data);
  Tlzrw1 codec(nullptr);
  codec.SetVisible(false);
  codec.CompressMode = mode;
  codec.InputFile = dir / "plain";
  codec.OutputFile = dir / "packed";
  const int32_t size = codec.Compress();
  Bytes packed = ReadBytes(dir / "packed");
  EXPECT_EQ(static_cast<size_t>(size), packed.size());
  return packed;
}

// Takes ints so that the expected bytes can be written as plain literals, without a cast at each
// one.
Bytes Hex(std::initializer_list<int> bytes) {
  Bytes out;
  for (int b : bytes) out.push_back(static_cast<uint8_t>(b));
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Pins the format byte by byte. A container starts with four magic bytes and the plain size as
// four bytes, lowest first. In the fast format chunks follow, each led by a two-byte length, also
// lowest first. A change that still round-trips but alters these bytes would make containers that
// differ from existing ones.
TEST(CompressTest, ExactContainers) {
  TempDir dir;
  const Bytes header_fast = FromString("WRZL");
  // The 32768 zeros pack into 3 + 8 * 4 + 3 = 38 bytes, the 0x26 that stands as the chunk's length
  // below.
  const Bytes zeros_block = Concat({Hex({0x40, 0xFF, 0x40}), Hex({0x00, 0x0F, 0xEF, 0x00}),
                                    Hex({0x00, 0x0F, 0xEF, 0x00}), Hex({0x00, 0x0F, 0xEF, 0x00}),
                                    Hex({0x00, 0x0F, 0xEF, 0x00}), Hex({0x00, 0x0F, 0xEF, 0x00}),
                                    Hex({0x00, 0x0F, 0xEF, 0x00}), Hex({0x00, 0x0F, 0xEF, 0x00}),
                                    Hex({0x00, 0x0F, 0xEF, 0x00}), Hex({0x00, 0x00, 0x14})});
  // An empty input still gets one chunk, of length 1, holding just the byte 0x80.
  EXPECT_EQ(Compressed(dir, {}, TCompressMode::Fast),
            Concat({header_fast, Hex({0, 0, 0, 0, 0x01, 0x00, 0x80})}));
  // The size 32768 reads 00 80 00 00. Since the input ends exactly on a block, the same one-byte
  // chunk that an empty input gets closes the container.
  EXPECT_EQ(Compressed(dir, Bytes(32768, 0), TCompressMode::Fast),
            Concat({header_fast, Hex({0x00, 0x80, 0, 0, 0x26, 0x00}), zeros_block,
                    Hex({0x01, 0x00, 0x80})}));
  // One byte more than a block: the last chunk has length 2, the byte 0x80 and then the leftover
  // input byte as it was.
  Bytes odd = codec_test::RandomData(32769);
  const Bytes packed = Compressed(dir, odd, TCompressMode::Fast);
  EXPECT_EQ(Bytes(packed.end() - 4, packed.end()), Hex({0x02, 0x00, 0x80, odd.back()}));

  const Bytes header_good = FromString("!HZL");
  // The LZH format has no chunk lengths: the coded stream follows the 8 header bytes directly.
  EXPECT_EQ(Compressed(dir, FromString("abc"), TCompressMode::Good),
            Concat({header_good, Hex({3, 0, 0, 0, 0xF6, 0xFB, 0xBD, 0xE0})}));
  EXPECT_EQ(Compressed(dir, {}, TCompressMode::Good),
            Concat({header_good, Hex({0, 0, 0, 0, 0xC6, 0x00})}));
  // The default mode is Good.
  EXPECT_EQ(Tlzrw1(nullptr).CompressMode, TCompressMode::Good);
}

TEST(CompressTest, RoundTripsAtBlockBoundaries) {
  for (const auto mode : {TCompressMode::Fast, TCompressMode::Good}) {
    // The sizes lie at and on both sides of the 32768-byte block, with two blocks exactly and a
    // longer input that ends 5 bytes into a block.
    for (const size_t size : {0u, 1u, 32767u, 32768u, 32769u, 65536u, 3u * 1024 * 1024 + 5}) {
      SCOPED_TRACE(std::to_string(size) + (mode == TCompressMode::Fast ? " fast" : " good"));
      TempDir dir;
      const Bytes data = codec_test::MixedData(size, static_cast<uint32_t>(size));
      const Bytes packed = Compressed(dir, data, mode);
      ASSERT_GE(packed.size(), 8u);
      EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 4),
                FromString(mode == TCompressMode::Fast ? "WRZL" : "!HZL"));
      // The mode is left at its default, Good, for both kinds of container, so Decompress has to
      // take the method from the file and not from the property.
      Tlzrw1 codec(nullptr);
      codec.InputFile = dir / "packed";
      codec.OutputFile = dir / "restored";
      EXPECT_EQ(codec.Decompress(), static_cast<int32_t>(size));
      EXPECT_EQ(ReadBytes(dir / "restored"), data);
      // The exact listing also proves that no temporary file stays behind.
      EXPECT_EQ(dir.List(), (std::set<std::string>{"plain", "packed", "restored"}));
    }
  }
}

// Pins the texts letter by letter, with their spacing and spelling: the fast caption has two
// spaces before WRITTEN, the LZH one has one.
TEST(CompressTest, CaptionsWhenVisible) {
  TempDir dir;
  WriteBytes(dir / "empty", {});
  Tlzrw1 codec(nullptr);
  std::vector<std::string> painted;
  codec.OnRepaintNow = [&](vcl::TControl& c) { painted.push_back(c.Caption()); };
  codec.CompressMode = TCompressMode::Fast;
  codec.InputFile = dir / "empty";
  codec.OutputFile = dir / "packed";
  // 8 bytes of header and the 3 of the empty chunk.
  EXPECT_EQ(codec.Compress(), 11);
  // Nothing was read: the ratio has no value and shows as 0.
  EXPECT_EQ(painted, (std::vector<std::string>{"(LZRW1/KH) READ : 0  WRITTEN : 11",
                                               codec.InputFile + " SUCCESFULLY COMPRESSED (0%)"}));

  // The same output name is used again, so this also covers replacing an existing file. The
  // captions at 8 come when just the header has been written, and the one at 10 after the two
  // bytes of the empty stream.
  painted.clear();
  codec.CompressMode = TCompressMode::Good;
  EXPECT_EQ(codec.Compress(), 10);
  EXPECT_EQ(painted,
            (std::vector<std::string>{"(LZH) READ : 0 WRITTEN : 8", "(LZH) READ : 0 WRITTEN : 8",
                                      "(LZH) READ : 0 WRITTEN : 10",
                                      codec.InputFile + " SUCCESFULLY COMPRESSED (0%)"}));

  codec.SetVisible(false);
  codec.SetCaption("kept");
  codec.Compress();
  EXPECT_EQ(codec.Caption(), "kept");
}

// The output exceeds 21,474,836 bytes, where the ratio's product leaves 32 bits.
TEST(CompressTest, LargeRatioIsFormedIn64Bits) {
  TempDir dir;
  // 24,000,000 * 100 is 2,400,000,000, more than the 2,147,483,647 a signed 32-bit number holds.
  // Formed in 32 bits, the percentage would come out wrong. Zeros keep the packed file small.
  const Bytes zeros(24 * 1000 * 1000, 0);
  WriteBytes(dir / "plain", zeros);
  Tlzrw1 codec(nullptr);
  codec.CompressMode = TCompressMode::Fast;
  codec.InputFile = dir / "plain";
  codec.OutputFile = dir / "packed";
  const int64_t packed = codec.Compress();
  codec.InputFile = dir / "packed";
  codec.OutputFile = dir / "restored";
  EXPECT_EQ(codec.Decompress(), 24 * 1000 * 1000);
  EXPECT_EQ(codec.Caption(), codec.InputFile + " SUCCESFULLY DECOMPRESSED (" +
                                 std::to_string(int64_t{24 * 1000 * 1000} * 100 / packed) + "%)");
}

// Checks the advisor's three outcomes: no trial for a small file, Fast when the trial shrinks the
// data well, Good when it does not.
TEST(AdviseTest, SmallCompressibleAndRandomFiles) {
  struct Case {
    Bytes data;
    TCompressMode result;
    std::string guess;  // "" when the caption keeps the guessing text
  };
  // A trial needs 98304 bytes, three blocks of 32768, so the second and third cases sit on either
  // side of that limit. Zeros shrink to about 38 bytes in 32768, which shows as 0%, while random
  // data does not shrink and shows as 100%.
  const Case cases[] = {
      {{}, TCompressMode::Good, ""},
      {Bytes(98303, 0), TCompressMode::Good, ""},
      {Bytes(98304, 0), TCompressMode::Fast, "My guess : Fast (0%)"},
      {codec_test::RandomData(1000000), TCompressMode::Good, "My guess : Good (100%)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data.size());
    TempDir dir;
    WriteBytes(dir / "plain", c.data);
    Tlzrw1 codec(nullptr);
    codec.SetVisible(false);  // the advisor's captions show all the same
    codec.CompressMode = TCompressMode::Auto;
    codec.InputFile = dir / "plain";
    // The advice is the return value. After a trial the property stays Auto, so a caller that
    // wants the method has to use what is returned.
    EXPECT_EQ(codec.Advise(), c.result);
    EXPECT_EQ(codec.Caption(),
              c.guess.empty() ? "Guessing best compression for : " + codec.InputFile : c.guess);
    // Only a file too small for a trial changes the mode.
    EXPECT_EQ(codec.CompressMode, c.guess.empty() ? TCompressMode::Good : TCompressMode::Auto);
  }
}

TEST(AdviseTest, AutoCompressesWithTheAdvisedMethod) {
  // The magic tells which method was taken. 1000 bytes are too few for a trial and go to LZH
  // however well they would pack; 200000 are enough, so there the content decides.
  const std::pair<Bytes, const char*> cases[] = {
      {Bytes(1000, 'a'), "!HZL"},
      {Bytes(200000, 0), "WRZL"},
      {codec_test::RandomData(200000), "!HZL"},
  };
  for (const auto& [data, magic] : cases) {
    TempDir dir;
    WriteBytes(dir / "plain", data);
    Tlzrw1 codec(nullptr);
    codec.SetVisible(false);
    codec.CompressMode = TCompressMode::Auto;
    codec.InputFile = dir / "plain";
    codec.OutputFile = dir / "packed";
    codec.Compress();
    const Bytes packed = ReadBytes(dir / "packed");
    EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 4), FromString(magic));
    codec.InputFile = dir / "packed";
    codec.OutputFile = dir / "restored";
    codec.Decompress();
    EXPECT_EQ(ReadBytes(dir / "restored"), data);
  }
}

// Runs each failure twice, with and without an older output file. The folder must end as it began,
// and the message must name the right file.
TEST(CompressTest, FailuresLeaveTheOutputAsItWas) {
  const FaultGuard faults;
  struct Case {
    const char* name;
    TCompressMode mode;
    // Runs after the usual paths are set, so it can replace one of them or set a fault budget.
    std::function<void(TempDir&, Tlzrw1&)> arrange;
    // Built from the codec after arrange has run, because the text holds the path that arrange may
    // have changed.
    std::function<std::string(const Tlzrw1&)> message;
  };
  const auto size_message = [](const Tlzrw1& c) {
    return "Lzrw1 : Cannot obtain size of " + c.InputFile;
  };
  const auto write_message = [](const Tlzrw1& c) {
    return "Lzrw1 : ERROR WRITING TO " + c.OutputFile + " !";
  };
  // The budgets are chosen for the 100000 random bytes of input, which do not shrink. 2 bytes end
  // inside the four-byte magic, 40000 get past the header but not to the end of the output, and a
  // read budget of 32768 runs out before the input does.
  const Case cases[] = {
      {"missing input", TCompressMode::Fast,
       [](TempDir& d, Tlzrw1& c) { c.InputFile = d / "missing"; }, size_message},
      {"input is a folder", TCompressMode::Good,
       [](TempDir& d, Tlzrw1& c) { c.InputFile = d.path().string(); }, size_message},
      {"missing input, auto", TCompressMode::Auto,
       [](TempDir& d, Tlzrw1& c) { c.InputFile = d / "missing"; }, size_message},
      {"folder of the output missing", TCompressMode::Fast,
       [](TempDir& d, Tlzrw1& c) { c.OutputFile = d / "none/out"; },
       [](const Tlzrw1& c) {
         return "Lzrw1 : Outputfile " + c.OutputFile + " can not be opened !";
       }},
      {"full disk at the header", TCompressMode::Fast,
       [](TempDir&, Tlzrw1&) { platform::fault::SetWriteBudget(2); }, write_message},
      {"full disk in the chunks", TCompressMode::Fast,
       [](TempDir&, Tlzrw1&) { platform::fault::SetWriteBudget(40000); }, write_message},
      {"full disk in the stream", TCompressMode::Good,
       [](TempDir&, Tlzrw1&) { platform::fault::SetWriteBudget(40000); }, write_message},
      {"read error in the chunks", TCompressMode::Fast,
       [](TempDir&, Tlzrw1&) { platform::fault::SetReadBudget(32768); },
       [](const Tlzrw1& c) { return "Lzrw1/KH : READ ERROR ON " + c.InputFile + " !"; }},
      {"read error in the stream", TCompressMode::Good,
       [](TempDir&, Tlzrw1&) { platform::fault::SetReadBudget(32768); },
       [](const Tlzrw1& c) { return "Lzrw1/LZH : READ ERROR ON " + c.InputFile + " !"; }},
  };
  for (const bool existing : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (existing ? " over an old file" : ""));
      TempDir dir;
      WriteBytes(dir / "plain", codec_test::RandomData(100000));
      if (existing) WriteBytes(dir / "out", FromString("old"));
      // Taken before the operation, so a partial output or a temporary file left behind would show
      // as an extra name.
      const auto before = dir.List();
      Tlzrw1 codec(nullptr);
      codec.CompressMode = c.mode;
      codec.InputFile = dir / "plain";
      codec.OutputFile = dir / "out";
      c.arrange(dir, codec);
      EXPECT_EQ(MessageOf([&] { codec.Compress(); }), c.message(codec));
      // A budget of -1 lifts the limit. The guard outlives all the cases, so without this a budget
      // would carry over into the next one.
      platform::fault::SetWriteBudget(-1);
      platform::fault::SetReadBudget(-1);
      EXPECT_EQ(dir.List(), before);
      if (existing) {
        // An older output must survive a failure that comes after part of the new one was written.
        EXPECT_EQ(ReadBytes(dir / "out"), FromString("old"));
      }
    }
  }
}

// The header holds the size taken before reading; a file that grows or
// shrinks meanwhile would make a container that does not match it.
TEST(CompressTest, InputChangingSizeWhileReadFails) {
  // Both methods read the input in their own way, so each has to notice a size that differs in
  // either direction.
  for (const auto mode : {TCompressMode::Fast, TCompressMode::Good}) {
    for (const bool grow : {true, false}) {
      SCOPED_TRACE(std::string(mode == TCompressMode::Fast ? "fast" : "good") +
                   (grow ? ", grows" : ", shrinks"));
      TempDir dir;
      WriteBytes(dir / "plain", codec_test::MixedData(100000));
      WriteBytes(dir / "out", FromString("old"));
      const auto before = dir.List();
      bool changed = false;
      // The first message pump comes after the header is written, before
      // the payload is read.
      const HookGuard hook([&] {
        // The hook runs at every pump. Without the flag the file would grow by another 5000 bytes
        // each time, and the test would no longer show that a single change is noticed.
        if (changed) return;
        changed = true;
        // The header says 100000 bytes: appending leaves 105000 to read, and cutting leaves 50000.
        if (grow) {
          std::ofstream(dir / "plain", std::ios::binary | std::ios::app) << std::string(5000, 'x');
        } else {
          fs::resize_file(dir / "plain", 50000);
        }
      });
      Tlzrw1 codec(nullptr);
      codec.CompressMode = mode;
      codec.InputFile = dir / "plain";
      codec.OutputFile = dir / "out";
      EXPECT_EQ(MessageOf([&] { codec.Compress(); }),
                "Lzrw1 : ERROR READING FROM " + codec.InputFile + " !");
      // Shows that the failure came with the change in place and not from something before it.
      EXPECT_TRUE(changed);
      EXPECT_EQ(dir.List(), before);
      EXPECT_EQ(ReadBytes(dir / "out"), FromString("old"));
    }
  }
}

TEST(AdviseTest, Failures) {
  const FaultGuard faults;
  TempDir dir;
  Tlzrw1 codec(nullptr);
  codec.InputFile = dir / "missing";
  EXPECT_EQ(MessageOf([&] { codec.Advise(); }), "Lzrw1 : Cannot obtain size of " + codec.InputFile);
  // The caption is set before the size is asked for, so it remains after the failure.
  EXPECT_EQ(codec.Caption(), "Guessing best compression for : " + codec.InputFile);

  // Large enough for a trial; a file under 98304 bytes would get its answer without one, and the
  // read budget would have nothing to stop.
  WriteBytes(dir / "plain", Bytes(200000, 1));
  codec.InputFile = dir / "plain";
  platform::fault::SetReadBudget(0);
  EXPECT_EQ(MessageOf([&] { codec.Advise(); }),
            "Lzrw1/KH : READ ERROR ON " + codec.InputFile + " !");
  platform::fault::SetReadBudget(-1);
  EXPECT_EQ(codec.Advise(), TCompressMode::Fast);  // nothing was left held
}

// The same file as input and output, by any name: refused with the output's
// message before anything is written, the input intact byte for byte.
TEST(SameFileTest, RefusedForEverySpelling) {
  TempDir dir;
  // The folder has to exist for the spelling that goes through "sub/.." to resolve.
  fs::create_directories(dir.path() / "sub");
  const Bytes data = codec_test::MixedData(50000);
  WriteBytes(dir / "plain", data);
  Tlzrw1 packer(nullptr);
  packer.CompressMode = TCompressMode::Fast;
  packer.InputFile = dir / "plain";
  packer.OutputFile = dir / "packed";
  packer.Compress();
  const Bytes packed = ReadBytes(dir / "packed");
  // A hard link is a second name for the same file, with a path that has nothing in common with
  // the first after the folder. Comparing paths, even normalized ones, would miss it; the files
  // themselves have to be compared.
  fs::create_hard_link(dir / "plain", dir / "plain.link");
  fs::create_hard_link(dir / "packed", dir / "packed.link");
  // Taken with the links in place, since the listing is compared after each refusal.
  const auto before = dir.List();

  for (const char* name : {"plain", "packed"}) {
    // The same name, a "./" in front, a detour through a subfolder, and the hard link.
    for (const std::string& out :
         {dir / name, dir / (std::string("./") + name), dir / (std::string("sub/../") + name),
          dir / (std::string(name) + ".link")}) {
      SCOPED_TRACE(out);
      Tlzrw1 codec(nullptr);
      codec.InputFile = dir / name;
      codec.OutputFile = out;
      const std::string message = "Lzrw1 : Outputfile " + out + " can not be opened !";
      // The plain file is the input for compressing and the container the one for decompressing,
      // so both operations are refused for every spelling.
      if (std::string(name) == "plain") {
        EXPECT_EQ(MessageOf([&] { codec.Compress(); }), message);
      } else {
        EXPECT_EQ(MessageOf([&] { codec.Decompress(); }), message);
      }
      // Opening the output for writing before the check would already have cut the input to
      // nothing, so the contents are compared and not just the names.
      EXPECT_EQ(ReadBytes(dir / "plain"), data);
      EXPECT_EQ(ReadBytes(dir / "packed"), packed);
      EXPECT_EQ(dir.List(), before);
    }
  }
}

// A handler run from the message pump starts another operation: it is
// refused at once, and the running one completes unharmed.
TEST(NestedOperationTest, RefusedWhileOneRuns) {
  TempDir dir;
  const Bytes data = codec_test::MixedData(200000);
  WriteBytes(dir / "plain", data);
  Tlzrw1 packer(nullptr);
  packer.InputFile = dir / "plain";
  for (const auto mode : {TCompressMode::Fast, TCompressMode::Good}) {
    packer.CompressMode = mode;
    packer.OutputFile = dir / "packed";

    // A different object from the one that is running: the refusal has to come from the state all
    // codecs share, not from a flag in one of them.
    Tlzrw1 intruder(nullptr);
    intruder.InputFile = dir / "plain";
    intruder.OutputFile = dir / "other";
    std::vector<std::string> refusals;
    // The exceptions are caught inside the hook, because one that escaped would pass through the
    // running operation and disturb what is being tested.
    const HookGuard hook([&] {
      for (auto op : {&Tlzrw1::Compress, &Tlzrw1::Decompress}) {
        try {
          (intruder.*op)();
        } catch (const ELzrw1Exception& e) {
          refusals.push_back(e.Message());
        }
      }
      // Called on its own because it returns a mode and not a size, so its member pointer does not
      // fit in the list above.
      try {
        intruder.Advise();
      } catch (const ELzrw1Exception& e) {
        refusals.push_back(e.Message());
      }
    });
    // The hook stays in place through all three operations. The 200000 bytes are enough for Advise
    // to run a trial too.
    packer.Compress();
    packer.InputFile = dir / "packed";
    packer.OutputFile = dir / "restored";
    packer.Decompress();
    packer.InputFile = dir / "plain";
    packer.Advise();

    ASSERT_FALSE(refusals.empty());
    for (const auto& m : refusals) {
      // Searching backwards from position 0 can match at the start alone, so this is a test for a
      // prefix.
      EXPECT_EQ(m.rfind("Lzrw1 : ", 0), 0u) << m;
      EXPECT_NE(m.find("already running"), std::string::npos) << m;
    }
    // The refused attempts must not have disturbed the data of the running operation, nor, as the
    // next check shows, created a file of their own.
    EXPECT_EQ(ReadBytes(dir / "restored"), data);
    EXPECT_FALSE(fs::exists(dir / "other"));
  }
  // Once the operation is over, the next one runs.
  Tlzrw1 after(nullptr);
  // The hook went with the loop. This takes the same paths the intruder was refused with, so a
  // lock left held by an operation or a refusal would show here.
  after.InputFile = dir / "plain";
  after.OutputFile = dir / "other";
  EXPECT_GT(after.Compress(), 0);
}

TEST(ComponentTest, LoadedCaptionAndOwnership) {
  vcl::TComponent form(nullptr);
  // The form owns the codec, so the test must not delete it itself.
  auto* codec = new Tlzrw1(&form);  // deleted with its owner
  codec->SetCaption("x");
  // At run time Loaded clears whatever caption was set before; in the designer, tested below, it
  // puts the component's title there instead.
  codec->Loaded();
  EXPECT_EQ(codec->Caption(), "");
  codec->SetDesigning(true);
  codec->Loaded();
  EXPECT_EQ(codec->Caption(), "LZRW1/KH File Compressor/Decompressor");
}

// Properties arrive by name with a typed value. The result tells whether the name is a published
// property, while a value that does not fit a known property raises an exception.
TEST(ComponentTest, PublishedPropertiesFromAFormResource) {
  vcl::TComponent form(nullptr);
  Tlzrw1 codec(nullptr);
  // Enumeration values and booleans both come as identifiers, in contrast to the String kind used
  // for the file name.
  const auto ident = [](const char* text) {
    vcl::TPropertyValue v;
    v.kind = vcl::TPropertyValue::Kind::Identifier;
    v.text = text;
    return v;
  };
  vcl::TPropertyValue name;
  name.kind = vcl::TPropertyValue::Kind::String;
  name.text = "data.1";
  EXPECT_TRUE(codec.SetProperty("InputFile", name, form));
  EXPECT_EQ(codec.InputFile, "data.1");
  EXPECT_TRUE(codec.SetProperty("CompressMode", ident("Auto"), form));
  EXPECT_EQ(codec.CompressMode, TCompressMode::Auto);
  // The property exists but has no value named Best, so this has to throw and not just return
  // false.
  EXPECT_THROW(codec.SetProperty("CompressMode", ident("Best"), form), vcl::Exception);
  EXPECT_TRUE(codec.SetProperty("Visible", ident("False"), form));
  EXPECT_FALSE(codec.Visible());
  // An unpublished name is declined without an exception, and the caption stays empty although the
  // codec has one.
  EXPECT_FALSE(codec.SetProperty("Caption", name, form));  // not published
  EXPECT_EQ(codec.Caption(), "");
}

}  // namespace
