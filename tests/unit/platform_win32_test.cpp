// The Win32 side of the platform layer, on the real API (run under Wine):
// UTF-8 names reach the wide calls, the Windows folders and the program's own
// path come from the system, and the INI writer is the system's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/crypto/sha256.h"
#include "platform/files/file.h"
#include "platform/files/signals.h"
#include "platform/files/streams.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/inifiles.h"
#include "platform/windows/paths.h"
#include "platform/windows/profile.h"
#include "platform/windows/windirs.h"
#include "tests/helpers/codec_fixture.h"

namespace {

using codec_test::FromString;
using codec_test::ReadBytes;
using codec_test::TempDir;
using codec_test::WriteBytes;
namespace fs = std::filesystem;

// u8string() gives UTF-8 whatever the code page, in char8_t units, which are copied one by one
// into the plain string that the platform calls take.
std::string Utf8(const fs::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The char8_t string tells fs::path that the bytes are UTF-8. On Windows a path built from a plain
// std::string would be read in the active code page, and a Korean name would come out wrong.
fs::path FromUtf8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

// Opens through FromUtf8 so that a non-ASCII folder works, and in binary mode so that "\r\n" stays
// two bytes. A file that cannot be opened reads as empty text.
std::string ReadText(const std::string& path) {
  std::ifstream in(FromUtf8(path), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Creates, measures, compares and removes a file under one UTF-8 name, and checks the result
// through std::filesystem, which does not depend on the platform layer's own conversion.
TEST(Win32FilesTest, NonAsciiNamesReachTheWideApi) {
  TempDir dir;
  // The name is spelled in UTF-8 bytes, so it does not depend on how the compiler encodes plain
  // literals. The space after \x98 also ends that escape; a hex digit there would be read as part
  // of it.
  const std::string name = Utf8(dir.path()) + "\\\xEC\x84\xA4\xEC\xB9\x98 data.1";  // 설치
  {
    platform::ReplacingFile out;
    ASSERT_TRUE(out.Open(name));
    EXPECT_EQ(out.Handle().Write("hangul", 6), 6);
    ASSERT_TRUE(out.Commit());
  }
  // The name on disk is the Korean one, not its bytes in some code page.
  EXPECT_TRUE(fs::exists(dir.path() / u8"설치 data.1"));
  EXPECT_TRUE(platform::FileExists(name));
  EXPECT_EQ(platform::FileSize(name), 6);
  platform::File in = platform::File::OpenRead(name);
  ASSERT_TRUE(in.IsOpen());
  // A forward slash and upper-case DATA still name the same file on Windows, so the comparison has
  // to go by the file and not by the spelling.
  EXPECT_TRUE(in.SameFileAs(Utf8(dir.path()) + "/\xEC\x84\xA4\xEC\xB9\x98 DATA.1"));
  EXPECT_FALSE(in.SameFileAs(Utf8(dir.path()) + "\\other"));
  // A file from OpenRead shuts out other opens, as the next test checks, so it is closed before
  // the name is removed.
  in.Close();
  EXPECT_TRUE(platform::RemoveFile(name));
  EXPECT_FALSE(platform::FileExists(name));
}

// The hold belongs to the file and not to the name it was opened by, so each other way of reaching
// it must be refused too.
TEST(Win32FilesTest, HeldFileRefusesEveryOtherOpenAndKeepsItsContent) {
  TempDir dir;
  const std::string path = dir / "data.1";
  WriteBytes(path, FromString("original"));
  // A hard link is a second directory entry for the same file, which no comparison of path text
  // could discover.
  fs::create_hard_link(path, dir / "link.1");
  {
    const platform::File held = platform::File::OpenRead(path);
    ASSERT_TRUE(held.IsOpen());
    // The same path, another case, a "." component and the hard link: four spellings of one file.
    for (const std::string& other : {path, dir / "DATA.1", dir / ".\\data.1", dir / "link.1"}) {
      SCOPED_TRACE(other);
      EXPECT_FALSE(platform::File::OpenRead(other).IsOpen());
      // Create is the dangerous one: had it got through, "original" would be gone, which the
      // content check after the block would show.
      EXPECT_FALSE(platform::File::Create(other).IsOpen());
      EXPECT_EQ(platform::FileSize(other), -1);
      // SameFileAs must still answer for a file that cannot be opened a second time.
      EXPECT_TRUE(held.SameFileAs(other));
    }
  }
  // Read only after the block has ended and held has let go of the file. The link then reports the
  // 8 bytes of "original".
  EXPECT_EQ(ReadBytes(path), FromString("original"));
  EXPECT_EQ(platform::FileSize(dir / "link.1"), 8);
}

TEST(Win32FilesTest, ReplacingAHeldTargetIsRefusedAndAFreeOneReplaced) {
  TempDir dir;
  const std::string target = dir / "Vqdctl.exe";
  WriteBytes(target, FromString("old"));
  {
    const platform::File held = platform::File::OpenRead(target);
    ASSERT_TRUE(held.IsOpen());
    platform::ReplacingFile out;
    // The refusal comes at Open, before anything is written, and although the name differs in case
    // from the one held.
    EXPECT_FALSE(out.Open(Utf8(dir.path()) + "\\VQDCTL.EXE"));
  }
  platform::ReplacingFile out;
  ASSERT_TRUE(out.Open(target));
  // While the new file is written the old one is held: nobody else opens it.
  EXPECT_FALSE(platform::File::OpenRead(target).IsOpen());
  EXPECT_EQ(out.Handle().Write("new content", 11), 11);
  ASSERT_TRUE(out.Commit());
  EXPECT_EQ(ReadBytes(target), FromString("new content"));
  // The exact listing shows that no temporary file stays behind and that the target keeps its
  // spelling.
  EXPECT_EQ(dir.List(), (std::set<std::string>{"Vqdctl.exe"}));
}

TEST(Win32FilesTest, ReadOnlyTargetIsLeftAlone) {
  TempDir dir;
  const std::string target = dir / "ro.dll";
  WriteBytes(target, FromString("keep"));
  // Without write permission the file carries the read-only attribute on Windows.
  fs::permissions(target, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  platform::ReplacingFile out;
  EXPECT_FALSE(out.Open(target));
  EXPECT_EQ(ReadBytes(target), FromString("keep"));
  // A refused Open must not leave a temporary file next to the target.
  EXPECT_EQ(dir.List(), (std::set<std::string>{"ro.dll"}));
  // Windows does not delete a read-only file, so write permission is given back before the folder
  // is cleared away.
  fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
}

// The null device has no file to put in place, yet Open, Write and Commit must all succeed, so
// that callers need no special case for it.
TEST(Win32FilesTest, NullDeviceSwallowsWrites) {
  platform::ReplacingFile out;
  ASSERT_TRUE(out.Open(platform::NullDevice()));
  EXPECT_EQ(out.Handle().Write("x", 1), 1);
  EXPECT_TRUE(out.Commit());
}

TEST(Win32FilesTest, FailuresGiveTheSameReasonsAsOnLinux) {
  TempDir dir;
  const std::string held_path = dir / "held.dll";
  WriteBytes(held_path, FromString("x"));
  const std::string ro = dir / "ro.dll";
  WriteBytes(ro, FromString("x"));
  fs::permissions(ro, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  fs::create_directory(dir.path() / "folder");
  // Held until the end of the test, as both the first case of the table and the OpenRead check
  // further down need it.
  const platform::File held = platform::File::OpenRead(held_path);
  ASSERT_TRUE(held.IsOpen());

  const struct {
    std::string target;
    std::string reason;
  } cases[] = {
      {held_path, "held by another program"},
      {ro, "Permission denied"},
      {dir / "folder", "Is a directory"},
      {dir / "missing\\out.dll", "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    platform::ReplacingFile out;
    EXPECT_FALSE(out.Open(c.target));
    // The reason is read straight after the failing call, since a later platform call may replace
    // it; the success below resets it to empty text.
    EXPECT_EQ(platform::LastErrorReason(), c.reason);
  }
  EXPECT_FALSE(platform::File::OpenRead(held_path).IsOpen());
  EXPECT_EQ(platform::LastErrorReason(), "held by another program");
  EXPECT_FALSE(platform::File::OpenRead(dir / "folder").IsOpen());
  EXPECT_EQ(platform::LastErrorReason(), "Is a directory");
  // A success starts afresh.
  EXPECT_TRUE(platform::File::OpenRead(ro).IsOpen());
  EXPECT_EQ(platform::LastErrorReason(), "");
  // Only a disk file has a size.
  EXPECT_EQ(platform::FileSize(platform::NullDevice()), -1);
  EXPECT_EQ(platform::LastErrorReason(), "not a regular file");
  fs::permissions(ro, fs::perms::owner_write, fs::perm_options::add);
}

// Runs the same steps twice, once for each way of putting the file in place, so both must keep the
// promise never to replace an existing name.
TEST(Win32FilesTest, NoReplaceOutputTakesOnlyAFreeName) {
  for (const bool fallback : {false, true}) {
    SCOPED_TRACE(fallback ? "link and delete" : "one-step move");
    // The switch is not tied to an object and stays set between passes, so it is turned off again
    // after the loop.
    platform::fault::SetNoReplaceRenameMissing(fallback);
    TempDir dir;
    const std::string taken = dir / "taken.dll";
    WriteBytes(taken, FromString("keep"));
    platform::ReplacingFile refused;
    EXPECT_FALSE(refused.Open(taken, platform::IfExists::Fail));
    EXPECT_EQ(platform::LastErrorReason(), "File exists");

    // A name taken after Open is still not replaced at Commit.
    const std::string late = dir / "late.dll";
    platform::ReplacingFile out;
    ASSERT_TRUE(out.Open(late, platform::IfExists::Fail));
    EXPECT_EQ(out.Handle().Write("mine", 4), 4);
    // Plays another program that takes the name between Open and Commit. The check at Open has
    // passed by then, so Commit itself has to refuse.
    WriteBytes(late, FromString("theirs"));
    EXPECT_FALSE(out.Commit());
    EXPECT_EQ(ReadBytes(late), FromString("theirs"));

    const std::string free_name = dir / "free.dll";
    // The same object is opened again after its failed Commit, so a failure must leave it fit for
    // use.
    ASSERT_TRUE(out.Open(free_name, platform::IfExists::Fail));
    EXPECT_EQ(out.Handle().Write("new", 3), 3);
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(ReadBytes(free_name), FromString("new"));
    EXPECT_EQ(ReadBytes(taken), FromString("keep"));
    // Three names and nothing else: neither the refused Open nor the failed Commit leaves a
    // temporary file.
    EXPECT_EQ(dir.List(), (std::set<std::string>{"free.dll", "late.dll", "taken.dll"}));
  }
  platform::fault::SetNoReplaceRenameMissing(false);
}

TEST(Win32FilesTest, TemporaryFilesGoToTheTempFolder) {
  const std::string path = platform::CreateTemporaryFile("lzrw1-test");
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(fs::exists(FromUtf8(path)));
  // temp_directory_path may end in a separator while parent_path does not, so trailing separators
  // are stripped before the two are compared.
  std::string temp = Utf8(fs::temp_directory_path());
  while (!temp.empty() && (temp.back() == '\\' || temp.back() == '/')) temp.pop_back();
  EXPECT_EQ(Utf8(fs::path(FromUtf8(path)).parent_path()), temp);
  platform::RemoveTemporaryFile(path);
  EXPECT_FALSE(fs::exists(FromUtf8(path)));
}

TEST(Win32SystemTest, DigestAndDriveRootComeFromTheSystem) {
  const struct {
    std::string input;
    std::string digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const auto& c : cases) {
    // Each case takes a new object, so no state passes from one digest to the next.
    platform::Sha256 digest;
    ASSERT_TRUE(digest.Ok());
    digest.Update(c.input.data(), c.input.size());
    EXPECT_EQ(digest.Finish(), c.digest);
  }
  const std::string root = platform::CurrentDriveRoot();
  // The root includes its separator, as in "C:\".
  EXPECT_EQ(root, Utf8(fs::current_path().root_path())) << root;
}

TEST(Win32SystemTest, WindowsFoldersAndProgramPathComeFromTheSystem) {
  const auto windows = platform::WindowsDirectory();
  const auto system = platform::SystemDirectory();
  ASSERT_TRUE(windows.has_value());
  ASSERT_TRUE(system.has_value());
  EXPECT_TRUE(fs::is_directory(FromUtf8(*windows)));
  EXPECT_TRUE(fs::is_directory(FromUtf8(*system)));
  // rfind with position 0 looks only at the start, so this is a prefix test: "C:\windows\system32"
  // begins with "C:\windows".
  EXPECT_EQ(system->rfind(*windows, 0), 0u) << *system << " is not below " << *windows;

  const std::string self = platform::ProgramPath();
  EXPECT_TRUE(platform::FileExists(self)) << self;
  EXPECT_EQ(fs::path(FromUtf8(self)).filename(), "platform_win32_tests.exe");
  // "platform_win32_tests.exe" has 24 characters, so what is left must end in the backslash.
  // Renaming the test program means changing both the name and this number.
  EXPECT_EQ(platform::ExtractFilePath(self), self.substr(0, self.size() - 24));
}

TEST(Win32ProfileTest, SystemWriterSetsEntriesAndReportsFailure) {
  TempDir dir;
  const std::string ini = dir / "System.ini";
  // Section and key differ in case from the names written below, so the writer must match them
  // without regard to case.
  WriteBytes(ini, FromString("[boot]\r\nshell=explorer.exe\r\n[Drivers]\r\nMIDI1=old.dll\r\n"));
  vcl::TIniFile file(ini);
  file.WriteString("drivers", "midi1", "vqddrv00.dll");
  file.WriteString("drivers", "wave1", "vqddrv00.dll");
  const std::string text = ReadText(ini);
  EXPECT_NE(text.find("shell=explorer.exe"), std::string::npos) << text;
  // Looked for without its key, so the test does not depend on whether the file keeps "MIDI1" or
  // takes "midi1".
  EXPECT_NE(text.find("=vqddrv00.dll"), std::string::npos) << text;
  EXPECT_EQ(text.find("old.dll"), std::string::npos) << text;
  EXPECT_NE(text.find("wave1=vqddrv00.dll"), std::string::npos) << text;

  // A folder that does not exist is never created.
  const std::string nowhere = dir / "missing\\System.ini";
  try {
    vcl::TIniFile(nowhere).WriteString("drivers", "midi1", "x");
    FAIL() << "no exception";
  } catch (const vcl::Exception& e) {
    // The message carries the path just as it was given.
    EXPECT_EQ(e.Message(), "Unable to write to " + nowhere);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));

  // The names the Linux writer refuses, refused with its words.
  const struct {
    std::string section, key, value, error;
  } refused[] = {
      {"drivers", "midi1", "a\r\nb", "a section, key or value cannot hold a line break or NUL"},
      {"drivers", " ", "x", "the key is empty"},
      {"drivers", "a=b", "x", "a key cannot hold '='"},
      {"drivers", " ;midi", "x", "a key cannot begin with ';' or '['"},
      {"drivers", "[midi", "x", "a key cannot begin with ';' or '['"},
      {"drv]x", "midi1", "x", "a section name cannot hold ']'"},
  };
  const std::string before = ReadText(ini);
  for (const auto& c : refused) {
    SCOPED_TRACE(c.key);
    // Declared inside the loop, so a message from an earlier case cannot pass for this one.
    std::string error;
    EXPECT_FALSE(platform::WritePrivateProfileString(c.section, c.key, c.value, ini, &error));
    EXPECT_EQ(error, c.error);
  }
  // No refused call may have touched the file, not even in part.
  EXPECT_EQ(ReadText(ini), before);
}

}  // namespace
