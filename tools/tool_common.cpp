#include "tools/tool_common.h"

#include <cctype>
#include <cstdio>

#include "platform/files/streams.h"
#include "platform/rtl/sysutils.h"

namespace tool {

bool EndsWith(const std::string& text, const std::string& suffix) {
  if (text.size() <= suffix.size()) return false;
  const std::size_t from = text.size() - suffix.size();
#ifdef _WIN32
  for (std::size_t i = 0; i < suffix.size(); ++i) {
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

bool ShowProgress(const Options& options) {
  return !options.quiet && platform::StandardErrorIsTerminal();
}

bool MayWrite(const Options& options, const std::string& output) {
  if (output == kStdio || options.force || !platform::FileExists(output)) return true;
  Complain(output + " already exists; use -f to overwrite");
  return false;
}

lzrw1::TCompressMode ModeNamed(const std::string& name) {
  if (name == "fast") return lzrw1::TCompressMode::Fast;
  if (name == "auto") return lzrw1::TCompressMode::Auto;
  return lzrw1::TCompressMode::Good;
}

const char* MethodName(uint32_t magic) {
  return magic == lzrw1::LzrwMagic ? "Fast (LZRW1/KH)" : "Good (LZH)";
}

std::string Ratio(int64_t part, int64_t whole) {
  char text[32];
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
  return MethodName(mode == lzrw1::TCompressMode::Fast ? lzrw1::LzrwMagic : lzrw1::LzhMagic);
}

}  // namespace tool
