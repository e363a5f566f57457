// lzrw1: makes and checks data sets with the codec library. The library does
// all reading and writing of the containers, on as many threads as asked;
// this program parses the command line, names the outputs, refuses to
// overwrite without -f, feeds standard input and output through files the
// library can open, draws progress and keeps the checksums of data sets.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "codec/codec.h"
#include "platform/crypto/file_digest.h"
#include "platform/files/file.h"
#include "platform/files/signals.h"
#include "platform/files/streams.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils.h"
#include "tools/dataset.h"
#include "tools/file_loop.h"

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;

constexpr char kStdio[] = "-";
constexpr char kGoodSuffix[] = ".lzh";
constexpr char kFastSuffix[] = ".lzrw";

using file_loop::Complain;
using file_loop::ToolError;

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() > suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A line on standard error with the input consumed, its share of the input,
// the rate and the time left, redrawn at most four times a second and erased
// at the end. Without a known input size it shows the bytes and the rate.
// Several files coded at once share one line, which counts them together.
class ProgressMeter final : public file_loop::StatusLine {
 public:
  ProgressMeter(bool enabled, int64_t input_size)
      : enabled_(enabled), input_size_(input_size), start_(Clock::now()), last_(start_) {
    if (enabled_) file_loop::SetStatusLine(this);
  }
  ~ProgressMeter() override {
    if (!enabled_) return;
    file_loop::SetStatusLine(nullptr);
    const std::lock_guard lock(file_loop::ConsoleLock());
    Erase();
  }
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  bool Enabled() const { return enabled_; }

  // From any thread.
  void Add(int64_t bytes) {
    const int64_t done = done_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    const std::lock_guard lock(file_loop::ConsoleLock());
    Tick(done);
  }

  void Erase() override {
    if (width_ > 0) std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
    std::fflush(stderr);
    width_ = 0;
  }

 private:
  using Clock = std::chrono::steady_clock;

  void Tick(int64_t done) {
    const auto now = Clock::now();
    if (now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    char line[128];
    int n = std::snprintf(line, sizeof line, "\r%.1f MiB", static_cast<double>(done) / 1048576.0);
    if (input_size_ > 0 && n > 0) {
      n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "  %3lld%%",
                         static_cast<long long>(done * 100 / input_size_));
    }
    if (n > 0) {
      n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "  %.1f MB/s", rate / 1e6);
    }
    if (input_size_ > 0 && rate > 0 && done <= input_size_ && n > 0) {
      const auto left = static_cast<long long>(static_cast<double>(input_size_ - done) / rate);
      n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n),
                         "  %lld:%02lld:%02lld left", left / 3600, left / 60 % 60, left % 60);
    }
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
  std::atomic<int64_t> done_{0};
  // Under the console lock.
  Clock::time_point start_;
  Clock::time_point last_;
  size_t width_ = 0;
};

// The line all the files coded at once share; nullptr when files go one at
// a time, each with a line of its own.
ProgressMeter* shared_meter = nullptr;

// Feeds what codec reads to the progress line for as long as it lives.
class ProgressLine final : public lzrw1::Observer {
 public:
  ProgressLine(lzrw1::Codec& codec, bool enabled, int64_t input_size) : codec_(codec) {
    if (shared_meter == nullptr) own_.emplace(enabled, input_size);
    meter_ = shared_meter != nullptr ? shared_meter : &*own_;
    if (meter_->Enabled()) codec_.SetObserver(this);
  }
  ~ProgressLine() override { codec_.SetObserver(nullptr); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Progress(bool fast, int64_t read, int64_t written) override {
    (void)fast, (void)written;
    meter_->Add(read - read_);
    read_ = read;
  }

 private:
  lzrw1::Codec& codec_;
  std::optional<ProgressMeter> own_;
  ProgressMeter* meter_;
  int64_t read_ = 0;
};

// While it lives, the files of one command share one progress line, when
// they go several at once: the line counts the sizes of all the inputs.
class SharedProgress {
 public:
  SharedProgress(bool enabled, const std::vector<file_loop::Job>& jobs, unsigned threads) {
    if (!enabled || file_loop::JobsAtOnce(threads, jobs.size()) <= 1) return;
    // Sizes from the folder: opening a FIFO here would be taken by its
    // writer as the reader.
    int64_t total = 0;
    for (const file_loop::Job& job : jobs) {
      std::error_code error;
      const std::string& input = job.files[0];
      const std::filesystem::path path = file_loop::PathOf(input);
      if (total < 0 || input == kStdio || !std::filesystem::is_regular_file(path, error)) {
        total = -1;
        continue;
      }
      const auto size = std::filesystem::file_size(path, error);
      total = error ? -1 : total + static_cast<int64_t>(size);
    }
    meter_.emplace(true, total);
    shared_meter = &*meter_;
  }
  ~SharedProgress() { shared_meter = nullptr; }
  SharedProgress(const SharedProgress&) = delete;
  SharedProgress& operator=(const SharedProgress&) = delete;

