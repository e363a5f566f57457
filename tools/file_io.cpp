/*
 * Opens the inputs and outputs of the commands and moves bytes through temporary files where a
 * stream cannot be used directly. An input is opened on construction, and Spool may then swap its
 * handle for one on a copy. An output only chooses its path on construction; Open must follow
 * before anything is written, and Commit comes last. Failures leave as exceptions, so a Temporary
 * held by either class is removed as the stack unwinds.
 */
#include "tools/file_io.h"

#include <lzrw1_errors.hpp>
#include <system_error>
#include <vector>

#include "codec/container.h"
#include "platform/files/spool_writer.h"
#include "platform/files/streams.h"
#include "tools/messages.h"

namespace tool {

std::filesystem::path PathOf(const std::string& name) {
  // The char8_t string makes the path constructor read the bytes as UTF-8; a plain std::string
  // would be read in the system's own narrow encoding.
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

Probe ProbeName(const std::string& name) {
  Probe probe;
  std::error_code error;
  const std::filesystem::path path = PathOf(name);
  const std::filesystem::file_status link = std::filesystem::symlink_status(path, error);
  if (error) return probe;
  probe.link = link.type() == std::filesystem::file_type::symlink;
  if (!probe.link) {
    probe.type = link.type();
    return probe;
  }
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  // A link whose target is missing keeps link true and type not_found, so callers can tell it from
  // a missing name.
  if (!error) probe.type = status.type();
  return probe;
}

Temporary::Temporary(const std::string& stem, const std::string& shown)
    : path_(platform::CreateTemporaryFile(stem)) {
  if (path_.empty()) throw ToolError(WithReason("cannot create a temporary file (TMPDIR)"));
  if (!shown.empty()) ShowPathAs(path_, shown);
}

Temporary::~Temporary() { platform::RemoveTemporaryFile(path_); }

InputFile::InputFile(const std::string& name)
    : name_(name),
      file_(name == kStdio ? platform::File::StandardInput() : platform::File::OpenRead(name)) {
  if (name != kStdio) attributes_ = platform::FileAttributes::Of(file_);
}

void InputFile::Spool() {
  spool_.emplace("lzrw1-stdin", Shown(name_));
  {
    // The inner block ends the writer's life before the same path is opened for reading below.
    platform::SpoolWriter spool(spool_->path());
    if (!spool.IsOpen()) throw lzrw1::Exception("cannot be copied to a temporary file (TMPDIR)");
    std::vector<uint8_t> buffer(1 << 20);
    int64_t total = 0;
    for (;;) {
      const int32_t count = file_.Read(buffer.data(), static_cast<int32_t>(buffer.size()));
      if (count < 0) throw lzrw1::Exception("cannot be read");
      if (count == 0) break;
      total += count;
      // Checked before the write, so the spool never holds more than the limit; the 64-bit total
      // has room for the one buffer that passes it.
      if (total > lzrw1::MaxStoredSize) {
        throw ToolError(lzrw1::text::TooLarge("more than " + std::to_string(lzrw1::MaxStoredSize)));
      }
      if (!spool.Write(buffer.data(), count)) {
        throw lzrw1::Exception("cannot be copied to a temporary file (TMPDIR)");
      }
      // A short read is the end: reading on would wait on a terminal for a
      // second Ctrl-D.
      if (count < static_cast<int32_t>(buffer.size())) break;
    }
  }
  file_ = platform::File::OpenRead(spool_->path());
  if (!file_.IsOpen()) throw lzrw1::Exception(lzrw1::text::InputNotFound(spool_->path()));
}

OutputFile::OutputFile(const std::string& name) : to_stdout_(name == kStdio) {
  if (!to_stdout_) {
    path_ = name;
    return;
  }
  const platform::StreamKind kind = platform::StandardOutputKind();
  if (kind == platform::StreamKind::kTerminal || kind == platform::StreamKind::kPipe ||
      (kind == platform::StreamKind::kFile && platform::StandardOutputWrittenInPlace())) {
    path_ = platform::StandardOutputName();
    return;
  }
  spool_.emplace("lzrw1-stdout", platform::StandardOutputName());
  path_ = spool_->path();
}

void OutputFile::Open(const platform::File& input, platform::IfExists if_exists) {
  // The comparison comes first and short-circuits, so an output that is the input is refused
  // before Open can touch it.
  if (input.SameFileAs(path_) || !file_.Open(path_, if_exists)) {
    lzrw1::Fail(lzrw1::text::OutputNotOpened(path_), lzrw1::ErrorKind::Io);
  }
}

void OutputFile::Commit(const platform::FileAttributes& attributes) {
  // Attributes go on before the commit, and if they fail the commit is not tried, so the output
  // never takes its name without them.
  if ((!to_stdout_ && !attributes.GiveTo(file_.Handle())) || !file_.Commit()) {
    lzrw1::Fail(lzrw1::text::OutputNotOpened(path_), lzrw1::ErrorKind::Io);
  }
  // Only after file_.Commit() does the spool's path hold the complete output, so the copy must
  // come last.
  if (spool_ && !platform::CopyToStandardOutput(spool_->path())) {
    throw ToolError(WithReason("cannot write to standard output"));
  }
}

bool OutputIsInput(const std::string& input, const std::string& output) {
  if (output != kStdio) return false;
  return input == kStdio ? platform::StandardOutputIsStandardInput()
                         : platform::StandardOutputIsFile(input);
}

}  // namespace tool
