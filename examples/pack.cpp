// pack FOLDER: compresses a generated file with both methods on every core,
// restores it, checks it, and does the same in memory.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <lzrw1.hpp>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pack FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  // lzrw1.hpp includes lzrw1.h, and the C++ library carries its calls.
  if (lzrw1_version_number() != LZRW1_VERSION_NUMBER) {
    std::fprintf(stderr, "pack: built against %s, running %s\n", LZRW1_VERSION_STRING,
                 lzrw1_version_string());
    return 1;
  }
  std::vector<uint8_t> data;
  for (int i = 0; i < 300000; ++i)
    data.push_back(static_cast<uint8_t>("example text "[i % 13] + i / 7000));
  std::ofstream(folder + "/plain", std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  try {
    lzrw1::Codec codec;
    codec.SetThreads(0);  // every core
    // The second round writes over the first one's files.
    codec.SetOutputIfExists(lzrw1::IfExists::Replace);
    for (const auto mode : {lzrw1::TCompressMode::Fast, lzrw1::TCompressMode::Good}) {
      const int32_t packed = codec.CompressFile(folder + "/plain", folder + "/packed", mode);
      codec.DecompressFile(folder + "/packed", folder + "/back");
      std::ifstream back(folder + "/back", std::ios::binary);
      const std::vector<uint8_t> restored((std::istreambuf_iterator<char>(back)),
                                          std::istreambuf_iterator<char>());
      const auto memory = lzrw1::CompressMemory(data.data(), data.size(), mode, 2);
      if (restored != data || memory.size() != static_cast<size_t>(packed) ||
          lzrw1::DecompressMemory(memory.data(), memory.size()) != data) {
        std::fprintf(stderr, "pack: round trip differs\n");
        return 1;
      }
      std::printf("%s: %zu -> %d bytes\n", mode == lzrw1::TCompressMode::Fast ? "fast" : "good",
                  data.size(), packed);
    }
  } catch (const lzrw1::ELzrw1Exception& e) {
    std::fprintf(stderr, "pack: %s\n", e.what());
    return 1;
  }
  return 0;
}
