// The file layer's guards: an output that must not replace a name, targets
// that are write-protected, the permission bits a replaced file passes on,
// sizes of regular files only, and the reason of the last failure; then the
// component on top of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "installer/tlzrw1.h"
#include "platform/files/file.h"
#include "tests/helpers/codec_fixture.h"
#include "tests/helpers/message_of.h"

namespace {

using codec_test::FaultGuard;
using codec_test::FromString;
using codec_test::ReadBytes;
using codec_test::TempDir;
using codec_test::WriteBytes;
using platform::File;
using platform::IfExists;
using platform::ReplacingFile;
namespace fs = std::filesystem;

// Lifts the switch to the link fallback when the test ends.
struct RenameGuard {
  explicit RenameGuard(bool missing) { platform::fault::SetNoReplaceRenameMissing(missing); }
  // The destructor sets false whatever the value was before, so these guards must not be nested:
  // an inner one would switch the fallback off for the rest of the outer test. It also runs when
  // an ASSERT returns early, so a failed case cannot leave the switch on for later tests.
  ~RenameGuard() { platform::fault::SetNoReplaceRenameMissing(false); }
};

fs::perms Mode(const std::string& path) { return fs::status(path).permissions(); }

void MakeFifo(const std::string& path) {
  ASSERT_EQ(std::system(("mkfifo '" + path + "'").c_str()), 0);
}

// The parameter goes to RenameGuard: true makes the rename that refuses to replace count as
// missing, so Commit has to use the link fallback; false leaves that rename available. Both ways
// must give the same answers.
class NoReplace : public ::testing::TestWithParam<bool> {};

TEST_P(NoReplace, NameTakenBeforeCommitIsKept) {
  const RenameGuard rename(GetParam());
  TempDir dir;
  const std::string target = dir / "out";
  ReplacingFile out;
  ASSERT_TRUE(out.Open(target, IfExists::Fail));
  EXPECT_EQ(out.Handle().Write("mine", 4), 4);
  // Another program takes the name meanwhile: a file, or a link to nowhere.
  WriteBytes(target, FromString("theirs"));
  // Open found the name free, so its check cannot help here. Commit has to refuse in the same step
  // that takes the name; a look at the name followed by a plain rename would leave a gap in which
  // "theirs" could be overwritten.
  EXPECT_FALSE(out.Commit());
  EXPECT_EQ(platform::LastErrorReason(), "File exists");
  EXPECT_EQ(ReadBytes(target), FromString("theirs"));

  fs::remove(target);
  ASSERT_TRUE(out.Open(target, IfExists::Fail));
  // A test that follows links would call this name free, since "nowhere" does not exist. The link
  // itself still occupies the name, and Commit must count it as taken.
  fs::create_symlink("nowhere", target);
  EXPECT_FALSE(out.Commit());
  EXPECT_TRUE(fs::is_symlink(target));
  EXPECT_EQ(dir.List(), std::set<std::string>{"out"});

  // A free name is taken as usual.
  fs::remove(target);
  ASSERT_TRUE(out.Open(target, IfExists::Fail));
  EXPECT_EQ(out.Handle().Write("mine", 4), 4);
  ASSERT_TRUE(out.Commit());
  EXPECT_EQ(ReadBytes(target), FromString("mine"));
  EXPECT_EQ(dir.List(), std::set<std::string>{"out"});
}

INSTANTIATE_TEST_SUITE_P(RenameAndLinkFallback, NoReplace, ::testing::Bool());

TEST(NoReplaceOpen, AnyEntryUnderTheNameCounts) {
  TempDir dir;
  WriteBytes(dir / "file", FromString("old"));
  fs::create_directory(dir.path() / "folder");
  fs::create_symlink("nowhere", dir.path() / "dangling");
  // This link leads to itself, so resolving it fails with too many levels instead of not found.
  // Open must look at the entry itself to answer "File exists" here.
  fs::create_symlink("loop", dir.path() / "loop");
  fs::create_symlink("file", dir.path() / "link");
  const std::set<std::string> before = dir.List();
  for (const char* name : {"file", "folder", "dangling", "loop", "link"}) {
    SCOPED_TRACE(name);
    ReplacingFile out;
    EXPECT_FALSE(out.Open(dir / name, IfExists::Fail));
    EXPECT_EQ(platform::LastErrorReason(), "File exists");
  }
  EXPECT_FALSE(ReplacingFile().Open(platform::NullDevice(), IfExists::Fail));
  EXPECT_EQ(dir.List(), before);
  EXPECT_EQ(ReadBytes(dir / "file"), FromString("old"));
  EXPECT_EQ(fs::read_symlink(dir.path() / "dangling"), "nowhere");
}

// The read-only attribute's form here is a file without write bits. Root
// passes every permission check, so the bits themselves must decide.
TEST(WriteProtectedTarget, IsNeitherReplacedNorTouched) {
  TempDir dir;
  // The modes are 0444, 0400 and 0000. None has the owner's write bit, and that is what Open must
  // look at; trying to open the file for writing would succeed for root and miss the protection.
  for (const fs::perms mode :
       {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
        fs::perms::owner_read, fs::perms::none}) {
    const std::string target = dir / "target";
    WriteBytes(target, FromString("old"));
    fs::permissions(target, mode);
    for (const IfExists if_exists : {IfExists::Replace, IfExists::Fail}) {
      ReplacingFile out;
      EXPECT_FALSE(out.Open(target, if_exists));
    }
    ReplacingFile out;
    EXPECT_FALSE(out.Open(target));
    EXPECT_EQ(platform::LastErrorReason(), "Permission denied");
    fs::permissions(target, fs::perms::owner_read);
    EXPECT_EQ(ReadBytes(target), FromString("old"));
    fs::permissions(target, mode);
    EXPECT_EQ(Mode(target), mode);
    EXPECT_EQ(dir.List(), std::set<std::string>{"target"});
    // The next round's WriteBytes could not open a file without write bits, so the file has to go
    // first. Removing a name needs write permission on the folder, not on the file.
    fs::remove(target);
  }
}

TEST(ReplacedTarget, PassesOnItsPermissionBits) {
  TempDir dir;
  const std::string target = dir / "out";
  // The modes are 0600, 0640, 0755 and 0200. Under the common umask 022 a new file would get 0644,
  // which is none of these, so a match shows that the bits came from the old target. The last mode
  // has no read bit: replacing must not depend on reading the old file.
  for (const fs::perms mode :
       {fs::perms::owner_read | fs::perms::owner_write,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
            fs::perms::others_read | fs::perms::others_exec,
        fs::perms::owner_write}) {
    WriteBytes(target, FromString("old"));
    fs::permissions(target, mode);
    ReplacingFile out;
    ASSERT_TRUE(out.Open(target));
    EXPECT_EQ(out.Handle().Write("new", 3), 3);
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(Mode(target), mode);
    // Mode is compared before this line because reading the file back needs a bit that 0200 lacks;
    // it becomes 0600. The file stays for the next round, where WriteBytes overwrites it.
    fs::permissions(target, fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(ReadBytes(target), FromString("new"));
  }
}

TEST(FileSizeTest, RegularFilesOnly) {
  TempDir dir;
  WriteBytes(dir / "file", FromString("12345"));
  EXPECT_EQ(platform::FileSize(dir / "file"), 5);
  MakeFifo(dir / "fifo");
  // The system reports a size for these too, 0 for the device and the fifo, so the file type has
  // to decide, and -1 keeps them apart from an empty file. Nobody writes to the fifo: a blocking
  // open for reading would wait forever, so a hang here means FileSize opened it that way.
  for (const std::string& path : {std::string("/dev/zero"), dir / "fifo", dir.str()}) {
    SCOPED_TRACE(path);
    platform::ClearLastError();
    EXPECT_EQ(platform::FileSize(path), -1);
    EXPECT_FALSE(platform::LastErrorReason().empty());
  }
}

TEST(LastError, ReasonOfEachFailingOperation) {
  TempDir dir;
  const FaultGuard faults;
  WriteBytes(dir / "held", FromString("x"));
  const File held = File::OpenRead(dir / "held");
  fs::create_directory(dir.path() / "folder");

  // The cases run in this order and share files: "a full disk" creates "full", which "a failing
  // read" and the checks after the loop open again. The lambdas capture by reference and run
  // later, in the loop, once the reason has been cleared.
  const struct {
    const char* what;
    std::function<bool()> fails;
    const char* reason;
  } cases[] = {
      {"open a missing file", [&] { return !File::OpenRead(dir / "missing").IsOpen(); },
       "No such file or directory"},
      {"open a folder", [&] { return !File::OpenRead(dir / "folder").IsOpen(); }, "Is a directory"},
      {"open a held file", [&] { return !File::OpenRead(dir / "held").IsOpen(); },
       "held by another program"},
      {"create in a missing folder", [&] { return !File::Create(dir / "no/such").IsOpen(); },
       "No such file or directory"},
      {"output over a folder", [&] { return !ReplacingFile().Open(dir / "folder"); },
       "Is a directory"},
      {"output in a missing folder", [&] { return !ReplacingFile().Open(dir / "no/such"); },
       "No such file or directory"},
      {"a full disk",
       [&] {
         File file = File::Create(dir / "full");
         platform::fault::SetWriteBudget(2);
         const bool short_write = file.Write("abcd", 4) == 2;
         platform::fault::SetWriteBudget(-1);
         return short_write;
       },
       "No space left on device"},
      {"a failing read",
       [&] {
         File file = File::OpenRead(dir / "full");
         platform::fault::SetReadBudget(0);
         char byte;
         const bool failed = file.Read(&byte, 1) == -1;
         platform::fault::SetReadBudget(-1);
         return failed;
       },
       "Input/output error"},
      {"remove a missing file", [&] { return !platform::RemoveFile(dir / "missing"); },
       "No such file or directory"},
      {"sync a missing file", [&] { return !platform::SyncFile(dir / "missing"); },
       "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ClearLastError();
    EXPECT_TRUE(c.fails());
    EXPECT_EQ(platform::LastErrorReason(), c.reason);
  }

  // Probes that may fail leave the reason alone; a successful open starts
  // afresh; the reason belongs to the thread.
  EXPECT_TRUE(platform::SyncFile(dir / "full"));
  EXPECT_FALSE(held.SameFileAs(dir / "missing"));
  // This text was left by the last case of the table, the sync of a missing file. A case added at
  // the end with another reason changes what is expected here.
  EXPECT_EQ(platform::LastErrorReason(), "No such file or directory");
  std::string other_thread = "unset";
  std::thread([&] { other_thread = platform::LastErrorReason(); }).join();
  EXPECT_EQ(other_thread, "");
  EXPECT_TRUE(File::OpenRead(dir / "full").IsOpen());
  EXPECT_EQ(platform::LastErrorReason(), "");
  EXPECT_FALSE(File::OpenRead(dir / "missing").IsOpen());
  platform::ClearLastError();
  EXPECT_EQ(platform::LastErrorReason(), "");
}

// The component on top: inputs that are not files fail at once, before any
// output exists, and an output told not to replace keeps what it finds.
using test_support::MessageOf;

TEST(ComponentFiles, CompressesAndAdvisesRegularFilesOnly) {
  TempDir dir;
  const FaultGuard faults;
  MakeFifo(dir / "fifo");
  // Were /dev/zero read, the budget would end it with a read error.
  platform::fault::SetReadBudget(1 << 20);
  for (const std::string& input : {std::string("/dev/zero"), dir / "fifo"}) {
    SCOPED_TRACE(input);
    lzrw1::Tlzrw1 codec(nullptr);
    codec.SetVisible(false);
    codec.InputFile = input;
    codec.OutputFile = dir / "out";
    for (const auto mode : {lzrw1::TCompressMode::Good, lzrw1::TCompressMode::Fast}) {
      codec.CompressMode = mode;
      // The size is asked for first, so both modes fail with the same message before the output is
      // opened. Reading to the end instead would not finish on /dev/zero and would wait on the
      // fifo, which has no writer.
      EXPECT_EQ(MessageOf([&] { codec.Compress(); }), "Lzrw1 : Cannot obtain size of " + input);
    }
    EXPECT_EQ(MessageOf([&] { codec.Advise(); }), "Lzrw1 : Cannot obtain size of " + input);
    EXPECT_EQ(dir.List(), std::set<std::string>{"fifo"});
  }
}

TEST(ComponentFiles, OutputThatMustNotReplace) {
  TempDir dir;
  WriteBytes(dir / "plain", codec_test::MixedData(70000));
  WriteBytes(dir / "taken", FromString("old"));
  fs::create_symlink("nowhere", dir.path() / "dangling");
  lzrw1::Tlzrw1 codec(nullptr);
  codec.SetVisible(false);
  codec.InputFile = dir / "plain";
  codec.OutputIfExists = IfExists::Fail;
  for (const char* name : {"taken", "dangling"}) {
    codec.OutputFile = dir / name;
    EXPECT_EQ(MessageOf([&] { codec.Compress(); }),
              "Lzrw1 : Outputfile " + codec.OutputFile + " can not be opened !");
  }
  EXPECT_EQ(ReadBytes(dir / "taken"), FromString("old"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling"));

  // A name taken while the component writes: the message, nothing left over.
  codec.OutputFile = dir / "late";
  // The hook runs while Compress is at work and may run more than once; the exists test lets the
  // first call alone write the file. "late" was free when the output was opened, so the refusal
  // comes from Commit, and the component reports it in the words it uses for a failed open.
  codec_test::HookGuard hook([&] {
    if (!fs::exists(dir.path() / "late")) WriteBytes(dir / "late", FromString("first"));
  });
  EXPECT_EQ(MessageOf([&] { codec.Compress(); }),
            "Lzrw1 : Outputfile " + codec.OutputFile + " can not be opened !");
  EXPECT_EQ(ReadBytes(dir / "late"), FromString("first"));
  EXPECT_EQ(dir.List(), (std::set<std::string>{"plain", "taken", "dangling", "late"}));
}

TEST(ComponentFiles, WriteProtectedOutputIsRefusedAsOnWindows) {
  TempDir dir;
  WriteBytes(dir / "plain", FromString("new data"));
  WriteBytes(dir / "target", FromString("old"));
  fs::permissions(dir / "target", fs::perms::owner_read | fs::perms::group_read);
  lzrw1::Tlzrw1 codec(nullptr);
  codec.SetVisible(false);
  codec.InputFile = dir / "plain";
  codec.OutputFile = dir / "target";
  EXPECT_EQ(MessageOf([&] { codec.Compress(); }),
            "Lzrw1 : Outputfile " + codec.OutputFile + " can not be opened !");
  // The reason must outlive whatever the component does after the failure: a successful open on
  // that path would clear it, and a caller could no longer tell why the output was refused.
  EXPECT_EQ(platform::LastErrorReason(), "Permission denied");
  EXPECT_EQ(ReadBytes(dir / "target"), FromString("old"));
  EXPECT_EQ(Mode(dir / "target"), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(dir.List(), (std::set<std::string>{"plain", "target"}));
}

}  // namespace
