// info: what each container file tells without being decoded.
#pragma once

#include "tools/tool_common.h"

namespace tool {

int RunInfo(const Options& options);

}  // namespace tool
