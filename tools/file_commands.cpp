#include "tools/file_commands.h"

#include <algorithm>
#include <cstdio>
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
#include "tools/info_command.h"
#include "tools/messages.h"
#include "tools/progress.h"

namespace tool {
namespace {

// The jobs of one command: each input with the output it goes to. An empty
// output for compress -m auto is named once the advisor has chosen.
struct Job {
  std::string input;
  std::string output;
  bool named = false;    // the output given by -o or -c, not made from the input
  bool replace = false;  // the user said yes to replacing the output
};

std::string SuffixFor(const Options& options, lzrw1::TCompressMode mode) {
  if (!options.suffix.empty()) return options.suffix;
  return mode == lzrw1::TCompressMode::Fast ? kFastSuffix : kGoodSuffix;
}

// The output of decompress named after its input: the suffix taken off.
// Empty when the name has no known suffix.
std::string RestoredName(const Options& options, const std::string& input) {
  const std::string suffix = SuffixOf(options, input);
  return suffix.empty() ? "" : input.substr(0, input.size() - suffix.size());
}

// The operands, with -r every file below those that are folders, in the
// order of their names. Links in a tree are taken as names (a link to a file
// is followed with -f, as an operand is) and never walked into: a link to a
// folder could lead round in a loop or over files met already. Below a
// folder decompress takes only names with a known suffix, and compress
// without -f none of them, both silently, as gzip -r does.
std::vector<std::string> Expanded(const Options& options, bool compress) {
  std::vector<std::string> files;
  for (const std::string& operand : options.files) {
    // Without -r an operand is looked at once, where it is used.
    const Probe probe = options.recursive ? ProbeName(operand) : Probe{};
    if (!options.recursive || probe.type != std::filesystem::file_type::directory ||
        (probe.link && !options.force)) {
      files.push_back(operand);
      continue;
    }
    std::vector<std::string> below;
    std::error_code error;
    std::filesystem::recursive_directory_iterator walk(
        PathOf(operand), std::filesystem::directory_options::skip_permission_denied, error);
    if (error) {
      files.push_back(operand);
      continue;
    }
    for (const auto end = std::filesystem::recursive_directory_iterator(); walk != end;
         walk.increment(error)) {
      if (error) break;
      if (walk->is_directory(error) && !walk->is_symlink(error)) continue;
      const std::u8string text = walk->path().u8string();
      const std::string name(text.begin(), text.end());
      const bool suffixed = !SuffixOf(options, name).empty();
      if (compress ? (!suffixed || options.force) : suffixed) below.push_back(name);
    }
    if (error) {
      Complain(operand + ": " + error.message());
      files.push_back(operand);
    }
    std::sort(below.begin(), below.end());
    files.insert(files.end(), below.begin(), below.end());
  }
  if (files.empty() && options.files.empty()) files.push_back(kStdio);
  return files;
}

// Every operand is an input; -o names the one output and -c standard
// output. Returns nullopt after printing a misuse.
std::optional<std::vector<Job>> PlanJobs(const Options& options, bool compress) {
  const std::vector<std::string> files = Expanded(options, compress);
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
        job.output = RestoredName(options, file);
      } else if (options.mode != "auto" || !options.suffix.empty()) {
        job.output = file + SuffixFor(options, ModeNamed(options.mode));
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
  return options.force || job.replace || job.output == kStdio ? platform::IfExists::Replace
                                                              : platform::IfExists::Fail;
}

// zcat -f: with -dcf an input that begins no container is copied as it is.
// False, having read nothing for good, when it does begin one.
bool PassedThrough(const Options& options, const Job& job, lzrw1::RereadSource& source,
                   InputFile& input, OutputFile& output, lzrw1::Decoded& decoded) {
  if (!options.force || job.output != kStdio) return false;
  uint8_t head[4];
  const int32_t got = source.Read(head, sizeof head);
  if (got < 0) throw lzrw1::Exception(lzrw1::text::ErrorReading(Shown(job.input)));
  source.Unread(got);
  const uint32_t magic = got == 4 ? lzrw1::GetLe32(head) : 0;
  if (magic == lzrw1::LzrwMagic || magic == lzrw1::LzhMagic) return false;
  output.Open(input.File(), IfExistsFor(options, job));
  std::vector<uint8_t> buffer(1 << 16);
  for (;;) {
    const int32_t count = source.Read(buffer.data(), static_cast<int32_t>(buffer.size()));
    if (count < 0) throw lzrw1::Exception(lzrw1::text::ErrorReading(Shown(job.input)));
    if (count == 0) break;
    if (output.Sink().Write(buffer.data(), count) != count) {
      lzrw1::Fail(lzrw1::text::ErrorWriting(output.path()), lzrw1::ErrorKind::Io);
    }
    decoded.read += count;
  }
  decoded.written = decoded.read;
  output.Commit(input.Attributes());
  return true;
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
  lzrw1::FileSource file_source(input.File());
  lzrw1::Source* source = &file_source;
  if (output == nullptr) {
    lzrw1::NullSink sink;
    const ProgressLine progress(codec, ShowProgress(options), size);
    return lzrw1::DecodeAll(codec, *source, name, sink, platform::NullDevice());
  }
  lzrw1::Decoded decoded;
  // Only a pass-through looks ahead, and gives back what it saw.
  std::optional<lzrw1::RereadSource> reread;
  if (options.force && job.output == kStdio) {
    source = &reread.emplace(file_source);
    if (PassedThrough(options, job, *reread, input, *output, decoded)) return decoded;
  }
  output->Open(input.File(), IfExistsFor(options, job));
  {
    const ProgressLine progress(codec, ShowProgress(options), size);
    decoded = lzrw1::DecodeAll(codec, *source, name, output->Sink(), output->path());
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
  const std::string suffix = SuffixOf(options, job.input);
  if (compress && !job.named && !options.force && !suffix.empty()) {
    Warn(job.input, "already has " + suffix + " suffix -- unchanged");
    return true;
  }
  if (!compress && job.output.empty()) {
    Warn(job.input, "unknown suffix -- ignored (not " +
                        (options.suffix.empty() ? "" : options.suffix + ", ") +
                        ".lzh or .lzrw; use -o or -c)");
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
    // An existing output is kept without -f; on a terminal gzip asks first.
    // False when it is kept by the user's answer.
    const auto may_replace = [&] {
      if (job.output == kStdio || options.force || !platform::FileExists(job.output)) return true;
      if (job.input == kStdio || !platform::StandardInputIsTerminal()) {
        throw ToolError(job.output + " already exists; use -f to overwrite");
      }
      if (!Ask(job.output + " already exists; do you wish to overwrite (y or n)? ")) {
        Warn(job.output, "not overwritten");
        return false;
      }
      job.replace = true;
      return true;
    };
    InputFile input(job.input);
    if (!compress) {
      if (!may_replace()) return;
      DecompressOne(options, job, kind, input, threads);
      return;
    }
    if (!input.IsOpen()) {
      if (!may_replace()) return;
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
      job.output = job.input + SuffixFor(options, mode);
    }
    if (!may_replace()) return;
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
  const std::vector<std::string> files = Expanded(options, false);
  std::vector<file_loop::Job> jobs;
  for (const std::string& name : files) {
    jobs.push_back(
        {{name}, [&, name](unsigned threads) { return TestOne(options, name, threads); }});
  }
  return ExitStatus(RunLoop(options, jobs, ShowProgress(options)));
}

// gzip -l: a row per file, and for several the totals.
int RunList(const Options& options) {
  const std::vector<std::string> files = Expanded(options, false);
  bool all_well = true;
  bool headed = false;
  int64_t compressed = 0, uncompressed = 0;
  int listed = 0;
  const auto row = [](int64_t packed, int64_t stored, const std::string& method,
                      const std::string& name) {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%19lld %19lld %6s ", static_cast<long long>(packed),
                  static_cast<long long>(stored),
                  stored > 0 ? Ratio(stored - packed, stored).c_str() : "0.0%");
    std::cout << numbers << (method.empty() ? "" : method + " ") << name << '\n';
  };
  for (const std::string& name : files) {
    all_well &= RunJob(name, [&] {
      const std::filesystem::file_type type = ProbeName(name).type;
      if (type == std::filesystem::file_type::directory) {
        Warn(name, "is a directory -- ignored");
        return;
      }
      const lzrw1::Survey survey = SurveyOf(name);
      if (!headed) {
        std::cout << "         compressed        uncompressed  ratio method uncompressed_name\n";
        headed = true;
      }
      const std::string restored = RestoredName(options, name);
      row(survey.file_size, survey.stored, survey.magic == lzrw1::LzrwMagic ? "fast  " : "good  ",
          name == kStdio     ? "(stdout)"
          : restored.empty() ? name
                             : restored);
      if (options.verbose && survey.containers > 1) {
        std::cout << "                    (" << survey.containers << " containers)\n";
      }
      compressed += survey.file_size;
      uncompressed += survey.stored;
      ++listed;
    });
  }
  if (listed > 1) row(compressed, uncompressed, "      ", "(totals)");
  return ExitStatus(all_well);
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
