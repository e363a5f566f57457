// compress, decompress, test and advise: the commands over files.
#pragma once

#include "platform/files/file.h"
#include "tools/tool_common.h"

namespace tool {

int RunFiles(const Options& options, bool compress);
int RunTest(const Options& options);
int RunAdvise(const Options& options);

class Temporary;
// Copies a stream to spool, as a container's header needs the size first;
// stops as soon as the stream is too large for a container.
void SpoolStream(platform::File& stream, const Temporary& spool);

}  // namespace tool
