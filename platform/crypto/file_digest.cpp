/*
 * Streams a file through Sha256 in 64 KiB pieces, so memory use does not grow with the file's
 * length.
 */
#include "platform/crypto/file_digest.h"

#include <vector>

#include "platform/crypto/sha256.h"
#include "platform/files/file.h"

namespace platform {

std::string Sha256OfFile(const std::string& path, int64_t* size) {
  File file = File::OpenRead(path);
  if (!file.IsOpen()) return "";
  Sha256 digest;
  if (!digest.Ok()) return "";
  std::vector<unsigned char> buffer(1 << 16);
  int64_t total = 0;
  for (;;) {
    const int32_t count = file.Read(buffer.data(), static_cast<int32_t>(buffer.size()));
    if (count < 0) return "";
    if (count == 0) break;
    digest.Update(buffer.data(), static_cast<size_t>(count));
    total += count;
  }
  std::string hex = digest.Finish();
  if (hex.empty()) return "";
  // Set only on success: after an empty result the caller's variable still holds its old value.
  if (size != nullptr) *size = total;
  return hex;
}

}  // namespace platform
