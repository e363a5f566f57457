// compress, decompress, test, list and advise: the commands over files.
#pragma once

#include "tools/tool_common.h"

namespace tool {

int RunFiles(const Options& options, bool compress);
int RunTest(const Options& options);
int RunList(const Options& options);
int RunAdvise(const Options& options);

}  // namespace tool
