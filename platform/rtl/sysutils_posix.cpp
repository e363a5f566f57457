/*
 * Answers path queries through std::filesystem and the /proc link of the running process, with
 * failure shown as false or an empty string, not an exception.
 */
#include <filesystem>
#include <system_error>

#include "platform/rtl/sysutils.h"
#include "platform/windows/paths.h"

namespace platform {

namespace fs = std::filesystem;

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  const auto status = fs::status(NativePath(path), ec);
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

std::string ProgramPath() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

std::string ExtractFilePath(const std::string& path) {
  // Both delimiters count here, so "a/b\c.ini" gives "a/b\".
  const auto delimiter = path.find_last_of("/\\");
  return delimiter == std::string::npos ? std::string() : path.substr(0, delimiter + 1);
}

}  // namespace platform
