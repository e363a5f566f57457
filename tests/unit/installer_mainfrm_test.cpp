// The installation without a window: TMainForm built from its resource, every
// way FormActivate can end, where the data set is looked for, and the mends
// for failed directory queries and nested activations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "installer/MainFrm.h"
#include "platform/crypto/file_digest.h"
#include "platform/files/file.h"
#include "platform/rtl/sysutils.h"
#include "platform/windows/data_trust.h"
#include "platform/windows/paths.h"

namespace {

namespace fs = std::filesystem;
using mainfrm::InstallSteps;
using mainfrm::TMainForm;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A container holding the data in stored LZRW1/KH blocks, made by hand so the
// installation tests do not depend on an encoder.
std::string StoredContainer(const std::string& data) {
  std::string out = "WRZL";
  const auto put = [&out](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(static_cast<uint32_t>(data.size()), 4);
  for (size_t pos = 0;; pos += 32768) {
    const size_t n = std::min<size_t>(32768, data.size() - pos);
    put(static_cast<uint32_t>(n + 1), 2);
    out += '\x80';
    out += data.substr(pos, n);
    if (n < 32768) break;
  }
  return out;
}

// Distinct contents per file; file 2 spans two blocks.
std::string Payload(int n) {
  std::string s;
  const size_t size = n == 2 ? 40000 : 1000 + 100 * n;
  while (s.size() < size) s += "payload " + std::to_string(n) + " of the T-KM50 set; ";
  s.resize(size);
  return s;
}

struct Box {
  std::string text, caption;
  uint32_t flags;
};

class Installation : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("setup-test-" + std::to_string(rd()));
    fs::create_directories(root_ / "cwd");
    windows_ = root_ / "prefix" / "drive_c" / "windows";
    system_ = windows_ / "system32";
    fs::create_directories(system_);
    old_cwd_ = fs::current_path();
    fs::current_path(root_ / "cwd");
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix != nullptr) old_prefix_ = prefix;
    ::setenv("WINEPREFIX", (root_ / "prefix").c_str(), 1);
    platform::SetWindowsPaths(true);
    vcl::Application->Title = "Setup";
    vcl::Application->SetMessageBoxHook(
        [this](const std::string& text, const std::string& caption, uint32_t flags) {
          boxes_.push_back({text, caption, flags});
          return vcl::IDOK;
        });
    vcl::Screen->SetSize(800, 600);
    form_ = std::make_unique<TMainForm>(nullptr);
    // Every caption the panel is given, as the window would paint it.
    form_->MsgPanel->OnChanged = [this](vcl::TControl& c) {
      if (captions_.empty() || captions_.back() != c.Caption()) captions_.push_back(c.Caption());
    };
  }

  void TearDown() override {
    form_.reset();
    vcl::Application->SetMessageBoxHook(nullptr);
    vcl::Application->SetProcessMessagesHook(nullptr);
    vcl::Application->Reset();
    platform::SetWindowsPaths(false);
    if (old_prefix_)
      ::setenv("WINEPREFIX", old_prefix_->c_str(), 1);
    else
      ::unsetenv("WINEPREFIX");
    fs::current_path(old_cwd_);
    std::error_code ec;
    fs::permissions(windows_ / "System.ini", fs::perms::owner_all, ec);
    fs::remove_all(root_, ec);
  }

  void MakeDataSet(const fs::path& dir, int without = 0) {
    fs::create_directories(dir);
    for (int n = 1; n <= 5; ++n) {
      if (n != without) WriteFile(dir / ("data." + std::to_string(n)), StoredContainer(Payload(n)));
    }
  }

  // SHA256SUMS for the set in dir as sha256sum writes it.
  static std::string Sums(const fs::path& dir) {
    std::string sums;
    for (int n = 1; n <= 5; ++n) {
      const std::string name = "data." + std::to_string(n);
      sums += platform::Sha256OfFile((dir / name).string()) + "  " + name + "\n";
    }
    return sums;
  }

  // Nothing installed, no box shown, and in dir only a fresh set with its
  // SHA256SUMS.
  void StartAgainWithSignedSet(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry);
    for (const auto& step : InstallSteps) fs::remove(system_ / step.OutputName);
    fs::remove(windows_ / "System.ini");
    boxes_.clear();
    MakeDataSet(dir);
    WriteFile(dir / "SHA256SUMS", Sums(dir));
  }

  std::vector<std::string> SystemFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(system_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  void ExpectInstalled(int up_to) const {
    for (int n = 1; n <= 5; ++n) {
      const fs::path target = system_ / InstallSteps[n - 1].OutputName;
      if (n <= up_to)
        EXPECT_EQ(ReadFile(target), Payload(n)) << target;
      else
        EXPECT_FALSE(fs::exists(target)) << target;
    }
  }

  fs::path root_, windows_, system_, old_cwd_;
  std::optional<std::string> old_prefix_;
  std::unique_ptr<TMainForm> form_;
  std::vector<Box> boxes_;
  std::vector<std::string> captions_;
};

