#include "tools/file_commands.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <limits>
#include <lzrw1_errors.hpp>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "codec/container.h"
#include "platform/files/file.h"
#include "platform/files/streams.h"
#include "platform/rtl/sysutils.h"
#include "tools/file_io.h"
#include "tools/file_loop.h"
#include "tools/messages.h"
#include "tools/progress.h"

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
  const Probe probe = ProbeName(job.input);
  if (probe.type == std::filesystem::file_type::not_found) return Kind::kMissing;
  const bool stream = probe.type == std::filesystem::file_type::fifo ||
                      probe.type == std::filesystem::file_type::character;
  // As in gzip, a link is followed where the output goes elsewhere than
  // beside it (-c, -o, test); /dev/stdin and <(cmd) are links to streams.
  const bool beside = !streams && !options.to_stdout && options.output.empty();
  if (probe.link && !options.force && !stream && beside) {
    Complain(Shown(job.input) + ": is a symbolic link; skipped (use -f to follow it)");
    well = false;
    return Kind::kSkipped;
  }
  switch (probe.type) {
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

// With --rm the output is about to become the only copy, so it goes to disk
// before the input goes. A symbolic link is never removed: it is not the data.
void RemoveInput(const Options& options, const Job& job, Kind kind) {
  if (!options.remove || kind != Kind::kFile) return;
  std::error_code error;
  if (std::filesystem::is_symlink(PathOf(job.input), error)) return;
  if (job.output == kStdio ? !platform::SyncStandardOutput() : !platform::SyncFile(job.output)) {
    throw ToolError((job.output == kStdio ? std::string("standard output") : job.output) +
                    " could not be synced; the input is kept");
  }
  if (!platform::RemoveFile(job.input)) {
    throw lzrw1::Exception("could not be removed");  // with the reason
  }
}

// The codec of one file operation: its share of the threads of -T.
void Configure(lzrw1::Engine& codec, unsigned threads) { codec.SetThreads(threads); }

// Without -f a name taken meanwhile, even by a dangling link, is kept.
platform::IfExists IfExistsFor(const Options& options, const Job& job) {
  return options.force || job.output == kStdio ? platform::IfExists::Replace
                                               : platform::IfExists::Fail;
}

void CompressOne(const Options& options, const Job& job, Kind kind, InputFile& input,
                 lzrw1::TCompressMode mode, unsigned threads) {
  if (kind == Kind::kStdin || kind == Kind::kStream) input.Spool();
  const int64_t size = input.File().Size();
  if (size > lzrw1::MaxStoredSize)
    throw ToolError(lzrw1::text::TooLarge(static_cast<uint64_t>(size)));
  OutputFile output(job.output);
  lzrw1::Engine codec;
  Configure(codec, threads);
  if (mode == lzrw1::TCompressMode::Auto) {
    mode = codec.AdviseFile(input.File(), Shown(job.input)).Mode;
    if (!input.File().Seek(0)) throw lzrw1::Exception(lzrw1::text::ErrorReading(Shown(job.input)));
  }
  output.Open(input.File(), IfExistsFor(options, job));
  int64_t written;
  {
    const ProgressLine progress(codec, ShowProgress(options), size);
    lzrw1::FileSource source(input.File());
    written = codec.Compress(source, output.Sink(), static_cast<int32_t>(size), mode,
                             Shown(job.input), output.path());
  }
  // The result must be able to tell the size of what it wrote.
  if (written > std::numeric_limits<int32_t>::max()) {
    lzrw1::Fail(lzrw1::text::ErrorWriting(output.path()), lzrw1::ErrorKind::TooLarge);
  }
  output.Commit(input.Attributes());
  input.Close();
  if (options.verbose) PrintVerbose(job.input, job.output, MethodName(mode), size, written, true);
  RemoveInput(options, job, kind);
}

// Decodes every container of one input to output, or to nothing when output
// is empty (test). The input is opened once, so a FIFO or a pipe works as a
// file does.
lzrw1::Decoded DecodeOne(const Options& options, const Job& job, Kind kind, InputFile& input,
                         OutputFile* output, unsigned threads) {
  const std::string name = Shown(job.input);
  if (!input.IsOpen()) throw lzrw1::Exception(lzrw1::text::InputNotFound(name));
  lzrw1::Engine codec;
  Configure(codec, threads);
  const int64_t size = kind == Kind::kFile ? input.File().Size() : -1;
  lzrw1::FileSource source(input.File());
  if (output == nullptr) {
    lzrw1::NullSink sink;
    const ProgressLine progress(codec, ShowProgress(options), size);
    return lzrw1::DecodeAll(codec, source, name, sink, platform::NullDevice());
  }
  output->Open(input.File(), IfExistsFor(options, job));
  lzrw1::Decoded decoded;
  {
    const ProgressLine progress(codec, ShowProgress(options), size);
    decoded = lzrw1::DecodeAll(codec, source, name, output->Sink(), output->path());
  }
  output->Commit(input.Attributes());
  return decoded;
}

void DecompressOne(const Options& options, const Job& job, Kind kind, InputFile& input,
                   unsigned threads) {
  OutputFile output(job.output);
  const lzrw1::Decoded decoded = DecodeOne(options, job, kind, input, &output, threads);
  input.Close();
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
    if (std::filesystem::is_directory(PathOf(job.output), error)) {
      Complain(job.output + ": is a folder; -o names the output file");
      return false;
    }
  }
  if (OutputIsInput(job.input, job.output)) {
    Complain((job.input == kStdio ? std::string("standard input") : job.input) +
             ": is also standard output; it would be written into itself");
    return false;
  }
  lzrw1::TCompressMode mode = ModeNamed(options.mode);
  return RunJob(job.input, [&] {
    const auto refuse_existing = [&] {
      if (job.output != kStdio && !options.force && platform::FileExists(job.output)) {
        throw ToolError(job.output + " already exists; use -f to overwrite");
      }
    };
    InputFile input(job.input);
    if (!compress) {
      refuse_existing();
      DecompressOne(options, job, kind, input, threads);
      return;
    }
    if (!input.IsOpen()) {
      refuse_existing();
      throw lzrw1::Exception(kind == Kind::kFile || kind == Kind::kMissing
                                 ? lzrw1::text::CannotObtainSize(job.input)
                                 : "cannot be opened");
    }
    // The size a container cannot hold is said before any work.
    if (kind == Kind::kFile) {
      const int64_t size = input.File().Size();
      if (size > lzrw1::MaxStoredSize)
        throw ToolError(lzrw1::text::TooLarge(static_cast<uint64_t>(size)));
    }
    if (job.output.empty()) {
      // -m auto: the suffix tells the method the advisor chose.
      lzrw1::Engine advisor;
      mode = advisor.AdviseFile(input.File(), job.input).Mode;
      if (!input.File().Seek(0)) throw lzrw1::Exception(lzrw1::text::ErrorReading(job.input));
      job.output = job.input + SuffixFor(mode);
    }
    refuse_existing();
    CompressOne(options, job, kind, input, mode, threads);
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
    InputFile input(name);
    const lzrw1::Decoded decoded = DecodeOne(options, job, kind, input, nullptr, threads);
    if (decoded.trailing > 0) Warn(name, "trailing garbage ignored");
    if (options.verbose) {
      Err() << Shown(name) << ": OK, " << decoded.written << " bytes"
            << (decoded.containers > 1 ? " in " + std::to_string(decoded.containers) + " containers"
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
      lzrw1::Engine codec;
      lzrw1::AdviseResult advice;
      if (name == kStdio) {
        InputFile input(name);
        input.Spool();
        advice = codec.AdviseFile(input.File(), Shown(name));
      } else {
        advice = codec.AdviseFile(name);
      }
      const char* method = advice.Mode == lzrw1::TCompressMode::Fast ? "Fast" : "Good";
      // The advisor's own line: its guess, or for a file too small to sample,
      // what it looked at.
      const std::string said = advice.Sampled ? lzrw1::text::Guess(advice.Mode, advice.Percent)
                                              : lzrw1::text::Guessing(Shown(name));
      if (options.files.size() > 1) std::cout << name << ": ";
      std::cout << method << '\n' << said << '\n';
    });
  }
  return ExitStatus(all_well);
}

}  // namespace tool
