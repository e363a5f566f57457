// SHA-256 of a stream of bytes, from the system's own implementation: libcrypto
// on Linux, CNG (BCrypt) on Windows.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // False once anything has failed; Finish then returns an empty string.
  bool Ok() const;
  void Update(const void* data, size_t count);
  // The digest in lower-case hex; the object is spent afterwards.
  std::string Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
