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
// With rules on, "/" separates folders too (as Win32 accepts it), and a drive
// prefix "X:" stands for the current drive, which is the one file system:
// "C:\Pallix" is "/Pallix" and "C:data.1" is "data.1". Never throws; a folder
// that cannot be listed simply matches nothing.
std::string NativePath(const std::string& path);

// `native_path` with its last component replaced by the entry of its folder
// that matches it case-insensitively, when no entry of that exact name exists;
// unchanged otherwise. Several matches resolve to the first in byte order, so
// the choice does not depend on the order the folder lists them in.
std::string MatchFileName(const std::string& native_path);

}  // namespace platform
