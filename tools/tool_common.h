// What every command of lzrw1 shares: its options, exit codes and names of
// standard streams, and the small helpers that turn results into lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "tools/file_loop.h"

namespace tool {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;

constexpr char kStdio[] = "-";
constexpr char kGoodSuffix[] = ".lzh";
constexpr char kFastSuffix[] = ".lzrw";

using file_loop::Complain;
using file_loop::ToolError;

struct Options {
  std::vector<std::string> files;
  std::string output;  // -o
  std::string mode = "good";
  std::string dataset_mode = "auto";
  std::string dir;
  std::string out_dir;
  bool force = false;
  bool quiet = false;
  bool verbose = false;
  bool to_stdout = false;
  bool keep = false;
  bool remove = false;
  unsigned threads = 0;  // -T: 0 takes every core
};

// On Windows suffixes match in any case, as the system matches names.
bool EndsWith(const std::string& text, const std::string& suffix);
bool ShowProgress(const Options& options);
// gzip's rule: an existing output is replaced only when asked to.
bool MayWrite(const Options& options, const std::string& output);
lzrw1::TCompressMode ModeNamed(const std::string& name);
const char* MethodName(uint32_t magic);
const char* MethodName(lzrw1::TCompressMode mode);
std::string Ratio(int64_t part, int64_t whole);
std::string Shown(const std::string& name);
// The method for a file: auto asks the advisor first, so that -v can say
// what it chose.
lzrw1::TCompressMode MethodFor(lzrw1::Engine& codec, const std::string& mode_name,
                               const std::string& path);
// One line of -v: the method, the sizes and the compressed size per hundred
// of the data, whichever way the file went.
void PrintVerbose(const std::string& input, const std::string& output, const std::string& method,
                  int64_t from, int64_t to, bool compressed);
bool RunJob(const std::function<void()>& body);
// One file's work, its failure said on one line: "lzrw1: FILE: " and the
// component's message word for word, then the system's reason where there
// is one. True when it went well.
bool RunJob(const std::string& file, const std::function<void()>& body);
// A warning about one file ("lzrw1: FILE: text"): the file is skipped or
// something was ignored, and the exit status is 2 unless a file failed.
void Warn(const std::string& file, const std::string& text);
// The exit status of a command whose files all went well or not.
int ExitStatus(bool all_well);
// The largest size a container can store.
constexpr int64_t kLargest = 2147483647;
// "too large for the container (SIZE bytes; at most 2147483647)".
std::string TooLarge(const std::string& size);
// Runs the loop over the files, several at once when -T allows, with one
// progress line for them all.
bool RunLoop(const Options& options, const std::vector<file_loop::Job>& jobs, bool enabled,
             bool stop_at_failure = false);

}  // namespace tool
