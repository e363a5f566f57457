// The component library's INI-file class, over the platform's INI writer.
#pragma once

#include <string>

#include "platform/vcl/vcl_core.h"

namespace vcl {

// Raised when an INI file cannot be written.
class EIniFileException : public Exception {
 public:
  using Exception::Exception;
};

class TIniFile {
 public:
  // Holds the path only; nothing is opened until something is written.
  explicit TIniFile(std::string fileName) : file_name_(std::move(fileName)) {}

  // Sets `ident` to `value` in `section`, through the path rules in force.
  // Raises EIniFileException "Unable to write to " + FileName() on failure,
  // leaving the file as it was.
  void WriteString(const std::string& section, const std::string& ident, const std::string& value);

  const std::string& FileName() const { return file_name_; }

 private:
  std::string file_name_;
};

}  // namespace vcl