constexpr const char* kDrivers = "[drivers]\r\nmidi1=vqddrv00.dll\r\nwave1=vqddrv00.dll\r\n";

TEST_F(Installation, FormCreateCoversTheScreenAndCentresThePanel) {
  const struct {
    int w, h, left, top;
  } screens[] = {{640, 480, 195, 219},
                 {1024, 768, 387, 363},
                 {800, 600, 275, 279},
                 {249, 41, 0, 0},
                 {250, 40, 0, 0}};
  for (const auto& s : screens) {
    vcl::Screen->SetSize(s.w, s.h);
    TMainForm form(nullptr);
    EXPECT_EQ(form.Left, 0);
    EXPECT_EQ(form.Top, 0);
    EXPECT_EQ(form.Width, s.w);
    EXPECT_EQ(form.Height, s.h);
    EXPECT_EQ(form.MsgPanel->Left, s.left) << s.w;
    EXPECT_EQ(form.MsgPanel->Top, s.top) << s.h;
    EXPECT_EQ(form.MsgPanel->Width, 249);
    EXPECT_EQ(form.MsgPanel->Height, 41);
  }
  // The rest comes from the resource as it stands.
  TMainForm& f = *form_;
  EXPECT_EQ(f.Tag, -1);
  EXPECT_FALSE(f.Finished);
  EXPECT_EQ(f.Caption(), "KORVEX Soft MIDI Setup");
  EXPECT_EQ(f.BorderStyle, vcl::TFormBorderStyle::bsNone);
  EXPECT_EQ(f.Color, vcl::clNavy);
  EXPECT_EQ(f.Cursor, vcl::crHourGlass);
  EXPECT_EQ(f.Font.Name, "굴림");
  EXPECT_EQ(f.Font.Height, -12);
  EXPECT_EQ(f.Font.Charset, vcl::HANGEUL_CHARSET);
  EXPECT_EQ(f.Label1->Caption(), "T-KM50  설치 프로그램");
  EXPECT_EQ(f.Label2->Caption(), f.Label1->Caption());
  EXPECT_EQ(f.Label1->Left - f.Label2->Left, 4);
  EXPECT_EQ(f.Label1->Top - f.Label2->Top, 4);
  EXPECT_EQ(f.Label1->Font.Color, vcl::clWindowText);
  EXPECT_EQ(f.Label2->Font.Color, vcl::clWhite);
  EXPECT_EQ(f.Label2->Font.Height, -32);
  EXPECT_EQ(f.Label2->Font.Style, 3);
  EXPECT_TRUE(f.Label1->Transparent && f.Label2->Transparent);
  EXPECT_FALSE(f.CMP->Visible());
  EXPECT_EQ(f.CMP->Caption(), "");  // Loaded ran: no designer text at run time
  EXPECT_TRUE(f.MsgPanel->Visible());
  EXPECT_EQ(f.MsgPanel->Caption(), "");
  EXPECT_EQ(&f.MsgPanel->EffectiveFont(), &f.Font);
  EXPECT_EQ(f.MsgPanel->Cursor, vcl::crHourGlass);
  // Creation order: later controls lie above earlier ones.
  ASSERT_EQ(f.Controls().size(), 4u);
  EXPECT_EQ(f.Controls()[0], f.Label1);
  EXPECT_EQ(f.Controls()[1], f.Label2);
  EXPECT_EQ(f.Controls()[3], f.MsgPanel);
}

TEST_F(Installation, SuccessInstallsFiveFilesAndRegistersTheDriver) {
  MakeDataSet(root_ / "cwd");
  form_->Activate();
  EXPECT_TRUE(boxes_.empty()) << boxes_[0].text;
  ExpectInstalled(5);
  EXPECT_EQ(ReadFile(windows_ / "System.ini"), kDrivers);
  EXPECT_TRUE(form_->Finished);
  EXPECT_EQ(form_->Tag, 1);
  EXPECT_FALSE(form_->MsgPanel->Visible());
  std::vector<std::string> expected;
  for (const auto& step : InstallSteps) expected.push_back(step.PanelText);
  EXPECT_EQ(captions_, expected);
  EXPECT_EQ(form_->CMP->InputFile, "data.5");
}

