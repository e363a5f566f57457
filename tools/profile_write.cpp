// profile-write: sets one entry of an INI file as the installer's INI writer
// does, so the writer can be run on any file and compared with other
// implementations.
#include <iostream>
#include <string>
#include <vector>

#include "platform/files/signals.h"
#include "platform/files/streams.h"
#include "platform/rtl/arguments.h"
#include "platform/windows/paths.h"
#include "platform/windows/profile.h"

namespace {

// The first line is repeated in Misuse and the options are parsed in main, so a change here has to
// be made there too.
constexpr const char* kUsage =
    "usage: profile-write [-w] FILE SECTION KEY VALUE\n"
    "\n"
    "Sets KEY=VALUE in [SECTION] of the INI file FILE, editing the text in place\n"
    "as WritePrivateProfileStringA does; creates FILE if it is missing (never its\n"
    "folder) and leaves it untouched when the value is already there.\n"
    "\n"
    "  -w          take FILE under Windows path rules: \"\\\" separates folders, a\n"
    "              leading \"\\\" is the root, and names are matched ignoring case\n"
    "              (without -w, FILE is a native path; its last name is still\n"
    "              matched ignoring case, as the INI writer always does)\n"
    "  --          end of options (for a FILE beginning with '-')\n"
    "  -h, --help  show this text\n"
    "\n"
    "Exit status: 0 written or already there, 1 failure, 2 wrong usage.\n";

// Returns the exit status for wrong usage, so main can end with it directly.
int Misuse(const std::string& why) {
  std::cerr << "profile-write: " << why
            << "\nusage: profile-write [-w] FILE SECTION KEY VALUE\n"
               "Try 'profile-write --help' for more.\n";
  return 2;
}

}  // namespace

// Takes options up to the first operand or "--", then requires exactly four operands and makes a
// single write.
int main(int argc, char** argv) {
  platform::RemoveTemporariesOnSignals();
  platform::UnicodeStandardStreams();
  bool windows_rules = false;
  std::vector<std::string> operands;
  bool options_done = false;
  const std::vector<std::string> args = platform::Utf8Arguments(argc, argv);
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Once an operand has been seen, a leading dash is plain text: "a.ini S K -5" sets the value
    // "-5". A lone "-" is too short to be an option and becomes an operand.
    if (!options_done && operands.empty() && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        options_done = true;
      } else if (arg == "-w") {
        windows_rules = true;
      } else if (arg == "-h" || arg == "--help") {
        // Help ends the run before the operands are counted, but an unknown option standing
        // earlier is refused first.
        std::cout << kUsage;
        return 0;
      } else {
        return Misuse("unknown option " + arg);
      }
      continue;
    }
    operands.push_back(arg);
  }
  // Empty arguments count as operands, so "" can be given as the value.
  if (operands.size() != 4) return Misuse("expected FILE SECTION KEY VALUE");

  // The path rules are set before NativePath converts the operand.
  platform::SetWindowsPaths(windows_rules);
  const std::string file = platform::NativePath(operands[0]);
  std::string error;
  if (!platform::WritePrivateProfileString(operands[1], operands[2], operands[3], file, &error)) {
    // Names the file as the user typed it, not as converted.
    std::cerr << "profile-write: Unable to write to " << operands[0] << ": " << error << '\n';
    return 1;
  }
  return 0;
}
