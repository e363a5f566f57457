// The INI-file writer: what WritePrivateProfileStringA does on Windows, editing
// the file's text in place. The one place INI files are written.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The result of editing the text of an INI file in memory.
struct ProfileEdit {
  enum class Outcome { Changed, Unchanged, Invalid };
  Outcome outcome = Outcome::Invalid;
  std::string text;   // the whole new file, when Changed
  std::string error;  // why nothing can be written, when Invalid
};

// The section and key with the blanks around them (spaces, tabs) removed, as
// the writer and readers take them.
std::string_view TrimProfileBlanks(std::string_view s);

// Why the arguments cannot make an entry that a reader would find again, or
// empty when they can: a line break or NUL in any of them, an empty key, a
// key holding '=' or beginning with ';' or '[', a section name holding ']'
// (blanks around the section and key ignored).
std::string ProfileArgumentError(std::string_view section, std::string_view key,
                                 std::string_view value);

// Sets `key` to `value` in `section` of the INI text `file` (the whole file,
// any byte-order mark included). The text keeps its encoding: a UTF-8, UTF-16LE
// or UTF-16BE byte-order mark selects it, otherwise bytes pass through as they
// are. The arguments are UTF-8 when the file is UTF-16, bytes otherwise; blanks
// around the section and key are ignored. CR, LF and CRLF each end a line.
//
// The section edited is the first whose bracketed name, blanks around it
// ignored, matches case-insensitively (ASCII); in it the first entry whose key
// (the text before the first '=', trimmed; a line without '=' is a bare key)
// matches case-insensitively becomes key=value, keeping the file's spelling of
// the key. Lines beginning with ';' never match. A missing key goes after the
// section's last non-blank line, a missing section at the end. Written lines
// end as the file's first line does (CRLF when it has none). Everything else
// is kept byte for byte. Unchanged when the entry already holds `value`.
// Invalid, with a reason, when an argument holds CR, LF or NUL, the key is
// empty, an argument is not UTF-8 for a UTF-16 file, or the UTF-16 text has an
// odd number of bytes.
ProfileEdit EditProfileText(std::string_view file, std::string_view section, std::string_view key,
                            std::string_view value);

// Writes `key` = `value` into `section` of the INI file at the native path
// `file`, as EditProfileText edits it. The file's name is matched
// case-insensitively in its folder; a missing file is created, its folder
// never; a file without any write permission bit is read-only (as Windows
// honours the attribute even for an administrator) and is left alone. When
// the value is already there the file is not written at all. New contents go
// to a temporary file in the same folder that then replaces the old one with
// its permission bits, so a failure at any point leaves the old file whole.
// Returns false on failure, with the reason in *error when given.
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file,
                               std::string* error = nullptr);

}  // namespace platform
