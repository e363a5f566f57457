// The attributes an output takes from its input, as gzip gives them: the
// permission bits, the access and modification times and, where the process
// may, the owner and group (on Windows the times and the read-only
// attribute). They are set on the output's temporary file before it takes its
// name, so the name never holds the data with wider rights.
#pragma once

#include "platform/files/file.h"

namespace platform {

class FileAttributes {
 public:
  // Those of an open file, taken from its handle before it is read (reading
  // changes its access time); none when they cannot be read or it is not a
  // regular file.
  static FileAttributes Of(const File& file);
  // Gives them to file, when it is a regular file (never a device written
  // directly). False when the rights could not be narrowed; times and owner
  // are given where the system allows.
  bool GiveTo(File& file) const;

 private:
  bool known_ = false;
#ifdef _WIN32
  unsigned long attributes_ = 0;
  long long access_ = 0;
  long long write_ = 0;
#else
  unsigned mode_ = 0;
  unsigned uid_ = 0;
  unsigned gid_ = 0;
  long long atime_sec_ = 0, atime_nsec_ = 0, mtime_sec_ = 0, mtime_nsec_ = 0;
#endif
};

}  // namespace platform
