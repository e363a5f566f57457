#include "tools/file_commands.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files/file.h"
#include "platform/files/streams.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils.h"
#include "tools/attributes.h"
#include "tools/container_stream.h"
#include "tools/progress.h"
#include "tools/spool_writer.h"
#include "tools/stdio_files.h"

namespace tool {
namespace {

// The jobs of one command: each input with the output it goes to. An empty
// output for compress -m auto is named once the advisor has chosen.
struct Job {
  std::string input;
  std::string output;
  bool named = false;  // the output given by -o or -c, not made from the input
};

std::string SuffixFor(lzrw1::TCompressMode mode) {
  return mode == lzrw1::TCompressMode::Fast ? kFastSuffix : kGoodSuffix;
}

// The output of decompress named after its input: the suffix taken off.
// Empty when the name has neither suffix.
std::string RestoredName(const std::string& input) {
  for (const char* suffix : {kGoodSuffix, kFastSuffix}) {
    if (EndsWith(input, suffix)) return input.substr(0, input.size() - std::string(suffix).size());
  }
  return "";
}

// Every operand is an input; -o names the one output and -c standard
// output. Returns nullopt after printing a misuse.
std::optional<std::vector<Job>> PlanJobs(const Options& options, bool compress) {
  std::vector<std::string> files = options.files;
  if (files.empty()) files.push_back(kStdio);
  if (!options.output.empty() && options.to_stdout) {
    Complain("-o and -c exclude each other");
    return std::nullopt;
  }
  if (!options.output.empty() && files.size() != 1) {
    Complain("-o takes one input file");
    return std::nullopt;
  }
  std::vector<Job> jobs;
  for (const std::string& file : files) {
    Job job{file, "", true};
    if (!options.output.empty()) {
      job.output = options.output;
    } else if (options.to_stdout || file == kStdio) {
      job.output = kStdio;
    } else {
      job.named = false;
      if (!compress) {
        job.output = RestoredName(file);
      } else if (options.mode != "auto") {
        job.output = file + SuffixFor(ModeNamed(options.mode));
      }
    }
    jobs.push_back(job);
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

// What an input named on the command line is.
enum class Kind { kStdin, kFile, kStream, kSkipped, kMissing };

// Sorts an input, saying why where it is skipped: a symbolic link without
// -f (failure, as gzip), a folder or a special file (warning, as gzip); a
// FIFO or character device is read as a stream where -c or -o says where
// its output goes, and always where nothing is written (streams).
Kind KindOf(const Options& options, const Job& job, bool streams, bool& well) {
  well = true;
  if (job.input == kStdio) return Kind::kStdin;
  std::error_code error;
  const std::filesystem::path path = file_loop::PathOf(job.input);
  const std::filesystem::file_status link = std::filesystem::symlink_status(path, error);
  if (error || link.type() == std::filesystem::file_type::not_found) return Kind::kMissing;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error) return Kind::kMissing;
  const bool stream = status.type() == std::filesystem::file_type::fifo ||
                      status.type() == std::filesystem::file_type::character;
  // As in gzip, a link is followed where the output goes elsewhere than
  // beside it (-c, -o, test); /dev/stdin and <(cmd) are links to streams.
  const bool beside = !streams && !options.to_stdout && options.output.empty();
  if (link.type() == std::filesystem::file_type::symlink && !options.force && !stream && beside) {
    Complain(Shown(job.input) + ": is a symbolic link; skipped (use -f to follow it)");
    well = false;
    return Kind::kSkipped;
  }
  switch (status.type()) {
    case std::filesystem::file_type::regular:
      return Kind::kFile;
    case std::filesystem::file_type::directory:
      Warn(job.input, "is a directory -- ignored");
      return Kind::kSkipped;
    case std::filesystem::file_type::fifo:
    case std::filesystem::file_type::character:
      if (streams || options.to_stdout || !options.output.empty()) return Kind::kStream;
      [[fallthrough]];
    default:
      Warn(job.input,
           "is not a directory or a regular file - ignored (use -c or -o to read it as a stream)");
      return Kind::kSkipped;
  }
}

bool IsLink(const std::string& name) {
  std::error_code error;
  return std::filesystem::is_symlink(file_loop::PathOf(name), error);
}

// With --rm the output is about to become the only copy, so it goes to disk
// before the input goes. A symbolic link is never removed: it is not the data.
void RemoveInput(const Options& options, const Job& job, Kind kind) {
  if (!options.remove || kind != Kind::kFile || IsLink(job.input)) return;
  if (job.output == kStdio ? !platform::SyncStandardOutput() : !platform::SyncFile(job.output)) {
    throw ToolError((job.output == kStdio ? std::string("standard output") : job.output) +
                    " could not be synced; the input is kept");
  }
  if (!platform::RemoveFile(job.input)) {
    throw platform::Exception("could not be removed");  // with the reason
  }
}

// The codec of one file operation: its share of the threads of -T, and
// without -f a name taken meanwhile, even by a dangling link, is kept.
void Configure(lzrw1::Engine& codec, const Options& options, const std::string& output,
               unsigned threads) {
  codec.SetThreads(threads);
  codec.SetOutputIfExists(options.force || output == kStdio ? platform::IfExists::Replace
                                                            : platform::IfExists::Fail);
}

}  // namespace

void SpoolStream(platform::File& stream, const Temporary& spool) {
  SpoolWriter file(spool.path());
  if (!file.IsOpen()) throw platform::Exception("cannot be copied to a temporary file (TMPDIR)");
  std::vector<uint8_t> buffer(1 << 20);
  int64_t total = 0;
  for (;;) {
    const int32_t count = stream.Read(buffer.data(), static_cast<int32_t>(buffer.size()));
    if (count < 0) throw platform::Exception("cannot be read");
    if (count == 0) break;
    total += count;
    if (total > kLargest) throw ToolError(TooLarge("more than " + std::to_string(kLargest)));
    if (!file.Write(buffer.data(), count)) {
      throw platform::Exception("cannot be copied to a temporary file (TMPDIR)");
    }
  }
}

namespace {

void CompressOne(const Options& options, const Job& job, Kind kind, lzrw1::TCompressMode mode,
                 unsigned threads) {
  std::optional<Temporary> spool;
  std::string path = job.input;
  if (kind != Kind::kFile && kind != Kind::kMissing) {
    platform::File stream = kind == Kind::kStdin ? platform::File::StandardInput()
                                                 : platform::File::OpenRead(job.input);
    if (!stream.IsOpen()) throw platform::Exception("cannot be opened");
    spool.emplace("lzrw1-stdin", Shown(job.input));
    SpoolStream(stream, *spool);
    path = spool->path();
  }
  const int64_t size = platform::FileSize(path);
  if (size > kLargest) throw ToolError(TooLarge(std::to_string(size)));
  Output output(job.output);
  lzrw1::Engine codec;
  Configure(codec, options, job.output, threads);
  const Attributes attributes =
      kind == Kind::kFile && job.output != kStdio ? Attributes::Of(job.input) : Attributes();
  codec.SetBeforeCommit([&](platform::File& file) { return attributes.GiveTo(file); });
  if (mode == lzrw1::TCompressMode::Auto) mode = codec.AdviseFile(path).Mode;
  int32_t written;
  {
    const ProgressLine progress(codec, ShowProgress(options), size);
    written = codec.CompressFile(path, output.path(), mode);
  }
  output.Finish();
  if (options.verbose) PrintVerbose(job.input, job.output, MethodName(mode), size, written, true);
  RemoveInput(options, job, kind);
}

std::string OutputNotOpened(const std::string& name) {
  return "Lzrw1 : Outputfile " + name + " can not be opened !";
}

// Decodes every container of one input to output, or to nothing when output
// is empty (test). The input is opened once, so a FIFO or a pipe works as a
// file does.
Decoded DecodeOne(const Options& options, const Job& job, Kind kind, const std::string& output,
                  unsigned threads) {
  // Taken before the input is read, which changes its access time.
  const Attributes attributes = kind == Kind::kFile && !output.empty() && job.output != kStdio
                                    ? Attributes::Of(job.input)
                                    : Attributes();
  platform::File input =
      kind == Kind::kStdin ? platform::File::StandardInput() : platform::File::OpenRead(job.input);
  const std::string name = Shown(job.input);
  if (!input.IsOpen()) throw platform::Exception("Lzrw1 : Inputfile " + name + " not found !");
  lzrw1::Engine codec;
  Configure(codec, options, job.output, threads);
  const int64_t size = kind == Kind::kFile ? input.Size() : -1;
  if (output.empty()) {
    NullSink sink;
    const ProgressLine progress(codec, ShowProgress(options), size);
    return DecodeAll(codec, input, name, sink, platform::NullDevice());
  }
  // The output goes to a temporary file beside it, so the name keeps its old
  // file until everything has been written.
  platform::ReplacingFile out;
  const platform::IfExists if_exists = options.force || job.output == kStdio
                                           ? platform::IfExists::Replace
                                           : platform::IfExists::Fail;
  if (input.SameFileAs(output) || !out.Open(output, if_exists)) {
    throw platform::Exception(OutputNotOpened(output));
  }
  lzrw1::FileSink sink(out.Handle());
  Decoded decoded;
  {
    const ProgressLine progress(codec, ShowProgress(options), size);
    decoded = DecodeAll(codec, input, name, sink, output);
  }
  if (!attributes.GiveTo(out.Handle()) || !out.Commit()) {
    throw platform::Exception(OutputNotOpened(output));
  }
  return decoded;
}

void DecompressOne(const Options& options, const Job& job, Kind kind, unsigned threads) {
  Output output(job.output);
  const Decoded decoded = DecodeOne(options, job, kind, output.path(), threads);
  output.Finish();
  if (options.verbose) {
    PrintVerbose(job.input, job.output, MethodName(decoded.first_magic), decoded.read,
                 decoded.written, false);
  }
  if (decoded.trailing > 0) {
    // The bytes after the containers are kept with their input.
    Warn(job.input, "trailing garbage ignored");
    return;
  }
  RemoveInput(options, job, kind);
}

bool FromTerminal(const Options& options, Kind kind) {
  return kind == Kind::kStdin && !options.force && platform::StandardInputIsTerminal();
}

// One file of compress or decompress, with the refusals that come first.
bool CodeOne(const Options& options, Job job, bool compress, unsigned threads) {
  bool well = true;
  const Kind kind = KindOf(options, job, false, well);
  if (kind == Kind::kSkipped) return well;
  if (compress && !job.named && !options.force &&
      (EndsWith(job.input, kGoodSuffix) || EndsWith(job.input, kFastSuffix))) {
    const std::string suffix = EndsWith(job.input, kGoodSuffix) ? kGoodSuffix : kFastSuffix;
    Warn(job.input, "already has " + suffix + " suffix -- unchanged");
    return true;
  }
  if (!compress && job.output.empty()) {
    Warn(job.input, "unknown suffix -- ignored (not .lzh or .lzrw; use -o or -c)");
    return true;
  }
  if (!compress && FromTerminal(options, kind)) {
    Complain("compressed data not read from a terminal; use -f to force");
    return false;
  }
  if (compress && job.output == kStdio && !options.force &&
      platform::StandardOutputKind() == platform::StreamKind::kTerminal) {
    Complain("compressed data not written to a terminal; use -f to force");
    return false;
  }
  if (job.output != kStdio && !job.output.empty()) {
    std::error_code error;
    if (std::filesystem::is_directory(file_loop::PathOf(job.output), error)) {
      Complain(job.output + ": is a folder; -o names the output file");
      return false;
    }
  }
  if (RefuseOutputIsInput(job.input, job.output)) return false;
  lzrw1::TCompressMode mode = ModeNamed(options.mode);
  return RunJob(job.input, [&] {
    // The size a container cannot hold is said before any work.
    if (compress && kind == Kind::kFile) {
      const int64_t size = platform::FileSize(job.input);
      if (size > kLargest) throw ToolError(TooLarge(std::to_string(size)));
    }
    if (compress && job.output.empty()) {
      // -m auto: the suffix tells the method the advisor chose.
      lzrw1::Engine advisor;
      mode = advisor.AdviseFile(job.input).Mode;
      job.output = job.input + SuffixFor(mode);
    }
    if (job.output != kStdio && !options.force && platform::FileExists(job.output)) {
      throw ToolError(job.output + " already exists; use -f to overwrite");
    }
    compress ? CompressOne(options, job, kind, mode, threads)
             : DecompressOne(options, job, kind, threads);
  });
}

}  // namespace

int RunFiles(const Options& options, bool compress) {
  const std::optional<std::vector<Job>> planned = PlanJobs(options, compress);
  if (!planned) return kUsage;
  std::vector<file_loop::Job> jobs;
  for (const Job& job : *planned) {
    std::vector<std::string> touched{job.input, job.output};
    if (job.output.empty() && compress) {
      touched = {job.input, job.input + kGoodSuffix, job.input + kFastSuffix};
    }
    jobs.push_back(
        {touched, [&](unsigned threads) { return CodeOne(options, job, compress, threads); }});
  }
  return ExitStatus(RunLoop(options, jobs, ShowProgress(options)));
}

// Decodes one file to nothing, to see that it decodes.
bool TestOne(const Options& options, const std::string& name, unsigned threads) {
  const Job job{name, "", false};
  bool well = true;
  const Kind kind = KindOf(options, job, true, well);
  if (kind == Kind::kSkipped) return well;
  if (FromTerminal(options, kind)) {
    Complain("compressed data not read from a terminal; use -f to force");
    return false;
  }
  return RunJob(name, [&] {
    const Decoded decoded = DecodeOne(options, job, kind, "", threads);
    if (decoded.trailing > 0) Warn(name, "trailing garbage ignored");
    if (options.verbose) {
      file_loop::Err() << Shown(name) << ": OK, " << decoded.written << " bytes"
                       << (decoded.containers > 1
                               ? " in " + std::to_string(decoded.containers) + " containers"
                               : "")
                       << '\n';
    }
  });
}

int RunTest(const Options& options) {
  std::vector<std::string> files = options.files;
  if (files.empty()) files.push_back(kStdio);
  std::vector<file_loop::Job> jobs;
  for (const std::string& name : files) {
    jobs.push_back(
        {{name}, [&, name](unsigned threads) { return TestOne(options, name, threads); }});
  }
  return ExitStatus(RunLoop(options, jobs, ShowProgress(options)));
}

int RunAdvise(const Options& options) {
  bool all_well = true;
  for (const std::string& name : options.files) {
    all_well &= RunJob(name, [&] {
      const Input input(name, true);
      lzrw1::Engine codec;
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
  return ExitStatus(all_well);
}

}  // namespace tool
