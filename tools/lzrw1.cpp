// lzrw1: makes and checks data sets with the codec component. The component
// does all reading and writing of the container; this program only parses the
// command line, refuses to overwrite without -f and draws progress.
#include "codec/lzrw1.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/files/file.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/vcl_core.h"

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;

// A line on standard error with the input consumed, its share of the input
// and the rate, redrawn at most four times a second and erased at the end.
class Progress {
 public:
  Progress(bool enabled, int64_t input_size)
      : enabled_(enabled), input_size_(input_size), start_(Clock::now()), last_(start_) {
    if (enabled_) vcl::Application->SetProcessMessagesHook([this] { Tick(); });
  }
  ~Progress() {
    if (!enabled_) return;
    vcl::Application->SetProcessMessagesHook(nullptr);
    if (width_ > 0) std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

 private:
  using Clock = std::chrono::steady_clock;

  void Tick() {
    const auto now = Clock::now();
    if (now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    const int64_t done = lzrw1::Tlzrw1::ProgressRead();
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const int64_t percent = input_size_ > 0 ? done * 100 / input_size_ : 0;
    char line[96];
    const int n = std::snprintf(line, sizeof line, "\r%.1f MiB  %3lld%%  %.1f MB/s",
                                static_cast<double>(done) / (1024.0 * 1024.0),
                                static_cast<long long>(percent),
                                seconds > 0 ? static_cast<double>(done) / 1e6 / seconds : 0.0);
    if (n <= 0) return;
    // Pad over a longer line drawn before.
    const size_t length = static_cast<size_t>(n) - 1;
    std::fprintf(stderr, "%s%*s", line, static_cast<int>(width_ > length ? width_ - length : 0),
                 "");
    std::fflush(stderr);
    if (length > width_) width_ = length;
  }

  bool enabled_;
  int64_t input_size_;
  Clock::time_point start_;
  Clock::time_point last_;
  size_t width_ = 0;
};

struct Options {
  std::string input;
  std::string output;
  std::string mode = "good";
  bool force = false;
  bool quiet = false;
};

bool ShowProgress(const Options& options) {
  return !options.quiet && platform::StandardErrorIsTerminal();
}

// gzip's rule: an existing output is replaced only when asked to.
bool MayWrite(const Options& options) {
  if (options.force || !platform::FileExists(options.output)) return true;
  std::cerr << "lzrw1: " << options.output << " already exists; use -f to overwrite\n";
  return false;
}

lzrw1::TCompressMode ModeNamed(const std::string& name) {
  if (name == "fast") return lzrw1::TCompressMode::Fast;
  if (name == "auto") return lzrw1::TCompressMode::Auto;
  return lzrw1::TCompressMode::Good;
}

// Every failure of the component is printed here: its own text first, then
// the system's reason where a file operation gave one.
void ReportFailure(const vcl::Exception& e) {
  std::cerr << e.Message() << '\n';
  const std::string reason = platform::LastErrorReason();
  if (!reason.empty()) std::cerr << "reason: " << reason << '\n';
  platform::ClearLastError();
}

int RunCompress(const Options& options) {
  if (!MayWrite(options)) return kFailure;
  lzrw1::Tlzrw1 codec(nullptr);
  codec.SetVisible(false);
  codec.InputFile = options.input;
  codec.OutputFile = options.output;
  codec.OutputIfExists = options.force ? platform::IfExists::Replace : platform::IfExists::Fail;
  codec.CompressMode = ModeNamed(options.mode);
  const Progress progress(ShowProgress(options), platform::FileSize(options.input));
  codec.Compress();
  return kSuccess;
}

int RunDecompress(const Options& options) {
  if (!MayWrite(options)) return kFailure;
  lzrw1::Tlzrw1 codec(nullptr);
  codec.SetVisible(false);
  codec.InputFile = options.input;
  codec.OutputFile = options.output;
  codec.OutputIfExists = options.force ? platform::IfExists::Replace : platform::IfExists::Fail;
  const Progress progress(ShowProgress(options), platform::FileSize(options.input));
  codec.Decompress();
  return kSuccess;
}

int RunTest(const Options& options) {
  lzrw1::Tlzrw1 codec(nullptr);
  codec.SetVisible(false);
  codec.InputFile = options.input;
  codec.OutputFile = platform::NullDevice();
  const Progress progress(ShowProgress(options), platform::FileSize(options.input));
  codec.Decompress();
  return kSuccess;
}

int RunAdvise(const Options& options) {
  lzrw1::Tlzrw1 codec(nullptr);
  codec.InputFile = options.input;
  const lzrw1::TCompressMode mode = codec.Advise();
  std::cout << (mode == lzrw1::TCompressMode::Fast ? "Fast" : "Good") << '\n'
            << codec.Caption() << '\n';
  return kSuccess;
}

int RunInfo(const Options& options) {
  const lzrw1::ContainerInfo info = lzrw1::ReadContainerInfo(options.input);
  const bool fast = info.Magic == lzrw1::LzrwMagic;
  const double ratio = info.StoredSize > 0 ? static_cast<double>(info.FileSize) * 100.0 /
                                                 static_cast<double>(info.StoredSize)
                                           : 0.0;
  char ratio_text[32];
  std::snprintf(ratio_text, sizeof ratio_text, "%.1f%%", ratio);
  std::cout << "method: " << (fast ? "Fast (LZRW1/KH)" : "Good (LZH)") << '\n'
            << "stored size: " << info.StoredSize << '\n'
            << "compressed size: " << info.FileSize << '\n'
            << "ratio: " << ratio_text << '\n';
  return kSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Makes and checks files in the lzrw1 container (LZRW1/KH or LZH)", "lzrw1"};
  app.set_version_flag("--version", "lzrw1 " LZRW1_VERSION);
  app.require_subcommand(1);

  Options options;
  const auto input = [&](CLI::App* command) {
    command->add_option("INPUT", options.input, "file to read")->required();
  };
  const auto output = [&](CLI::App* command) {
    command->add_option("OUTPUT", options.output, "file to write")->required();
    command->add_flag("-f,--force", options.force, "replace an existing OUTPUT");
  };
  const auto quiet = [&](CLI::App* command) {
    command->add_flag("-q,--quiet", options.quiet, "no progress line");
  };

  CLI::App* compress = app.add_subcommand("compress", "compress INPUT into OUTPUT");
  compress->add_option("-m,--mode", options.mode, "method: good (LZH), fast (LZRW1/KH) or auto")
      ->check(CLI::IsMember({"good", "fast", "auto"}))
      ->capture_default_str();
  input(compress);
  output(compress);
  quiet(compress);

  CLI::App* decompress = app.add_subcommand("decompress", "restore INPUT into OUTPUT");
  input(decompress);
  output(decompress);
  quiet(decompress);

  CLI::App* advise = app.add_subcommand("advise", "say which method suits INPUT");
  input(advise);

  CLI::App* test = app.add_subcommand("test", "decode INPUT and check its size, writing nothing");
  input(test);
  quiet(test);

  CLI::App* info = app.add_subcommand("info", "show the header of INPUT");
  input(info);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? kSuccess : kUsage;
  }

  try {
    if (compress->parsed()) return RunCompress(options);
    if (decompress->parsed()) return RunDecompress(options);
    if (advise->parsed()) return RunAdvise(options);
    if (test->parsed()) return RunTest(options);
    return RunInfo(options);
  } catch (const vcl::Exception& e) {
    ReportFailure(e);
  } catch (const std::exception& e) {
    std::cerr << "lzrw1: " << e.what() << '\n';
  }
  return kFailure;
}