TEST_F(Installation, MissingDataSetShowsTheErrorBoxAndInstallsNothing) {
  form_->Activate();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "설치 오류");
  EXPECT_EQ(boxes_[0].text,
            "설치에 필요한 데이터 파일을 찾을 수 없습니다.  데이터 파일은 설치 프로그램과 같은 "
            "위치나 디렉토리 '\\Pallix\\Tkm50'에 있어야 합니다.");
  EXPECT_EQ(boxes_[0].flags, vcl::MB_OK | vcl::MB_ICONERROR);
  EXPECT_TRUE(SystemFiles().empty());
  EXPECT_FALSE(fs::exists(windows_ / "System.ini"));
  EXPECT_TRUE(form_->Finished);
  EXPECT_EQ(form_->Tag, -1);
  EXPECT_TRUE(form_->MsgPanel->Visible());
  EXPECT_EQ(form_->MsgPanel->Caption(), "");
}

TEST_F(Installation, OnlyData1IsLookedFor) {
  // data.2 to data.5 elsewhere do not make a data set; data.1 alone does.
  WriteFile(root_ / "cwd" / "data.2", StoredContainer(Payload(2)));
  form_->Activate();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "설치 오류");
}

TEST_F(Installation, MissingData3StopsAtStepThree) {
  MakeDataSet(root_ / "cwd", 3);
  form_->Activate();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Lzrw1 : Inputfile data.3 not found !");
  EXPECT_EQ(boxes_[0].caption, "Setup");
  EXPECT_EQ(boxes_[0].flags, vcl::MB_OK | vcl::MB_ICONERROR);
  ExpectInstalled(2);
  EXPECT_FALSE(fs::exists(windows_ / "System.ini"));
  EXPECT_TRUE(form_->Finished);
  EXPECT_EQ(form_->Tag, -1);
  EXPECT_TRUE(form_->MsgPanel->Visible());
  EXPECT_EQ(form_->MsgPanel->Caption(), InstallSteps[2].PanelText);
}

TEST_F(Installation, DamagedDataFileLeavesNoPartialTarget) {
  MakeDataSet(root_ / "cwd");
  std::string damaged = StoredContainer(Payload(4));
  damaged.resize(damaged.size() - 10);
  WriteFile(root_ / "cwd" / "data.4", damaged);
  form_->Activate();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Lzrw1 : ERROR READING FROM data.4 !");
  ExpectInstalled(3);
  EXPECT_EQ(form_->MsgPanel->Caption(), InstallSteps[3].PanelText);
  EXPECT_EQ(form_->Tag, -1);
}

TEST_F(Installation, DataSetWithSumsIsCheckedBeforeAnythingIsInstalled) {
  const fs::path dir = root_ / "cwd";
  platform::File held;
  const auto replace = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  const struct {
    const char* what;
    std::function<void()> change;  // applied to a good set and its SHA256SUMS
    const char* damaged;           // the file the box names; nullptr: installed
  } cases[] = {
      {"flipped payload byte in data.3 (still decodes)",
       [&] {
         std::string data = ReadFile(dir / "data.3");
         data[500] ^= 0x20;
         WriteFile(dir / "data.3", data);
       },
       "data.3"},
      {"no line for data.4",
       [&] {
         std::string sums = ReadFile(dir / "SHA256SUMS");
         const size_t line = sums.find("  data.4\n") - 64;
         WriteFile(dir / "SHA256SUMS", sums.erase(line, 64 + 9));
       },
       "data.4"},
      {"data.5 missing", [&] { fs::remove(dir / "data.5"); }, "data.5"},
      {"two lines for data.2 that disagree",
       [&] {
         const std::string sums = ReadFile(dir / "SHA256SUMS");
         WriteFile(dir / "SHA256SUMS", sums + std::string(64, '0') + "  data.2\n");
       },
       "data.2"},
      {"a digest with a letter that is no hex digit",
       [&] {
         std::string sums = ReadFile(dir / "SHA256SUMS");
         sums[0] = 'g';
         WriteFile(dir / "SHA256SUMS", sums);
       },
       "data.1"},
      {"SHA256SUMS held by another program",
       [&] { held = platform::File::OpenRead((dir / "SHA256SUMS").string()); }, "SHA256SUMS"},
      {"good set", [] {}, nullptr},
      // What sha256sum -c also takes (binary marks, upper case, CRLF, lines
      // for other files), with names matched as Windows matches them.
      {"good set in other spellings",
       [&] {
         std::string sums = ReadFile(dir / "SHA256SUMS");
         std::transform(sums.begin(), sums.end(), sums.begin(), ::toupper);
         sums = replace(replace(sums, "  DATA.2", " *DATA.2"), "DATA.5\n", "DATA.5\r\n");
         WriteFile(dir / "SHA256SUMS", std::string(64, 'a') + "  Setup.exe\n" + sums);
       },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartAgainWithSignedSet(dir);
    captions_.clear();
    c.change();
    form_->Tag = -1;
    form_->Activate();
    held.Close();
    if (c.damaged == nullptr) {
      EXPECT_TRUE(boxes_.empty()) << boxes_[0].text;
      ExpectInstalled(5);
      EXPECT_EQ(ReadFile(windows_ / "System.ini"), kDrivers);
      continue;
    }
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, "설치 오류");
    EXPECT_EQ(boxes_[0].text, std::string("데이터 파일이 손상되었습니다: ") + c.damaged);
    EXPECT_EQ(boxes_[0].flags, vcl::MB_OK | vcl::MB_ICONERROR);
    EXPECT_TRUE(SystemFiles().empty());
    EXPECT_FALSE(fs::exists(windows_ / "System.ini"));
    EXPECT_TRUE(captions_.empty());
    EXPECT_TRUE(form_->Finished);
    EXPECT_EQ(form_->Tag, -1);
  }
}