 private:
  std::optional<ProgressMeter> meter_;
};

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

bool ShowProgress(const Options& options) {
  return !options.quiet && platform::StandardErrorIsTerminal();
}

// gzip's rule: an existing output is replaced only when asked to.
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

std::string Shown(const std::string& name) { return name == kStdio ? "(stdin)" : name; }

// A private temporary file, deleted on every way out and on the signals that
// end the program. Its path is shown as the stream it stands for.
class Temporary {
 public:
  Temporary(const std::string& stem, std::string shown)
      : path_(platform::CreateTemporaryFile(stem)), shown_(std::move(shown)) {
    if (path_.empty()) throw ToolError("cannot create a temporary file (TMPDIR)");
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
        throw ToolError("cannot read standard input");
      }
      path_ = spool_->path();
    }
  }
  const std::string& path() const { return path_; }
  bool IsStream() const { return name_ == kStdio; }

  // Restores the input into output. Standard input is read from descriptor
  // 0 where it stands, not reopened by name, which would start a regular
  // file over at its first byte.
  int32_t DecompressInto(lzrw1::Codec& codec, const std::string& output) const {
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

// Where the component writes an output: the file, standard output reopened by
// name where it is a pipe or a device (streamed as it is written), or a spool
// copied to standard output at the end where it is a file, whose offset a
// reopened name would not keep.
class Output {
 public:
  explicit Output(const std::string& name) {
    if (name != kStdio) {
      path_ = name;
      return;
    }
    const platform::StreamKind kind = platform::StandardOutputKind();
    if (kind == platform::StreamKind::kTerminal || kind == platform::StreamKind::kPipe) {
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
      throw ToolError("cannot write to standard output");
    }
  }

 private:
  std::string path_;
  std::optional<Temporary> spool_;
};

// What info can tell without decoding: the header, and for LZRW1/KH whether
// the chain of chunks holds as many chunks as the stored size needs, each of
// a possible length and present in full. damage is empty for a sound file.
struct Survey {
  uint32_t magic = 0;
  int32_t stored = 0;
  int64_t file_size = 0;
  std::string damage;
};

uint32_t Le(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

Survey SurveyContainer(const std::string& path) {
  Survey survey;
  platform::File file = platform::File::OpenRead(path);
  // The component's own message for a missing or foreign file.
  if (!file.IsOpen()) lzrw1::ReadContainerInfo(path);
  survey.file_size = file.Size();
  uint8_t header[8];
  const int32_t count = file.Read(header, 8);
  if (count < 0) throw ToolError(path + ": cannot be read");
  if (count < 4) {
    survey.damage = "shorter than its header (" + std::to_string(count) + " bytes)";
    return survey;
  }
  survey.magic = Le(header, 4);
  if (survey.magic != lzrw1::LzrwMagic && survey.magic != lzrw1::LzhMagic) {
    file.Close();
    lzrw1::ReadContainerInfo(path);
    throw ToolError(path + ": not a compressed file");
  }
  if (count < 8) {
    survey.damage = "shorter than its header (" + std::to_string(count) + " bytes)";
    return survey;
  }
  survey.stored = static_cast<int32_t>(Le(header + 4, 4));
  if (survey.stored < 0) {
    survey.damage = "negative stored size " + std::to_string(survey.stored);
    return survey;
  }
  if (survey.magic == lzrw1::LzhMagic) {
    if (survey.stored > 0 && survey.file_size == 8) survey.damage = "no payload";
    return survey;
  }
  const int64_t chunks = survey.stored / lzrw1::BlockSize + 1;
  int64_t position = 8;
  for (int64_t i = 1; i <= chunks; ++i) {
    const std::string which = "chunk " + std::to_string(i) + " of " + std::to_string(chunks);
    uint8_t head[2];
    if (!file.Seek(position) || file.Read(head, 2) != 2) {
      survey.damage = "ends before " + which;
      return survey;
    }
    const uint32_t length = Le(head, 2);
    if (length == 0 || length > lzrw1::BlockSize + 1) {
      survey.damage = which + " has the impossible length " + std::to_string(length);
      return survey;
    }
    uint8_t flag = 0;
    position += 2 + length;
    if (position > survey.file_size || file.Read(&flag, 1) != 1) {
      survey.damage = "ends inside " + which;
      return survey;
    }
    // A stored block tells its decoded size without decoding.
    const int64_t expected = i < chunks ? lzrw1::BlockSize : survey.stored % lzrw1::BlockSize;
    if (flag == 0x80 && length - 1 != expected) {
      survey.damage = which + " stores " + std::to_string(length - 1) + " bytes, not " +
                      std::to_string(expected);
      return survey;
    }
  }
  return survey;
}

// The jobs of one command: each input with the output it goes to.
struct Job {
  std::string input;
  std::string output;
};

// The output named after an input: FILE.lzh or FILE.lzrw beside it for
// compress, the suffix taken off for decompress; "-" stays standard output.
// Empty when a compressed file's name has neither suffix.
std::string OutputNameFor(const std::string& input, bool compress, const std::string& mode) {
  if (input == kStdio) return kStdio;
  if (compress) return input + (mode == "fast" ? kFastSuffix : kGoodSuffix);
  for (const char* suffix : {kGoodSuffix, kFastSuffix}) {
    if (EndsWith(input, suffix)) return input.substr(0, input.size() - std::string(suffix).size());
  }
  return "";
}

bool IsContainer(const std::string& path) {
  try {
    lzrw1::ReadContainerInfo(path);
    return true;
  } catch (const platform::Exception&) {
    return false;
  }
}

// Reads the operands as jobs. The earlier form "compress IN OUT" (and
// "decompress IN OUT") stays: two operands without -o or -c name an input and
// its output, unless the second is plainly another input (compress: an
// existing file that is not a container; decompress: a name ending in .lzh
// or .lzrw). Returns nullopt after printing a misuse.
std::optional<std::vector<Job>> PlanJobs(const Options& options, bool compress) {
  const std::vector<std::string>& files = options.files;
  if (!options.output.empty() && options.to_stdout) {
    Complain("-o and -c exclude each other");
    return std::nullopt;
  }
  if (!options.output.empty() && files.size() != 1) {
    Complain("-o takes one input file");
    return std::nullopt;
  }
  std::vector<Job> jobs;
  if (!options.output.empty()) {
    jobs.push_back({files[0], options.output});
    return jobs;
  }
  if (!options.to_stdout && files.size() == 2) {
    const std::string& second = files[1];
    const bool looks_like_input =
        compress ? platform::FileExists(second) && !IsContainer(second)
                 : EndsWith(second, kGoodSuffix) || EndsWith(second, kFastSuffix);
    const bool second_is_input = files[0] != kStdio && second != kStdio && looks_like_input;
    if (!second_is_input) {
      jobs.push_back({files[0], second});
      return jobs;
    }
  }
  int to_stdout = 0;
  for (const std::string& file : files) {
    jobs.push_back(
        {file, options.to_stdout ? kStdio : OutputNameFor(file, compress, options.mode)});
    if (jobs.back().output == kStdio) ++to_stdout;
  }
  // Containers hold one file each: they cannot follow one another on a stream.
  if (compress && to_stdout > 1) {
    Complain("only one file can be compressed to standard output");
    return std::nullopt;
  }
  // --rm deletes an input only once its output is on disk, and only a file
  // can be synced.
  const auto removed_to_stdout = [](const Job& job) {
    return job.output == kStdio && job.input != kStdio;
  };
  if (options.remove && platform::StandardOutputKind() != platform::StreamKind::kFile &&
      std::any_of(jobs.begin(), jobs.end(), removed_to_stdout)) {
    Complain(
        "--rm with standard output needs it to be a file: a pipe or a terminal cannot be "
        "synced, so the input would go before its output is safe");
    return std::nullopt;
  }
  return jobs;
}

bool RefuseTerminal(const Options& options, const Job& job) {
  if (job.output != kStdio || options.force ||
      platform::StandardOutputKind() != platform::StreamKind::kTerminal) {
    return false;
  }
  Complain("compressed data not written to a terminal; use -f to force");
  return true;
}

// One line of -v: the method, the sizes and the compressed size per hundred
// of the data, whichever way the file went.
void PrintVerbose(const std::string& input, const std::string& output, const std::string& method,
                  int64_t from, int64_t to, bool compressed) {
  file_loop::Err() << Shown(input) << ": " << method << ", " << from << " -> " << to << " bytes ("
                   << (compressed ? Ratio(to, from) : Ratio(from, to)) << ") -> "
                   << (output == kStdio ? "(stdout)" : output) << '\n';
}

bool RunJob(const std::function<void()>& body) { return file_loop::RunJob(body, Temporary::Shown); }

// With --rm the output is about to become the only copy, so it goes to disk
// before the input goes.
void RemoveInput(const Options& options, const Job& job) {
  if (!options.remove || job.input == kStdio) return;
  if (job.output == kStdio ? !platform::SyncStandardOutput() : !platform::SyncFile(job.output)) {
    throw ToolError((job.output == kStdio ? "standard output" : job.output) +
                    std::string(": could not be synced; ") + job.input + " is kept");
  }
  if (!platform::RemoveFile(job.input)) {
    throw platform::Exception(job.input + ": could not be removed");  // with the reason
  }
}

// The codec of one file operation: its share of the threads of -T, and
// without -f a name taken meanwhile, even by a dangling link, is kept.
void Configure(lzrw1::Codec& codec, const Options& options, const std::string& output,
               unsigned threads) {
  codec.SetThreads(threads);
  codec.SetOutputIfExists(options.force || output == kStdio ? platform::IfExists::Replace
                                                            : platform::IfExists::Fail);
}

// The method for a file: auto asks the advisor first, so that -v can say
// what it chose.
lzrw1::TCompressMode MethodFor(lzrw1::Codec& codec, const std::string& mode_name,
                               const std::string& path) {
  const lzrw1::TCompressMode mode = ModeNamed(mode_name);
  return mode == lzrw1::TCompressMode::Auto ? codec.AdviseFile(path).Mode : mode;
}

const char* MethodName(lzrw1::TCompressMode mode) {
  return MethodName(mode == lzrw1::TCompressMode::Fast ? lzrw1::LzrwMagic : lzrw1::LzhMagic);
}

void CompressOne(const Options& options, const Job& job, unsigned threads) {
  const Input input(job.input, true);
  Output output(job.output);
  lzrw1::Codec codec;
  Configure(codec, options, job.output, threads);
  const lzrw1::TCompressMode mode = MethodFor(codec, options.mode, input.path());
  const int64_t size = platform::FileSize(input.path());
  int32_t written;
  {
    const ProgressLine progress(codec, ShowProgress(options), size);
    written = codec.CompressFile(input.path(), output.path(), mode);
  }
  output.Finish();
  if (options.verbose) PrintVerbose(job.input, job.output, MethodName(mode), size, written, true);
  RemoveInput(options, job);
}

void DecompressOne(const Options& options, const Job& job, unsigned threads) {
  const Input input(job.input, false);
  Output output(job.output);
  std::string method = "restored";
  int64_t size = -1;
  if (!input.IsStream()) {
    const lzrw1::ContainerInfo info = lzrw1::ReadContainerInfo(input.path());
    method = MethodName(info.Magic);
    size = info.FileSize;
  }
  lzrw1::Codec codec;
  Configure(codec, options, job.output, threads);
  int32_t written;
  {
    const ProgressLine progress(codec, ShowProgress(options), size);
    written = input.DecompressInto(codec, output.path());
  }
  output.Finish();
  if (options.verbose) {
    PrintVerbose(job.input, job.output, method, codec.BytesRead(), written, false);
  }
  RemoveInput(options, job);
}

// Runs the loop over the files, several at once when -T allows, with one
// progress line for them all.
bool RunLoop(const Options& options, const std::vector<file_loop::Job>& jobs, bool enabled,
             bool stop_at_failure = false) {
  const SharedProgress progress(enabled, jobs, options.threads);
  return file_loop::RunAll(jobs, options.threads, stop_at_failure);
}

// One file of compress or decompress, with the refusals that come first.
bool CodeOne(const Options& options, const Job& job, bool compress, unsigned threads) {
  if (job.output.empty()) {
    Complain(job.input + ": unknown suffix (not .lzh or .lzrw); use -o or -c");
    return false;
  }
  if ((compress && RefuseTerminal(options, job)) || !MayWrite(options, job.output)) return false;
  return RunJob([&] {
    compress ? CompressOne(options, job, threads) : DecompressOne(options, job, threads);
  });
}

int RunFiles(const Options& options, bool compress) {
  const std::optional<std::vector<Job>> planned = PlanJobs(options, compress);
  if (!planned) return kUsage;
  std::vector<file_loop::Job> jobs;
  for (const Job& job : *planned) {
    jobs.push_back({{job.input, job.output},
                    [&](unsigned threads) { return CodeOne(options, job, compress, threads); }});
  }
  return RunLoop(options, jobs, ShowProgress(options)) ? kSuccess : kFailure;
}

// Decodes one file to nothing, to see that it decodes.
bool TestOne(const Options& options, const std::string& name, unsigned threads) {
  return RunJob([&] {
    const Input input(name, false);
    lzrw1::Codec codec;
    codec.SetThreads(threads);
    // The library keeps existing outputs by default; these replace, as before.
    codec.SetOutputIfExists(platform::IfExists::Replace);
    const int64_t size = input.IsStream() ? -1 : platform::FileSize(input.path());
    int32_t written;
    {
      const ProgressLine progress(codec, ShowProgress(options), size);
      written = input.DecompressInto(codec, platform::NullDevice());
    }
    if (options.verbose) file_loop::Err() << Shown(name) << ": OK, " << written << " bytes\n";
  });
}

int RunTest(const Options& options) {
  std::vector<file_loop::Job> jobs;
  for (const std::string& name : options.files) {
    jobs.push_back({{name}, [&](unsigned threads) { return TestOne(options, name, threads); }});
  }
  return RunLoop(options, jobs, ShowProgress(options)) ? kSuccess : kFailure;
}

int RunAdvise(const Options& options) {
  bool all_well = true;
  for (const std::string& name : options.files) {
    all_well &= RunJob([&] {
      const Input input(name, true);
      lzrw1::Codec codec;
      const lzrw1::AdviseResult advice = codec.AdviseFile(input.path());
      const char* method = advice.Mode == lzrw1::TCompressMode::Fast ? "Fast" : "Good";
      // The advisor's own line: its guess, or for a file too small to sample,
      // what it looked at.
      const std::string said = advice.Sampled ? std::string("My guess : ") + method + " (" +
                                                    std::to_string(advice.Percent) + "%)"
                                              : "Guessing best compression for : " + input.path();
      if (options.files.size() > 1) std::cout << name << ": ";
      std::cout << method << '\n' << Temporary::Shown(said) << '\n';
    });
  }
  return all_well ? kSuccess : kFailure;
}

int RunInfo(const Options& options) {
  bool all_well = true;
  for (const std::string& name : options.files) {
    all_well &= RunJob([&] {
      const Input input(name, true);
      const Survey survey = SurveyContainer(input.path());
      if (!survey.damage.empty()) {
        throw ToolError(Shown(name) + ": damaged: " + survey.damage);
      }
      if (options.files.size() > 1) std::cout << "file: " << name << '\n';
      std::cout << "method: " << MethodName(survey.magic) << '\n'
                << "stored size: " << survey.stored << '\n'
                << "compressed size: " << survey.file_size << '\n'
                << "ratio: " << Ratio(survey.file_size, survey.stored) << '\n';
    });
  }
  return all_well ? kSuccess : kFailure;
}

// ---- data sets

std::string InFolder(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// One data file against its digest in SHA256SUMS.
bool CheckDigest(const dataset::Entry& entry, const std::string& path) {
  const std::string digest = platform::Sha256OfFile(path);
  if (digest.empty()) {
    Complain(path + ": cannot be read");
    return false;
  }
  if (digest != entry.DataDigest) {
    Complain(path + ": does not match its SHA-256 in " + dataset::kSumsName);
    return false;
  }
  return true;
}

// What one data file decodes to against MANIFEST.
bool CheckPayload(const dataset::Entry& entry, const std::string& path, bool quiet,
                  unsigned threads) {
  const bool decoded = RunJob([&] {
    const Temporary payload("lzrw1-payload", entry.InstalledName);
    lzrw1::Codec codec;
    codec.SetThreads(threads);
    codec.SetOutputIfExists(platform::IfExists::Replace);
    codec.DecompressFile(path, payload.path());
    int64_t size = 0;
    if (platform::Sha256OfFile(payload.path(), &size) != entry.PayloadDigest ||
        size != entry.PayloadSize) {
      throw ToolError(path + ": decodes to other data than " + dataset::kManifestName +
                      " lists for " + entry.InstalledName);
    }
  });
  if (decoded && !quiet) file_loop::Out() << entry.DataName << ": OK\n";
  return decoded;
}

// Checks a data set: the data files against SHA256SUMS, then what each
// decodes to against MANIFEST. Prints "data.N: OK" for each good file on
// standard output unless quiet, and the reason for each bad one. Returns the
// entries when all is well.
std::optional<std::vector<dataset::Entry>> CheckDataSet(const std::string& dir, bool quiet,
                                                        unsigned threads) {
  std::vector<dataset::Entry> entries = dataset::Skeleton();
  std::string text;
  std::string error;
  for (const char* name : {dataset::kSumsName, dataset::kManifestName}) {
    const std::string path = InFolder(dir, name);
    if (!dataset::ReadText(path, text)) {
      Complain(path + ": cannot be read");
      return std::nullopt;
    }
    const bool parsed = name == dataset::kSumsName ? dataset::ParseSums(text, entries, error)
                                                   : dataset::ParseManifest(text, entries, error);
    if (!parsed) {
      Complain(InFolder(dir, error));
      return std::nullopt;
    }
  }
  // Every data file against its digest first: a damaged file is named
  // without decoding anything.
  std::vector<file_loop::Job> digests;
  std::vector<file_loop::Job> decodes;
  for (const dataset::Entry& entry : entries) {
    const std::string path = InFolder(dir, entry.DataName);
    digests.push_back({{path}, [&entry, path](unsigned) { return CheckDigest(entry, path); }});
    decodes.push_back({{path}, [&entry, path, quiet](unsigned threads) {
                         return CheckPayload(entry, path, quiet, threads);
                       }});
  }
  if (!file_loop::RunAll(digests, threads) || !file_loop::RunAll(decodes, threads)) {
    return std::nullopt;
  }
  return entries;
}

bool MakeFolder(const std::string& dir) {
  if (platform::MakeFolders(dir)) return true;
  Complain(dir + ": cannot make the folder");
  return false;
}

// Compresses one payload into its data file. The data file takes its name
// only when every file before it was made.
bool MakeOne(const Options& options, dataset::Entry& entry, const std::string& source,
             unsigned threads) {
  const std::string target = InFolder(options.dir, entry.DataName);
  return RunJob([&] {
    entry.PayloadDigest = platform::Sha256OfFile(source, &entry.PayloadSize);
    lzrw1::Codec codec;
    codec.SetThreads(threads);
    codec.SetOutputIfExists(platform::IfExists::Replace);
    codec.SetCommitGate(file_loop::EarlierJobsSucceeded);
    const lzrw1::TCompressMode mode = MethodFor(codec, options.dataset_mode, source);
    int32_t written;
    {
      const ProgressLine progress(codec, ShowProgress(options), platform::FileSize(source));
      written = codec.CompressFile(source, target, mode);
    }
    entry.DataDigest = platform::Sha256OfFile(target);
    if (entry.PayloadDigest.empty() || entry.DataDigest.empty()) {
      throw ToolError(source + ": cannot be read");
    }
    if (options.verbose) {
      PrintVerbose(source, target, MethodName(mode), entry.PayloadSize, written, true);
    }
  });
}

int RunDataSetMake(const Options& options) {
  std::vector<dataset::Entry> entries = dataset::Skeleton();
  for (const std::string& file : options.files) {
    if (file == kStdio) {
      Complain("a data set is made of named files, not standard input");
      return kUsage;
    }
  }
  if (!MakeFolder(options.dir)) return kFailure;
  for (const dataset::Entry& entry : entries) {
    if (!MayWrite(options, InFolder(options.dir, entry.DataName))) return kFailure;
  }
  // A data set stops at its first failure: no later data file takes its
  // name, even when it was ready first.
  std::vector<file_loop::Job> jobs;
  for (size_t i = 0; i < entries.size(); ++i) {
    jobs.push_back({{options.files[i], InFolder(options.dir, entries[i].DataName)},
                    [&options, &entry = entries[i], &source = options.files[i]](unsigned threads) {
                      return MakeOne(options, entry, source, threads);
                    }});
  }
  if (!RunLoop(options, jobs, ShowProgress(options), true)) return kFailure;
  if (!dataset::WriteText(InFolder(options.dir, dataset::kManifestName),
                          dataset::FormatManifest(entries)) ||
      !dataset::WriteText(InFolder(options.dir, dataset::kSumsName),
                          dataset::FormatSums(entries))) {
    Complain(options.dir + ": cannot write " + dataset::kSumsName + " and " +
             dataset::kManifestName);
    return kFailure;
  }
  // Read back what was written: a payload that changed while it was read
  // shows here rather than at the user's.
  return CheckDataSet(options.dir, true, options.threads) ? kSuccess : kFailure;
}

int RunDataSetCheck(const Options& options) {
  return CheckDataSet(options.dir, options.quiet, options.threads) ? kSuccess : kFailure;
}

bool ExtractOne(const Options& options, const dataset::Entry& entry, unsigned threads) {
  return RunJob([&] {
    lzrw1::Codec codec;
    codec.SetThreads(threads);
    codec.SetOutputIfExists(platform::IfExists::Replace);
    const std::string source = InFolder(options.dir, entry.DataName);
    const std::string target = InFolder(options.out_dir, entry.InstalledName);
    const int32_t written = codec.DecompressFile(source, target);
    if (options.verbose) {
      file_loop::Err() << source << " -> " << target << ", " << written << " bytes\n";
    }
  });
}

int RunDataSetExtract(const Options& options) {
  const std::optional<std::vector<dataset::Entry>> entries =
      CheckDataSet(options.dir, true, options.threads);
  if (!entries) return kFailure;
  if (!MakeFolder(options.out_dir)) return kFailure;
  for (const dataset::Entry& entry : *entries) {
    if (!MayWrite(options, InFolder(options.out_dir, entry.InstalledName))) return kFailure;
  }
  std::vector<file_loop::Job> jobs;
  for (const dataset::Entry& entry : *entries) {
    jobs.push_back(
        {{InFolder(options.dir, entry.DataName), InFolder(options.out_dir, entry.InstalledName)},
         [&entry, &options](unsigned threads) { return ExtractOne(options, entry, threads); }});
  }
  return RunLoop(options, jobs, false) ? kSuccess : kFailure;
}

// gzip's habits at the top level: "lzrw1 -d FILE" decompresses and
// "lzrw1 -t FILE" tests, also inside a group of short flags ("-dc", "-tv").
std::vector<std::string> WithAliases(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return args;
  const std::string& first = args[0];
  const char* command = nullptr;
  std::string rest;
  if (first == "--decompress" || first == "--uncompress") {
    command = "decompress";
  } else if (first == "--test") {
    command = "test";
  } else if (first.size() >= 2 && first[0] == '-' && first[1] != '-') {
    for (const char letter : first.substr(1)) {
      if (command == nullptr && letter == 'd') {
        command = "decompress";
      } else if (command == nullptr && letter == 't') {
        command = "test";
      } else {
        rest += letter;
      }
    }
  }
  if (command == nullptr) return args;
  args.erase(args.begin());
  if (!rest.empty()) args.insert(args.begin(), "-" + rest);
  args.insert(args.begin(), command);
  return args;
}

constexpr char kForceHelp[] =
    "replace an existing output. -f replaces the name, not the inode: hard links to the old "
    "file keep the old content, and the new file takes the old file's permission bits";

}  // namespace

int main(int argc, char** argv) {
  platform::RemoveTemporariesOnSignals();
  platform::UnicodeStandardStreams();

  CLI::App app{
      "Makes and checks files in the lzrw1 container (LZRW1/KH or LZH) and data sets "
      "of the installer.\n\"-\" as a file means standard input or output. Aliases: "
      "lzrw1 -d FILE... (decompress), lzrw1 -t FILE... (test).\nExit status: 0 all "
      "went well, 1 a file failed (the others are still done), 2 misuse.",
      "lzrw1"};
  app.set_version_flag("--version", "lzrw1 " LZRW1_VERSION);
  // "/data/in.txt" is a path on every system, not a Windows-style option.
  app.allow_windows_style_options(false);
  app.require_subcommand(1);

  Options options;
  const auto files = [&](CLI::App* command, const char* what) {
    command->add_option("FILE", options.files, what)->required();
  };
  const auto outputs = [&](CLI::App* command) {
    command->add_flag("-f,--force", options.force, kForceHelp);
    command->add_option("-o,--output", options.output, "write to OUTPUT (one input file only)");
    command->add_flag("-c,--stdout", options.to_stdout, "write to standard output");
    command->add_flag("-k,--keep", options.keep, "keep the input files (the default)");
    command->add_flag("--rm", options.remove, "remove each input once its output is complete");
    command->add_flag("-v,--verbose", options.verbose,
                      "one line per file on standard error: method, sizes, ratio");
  };
  const auto quiet = [&](CLI::App* command) {
    command->add_flag("-q,--quiet", options.quiet, "no progress line");
  };
  const auto threads = [&](CLI::App* command) {
    command
        ->add_option("-T,--threads", options.threads,
                     "threads that code blocks: 0 takes every core (the default); the output "
                     "is the same for every count")
        ->check(CLI::NonNegativeNumber);
  };
  const auto mode = [&](CLI::App* command) {
    command->add_option("-m,--mode", options.mode, "method: good (LZH), fast (LZRW1/KH) or auto")
        ->check(CLI::IsMember({"good", "fast", "auto"}))
        ->capture_default_str();
  };

  CLI::App* compress = app.add_subcommand(
      "compress",
      "compress each FILE into FILE.lzh (good, auto) or FILE.lzrw (fast) beside it; "
      "\"compress IN OUT\" writes OUT");
  mode(compress);
  files(compress, "files to compress");
  outputs(compress);
  quiet(compress);
  threads(compress);

  CLI::App* decompress = app.add_subcommand(
      "decompress",
      "restore each FILE.lzh or FILE.lzrw into FILE; \"decompress IN OUT\" writes OUT");
  files(decompress, "files to restore");
  outputs(decompress);
  quiet(decompress);
  threads(decompress);

  CLI::App* advise = app.add_subcommand("advise", "say which method suits each FILE");
  files(advise, "files to look at");

  CLI::App* test =
      app.add_subcommand("test", "decode each FILE and check its size, writing nothing");
  files(test, "files to check");
  quiet(test);
  threads(test);
  test->add_flag("-v,--verbose", options.verbose, "say OK for each good file");

  CLI::App* info = app.add_subcommand(
      "info", "show the header of each FILE and check its length and chunk chain");
  files(info, "files to look at");

  CLI::App* data = app.add_subcommand("dataset", "make, check or extract an installer data set");
  data->require_subcommand(1);
  CLI::App* make = data->add_subcommand(
      "make", "compress FILE1..FILE5 into DIR/data.1..data.5 with SHA256SUMS and MANIFEST");
  make->add_option("-m,--mode", options.dataset_mode,
                   "method for every file: good, fast or auto (the advisor's choice per file)")
      ->check(CLI::IsMember({"good", "fast", "auto"}))
      ->capture_default_str();
  make->add_flag("-f,--force", options.force, "replace existing data files");
  make->add_flag("-v,--verbose", options.verbose, "one line per file: method, sizes, ratio");
  quiet(make);
  threads(make);
  make->add_option("DIR", options.dir, "folder of the data set (made if missing)")->required();
  make->add_option("FILE", options.files,
                   "the five payloads, in the installer's order: Vqdctl.exe, Vqddrv00.dll, "
                   "Vqdmod00.dll, Vqdswp00.dll, Vqdwav00.tbl")
      ->required()
      ->expected(5);
  CLI::App* check = data->add_subcommand(
      "check",
      "verify DIR's data files against SHA256SUMS and what they decode to against "
      "MANIFEST");
  check->add_flag("-q,--quiet", options.quiet, "print nothing when all is well");
  threads(check);
  check->add_option("DIR", options.dir, "folder of the data set")->required();
  CLI::App* extract = data->add_subcommand(
      "extract", "check DIR, then restore its five files under their installed names in OUTDIR");
  extract->add_flag("-f,--force", options.force, "replace existing files in OUTDIR");
  extract->add_flag("-v,--verbose", options.verbose, "one line per file");
  threads(extract);
  extract->add_option("DIR", options.dir, "folder of the data set")->required();
  extract->add_option("OUTDIR", options.out_dir, "folder to restore into (made if missing)")
      ->required();

  const std::vector<std::string> args = WithAliases(argc, argv);
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? kSuccess : kUsage;
  }
  if (options.keep && options.remove) {
    Complain("-k and --rm exclude each other");
    return kUsage;
  }

  if (compress->parsed()) return RunFiles(options, true);
  if (decompress->parsed()) return RunFiles(options, false);
  if (advise->parsed()) return RunAdvise(options);
  if (test->parsed()) return RunTest(options);
  if (info->parsed()) return RunInfo(options);
  if (make->parsed()) return RunDataSetMake(options);
  if (check->parsed()) return RunDataSetCheck(options);
  return RunDataSetExtract(options);
}
