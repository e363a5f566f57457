#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files/file.h"
#include "platform/files/signals.h"
#include "platform/files/streams.h"
#include "platform/files/temporary_slots.h"
#include "platform/windows/paths.h"

namespace platform {

namespace {

constexpr size_t kChunk = 1 << 16;

bool WriteAll(int fd, const char* data, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// Copies from one descriptor to another until the end of the first. On
// failure the reason says which side failed and why.
bool Pump(int from, int to, const char* reading, const char* writing) {
  std::vector<char> buffer(kChunk);
  for (;;) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorReason(std::string(reading) + ": " + std::strerror(errno));
      return false;
    }
    if (n == 0) return true;
    if (!WriteAll(to, buffer.data(), static_cast<size_t>(n))) {
      SetLastErrorReason(std::string(writing) + ": " + std::strerror(errno));
      return false;
    }
  }
}

// The folder temporary files go to, for messages.
std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return (folder != nullptr && *folder != '\0') ? folder : "/tmp";
}

}  // namespace

StreamKind StandardOutputKind() {
  if (::isatty(STDOUT_FILENO) == 1) return StreamKind::kTerminal;
  struct stat st;
  if (::fstat(STDOUT_FILENO, &st) != 0) return StreamKind::kOther;
  if (S_ISREG(st.st_mode)) return StreamKind::kFile;
  if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) return StreamKind::kPipe;
  return StreamKind::kOther;
}

namespace {
bool SameRegularFile(const struct stat& a, const struct stat& b) {
  return S_ISREG(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
}  // namespace

bool StandardOutputIsFile(const std::string& path) {
  struct stat out, file;
  return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(NativePath(path).c_str(), &file) == 0 &&
         SameRegularFile(out, file);
}

bool StandardOutputIsStandardInput() {
  struct stat out, in;
  return ::fstat(STDOUT_FILENO, &out) == 0 && ::fstat(STDIN_FILENO, &in) == 0 &&
         SameRegularFile(out, in);
}

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

void UnicodeStandardStreams() {}

bool StandardOutputWrittenInPlace() { return true; }

const char* StandardInputName() { return "/dev/stdin"; }
const char* StandardOutputName() { return "/dev/stdout"; }

std::string CreateTemporaryFile(const std::string& stem) {
  std::string path = TemporaryFolder() + "/" + stem + ".XXXXXX";
  // Named, as the codec opens it by name: no signal while the file exists
  // but is not yet registered, and a clean-up begun on another thread waits
  // for this to end.
  const SignalsHeld held;
  const detail::Creation creation;
  if (!creation.Admitted())
    return SetLastErrorReason("the program is being stopped"), std::string();
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return SetLastErrorReason(path + ": " + std::strerror(errno)), std::string();
  // The umask narrows mkostemp's rights too (0277 leaves the owner only
  // reading): the file is the program's own, to write and read back.
  ::fchmod(fd, S_IRUSR | S_IWUSR);
  ::close(fd);
  if (!RegisterTemporary(path.c_str())) {
    ::unlink(path.c_str());
    SetLastErrorReason("too many temporary files");
    return std::string();
  }
  return path;
}

void RemoveTemporaryFile(const std::string& path) {
  ::unlink(path.c_str());
  UnregisterTemporary(path.c_str());
}

bool CopyToStandardOutput(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SetLastErrorReason(std::strerror(errno)), false;
  const bool ok = Pump(fd, STDOUT_FILENO, "reading its copy", "writing it");
  ::close(fd);
  return ok;
}

bool SyncStandardOutput() {
  if (StandardOutputKind() != StreamKind::kFile || ::fsync(STDOUT_FILENO) != 0) return false;
  // The shell may have just made the file: its name must last as well.
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/fd/1", path, sizeof path - 1);
  if (n <= 0 || path[0] != '/') return true;  // no name to keep (unlinked, or no /proc)
  path[n] = '\0';
  return SyncFolderOf(path);
}

}  // namespace platform
