// Data sets as files on disk: the installer's five containers with the two
// files that let them be checked without the installer.
//
// A data set is a folder holding data.1 to data.5 (containers, either method,
// in the installer's order) and:
//
// SHA256SUMS, in the format sha256sum writes and checks: one line per data
// file, in order,
//     <SHA-256 of the data file, 64 lowercase hex digits><two spaces>data.N\n
// The container carries no checksum of its own, so this is what catches a
// damaged data file that still decodes.
//
// MANIFEST, what each data file holds once decoded:
//     lzrw1 data set 1\n                          (the format and its version)
//   then one line per data file, in order, fields separated by one space:
//     data.N <installed name> <size in decimal> <SHA-256, lowercase hex>\n
//   for example "data.2 Vqddrv00.dll 90000 3f9a...". The installed names are
//   the installer's; no other line may appear.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dataset {

inline constexpr const char* kSumsName = "SHA256SUMS";
inline constexpr const char* kManifestName = "MANIFEST";
inline constexpr const char* kManifestTitle = "lzrw1 data set 1";

// One data file of the set: its name, the name it is installed under, and
// what it decodes to.
struct Entry {
  std::string DataName;       // data.1 ... data.5
  std::string InstalledName;  // Vqdctl.exe ...
  int64_t PayloadSize = 0;
  std::string PayloadDigest;  // SHA-256, lowercase hex
  std::string DataDigest;     // SHA-256 of the data file, lowercase hex
};

// The five entries with their names from the installer's table, digests and
// sizes empty.
std::vector<Entry> Skeleton();

// Reads a small text file whole; false when it cannot be read.
bool ReadText(const std::string& path, std::string& text);
// Writes a text file so that it appears complete or not at all.
bool WriteText(const std::string& path, const std::string& text);

std::string FormatSums(const std::vector<Entry>& entries);
std::string FormatManifest(const std::vector<Entry>& entries);

// Fill DataDigest, and InstalledName, PayloadSize and PayloadDigest, of the
// five entries from the text of each file. False, with the reason in error,
// when the text is not exactly in its format or names other files.
bool ParseSums(const std::string& text, std::vector<Entry>& entries, std::string& error);
bool ParseManifest(const std::string& text, std::vector<Entry>& entries, std::string& error);

}  // namespace dataset
