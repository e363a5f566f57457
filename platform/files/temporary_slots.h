// The table behind the temporary-file registry of signals.h, shared by the
// POSIX and Win32 sides. A fixed array of slots, each a path and a state
// word, so a sweep needs no allocation and no lock: it may run in a signal
// handler or, on Windows, on the console control thread while the program
// goes on. A sweep takes each slot for good: a slot it is reading cannot be
// freed and refilled under it, and once it has begun nothing new gets in.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>

namespace platform::detail {

// Test hook: called at the points where a sweep racing the program does harm.
inline std::atomic<void (*)(const char*)> temporary_hook{nullptr};

// Set once a sweep has begun (there is one table in a program).
inline std::atomic<bool> temporaries_swept{false};

// Creations of registered files under way (see Creation).
inline std::atomic<int> creations_in_flight{0};

inline void CallTemporaryHook(const char* where) {
  if (void (*hook)(const char*) = temporary_hook.load()) hook(where);
}

// A tool codes up to 64 files at once, each with one output or spool, and
// may spool standard input and output besides; Setup holds one output.
inline constexpr int kTemporarySlots = 72;

template <typename Char, size_t kPathMax, int kSlots = kTemporarySlots>
class TemporarySlots {
 public:
  static_assert(std::atomic<int>::is_always_lock_free, "a sweep needs lock-free atomics");

  // False when the path is too long, every slot is taken or a sweep has begun.
  bool Register(const Char* path, size_t length) {
    if (length >= kPathMax || temporaries_swept.load()) return false;
    for (Slot& slot : slots_) {
      int expected = kFree;
      if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
      std::memcpy(slot.path, path, (length + 1) * sizeof(Char));
      CallTemporaryHook("registering");
      // A sweep that came by meanwhile has closed the slot.
      expected = kFilling;
      return slot.state.compare_exchange_strong(expected, kInUse);
    }
    return false;
  }

  // Slots being swept stay with the sweep.
  void Unregister(const Char* path) {
    for (Slot& slot : slots_) {
      if (slot.state.load() != kInUse || !Equal(slot.path, path)) continue;
      int expected = kInUse;
      if (slot.state.compare_exchange_strong(expected, kFree)) return;
    }
  }

  // Removes every registered file and closes every slot for good. A file
  // whose creation is under way on another thread is waited for (pause()
  // between looks), so that it cannot appear once the sweep has passed.
  template <typename Remove, typename Pause>
  void Sweep(Remove remove, Pause pause) {
    temporaries_swept.store(true);
    while (creations_in_flight.load() != 0) pause();
    for (Slot& slot : slots_) {
      for (;;) {
        int state = slot.state.load();
        if (state == kInUse) {
          if (!slot.state.compare_exchange_strong(state, kSweeping)) continue;
          CallTemporaryHook("sweeping");
          remove(slot.path);
          slot.state.store(kClosed);
        } else if (state == kFree || state == kFilling) {
          if (!slot.state.compare_exchange_strong(state, kClosed)) continue;
        }
        break;
      }
    }
  }

  // For tests that sweep more than once in one process.
  void Reopen() {
    for (Slot& slot : slots_) slot.state.store(kFree);
    temporaries_swept.store(false);
  }

 private:
  enum State : int { kFree, kFilling, kInUse, kSweeping, kClosed };
  struct Slot {
    std::atomic<int> state{kFree};
    Char path[kPathMax];
  };

  static bool Equal(const Char* a, const Char* b) {
    for (; *a == *b; ++a, ++b) {
      if (*a == Char()) return true;
    }
    return false;
  }

  Slot slots_[kSlots];
};

// The span in which a thread registers a file, creates it or gives it a
// name: a sweep that begins meanwhile waits until it ends. The thread must
// hold its signals off for the span, or a handler run on it would wait for
// itself. Once a sweep has begun, no span is admitted.
class Creation {
 public:
  Creation() {
    creations_in_flight.fetch_add(1);
    admitted_ = !temporaries_swept.load();
  }
  ~Creation() { creations_in_flight.fetch_sub(1); }
  Creation(const Creation&) = delete;
  Creation& operator=(const Creation&) = delete;
  bool Admitted() const { return admitted_; }

 private:
  bool admitted_;
};

}  // namespace platform::detail
