// What every command of lzrw1 shares: its options, the suffixes of its
// outputs, and the small helpers that turn results into lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/engine.h"
#include "tools/messages.h"

namespace tool {

constexpr char kGoodSuffix[] = ".lzh";
constexpr char kFastSuffix[] = ".lzrw";
#ifdef _WIN32
constexpr char kFolderSeparators[] = "/\\";
#else
constexpr char kFolderSeparators[] = "/";
#endif

struct Options {
  std::vector<std::string> files;
  std::string output;  // -o
  std::string mode = "good";
  std::string dataset_mode = "auto";
  std::string dir;
  std::string out_dir;
  std::string suffix;  // -S: written for every method, and taken off first
  bool force = false;
  bool quiet = false;
  bool verbose = false;
  bool to_stdout = false;
  bool keep = false;
  bool remove = false;
  bool recursive = false;
  bool progress = true;  // --no-progress: never drawn
  unsigned threads = 0;  // -T: 0 takes every core
};

// Whether name's last component ends with suffix and holds more than it
// (".lzh" alone is a name, as gzip takes ".gz"). In any case, as gzip
// matches ".GZ": an upper-case name from another system is met too.
bool HasSuffix(const std::string& name, const std::string& suffix);
// The suffixes decompress takes off, in the order tried: -S's first.
std::vector<std::string> KnownSuffixes(const Options& options);
// The suffix of name among them; empty when it has none.
std::string SuffixOf(const Options& options, const std::string& name);
bool ShowProgress(const Options& options);
// gzip's rule: an existing output is replaced only when asked to.
bool MayWrite(const Options& options, const std::string& output);
lzrw1::TCompressMode ModeNamed(const std::string& name);
const char* MethodName(uint32_t magic);
const char* MethodName(lzrw1::TCompressMode mode);
std::string Ratio(int64_t part, int64_t whole);
// The method for a file: auto asks the advisor first, so that -v can say
// what it chose.
lzrw1::TCompressMode MethodFor(lzrw1::Engine& codec, const std::string& mode_name,
                               const std::string& path);
// One line of -v: the method, the sizes and the compressed size per hundred
// of the data, whichever way the file went.
void PrintVerbose(const std::string& input, const std::string& output, const std::string& method,
                  int64_t from, int64_t to, bool compressed);
}  // namespace tool
