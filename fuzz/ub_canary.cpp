// Overflows a signed int for an input that begins with "UB": undefined
// behaviour that no address check sees. The fuzz build must stop on it.
#include <climits>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || data[0] != 'U' || data[1] != 'B') return 0;
  volatile int top = INT_MAX;
  volatile int sum = top + (data[2] | 1);
  static_cast<void>(sum);
  return 0;
}
