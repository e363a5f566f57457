// info: what a container tells without being decoded.
#pragma once

#include <cstdint>
#include <string>

#include "tools/tool_common.h"

namespace tool {

// What info can tell: the header, and for LZRW1/KH whether the chain of
// chunks holds as many chunks as the stored size needs, each of a possible
// length and present in full, without decoding; the containers one after
// another (an LZH one decoded, as only its decoder finds its end) and the
// bytes after them. damage is empty for a sound file.
struct Survey {
  uint32_t magic = 0;  // of the first container
  int64_t stored = 0;  // of all containers
  int64_t file_size = 0;
  int containers = 0;
  int64_t trailing = 0;  // bytes after the last container that begin none
  std::string damage;
};

// The file at path, opened once; name stands for it in messages.
Survey SurveyContainer(const std::string& path, const std::string& name);

int RunInfo(const Options& options);

}  // namespace tool
