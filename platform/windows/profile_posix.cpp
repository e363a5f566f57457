#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/windows/paths.h"
#include "platform/windows/profile.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

enum class Encoding { Bytes, Utf8, Utf16Le, Utf16Be };

// The text is edited in code units: bytes, or UTF-16 units. Lines and the
// characters that structure them ('[', ']', '=', ';', blanks) are ASCII, the
// same in every encoding, so one editor serves all.
template <typename Unit>
using Text = std::basic_string<Unit>;

template <typename Unit>
bool IsBlank(Unit c) {
  return c == Unit(' ') || c == Unit('\t');
}

template <typename Unit>
Text<Unit> Trim(const Text<Unit>& s, size_t begin, size_t end) {
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

template <typename Unit>
Unit FoldAscii(Unit c) {
  return (c >= Unit('A') && c <= Unit('Z')) ? Unit(c - Unit('A') + Unit('a')) : c;
}

template <typename Unit>
bool SameIgnoringCase(const Text<Unit>& a, const Text<Unit>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](Unit x, Unit y) {
           return FoldAscii(x) == FoldAscii(y);
         });
}

template <typename Unit>
Text<Unit> Ascii(const char* s) {
  Text<Unit> out;
  for (; *s != '\0'; ++s) out.push_back(Unit(*s));
  return out;
}

// One line of the text: content [begin, end), line end [end, next).
struct Line {
  size_t begin, end, next;
};

template <typename Unit>
Line LineAt(const Text<Unit>& text, size_t begin) {
  size_t end = begin;
  while (end < text.size() && text[end] != Unit('\r') && text[end] != Unit('\n')) ++end;
  size_t next = end;
  if (next < text.size() && text[next] == Unit('\r')) ++next;
  if (next < text.size() && text[next] == Unit('\n') && (next == end || text[end] == Unit('\r'))) {
    ++next;
  }
  return {begin, end, next};
}

template <typename Unit>
Text<Unit> FirstLineEnd(const Text<Unit>& text, size_t start) {
  for (size_t pos = start; pos < text.size();) {
    const Line line = LineAt(text, pos);
    if (line.next > line.end) return text.substr(line.end, line.next - line.end);
    pos = line.next;
  }
  return Ascii<Unit>("\r\n");
}

// The section name of a header line "[name]", blanks around it ignored, or
// nothing when the line is not a header. The last ']' closes the name, so a
// name never ends early at a bracket inside it.
template <typename Unit>
std::optional<Text<Unit>> SectionName(const Text<Unit>& trimmed) {
  if (trimmed.empty() || trimmed[0] != Unit('[')) return std::nullopt;
  const auto close = trimmed.find_last_of(Unit(']'));
  if (close == Text<Unit>::npos || close == 0) return std::nullopt;
  return Trim(trimmed, 1, close);
}

template <typename Unit>
ProfileEdit::Outcome EditUnits(Text<Unit>& text, size_t start, const Text<Unit>& section,
                               const Text<Unit>& key, const Text<Unit>& value) {
  const Text<Unit> eol = FirstLineEnd(text, start);
  const Text<Unit> entry = key + Unit('=') + value;

  bool in_section = false;
  std::optional<Line> last_non_blank;  // of the section being edited
  for (size_t pos = start; pos < text.size();) {
    const Line line = LineAt(text, pos);
    pos = line.next;
    const Text<Unit> trimmed = Trim(text, line.begin, line.end);
    if (const auto name = SectionName(trimmed)) {
      if (in_section) break;
      if (SameIgnoringCase(*name, section)) {
        in_section = true;
        last_non_blank = line;
      }
      continue;
    }
    if (!in_section || trimmed.empty()) continue;
    last_non_blank = line;
    if (trimmed[0] == Unit(';')) continue;

    const auto equals = trimmed.find(Unit('='));
    const Text<Unit> found_key = Trim(trimmed, 0, std::min(equals, trimmed.size()));
    if (!SameIgnoringCase(found_key, key)) continue;
    const Text<Unit> replacement = found_key + Unit('=') + value;
    const Text<Unit> old_content = text.substr(line.begin, line.end - line.begin);
    if (old_content == replacement ||
        (equals != Text<Unit>::npos && Trim(trimmed, equals + 1, trimmed.size()) == value)) {
      return ProfileEdit::Outcome::Unchanged;
    }
    text.replace(line.begin, line.end - line.begin, replacement);
    return ProfileEdit::Outcome::Changed;
  }

  if (last_non_blank) {
    if (last_non_blank->next > last_non_blank->end) {
      text.insert(last_non_blank->next, entry + eol);
    } else {
      // The file's last line has no line end: the entry starts a line of its own.
      text.insert(last_non_blank->next, eol + entry + eol);
    }
    return ProfileEdit::Outcome::Changed;
  }

  if (text.size() > start && text.back() != Unit('\r') && text.back() != Unit('\n')) text += eol;
  text += Unit('[') + section + Unit(']') + eol + entry + eol;
  return ProfileEdit::Outcome::Changed;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t length;
    char32_t cp;
    if (b0 < 0x80) {
      length = 1, cp = b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3, cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4, cp = b0 & 0x07;
    } else {
      return std::nullopt;
    }
    if (s.size() - i < length) return std::nullopt;
    for (size_t k = 1; k < length; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return std::nullopt;
    }
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += length;
  }
  return out;
}

