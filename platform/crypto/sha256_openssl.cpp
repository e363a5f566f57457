/*
 * Wraps one libcrypto digest context per object; the constructor alone can set ok, and once
 * cleared it stops further hashing.
 */
#include <openssl/evp.h>

#include "platform/crypto/hex.h"
#include "platform/crypto/sha256.h"

namespace platform {

struct Sha256::State {
  EVP_MD_CTX* context = nullptr;
  bool ok = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  state_->ok =
      state_->context != nullptr && EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) == 1;
}

// EVP_MD_CTX_free ignores null, so a failed allocation needs no test.
Sha256::~Sha256() { EVP_MD_CTX_free(state_->context); }

bool Sha256::Ok() const { return state_->ok; }

void Sha256::Update(const void* data, size_t count) {
  if (state_->ok && EVP_DigestUpdate(state_->context, data, count) != 1) state_->ok = false;
}

std::string Sha256::Finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!state_->ok || EVP_DigestFinal_ex(state_->context, digest, &length) != 1) {
    state_->ok = false;
    return "";
  }
  // A finalised context takes no more data: later Updates do nothing, a second Finish returns
  // empty.
  state_->ok = false;
  return crypto::Hex(digest, length);
}

}  // namespace platform
