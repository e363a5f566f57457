#include "platform/paths.h"

namespace platform {

namespace {
bool windows_paths = false;
}

void SetWindowsPaths(bool on) { windows_paths = on; }
bool WindowsPaths() { return windows_paths; }

// Native rules until the Windows mapping lands.
std::string NativePath(const std::string& path) { return path; }

}  // namespace platform
