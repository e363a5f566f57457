// Standard input and output for tools that take "-" as a file name, and
// private temporary files, where a stream is spooled (spool_writer.h) when
// its size must be known first; every temporary file made here is
// registered for deletion on SIGINT, SIGTERM and SIGHUP.
#pragma once

#include <string>

namespace platform {

// What standard output is connected to.
enum class StreamKind {
  kTerminal,
  kPipe,  // a pipe, a FIFO or a device: written in place, in order
  kFile,  // a regular file: written at its offset, so it cannot be renamed over
  kOther  // a socket or anything else that cannot be reopened by name
};
StreamKind StandardOutputKind();

bool StandardInputIsTerminal();

// Makes std::cout and std::cerr show UTF-8 text right on a Windows console,
// whatever its code page: where one is a console, its text goes out as UTF-16
// through WriteConsoleW. Redirected to a file or a pipe, and on Linux, the
// bytes go out as they are. Call at the start of main.
void UnicodeStandardStreams();

// True when standard output is the very file that path names (any spelling,
// any hard link): by device and inode, on Windows by volume serial number
// and file index. Writing it would change, or with --rm destroy, the input.
bool StandardOutputIsFile(const std::string& path);

// True when standard input and standard output are one regular file.
bool StandardOutputIsStandardInput();

// True when an output opened by StandardOutputName() writes a regular file
// standard output at its own offset rather than replacing the file by name.
bool StandardOutputWrittenInPlace();

// Names through which this process reopens its standard input and output.
const char* StandardInputName();
const char* StandardOutputName();

// Creates an empty file only this user may read in $TMPDIR (or /tmp), its
// name beginning with stem, and registers it as a temporary. Returns its
// path, or an empty string on failure.
std::string CreateTemporaryFile(const std::string& stem);

// Deletes a file made by CreateTemporaryFile and ends its registration.
void RemoveTemporaryFile(const std::string& path);

// Copies the file at path to standard output. False when a read or write
// fails (a closed pipe included).
bool CopyToStandardOutput(const std::string& path);

// Makes what was written to standard output durable, where it is a file.
// False when it cannot be synced (a pipe, a terminal, a failing disk).
bool SyncStandardOutput();

}  // namespace platform
