// A user's program with names of its own that the project uses inside
// (platform, codec, lzh, ...), built against the installed lzrw1.hpp alone:
// the header must bring in nothing but namespace lzrw1, or this does not
// compile. Then a round trip, so the names also link.
#include <cstdint>
#include <cstdio>
#include <vector>

namespace platform {
struct File {
  int user = 1;
};
struct Exception {};
enum class IfExists { Overwrite };
namespace fault {
inline void SetWriteBudget(int) {}
}  // namespace fault
}  // namespace platform
namespace codec {
struct Codec {};
}  // namespace codec
namespace lzh {
struct ElzhException {};
}  // namespace lzh
namespace lzrw1kh {}
namespace threads {}
namespace vcl {}
struct Exception {};
struct Engine {};

#include <lzrw1.hpp>

int main() {
  platform::File mine;
  platform::fault::SetWriteBudget(mine.user);
  std::vector<uint8_t> data(100000);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>((i % 251) ^ (i / 4000));
  try {
    std::vector<uint8_t> packed;
    lzrw1::VectorSink sink(packed);
    lzrw1::MemorySource source(data.data(), data.size());
    lzrw1::Codec codec;
    codec.SetOutputIfExists(lzrw1::IfExists::Fail);
    codec.Compress(source, sink, static_cast<int32_t>(data.size()), lzrw1::TCompressMode::Good);
    if (lzrw1::DecompressMemory(packed.data(), packed.size()) != data) {
      std::fprintf(stderr, "installed_names: round trip differs\n");
      return 1;
    }
    const uint8_t foreign[8] = {'n', 'o', 't', ' ', 'o', 'u', 'r', 's'};
    lzrw1::DecompressMemory(foreign, sizeof foreign);
  } catch (const lzrw1::ELzrw1Exception& e) {
    if (e.Kind() == lzrw1::ErrorKind::NotContainer) return 0;
    std::fprintf(stderr, "installed_names: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "installed_names: a foreign input decoded\n");
  return 1;
}
