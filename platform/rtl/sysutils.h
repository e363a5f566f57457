// Run-time library services: the file-exists test, the program's own path and
// its arguments.
#pragma once

#include <string>
#include <vector>

namespace platform {

// True for an existing file, false for a missing one or a folder. The path
// goes through NativePath, so Windows rules apply when they are on.
bool FileExists(const std::string& path);

// The full path of the running program's file; empty if the system will not
// tell it.
std::string ProgramPath();

// The program's arguments in UTF-8, its name first: on Windows read from the
// UTF-16 command line, whatever the system code page; elsewhere argv.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Everything of `path` up to and including its last path delimiter ("/" or
// "\"); empty when it has none.
std::string ExtractFilePath(const std::string& path);

}  // namespace platform
