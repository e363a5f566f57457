// Replays fuzz inputs without libFuzzer: every file under the given folders,
// then a deterministic sweep of random and truncated inputs, so a g++ build
// exercises each target in ctest.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  size_t files = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path root(argv[i]);
    if (!std::filesystem::exists(root)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(data.data(), data.size());
      ++files;
    }
  }
  std::mt19937 rng(12345);
  std::vector<uint8_t> data;
  for (int round = 0; round < 2000; ++round) {
    data.resize(rng() % 4096);
    for (auto& b : data) b = static_cast<uint8_t>(rng() % (round % 3 == 0 ? 4 : 256));
    LLVMFuzzerTestOneInput(data.data(), data.size());
  }
  std::printf("replayed %zu files and 2000 generated inputs\n", files);
  return 0;
}
