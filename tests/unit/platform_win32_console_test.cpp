// The tools' text on a real Windows console: UTF-8 inside, UTF-16 to the
// console, so a Korean file name shows right whatever the console's code page.
#include <gtest/gtest.h>
#include <windows.h>

#include <iostream>
#include <string>

#include "platform/files/streams.h"

namespace {

// The text of the console row the cursor is on, up to the cursor.
std::wstring ConsoleLine(HANDLE console, SHORT row) {
  wchar_t text[80];
  DWORD n = 0;
  ReadConsoleOutputCharacterW(console, text, 80, COORD{0, row}, &n);
  std::wstring line(text, n);
  while (!line.empty() && line.back() == L' ') line.pop_back();
  return line;
}

TEST(Win32ConsoleTest, KoreanNamesShowInAnyCodePage) {
  const HANDLE saved_error = GetStdHandle(STD_ERROR_HANDLE);
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  const HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(console, INVALID_HANDLE_VALUE);
  std::streambuf* const saved_buffer = std::cerr.rdbuf();
  for (const UINT code_page : {437u, 949u}) {
    SCOPED_TRACE(code_page);
    SetConsoleOutputCP(code_page);
    SetStdHandle(STD_ERROR_HANDLE, console);
    platform::UnicodeStandardStreams();
    CONSOLE_SCREEN_BUFFER_INFO before;
    ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &before));
    // Written in pieces that cut a character in two.
    const std::string text =
        "lzrw1: \xEC\x84\xA4\xEC\xB9\x98 \xEB\x8D\xB0\xEC\x9D\xB4\xED\x84\xB0.lzh";
    std::cerr << text.substr(0, 9) << std::flush << text.substr(9) << '\n';
    EXPECT_EQ(ConsoleLine(console, before.dwCursorPosition.Y), L"lzrw1: 설치 데이터.lzh");
    std::cerr.rdbuf(saved_buffer);
  }
  SetStdHandle(STD_ERROR_HANDLE, saved_error);
  CloseHandle(console);
  FreeConsole();
}

}  // namespace
