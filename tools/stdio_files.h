// Standard input and output as files the library can open: spools where
// the library must know a size or a file's offset must be kept, and the
// temporaries behind them.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/codec.h"
#include "platform/files/file.h"
#include "platform/files/streams.h"
#include "tools/file_loop.h"
#include "tools/tool_common.h"

namespace tool {

// text, with the system's reason for the last failure after it where one was given.
inline std::string WithReason(std::string text) {
  const std::string reason = platform::LastErrorReason();
  if (!reason.empty()) text += ": " + reason;
  return text;
}

// A private temporary file, deleted on every way out and on the signals that
// end the program. Its path is shown as the stream it stands for.
class Temporary {
 public:
  // An empty shown name shows the path itself: a file of the tool's own,
  // which is what the user must hear about when it fails.
  Temporary(const std::string& stem, std::string shown)
      : path_(platform::CreateTemporaryFile(stem)), shown_(std::move(shown)) {
    if (path_.empty()) {
      throw ToolError(WithReason("cannot create a temporary file (TMPDIR)"));
    }
    if (shown_.empty()) return;
    const std::lock_guard lock(NamesLock());
    Names().emplace_back(path_, shown_);
  }
  ~Temporary() { platform::RemoveTemporaryFile(path_); }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  const std::string& path() const { return path_; }

  // The message with the path of every temporary made so far replaced by
  // its stream's name, so the user sees what they passed. The names outlive
  // the temporaries, as a failure is printed once they are gone; a job makes
  // few, and their random names are never met again.
  static std::string Shown(std::string message) {
    const std::lock_guard lock(NamesLock());
    for (const auto& [path, shown] : Names()) {
      for (size_t at; (at = message.find(path)) != std::string::npos;) {
        message.replace(at, path.size(), shown);
      }
    }
    return message;
  }

 private:
  static std::vector<std::pair<std::string, std::string>>& Names() {
    static std::vector<std::pair<std::string, std::string>> names;
    return names;
  }
  // Files are coded on several threads at once.
  static std::mutex& NamesLock() {
    static std::mutex lock;
    return lock;
  }
  std::string path_;
  std::string shown_;
};

// Where the component reads an input named on the command line: the file, or
// standard input where it stands, or, when the component must know the size
// first (compress, info), a spool of standard input.
class Input {
 public:
  Input(const std::string& name, bool needs_size) : name_(name) {
    if (name != kStdio) {
      path_ = name;
    } else if (needs_size) {
      spool_.emplace("lzrw1-stdin", Shown(name));
      if (!platform::SpoolStandardInput(spool_->path())) {
        throw ToolError(WithReason("cannot read standard input"));
      }
      path_ = spool_->path();
    }
  }
  const std::string& path() const { return path_; }
  bool IsStream() const { return name_ == kStdio; }

  // Restores the input into output. Standard input is read from descriptor
  // 0 where it stands, not reopened by name, which would start a regular
  // file over at its first byte.
  int32_t DecompressInto(lzrw1::Engine& codec, const std::string& output) const {
    if (IsStream() && !spool_) {
      return codec.DecompressFile(platform::File::StandardInput(), Shown(name_), output);
    }
    return codec.DecompressFile(path_, output);
  }

 private:
  std::string name_;
  std::string path_;
  std::optional<Temporary> spool_;
};

// Where the component writes an output: the file, standard output by its
// name where it is a pipe, a device or (on Linux, written at its own offset)
// a regular file, streamed as it is written, or a spool copied to standard
// output at the end where it is anything else.
class Output {
 public:
  explicit Output(const std::string& name) {
    if (name != kStdio) {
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
  const std::string& path() const { return path_; }

  // Delivers a spooled output; call once the component has finished.
  void Finish() {
    if (spool_ && !platform::CopyToStandardOutput(spool_->path())) {
      throw ToolError(WithReason("cannot write to standard output"));
    }
  }

 private:
  std::string path_;
  std::optional<Temporary> spool_;
};

// Refuses, with the reason, a job whose standard output is its own input
// (`lzrw1 -c a >> a`, or through a hard link, or `- < a >> a`), as a named
// output is refused: the output would be appended to its input, and with
// --rm both copies would be gone. True when refused.
inline bool RefuseOutputIsInput(const std::string& input, const std::string& output) {
  if (output != kStdio) return false;
  const bool same = input == kStdio ? platform::StandardOutputIsStandardInput()
                                    : platform::StandardOutputIsFile(input);
  if (!same) return false;
  Complain((input == kStdio ? std::string("standard input") : input) +
           ": is also standard output; it would be written into itself");
  return true;
}

}  // namespace tool
