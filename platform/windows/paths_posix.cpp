#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/windows/paths.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

bool windows_paths = false;

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldAscii(x) == FoldAscii(y);
         });
}

bool EntryExists(const fs::path& p) {
  std::error_code ec;
  // A dangling symbolic link is still an entry of that name.
  return fs::exists(fs::symlink_status(p, ec));
}

// The spelling under which `name` exists in `folder` ("" for the current
// folder), or `name` itself when nothing there matches it.
std::string MatchInFolder(const std::string& folder, const std::string& name) {
  if (name.empty() || name == "." || name == "..") return name;
  const fs::path dir = folder.empty() ? fs::path(".") : fs::path(folder);
  if (EntryExists(dir / name)) return name;
  std::string best;
  bool found = false;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (SameNameIgnoringCase(entry, name) && (!found || entry < best)) {
      best = std::move(entry);
      found = true;
    }
  }
  return found ? best : name;
}

}  // namespace

void SetWindowsPaths(bool on) { windows_paths = on; }
bool WindowsPaths() { return windows_paths; }

std::string MatchFileName(const std::string& native_path) {
  const auto slash = native_path.find_last_of('/');
  if (slash == std::string::npos) return MatchInFolder("", native_path);
  const std::string folder = native_path.substr(0, slash + 1);
  return folder + MatchInFolder(folder, native_path.substr(slash + 1));
}

std::string NativePath(const std::string& path) {
  if (!windows_paths) return path;

  std::string rest = path;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    rest.erase(0, 2);
  }
  std::replace(rest.begin(), rest.end(), '\\', '/');

  std::string out;
  size_t pos = 0;
  if (!rest.empty() && rest[0] == '/') {
    out = "/";
    pos = 1;
  }
  // Once a folder is missing nothing below it can exist, so stop looking.
  bool looking = true;
  while (pos <= rest.size()) {
    const auto end = std::min(rest.find('/', pos), rest.size());
    const std::string name = rest.substr(pos, end - pos);
    if (looking && !name.empty()) {
      const std::string found = MatchInFolder(out, name);
      looking = EntryExists(fs::path(out.empty() ? "." : out) / found);
      out += found;
    } else {
      out += name;
    }
    if (end == rest.size()) break;
    out += '/';
    pos = end + 1;
  }
  return out;
}

}  // namespace platform