TEST_F(Installation, SumsAreTakenFromTheFolderWhereData1WasFound) {
  const fs::path program_dir = fs::path(platform::ProgramPath()).parent_path();
  MakeDataSet(root_ / "cwd");
  // Beside the program, a set whose SHA256SUMS fits nothing: not this set's.
  WriteFile(program_dir / "SHA256SUMS", std::string(64, '0') + "  data.1\n");
  form_->Activate();
  EXPECT_TRUE(boxes_.empty()) << boxes_[0].text;
  ExpectInstalled(5);
  // The set beside the program, with that SHA256SUMS (spelled in another case).
  for (const auto& entry : fs::directory_iterator(root_ / "cwd")) fs::remove(entry);
  fs::rename(program_dir / "SHA256SUMS", program_dir / "sha256sums");
  MakeDataSet(program_dir);
  form_->Activate();
  for (int n = 1; n <= 5; ++n) fs::remove(program_dir / ("data." + std::to_string(n)));
  fs::remove(program_dir / "sha256sums");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "데이터 파일이 손상되었습니다: data.1");
}

TEST_F(Installation, UnwritableSystemIniFailsAfterTheFiles) {
  MakeDataSet(root_ / "cwd");
  WriteFile(windows_ / "System.ini", "[boot]\r\nshell=progman.exe\r\n");
  fs::permissions(windows_ / "System.ini", fs::perms::owner_read | fs::perms::group_read);
  form_->Activate();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Unable to write to " + windows_.string() + "\\System.ini");
  ExpectInstalled(5);
  EXPECT_EQ(ReadFile(windows_ / "System.ini"), "[boot]\r\nshell=progman.exe\r\n");
  EXPECT_TRUE(form_->Finished);
  EXPECT_EQ(form_->Tag, -1);
  EXPECT_EQ(form_->MsgPanel->Caption(), InstallSteps[4].PanelText);
  EXPECT_TRUE(form_->MsgPanel->Visible());
}

TEST_F(Installation, ExistingTargetsAreReplacedAndKeysOverwritten) {
  MakeDataSet(root_ / "cwd");
  WriteFile(system_ / "VQDCTL.EXE", "an older driver, much longer than nothing at all");
  WriteFile(system_ / "vqdwav00.tbl", "old table");
  WriteFile(
      windows_ / "system.ini",
      "[boot]\r\nshell=progman.exe\r\n[Drivers]\r\nMIDI1 = mmsystem.dll\r\ntimer=timer.drv\r\n"
      "wave1=sb16.drv\r\n\r\n[386Enh]\r\n");
  form_->Activate();
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(ReadFile(system_ / "VQDCTL.EXE"), Payload(1));
  EXPECT_EQ(ReadFile(system_ / "vqdwav00.tbl"), Payload(5));
  // Replaced in place, not placed beside the old ones.
  EXPECT_THAT(SystemFiles(), ElementsAre("VQDCTL.EXE", "Vqddrv00.dll", "Vqdmod00.dll",
                                         "Vqdswp00.dll", "vqdwav00.tbl"));
  EXPECT_FALSE(fs::exists(windows_ / "System.ini"));
  EXPECT_EQ(ReadFile(windows_ / "system.ini"),
            "[boot]\r\nshell=progman.exe\r\n[Drivers]\r\nMIDI1=vqddrv00.dll\r\ntimer=timer.drv\r\n"
            "wave1=vqddrv00.dll\r\n\r\n[386Enh]\r\n");
}

