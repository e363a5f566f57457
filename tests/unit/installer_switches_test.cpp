/*
 * Runs a table of argument lists through setup::ParseSwitches and compares each field of the
 * result. A row gives the arguments, then the expected presence, box suppression, log, help and
 * unknown argument, so it also states which fields must keep their defaults. The rows share no
 * state, and their order does not matter. A mismatch does not stop the loop: the remaining rows
 * still run, and the failure prints the arguments of its row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "installer/switches.h"

namespace {

using setup::Presence;

TEST(SwitchesTest, ReadsEachSwitchInAnyCaseWithSlashOrDash) {
  struct Case {
    std::vector<std::string> args;
    Presence presence;
    bool suppress;
    // Three states: nullopt when no log is asked for, an empty string for a bare /LOG, otherwise
    // the path without its surrounding quotes. /LOG= and /LOG="" name no path, so they count as
    // unknown and leave this nullopt.
    std::optional<std::string> log;
    bool help;
    // The first rejected argument exactly as passed, with its slash and case, so /x, /SILENT, /y
    // gives /x.
    std::optional<std::string> unknown;
  };
  const Case cases[] = {
      {{}, Presence::Window, false, std::nullopt, false, std::nullopt},
      {{"/SILENT"}, Presence::Silent, false, std::nullopt, false, std::nullopt},
      {{"-Silent"}, Presence::Silent, false, std::nullopt, false, std::nullopt},
      {{"/verysilent"}, Presence::NoWindow, false, std::nullopt, false, std::nullopt},
      // The quieter wins, in either order.
      {{"/VERYSILENT", "/SILENT"}, Presence::NoWindow, false, std::nullopt, false, std::nullopt},
      {{"/SILENT", "-VerySilent"}, Presence::NoWindow, false, std::nullopt, false, std::nullopt},
      {{"/suppressmsgboxes"}, Presence::Window, true, std::nullopt, false, std::nullopt},
      {{"/LOG"}, Presence::Window, false, "", false, std::nullopt},
      {{"-log=C:\\logs\\setup log.txt"},
       Presence::Window,
       false,
       "C:\\logs\\setup log.txt",
       false,
       std::nullopt},
      {{"/LOG=\"C:\\a b.txt\""}, Presence::Window, false, "C:\\a b.txt", false, std::nullopt},
      {{"/LOG="}, Presence::Window, false, std::nullopt, false, "/LOG="},
      {{"/LOG=\"\""}, Presence::Window, false, std::nullopt, false, "/LOG=\"\""},
      {{"/?"}, Presence::Window, false, std::nullopt, true, std::nullopt},
      {{"-HELP"}, Presence::Window, false, std::nullopt, true, std::nullopt},
      // Only whole names count, and only after / or -.
      {{"/SILENTLY"}, Presence::Window, false, std::nullopt, false, "/SILENTLY"},
      {{"SILENT"}, Presence::Window, false, std::nullopt, false, "SILENT"},
      {{"/"}, Presence::Window, false, std::nullopt, false, "/"},
      {{"/SILENT=1"}, Presence::Window, false, std::nullopt, false, "/SILENT=1"},
      {{"/LOGFILE"}, Presence::Window, false, std::nullopt, false, "/LOGFILE"},
      // The first unknown one is named; the others still count.
      {{"/x", "/SILENT", "/y"}, Presence::Silent, false, std::nullopt, false, "/x"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& arg : c.args) name += arg + " ";
    const setup::Switches s = setup::ParseSwitches(c.args);
    EXPECT_EQ(s.presence, c.presence) << name;
    EXPECT_EQ(s.suppress_boxes, c.suppress) << name;
    EXPECT_EQ(s.log, c.log) << name;
    EXPECT_EQ(s.help, c.help) << name;
    EXPECT_EQ(s.unknown, c.unknown) << name;
  }
}

}  // namespace
