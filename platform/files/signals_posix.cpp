// The handlers delete the registered files with unlink(), which is
// async-signal-safe, then let the signal end the process. A signal may come
// on any thread, and several at once (each writer that meets a file-size
// limit gets its own SIGXFSZ): the first sweeps, the others wait for it, and
// only then does any of them end the process.
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/files/signals.h"
#include "platform/files/temporary_slots.h"

namespace platform {

namespace {

detail::TemporarySlots<char, PATH_MAX> slots;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

enum SweepState : int { kNotBegun, kSweeping, kSwept };
std::atomic<int> sweep_state{kNotBegun};

void Pause() {
  const struct timespec moment = {0, 200 * 1000};
  ::nanosleep(&moment, nullptr);
}

// Sweeps once; a caller that comes while another sweeps waits for the end.
void Sweep() {
  int state = kNotBegun;
  if (sweep_state.compare_exchange_strong(state, kSweeping)) {
    slots.Sweep([](const char* path) { ::unlink(path); }, Pause);
    sweep_state.store(kSwept);
    return;
  }
  while (sweep_state.load() != kSwept) Pause();
}

void OnSignal(int signal_number) {
  const int saved_errno = errno;
  // Every handled signal is held off this thread while the handler runs
  // (sa_mask), so the sweep cannot be cut short from here.
  Sweep();
  errno = saved_errno;
  // The default action, then the signal let through: it ends the process
  // as it would have without a handler.
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
  ::raise(signal_number);
  sigset_t own;
  ::sigemptyset(&own);
  ::sigaddset(&own, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &own, nullptr);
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
    for (const int held : kSignals) ::sigaddset(&action.sa_mask, held);
    // The handler stays: a second signal during the sweep (another thread's
    // SIGXFSZ) must wait for it, not end the process in its middle.
    action.sa_flags = 0;
    ::sigaction(signal_number, &action, nullptr);
  }
}

bool RegisterTemporary(const char* path) { return slots.Register(path, std::strlen(path)); }

void UnregisterTemporary(const char* path) { slots.Unregister(path); }

void RemoveTemporariesNow() { Sweep(); }

void fault::ReopenTemporaries() {
  slots.Reopen();
  sweep_state.store(kNotBegun);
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
