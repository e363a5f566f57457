// The registry is a fixed table of slots, each a path and a state word, as on
// Linux. Windows runs the console control handler on a thread of its own, so
// the slots are read there while the program goes on; a slot is filled before
// it is marked and unmarked before it is reused.
#include <windows.h>

#include <atomic>
#include <cstring>

#include "platform/files/signals.h"
#include "platform/windows/unicode_win32.h"

namespace platform {

namespace {

constexpr int kSlots = 16;
constexpr size_t kMaxPath = 32768;

enum SlotState : int { kFree = 0, kFilling = 1, kInUse = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  wchar_t path[kMaxPath];
};

Slot slots[kSlots];

BOOL WINAPI OnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      for (Slot& slot : slots) {
        if (slot.state.load(std::memory_order_acquire) == kInUse) DeleteFileW(slot.path);
      }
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
  if (wide.size() >= kMaxPath) return false;
  for (Slot& slot : slots) {
    int expected = kFree;
    if (!slot.state.compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel)) {
      continue;
    }
    std::memcpy(slot.path, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    slot.state.store(kInUse, std::memory_order_release);
    return true;
  }
  return false;
}

void UnregisterTemporary(const char* path) {
  const std::wstring wide = win32::Widen(path);
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) != kInUse) continue;
    if (wide != slot.path) continue;
    int expected = kInUse;
    if (slot.state.compare_exchange_strong(expected, kFree, std::memory_order_acq_rel)) return;
  }
}

SignalsHeld::SignalsHeld() {}
SignalsHeld::~SignalsHeld() {}

}  // namespace platform
