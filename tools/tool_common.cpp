/*
 * Turns the outcome of each file's work into a line for the user and the whole run into an exit
 * status. RunLoop runs the jobs; an exception thrown in a body given to RunJob ends there as a
 * printed message and a false result. Warn leaves its mark in a flag shared by all threads, which
 * ExitStatus reads, so the status must be taken after the last job has finished.
 */
#include "tools/tool_common.h"

#include <atomic>
#include <cctype>
#include <cstdio>

#include "platform/files/file.h"
#include "platform/files/streams.h"
#include "platform/rtl/sysutils.h"
#include "tools/progress.h"
#include "tools/stdio_files.h"

namespace tool {

// The suffix must leave something before it: "a.lzh" ends with ".lzh", but ".lzh" alone does not,
// so cutting the suffix off never gives an empty name.
bool EndsWith(const std::string& text, const std::string& suffix) {
  if (text.size() <= suffix.size()) return false;
  const std::size_t from = text.size() - suffix.size();
#ifdef _WIN32
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    // The casts matter: tolower is undefined for a negative char, which bytes of a UTF-8 name can
    // be.
    if (std::tolower(static_cast<unsigned char>(text[from + i])) !=
        std::tolower(static_cast<unsigned char>(suffix[i]))) {
      return false;
    }
  }
  return true;
#else
  return text.compare(from, suffix.size(), suffix) == 0;
#endif
}

namespace {
// Atomic because jobs on several threads may warn at once; it is never reset.
std::atomic<bool> warned{false};
}  // namespace

void Warn(const std::string& file, const std::string& text) {
  warned = true;
  file_loop::Err() << "lzrw1: " << Shown(file) << ": " << text << '\n';
}

// A failure outranks a warning: 1 if a file failed, else 2 if something was warned about, else 0.
int ExitStatus(bool all_well) {
  if (!all_well) return kFailure;
  return warned ? kUsage : kSuccess;
}

std::string TooLarge(const std::string& size) {
  return "too large for the container (" + size + " bytes; at most " + std::to_string(kLargest) +
         ")";
}

bool RunJob(const std::string& file, const std::function<void()>& body) {
  // Drops a reason left by earlier work, which would otherwise be added to this file's message.
  platform::ClearLastError();
  std::string message;
  try {
    body();
    return true;
  } catch (const platform::Exception& e) {
    message = Temporary::Shown(e.Message());
    const std::string reason = platform::LastErrorReason();
    if (!reason.empty()) message += ": " + reason;
  } catch (const ToolError& e) {
    // No reason is added here, as WithReason has already put it into the text where one is wanted.
    message = Temporary::Shown(e.what());
  } catch (const std::exception& e) {
    message = e.what();
  }
  platform::ClearLastError();
  file_loop::Err() << "lzrw1: " << Shown(file) << ": " << message << '\n';
  return false;
}

bool ShowProgress(const Options& options) {
  return !options.quiet && platform::StandardErrorIsTerminal();
}

bool MayWrite(const Options& options, const std::string& output) {
  if (output == kStdio || options.force || !platform::FileExists(output)) return true;
  Complain(output + " already exists; use -f to overwrite");
  return false;
}

// Any name other than "fast" and "auto" gives Good, so a misspelt mode is not reported here.
lzrw1::TCompressMode ModeNamed(const std::string& name) {
  if (name == "fast") return lzrw1::TCompressMode::Fast;
  if (name == "auto") return lzrw1::TCompressMode::Auto;
  return lzrw1::TCompressMode::Good;
}

const char* MethodName(uint32_t magic) {
  return magic == lzrw1::LzrwMagic ? "Fast (LZRW1/KH)" : "Good (LZH)";
}

// An empty whole gives 0.0% instead of a division by zero.
std::string Ratio(int64_t part, int64_t whole) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%",
                whole > 0 ? static_cast<double>(part) * 100.0 / static_cast<double>(whole) : 0.0);
  return text;
}

std::string Shown(const std::string& name) { return name == kStdio ? "(stdin)" : name; }

// The larger role goes to the uncompressed size: 1000 -> 250 when compressing and 250 -> 1000 when
// restoring both show 25.0%.
void PrintVerbose(const std::string& input, const std::string& output, const std::string& method,
                  int64_t from, int64_t to, bool compressed) {
  file_loop::Err() << Shown(input) << ": " << method << ", " << from << " -> " << to << " bytes ("
                   << (compressed ? Ratio(to, from) : Ratio(from, to)) << ") -> "
                   << (output == kStdio ? "(stdout)" : output) << '\n';
}

bool RunJob(const std::function<void()>& body) { return file_loop::RunJob(body, Temporary::Shown); }

lzrw1::TCompressMode MethodFor(lzrw1::Engine& codec, const std::string& mode_name,
                               const std::string& path) {
  const lzrw1::TCompressMode mode = ModeNamed(mode_name);
  // Only Auto has the advisor look at the file; a fixed mode leaves path unused.
  return mode == lzrw1::TCompressMode::Auto ? codec.AdviseFile(path).Mode : mode;
}

const char* MethodName(lzrw1::TCompressMode mode) {
  return MethodName(mode == lzrw1::TCompressMode::Fast ? lzrw1::LzrwMagic : lzrw1::LzhMagic);
}

bool RunLoop(const Options& options, const std::vector<file_loop::Job>& jobs, bool enabled,
             bool stop_at_failure) {
  // Must live until RunAll returns, as the jobs' progress lines reach its meter through
  // shared_meter.
  const SharedProgress progress(enabled, jobs, options.threads);
  return file_loop::RunAll(jobs, options.threads, stop_at_failure);
}

}  // namespace tool
