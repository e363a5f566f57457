// The handlers delete the registered files with unlink(), which is
// async-signal-safe, then let the signal end the process.
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/signals.h"
#include "platform/files/temporary_slots.h"

namespace platform {

namespace {

detail::TemporarySlots<char, PATH_MAX> slots;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void Sweep() {
  slots.Sweep([](const char* path) { ::unlink(path); });
}

void OnSignal(int signal_number) {
  const int saved_errno = errno;
  Sweep();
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

bool RegisterTemporary(const char* path) { return slots.Register(path, std::strlen(path)); }

void UnregisterTemporary(const char* path) { slots.Unregister(path); }

void RemoveTemporariesNow() { Sweep(); }

void fault::ReopenTemporaries() { slots.Reopen(); }

}  // namespace platform
