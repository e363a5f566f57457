#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/windows/paths.h"
#include "platform/windows/windirs.h"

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

// The folder a drive letter's link in dosdevices leads to, resolved; nothing
// when the drive is not there or leads nowhere.
std::optional<std::string> DriveFolder(const std::string& dosdevices, char letter) {
  std::error_code ec;
  const fs::path folder = fs::canonical(fs::path(dosdevices) / (std::string(1, letter) + ":"), ec);
  if (ec || !fs::is_directory(folder, ec)) return std::nullopt;
  return folder.string();
}

std::string Dosdevices() {
  const auto prefix = WinePrefix();
  return prefix ? *prefix + "/dosdevices" : std::string();
}

// True when `folder` is `path` or one of its ancestors, whole names only.
bool Holds(const std::string& folder, const std::string& path) {
  if (folder == "/") return true;
  return path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string RootOfDrive(char letter) {
  const std::string dosdevices = Dosdevices();
  if (!dosdevices.empty()) {
    if (auto folder = DriveFolder(dosdevices, FoldAscii(letter))) return *folder;
  }
  return CurrentDriveRoot();
}

}  // namespace

std::string CurrentDriveRoot() {
  std::error_code ec;
  const std::string cwd = fs::current_path(ec).string();
  const std::string dosdevices = Dosdevices();
  std::string best;
  if (!ec && !dosdevices.empty()) {
    for (char letter = 'a'; letter <= 'z'; ++letter) {
      const auto folder = DriveFolder(dosdevices, letter);
      if (folder && Holds(*folder, cwd) && (best.empty() || folder->size() > best.size())) {
        best = *folder;
      }
    }
  }
  return best.empty() ? "/" : best;
}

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
  const bool has_drive = rest.size() >= 2 && rest[1] == ':' &&
                         ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'));
  const char letter = has_drive ? rest[0] : '\0';
  if (has_drive) rest.erase(0, 2);
  // The directory queries hand out native paths, so a leading "/" without a
  // drive stays the native root; a leading "\" is the current drive's.
  const bool native_root = !has_drive && !rest.empty() && rest[0] == '/';
  std::replace(rest.begin(), rest.end(), '\\', '/');

  std::string out;
  size_t pos = 0;
  const auto from_root = [&out](const std::string& root) { out = root == "/" ? root : root + "/"; };
  if (!rest.empty() && rest[0] == '/') {
    from_root(native_root ? "/" : has_drive ? RootOfDrive(letter) : CurrentDriveRoot());
    pos = 1;
  } else if (has_drive) {
    // Another drive's current directory is taken to be its root.
    if (const std::string root = RootOfDrive(letter); root != CurrentDriveRoot()) from_root(root);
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
