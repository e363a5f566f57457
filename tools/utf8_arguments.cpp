/*
 * Returns the arguments as UTF-8, taken on Windows from the wide command line, with argv as the
 * fallback if splitting that fails.
 */
#include "tools/utf8_arguments.h"

#ifdef _WIN32
#include <windows.h>
// windows.h first
#include <shellapi.h>
#endif

namespace tool {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) {
      const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
      // The count includes the terminating null: "ab" gives 3, so the string gets 2 characters.
      std::string arg(bytes > 1 ? static_cast<std::size_t>(bytes - 1) : 0, '\0');
      if (bytes > 1) {
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), bytes, nullptr, nullptr);
      }
      args.push_back(std::move(arg));
    }
    LocalFree(wide);
    return args;
  }
#endif
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace tool
