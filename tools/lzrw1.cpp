// lzrw1: compresses, restores, tests and surveys files in the lzrw1
// container, as gzip does its own, and makes and checks the installer's data
// sets. The library codes, on as many threads as asked; the tool parses the
// command line (here), names the outputs and runs the commands over files
// (file_commands, info_command, dataset_commands), touches files through one
// seam (file_io), schedules the files (file_loop), says what happened and
// how it ended (messages) and draws progress (progress).
#include <CLI/CLI.hpp>
#include <cctype>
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

constexpr const char* kCommands[] = {"compress", "decompress", "test",   "list",
                                     "info",     "advise",     "dataset"};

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
         option == "-T" || option == "--threads" || option == "-S" || option == "--suffix";
}
bool ShortTakesValue(char letter) {
  return letter == 'o' || letter == 'm' || letter == 'T' || letter == 'S';
}

// gzip's options that change nothing here: the container stores no name.
bool IsNoOp(const std::string& option) { return option == "--no-name" || option == "--name"; }

// gzip's levels: -1 to -3 (and --fast) the fast method, -4 to -9 (and
// --best) the good one, -6 being gzip's default as good is ours.
const char* LevelMode(char digit) { return digit <= '3' ? "fast" : "good"; }

// gzip's command line turned into one of ours: without a command word,
// "lzrw1 [-d|-t|-l|-z] [OPTION...] [FILE...]" compresses, decompresses, tests
// or lists (the letters may sit in any group of short flags, anywhere before
// "--"; -t and -l win over -d, as they decode too), -V is --version, and for
// compress the levels become -m. A digit that is no level (-0, -10) is an
// unknown option, said in bad_option: it is never a file name.
std::vector<std::string> Rewritten(const std::vector<std::string>& given, std::string& bad_option) {
  std::vector<std::string> args;
  std::string command;
  bool by_letter = false;           // the command comes from -d, -t, -l or -z
  std::vector<std::size_t> levels;  // where the levels' -m stand in args
  const auto take = [&](const std::string& named) {
    // Testing or listing decodes: -d beside them changes nothing.
    if (named == "decompress" && (command == "test" || command == "list")) return true;
    if (!command.empty() && !by_letter) return named == command;
    command = named;
    by_letter = true;
    return true;
  };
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
      if ((arg == "--decompress" || arg == "--uncompress") && take("decompress")) {
      } else if (arg == "--test" && take("test")) {
      } else if (arg == "--list" && take("list")) {
      } else if (arg == "--compress" && take("compress")) {
      } else if (IsNoOp(arg)) {
      } else if ((no_command || command == "compress") && (arg == "--fast" || arg == "--best")) {
        levels.push_back(args.size());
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
      const char* named = letter == 'd'   ? "decompress"
                          : letter == 't' ? "test"
                          : letter == 'l' ? "list"
                          : letter == 'z' ? "compress"
                                          : nullptr;
      if (named != nullptr && take(named)) {
      } else if (letter == 'n' || letter == 'N') {
        // The container stores no name or time of its own.
      } else if (letter == '0') {
        if (bad_option.empty()) bad_option = "-0";
      } else if (letter >= '1' && letter <= '9' && (command.empty() || command == "compress")) {
        levels.push_back(args.size());
        args.insert(args.end(), {"-m", LevelMode(letter)});
      } else if (letter >= '1' && letter <= '9') {
        // gzip takes a level when decoding and ignores it.
      } else {
        rest += letter;
      }
    }
    if (rest != "-") args.push_back(rest);
  }
  // A level before -d, as in "-1 -d", is taken and ignored too.
  if (!command.empty() && command != "compress") {
    for (auto at = levels.rbegin(); at != levels.rend(); ++at) {
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(*at),
                 args.begin() + static_cast<std::ptrdiff_t>(*at) + 2);
    }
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

// The program's name without its folder and, on Windows, its .exe, in lower case.
std::string CalledAs(const std::string& path) {
  std::string name = path.substr(path.find_last_of(kFolderSeparators) + 1);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0)
    name.resize(name.size() - 4);
  return name;
}

// -S: a suffix that a name can end with.
std::string SuffixCheck(std::string& value) {
  if (!value.empty() && value.find_first_of(kFolderSeparators) == std::string::npos) return "";
  return "'" + value + "' is not a suffix; give one without a folder separator, such as .lz";
}

}  // namespace

