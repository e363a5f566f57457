// Path rules of the Win32 side on Linux. Off by default, so the command-line
// tools take native paths as they stand; the installer turns them on.
#pragma once

#include <string>

namespace platform {

// With Windows rules on, "\" separates folders, a leading "\" is the root of
// the file system (the current drive), and a name that does not exist exactly
// is matched case-insensitively against its folder's entries, so "System.ini"
// finds "system.ini" and creating "Vqdctl.exe" replaces "VQDCTL.EXE".
void SetWindowsPaths(bool on);
bool WindowsPaths();

// The native path that `path` names under the rules in force. Components that
// match nothing keep their spelling, so a name to be created maps to itself.
std::string NativePath(const std::string& path);

}  // namespace platform
