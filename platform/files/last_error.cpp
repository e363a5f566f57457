// The reason of the last failure, one per thread, for every side of the file
// layer.
#include <string>
#include <utility>

#include "platform/files/file.h"

namespace platform {

namespace {
thread_local std::string last_error_reason;
}  // namespace

std::string LastErrorReason() { return last_error_reason; }

void ClearLastError() { last_error_reason.clear(); }

void SetLastErrorReason(std::string reason) { last_error_reason = std::move(reason); }

}  // namespace platform
