/*
 * Splits the process's UTF-16 command line and converts each argument to UTF-8, falling back to
 * argv's unconverted bytes if the split fails.
 */
#include <windows.h>

#include "platform/rtl/arguments.h"
// windows.h first
#include <shellapi.h>

#include "platform/windows/unicode_win32.h"

namespace platform {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(win32::Narrow(wide[i]));
  // The pointers and their strings share one block, so one call frees both, after the copying.
  LocalFree(wide);
  return args;
}

}  // namespace platform
