// The registry of temporary files against a clean-up on another thread, as
// Windows runs its console control handler: a file made after the sweep must
// not outlive it, and a slot the sweep is reading must not be refilled under
// it. The hooks stop the program at each point the sweep can slip in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/file.h"
#include "platform/files/signals.h"
#include "platform/files/streams.h"
#include "tests/helpers/temp_dir.h"

namespace {

using test_support::TempDir;

// What a hook does at the point it waits for, then never again.
const char* hook_point = nullptr;
void (*hook_action)() = nullptr;
bool hook_fired = false;

void Hook(const char* where) {
  if (hook_fired || std::string(where) != hook_point) return;
  hook_fired = true;
  hook_action();
}

void SweepOnAnotherThread() {
  std::thread([] { platform::RemoveTemporariesNow(); }).join();
}

class TemporarySweep : public ::testing::Test {
 protected:
  void Arm(const char* where, void (*action)()) {
    hook_point = where;
    hook_action = action;
    hook_fired = false;
    platform::fault::SetTemporaryHook(Hook);
  }
  void TearDown() override {
    platform::fault::SetTemporaryHook(nullptr);
    platform::fault::ReopenTemporaries();
  }
};

// A clean-up begun while a file is being made: on Linux it waits for the
// making to end, then deletes the file; on Windows the file is deleted by
// its maker. Either way the output cannot take its name and nothing is left.
std::thread sweeper;
void StartSweep() {
  sweeper = std::thread([] { platform::RemoveTemporariesNow(); });
  while (!platform::TemporariesSwept()) std::this_thread::yield();
}

TEST_F(TemporarySweep, NothingMadeOnceItHasBegunSurvives) {
  // Outputs with a temporary name from the start, as where the file system
  // has no unnamed files, and (on Linux) unnamed ones that take a name only
  // when committed.
  for (const bool unnamed : {false, true}) {
    for (const char* where : {"registering", "creating"}) {
      for (const platform::IfExists if_exists :
           {platform::IfExists::Replace, platform::IfExists::Fail}) {
        SCOPED_TRACE(std::string(where) + (unnamed ? ", unnamed" : ", named") +
                     (if_exists == platform::IfExists::Fail ? ", new name" : ", replacing"));
        platform::fault::SetUnnamedFilesMissing(!unnamed);
        TempDir dir;
        const std::string target = dir / "Vqdctl.exe";
        if (if_exists == platform::IfExists::Replace) std::ofstream(target) << "old";
        const std::set<std::string> before = dir.List();
        Arm(where, StartSweep);
        platform::ReplacingFile out;
        const bool opened = out.Open(target, if_exists);
        if (opened) {
          EXPECT_EQ(out.Handle().Write("new", 3), 3);
        }
        const bool committed = opened && out.Commit();
        if (sweeper.joinable()) sweeper.join();
        // The program would end now.
        if (!hook_fired) continue;  // no such point on this side
        if (committed) {
          // Begun before the clean-up: the commit went through whole.
          std::ifstream in(target);
          EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
          EXPECT_EQ(dir.List(), (std::set<std::string>{"Vqdctl.exe"}));
        } else {
          EXPECT_EQ(dir.List(), before);
        }
        platform::fault::SetTemporaryHook(nullptr);
        EXPECT_FALSE(out.Open(dir / "Vqdmod00.dll"));
        EXPECT_TRUE(platform::CreateTemporaryFile("lzrw1-late").empty());
        EXPECT_EQ(dir.List().count("Vqdmod00.dll"), 0u);
        platform::fault::ReopenTemporaries();
      }
    }
  }
  platform::fault::SetUnnamedFilesMissing(false);
}

std::string swept_path, late_path;
bool late_registered = false;

TEST_F(TemporarySweep, TakesEachSlotForGood) {
  TempDir dir;
  swept_path = dir / "swept.tmp";
  late_path = dir / "late.tmp";
  std::ofstream(swept_path).put('x');
  std::ofstream(late_path).put('y');
  ASSERT_TRUE(platform::RegisterTemporary(swept_path.c_str()));
  // The program lets go of the slot and registers another file while the
  // sweep holds the slot, its path not yet read.
  Arm("sweeping", [] {
    platform::UnregisterTemporary(swept_path.c_str());
    late_registered = platform::RegisterTemporary(late_path.c_str());
  });
  SweepOnAnotherThread();
  EXPECT_TRUE(hook_fired);
  EXPECT_FALSE(late_registered);
  // The sweep deleted the file whose slot it took, not what came after.
  EXPECT_EQ(dir.List(), (std::set<std::string>{"late.tmp"}));
}

TEST_F(TemporarySweep, DeletesWhatIsRegisteredAndKeepsTheTarget) {
  for (const bool unnamed : {false, true}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    platform::fault::SetUnnamedFilesMissing(!unnamed);
    platform::fault::ReopenTemporaries();
    TempDir dir;
    const std::string target = dir / "Vqddrv00.dll";
    std::ofstream(target) << "old";
    platform::ReplacingFile out;
    ASSERT_TRUE(out.Open(target));
    EXPECT_EQ(out.Handle().Write("new", 3), 3);
#ifndef _WIN32
    EXPECT_EQ(dir.List().size(), unnamed ? 1u : 2u);
#endif
    SweepOnAnotherThread();
    // The program goes on until it ends: its output can no longer take the name.
    EXPECT_FALSE(out.Commit());
    EXPECT_EQ(dir.List(), (std::set<std::string>{"Vqddrv00.dll"}));
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
  }
  platform::fault::SetUnnamedFilesMissing(false);
}

}  // namespace
