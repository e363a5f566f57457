// The INI writer: editing rules on text, the file it writes, TIniFile and the
// profile-write tool.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/vcl/inifiles.h"
#include "platform/windows/paths.h"
#include "platform/windows/profile.h"
#include "tests/helpers/temp_dir.h"

namespace fs = std::filesystem;
using platform::EditProfileText;
using Outcome = platform::ProfileEdit::Outcome;

namespace {

using test_support::TempDir;

// Binary mode keeps the line ends as they are in the file. A missing file gives an empty string,
// so tests that care about existence list the folder with Entries as well.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// directory_iterator gives names in no fixed order, so they are sorted before a comparison.
// Comparing the whole list also catches a temporary or lock file that a writer left behind.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Before and after of one edit; `after` empty means the text is left alone.
struct EditCase {
  const char* name;
  std::string before;
  std::string section, key, value;
  // nullopt expects the outcome Unchanged; an empty string would expect a change to empty text.
  std::optional<std::string> after;
  bool stable = true;  // a second identical edit finds the entry
};

// GoogleTest finds this overload by the argument's type and prints the case's name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

// A row is the name, the text before, section, key, value and the text after. The name becomes
// part of the test's name, so it must be unique and made of letters and digits. Blank lines at a
// section's end stay behind a new key: in NewKeyAfterLastNonBlankLine midi1 goes under "wave=a",
// before the two blank lines. New lines copy the first line end in the file, so
// FirstLineEndDecides gets LF although its second line ends in CR LF; a replaced entry keeps the
// end its line had, or none.
const EditCase kEditCases[] = {
    {"NewFile", "", "drivers", "midi1", "v", "[drivers]\r\nmidi1=v\r\n"},
    {"NewSectionAtEnd", "[boot]\r\nshell=x\r\n", "drivers", "midi1", "v",
     "[boot]\r\nshell=x\r\n[drivers]\r\nmidi1=v\r\n"},
    {"NewSectionAfterUnendedLastLine", "[boot]\r\nshell=x", "drivers", "midi1", "v",
     "[boot]\r\nshell=x\r\n[drivers]\r\nmidi1=v\r\n"},
    {"NewKeyAfterLastNonBlankLine", "[drivers]\r\nwave=a\r\n\r\n  \r\n[boot]\r\n", "drivers",
     "midi1", "v", "[drivers]\r\nwave=a\r\nmidi1=v\r\n\r\n  \r\n[boot]\r\n"},
    {"NewKeyAfterComment", "[drivers]\r\n; keep\r\n\r\n", "drivers", "midi1", "v",
     "[drivers]\r\n; keep\r\nmidi1=v\r\n\r\n"},
    {"NewKeyInEmptySection", "[drivers]\r\n[boot]\r\n", "drivers", "midi1", "v",
     "[drivers]\r\nmidi1=v\r\n[boot]\r\n"},
    {"NewKeyAfterUnendedLastLine", "[drivers]\r\nwave=a", "drivers", "midi1", "v",
     "[drivers]\r\nwave=a\r\nmidi1=v\r\n"},
    {"NewKeyAfterUnendedHeader", "[drivers]", "drivers", "midi1", "v", "[drivers]\r\nmidi1=v\r\n"},
    {"KeyReplacedKeepingSpelling", "[drivers]\r\n MIDI1 = old \r\nwave=a\r\n", "drivers", "midi1",
     "v", "[drivers]\r\nMIDI1=v\r\nwave=a\r\n"},
    {"KeyOnUnendedLastLine", "[drivers]\r\nmidi1=old", "drivers", "midi1", "v",
     "[drivers]\r\nmidi1=v"},
    {"SectionBlanksAndCaseIgnored", " \t[ DRIVERS ]\t\r\nmidi1=old\r\n", "drivers", "midi1", "v",
     " \t[ DRIVERS ]\t\r\nmidi1=v\r\n"},
    {"TextAfterHeaderIgnored", "[drivers] ; note\r\nmidi1=old\r\n", "drivers", "midi1", "v",
     "[drivers] ; note\r\nmidi1=v\r\n"},
    {"ArgumentsTrimmed", "", " drivers ", " midi1\t", "v", "[drivers]\r\nmidi1=v\r\n"},
    {"FirstMatchingSectionOnly", "[drivers]\r\na=1\r\n[Drivers]\r\nmidi1=old\r\n", "drivers",
     "midi1", "v", "[drivers]\r\na=1\r\nmidi1=v\r\n[Drivers]\r\nmidi1=old\r\n"},
    {"FirstMatchingKeyOnly", "[drivers]\r\nmidi1=a\r\nMidi1=b\r\n", "drivers", "midi1", "v",
     "[drivers]\r\nmidi1=v\r\nMidi1=b\r\n"},
    {"KeyInOtherSectionIgnored", "[boot]\r\nmidi1=a\r\n[drivers]\r\n", "drivers", "midi1", "v",
     "[boot]\r\nmidi1=a\r\n[drivers]\r\nmidi1=v\r\n"},
    {"KeyBeforeAnySectionIgnored", "midi1=a\r\n", "drivers", "midi1", "v",
     "midi1=a\r\n[drivers]\r\nmidi1=v\r\n"},
    {"CommentNeverMatches", "[drivers]\r\n;midi1=a\r\n  ;midi1=b\r\n", "drivers", "midi1", "v",
     "[drivers]\r\n;midi1=a\r\n  ;midi1=b\r\nmidi1=v\r\n"},
    {"BareKeyGetsValue", "[drivers]\r\n Midi1 \r\nwave=a\r\n", "drivers", "midi1", "v",
     "[drivers]\r\nMidi1=v\r\nwave=a\r\n"},
    {"KeyIsTextBeforeFirstEquals", "[drivers]\r\nmidi1=a=b\r\nx=midi1\r\n", "drivers", "midi1", "v",
     "[drivers]\r\nmidi1=v\r\nx=midi1\r\n"},
    {"UnclosedBracketIsAnEntry", "[drivers]\r\n[midi1\r\nwave=a\r\n", "drivers", "midi1", "v",
     "[drivers]\r\n[midi1\r\nwave=a\r\nmidi1=v\r\n"},
    {"LfFile", "[boot]\nx=1\n", "drivers", "midi1", "v", "[boot]\nx=1\n[drivers]\nmidi1=v\n"},
    {"CrFile", "[drivers]\rwave=a\r\r[boot]\r", "drivers", "midi1", "v",
     "[drivers]\rwave=a\rmidi1=v\r\r[boot]\r"},
    {"FirstLineEndDecides", "[a]\nb=1\r\n", "drivers", "midi1", "v",
     "[a]\nb=1\r\n[drivers]\nmidi1=v\n"},
    {"MixedLineEndsKept", "[drivers]\rwave=a\nmidi1=old\r\n[x]\n", "drivers", "midi1", "v",
     "[drivers]\rwave=a\nmidi1=v\r\n[x]\n"},
    {"ValueAlreadyThere", "[drivers]\r\nmidi1=v\r\n", "drivers", "midi1", "v", std::nullopt},
    {"ValueAlreadyThereWithBlanks", "[Drivers]\r\n MIDI1 = v \r\n", "drivers", "midi1", "v",
     std::nullopt},
    {"ValueCaseMatters", "[drivers]\r\nmidi1=V\r\n", "drivers", "midi1", "v",
     "[drivers]\r\nmidi1=v\r\n"},
    {"EmptyValueOnBareKey", "[drivers]\r\nmidi1\r\n", "drivers", "midi1", "",
     "[drivers]\r\nmidi1=\r\n"},
    {"BytesOutsideAsciiPassThrough", "[\xB5\xE5\xB6\xF3]\r\n\xC7\xD1=\x80\xFF\r\n", "drivers",
     "\xC5\xB0", "\xB0\xAA",
     "[\xB5\xE5\xB6\xF3]\r\n\xC7\xD1=\x80\xFF\r\n[drivers]\r\n\xC5\xB0=\xB0\xAA\r\n"},
    {"Utf8BomKept", "\xEF\xBB\xBF[drivers]\r\nwave=a\r\n", "drivers", "midi1", "\xEA\xB0\x80",
     "\xEF\xBB\xBF[drivers]\r\nwave=a\r\nmidi1=\xEA\xB0\x80\r\n"},
    {"Utf8BomOnly", "\xEF\xBB\xBF", "drivers", "midi1", "v",
     "\xEF\xBB\xBF[drivers]\r\nmidi1=v\r\n"},
};

class EditText : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditText, GivesExpectedBytes) {
  const EditCase& c = GetParam();
  const auto edit = EditProfileText(c.before, c.section, c.key, c.value);
  if (c.after) {
    ASSERT_EQ(edit.outcome, Outcome::Changed) << edit.error;
    EXPECT_EQ(edit.text, *c.after);
    // Writing the same entry again finds it in place.
    if (c.stable) {
      EXPECT_EQ(EditProfileText(edit.text, c.section, c.key, c.value).outcome, Outcome::Unchanged);
    }
  } else {
    EXPECT_EQ(edit.outcome, Outcome::Unchanged);
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, EditText, ::testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Writes the byte order mark and then each unit in that order: U+AC00 becomes 00 AC for little and
// AC 00 for big. Characters beyond U+FFFF arrive as two units already, so no pairing is needed
// here.
std::string Utf16(const std::u16string& units, bool little) {
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (const char16_t u : units) {
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out.push_back(little ? lo : hi);
    out.push_back(little ? hi : lo);
  }
  return out;
}

TEST(EditTextUtf16, KeepsByteOrderAndConvertsArguments) {
  for (const bool little : {true, false}) {
    SCOPED_TRACE(little ? "UTF-16LE" : "UTF-16BE");
    // "가" is U+AC00; "[드]" has units whose bytes look like '[' and CR when read alone.
    const std::u16string before = u"[\uB4DC\u0D5B]\r\nk=1\r\n[Drivers]\r\nmidi1=old\r\n";
    // The value is passed as UTF-8, and its second character, F0 9F 98 80, is U+1F600, which takes
    // the two units D83D DE00 in the file. The key is asked for as MIDI1 but keeps the file's
    // spelling.
    const std::u16string after =
        u"[\uB4DC\u0D5B]\r\nk=1\r\n[Drivers]\r\nmidi1=\uAC00\U0001F600\r\n";
    const auto edit =
        EditProfileText(Utf16(before, little), "drivers", "MIDI1", "\xEA\xB0\x80\xF0\x9F\x98\x80");
    ASSERT_EQ(edit.outcome, Outcome::Changed) << edit.error;
    EXPECT_EQ(edit.text, Utf16(after, little));

    // The last line has no end, so one is added before the new section. It is LF, as after
    // "[boot]", and is written as a full two-byte unit like the rest.
    const auto added = EditProfileText(Utf16(u"[boot]\nx=1", little), "drivers", "wave1", "v");
    ASSERT_EQ(added.outcome, Outcome::Changed);
    EXPECT_EQ(added.text, Utf16(u"[boot]\nx=1\n[drivers]\nwave1=v\n", little));

    EXPECT_EQ(EditProfileText(Utf16(u"[drivers]\r\nmidi1 = v\r\n", little), "drivers", "midi1", "v")
                  .outcome,
              Outcome::Unchanged);
  }
}

TEST(EditTextInvalid, RefusesWhatCannotBeWrittenFaithfully) {
  // The lengths given to std::string count the NUL bytes, at which a plain literal would stop.
  // OddUtf16 has 3 bytes after its mark, one and a half units. C7 D1 is refused for a UTF-16 file,
  // where it has to be converted; an 8-bit file takes such bytes as they are. KeyStartingABracket
  // shows why '[' is refused: key "[midi1" with value "v]" would be written as "[midi1=v]" and
  // read as a section header.
  const struct {
    const char* name;
    std::string file, section, key, value;
  } cases[] = {
      {"LineBreakInValue", "", "drivers", "midi1", "v\r\nwave1=evil"},
      {"LineBreakInSection", "", "drivers]\n[x", "midi1", "v"},
      {"NulInKey", "", "drivers", std::string("mi\0di", 5), "v"},
      {"EmptyKey", "", "drivers", "  ", "v"},
      {"OddUtf16", std::string("\xFF\xFE[\0a", 5), "drivers", "midi1", "v"},
      {"NotUtf8ForUtf16", std::string("\xFF\xFE", 2), "drivers", "midi1", "\xC7\xD1"},
      {"SurrogateForUtf16", std::string("\xFE\xFF", 2), "drivers", "midi1", "\xED\xA0\x80"},
      {"TruncatedUtf8ForUtf16", std::string("\xFE\xFF", 2), "drivers", "midi1", "\xEA\xB0"},
      // Names the reader would never find again, or take for another line.
      {"EqualsInKey", "", "drivers", "midi=1", "v"},
      {"KeyStartingAComment", "", "drivers", " ;midi1", "v"},
      {"KeyReadAsAHeader", "[drivers]\r\n", "drivers", "[drivers]", "v"},
      {"KeyStartingABracket", "", "drivers", "[midi1", "v]"},
      {"BracketInSection", "", "a]b", "midi1", "v"},
  };
  for (const auto& c : cases) {
    const auto edit = EditProfileText(c.file, c.section, c.key, c.value);
    EXPECT_EQ(edit.outcome, Outcome::Invalid) << c.name;
    EXPECT_FALSE(edit.error.empty()) << c.name;
  }
}

// Random files built from the pieces that matter: whatever the layout, an
// edit changes at most one line's content or inserts whole lines, and a second
// identical edit finds nothing to do.
TEST(EditTextSweep, ChangesOnlyTheEntryAndIsStable) {
  const char* pieces[] = {"[drivers]", " [ DRIVERS ] ", "[boot]", "[drivers", "midi1=a",
                          "MIDI1 = v", ";midi1=c",      "midi1",  "",         "  ",
                          "x=y",       "\xC7\xD1=1",    "=z",     "[]",       "wave1=v"};
  const char* ends[] = {"\r\n", "\n", "\r"};
  // A fixed seed gives the same files on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string before;
    const int lines = static_cast<int>(rng() % 8);
    for (int i = 0; i < lines; ++i) {
      before += pieces[rng() % std::size(pieces)];
      // The last line gets no line end in about half of the files, since an edit may then have to
      // supply it.
      if (i + 1 < lines || rng() % 2 == 0) before += ends[rng() % std::size(ends)];
    }
    const auto edit = EditProfileText(before, "drivers", "midi1", "v");
    ASSERT_NE(edit.outcome, Outcome::Invalid) << before;
    if (edit.outcome == Outcome::Unchanged) continue;
    const std::string& after = edit.text;
    // What the two texts share at the front and at the back is skipped, and the rest of the old
    // text is what the edit removed. For lines "midi1=a" and "midi1=v", both ended by LF, the
    // prefix is 6 and the suffix 1, which leaves "a".
    size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) {
      ++prefix;
    }
    size_t suffix = 0;
    // Subtracting the prefix keeps the two parts from overlapping. When lines are added at the end
    // the prefix may cover all of the old text; the suffix must then stay 0, or the length passed
    // to substr would wrap around.
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
      ++suffix;
    }
    const std::string removed = before.substr(prefix, before.size() - prefix - suffix);
    // A line break here would mean that lines were removed or joined. An inserted key removes
    // nothing, so the string is then empty and passes.
    EXPECT_EQ(removed.find_first_of("\r\n"), std::string::npos) << before;
    EXPECT_EQ(EditProfileText(after, "drivers", "midi1", "v").outcome, Outcome::Unchanged)
        << before;
  }
}

