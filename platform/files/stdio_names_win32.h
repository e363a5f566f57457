// The names under which the file layer opens the standard handles on Windows.
#pragma once

namespace platform::win32 {
inline constexpr char kStandardInputName[] = "<stdin>";
inline constexpr char kStandardOutputName[] = "<stdout>";
}  // namespace platform::win32
