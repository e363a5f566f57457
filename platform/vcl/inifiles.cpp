/*
 * Writes INI values, mapping the stored path at each write so the rules then in force apply, while
 * the error shows the path as given.
 */
#include "platform/vcl/inifiles.h"

#include "platform/windows/paths.h"
#include "platform/windows/profile.h"

namespace vcl {

void TIniFile::WriteString(const std::string& section, const std::string& ident,
                           const std::string& value) {
  if (!platform::WritePrivateProfileString(section, ident, value,
                                           platform::NativePath(file_name_))) {
    throw EIniFileException("Unable to write to " + file_name_);
  }
}

}  // namespace vcl
