// A write-protected target stops the installation as it does on Windows: the
// component's message in the error box, the old file as it was, the later
// steps not run and System.ini untouched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "installer/MainFrm.h"
#include "platform/windows/paths.h"
#include "tests/helpers/codec_fixture.h"

namespace {

namespace fs = std::filesystem;
using codec_test::FromString;
using codec_test::ReadBytes;
using codec_test::TempDir;
using codec_test::WriteBytes;
using mainfrm::InstallSteps;

TEST(WriteProtectedInstallation, StopsAtTheProtectedTarget) {
  TempDir root;
  const fs::path cwd = root.path() / "cwd";
  const fs::path windows = root.path() / "prefix" / "drive_c" / "windows";
  const fs::path system = windows / "system32";
  fs::create_directories(cwd);
  fs::create_directories(system);

  // The data set, made by the component itself.
  std::vector<codec_test::Bytes> payloads;
  for (int n = 1; n <= 5; ++n) {
    payloads.push_back(codec_test::MixedData(3000 + 1000 * n, n));
    // Every round reuses the name plain, and the last one stays behind, which is why the listing
    // of root at the end expects it.
    WriteBytes(root / "plain", payloads.back());
    lzrw1::Tlzrw1 codec(nullptr);
    codec.InputFile = root / "plain";
    codec.OutputFile = (cwd / ("data." + std::to_string(n))).string();
    codec.CompressMode = lzrw1::TCompressMode::Fast;
    codec.Compress();
  }
  // Step 3's target exists, read-only; the next ones are missing.
  const fs::path protected_target = system / InstallSteps[2].OutputName;
  WriteBytes(protected_target.string(), FromString("the installed driver"));
  const auto read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(protected_target, read_only);
  WriteBytes((windows / "System.ini").string(), FromString("[boot]\r\nshell=progman.exe\r\n"));

  const fs::path old_cwd = fs::current_path();
  const char* old_prefix = std::getenv("WINEPREFIX");
  // The text is copied because setenv below may invalidate the pointer that getenv returned;
  // nullopt keeps unset apart from set but empty.
  const std::optional<std::string> saved_prefix =
      old_prefix ? std::optional<std::string>(old_prefix) : std::nullopt;
  fs::current_path(cwd);
  ::setenv("WINEPREFIX", (root.path() / "prefix").c_str(), 1);
  platform::SetWindowsPaths(true);
  std::vector<std::string> boxes;
  // Answers OK at once so that no box waits for a user, and keeps only the text for the checks.
  vcl::Application->SetMessageBoxHook([&](const std::string& text, const std::string&, uint32_t) {
    boxes.push_back(text);
    return vcl::IDOK;
  });
  bool finished = false;
  int tag = 0;
  std::string panel;
  {
    // The form has its own block, so it is destroyed while the hook, paths and prefix still hold;
    // its results are copied out first.
    mainfrm::TMainForm form(nullptr);
    form.Activate();
    finished = form.Finished;
    tag = form.Tag;
    panel = form.MsgPanel->Caption();
  }
  // Process-wide state is put back before the first ASSERT, since a failed ASSERT leaves the test
  // at once and would carry the hook, prefix and directory into later tests.
  vcl::Application->SetMessageBoxHook(nullptr);
  vcl::Application->Reset();
  platform::SetWindowsPaths(false);
  if (saved_prefix) {
    ::setenv("WINEPREFIX", saved_prefix->c_str(), 1);
  } else {
    ::unsetenv("WINEPREFIX");
  }
  fs::current_path(old_cwd);

  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Lzrw1 : Outputfile " + system.string() + "\\" + InstallSteps[2].OutputName +
                          " can not be opened !");
  // Steps count from 1 and InstallSteps from 0. What steps 1 and 2 wrote stays in place: the stop
  // does not roll them back.
  for (int n = 1; n <= 2; ++n) {
    EXPECT_EQ(ReadBytes((system / InstallSteps[n - 1].OutputName).string()), payloads[n - 1]);
  }
  EXPECT_EQ(ReadBytes(protected_target.string()), FromString("the installed driver"));
  EXPECT_EQ(fs::status(protected_target).permissions(), read_only);
  for (int n = 4; n <= 5; ++n) EXPECT_FALSE(fs::exists(system / InstallSteps[n - 1].OutputName));
  EXPECT_EQ(ReadBytes((windows / "System.ini").string()),
            FromString("[boot]\r\nshell=progman.exe\r\n"));
  EXPECT_EQ(root.List(), (std::set<std::string>{"cwd", "plain", "prefix"}));
  // Three entries: the outputs of steps 1 and 2 and the protected file, so the failed step left no
  // partial or temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(system), fs::directory_iterator()), 3);
  // Finished is true for a stopped run too; it is Tag that reads -1.
  EXPECT_TRUE(finished);
  EXPECT_EQ(tag, -1);
  EXPECT_EQ(panel, InstallSteps[2].PanelText);
}

}  // namespace
