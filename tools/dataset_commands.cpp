#include "tools/dataset_commands.h"

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/crypto/file_digest.h"
#include "platform/files/file.h"
#include "platform/files/signals.h"
#include "platform/files/streams.h"
#include "platform/rtl/sysutils.h"
#include "tools/dataset.h"
#include "tools/file_io.h"
#include "tools/file_loop.h"
#include "tools/messages.h"
#include "tools/progress.h"

namespace tool {

std::string InFolder(const std::string& dir, const std::string& name) {
#ifdef _WIN32
  // Windows takes "/" for "\" except after "\\?\", and "C:" alone is the
  // current folder of drive C, which "C:/" would make its root.
  if (dir.empty() || dir.back() == '/' || dir.back() == '\\' ||
      (dir.size() == 2 && dir[1] == ':')) {
    return dir + name;
  }
  if (dir.rfind("\\\\?\\", 0) == 0) return dir + "\\" + name;
#else
  if (dir.empty() || dir.back() == '/') return dir + name;
#endif
  return dir + "/" + name;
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
    // Shown as itself: a failure to write it is the tool's, not the set's.
    const Temporary payload("lzrw1-payload", "");
    lzrw1::Engine codec;
    codec.SetThreads(threads);
    // The library keeps existing outputs by default; this one is ours.
    codec.SetOutputIfExists(platform::IfExists::Replace);
    codec.DecompressFile(path, payload.path());
    int64_t size = 0;
    if (platform::Sha256OfFile(payload.path(), &size) != entry.PayloadDigest ||
        size != entry.PayloadSize) {
      throw ToolError(path + ": decodes to other data than " + dataset::kManifestName +
                      " lists for " + entry.InstalledName);
    }
  });
  if (decoded && !quiet) Out() << entry.DataName << ": OK\n";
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

// The files of a new set under names of their own beside the old set, until
// all are made: then they replace the old set together, or on failure (or a
// signal) they go and the old set stays exactly as it was.
class StagedSet {
 public:
  explicit StagedSet(const std::string& dir) {
    std::random_device random;
    const std::string suffix = ".new-" + std::to_string(random() % 1000000000u);
    for (const std::string& name : Names()) {
      moves_.emplace_back(InFolder(dir, "." + name + suffix), InFolder(dir, name));
      // Registered before they exist, so a signal takes them away.
      platform::RegisterTemporary(moves_.back().first.c_str());
    }
  }
  ~StagedSet() {
    for (size_t i = moved_; i < moves_.size(); ++i) platform::RemoveTemporaryFile(moves_[i].first);
  }
  StagedSet(const StagedSet&) = delete;
  StagedSet& operator=(const StagedSet&) = delete;

  // Where the file of that name is made meanwhile.
  const std::string& Staged(const std::string& name) const {
    const std::vector<std::string> names = Names();
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return moves_[i].first;
    }
    throw ToolError(name + ": not a file of a data set");
  }

  bool Replace() {
    if (!platform::RenameTogether(moves_)) return false;
    moved_ = moves_.size();
    return true;
  }

 private:
  // The data files, then what describes them.
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const dataset::Entry& entry : dataset::Skeleton()) names.push_back(entry.DataName);
    names.push_back(dataset::kManifestName);
    names.push_back(dataset::kSumsName);
    return names;
  }
  std::vector<std::pair<std::string, std::string>> moves_;
  size_t moved_ = 0;
};

// Compresses one payload into its data file, made under its staged name.
bool MakeOne(const Options& options, dataset::Entry& entry, const std::string& source,
             const std::string& staged, unsigned threads) {
  const std::string target = InFolder(options.dir, entry.DataName);
  return RunJob([&] {
    entry.PayloadDigest = platform::Sha256OfFile(source, &entry.PayloadSize);
    lzrw1::Engine codec;
    codec.SetThreads(threads);
    codec.SetCommitGate(file_loop::EarlierJobsSucceeded);
    // -f was checked when the set was planned.
    codec.SetOutputIfExists(platform::IfExists::Replace);
    const lzrw1::TCompressMode mode = MethodFor(codec, options.dataset_mode, source);
    int32_t written;
    {
      const ProgressLine progress(codec, ShowProgress(options), platform::FileSize(source));
      written = codec.CompressFile(source, staged, mode);
    }
    entry.DataDigest = platform::Sha256OfFile(staged);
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
  // A data set stops at its first failure, and a set already there is
  // replaced whole or not at all.
  StagedSet staged(options.dir);
  std::vector<file_loop::Job> jobs;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& into = staged.Staged(entries[i].DataName);
    jobs.push_back(
        {{options.files[i], into},
         [&options, &entry = entries[i], &source = options.files[i], &into](unsigned threads) {
           return MakeOne(options, entry, source, into, threads);
         }});
  }
  if (!RunLoop(options, jobs, ShowProgress(options), true)) return kFailure;
  if (!dataset::WriteText(staged.Staged(dataset::kManifestName),
                          dataset::FormatManifest(entries)) ||
      !dataset::WriteText(staged.Staged(dataset::kSumsName), dataset::FormatSums(entries))) {
    Complain(options.dir + ": cannot write " + dataset::kSumsName + " and " +
             dataset::kManifestName);
    return kFailure;
  }
  if (!staged.Replace()) {
    ReportFailure(lzrw1::Exception(options.dir + ": cannot put the new data set in place"));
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
    lzrw1::Engine codec;
    codec.SetThreads(threads);
    // -f was checked when the set was planned.
    codec.SetOutputIfExists(platform::IfExists::Replace);
    const std::string source = InFolder(options.dir, entry.DataName);
    const std::string target = InFolder(options.out_dir, entry.InstalledName);
    const int32_t written = codec.DecompressFile(source, target);
    if (options.verbose) {
      Err() << source << " -> " << target << ", " << written << " bytes\n";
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

}  // namespace tool
