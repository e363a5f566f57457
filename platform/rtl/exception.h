// platform::Exception, the name the tool's sources still give the root of
// every exception the system raises (lzrw1::Exception). Nothing else includes
// it; it goes once they name lzrw1::Exception.
#pragma once

#include <lzrw1_errors.hpp>

namespace platform {

using Exception = lzrw1::Exception;

}  // namespace platform
