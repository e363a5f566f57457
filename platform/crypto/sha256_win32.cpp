// <windows.h> first: <bcrypt.h> needs its types.
#include <windows.h>
//
#include <bcrypt.h>

#include "platform/crypto/hex.h"
#include "platform/crypto/sha256.h"

namespace platform {

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = false;
};

namespace {
bool Succeeded(NTSTATUS status) { return status >= 0; }
}  // namespace

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ok =
      Succeeded(
          BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
      Succeeded(BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0));
}

Sha256::~Sha256() {
  if (state_->hash != nullptr) BCryptDestroyHash(state_->hash);
  if (state_->algorithm != nullptr) BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

bool Sha256::Ok() const { return state_->ok; }

void Sha256::Update(const void* data, size_t count) {
  // BCryptHashData takes a ULONG count: feed larger blocks in pieces.
  auto* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
  while (state_->ok && count > 0) {
    const ULONG piece = count > 0x40000000u ? 0x40000000u : static_cast<ULONG>(count);
    if (!Succeeded(BCryptHashData(state_->hash, bytes, piece, 0))) state_->ok = false;
    bytes += piece;
    count -= piece;
  }
}

std::string Sha256::Finish() {
  unsigned char digest[32];
  if (!state_->ok || !Succeeded(BCryptFinishHash(state_->hash, digest, sizeof digest, 0))) {
    state_->ok = false;
    return "";
  }
  state_->ok = false;
  return crypto::Hex(digest, sizeof digest);
}

}  // namespace platform
