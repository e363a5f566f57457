// The system's answers, from the token, the volumes and the security
// descriptors. advapi32 is loaded on first use (cmake/windows.cmake).
#include <windows.h>
// Must follow <windows.h>.
#include <aclapi.h>
#include <sddl.h>

#include <memory>

#include "platform/windows/data_trust.h"
#include "platform/windows/unicode_win32.h"

namespace platform {

namespace {

using win32::Widen;

// TrustedInstaller's service account, which owns the system's own folders.
constexpr wchar_t kTrustedInstaller[] =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

struct LocalFreer {
  void operator()(void* p) const { LocalFree(p); }
};
using LocalBlock = std::unique_ptr<void, LocalFreer>;

// The accounts that may write where a data set comes from: the
// administrators, the system, TrustedInstaller, OWNER RIGHTS (which stands
// for the owner, who must be one of these) and the user running the program,
// an administrator whose files the data set may well be.
class TrustedAccounts {
 public:
  TrustedAccounts() {
    for (const wchar_t* text : {L"S-1-5-32-544", L"S-1-5-18", kTrustedInstaller, L"S-1-3-4"}) {
      PSID sid = nullptr;
      if (ConvertStringSidToSidW(text, &sid)) sids_.emplace_back(sid);
    }
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
      DWORD size = 0;
      GetTokenInformation(token, TokenUser, nullptr, 0, &size);
      user_.reset(new unsigned char[size == 0 ? 1 : size]);
      if (size == 0 || !GetTokenInformation(token, TokenUser, user_.get(), size, &size))
        user_.reset();
      CloseHandle(token);
    }
  }

  bool Trusted(PSID sid) const {
    if (sid == nullptr || !IsValidSid(sid)) return false;
    for (const LocalBlock& known : sids_) {
      if (EqualSid(sid, known.get())) return true;
    }
    return user_ != nullptr && EqualSid(sid, reinterpret_cast<TOKEN_USER*>(user_.get())->User.Sid);
  }

