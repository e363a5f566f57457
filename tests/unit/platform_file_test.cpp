// The file layer: exclusive opens that behave as Win32 share mode 0, and the
// output that replaces its target only on success.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/file.h"
#include "tests/helpers/codec_fixture.h"

namespace {

using codec_test::Bytes;
using codec_test::FaultGuard;
using codec_test::FromString;
using codec_test::ReadBytes;
using codec_test::TempDir;
using codec_test::WriteBytes;
using platform::File;
using platform::ReplacingFile;
namespace fs = std::filesystem;

TEST(FileTest, ExclusiveOpenRefusesEverySpellingAndHardLink) {
  TempDir dir;
  fs::create_directories(dir.path() / "sub");
  const std::string path = dir / "data.1";
  WriteBytes(path, FromString("original"));
  fs::create_hard_link(path, dir / "link.1");

  File held = File::OpenRead(path);
  ASSERT_TRUE(held.IsOpen());
  // Comparing path strings would miss "link.1", which shares no name with the held file, so the
  // layer has to know a file by its identity on disk. "sub" was made above because "sub/.." is
  // walked through for real.
  for (const std::string& other : {path, dir / "./data.1", dir / "sub/../data.1", dir / "link.1"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(File::OpenRead(other).IsOpen());
    EXPECT_FALSE(File::Create(other).IsOpen());
    EXPECT_EQ(platform::FileSize(other), -1);
  }
  // A create that was refused must not have emptied the held file.
  EXPECT_EQ(ReadBytes(path), FromString("original"));

  held.Close();
  // The handle opened here is a temporary and closes at the end of the statement; the size query
  // after it would otherwise be refused with -1, as in the loop above. 8 is the length of
  // "original".
  EXPECT_TRUE(File::OpenRead(dir / "link.1").IsOpen());
  EXPECT_EQ(platform::FileSize(path), 8);
}

TEST(FileTest, OpenReadFailsOnMissingFileAndFolder) {
  TempDir dir;
  EXPECT_FALSE(File::OpenRead(dir / "missing").IsOpen());
  // On Linux open(2) accepts a folder for reading, so OpenRead must refuse it by its type.
  EXPECT_FALSE(File::OpenRead(dir.path().string()).IsOpen());
  EXPECT_EQ(platform::FileSize(dir / "missing"), -1);
  EXPECT_EQ(platform::FileSize(dir.path().string()), -1);
}

TEST(FileTest, CreateReadWriteSeek) {
  TempDir dir;
  const std::string path = dir / "f";
  WriteBytes(path, FromString("a much longer old content"));
  File file = File::Create(path);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Size(), 0);
  EXPECT_EQ(file.Write("abcdef", 6), 6);
  // 6 bytes were written, so from offset 2 a request for 8 gives 4, "cdef". The next read gives 0
  // for the end of the file, and once the file is closed Read gives -1 instead.
  EXPECT_TRUE(file.Seek(2));
  char buffer[8] = {};
  EXPECT_EQ(file.Read(buffer, 8), 4);  // short only at the end
  EXPECT_EQ(std::string(buffer, 4), "cdef");
  EXPECT_EQ(file.Read(buffer, 8), 0);
  EXPECT_FALSE(file.Seek(-1));
  file.Close();
  EXPECT_EQ(file.Read(buffer, 1), -1);
  EXPECT_EQ(ReadBytes(path), FromString("abcdef"));
}

TEST(FileTest, InjectedFaults) {
  TempDir dir;
  const FaultGuard faults;
  File file = File::Create(dir / "f");
  // Writes may end short, reads may not. With 3 left, "abcdef" stores "abc" and returns 3, and the
  // next write returns 0. Below, a read budget of 4 pays for 2 bytes; the 3 asked for next exceed
  // the 2 left, so Read returns -1 and no partial count.
  platform::fault::SetWriteBudget(3);
  EXPECT_EQ(file.Write("abcdef", 6), 3);  // the disk fills up
  EXPECT_EQ(file.Write("x", 1), 0);
  platform::fault::SetWriteBudget(-1);
  EXPECT_EQ(file.Write("gh", 2), 2);

  file.Seek(0);
  platform::fault::SetReadBudget(4);
  char buffer[8];
  EXPECT_EQ(file.Read(buffer, 2), 2);
  EXPECT_EQ(file.Read(buffer, 3), -1);
}

TEST(ReplacingFileTest, TargetChangesOnlyAtCommit) {
  TempDir dir;
  const std::string target = dir / "out";
  WriteBytes(target, FromString("old"));
  {
    ReplacingFile out;
    ASSERT_TRUE(out.Open(target));
    EXPECT_EQ(out.Handle().Write("new data", 8), 8);
    EXPECT_EQ(ReadBytes(target), FromString("old"));
    // The target, and the temporary file where it has a name (an unnamed
    // O_TMPFILE on Linux has none until Commit).
    EXPECT_LE(dir.List().size(), 2u);
    // While the operation runs the old target is held like an open file.
    EXPECT_FALSE(File::OpenRead(target).IsOpen());
    ASSERT_TRUE(out.Commit());
  }
  EXPECT_EQ(ReadBytes(target), FromString("new data"));
  EXPECT_EQ(dir.List(), std::set<std::string>{"out"});
  EXPECT_TRUE(File::OpenRead(target).IsOpen());
}

TEST(ReplacingFileTest, DiscardAndDestructionLeaveTheTargetAlone) {
  TempDir dir;
  const std::string target = dir / "out";
  WriteBytes(target, FromString("old"));
  {
    ReplacingFile out;
    ASSERT_TRUE(out.Open(target));
    out.Handle().Write("partial", 7);
    out.Discard();
    // After Discard there is nothing to commit, so Commit must report failure and not success for
    // an output that was thrown away. The block below leaves the clean-up to the destructor, with
    // a target that did not exist before.
    EXPECT_FALSE(out.Commit());
  }
  {
    ReplacingFile out;
    ASSERT_TRUE(out.Open(dir / "fresh"));
    out.Handle().Write("partial", 7);
  }
  EXPECT_EQ(ReadBytes(target), FromString("old"));
  EXPECT_EQ(dir.List(), std::set<std::string>{"out"});
}

TEST(ReplacingFileTest, OpenFailsWithoutLeavingAnything) {
  TempDir dir;
  const std::string input = dir / "in";
  WriteBytes(input, FromString("input"));
  fs::create_hard_link(input, dir / "hard");
  fs::create_directories(dir.path() / "folder");
  const File held = File::OpenRead(input);
  ASSERT_TRUE(held.IsOpen());

  // The first three name the file that "held" keeps open, as when an output is pointed at its own
  // input. The others are a folder, a path through a missing folder, and a folder with a trailing
  // slash, whose temporary file could land inside "folder".
  for (const std::string& target :
       {input, dir / "./in", dir / "hard", dir / "folder", dir / "missing/out", dir / "folder/"}) {
    SCOPED_TRACE(target);
    ReplacingFile out;
    EXPECT_FALSE(out.Open(target));
    EXPECT_FALSE(out.IsOpen());
  }
  EXPECT_TRUE(held.SameFileAs(dir / "hard"));
  EXPECT_FALSE(held.SameFileAs(dir / "folder"));
  EXPECT_EQ(ReadBytes(input), FromString("input"));
  EXPECT_EQ(dir.List(), (std::set<std::string>{"in", "hard", "folder"}));
  EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));
}

