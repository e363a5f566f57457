#include "tools/file_commands.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file.h"
#include "platform/files/streams.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils.h"
#include "tools/progress.h"
#include "tools/stdio_files.h"

namespace tool {
namespace {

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

// One file of compress or decompress, with the refusals that come first.
bool CodeOne(const Options& options, const Job& job, bool compress, unsigned threads) {
  if (job.output.empty()) {
    Complain(job.input + ": unknown suffix (not .lzh or .lzrw); use -o or -c");
    return false;
  }
  if ((compress && RefuseTerminal(options, job)) || !MayWrite(options, job.output)) return false;
  if (RefuseOutputIsInput(job.input, job.output)) return false;
  return RunJob([&] {
    compress ? CompressOne(options, job, threads) : DecompressOne(options, job, threads);
  });
}

}  // namespace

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

}  // namespace tool
