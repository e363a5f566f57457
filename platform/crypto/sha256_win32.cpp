// <windows.h> first: <bcrypt.h> needs its types.
#include <windows.h>
//
#include <bcrypt.h>

#include "platform/crypto/hex.h"
#include "platform/crypto/sha256.h"
#include "platform/windows/system_library_win32.h"

namespace platform {

// Both handles start null, so the destructor can tell which were obtained when the constructor
// stopped partway.
struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = false;
};

namespace {
// NTSTATUS is signed: success and informational codes are zero or above, warnings and errors
// negative.
bool Succeeded(NTSTATUS status) { return status >= 0; }

// bcrypt.dll is no KnownDLL: imported, it would be looked for in the
// program's folder first. It is loaded from the system folder once.
struct BCrypt {
  decltype(&BCryptOpenAlgorithmProvider) OpenAlgorithmProvider = nullptr;
  decltype(&BCryptCloseAlgorithmProvider) CloseAlgorithmProvider = nullptr;
  decltype(&BCryptCreateHash) CreateHash = nullptr;
  decltype(&BCryptHashData) HashData = nullptr;
  decltype(&BCryptFinishHash) FinishHash = nullptr;
  decltype(&BCryptDestroyHash) DestroyHash = nullptr;

  // One missing export counts as a failed load, so ok can become true only when every pointer is
  // set.
  bool Loaded() const {
    return OpenAlgorithmProvider && CloseAlgorithmProvider && CreateHash && HashData &&
           FinishHash && DestroyHash;
  }
};

const BCrypt& Api() {
  // A local static is initialised once even when threads arrive together; a failed load is kept
  // too and not retried.
  static const BCrypt api = [] {
    BCrypt a;
    const HMODULE module = win32::LoadSystemLibrary(L"bcrypt.dll");
    if (module == nullptr) return a;
    using win32::SystemProc;
    a.OpenAlgorithmProvider =
        SystemProc<decltype(a.OpenAlgorithmProvider)>(module, "BCryptOpenAlgorithmProvider");
    a.CloseAlgorithmProvider =
        SystemProc<decltype(a.CloseAlgorithmProvider)>(module, "BCryptCloseAlgorithmProvider");
    a.CreateHash = SystemProc<decltype(a.CreateHash)>(module, "BCryptCreateHash");
    a.HashData = SystemProc<decltype(a.HashData)>(module, "BCryptHashData");
    a.FinishHash = SystemProc<decltype(a.FinishHash)>(module, "BCryptFinishHash");
    a.DestroyHash = SystemProc<decltype(a.DestroyHash)>(module, "BCryptDestroyHash");
    return a;
  }();
  return api;
}
}  // namespace

Sha256::Sha256() : state_(std::make_unique<State>()) {
  const BCrypt& api = Api();
  // The chain stops at the first failure, so no pointer is called before Loaded() holds. Given a
  // null buffer of size 0, CreateHash allocates the hash object's memory itself.
  state_->ok =
      api.Loaded() &&
      Succeeded(
          api.OpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
      Succeeded(api.CreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0));
}

Sha256::~Sha256() {
  // The hash goes before the provider it was created from. A non-null handle also means the table
  // was loaded.
  if (state_->hash != nullptr) Api().DestroyHash(state_->hash);
  if (state_->algorithm != nullptr) Api().CloseAlgorithmProvider(state_->algorithm, 0);
}

bool Sha256::Ok() const { return state_->ok; }

void Sha256::Update(const void* data, size_t count) {
  // BCryptHashData takes a ULONG count: feed larger blocks in pieces.
  auto* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
  while (state_->ok && count > 0) {
    // For example, 0x50000000 bytes go as 0x40000000 and then 0x10000000.
    const ULONG piece = count > 0x40000000u ? 0x40000000u : static_cast<ULONG>(count);
    if (!Succeeded(Api().HashData(state_->hash, bytes, piece, 0))) state_->ok = false;
    bytes += piece;
    count -= piece;
  }
}

std::string Sha256::Finish() {
  // BCryptFinishHash wants the exact digest length, 32 bytes for SHA-256.
  unsigned char digest[32];
  if (!state_->ok || !Succeeded(Api().FinishHash(state_->hash, digest, sizeof digest, 0))) {
    state_->ok = false;
    return "";
  }
  // The hash was not created as reusable, so it is finished for good; clearing ok keeps later
  // calls away from it.
  state_->ok = false;
  return crypto::Hex(digest, sizeof digest);
}

}  // namespace platform
