/*
 * Helpers that recognise compressed-file suffixes, decide whether output or progress may appear,
 * and word the results. Suffix lookup runs from SuffixOf through KnownSuffixes to HasSuffix, and
 * the first match wins. A mode name becomes a mode in MethodFor, which MethodName then turns into
 * text for PrintVerbose. Nothing is kept between calls.
 */
#include "tools/tool_common.h"

#include <cctype>
#include <cstdio>

#include "platform/files/streams.h"
#include "platform/rtl/sysutils.h"

namespace tool {

bool HasSuffix(const std::string& name, const std::string& suffix) {
  // Leaves at least one character before the suffix, so name[from - 1] below is in range.
  if (name.size() <= suffix.size()) return false;
  const std::size_t from = name.size() - suffix.size();
  if (std::string(kFolderSeparators).find(name[from - 1]) != std::string::npos) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    // tolower is undefined for negative char values, hence the casts.
    if (std::tolower(static_cast<unsigned char>(name[from + i])) !=
        std::tolower(static_cast<unsigned char>(suffix[i]))) {
      return false;
    }
  }
  return true;
}

std::vector<std::string> KnownSuffixes(const Options& options) {
  std::vector<std::string> suffixes;
  // An empty suffix would match almost any name and hide the built-in ones.
  if (!options.suffix.empty()) suffixes.push_back(options.suffix);
  suffixes.insert(suffixes.end(), {kGoodSuffix, kFastSuffix});
  return suffixes;
}

std::string SuffixOf(const Options& options, const std::string& name) {
  for (const std::string& suffix : KnownSuffixes(options)) {
    // Returns the name's own spelling: "A.LZH" gives ".LZH".
    if (HasSuffix(name, suffix)) return name.substr(name.size() - suffix.size());
  }
  return "";
}

bool ShowProgress(const Options& options) {
  return !options.quiet && options.progress && platform::StandardErrorIsTerminal();
}

bool MayWrite(const Options& options, const std::string& output) {
  if (output == kStdio || options.force || !platform::FileExists(output)) return true;
  Complain(output + " already exists; use -f to overwrite");
  return false;
}

lzrw1::TCompressMode ModeNamed(const std::string& name) {
  if (name == "fast") return lzrw1::TCompressMode::Fast;
  if (name == "auto") return lzrw1::TCompressMode::Auto;
  // Unknown names also end up here.
  return lzrw1::TCompressMode::Good;
}

const char* MethodName(uint32_t magic) {
  return magic == lzrw1::LzrwMagic ? "Fast (LZRW1/KH)" : "Good (LZH)";
}

std::string Ratio(int64_t part, int64_t whole) {
  char text[32];
  // An empty whole gives 0.0% instead of dividing by zero.
  std::snprintf(text, sizeof text, "%.1f%%",
                whole > 0 ? static_cast<double>(part) * 100.0 / static_cast<double>(whole) : 0.0);
  return text;
}

void PrintVerbose(const std::string& input, const std::string& output, const std::string& method,
                  int64_t from, int64_t to, bool compressed) {
  Err() << Shown(input) << ": " << method << ", " << from << " -> " << to << " bytes ("
        << (compressed ? Ratio(to, from) : Ratio(from, to)) << ") -> "
        << (output == kStdio ? "(stdout)" : output) << '\n';
}

lzrw1::TCompressMode MethodFor(lzrw1::Engine& codec, const std::string& mode_name,
                               const std::string& path) {
  const lzrw1::TCompressMode mode = ModeNamed(mode_name);
  return mode == lzrw1::TCompressMode::Auto ? codec.AdviseFile(path).Mode : mode;
}

const char* MethodName(lzrw1::TCompressMode mode) {
  // Auto would be labelled Good, so resolve it through MethodFor first.
  return MethodName(mode == lzrw1::TCompressMode::Fast ? lzrw1::LzrwMagic : lzrw1::LzhMagic);
}

}  // namespace tool
