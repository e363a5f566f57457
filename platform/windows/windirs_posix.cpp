/*
 * Builds the Windows folders from the Wine prefix and hands back only those that exist as
 * directories. SystemDirectory builds on WindowsDirectory, that on WinePrefix, and that on
 * HomeFolder when WINEPREFIX is unset or empty; a missing answer ends the chain. Nothing is
 * cached, so a changed environment shows at the next call.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/windows/windirs.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  // As Wine does when HOME is unset: the account's home from the user database.
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return std::string(pw->pw_dir);
  }
  return std::nullopt;
}

// Trailing slashes go first, but a lone "/" stays: "/tmp//" becomes "/tmp".
std::optional<std::string> ExistingFolder(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::error_code ec;
  // With ec given, a path that cannot be examined counts as missing instead of throwing.
  if (!fs::is_directory(path, ec)) return std::nullopt;
  return path;
}

}  // namespace

std::optional<std::string> WinePrefix() {
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr && *prefix != '\0') {
    std::error_code ec;
    const fs::path absolute = fs::absolute(prefix, ec);
    if (ec) return std::nullopt;
    return absolute.string();
  }
  const auto home = HomeFolder();
  if (!home) return std::nullopt;
  return *home + "/.wine";
}

std::optional<std::string> WindowsDirectory() {
  auto prefix = WinePrefix();
  if (!prefix) return std::nullopt;
  while (!prefix->empty() && prefix->back() == '/') prefix->pop_back();
  // A prefix of "/" has been trimmed to "" by now, which gives "/drive_c/windows" without a double
  // slash.
  return ExistingFolder(*prefix + "/drive_c/windows");
}

std::optional<std::string> SystemDirectory() {
  const auto windows = WindowsDirectory();
  if (!windows) return std::nullopt;
  return ExistingFolder(*windows + "/system32");
}

std::optional<std::string> TemporaryDirectory() {
  const char* folder = std::getenv("TMPDIR");
  return ExistingFolder(folder != nullptr && *folder != '\0' ? folder : "/tmp");
}

}  // namespace platform
