// Setup's command-line switches, for administrators who deploy it unattended.
// Each begins with "/" or "-" and is read without regard to case.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace setup {

enum class Presence {
  Window,   // the full-screen window; ends at a mouse move once done
  Silent,   // the same window, ending by itself once the installation is over
  NoWindow  // no window at all: install, then end
};

struct Switches {
  Presence presence = Presence::Window;
  // What a message box would say goes to the log and the exit status only.
  bool suppress_boxes = false;
  // Where the log goes: nothing for none, "" for a new file in the
  // temporary folder.
  std::optional<std::string> log;
  bool help = false;
  // The first switch not understood, which makes Setup show its help and
  // install nothing.
  std::optional<std::string> unknown;
};

// Reads the arguments that follow the program's name.
Switches ParseSwitches(const std::vector<std::string>& args);

// The switches and the exit status, as /HELP shows them.
extern const char* const HelpText;
inline constexpr const char* HelpCaption = "Setup";

// The exit status: 0 only after a complete installation.
inline constexpr int kCompleted = 0;
inline constexpr int kNotCompleted = 1;
inline constexpr int kUnknownSwitch = 2;

}  // namespace setup
