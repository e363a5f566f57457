// The names no INI writer accepts, on either side.
#include "platform/windows/profile.h"

namespace platform {

namespace {
bool HasLineBreakOrNul(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos;
}
}  // namespace

std::string_view TrimProfileBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string ProfileArgumentError(std::string_view section, std::string_view key,
                                 std::string_view value) {
  if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value)) {
    return "a section, key or value cannot hold a line break or NUL";
  }
  section = TrimProfileBlanks(section);
  key = TrimProfileBlanks(key);
  if (key.empty()) return "the key is empty";
  // Names the reader would take for something else: the key ends at the
  // first '=', ';' starts a comment, '[' a section header, and ']' closes a
  // section name, so such an entry could never be found again or would cut
  // its section in two.
  if (key.find('=') != key.npos) return "a key cannot hold '='";
  if (key.front() == ';' || key.front() == '[') return "a key cannot begin with ';' or '['";
  if (section.find(']') != section.npos) return "a section name cannot hold ']'";
  return "";
}

}  // namespace platform
