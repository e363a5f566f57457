// Worker threads: a bounded queue, and for independent jobs whose results
// must come out in the order the jobs went in, a ring of slots, a bounded queue of the slots
// waiting for a worker, and one owner of every slot at any time.
//
//   owner thread: Next() -> fill the slot -> Submit() ... Oldest() -> use -> Release()
//   workers:      take a submitted slot, run work(slot, worker) on it, mark it done
//
// A slot belongs to the owner from Next() to Submit() and from Oldest() to
// Release(), to one worker in between. At most Slots() jobs are in flight, so
// memory stays flat however many jobs pass. An owner that would wait in
// Oldest() takes a waiting job itself instead, so it can count as one of the
// threads that do the work.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace threads {

// A queue of at most `capacity` items; Pop waits for an item, Push for room.
// Close wakes everyone: Push then refuses, Pop drains what is left.
template <class T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}

  bool Push(T item) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return closed_ || items_.size() < capacity_; });
    if (closed_) return false;
    items_.push_back(std::move(item));
    ready_.notify_one();
    return true;
  }

  bool Pop(T& item) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (items_.empty()) return false;
    item = std::move(items_.front());
    items_.pop_front();
    room_.notify_one();
    return true;
  }

  // Takes an item when one is there, without waiting.
  bool TryPop(T& item) {
    const std::lock_guard lock(mutex_);
    if (items_.empty()) return false;
    item = std::move(items_.front());
    items_.pop_front();
    room_.notify_one();
    return true;
  }

  void Close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_all();
    room_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<T> items_;
  std::size_t capacity_;
  bool closed_ = false;
};

// Cores of the machine, at least 1.
inline unsigned HardwareThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

template <class Slot>
class OrderedWorkers {
 public:
  // work runs on worker `worker` (0..workers-1, and `workers` when the owner
  // runs it), so per-worker state can be kept in an array of workers + 1. An
  // exception it raises is kept and raised again by Oldest() for that slot.
  OrderedWorkers(unsigned workers, std::size_t slots,
                 std::function<void(Slot& slot, unsigned worker)> work)
      : work_(std::move(work)), slots_(slots), state_(slots), errors_(slots), queue_(slots) {
    threads_.reserve(workers);
    // Where the system gives fewer threads than asked (a process limit, say),
    // the work goes on with those it gave: the owner runs every job no
    // worker takes, so none at all still does the work.
    try {
      for (unsigned w = 0; w < workers; ++w) threads_.emplace_back([this, w] { Run(w); });
    } catch (const std::system_error&) {
    }
  }

  ~OrderedWorkers() {
    queue_.Close();
    for (auto& thread : threads_) thread.join();
  }

  OrderedWorkers(const OrderedWorkers&) = delete;
  OrderedWorkers& operator=(const OrderedWorkers&) = delete;

  std::size_t Slots() const { return slots_.size(); }
  std::size_t InFlight() const { return next_ - oldest_; }

  // The slot for the next job. Only when InFlight() < Slots().
  Slot& Next() { return slots_[next_ % slots_.size()]; }

  // Hands the slot from Next() to the workers.
  void Submit() {
    const std::size_t index = next_ % slots_.size();
    {
      const std::lock_guard lock(mutex_);
      state_[index] = kQueued;
      errors_[index] = nullptr;
    }
    ++next_;
    queue_.Push(index);
  }

  // Waits until the oldest job in flight is done and returns its slot,
  // running jobs that no worker has taken yet meanwhile. Only when
  // InFlight() > 0.
  Slot& Oldest() {
    const std::size_t index = oldest_ % slots_.size();
    for (;;) {
      {
        const std::lock_guard lock(mutex_);
        if (state_[index] == kDone) break;
      }
      std::size_t waiting = 0;
      if (!queue_.TryPop(waiting)) break;
      RunJob(waiting, static_cast<unsigned>(threads_.size()));
    }
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return state_[index] == kDone; });
    if (errors_[index]) std::rethrow_exception(errors_[index]);
    return slots_[index];
  }

  // True when the oldest job in flight is done, so Oldest() would not wait.
  // Only when InFlight() > 0.
  bool OldestDone() {
    const std::lock_guard lock(mutex_);
    return state_[oldest_ % slots_.size()] == kDone;
  }

  // Frees the slot from Oldest() for a later job.
  void Release() {
    {
      const std::lock_guard lock(mutex_);
      state_[oldest_ % slots_.size()] = kFree;
    }
    ++oldest_;
  }

 private:
  enum State { kFree, kQueued, kDone };

  void Run(unsigned worker) {
    std::size_t index = 0;
    while (queue_.Pop(index)) RunJob(index, worker);
  }

  void RunJob(std::size_t index, unsigned worker) {
    std::exception_ptr error;
    try {
      work_(slots_[index], worker);
    } catch (...) {
      error = std::current_exception();
    }
    const std::lock_guard lock(mutex_);
    state_[index] = kDone;
    errors_[index] = error;
    done_.notify_all();
  }

  std::function<void(Slot&, unsigned)> work_;
  std::vector<Slot> slots_;
  std::vector<State> state_;
  std::vector<std::exception_ptr> errors_;
  std::mutex mutex_;
  std::condition_variable done_;
  BoundedQueue<std::size_t> queue_;
  std::vector<std::thread> threads_;
  // Sequence numbers of the owner thread alone.
  std::size_t next_ = 0;
  std::size_t oldest_ = 0;
};

}  // namespace threads
