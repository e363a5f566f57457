// Path rules, the Windows folders and the run-time file queries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "platform/rtl/sysutils.h"
#include "platform/windows/paths.h"
#include "platform/windows/windirs.h"
#include "tests/helpers/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using test_support::TempDir;

// The folder must exist already: a stream that cannot open its file drops the text without an
// error.
void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

// Sets or clears an environment variable for one test and restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv or unsetenv, which may make the pointer from getenv
    // invalid. The optional keeps an unset variable apart from an empty one. setenv copies its
    // argument, so the value may be a temporary string; the name is kept as a pointer and must
    // outlive the object, as a literal does.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Guards for the same variable nest: the inner one puts back what the outer one set, and the
  // outer one the value from before the test.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Restores the current directory and the path rules whatever a test did.
// The Wine prefix has no drives unless a test makes them, so the current
// drive is "/".
class PathRules : public ::testing::Test {
 protected:
  // A test's TempDir is gone by the time this runs, possibly with the current directory inside it;
  // saved_cwd_ is absolute and leads back out. TearDown also runs after a failed ASSERT.
  void TearDown() override {
    platform::SetWindowsPaths(false);
    fs::current_path(saved_cwd_);
  }
  fs::path saved_cwd_ = fs::current_path();
  ScopedEnv prefix_{"WINEPREFIX", "/nonexistent-wine-prefix"};
};

TEST_F(PathRules, OffLeavesEveryPathAsItIs) {
  platform::SetWindowsPaths(false);
  for (const std::string path : {"\\Pallix\\Tkm50\\data.1", "C:\\x", "System.INI", ""}) {
    EXPECT_EQ(platform::NativePath(path), path);
  }
}

TEST_F(PathRules, OnMapsSeparatorsRootAndDrive) {
  TempDir tmp;
  fs::current_path(tmp.path());
  platform::SetWindowsPaths(true);
  EXPECT_TRUE(platform::WindowsPaths());
  // No drive exists here, so C: falls back to the current drive "/", and the second row gives
  // "/Pallix/Tkm50/" with its last separator kept. Without a separator after the colon the name is
  // relative: "c:data.1" becomes "data.1". The temporary folder is empty, so no case matching
  // interferes with the relative names.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"\\Pallix\\Tkm50\\data.1", "/Pallix/Tkm50/data.1"},
      {"C:\\Pallix\\Tkm50\\", "/Pallix/Tkm50/"},
      {"c:data.1", "data.1"},
      {"data.1", "data.1"},
      {"sub\\data.1", "sub/data.1"},
      {"/mixed\\forms/x", "/mixed/forms/x"},
      {"..\\up", "../up"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::NativePath(c.in), c.out) << c.in;
}

