// lzrw1: compresses, restores, tests and surveys files in the lzrw1
// container, as gzip does its own, and makes and checks the installer's data
// sets. The library codes, on as many threads as asked; the tool parses the
// command line (here), names the outputs and runs the commands over files
// (file_commands, info_command, dataset_commands), touches files through one
// seam (file_io), schedules the files (file_loop), says what happened and
// how it ended (messages) and draws progress (progress).
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "platform/files/signals.h"
#include "platform/files/streams.h"
#include "platform/rtl/arguments.h"
#include "tools/dataset_commands.h"
#include "tools/file_commands.h"
#include "tools/info_command.h"
#include "tools/tool_common.h"

namespace {

using namespace tool;

constexpr const char* kCommands[] = {"compress", "decompress", "test", "info", "advise", "dataset"};

bool IsCommand(const std::string& word) {
  for (const char* command : kCommands) {
    if (word == command) return true;
  }
  return false;
}

// Options of the file commands that take a value: their value is never read
// as a flag, a level or a file.
bool TakesValue(const std::string& option) {
  return option == "-o" || option == "--output" || option == "-m" || option == "--mode" ||
         option == "-T" || option == "--threads";
}
bool ShortTakesValue(char letter) { return letter == 'o' || letter == 'm' || letter == 'T'; }

// gzip's levels: -1 to -3 (and --fast) the fast method, -4 to -9 (and
// --best) the good one, -6 being gzip's default as good is ours.
const char* LevelMode(char digit) { return digit <= '3' ? "fast" : "good"; }

// gzip's command line turned into one of ours: without a command word,
// "lzrw1 [-d|-t] [OPTION...] [FILE...]" compresses, decompresses or tests
// (the letters may sit in any group of short flags, anywhere before "--"),
// -V is --version, and for compress the levels become -m.
std::vector<std::string> Rewritten(const std::vector<std::string>& given) {
  std::vector<std::string> args;
  std::string command;
  std::size_t from = 0;
  if (!given.empty() && IsCommand(given[0])) {
    command = given[0];
    from = 1;
  } else {
    for (const std::string& arg : given) {
      if (arg == "--") break;
      if (arg == "-V" || arg == "--version") return {"--version"};
      if (arg == "-h" || arg == "--help") return {"--help"};
    }
  }
  bool value_next = false;
  bool options_end = false;
  for (std::size_t i = from; i < given.size(); ++i) {
    const std::string& arg = given[i];
    if (value_next || options_end || arg == "-" || arg.size() < 2 || arg[0] != '-') {
      value_next = false;
      args.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      args.push_back(arg);
      continue;
    }
    if (arg[1] == '-') {
      const bool no_command = command.empty();
      if (no_command && (arg == "--decompress" || arg == "--uncompress")) {
        command = "decompress";
      } else if (no_command && arg == "--test") {
        command = "test";
      } else if ((no_command || command == "compress") && (arg == "--fast" || arg == "--best")) {
        args.insert(args.end(), {"-m", arg == "--fast" ? "fast" : "good"});
      } else {
        value_next = TakesValue(arg);
        args.push_back(arg);
      }
      continue;
    }
    // A group of short flags: take out the command letters and the levels.
    std::string rest = "-";
    for (std::size_t at = 1; at < arg.size(); ++at) {
      const char letter = arg[at];
      if (ShortTakesValue(letter)) {
        rest += arg.substr(at);
        value_next = at + 1 == arg.size();
        break;
      }
      if (command.empty() && (letter == 'd' || letter == 't')) {
        command = letter == 'd' ? "decompress" : "test";
      } else if (letter >= '1' && letter <= '9' && (command.empty() || command == "compress")) {
        args.insert(args.end(), {"-m", LevelMode(letter)});
      } else if (letter >= '1' && letter <= '9' && (command == "decompress" || command == "test")) {
        // gzip takes a level when decoding and ignores it.
      } else {
        rest += letter;
      }
    }
    if (rest != "-") args.push_back(rest);
  }
  args.insert(args.begin(), command.empty() ? "compress" : command);
  return args;
}

// The first option of args that the command does not know, for CLI11's
// "not expected": gzip says which option it does not know.
std::string UnknownOption(CLI::App& app, const std::vector<std::string>& args) {
  CLI::App* command = &app;
  bool value_next = false;
  for (const std::string& arg : args) {
    if (value_next) {
      value_next = false;
      continue;
    }
    if (arg == "--") break;
    if (arg.size() < 2 || arg[0] != '-') {
      for (CLI::App* sub : command->get_subcommands([](CLI::App*) { return true; })) {
        if (sub->get_name() == arg) command = sub;
      }
      continue;
    }
    const auto known = [&](const std::string& name) {
      return command->get_option_no_throw(name) != nullptr || name == "--help" || name == "-h";
    };
    if (arg[1] == '-') {
      const std::string name = arg.substr(0, arg.find('='));
      if (!known(name)) return name;
      value_next = TakesValue(arg);
      continue;
    }
    for (std::size_t at = 1; at < arg.size(); ++at) {
      const std::string name = std::string("-") + arg[at];
      if (!known(name)) return name;
      if (ShortTakesValue(arg[at])) {
        value_next = at + 1 == arg.size();
        break;
      }
    }
  }
  return "";
}

constexpr char kForceHelp[] =
    "replace an existing output, and take inputs that already end in .lzh or .lzrw, "
    "symbolic links and, without -c or -o, nothing else. -f replaces the name, not the "
    "inode: hard links to the old file keep the old content";

// -T: a count, or 0 for every core.
std::string ThreadCount(std::string& value) {
  const bool digits = !value.empty() && value.size() <= 9 &&
                      value.find_first_not_of("0123456789") == std::string::npos;
  if (digits) return "";
  return value + " is not a thread count; give 0 (every core) or 1 to 64 (more are taken as 64)";
}

}  // namespace

