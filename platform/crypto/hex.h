// Digest bytes as lower-case hex, for both sides.
#pragma once

#include <cstddef>
#include <string>

namespace platform::crypto {

inline std::string Hex(const unsigned char* bytes, size_t count) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < count; ++i) {
    hex += kHex[bytes[i] >> 4];
    hex += kHex[bytes[i] & 15];
  }
  return hex;
}

}  // namespace platform::crypto