 private:
  std::vector<LocalBlock> sids_;
  std::unique_ptr<unsigned char[]> user_;
};

// The object itself, never what a link or junction leads to.
HANDLE OpenForSecurity(const std::wstring& path) {
  return CreateFileW(path.c_str(), READ_CONTROL,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool IsReparsePoint(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// True when only trusted accounts may do `rights` to the object at path.
bool OnlyTrustedMayAt(const std::wstring& path, uint32_t rights, const TrustedAccounts& accounts) {
  const HANDLE handle = OpenForSecurity(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = GetSecurityInfo(handle, SE_FILE_OBJECT,
                                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                      &owner, nullptr, &dacl, nullptr, &descriptor);
  CloseHandle(handle);
  if (error != ERROR_SUCCESS) return false;
  const LocalBlock hold(descriptor);
  GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                          FILE_ALL_ACCESS};
  std::vector<AccessEntry> entries;
  if (dacl != nullptr) {
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* raw = nullptr;
      if (!GetAce(dacl, i, &raw)) return false;
      const auto* header = static_cast<const ACE_HEADER*>(raw);
      AccessEntry entry;
      entry.inherit_only = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
      switch (header->AceType) {
        case ACCESS_ALLOWED_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
          // Both begin as ACCESS_ALLOWED_ACE does.
          const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
          DWORD mask = ace->Mask;
          MapGenericMask(&mask, &mapping);
          entry.mask = mask;
          entry.trusted = accounts.Trusted(const_cast<DWORD*>(&ace->SidStart));
          break;
        }
        case ACCESS_DENIED_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_ACE_TYPE:
        case ACCESS_DENIED_OBJECT_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
          entry.allows = false;
          break;
        default:
          // Object entries and kinds unknown here.
          entry.understood = false;
          break;
      }
      entries.push_back(entry);
    }
  }
  return OnlyTrustedMay(accounts.Trusted(owner), dacl != nullptr, entries, rights);
}

std::wstring FullPath(const std::string& folder) {
  const std::wstring wide = Widen(folder.empty() ? "." : folder);
  const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return L"";
  std::wstring full(n, L'\0');
  const DWORD got = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (got == 0 || got >= n) return L"";
  full.resize(got);
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  return full;
}

// The root of the full path ("C:\", "\\server\share\") and the folders
// below it, down to the folder itself.
bool SplitPath(const std::wstring& full, std::wstring& root, std::vector<std::wstring>& below) {
  size_t start;
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') {
    start = 3;
  } else if (full.rfind(L"\\\\", 0) == 0 && full.rfind(L"\\\\?\\", 0) != 0 &&
             full.rfind(L"\\\\.\\", 0) != 0) {
    const size_t server_end = full.find(L'\\', 2);
    if (server_end == std::wstring::npos) return false;
    const size_t share_end = full.find(L'\\', server_end + 1);
    start = share_end == std::wstring::npos ? full.size() : share_end + 1;
  } else {
    return false;
  }
  root = full.substr(0, start);
  if (root.back() != L'\\') root.push_back(L'\\');
  below.clear();
  for (size_t at = start; at < full.size();) {
    size_t end = full.find(L'\\', at);
    if (end == std::wstring::npos) end = full.size();
    if (end > at) below.push_back(full.substr(0, end));
    at = end + 1;
  }
  return true;
}

class Win32Trust final : public DataTrust {
 public:
  bool Elevated() const override {
    // An administrator's token without elevation holds the group for denial
    // only, and the check says no; with elevation, or without UAC, yes.
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0,
                                  0, 0, 0, 0, 0, &administrators)) {
      // Unknown: the careful answer.
      return true;
    }
    BOOL member = FALSE;
    const BOOL asked = CheckTokenMembership(nullptr, administrators, &member);
    FreeSid(administrators);
    return !asked || member != FALSE;
  }

  bool OnProtectedMedia(const std::string& folder) const override {
    std::wstring root;
    std::vector<std::wstring> below;
    if (!SplitPath(FullPath(folder), root, below)) return false;
    // A junction or link on a fixed drive could lead to a stick that anyone
    // may have filled.
    for (const std::wstring& path : below) {
      if (IsReparsePoint(path)) return false;
    }
    const UINT type = GetDriveTypeW(root.c_str());
    if (type == DRIVE_CDROM || type == DRIVE_REMOVABLE) return true;
    DWORD flags = 0;
    return GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
           (flags & FILE_READ_ONLY_VOLUME) != 0;
  }

  bool AdministratorsOnly(const std::string& folder,
                          const std::vector<std::string>& files) const override {
    const std::wstring full = FullPath(folder);
    std::wstring root;
    std::vector<std::wstring> below;
    if (!SplitPath(full, root, below)) return false;
    const TrustedAccounts accounts;
    // The folders from the root down: none may be a link or junction (what
    // it leads to has folders above it that are not looked at), none may be
    // moved or replaced by others, and the data set's own takes no new files.
    if (!OnlyTrustedMayAt(root, below.empty() ? kFolderRights : kAncestorRights, accounts))
      return false;
    for (size_t i = 0; i < below.size(); ++i) {
      if (IsReparsePoint(below[i])) return false;
      const bool own = i + 1 == below.size();
      if (!OnlyTrustedMayAt(below[i], own ? kFolderRights : kAncestorRights, accounts))
        return false;
    }
    const std::wstring prefix = below.empty() ? root : below.back() + L"\\";
    for (const std::string& name : files) {
      const std::wstring path = prefix + Widen(name);
      const DWORD attributes = GetFileAttributesW(path.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) continue;
        return false;
      }
      if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return false;
      if (!OnlyTrustedMayAt(path, kFileRights, accounts)) return false;
    }
    return true;
  }
};

}  // namespace

const DataTrust& SystemDataTrust() {
  static const Win32Trust trust;
  return trust;
}

}  // namespace platform
