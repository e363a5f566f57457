// dataset make, check and extract: the installer's data sets.
#pragma once

#include "tools/tool_common.h"

namespace tool {

int RunDataSetMake(const Options& options);
int RunDataSetCheck(const Options& options);
int RunDataSetExtract(const Options& options);

}  // namespace tool