TEST_F(Installation, EveryActivationInstallsAgain) {
  MakeDataSet(root_ / "cwd");
  form_->Activate();
  ExpectInstalled(5);
  WriteFile(system_ / "Vqdmod00.dll", "tampered");
  WriteFile(windows_ / "System.ini", "[drivers]\r\nmidi1=other.dll\r\n");
  form_->Activate();
  EXPECT_TRUE(boxes_.empty());
  ExpectInstalled(5);
  EXPECT_EQ(ReadFile(windows_ / "System.ini"), kDrivers);
  EXPECT_EQ(captions_.size(), 10u);
  EXPECT_EQ(form_->Tag, 1);
}

TEST_F(Installation, ActivationDuringTheInstallationIsIgnored) {
  MakeDataSet(root_ / "cwd");
  int nested = 0;
  bool finished_inside = true, terminated_inside = true;
  vcl::Application->SetProcessMessagesHook([&] {
    // Messages handled between blocks: an activation and a mouse move.
    if (nested++ == 0) {
      form_->Activate();
      finished_inside = form_->Finished;
      form_->MouseMoveAt(0, 2, 590);
      terminated_inside = vcl::Application->Terminated();
    }
  });
  form_->Activate();
  EXPECT_GT(nested, 1);
  EXPECT_FALSE(finished_inside);
  EXPECT_FALSE(terminated_inside);
  EXPECT_TRUE(boxes_.empty());
  ExpectInstalled(5);
  EXPECT_EQ(captions_.size(), 5u);  // one installation, not two
  EXPECT_TRUE(form_->Finished);
  EXPECT_EQ(form_->Tag, 1);
  // Once the handler has ended, an activation runs it again.
  vcl::Application->SetProcessMessagesHook(nullptr);
  form_->Activate();
  EXPECT_EQ(captions_.size(), 10u);
}

TEST_F(Installation, MouseMovesEndTheProgramOnlyWhenFinishedAndOverTheWindow) {
  const auto moved_ends_program = [&](int x, int y) {
    vcl::Application->Reset();
    form_->MouseMoveAt(0, x, y);
    return vcl::Application->Terminated();
  };
  EXPECT_FALSE(moved_ends_program(2, 590));  // before the installation
  MakeDataSet(root_ / "cwd", 2);
  form_->Activate();                           // ends by an exception: the panel stays
  EXPECT_FALSE(moved_ends_program(20, 20));    // over the title
  EXPECT_FALSE(moved_ends_program(400, 300));  // over the panel
  EXPECT_TRUE(moved_ends_program(2, 590));
  MakeDataSet(root_ / "cwd");
  form_->Activate();
  EXPECT_FALSE(form_->MsgPanel->Visible());
  EXPECT_TRUE(moved_ends_program(400, 300));  // where the panel was
}

TEST_F(Installation, FailedSystemDirectoryQueryInstallsNothing) {
  MakeDataSet(root_ / "cwd");
  fs::remove_all(root_ / "prefix");
  form_->Activate();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_THAT(boxes_[0].text, HasSubstr("Windows system directory could not be found"));
  EXPECT_EQ(boxes_[0].flags, vcl::MB_OK | vcl::MB_ICONERROR);
  // Not at the root of the drive either.
  for (const auto& step : InstallSteps) EXPECT_FALSE(fs::exists(fs::path("/") / step.OutputName));
  EXPECT_FALSE(fs::exists("/System.ini") &&
               ReadFile("/System.ini").find("vqddrv00") != std::string::npos);
  EXPECT_TRUE(captions_.empty());
  EXPECT_TRUE(form_->Finished);
  EXPECT_EQ(form_->Tag, -1);
}

TEST_F(Installation, CurrentDirectoryComesBeforeTheProgramFolder) {
  const fs::path program_dir = fs::path(platform::ProgramPath()).parent_path();
  MakeDataSet(root_ / "cwd");
  // A different, broken set beside the program: it must not be touched.
  WriteFile(program_dir / "data.1", "not a container");
  form_->Activate();
  fs::remove(program_dir / "data.1");
  EXPECT_TRUE(boxes_.empty()) << boxes_[0].text;
  ExpectInstalled(5);
  EXPECT_EQ(form_->CMP->InputFile, "data.5");  // relative names
}

TEST_F(Installation, ProgramFolderIsTheLastPlace) {
  const fs::path program_dir = fs::path(platform::ProgramPath()).parent_path();
  MakeDataSet(program_dir);
  form_->Activate();
  for (int n = 1; n <= 5; ++n) fs::remove(program_dir / ("data." + std::to_string(n)));
  EXPECT_TRUE(boxes_.empty()) << boxes_[0].text;
  ExpectInstalled(5);
  EXPECT_EQ(form_->CMP->InputFile, (program_dir / "data.5").string());
}

