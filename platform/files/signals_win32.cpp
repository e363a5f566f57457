// Windows runs the console control handler on a thread of its own, so the
// sweep reads the slots while the program goes on: see temporary_slots.h.
#include <windows.h>

#include "platform/files/signals.h"
#include "platform/files/temporary_slots.h"
#include "platform/windows/unicode_win32.h"

namespace platform {

namespace {

detail::TemporarySlots<wchar_t, 32768> slots;

void Sweep() {
  slots.Sweep([](const wchar_t* path) { DeleteFileW(path); }, [] { Sleep(1); });
}

BOOL WINAPI OnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      Sweep();
      break;
    default:
      break;
  }
  // Not handled: the next handler, in the end the system's, ends the program.
  return FALSE;
}

}  // namespace

void RemoveTemporariesOnSignals() {
  // A process started with Ctrl-C ignored keeps ignoring it: the system's
  // flag is inherited and separate from the handler list.
  SetConsoleCtrlHandler(OnControl, TRUE);
}

bool RegisterTemporary(const char* path) {
  const std::wstring wide = win32::Widen(path);
  return slots.Register(wide.c_str(), wide.size());
}

void UnregisterTemporary(const char* path) { slots.Unregister(win32::Widen(path).c_str()); }

void RemoveTemporariesNow() { Sweep(); }

void fault::ReopenTemporaries() { slots.Reopen(); }

SignalsHeld::SignalsHeld() {}
SignalsHeld::~SignalsHeld() {}

}  // namespace platform
