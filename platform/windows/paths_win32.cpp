// Windows applies its own path rules ("\", drive letters, names in any case),
// so every path is native as it stands.
#include "platform/windows/paths.h"

namespace platform {

namespace {
bool windows_paths = false;
}  // namespace

void SetWindowsPaths(bool on) { windows_paths = on; }
bool WindowsPaths() { return windows_paths; }

std::string NativePath(const std::string& path) { return path; }

std::string MatchFileName(const std::string& native_path) { return native_path; }

}  // namespace platform