TEST_F(Installation, FixedFolderOnTheDriveOfTheCurrentDirectory) {
  // A CD-ROM as Wine maps one: d: leads to the folder that holds the data set
  // under Pallix\Tkm50, and Setup is started from inside that folder.
  const fs::path cdrom = root_ / "media" / "cdrom";
  MakeDataSet(cdrom / "Pallix" / "Tkm50");
  fs::create_directories(cdrom / "setup");
  fs::create_directories(root_ / "prefix" / "dosdevices");
  fs::create_directory_symlink("../drive_c", root_ / "prefix" / "dosdevices" / "c:");
  fs::create_directory_symlink(cdrom, root_ / "prefix" / "dosdevices" / "d:");
  fs::create_directory_symlink(root_ / "media", root_ / "prefix" / "dosdevices" / "e:");
  for (const fs::path& start : {cdrom, cdrom / "setup"}) {
    fs::current_path(start);
    for (const auto& step : InstallSteps) fs::remove(system_ / step.OutputName);
    form_->Activate();
    EXPECT_TRUE(boxes_.empty()) << boxes_[0].text;
    ExpectInstalled(5);
    EXPECT_EQ(form_->CMP->InputFile, "\\Pallix\\Tkm50\\data.5");
  }
  // Started from a folder that no drive but z: ("/") holds, the set on d: is
  // not on the current drive.
  if (fs::exists("/Pallix") || fs::exists("/pallix")) GTEST_SKIP() << "/Pallix exists";
  fs::current_path(root_ / "cwd");
  form_->Activate();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "설치 오류");
}

TEST_F(Installation, FixedFolderOnTheCurrentDrive) {
  // No drive of the prefix holds the current directory, so "\Pallix\Tkm50\"
  // lies at the root of the file system (Wine's z:); the test makes it only
  // where it may and it is not there already.
  const fs::path fixed = "/Pallix";
  std::error_code ec;
  if (fs::exists(fixed) || fs::exists("/pallix") || !fs::create_directory(fixed, ec)) {
    GTEST_SKIP() << "cannot use " << fixed;
  }
  const fs::path program_dir = fs::path(platform::ProgramPath()).parent_path();
  // Spelled in another case on disk, as a Windows drive would allow.
  MakeDataSet(fixed / "TKM50");
  WriteFile(program_dir / "data.1", "not a container");
  form_->Activate();
  fs::remove(program_dir / "data.1");
  fs::remove_all(fixed);
  EXPECT_TRUE(boxes_.empty()) << boxes_[0].text;
  ExpectInstalled(5);
  EXPECT_EQ(form_->CMP->InputFile, "\\Pallix\\Tkm50\\data.5");
}

TEST_F(Installation, BothCompressionMethodsInstall) {
  // Files compressed by the component itself, one per method.
  fs::create_directories(root_ / "plain");
  for (int n = 1; n <= 5; ++n) {
    const fs::path plain = root_ / "plain" / ("p." + std::to_string(n));
    WriteFile(plain, Payload(n));
    lzrw1::Tlzrw1 packer(nullptr);
    packer.SetVisible(false);
    packer.CompressMode = n % 2 == 0 ? lzrw1::TCompressMode::Fast : lzrw1::TCompressMode::Good;
    packer.InputFile = plain.string();
    packer.OutputFile = (root_ / "cwd" / ("data." + std::to_string(n))).string();
    packer.Compress();
  }
  EXPECT_EQ(ReadFile(root_ / "cwd" / "data.1").substr(0, 4), "!HZL");
  EXPECT_EQ(ReadFile(root_ / "cwd" / "data.2").substr(0, 4), "WRZL");
  form_->Activate();
  EXPECT_TRUE(boxes_.empty()) << boxes_[0].text;
  ExpectInstalled(5);
  // Checked against SHA256SUMS, the files are decoded from the handles the
  // check read them through; the LZH reader's read-ahead must not upset the
  // digest of the whole file.
  for (const auto& step : InstallSteps) fs::remove(system_ / step.OutputName);
  WriteFile(root_ / "cwd" / "SHA256SUMS", Sums(root_ / "cwd"));
  form_->Activate();
  EXPECT_TRUE(boxes_.empty()) << boxes_[0].text;
  ExpectInstalled(5);
  EXPECT_TRUE(form_->Completed);
}