TEST(WriteProfile, CreatesMissingFileButNeverItsFolder) {
  TempDir tmp;
  const std::string file = tmp.str() + "/System.ini";
  std::string error;
  ASSERT_TRUE(platform::WritePrivateProfileString("drivers", "midi1", "vqddrv00.dll", file, &error))
      << error;
  // A new file has no line end to copy and gets CR LF. It is created under the name as given,
  // capital included.
  EXPECT_EQ(ReadFile(file), "[drivers]\r\nmidi1=vqddrv00.dll\r\n");
  EXPECT_EQ(Entries(tmp.path()), std::vector<std::string>{"System.ini"});

  const std::string orphan = tmp.str() + "/no-such-folder/System.ini";
  EXPECT_FALSE(platform::WritePrivateProfileString("drivers", "midi1", "v", orphan, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(tmp.path() / "no-such-folder"));
  EXPECT_EQ(Entries(tmp.path()), std::vector<std::string>{"System.ini"});
}

TEST(WriteProfile, EditsExistingFileMatchedIgnoringCaseKeepingItsMode) {
  TempDir tmp;
  const fs::path actual = tmp.path() / "system.ini";
  WriteFile(actual, "[boot]\r\nshell=progman.exe\r\n[drivers]\r\nmidi1=old.drv\r\n");
  fs::permissions(actual, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The path says System.INI while the folder holds system.ini. The case is ignored although this
  // test does not switch on the Windows path rules; the list of entries below shows that no second
  // file was made.
  ASSERT_TRUE(platform::WritePrivateProfileString("DRIVERS", "MIDI1", "vqddrv00.dll",
                                                  tmp.str() + "/System.INI"));
  ASSERT_TRUE(
      platform::WritePrivateProfileString("drivers", "wave1", "vqddrv00.dll", actual.string()));
  EXPECT_EQ(
      ReadFile(actual),
      "[boot]\r\nshell=progman.exe\r\n[drivers]\r\nmidi1=vqddrv00.dll\r\nwave1=vqddrv00.dll\r\n");
  EXPECT_EQ(Entries(tmp.path()), std::vector<std::string>{"system.ini"});
  // A file that takes the old one's place by a rename is a new one, so it must be given the old
  // bits: 0640 here, where umask 022 would make 0644.
  EXPECT_EQ(fs::status(actual).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(WriteProfile, ValueAlreadyThereLeavesFileUntouched) {
  TempDir tmp;
  const fs::path file = tmp.path() / "system.ini";
  WriteFile(file, "[drivers]\r\nmidi1 = vqddrv00.dll\r\n");
  // A year back is far from the time of the test, so even a rewrite with the same bytes would show
  // as a changed time.
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  fs::last_write_time(file, long_ago);
  ASSERT_TRUE(platform::WritePrivateProfileString("drivers", "midi1", "vqddrv00.dll", file));
  EXPECT_EQ(fs::last_write_time(file), long_ago);
  EXPECT_EQ(ReadFile(file), "[drivers]\r\nmidi1 = vqddrv00.dll\r\n");
}

TEST(WriteProfile, ReadOnlyFileFailsUnchangedEvenForRoot) {
  TempDir tmp;
  const fs::path file = tmp.path() / "system.ini";
  const std::string before = "[drivers]\r\nmidi1=old\r\n";
  WriteFile(file, before);
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::string error;
  // Root may write to a 0444 file, so an attempt to open it would succeed; the missing write bits
  // have to be checked themselves.
  EXPECT_FALSE(platform::WritePrivateProfileString("drivers", "midi1", "v", file, &error));
  EXPECT_NE(error.find("read-only"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_EQ(Entries(tmp.path()), std::vector<std::string>{"system.ini"});
}

// Writers replace the file by a rename, so each must see the others' edits:
// twenty at once, each adding its own key, lose none of them.
TEST(WriteProfile, ConcurrentWritersLoseNoKey) {
  TempDir tmp;
  const std::string file = tmp.str() + "/system.ini";
  for (int round = 0; round < 5; ++round) {
    // Each round starts without the file, so the writers race to create it as well. One that did
    // not see another's new file could drop its key or add a second [drivers] header, which the
    // checks below look for.
    fs::remove(file);
    std::vector<std::thread> writers;
    std::atomic<int> failed{0};
    for (int k = 0; k < 20; ++k) {
      // k is copied because the loop changes it while the threads run; the rest is captured by
      // reference and outlives them, as they are joined below. The count of failures is atomic
      // since several threads may raise it.
      writers.emplace_back([&, k] {
        if (!platform::WritePrivateProfileString("drivers", "key" + std::to_string(k),
                                                 "value" + std::to_string(k), file)) {
          ++failed;
        }
      });
    }
    for (auto& w : writers) w.join();
    EXPECT_EQ(failed, 0);
    const std::string text = ReadFile(file);
    int present = 0;
    for (int k = 0; k < 20; ++k) {
      const std::string entry = "key" + std::to_string(k) + "=value" + std::to_string(k) + "\r\n";
      present += text.find(entry) != std::string::npos;
    }
    EXPECT_EQ(present, 20) << "round " << round << ":\n" << text;
    EXPECT_EQ(text.find("[drivers]"), text.rfind("[drivers]"));
    EXPECT_EQ(Entries(tmp.path()), std::vector<std::string>{"system.ini"});
  }
}

TEST(WriteProfile, RefusesFolderAndBadArgumentsLeavingFileAlone) {
  TempDir tmp;
  fs::create_directories(tmp.path() / "folder.ini");
  EXPECT_FALSE(
      platform::WritePrivateProfileString("drivers", "midi1", "v", tmp.str() + "/folder.ini"));
  EXPECT_FALSE(platform::WritePrivateProfileString("drivers", "midi1", "v", ""));

  const fs::path file = tmp.path() / "system.ini";
  // The file is a UTF-16LE mark and "[d", 6 bytes, with the length given because of the NULs. For
  // such a file the value C7 must be converted and is not valid UTF-8, so the write is refused.
  const std::string before = std::string("\xFF\xFE[\0d\0", 6);
  WriteFile(file, before);
  EXPECT_FALSE(platform::WritePrivateProfileString("drivers", "midi1", "\xC7", file));
  EXPECT_FALSE(platform::WritePrivateProfileString("drivers", "midi1", "a\nb", file));
  EXPECT_FALSE(platform::WritePrivateProfileString("drivers", "[drivers]", "v", file));
  EXPECT_EQ(ReadFile(file), before);
  // Nor is a missing file created for a name that is refused.
  EXPECT_FALSE(
      platform::WritePrivateProfileString("drivers]", "midi1", "v", tmp.str() + "/new.ini"));
  EXPECT_EQ(Entries(tmp.path()), (std::vector<std::string>{"folder.ini", "system.ini"}));
}

TEST(WriteProfile, EditsTheTargetOfALink) {
  TempDir tmp;
  const fs::path target = tmp.path() / "real.ini";
  WriteFile(target, "[drivers]\n");
  fs::create_symlink("real.ini", tmp.path() / "system.ini");
  ASSERT_TRUE(
      platform::WritePrivateProfileString("drivers", "midi1", "v", tmp.str() + "/system.ini"));
  // The link stays and its target is edited, unlike ReplacingFile, which puts a new file in the
  // place of a link to a file.
  EXPECT_TRUE(fs::is_symlink(tmp.path() / "system.ini"));
  EXPECT_EQ(ReadFile(target), "[drivers]\nmidi1=v\n");
}

// Every name of one file shares its writers' turns, and a hard link stays
// one file with the others, as on Windows, where the file is written in place.
TEST(WriteProfile, WritersThroughLinksShareTheFile) {
  TempDir tmp;
  const fs::path real = tmp.path() / "system.ini";
  WriteFile(real, "[boot]\r\n");
  fs::create_symlink("system.ini", tmp.path() / "symbolic.ini");
  fs::create_hard_link(real, tmp.path() / "hard.ini");
  fs::create_directory(tmp.path() / "sub");
  // sub/up leads back to the temporary folder, so "sub/up/system.ini" is a fourth name of the same
  // file, reached through a linked folder. With 24 writers and k % 4 each name gets six.
  fs::create_directory_symlink("..", tmp.path() / "sub" / "up");
  const std::string names[] = {real.string(), tmp.str() + "/symbolic.ini", tmp.str() + "/hard.ini",
                               tmp.str() + "/sub/up/system.ini"};
  std::vector<std::thread> writers;
  std::atomic<int> failed{0};
  for (int k = 0; k < 24; ++k) {
    writers.emplace_back([&, k] {
      if (!platform::WritePrivateProfileString("drivers", "key" + std::to_string(k), "v",
                                               names[k % 4])) {
        ++failed;
      }
    });
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(failed, 0);
  // A rename over one name would leave the other hard link with the old content, so the file has
  // to keep its identity here.
  EXPECT_TRUE(fs::equivalent(real, tmp.path() / "hard.ini"));
  for (const std::string& name : names) {
    const std::string text = ReadFile(name);
    for (int k = 0; k < 24; ++k) {
      EXPECT_NE(text.find("key" + std::to_string(k) + "=v\r\n"), std::string::npos)
          << name << " lost key" << k << ":\n"
          << text;
    }
  }
  EXPECT_EQ(Entries(tmp.path()),
            (std::vector<std::string>{"hard.ini", "sub", "symbolic.ini", "system.ini"}));
}

TEST(TIniFile, WritesThroughWindowsPathRules) {
  TempDir tmp;
  fs::create_directories(tmp.path() / "windows");
  const fs::path file = tmp.path() / "windows" / "system.ini";
  WriteFile(file, "[drivers]\r\nmidi1=mmsystem.dll\r\n");
  // The switch is shared by the whole process, so it is turned off again before the results are
  // read and before other tests run.
  platform::SetWindowsPaths(true);
  {
    vcl::TIniFile ini(tmp.str() + "\\Windows\\System.ini");
    ini.WriteString("drivers", "midi1", "vqddrv00.dll");
    ini.WriteString("drivers", "wave1", "vqddrv00.dll");
  }
  platform::SetWindowsPaths(false);
  EXPECT_EQ(ReadFile(file), "[drivers]\r\nmidi1=vqddrv00.dll\r\nwave1=vqddrv00.dll\r\n");
  EXPECT_EQ(Entries(tmp.path() / "windows"), std::vector<std::string>{"system.ini"});
}

TEST(TIniFile, FailureNamesThePathAsGiven) {
  TempDir tmp;
  const std::string path = tmp.str() + "/missing/System.ini";
  vcl::TIniFile ini(path);
  EXPECT_EQ(ini.FileName(), path);
  try {
    ini.WriteString("drivers", "midi1", "vqddrv00.dll");
    FAIL() << "no exception";
  } catch (const vcl::Exception& e) {
    EXPECT_EQ(e.Message(), "Unable to write to " + path);
  }
  EXPECT_FALSE(fs::exists(tmp.path() / "missing"));
}

// Runs profile-write with `args`, returning its exit code and standard error.
struct ToolRun {
  int code;
  std::string err;
};

// The arguments go to the shell as they are, so callers quote paths themselves.
ToolRun RunTool(const TempDir& tmp, const std::string& args) {
  const fs::path err = tmp.path() / "stderr.txt";
  const fs::path out = tmp.path() / "stdout.txt";
  const std::string command = std::string("'") + PROFILE_WRITE_PATH + "' " + args + " >'" +
                              out.string() + "' 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  // The code stays -1 when the shell could not be run or was ended by a signal, which shows in the
  // low seven bits. An exit code of 2 arrives as 0x0200 and is shifted down to 2.
  ToolRun run{-1, ReadFile(err)};
  // The shell's wait status: the exit code sits in the second byte.
  if (status != -1 && (status & 0x7F) == 0) run.code = (status >> 8) & 0xFF;
  // Output is expected for --help and for nothing else, so being empty must equal the absence of
  // that option. Both capture files are deleted afterwards, which lets the caller's last check
  // find the folder with win alone.
  EXPECT_EQ(ReadFile(out).empty(), args.find("--help") == std::string::npos) << args;
  fs::remove(err);
  fs::remove(out);
  return run;
}

TEST(ProfileWriteTool, ExitCodes) {
  TempDir tmp;
  fs::create_directories(tmp.path() / "win");
  const std::string dir = tmp.str();

  auto run = RunTool(tmp, "'" + dir + "/win/system.ini' drivers midi1 vqddrv00.dll");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadFile(tmp.path() / "win" / "system.ini"), "[drivers]\r\nmidi1=vqddrv00.dll\r\n");

  // Windows rules: backslashes and a differently cased folder and file name.
  run = RunTool(tmp, "-w '" + dir + "\\WIN\\System.ini' drivers wave1 -1");
  // The value -1 begins with a dash but follows the file name, and must be stored as it stands
  // instead of being read as an option.
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadFile(tmp.path() / "win" / "system.ini"),
            "[drivers]\r\nmidi1=vqddrv00.dll\r\nwave1=-1\r\n");

  // A key that would read as a section header: refused, the file as it was.
  run = RunTool(tmp, "'" + dir + "/win/system.ini' drivers '[drivers]' v");
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("a key cannot begin with ';' or '['"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(tmp.path() / "win" / "system.ini"),
            "[drivers]\r\nmidi1=vqddrv00.dll\r\nwave1=-1\r\n");

  run = RunTool(tmp, "'" + dir + "/nowhere/system.ini' drivers midi1 v");
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("Unable to write to " + dir + "/nowhere/system.ini"), std::string::npos)
      << run.err;

  // Exit code 2 is for calls the tool cannot understand, 1 for writes that failed. It needs four
  // words, file, section, key and value: three, five or none are misuse, and so is the unknown
  // option -x.
  for (const std::string misuse : {"", "a b c", "a b c d e", "-x a b c d"}) {
    run = RunTool(tmp, misuse);
    EXPECT_EQ(run.code, 2) << misuse;
    EXPECT_NE(run.err.find("usage:"), std::string::npos) << misuse;
  }
  EXPECT_EQ(RunTool(tmp, "--help").code, 0);
  EXPECT_EQ(Entries(tmp.path()), std::vector<std::string>{"win"});
}

}  // namespace
