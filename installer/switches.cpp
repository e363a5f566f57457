#include "installer/switches.h"

#include <string_view>

namespace setup {

const char* const HelpText =
    "Setup [/SILENT | /VERYSILENT] [/SUPPRESSMSGBOXES] [/LOG[=\"FILE\"]]\n"
    "\n"
    "Installs the T-KM50 driver set into the Windows system directory and\n"
    "registers it in System.ini.\n"
    "\n"
    "/SILENT            the window as usual, but Setup ends by itself once the\n"
    "                   installation is over\n"
    "/VERYSILENT        no window: install, then end\n"
    "/SUPPRESSMSGBOXES  no message box: what one would say goes to the log\n"
    "                   and the exit status\n"
    "/LOG               a log in UTF-8, one line per step, in the temporary\n"
    "                   folder (\"Setup Log YYYY-MM-DD #NNN.txt\")\n"
    "/LOG=\"FILE\"        the log in FILE\n"
    "/HELP, /?          this text\n"
    "\n"
    "Switches begin with / or -, in upper or lower case.\n"
    "\n"
    "Exit status: 0 after a complete installation, 1 when it did not complete,\n"
    "2 for an unknown switch (nothing is installed).\n";

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool Is(std::string_view word, std::string_view name) {
  if (word.size() != name.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (Upper(word[i]) != name[i]) return false;
  }
  return true;
}

}  // namespace

Switches ParseSwitches(const std::vector<std::string>& args) {
  Switches switches;
  for (const std::string& arg : args) {
    const std::string_view word =
        arg.size() > 1 && (arg[0] == '/' || arg[0] == '-') ? std::string_view(arg).substr(1) : "";
    const size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    if (Is(word, "SILENT")) {
      // The quieter of the two wins, whatever their order.
      if (switches.presence == Presence::Window) switches.presence = Presence::Silent;
    } else if (Is(word, "VERYSILENT")) {
      switches.presence = Presence::NoWindow;
    } else if (Is(word, "SUPPRESSMSGBOXES")) {
      switches.suppress_boxes = true;
    } else if (Is(name, "LOG")) {
      std::string file =
          equals == std::string_view::npos ? "" : std::string(word.substr(equals + 1));
      // The quotes of /LOG="FILE" reach a program whose command line was not
      // split by the usual rules (a shell on Linux keeps none).
      if (file.size() >= 2 && file.front() == '"' && file.back() == '"') {
        file = file.substr(1, file.size() - 2);
      }
      if (equals != std::string_view::npos && file.empty()) {
        if (!switches.unknown) switches.unknown = arg;
        continue;
      }
      switches.log = file;
    } else if (Is(word, "HELP") || word == "?") {
      switches.help = true;
    } else if (!switches.unknown) {
      switches.unknown = arg;
    }
  }
  return switches;
}

}  // namespace setup
