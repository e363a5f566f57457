#include "platform/windows/data_trust.h"

namespace platform {

bool OnlyTrustedMay(bool owner_trusted, bool has_access_list,
                    const std::vector<AccessEntry>& entries, uint32_t rights) {
  // The owner may always rewrite the access list.
  if (!owner_trusted || !has_access_list) return false;
  for (const AccessEntry& entry : entries) {
    // Deny entries are left out: without them the list grants at least as
    // much, so the answer errs on the side of refusing.
    if (!entry.allows || entry.inherit_only) continue;
    if (!entry.understood) return false;
    if (!entry.trusted && (entry.mask & rights) != 0) return false;
  }
  return true;
}

}  // namespace platform
