// The registry is a fixed table of slots, each a path and a state word. The
// handler only reads slots marked in use and calls unlink(), which is
// async-signal-safe; a slot is filled before it is marked and unmarked before
// it is reused, so the handler never sees a half-written path.
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/files/signals.h"

namespace platform {

namespace {

// A tool holds one output and one spool at a time; Setup one output.
constexpr int kSlots = 16;

enum SlotState : int { kFree = 0, kFilling = 1, kInUse = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};

Slot slots[kSlots];

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free atomics");

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

void OnSignal(int signal_number) {
  const int saved_errno = errno;
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) == kInUse) ::unlink(slot.path);
  }
  errno = saved_errno;
  // SA_RESETHAND has restored the default action and SA_NODEFER leaves the
  // signal unblocked, so this ends the process with that signal.
  ::raise(signal_number);
}

}  // namespace

void RemoveTemporariesOnSignals() {
  for (const int signal_number : kSignals) {
    struct sigaction old_action;
    if (::sigaction(signal_number, nullptr, &old_action) == 0 && old_action.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    ::sigaction(signal_number, &action, nullptr);
  }
}

bool RegisterTemporary(const char* path) {
  const size_t length = std::strlen(path);
  if (length >= PATH_MAX) return false;
  for (Slot& slot : slots) {
    int expected = kFree;
    if (!slot.state.compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel)) {
      continue;
    }
    std::memcpy(slot.path, path, length + 1);
    slot.state.store(kInUse, std::memory_order_release);
    return true;
  }
  return false;
}

void UnregisterTemporary(const char* path) {
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) != kInUse) continue;
    if (std::strcmp(slot.path, path) != 0) continue;
    int expected = kInUse;
    if (slot.state.compare_exchange_strong(expected, kFree, std::memory_order_acq_rel)) return;
  }
}

SignalsHeld::SignalsHeld() {
  static_assert(sizeof(sigset_t) <= sizeof saved_, "room for the saved mask");
  sigset_t all;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, reinterpret_cast<sigset_t*>(saved_));
}

SignalsHeld::~SignalsHeld() {
  ::pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr);
}

}  // namespace platform
