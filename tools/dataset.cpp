/*
 * Reads and writes the two text files that describe a data set: a list of digests of the data
 * files, and a manifest with the size and digest of each payload. Both parsers fill entries that
 * already carry their names, so a caller starts from Skeleton, whose order fixes the order of the
 * lines. Parsing is strict: a line must name the entry at its position, and a failure returns
 * false with a message for the user.
 */
#include "tools/dataset.h"

#include <memory>
#include <sstream>

#include "installer/install_steps.h"
#include "platform/files/file.h"

namespace dataset {

namespace {

// Upper-case digits are refused, so a digest has one spelling and can be compared as text.
bool IsDigest(const std::string& text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Splits text into lines; false when the last line lacks its "\n".
bool Lines(const std::string& text, std::vector<std::string>& lines) {
  // "a\nb\n" gives two lines. Empty text gives none and still returns true, so the callers check
  // the count as well.
  lines.clear();
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) return false;
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

}  // namespace

std::vector<Entry> Skeleton() {
  std::vector<Entry> entries;
  for (const mainfrm::InstallStep& step : mainfrm::InstallSteps) {
    Entry entry;
    entry.DataName = step.InputName;
    entry.InstalledName = step.OutputName;
    entries.push_back(entry);
  }
  return entries;
}

bool ReadText(const std::string& path, std::string& text) {
  // These files are a few hundred bytes; anything far larger is not one.
  return platform::ReadSmallFile(path, (1 << 16) - 1, text);
}

bool WriteText(const std::string& path, const std::string& text) {
  platform::ReplacingFile file;
  if (!file.Open(path)) return false;
  const auto size = static_cast<int32_t>(text.size());
  // A short write returns before Commit, so incomplete text is never committed.
  return file.Handle().Write(text.data(), size) == size && file.Commit();
}

std::string FormatSums(const std::vector<Entry>& entries) {
  std::string text;
  for (const Entry& entry : entries) text += entry.DataDigest + "  " + entry.DataName + "\n";
  return text;
}

std::string FormatManifest(const std::vector<Entry>& entries) {
  std::string text = std::string(kManifestTitle) + "\n";
  for (const Entry& entry : entries) {
    text += entry.DataName + " " + entry.InstalledName + " " + std::to_string(entry.PayloadSize) +
            " " + entry.PayloadDigest + "\n";
  }
  return text;
}

// Digests are stored line by line, so after a failure the entries before the bad line are already
// changed.
bool ParseSums(const std::string& text, std::vector<Entry>& entries, std::string& error) {
  std::vector<std::string> lines;
  if (!Lines(text, lines) || lines.size() != entries.size()) {
    error = std::string(kSumsName) + " does not list the five data files";
    return false;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& line = lines[i];
    // sha256sum marks binary mode with "*" in place of the second space.
    const std::string digest = line.substr(0, 64);
    // 64 digits and two separators put the name at index 66, so a line needs at least 67
    // characters. This is tested before substr(66) below, which would throw on a line shorter than
    // 66.
    const bool separated =
        line.size() > 66 && line[64] == ' ' && (line[65] == ' ' || line[65] == '*');
    if (!IsDigest(digest) || !separated || line.substr(66) != entries[i].DataName) {
      error = std::string(kSumsName) + " line " + std::to_string(i + 1) + " is not \"<digest>  " +
              entries[i].DataName + "\"";
      return false;
    }
    entries[i].DataDigest = digest;
  }
  return true;
}

bool ParseManifest(const std::string& text, std::vector<Entry>& entries, std::string& error) {
  std::vector<std::string> lines;
  // One line more than there are entries, for the title.
  if (!Lines(text, lines) || lines.size() != entries.size() + 1 || lines[0] != kManifestTitle) {
    error = std::string(kManifestName) + " is not a data set manifest";
    return false;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    std::istringstream fields(lines[i + 1]);
    std::string data_name, installed_name, size_text, digest, extra;
    fields >> data_name >> installed_name >> size_text >> digest;
    // Ten digits at most, so the largest size is 9999999999, which fits a long long, and stoll
    // below cannot throw.
    const bool size_ok = !size_text.empty() && size_text.size() <= 10 &&
                         size_text.find_first_not_of("0123456789") == std::string::npos;
    // Reading by fields skips any white space, so the line is also rebuilt and compared. That
    // refuses doubled spaces, tabs and a "\r" at the end, which the fields alone would let
    // through.
    if (data_name != entries[i].DataName || installed_name != entries[i].InstalledName ||
        !size_ok || !IsDigest(digest) || (fields >> extra) ||
        lines[i + 1] != data_name + " " + installed_name + " " + size_text + " " + digest) {
      error = std::string(kManifestName) + " line " + std::to_string(i + 2) + " is not \"" +
              entries[i].DataName + " " + entries[i].InstalledName + " <size> <digest>\"";
      return false;
    }
    entries[i].PayloadSize = std::stoll(size_text);
    entries[i].PayloadDigest = digest;
  }
  return true;
}

}  // namespace dataset
