// The command line as UTF-8 on every system. Windows gives it as UTF-16;
// the C runtime's argv holds it in the process's code page, which is UTF-8
// only where the system honours the manifest (Windows 10 1903 and later).
#pragma once

#include <string>
#include <vector>

namespace platform {

std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace platform
