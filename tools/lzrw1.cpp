// lzrw1: makes and checks data sets with the codec library. The library does
// all reading and writing of the containers, on as many threads as asked;
// the tool parses the command line (here), names the outputs and runs the
// commands over files (file_commands), feeds standard input and output
// through files the library can open (stdio_files), draws progress
// (progress), surveys containers (info_survey) and makes and checks data
// sets (dataset_commands).
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "platform/files/signals.h"
#include "platform/files/streams.h"
#include "tools/dataset_commands.h"
#include "tools/file_commands.h"
#include "tools/info_survey.h"
#include "tools/tool_common.h"

namespace {

using namespace tool;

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
