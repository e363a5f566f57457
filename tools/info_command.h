// info: what each container file tells without being decoded.
#pragma once

#include <string>

#include "codec/container.h"
#include "tools/tool_common.h"

namespace tool {

int RunInfo(const Options& options);

// What the containers of a named file (or "-") tell; raises the reason when
// it cannot be opened or holds none sound.
lzrw1::Survey SurveyOf(const std::string& name);

}  // namespace tool
