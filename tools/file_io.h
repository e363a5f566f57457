// How lzrw1 touches files, in one place: a name from the command line as a
// path and what it names (looked at once), an input opened once (standard
// input where it stands; a stream copied to a spool where its size must be
// known or it must be positioned), and an output that takes its name only
// when complete, with the attributes of its input (or standard output,
// written in place or spooled and copied at the end). The library codes
// between them, and decodes containers one after another
// (codec/container.h); compress and decompress both go this way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "codec/engine.h"
#include "platform/files/attributes.h"
#include "platform/files/file.h"

namespace tool {

// A name from the command line as a path: UTF-8 on every system.
std::filesystem::path PathOf(const std::string& name);

// What a name is: one look at the folder, and a second at what a symbolic
// link leads to.
struct Probe {
  bool link = false;
  // Of the file it names or leads to; not_found also when it cannot be looked at.
  std::filesystem::file_type type = std::filesystem::file_type::not_found;
};
Probe ProbeName(const std::string& name);

// A private temporary file, deleted on every way out and on the signals that
// end the program. Messages show its path as the stream it stands for; an
// empty shown name shows the path itself (a file of the tool's own, which is
// what the user must hear about when it fails).
class Temporary {
 public:
  Temporary(const std::string& stem, const std::string& shown);
  ~Temporary();
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// An input named on the command line, opened once ("-" is standard input,
// read from where it stands, not reopened by name, which would start a
// regular file over at its first byte).
class InputFile {
 public:
  explicit InputFile(const std::string& name);
  bool IsOpen() const { return file_.IsOpen(); }
  platform::File& File() { return file_; }
  // Those of a named regular file, taken before it is read.
  const platform::FileAttributes& Attributes() const { return attributes_; }

  // Copies the stream into a spool, which is read from then on: it has a
  // size and can be positioned. Stops as soon as the stream is too large
  // for a container.
  void Spool();

  // Before the input is removed: Windows removes no open file.
  void Close() { file_.Close(); }

 private:
  std::string name_;
  platform::File file_;
  platform::FileAttributes attributes_;
  std::optional<Temporary> spool_;
};

// Where an output goes: the file, through a temporary file beside it until it
// is complete; or standard output, by its name where it is a pipe, a device
// or (on Linux, written at its own offset) a regular file, streamed as it is
// written, or through a spool copied to it at the end where it is anything
// else.
class OutputFile {
 public:
  explicit OutputFile(const std::string& name);
  // The name the library's messages give it.
  const std::string& path() const { return path_; }

  // Never over the input, under whatever name; with IfExists::Fail not over
  // any file. Raises the library's failure.
  void Open(const platform::File& input, platform::IfExists if_exists);
  lzrw1::Sink& Sink() { return sink_; }
  // Gives a file the attributes (standard output keeps its own), then its
  // name; delivers a spooled standard output.
  void Commit(const platform::FileAttributes& attributes);

 private:
  bool to_stdout_;
  std::string path_;
  std::optional<Temporary> spool_;
  platform::ReplacingFile file_;
  lzrw1::FileSink sink_{file_.Handle()};
};

// True when standard output is the input (`lzrw1 -c a >> a`, or through a
// hard link, or `- < a >> a`): the output would be appended to its input.
bool OutputIsInput(const std::string& input, const std::string& output);

}  // namespace tool
