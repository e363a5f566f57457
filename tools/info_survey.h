// info: what a container tells without being decoded.
#pragma once

#include <cstdint>
#include <string>

#include "tools/tool_common.h"

namespace tool {

// What info can tell without decoding: the header, and for LZRW1/KH whether
// the chain of chunks holds as many chunks as the stored size needs, each of
// a possible length and present in full. damage is empty for a sound file.
struct Survey {
  uint32_t magic = 0;
  int32_t stored = 0;
  int64_t file_size = 0;
  std::string damage;
};

Survey SurveyContainer(const std::string& path);

int RunInfo(const Options& options);

}  // namespace tool