TEST_F(PathRules, OnMatchesMissingNamesIgnoringCase) {
  TempDir tmp;
  fs::create_directories(tmp.path() / "windows" / "SYSTEM32");
  Touch(tmp.path() / "windows" / "system.ini");
  Touch(tmp.path() / "windows" / "SYSTEM32" / "VQDCTL.EXE");
  // Two spellings of one name: the choice must not depend on listing order.
  Touch(tmp.path() / "windows" / "b.TXT");
  // All three spellings match the "B.TXT" asked for below, none of them exactly. The expected
  // answer, "B.txt", is the first in byte order, since 'B' is 0x42 and 'b' is 0x62.
  Touch(tmp.path() / "windows" / "b.txt");
  Touch(tmp.path() / "windows" / "B.txt");
  fs::create_directories(tmp.path() / "Exact");
  fs::create_directories(tmp.path() / "exact");
  platform::SetWindowsPaths(true);

  const std::string root = tmp.str();
  // An exact name wins over one that differs in case, as "Exact" and "exact" show. From the first
  // name that is not found the rest stays as given: "Vqddrv00.dll" keeps its spelling inside the
  // matched SYSTEM32, and in the row with Missing and Deeper just the separators change.
  const struct {
    std::string in, out;
  } cases[] = {
      {root + "\\Windows\\System.ini", root + "/windows/system.ini"},
      {root + "\\WINDOWS\\system32\\Vqdctl.exe", root + "/windows/SYSTEM32/VQDCTL.EXE"},
      {root + "\\windows\\system32\\Vqddrv00.dll", root + "/windows/SYSTEM32/Vqddrv00.dll"},
      {root + "\\windows\\B.TXT", root + "/windows/B.txt"},
      {root + "\\Exact\\x", root + "/Exact/x"},
      {root + "\\exact\\x", root + "/exact/x"},
      {root + "\\Missing\\Deeper\\File.txt", root + "/Missing/Deeper/File.txt"},
      {root + "\\Windows\\", root + "/windows/"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::NativePath(c.in), c.out) << c.in;

  // Relative names are looked up from the current directory.
  fs::current_path(tmp.path() / "windows");
  EXPECT_EQ(platform::NativePath("SYSTEM.INI"), "system.ini");
  EXPECT_EQ(platform::NativePath("System32\\vqdctl.exe"), "SYSTEM32/VQDCTL.EXE");
}

TEST_F(PathRules, CurrentDriveIsTheDeepestDriveHoldingTheCurrentDirectory) {
  TempDir tmp;
  // The temporary folder may be reached through a link, while the current directory is reported
  // resolved. The results are compared as text, so the root is resolved too.
  const fs::path root = fs::canonical(tmp.path());
  const fs::path prefix = root / "prefix", dosdevices = prefix / "dosdevices";
  for (const char* dir : {"prefix/dosdevices", "prefix/drive_c/windows", "media/cdrom/setup",
                          "media/cdrom2", "media/other", "elsewhere", "media/cdrom/PALLIX/Tkm50"}) {
    fs::create_directories(root / dir);
  }
  Touch(root / "media" / "file");
  // As Wine lays them out: c: relative, the others absolute; device entries
  // such as "d::" and "com1", a dangling drive and a drive that is a file
  // are no drives.
  fs::create_directory_symlink("../drive_c", dosdevices / "c:");
  fs::create_directory_symlink(root / "media" / "cdrom", dosdevices / "d:");
  fs::create_directory_symlink(root / "media", dosdevices / "e:");
  fs::create_symlink(root / "media" / "file", dosdevices / "f:");
  fs::create_symlink(root / "gone", dosdevices / "g:");
  fs::create_symlink("/dev/null", dosdevices / "d::");
  fs::create_symlink("/dev/null", dosdevices / "com1");
  // This guard replaces the fixture's prefix without drives until the test ends.
  ScopedEnv wine("WINEPREFIX", prefix.c_str());

  const struct {
    fs::path cwd, drive;
  } cases[] = {
      {root / "media/cdrom/setup", root / "media/cdrom"},  // d: is deeper than e:
      {root / "media/cdrom", root / "media/cdrom"},
      {root / "media/cdrom2", root / "media"},  // whole names only
      {root / "media/other", root / "media"},
      {prefix / "drive_c/windows", prefix / "drive_c"},
      {root / "elsewhere", "/"},  // no drive holds it: Wine's z:
  };
  for (const auto& c : cases) {
    fs::current_path(c.cwd);
    EXPECT_EQ(platform::CurrentDriveRoot(), c.drive.string()) << c.cwd;
  }
  // With z: mapped to "/" as Wine makes it, the deeper drives still win.
  fs::create_directory_symlink("/", dosdevices / "z:");
  fs::current_path(root / "media/other");
  EXPECT_EQ(platform::CurrentDriveRoot(), (root / "media").string());
  fs::current_path(root / "elsewhere");
  EXPECT_EQ(platform::CurrentDriveRoot(), "/");

  platform::SetWindowsPaths(true);
  const std::string cd = (root / "media/cdrom").string();
  // The letter D finds the entry "d:" whatever its case, and Pallix then matches the folder
  // PALLIX. A name without a separator after the colon starts at the drive's root when another
  // drive is current, so setup is found in cdrom, and stays relative when D: is current. The
  // answers depend on the current directory, so the loop sets it before asking NativePath.
  const struct {
    fs::path cwd;
    std::string in, out;
  } paths[] = {
      {root / "media/cdrom/setup", "\\Pallix\\Tkm50\\data.1", cd + "/PALLIX/Tkm50/data.1"},
      {root / "media/cdrom/setup", "data.1", "data.1"},
      // A native path, as the directory queries give, is no drive's.
      {root / "media/cdrom/setup", root.string() + "/elsewhere\\x", root.string() + "/elsewhere/x"},
      {root / "elsewhere", "\\Pallix\\Tkm50\\data.1", "/Pallix/Tkm50/data.1"},
      {root / "elsewhere", "D:\\Pallix\\x", cd + "/PALLIX/x"},
      {root / "elsewhere", "d:setup\\x", cd + "/setup/x"},
      {root / "media/cdrom", "d:setup\\x", "setup/x"},       // D: is current: relative
      {root / "media/cdrom", "Q:\\Pallix", cd + "/PALLIX"},  // no such drive: current
      {root / "media/cdrom", "C:\\windows", (prefix / "drive_c/windows").string()},
  };
  for (const auto& p : paths) {
    fs::current_path(p.cwd);
    EXPECT_EQ(platform::NativePath(p.in), p.out) << p.in << " from " << p.cwd;
  }
}

TEST_F(PathRules, MatchFileNameTouchesOnlyTheLastName) {
  TempDir tmp;
  fs::create_directories(tmp.path() / "Dir");
  Touch(tmp.path() / "Dir" / "system.ini");
  EXPECT_EQ(platform::MatchFileName(tmp.str() + "/Dir/System.INI"), tmp.str() + "/Dir/system.ini");
  // The folder is spelled "dir" but exists as "Dir". The folder part is taken as given, so the
  // lookup finds no such folder and the path comes back unchanged. The Windows rules are off here:
  // this match works without them.
  EXPECT_EQ(platform::MatchFileName(tmp.str() + "/dir/System.INI"), tmp.str() + "/dir/System.INI");
  EXPECT_EQ(platform::MatchFileName(tmp.str() + "/Dir/new.ini"), tmp.str() + "/Dir/new.ini");
  fs::current_path(tmp.path() / "Dir");
  EXPECT_EQ(platform::MatchFileName("SYSTEM.ini"), "system.ini");
}

TEST_F(PathRules, FileExistsOnlyForFiles) {
  TempDir tmp;
  Touch(tmp.path() / "data.1");
  fs::create_directories(tmp.path() / "folder");
  EXPECT_TRUE(platform::FileExists(tmp.str() + "/data.1"));
  EXPECT_FALSE(platform::FileExists(tmp.str() + "/folder"));
  EXPECT_FALSE(platform::FileExists(tmp.str() + "/data.2"));
  EXPECT_FALSE(platform::FileExists(""));
  EXPECT_FALSE(platform::FileExists(tmp.str() + "/DATA.1"));

  platform::SetWindowsPaths(true);
  EXPECT_TRUE(platform::FileExists(tmp.str() + "\\DATA.1"));
  EXPECT_FALSE(platform::FileExists(tmp.str() + "\\FOLDER"));
}

TEST(SysUtils, ExtractFilePathKeepsTheLastDelimiter) {
  // Both separators count, whichever comes last, and the rest of the path is not converted. With
  // no separator the result is empty, so putting a file name after it still gives a valid relative
  // path.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/opt/setup/Setup", "/opt/setup/"},
      {"C:\\Pallix\\Setup.exe", "C:\\Pallix\\"},
      {"/mixed\\name/x\\Setup", "/mixed\\name/x\\"},
      {"Setup", ""},
      {"/", "/"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::ExtractFilePath(c.in), c.out) << c.in;
}

TEST(SysUtils, ProgramPathIsThisTestProgram) {
  const std::string self = platform::ProgramPath();
  ASSERT_FALSE(self.empty());
  EXPECT_TRUE(fs::path(self).is_absolute());
  // The name is that of the test program's executable, so renaming it in the build needs a change
  // here.
  EXPECT_EQ(fs::path(self).filename(), "platform_tests");
  EXPECT_TRUE(platform::FileExists(self));
}

TEST(WindowsDirs, FromWinePrefix) {
  TempDir tmp;
  const std::string prefix = tmp.str() + "/prefix";
  fs::create_directories(prefix + "/drive_c/windows/system32");
  // With a HOME that does not exist, an answer cannot come from the default prefix.
  ScopedEnv home("HOME", "/nonexistent-home");
  {
    ScopedEnv wine("WINEPREFIX", prefix.c_str());
    EXPECT_EQ(platform::WindowsDirectory(), prefix + "/drive_c/windows");
    EXPECT_EQ(platform::SystemDirectory(), prefix + "/drive_c/windows/system32");
  }
  {
    ScopedEnv wine("WINEPREFIX", (prefix + "//").c_str());
    EXPECT_EQ(platform::WindowsDirectory(), prefix + "/drive_c/windows");
  }
  {
    const fs::path saved = fs::current_path();
    fs::current_path(tmp.path());
    ScopedEnv wine("WINEPREFIX", "prefix");
    const auto windows = platform::WindowsDirectory();
    // The directory is restored before the first ASSERT, which would leave the test early; no
    // fixture restores it here. The checks that follow also need the result to be absolute, as it
    // was computed in another directory.
    fs::current_path(saved);
    ASSERT_TRUE(windows.has_value());
    EXPECT_TRUE(fs::equivalent(*windows, prefix + "/drive_c/windows"));
    EXPECT_TRUE(fs::path(*windows).is_absolute());
  }
}

TEST(WindowsDirs, DefaultPrefixIsWineInHome) {
  TempDir tmp;
  ScopedEnv home("HOME", tmp.str().c_str());
  // The cast gives the list one element type; nullptr and "" alone would not agree. Unset and
  // empty must both lead to .wine in HOME, and the folder is removed at the end of each round so
  // that the second one starts without it.
  for (const char* unset_or_empty : {static_cast<const char*>(nullptr), ""}) {
    ScopedEnv wine("WINEPREFIX", unset_or_empty);
    EXPECT_FALSE(platform::WindowsDirectory().has_value());
    fs::create_directories(tmp.path() / ".wine" / "drive_c" / "windows");
    EXPECT_EQ(platform::WindowsDirectory(), tmp.str() + "/.wine/drive_c/windows");
    EXPECT_FALSE(platform::SystemDirectory().has_value());
    fs::create_directories(tmp.path() / ".wine" / "drive_c" / "windows" / "system32");
    EXPECT_EQ(platform::SystemDirectory(), tmp.str() + "/.wine/drive_c/windows/system32");
    fs::remove_all(tmp.path() / ".wine");
  }
}

TEST(WindowsDirs, MissingFoldersFailAndAreNotCreated) {
  TempDir tmp;
  const std::string prefix = tmp.str() + "/empty-prefix";
  ScopedEnv wine("WINEPREFIX", prefix.c_str());
  EXPECT_FALSE(platform::WindowsDirectory().has_value());
  EXPECT_FALSE(platform::SystemDirectory().has_value());
  EXPECT_FALSE(fs::exists(prefix));

  // A file where the folder should be is no folder.
  fs::create_directories(prefix + "/drive_c");
  Touch(prefix + "/drive_c/windows");
  EXPECT_FALSE(platform::WindowsDirectory().has_value());
}

}  // namespace