int main(int argc, char** argv) {
  platform::RemoveTemporariesOnSignals();
  platform::UnicodeStandardStreams();

  CLI::App app{
      "Compresses, restores and checks files in the lzrw1 container (LZRW1/KH or LZH), "
      "and makes and checks data sets of the installer.\n"
      "As gzip: \"lzrw1 FILE...\" compresses each FILE into FILE.lzh, \"lzrw1 -d FILE...\" "
      "restores and \"lzrw1 -t FILE...\" tests; with no FILE, or \"-\", standard input goes "
      "to standard output. -1 to -3 (--fast) choose the fast method, -4 to -9 (--best) the "
      "good one; -V is --version.\n"
      "Every operand is an input; -o names the one output. A container holds at most "
      "2147483647 bytes; containers one after another decode to their outputs one after "
      "another.\nExit status: 0 all went well, 1 a file failed (the others are still done), "
      "2 misuse, or a warning (a file skipped, trailing garbage) and no failure.",
      "lzrw1"};
  app.set_version_flag("--version", "lzrw1 " LZRW1_VERSION);
  // "/data/in.txt" is a path on every system, not a Windows-style option.
  app.allow_windows_style_options(false);
  app.require_subcommand(1);

  Options options;
  const auto files = [&](CLI::App* command, const char* what, bool required) {
    CLI::Option* option = command->add_option("FILE", options.files, what);
    if (required) option->required();
  };
  const auto outputs = [&](CLI::App* command) {
    command->add_flag("-f,--force", options.force, kForceHelp);
    command->add_option("-o,--output", options.output,
                        "write the output to OUTPUT (one input only)");
    command->add_flag("-c,--stdout", options.to_stdout, "write to standard output");
    command->add_flag("-k,--keep", options.keep, "keep the input files (the default)");
    command->add_flag("--rm", options.remove,
                      "remove each input once its output is complete (never a symbolic link)");
    command->add_flag("-v,--verbose", options.verbose,
                      "one line per file on standard error: method, sizes, ratio");
  };
  const auto quiet = [&](CLI::App* command) {
    command->add_flag("-q,--quiet", options.quiet, "no progress line");
  };
  const auto threads = [&](CLI::App* command) {
    command
        ->add_option("-T,--threads", options.threads,
                     "threads that code blocks: 0 takes every core (the default), at most 64; "
                     "the output is the same for every count")
        ->check(CLI::Validator(ThreadCount, "COUNT"));
  };
  const auto mode = [&](CLI::App* command) {
    command
        ->add_option("-m,--mode", options.mode,
                     "method: good (LZH, written FILE.lzh), fast (LZRW1/KH, FILE.lzrw) or auto "
                     "(the advisor's choice, named by it); -1 to -3 and --fast are fast, -4 to "
                     "-9 and --best good")
        ->check(CLI::IsMember({"good", "fast", "auto"}))
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->capture_default_str();
  };

  CLI::App* compress = app.add_subcommand(
      "compress",
      "compress each FILE into FILE.lzh (good) or FILE.lzrw (fast) beside it; no FILE or "
      "\"-\": standard input to standard output");
  mode(compress);
  files(compress, "files to compress", false);
  outputs(compress);
  quiet(compress);
  threads(compress);

  CLI::App* decompress = app.add_subcommand(
      "decompress",
      "restore each FILE.lzh or FILE.lzrw into FILE; no FILE or \"-\": standard input to "
      "standard output");
  files(decompress, "files to restore", false);
  outputs(decompress);
  quiet(decompress);
  threads(decompress);

  CLI::App* advise = app.add_subcommand("advise", "say which method suits each FILE");
  files(advise, "files to look at", true);

  CLI::App* test = app.add_subcommand(
      "test", "decode each FILE (no FILE: standard input) and check its size, writing nothing");
  files(test, "files to check", false);
  quiet(test);
  threads(test);
  test->add_flag("-v,--verbose", options.verbose, "say OK for each good file");

  CLI::App* info = app.add_subcommand(
      "info",
      "show the header of each FILE, check its length and chunk chain, and count the "
      "containers in it");
  files(info, "files to look at", true);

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

  const std::vector<std::string> given = platform::Utf8Arguments(argc, argv);
  const std::vector<std::string> args =
      Rewritten(std::vector<std::string>(given.begin() + (given.empty() ? 0 : 1), given.end()));
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e) == 0 ? kSuccess : kUsage;
    const std::string unknown = UnknownOption(app, args);
    if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr && !unknown.empty()) {
      Complain(unknown + ": unknown option; see lzrw1 --help");
    } else {
      Complain(std::string(e.what()) + "; see lzrw1 --help");
    }
    return kUsage;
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