// A data file changed between the check and its decompression: the bytes
// installed are always the bytes checked. A file put in the old one's place
// leaves the checked one to the held handle; one written over in place (what
// share modes refuse on Windows but nothing refuses on Linux, nor to a Linux
// program under Wine) is caught by its digest, and its target is not written.
TEST_F(Installation, DataFileChangedDuringTheInstallationIsNeverInstalled) {
  const fs::path dir = root_ / "cwd";
  const std::string other = StoredContainer(Payload(1));  // a good container, the wrong bytes
  const struct {
    const char* what;
    std::function<void(const fs::path&)> change;
    bool caught;  // the damaged box names data.5; otherwise the checked bytes install
  } cases[] = {
      {"renamed over",
       [&](const fs::path& data5) {
         WriteFile(dir / "new", other);
         fs::rename(dir / "new", data5);
       },
       false},
      {"deleted and made again",
       [&](const fs::path& data5) {
         fs::remove(data5);
         WriteFile(data5, other);
       },
       false},
      {"written over in place", [&](const fs::path& data5) { WriteFile(data5, other); }, true},
      // What no longer decodes is named as changed too, not as unreadable.
      {"cut short in place", [&](const fs::path& data5) { fs::resize_file(data5, 100); }, true},
      {"one byte changed in place",
       [&](const fs::path& data5) {
         std::fstream f(data5, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(600);
         f.put('!');
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartAgainWithSignedSet(dir);
    form_->Tag = -1;
    // Changed while step 1 runs, long after the check.
    bool changed = false;
    vcl::Application->SetProcessMessagesHook([&] {
      if (!changed && form_->MsgPanel->Caption() == InstallSteps[0].PanelText) {
        changed = true;
        c.change(dir / "data.5");
      }
    });
    form_->Activate();
    vcl::Application->SetProcessMessagesHook(nullptr);
    ASSERT_TRUE(changed);
    EXPECT_TRUE(form_->Finished);
    if (!c.caught) {
      EXPECT_TRUE(boxes_.empty()) << boxes_[0].text;
      ExpectInstalled(5);
      EXPECT_TRUE(form_->Completed);
      continue;
    }
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, "설치 오류");
    EXPECT_EQ(boxes_[0].text, "데이터 파일이 손상되었습니다: data.5");
    ExpectInstalled(4);
    EXPECT_THAT(SystemFiles(), ElementsAre("Vqdctl.exe", "Vqddrv00.dll", "Vqdmod00.dll",
                                           "Vqdswp00.dll"));  // no temporary left
    EXPECT_FALSE(fs::exists(windows_ / "System.ini"));
    EXPECT_FALSE(form_->Completed);
    EXPECT_EQ(form_->Tag, -1);
  }
}

// The program's exit status comes from Completed: set by a run that
// installed everything, cleared by every other ending, a later run's too.
TEST_F(Installation, CompletedOnlyAfterAFullInstallation) {
  const fs::path dir = root_ / "cwd";
  form_->Activate();
  EXPECT_FALSE(form_->Completed);  // no data set
  MakeDataSet(dir);
  form_->Activate();
  EXPECT_TRUE(form_->Completed);
  fs::remove(dir / "data.3");
  form_->Activate();
  EXPECT_FALSE(form_->Completed);  // a failure after a success
  MakeDataSet(dir);
  WriteFile(dir / "SHA256SUMS", std::string(64, '0') + "  data.1\n");
  form_->Activate();
  EXPECT_FALSE(form_->Completed);  // damaged
  fs::remove(dir / "SHA256SUMS");
  fs::permissions(windows_ / "System.ini", fs::perms::owner_read);
  form_->Activate();
  EXPECT_FALSE(form_->Completed);  // System.ini not written
  EXPECT_EQ(boxes_.size(), 4u);
}

// Where an elevated run takes its data set from, with the system's answers
// given by the test.
class FakeTrust final : public platform::DataTrust {
 public:
  bool elevated = true;
  std::vector<std::string> media, administrators_only;  // folders, as asked
  mutable std::vector<std::string> asked;
  mutable std::vector<std::string> files;

  bool Elevated() const override { return elevated; }
  bool OnProtectedMedia(const std::string& folder) const override {
    asked.push_back("media " + folder);
    return std::find(media.begin(), media.end(), folder) != media.end();
  }
  bool AdministratorsOnly(const std::string& folder,
                          const std::vector<std::string>& names) const override {
    asked.push_back("acl " + folder);
    files = names;
    return std::find(administrators_only.begin(), administrators_only.end(), folder) !=
           administrators_only.end();
  }
};

TEST_F(Installation, ElevatedRunPassesOverPlacesOthersCouldHaveFilled) {
  // d: is a drive whose root is the current directory and holds a set, and
  // \Pallix\Tkm50 on it another; a third lies in the program's folder.
  const fs::path drive = root_ / "drive";
  const std::string fixed = mainfrm::FixedDataDir;
  MakeDataSet(drive);
  MakeDataSet(drive / "Pallix" / "Tkm50");
  fs::create_directories(root_ / "prefix" / "dosdevices");
  fs::create_directory_symlink(drive, root_ / "prefix" / "dosdevices" / "d:");
  fs::current_path(drive);
  const std::string program = (root_ / "program").string() + "/";
  MakeDataSet(program);
  const struct {
    const char* what;
    bool elevated;
    std::vector<std::string> media, administrators_only;
    std::optional<std::string> taken;
    std::vector<std::string> asked;
  } cases[] = {
      {"not elevated: the first place, unasked", false, {}, {}, "", {}},
      {"elevated, nothing trusted: the program's folder",
       true,
       {},
       {},
       program,
       {"media ", "acl ", "media " + fixed, "acl " + fixed}},
      {"the current directory on protected media", true, {""}, {}, "", {"media "}},
      {"the fixed folder for administrators only",
       true,
       {},
       {fixed},
       fixed,
       {"media ", "acl ", "media " + fixed, "acl " + fixed}},
      {"the fixed folder on protected media",
       true,
       {fixed},
       {},
       fixed,
       {"media ", "acl ", "media " + fixed}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTrust trust;
    trust.elevated = c.elevated;
    trust.media = c.media;
    trust.administrators_only = c.administrators_only;
    EXPECT_EQ(mainfrm::LocateDataSet(program, trust), c.taken);
    EXPECT_EQ(trust.asked, c.asked);
  }
  // Every file the set may hold is looked at, SHA256SUMS among them.
  FakeTrust trust;
  (void)mainfrm::LocateDataSet(program, trust);
  EXPECT_THAT(trust.files,
              ElementsAre("data.1", "data.2", "data.3", "data.4", "data.5", "SHA256SUMS"));
  // Without the set beside the program, nothing is left: the box, nothing
  // installed.
  fs::remove_all(program);
  EXPECT_EQ(mainfrm::LocateDataSet(program, trust), std::nullopt);
  // A place without data.1 is not asked about.
  fs::remove(drive / "data.1");
  trust.asked.clear();
  (void)mainfrm::LocateDataSet(program, trust);
  EXPECT_THAT(trust.asked, ElementsAre("media " + fixed, "acl " + fixed));
}

// What an owner and an access list let others do.
TEST(DataTrust, OnlyTrustedAccountsMayChangeThePlace) {
  using platform::AccessEntry;
  const AccessEntry admins_full{true, false, true, 0x1F01FF, true};
  const AccessEntry users_read{true, false, true, 0x1200A9, false};
  const AccessEntry users_modify{true, false, true, 0x1301BF, false};
  const AccessEntry users_add_folder{true, false, true, platform::kRightAppendData, false};
  const AccessEntry users_modify_inherited_only{true, true, true, 0x1301BF, false};
  const AccessEntry users_denied_all{false, false, true, 0x1F01FF, false};
  const AccessEntry unreadable{true, false, false, 0, false};
  const struct {
    const char* what;
    bool owner_trusted, has_list;
    std::vector<AccessEntry> entries;
    uint32_t rights;
    bool only_trusted;
  } cases[] = {
      {"administrators full, users read",
       true,
       true,
       {admins_full, users_read},
       platform::kFolderRights,
       true},
      {"users may modify", true, true, {admins_full, users_modify}, platform::kFileRights, false},
      {"owned by someone else",
       false,
       true,
       {admins_full, users_read},
       platform::kFileRights,
       false},
      {"no access list: everyone may do everything", true, false, {}, platform::kFileRights, false},
      {"an entry for what is made inside only",
       true,
       true,
       {admins_full, users_modify_inherited_only},
       platform::kFolderRights,
       true},
      // C:\ lets users make folders: harmless above the data set's folder,
      // not in it.
      {"users may add folders, above",
       true,
       true,
       {admins_full, users_add_folder},
       platform::kAncestorRights,
       true},
      {"users may add folders, the folder itself",
       true,
       true,
       {admins_full, users_add_folder},
       platform::kFolderRights,
       false},
      // Deny entries are not weighed against allow entries.
      {"an allow entry behind a deny entry",
       true,
       true,
       {users_denied_all, users_modify},
       platform::kFileRights,
       false},
      {"a deny entry alone",
       true,
       true,
       {admins_full, users_denied_all},
       platform::kFileRights,
       true},
      {"an entry that cannot be read",
       true,
       true,
       {admins_full, unreadable},
       platform::kFileRights,
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::OnlyTrustedMay(c.owner_trusted, c.has_list, c.entries, c.rights),
              c.only_trusted)
        << c.what;
  }
}

// On Linux Setup writes its user's own Wine folder with that user's rights:
// never elevated, the places in their order.
TEST(DataTrust, LinuxNeverCountsAsElevated) {
  EXPECT_FALSE(platform::SystemDataTrust().Elevated());
}

}  // namespace
