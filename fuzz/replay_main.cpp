// Replays fuzz inputs without libFuzzer: every file under the given folders
// (a folder that is missing fails the run), then a deterministic sweep of
// random and truncated inputs, so a g++ build exercises each target in ctest.
// With --max-len=N the sweep also reaches inputs of up to N bytes, as the
// fuzzer's -max_len lets it.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  size_t files = 0;
  size_t max_len = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--max-len=", 0) == 0) {
      max_len = std::stoul(arg.substr(10));
      continue;
    }
    const std::filesystem::path root(arg);
    // A corpus that is not there would leave the replay testing nothing.
    if (!std::filesystem::is_directory(root)) {
      std::fprintf(stderr, "no corpus folder %s\n", arg.c_str());
      return 1;
    }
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
  // A few long ones, noise and text-like alike.
  int long_inputs = 0;
  for (size_t size = max_len / 2; max_len > 0 && size <= max_len; size += max_len / 6) {
    data.resize(size);
    for (size_t i = 0; i < size; ++i) {
      data[i] = static_cast<uint8_t>(long_inputs % 2 == 0 ? rng() : 'a' + rng() % 6);
    }
    LLVMFuzzerTestOneInput(data.data(), data.size());
    ++long_inputs;
  }
  std::printf("replayed %zu files, 2000 generated inputs and %d long ones\n", files, long_inputs);
  return 0;
}