TEST(ReplacingFileTest, FailedRenameKeepsWhatTookTheName) {
  TempDir dir;
  const std::string target = dir / "out";
  ReplacingFile out;
  ASSERT_TRUE(out.Open(target));
  out.Handle().Write("data", 4);
  // A rename cannot put a file over a folder, so Commit fails even in the replacing mode, and it
  // must then remove its temporary file.
  fs::create_directories(dir.path() / "out" / "inside");  // the name is taken meanwhile
  EXPECT_FALSE(out.Commit());
  EXPECT_TRUE(fs::is_directory(dir.path() / "out" / "inside"));
  EXPECT_EQ(dir.List(), std::set<std::string>{"out"});
}

TEST(ReplacingFileTest, NewFileGetsTheModeOfAnOrdinaryCreate) {
  TempDir dir;
  WriteBytes(dir / "reference", {});
  ReplacingFile out;
  ASSERT_TRUE(out.Open(dir / "out"));
  ASSERT_TRUE(out.Commit());
  // Temporary files are often made with 0600, while an ordinary create gives 0666 less the umask,
  // 0644 for 022. The finished output must have the latter.
  EXPECT_EQ(fs::status(dir / "out").permissions(), fs::status(dir / "reference").permissions());
}

// Whoever may make a name in the folder must not choose which file an output
// overwrites: the link itself is replaced, whatever it leads to.
TEST(ReplacingFileTest, SymbolicLinkIsReplacedNotWrittenThrough) {
  for (const char* leads_to : {"real", "missing", "folder"}) {
    SCOPED_TRACE(leads_to);
    TempDir dir;
    WriteBytes(dir / "real", FromString("old"));
    fs::create_directory(dir.path() / "folder");
    fs::create_symlink(dir.path() / leads_to, dir / "link");
    ReplacingFile out;
    ASSERT_TRUE(out.Open(dir / "link"));
    out.Handle().Write("new", 3);
    ASSERT_TRUE(out.Commit());
    // symlink_status looks at the entry itself; status would follow a link and accept one that
    // leads to a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / "link")));
    EXPECT_EQ(ReadBytes(dir / "link"), FromString("new"));
    EXPECT_EQ(ReadBytes(dir / "real"), FromString("old"));
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
    EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));
  }
}

// A link to a stream replaces nothing by being followed (/dev/stdout is one).
TEST(ReplacingFileTest, SymbolicLinkToDeviceIsWrittenThrough) {
  TempDir dir;
  fs::create_symlink(platform::NullDevice(), dir / "null");
  ReplacingFile out;
  ASSERT_TRUE(out.Open(dir / "null"));
  EXPECT_EQ(out.Handle().Write("swallowed", 9), 9);
  ASSERT_TRUE(out.Commit());
  EXPECT_TRUE(fs::is_symlink(dir.path() / "null"));
}

TEST(ReplacingFileTest, NullDeviceIsWrittenDirectly) {
  ReplacingFile out;
  ASSERT_TRUE(out.Open(platform::NullDevice()));
  EXPECT_EQ(out.Handle().Write("swallowed", 9), 9);
  ASSERT_TRUE(out.Commit());
  // Run by root, a rename over the null device would put a regular file in its place. This checks
  // that the output went to the device and that Commit renamed nothing.
  EXPECT_TRUE(fs::is_character_file(platform::NullDevice()));
}

TEST(FileTest, Remove) {
  TempDir dir;
  WriteBytes(dir / "f", FromString("x"));
  EXPECT_TRUE(platform::RemoveFile(dir / "f"));
  EXPECT_TRUE(dir.List().empty());
  EXPECT_FALSE(platform::RemoveFile(dir / "f"));
}

}  // namespace
