// Run-time library services: the file-exists test and the program's own path.
#pragma once

#include <string>

namespace platform {

// True for an existing file, false for a missing one or a folder. The path
// goes through NativePath, so Windows rules apply when they are on.
bool FileExists(const std::string& path);

// The full path of the running program's file; empty if the system will not
// tell it.
std::string ProgramPath();

// Everything of `path` up to and including its last path delimiter ("/" or
// "\"); empty when it has none.
std::string ExtractFilePath(const std::string& path);

}  // namespace platform
