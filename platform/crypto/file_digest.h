// SHA-256 of a whole file read through the file layer (so Windows path rules
// apply where they are on), for the data set checks of the tool and Setup.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Lower-case hex; sets *size to the file's length when given. Empty when the
// file cannot be opened or read, or the digest fails.
std::string Sha256OfFile(const std::string& path, int64_t* size = nullptr);

}  // namespace platform