ProfileEdit Invalid(std::string why) {
  ProfileEdit edit;
  edit.outcome = ProfileEdit::Outcome::Invalid;
  edit.error = std::move(why);
  return edit;
}

std::string ErrnoText(int error) { return std::generic_category().message(error); }

bool WriteAllTo(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Closes the descriptor and removes the temporary file unless it was committed.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) unlink(path_.c_str());
  }

  // Creates a new file beside `target`, with `mode` as a new file would get it.
  bool Create(const std::string& target, mode_t mode) {
    const auto slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      const std::string candidate = folder + "." + name + "." + std::to_string(getpid()) + "." +
                                    std::to_string(attempt) + ".tmp";
      fd_ = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd_ >= 0) {
        path_ = candidate;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  int fd() const { return fd_; }

  bool WriteAll(std::string_view data) { return WriteAllTo(fd_, data); }

  // Flushes, closes and moves the file over `target`.
  bool Commit(const std::string& target) {
    if (fsync(fd_) != 0) return false;
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return false;
    if (rename(path_.c_str(), target.c_str()) != 0) return false;
    path_.clear();
    return true;
  }

 private:
  int fd_ = -1;
  std::string path_;
};

bool ReadAll(int fd, std::string& out, std::string& error) {
  char buffer[16384];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read it: " + ErrnoText(errno);
      return false;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

ProfileEdit EditProfileText(std::string_view file, std::string_view section, std::string_view key,
                            std::string_view value) {
  if (std::string why = ProfileArgumentError(section, key, value); !why.empty()) {
    return Invalid(std::move(why));
  }
  section = TrimProfileBlanks(section);
  key = TrimProfileBlanks(key);

  Encoding encoding = Encoding::Bytes;
  size_t bom = 0;
  if (file.starts_with("\xEF\xBB\xBF")) {
    encoding = Encoding::Utf8, bom = 3;
  } else if (file.starts_with("\xFF\xFE")) {
    encoding = Encoding::Utf16Le, bom = 2;
  } else if (file.starts_with("\xFE\xFF")) {
    encoding = Encoding::Utf16Be, bom = 2;
  }

  ProfileEdit edit;
  if (encoding == Encoding::Bytes || encoding == Encoding::Utf8) {
    std::string text(file);
    edit.outcome =
        EditUnits<char>(text, bom, std::string(section), std::string(key), std::string(value));
    if (edit.outcome == ProfileEdit::Outcome::Changed) edit.text = std::move(text);
    return edit;
  }

  if ((file.size() - bom) % 2 != 0) return Invalid("the UTF-16 text has an odd number of bytes");
  const auto wide_section = Utf8ToUtf16(section);
  const auto wide_key = Utf8ToUtf16(key);
  const auto wide_value = Utf8ToUtf16(value);
  if (!wide_section || !wide_key || !wide_value) {
    return Invalid("a section, key or value is not UTF-8, as a UTF-16 file needs");
  }
  const bool little = encoding == Encoding::Utf16Le;
  // The byte-order mark stays as the first unit so positions line up.
  std::u16string units;
  units.reserve(file.size() / 2);
  for (size_t i = 0; i < file.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(file[little ? i : i + 1]);
    const auto hi = static_cast<unsigned char>(file[little ? i + 1 : i]);
    units.push_back(static_cast<char16_t>(lo | (hi << 8)));
  }
  edit.outcome = EditUnits<char16_t>(units, 1, *wide_section, *wide_key, *wide_value);
  if (edit.outcome != ProfileEdit::Outcome::Changed) return edit;
  edit.text.reserve(units.size() * 2);
  for (const char16_t unit : units) {
    const char lo = static_cast<char>(unit & 0xFF);
    const char hi = static_cast<char>(unit >> 8);
    edit.text.push_back(little ? lo : hi);
    edit.text.push_back(little ? hi : lo);
  }
  return edit;
}

namespace {

// How long a writer waits for others writing the same file.
constexpr auto kLockPatience = std::chrono::seconds(20);

// Takes the exclusive lock on the open file, waiting while other writers
// hold it.
bool LockWaiting(int fd, std::string& why) {
  const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
  auto pause = std::chrono::milliseconds(1);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // A file system without locks gets the writer as it was before them.
    if (errno == ENOLCK || errno == EOPNOTSUPP) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      why = "cannot lock it: " + ErrnoText(errno);
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      why = "held by another program";
      return false;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  return true;
}

bool WriteInPlace(const std::string& path, std::string_view text, std::string& why) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  bool ok = fd >= 0 && WriteAllTo(fd, text);
  ok = ok && ftruncate(fd, static_cast<off_t>(text.size())) == 0 && fsync(fd) == 0;
  if (!ok) why = "cannot write it: " + ErrnoText(errno);
  if (fd >= 0 && close(fd) != 0 && ok) {
    why = "cannot write it: " + ErrnoText(errno);
    ok = false;
  }
  return ok;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file at `path`, open and locked against other writers. The writer
// replaces the file by renaming a new one over it, so a lock on the old file
// means nothing once that is done: after the lock is granted the path must
// still name the locked file, or the lock is dropped and taken again on what
// the path names now. A missing file is created empty under the lock's
// protection the same way.
class LockedProfile {
 public:
  LockedProfile() = default;
  LockedProfile(const LockedProfile&) = delete;
  LockedProfile& operator=(const LockedProfile&) = delete;
  ~LockedProfile() {
    // A file this writer created and could not fill goes again.
    if (created_ && !kept_) {
      struct stat now {};
      if (stat(path_.c_str(), &now) == 0 && SameFile(now, st_) && now.st_size == 0) {
        unlink(path_.c_str());
      }
    }
    if (fd_ >= 0) close(fd_);
  }

  bool Lock(const std::string& path, std::string& why) {
    path_ = path;
    for (;;) {
      if (fd_ >= 0) close(fd_);
      created_ = false;
      // Non-blocking, so a FIFO under the name cannot hold the open.
      fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (fd_ < 0 && errno == ENOENT) {
        fd_ = open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd_ < 0 && errno == EEXIST) continue;  // another writer made it first
        created_ = fd_ >= 0;
      }
      if (fd_ < 0) {
        why = errno == ENOENT ? "no such folder" : ErrnoText(errno);
        return false;
      }
      if (!LockWaiting(fd_, why)) return false;
      struct stat named {};
      if (fstat(fd_, &st_) != 0) {
        why = ErrnoText(errno);
        return false;
      }
      if (stat(path.c_str(), &named) == 0 && SameFile(named, st_)) return true;
      if (created_) {
        // Our new file was replaced before we held it; it is not ours to
        // remove any more.
        created_ = false;
      }
    }
  }

  int fd() const { return fd_; }
  const struct stat& status() const { return st_; }
  bool created() const { return created_; }
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  int fd_ = -1;
  struct stat st_ {};
  bool created_ = false;
  bool kept_ = false;
};

}  // namespace

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file,
                               std::string* error) {
  std::string why;
  const bool ok = [&] {
    if (file.empty()) {
      why = "no file name";
      return false;
    }
    // Refuse bad arguments before anything is created or locked.
    const ProfileEdit check = EditProfileText("", section, key, value);
    if (check.outcome == ProfileEdit::Outcome::Invalid) {
      why = check.error;
      return false;
    }
    std::string path = MatchFileName(file);
    std::error_code ec;
    // Edit the file a link points to, not the link: replacing the link would
    // cut it off from its target.
    if (fs::is_symlink(path, ec)) {
      const fs::path target = fs::canonical(path, ec);
      if (ec) {
        why = "it is a link to nowhere";
        return false;
      }
      path = target.string();
    }

    // Writers of one file take turns, or each would rename its own edit of
    // the same old text over the other's.
    LockedProfile locked;
    if (!locked.Lock(path, why)) return false;
    const struct stat& st = locked.status();
    if (!S_ISREG(st.st_mode)) {
      why = "it is not a file";
      return false;
    }
    std::string old_text;
    if (!locked.created()) {
      // Root may write anything, but a file nobody may write is read-only.
      if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0) {
        why = "it is read-only";
        return false;
      }
      if (!ReadAll(locked.fd(), old_text, why)) return false;
    }

    ProfileEdit edit = EditProfileText(old_text, section, key, value);
    if (edit.outcome == ProfileEdit::Outcome::Invalid) {
      why = edit.error;
      return false;
    }
    if (edit.outcome == ProfileEdit::Outcome::Unchanged) return true;
    // A file with other hard links is written in place, as Windows writes
    // it: a new file renamed over one name would cut it off from the others,
    // and their writers' edits from this one's.
    if (st.st_nlink > 1) return WriteInPlace(path, edit.text, why);

    TempFile temp;
    if (!temp.Create(path, S_IRUSR | S_IWUSR)) {
      why = "cannot create a file in its folder: " + ErrnoText(errno);
      return false;
    }
    // Only root may give a file to another owner; anyone else keeps it,
    // and the permission bits carry over all the same.
    const int owner_kept = fchown(temp.fd(), st.st_uid, st.st_gid);
    static_cast<void>(owner_kept);
    if (fchmod(temp.fd(), st.st_mode & 07777) != 0) {
      why = "cannot keep its permissions: " + ErrnoText(errno);
      return false;
    }
    if (!temp.WriteAll(edit.text) || !temp.Commit(path)) {
      why = "cannot write it: " + ErrnoText(errno);
      return false;
    }
    locked.Keep();
    return true;
  }();
  if (!ok && error != nullptr) *error = why;
  return ok;
}

}  // namespace platform
