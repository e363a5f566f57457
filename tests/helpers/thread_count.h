// The threads the process runs now, as Linux lists them.
#pragma once

#include <cstddef>
#include <filesystem>

namespace test_support {

inline std::size_t ThreadCount() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/task")) {
    ++n;
  }
  return n;
}

}  // namespace test_support
