// Path rules of the Win32 side on Linux. Off by default, so the command-line
// tools take native paths as they stand; the installer turns them on.
#pragma once

#include <string>

namespace platform {

// With Windows rules on, "\" separates folders, a leading "\" is the root of
// the current drive (CurrentDriveRoot), a leading "/" stays the native root
// (the Windows folders are native paths, as under Wine's z:), and a name that does not exist
// exactly is matched case-insensitively against its folder's entries, so "System.ini" finds
// "system.ini" and creating "Vqdctl.exe" replaces "VQDCTL.EXE".
void SetWindowsPaths(bool on);
bool WindowsPaths();

// The native path that `path` names under the rules in force. Components that
// match nothing keep their spelling, so a name to be created maps to itself.
// With rules on, "/" separates folders too (as Win32 accepts it), and a drive
// prefix "X:" names the folder of that drive ("D:\x" is x in D:'s folder,
// "D:x" is x in the current directory when D: is the current drive, else in
// D:'s folder); a letter that is no drive stands for the current drive.
// Never throws; a folder that cannot be listed simply matches nothing.
std::string NativePath(const std::string& path);

// The native folder that is the root of the current drive, taken as Wine
// takes it: of the drives "a:" to "z:" in $WINEPREFIX/dosdevices (symbolic
// links to folders), the one whose folder holds the current directory, the
// deepest one when several do (the first letter among equals); "/", Wine's
// z:, when none does. Without a trailing separator unless it is "/".
std::string CurrentDriveRoot();

// `native_path` with its last component replaced by the entry of its folder
// that matches it case-insensitively, when no entry of that exact name exists;
// unchanged otherwise. Several matches resolve to the first in byte order, so
// the choice does not depend on the order the folder lists them in.
std::string MatchFileName(const std::string& native_path);

}  // namespace platform
