// The log an administrator asks Setup for: one line per step, in UTF-8.
#pragma once

#include <string>

#include "platform/files/file.h"

namespace setup {

class SetupLog {
 public:
  // Makes the log at path, replacing whatever stood under that name (a
  // symbolic link is replaced, never followed), or, with an empty path, under
  // the first free name "Setup Log YYYY-MM-DD #NNN.txt" in the temporary
  // folder. False when it cannot be made.
  bool Open(const std::string& path);
  bool IsOpen() const { return file_.IsOpen(); }
  const std::string& Path() const { return path_; }

  // Writes one line, after the local time. A line the disk does not take
  // makes Failed() true; the installation goes on.
  void Line(const std::string& text);
  bool Failed() const { return failed_; }

 private:
  platform::File file_;
  std::string path_;
  bool failed_ = false;
};

}  // namespace setup
