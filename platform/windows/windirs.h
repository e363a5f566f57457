// The Windows and system directories, where Wine keeps them for the user.
#pragma once

#include <optional>
#include <string>

namespace platform {

// "$WINEPREFIX/drive_c/windows", with WINEPREFIX defaulting to "~/.wine" (a
// relative WINEPREFIX is taken from the current directory). A native path
// without trailing separator, of any length. Empty when the folder does not
// exist: the query fails rather than hand back a place that is not there.
// Never creates anything.
std::optional<std::string> WindowsDirectory();

// The "system32" folder of WindowsDirectory(), under the same rules.
std::optional<std::string> SystemDirectory();

// The folder for the user's temporary files: $TMPDIR, or /tmp, on Linux;
// GetTempPath on Windows. Without trailing separator; empty when it does not
// exist.
std::optional<std::string> TemporaryDirectory();

// The Wine prefix those folders and the drives ($WINEPREFIX/dosdevices) come
// from: $WINEPREFIX made absolute, or "~/.wine"; empty when neither can be
// told. Whether it exists is not looked at. Linux side only.
std::optional<std::string> WinePrefix();

}  // namespace platform
