#include "installer/setup_log.h"

#include <cstdio>
#include <ctime>

#include "platform/rtl/sysutils.h"
#include "platform/windows/windirs.h"

namespace setup {

namespace {

std::string LocalTime(const char* format) {
  const std::time_t now = std::time(nullptr);
  char text[32] = "";
  if (const std::tm* local = std::localtime(&now)) std::strftime(text, sizeof text, format, local);
  return text;
}

#ifdef _WIN32
constexpr const char* kLineEnd = "\r\n";
constexpr char kDelimiter = '\\';
#else
constexpr const char* kLineEnd = "\n";
constexpr char kDelimiter = '/';
#endif

}  // namespace

bool SetupLog::Open(const std::string& path) {
  if (!path.empty()) {
    file_ = platform::File::CreateOwn(path);
    path_ = path;
    return file_.IsOpen();
  }
  const auto folder = platform::TemporaryDirectory();
  if (!folder) return false;
  const std::string stem = *folder + kDelimiter + "Setup Log " + LocalTime("%Y-%m-%d") + " #";
  for (int n = 1; n <= 999; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", n);
    const std::string candidate = stem + number + ".txt";
    if (platform::FileExists(candidate)) continue;
    file_ = platform::File::CreateOwn(candidate);
    if (file_.IsOpen()) {
      path_ = candidate;
      return true;
    }
  }
  return false;
}

void SetupLog::Line(const std::string& text) {
  if (!file_.IsOpen()) return;
  const std::string line = LocalTime("%Y-%m-%d %H:%M:%S") + "  " + text + kLineEnd;
  if (file_.Write(line.data(), static_cast<int32_t>(line.size())) !=
      static_cast<int32_t>(line.size())) {
    failed_ = true;
  }
}

}  // namespace setup