int main(int argc, char** argv) {
  platform::RemoveTemporariesOnSignals();
  platform::UnicodeStandardStreams();

  CLI::App app{
      "Compresses, restores and checks files in the lzrw1 container (LZRW1/KH or LZH), "
      "and makes and checks data sets of the installer.\n"
      "As gzip: \"lzrw1 FILE...\" compresses each FILE into FILE.lzh, \"lzrw1 -d FILE...\" "
      "restores, \"lzrw1 -t FILE...\" tests and \"lzrw1 -l FILE...\" lists; with no FILE, or "
      "\"-\", standard input goes to standard output. -1 to -3 (--fast) choose the fast "
      "method, -4 to -9 (--best) the good one; -V is --version. lzrw1cat is lzrw1 -dc, "
      "unlzrw1 is lzrw1 -d.\n"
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
  const auto walks = [&](CLI::App* command) {
    command->add_flag("-r,--recursive", options.recursive,
                      "take every file below each FILE that is a folder (symbolic links in "
                      "the tree are skipped, as gzip does)");
    command
        ->add_option("-S,--suffix", options.suffix,
                     "the suffix to write (for every method) and, before .lzh and .lzrw, "
                     "to take off")
        ->check(CLI::Validator(SuffixCheck, "SUF"));
    command->add_flag("--progress,!--no-progress", options.progress,
                      "draw the progress line on a terminal (the default), or not");
  };
  const auto outputs = [&](CLI::App* command) {
    command->add_flag("-f,--force", options.force, kForceHelp);
    command->add_option("-o,--output", options.output,
                        "write the output to OUTPUT (one input only)");
    command->add_flag("-c,--stdout,--to-stdout", options.to_stdout, "write to standard output");
    command->add_flag("-k,--keep", options.keep, "keep the input files (the default)");
    command->add_flag("--rm", options.remove,
                      "remove each input once its output is complete (never a symbolic link)");
    command->add_flag("-v,--verbose", options.verbose,
                      "one line per file on standard error: method, sizes, ratio");
  };
  const auto quiet = [&](CLI::App* command) {
    command->add_flag("-q,--quiet", options.quiet, "no progress line and no warnings");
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
  walks(compress);
  quiet(compress);
  threads(compress);

  CLI::App* decompress = app.add_subcommand(
      "decompress",
      "restore each FILE.lzh or FILE.lzrw into FILE; no FILE or \"-\": standard input to "
      "standard output");
  files(decompress, "files to restore", false);
  outputs(decompress);
  walks(decompress);
  quiet(decompress);
  threads(decompress);

  CLI::App* advise = app.add_subcommand("advise", "say which method suits each FILE");
  files(advise, "files to look at", true);

  CLI::App* test = app.add_subcommand(
      "test", "decode each FILE (no FILE: standard input) and check its size, writing nothing");
  files(test, "files to check", false);
  quiet(test);
  threads(test);
  walks(test);
  test->add_flag("-v,--verbose", options.verbose, "say OK for each good file");
  // What gzip, xz and zstd take beside -t: nothing is written, so nothing to
  // force, keep or redirect (-f still reads a terminal).
  bool unused = false;
  test->add_flag("-f,--force", options.force, "read compressed data from a terminal too");
  test->add_flag("-k,--keep", unused, "no effect: nothing is written");
  test->add_flag("-c,--stdout,--to-stdout", unused, "no effect: nothing is written");

  CLI::App* list = app.add_subcommand(
      "list",
      "one row per FILE (no FILE: standard input): compressed and uncompressed size, ratio, "
      "method and name, with a totals row for several files");
  files(list, "files to list", false);
  list->add_flag("-r,--recursive", options.recursive, "list every file below each folder");
  list->add_option("-S,--suffix", options.suffix, "the suffix the names are listed without")
      ->check(CLI::Validator(SuffixCheck, "SUF"));
  list->add_flag("-v,--verbose", options.verbose, "the number of containers too");
  list->add_flag("-f,--force,-k,--keep", unused, "no effect: nothing is written");
  quiet(list);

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
  std::vector<std::string> words(given.begin() + (given.empty() ? 0 : 1), given.end());
  // Called lzrw1cat it is "lzrw1 -dc", called unlzrw1 "lzrw1 -d", as zcat and gunzip.
  const std::string called = given.empty() ? "" : CalledAs(given[0]);
  if (called == "lzrw1cat" || called == "unlzrw1") {
    words.insert(words.begin(), called == "lzrw1cat" ? "-dc" : "-d");
  }
  std::string bad_option;
  const std::vector<std::string> args = Rewritten(words, bad_option);
  if (!bad_option.empty()) {
    Complain(bad_option + ": unknown option; see lzrw1 --help");
    return kUsage;
  }
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) {
      const int status = app.exit(e) == 0 ? kSuccess : kUsage;
      // Help that never arrived is a failure, as gzip's: a script must hear of it.
      return FlushStandardOutput() ? status : kFailure;
    }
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

  SetQuiet(options.quiet);
  const auto run = [&] {
    if (compress->parsed()) return RunFiles(options, true);
    if (decompress->parsed()) return RunFiles(options, false);
    if (list->parsed()) return RunList(options);
    if (advise->parsed()) return RunAdvise(options);
    if (test->parsed()) return RunTest(options);
    if (info->parsed()) return RunInfo(options);
    if (make->parsed()) return RunDataSetMake(options);
    if (check->parsed()) return RunDataSetCheck(options);
    return RunDataSetExtract(options);
  };
  const int status = run();
  return FlushStandardOutput() ? status : kFailure;
}
