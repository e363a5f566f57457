// Shared helpers of the file layer and codec tests: a private folder per test,
// whole-file reads and writes that bypass the layer under test, and guards
// that undo global hooks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/files/file.h"
#include "platform/vcl/vcl_core.h"
#include "tests/helpers/temp_dir.h"

namespace codec_test {

using Bytes = std::vector<uint8_t>;

using test_support::TempDir;

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Bytes FromString(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Text-like data with repeats at every distance and some noise, so both
// methods find matches, literals and runs.
inline Bytes MixedData(size_t size, uint32_t seed = 1) {
  static const char* const kWords[] = {"driver ", "synth ",  "wave ", "midi ", "\n",
                                       "0000 ",   "T-KM50 ", "data ", "setup "};
  std::mt19937 random(seed);
  Bytes out;
  out.reserve(size);
  while (out.size() < size) {
    const uint32_t pick = random() % 16;
    if (pick < 9) {
      for (const char* c = kWords[pick]; *c != '\0' && out.size() < size; ++c) out.push_back(*c);
    } else if (pick < 11) {
      out.push_back(static_cast<uint8_t>(random()));
    } else if (pick == 11) {
      const size_t run = 16 + random() % 200;
      const auto value = static_cast<uint8_t>(random());
      for (size_t i = 0; i < run && out.size() < size; ++i) out.push_back(value);
    } else if (out.size() > 100) {
      const size_t from = out.size() - 1 - random() % std::min<size_t>(out.size() - 1, 5000);
      const size_t length = 3 + random() % 60;
      for (size_t i = 0; i < length && out.size() < size; ++i) out.push_back(out[from + i]);
    }
  }
  return out;
}

inline Bytes RandomData(size_t size, uint32_t seed = 7) {
  std::mt19937 random(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<uint8_t>(random());
  return out;
}

// Lifts the injected faults when the test ends, however it ends.
struct FaultGuard {
  ~FaultGuard() {
    platform::fault::SetWriteBudget(-1);
    platform::fault::SetReadBudget(-1);
  }
};

// Removes the message hook when the test ends.
struct HookGuard {
  explicit HookGuard(std::function<void()> hook) {
    vcl::Application->SetProcessMessagesHook(std::move(hook));
  }
  ~HookGuard() { vcl::Application->SetProcessMessagesHook(nullptr); }
};

}  // namespace codec_test
