/*
 * Hands out one shared trust object whose overrides all answer false, whatever folder or files are
 * passed.
 */
#include "platform/windows/data_trust.h"

namespace platform {

namespace {

class PosixTrust final : public DataTrust {
 public:
  bool Elevated() const override { return false; }
  bool OnProtectedMedia(const std::string&) const override { return false; }
  bool AdministratorsOnly(const std::string&, const std::vector<std::string>&) const override {
    return false;
  }
};

}  // namespace

const DataTrust& SystemDataTrust() {
  // Built on the first call; the language makes this initialisation thread-safe.
  static const PosixTrust trust;
  return trust;
}

}  // namespace platform
