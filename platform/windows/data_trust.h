// Whether a folder that holds a data set can be trusted by a program running
// with administrator rights: nobody without those rights may have placed or
// changed what lies there. The system's answers come through DataTrust, so
// that the decision can be tried with answers of one's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class DataTrust {
 public:
  virtual ~DataTrust() = default;
  // The program runs with administrator rights (an elevated token, or an
  // administrator's token where the system has no elevation).
  virtual bool Elevated() const = 0;
  // The folder lies on read-only or removable media (an install CD), reached
  // without any link or junction on the way.
  virtual bool OnProtectedMedia(const std::string& folder) const = 0;
  // Neither the folder, nor a folder above it, nor any of files (names in
  // the folder; missing ones are skipped) lets anyone but administrators,
  // the system and the user running the program change, replace or add what
  // the folder holds.
  virtual bool AdministratorsOnly(const std::string& folder,
                                  const std::vector<std::string>& files) const = 0;
};

// The running system's answers. On Linux the program never counts as
// elevated: it writes a Wine folder that its user owns, with that user's
// rights.
const DataTrust& SystemDataTrust();

// One entry of an object's access list, as far as the decision needs it.
struct AccessEntry {
  bool allows = true;         // an allow entry; deny entries only take rights away
  bool inherit_only = false;  // applies only to what is created inside
  bool understood = true;     // a kind of entry whose rights could not be read
  uint32_t mask = 0;          // the rights, generic ones already mapped
  bool trusted = false;       // the entry's account is one that may write
};

// What an object's owner and access list let others do: true when the
// owner is trusted and no entry that applies to the object gives an account
// that is not trusted any of `rights`. A missing access list (everyone may
// do everything) and an entry that cannot be read count against it.
bool OnlyTrustedMay(bool owner_trusted, bool has_access_list,
                    const std::vector<AccessEntry>& entries, uint32_t rights);

// The rights that let an account change what a place holds, by kind of
// object (Win32 values, the same on every system).
inline constexpr uint32_t kRightDelete = 0x00010000;      // DELETE (rename too)
inline constexpr uint32_t kRightWriteDac = 0x00040000;    // WRITE_DAC
inline constexpr uint32_t kRightWriteOwner = 0x00080000;  // WRITE_OWNER
inline constexpr uint32_t kRightWriteData = 0x0002;       // FILE_WRITE_DATA, FILE_ADD_FILE
inline constexpr uint32_t kRightAppendData = 0x0004;      // FILE_APPEND_DATA, FILE_ADD_SUBDIRECTORY
inline constexpr uint32_t kRightDeleteChild = 0x0040;     // FILE_DELETE_CHILD
// A folder above: whoever may delete or rename it, or an entry in it, or
// rewrite its access list, can put another folder in the data set's place.
inline constexpr uint32_t kAncestorRights =
    kRightDelete | kRightWriteDac | kRightWriteOwner | kRightDeleteChild;
// The data set's folder: adding a file (a missing data file) counts too.
inline constexpr uint32_t kFolderRights = kAncestorRights | kRightWriteData | kRightAppendData;
// A data file: its bytes, its name and its access list.
inline constexpr uint32_t kFileRights =
    kRightDelete | kRightWriteDac | kRightWriteOwner | kRightWriteData | kRightAppendData;

}  // namespace platform
