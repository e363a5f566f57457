#include "codec/lzh_parallel.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "lzh/match_finder.h"

namespace lzrw1 {
namespace {

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

// Unwinds a finder whose job was called off or whose operation is ending.
struct CalledOff {};
// Unwinds a finder that asked for a byte a failed read should have brought.
struct InputFailed {};

struct Job {
  Job(const LzhFinderLayout& layout, int64_t segment_start)
      : segment(segment_start),
        start(segment_start == 0 ? 0 : segment_start - layout.warm_up),
        check_every(layout.check_every) {}
  int64_t segment;  // the offset from which its tokens may become the stream's
  int64_t start;    // where its finder starts: cold before the segment, or at 0
  int64_t check_every;
  // Sealed chunks of packed tokens not yet taken by the coder, with the
  // token byte where each begins. Tokens are kept from the first checkpoint on.
  std::deque<std::pair<int64_t, std::vector<uint8_t>>> chunks;
  std::size_t waiting = 0;  // bytes in chunks
  int64_t valid_from = -1;  // token byte from which its tokens are the stream's
  int64_t valid_to = kNever;
  bool finished = false;  // no more chunks will come
  bool called_off = false;
  // Its state at the first token boundary at or after each checkpoint
  // segment + i * check_every, and the token byte there. Snapshot i is
  // written before snapshots_taken passes i and never again; the leading
  // finder reads it only after that.
  std::unique_ptr<lzh::FinderSnapshot> snapshots[kMostChecks];
  int64_t snapshot_tokens[kMostChecks] = {};
  unsigned snapshots_taken = 0;
  bool Leading() const { return valid_from >= 0; }
  int64_t Checkpoint(unsigned i) const { return segment + check_every * i; }
};

class TwoFinders {
 public:
  TwoFinders(const std::function<int32_t(uint8_t*, int32_t)>& read,
             const std::function<void(const uint8_t*, std::size_t)>& code,
             const LzhFinderLayout& layout)
      : read_(read),
        code_(code),
        layout_(layout),
        mask_(layout.window - 1),
        most_spare_(layout.most_waiting_tokens / layout.token_chunk + 4),
        window_(new uint8_t[static_cast<std::size_t>(layout.window)]),
        stage_(new uint8_t[static_cast<std::size_t>(layout.read_chunk)]) {}

  LzhFinderResult Run() {
    auto first = std::make_shared<Job>(layout_, 0);
    first->valid_from = 0;
    jobs_.push_back(first);
    {
      struct Stop {
        TwoFinders& self;
        ~Stop() {
          {
            const std::lock_guard lock(self.mutex_);
            self.ending_ = true;
          }
          self.changed_.notify_all();
          for (auto& thread : self.threads_) thread.join();
        }
      } stop{*this};
      threads_.emplace_back([this, first] { Work(0, first); });
      threads_.emplace_back([this] { Work(1, nullptr); });
      Drive();
    }
    if (failure_) std::rethrow_exception(failure_);
    result_.bytes_read = read_end_;
    result_.read_failed = read_failed_;
    return result_;
  }

 private:
  // The calling thread: reads the input as the window has room and codes
  // the leading job's tokens as they come, until the last job is done.
  void Drive() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (failure_) return;
      const int64_t room = Needed() + layout_.window - read_end_;
      if (!input_ended_ && room > 0) {
        // Whole reads go to the stage, and from there into the window as it
        // has room.
        if (staged_ == stage_used_) {
          lock.unlock();
          const int32_t got = read_(stage_.get(), layout_.read_chunk);
          lock.lock();
          if (got <= 0) {
            input_ended_ = true;
            read_failed_ = got < 0;
            changed_.notify_all();
            continue;
          }
          staged_ = got;
          stage_used_ = 0;
        }
        const int64_t at = read_end_;
        const auto count = static_cast<int32_t>(
            std::min<int64_t>({staged_ - stage_used_, room, layout_.window - (at & mask_)}));
        // Finders read only below read_end_, and room keeps what they need.
        lock.unlock();
        std::memcpy(window_.get() + (at & mask_), stage_.get() + stage_used_,
                    static_cast<std::size_t>(count));
        lock.lock();
        stage_used_ += count;
        read_end_ += count;
        changed_.notify_all();
        continue;
      }
      Job& head = *jobs_.front();
      if (!head.chunks.empty()) {
        auto [begin, bytes] = std::move(head.chunks.front());
        head.chunks.pop_front();
        head.waiting -= bytes.size();
        const int64_t from = head.valid_from;
        const int64_t to = head.valid_to;
        changed_.notify_all();
        lock.unlock();
        // Only the part of the chunk that is the stream's.
        const int64_t end = begin + static_cast<int64_t>(bytes.size());
        const int64_t lo = std::max(begin, from);
        const int64_t hi = std::min(end, to);
        if (lo < hi) code_(bytes.data() + (lo - begin), static_cast<std::size_t>(hi - lo));
        lock.lock();
        // Chunks go round, so the heaps of the threads do not each keep as
        // many as were ever waiting.
        if (spare_.size() < most_spare_) spare_.push_back(std::move(bytes));
        continue;
      }
      if (head.finished) {
        const bool handed_over = head.valid_to != kNever;
        jobs_.pop_front();
        if (!handed_over) {
          // It ran to the end of the input: the stream is complete.
          while (!jobs_.empty()) CallOff(*jobs_.front());
          return;
        }
        continue;
      }
      changed_.wait(lock);
    }
  }

  // The lowest input offset a finder may still read; the window keeps it.
  int64_t Needed() const { return std::min({needed_[0], needed_[1], read_end_}); }

  void Work(unsigned worker, std::shared_ptr<Job> job) {
    try {
      lzh::LzhState state;
      state.AllocTables();
      for (;;) {
        if (!job) {
          job = Claim(worker);
          if (!job) return;
        }
        try {
          RunJob(worker, state, *job);
        } catch (const CalledOff&) {
        }
        {
          // Its need stays until the next job is claimed, so that the window
          // keeps the start of that job.
          const std::lock_guard lock(mutex_);
          job->finished = true;
        }
        changed_.notify_all();
        job.reset();
      }
    } catch (...) {
      {
        const std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
        needed_[worker] = kNever;
      }
      changed_.notify_all();
    }
  }

  // The next segment for a cold start; none once the input is known to end
  // before it or the operation ends.
  std::shared_ptr<Job> Claim(unsigned worker) {
    std::unique_lock lock(mutex_);
    for (;;) {
      const int64_t segment = layout_.segment * next_segment_;
      if (ending_ || failure_ || (input_ended_ && segment + layout_.check_every >= read_end_)) {
        needed_[worker] = kNever;
        changed_.notify_all();
        return nullptr;
      }
      ++next_segment_;
      auto job = std::make_shared<Job>(layout_, segment);
      // Its start must still be in the window (the leading finder may have
      // gone past it after a failed hand-over).
      if (job->start < read_end_ - layout_.window) continue;
      needed_[worker] = job->start;
      jobs_.push_back(job);
      return job;
    }
  }

  // Waits, without the lock, for the window to hold offset `at`; returns
  // the end of what may be read from there without asking again, or `at`
  // when the input ends there.
  int64_t Fetch(unsigned worker, const Job& job, int64_t at) {
    std::unique_lock lock(mutex_);
    needed_[worker] = at;
    changed_.notify_all();
    changed_.wait(lock, [&] {
      return ending_ || failure_ || job.called_off || read_end_ > at || input_ended_;
    });
    if (ending_ || failure_ || job.called_off) throw CalledOff{};
    if (read_end_ <= at && read_failed_) throw InputFailed{};
    return std::min(read_end_, at + layout_.fetch_span);
  }

  void RunJob(unsigned worker, lzh::LzhState& state, Job& job) {
    lzh::TreeInit(state);
    state.ResetRing();
    int64_t next = job.start;
    int64_t limit = next;
    const uint8_t* const window = window_.get();
    const auto fetch = [&](uint8_t& byte) {
      if (next == limit) [[unlikely]] {
        limit = Fetch(worker, job, next);
        if (next == limit) return false;
      }
      byte = window[next & mask_];
      ++next;
      return true;
    };
    // Packed tokens, from the first checkpoint on.
    bool keeping = false;
    int64_t sealed = 0;  // token bytes in sealed chunks
    std::vector<uint8_t> chunk;
    {
      const std::lock_guard lock(mutex_);
      chunk = NewChunk();
    }
    const auto seal = [&] {
      std::unique_lock lock(mutex_);
      sealed += static_cast<int64_t>(chunk.size());
      job.waiting += chunk.size();
      job.chunks.emplace_back(sealed - static_cast<int64_t>(chunk.size()), std::move(chunk));
      changed_.notify_all();
      // Tokens that are not the stream's yet, or that the coder has not
      // taken, wait before more are made.
      changed_.wait(lock, [&] {
        return ending_ || failure_ || job.called_off || job.waiting < layout_.most_waiting_tokens;
      });
      if (ending_ || failure_ || job.called_off) throw CalledOff{};
      chunk = NewChunk();
    };
    const auto emit = [&](uint16_t symbol, uint16_t position) {
      if (!keeping) return;
      if (symbol < 0xFF) {
        chunk.push_back(static_cast<uint8_t>(symbol));
      } else if (symbol == 0xFF) {
        chunk.insert(chunk.end(), {0xFF, 0xFF});
      } else {
        chunk.insert(chunk.end(),
                     {0xFF, static_cast<uint8_t>(symbol - 253), static_cast<uint8_t>(position),
                      static_cast<uint8_t>(position >> 8)});
      }
      if (chunk.size() >= layout_.token_chunk) seal();
    };
    const auto tokens = [&] { return sealed + static_cast<int64_t>(chunk.size()); };

    try {
      FindTokens(state, job, fetch, emit, tokens, keeping);
    } catch (const InputFailed&) {
      // The one-thread finder stops at the same byte: the tokens it made
      // before asking for it are the stream's.
    }
    if (!chunk.empty()) seal();
  }

  // The finder's run over its job: its checkpoints, or the comparisons
  // with its follower's, and the hand-over.
  template <class Fetch, class Emit, class Tokens>
  void FindTokens(lzh::LzhState& state, Job& job, Fetch& fetch, Emit& emit, const Tokens& tokens,
                  bool& keeping) {
    lzh::FinderCursor at;
    if (job.start == 0) {
      keeping = true;
      lzh::StartFinder(state, at, fetch);
    } else {
      lzh::StartFinderAt(state, at, job.start, fetch);
    }
    int64_t stop_at = 0;
    const auto stop = [&](const lzh::FinderCursor& cursor) { return cursor.offset >= stop_at; };
    // The finder stands at the first token boundary at or after this offset
    // (and every one up to at.offset).
    int64_t reached = at.offset;
    const unsigned most_checks = layout_.checks;
    unsigned checks = 0;  // of its own segment
    for (;;) {
      // Where to stop next, and what to do there.
      std::shared_ptr<Job> follower;
      unsigned follower_check = 0;
      bool leading = false;
      {
        const std::lock_guard lock(mutex_);
        leading = job.Leading();
        if (leading) {
          // Nobody compares with it any more.
          for (auto& snapshot : job.snapshots) snapshot.reset();
        }
        if (job.start != 0 && checks < most_checks && !leading) {
          stop_at = job.Checkpoint(checks);
        } else if (!leading) {
          // Past its checkpoints and not yet the stream's: it goes on to the
          // next segment, where it would have to be leading to be of use.
          stop_at = job.segment + layout_.segment;
        } else {
          stop_at = at.offset + layout_.fetch_span;
          follower = Follower(job);
          if (follower) {
            while (follower_check < most_checks && follower->Checkpoint(follower_check) < reached)
              ++follower_check;
            if (follower_check == most_checks) {
              CallOff(*follower);
              follower.reset();
            } else {
              stop_at = follower->Checkpoint(follower_check);
            }
          }
        }
      }
      if (lzh::RunFinder(state, at, fetch, emit, stop)) break;
      reached = stop_at;
      if (job.start != 0 && checks < most_checks && !leading &&
          at.offset >= job.Checkpoint(checks)) {
        if (checks == 0) keeping = true;
        job.snapshots[checks] = std::make_unique<lzh::FinderSnapshot>();
        job.snapshots[checks]->Take(state, at);
        {
          const std::lock_guard lock(mutex_);
          job.snapshot_tokens[checks] = tokens();
          job.snapshots_taken = ++checks;
        }
        changed_.notify_all();
        continue;
      }
      if (!leading && at.offset >= job.segment + layout_.segment) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ending_ || failure_ || job.called_off || job.Leading(); });
        if (ending_ || failure_ || job.called_off) throw CalledOff{};
        continue;
      }
      if (follower && at.offset >= follower->Checkpoint(follower_check)) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
          return ending_ || failure_ || follower->called_off || follower->finished ||
                 follower->snapshots_taken > follower_check;
        });
        if (ending_ || failure_) throw CalledOff{};
        if (follower->called_off) continue;
        if (follower->snapshots_taken <= follower_check) {
          // It ended before this checkpoint and will take no more.
          CallOff(*follower);
          continue;
        }
        const lzh::FinderSnapshot& theirs = *follower->snapshots[follower_check];
        lock.unlock();
        const bool same = theirs.Matches(state, at);
        lock.lock();
        if (same) {
          // The follower's tokens from here on are this finder's.
          job.valid_to = tokens();
          follower->valid_from = follower->snapshot_tokens[follower_check];
          ++result_.handovers;
          lock.unlock();
          break;
        }
        if (follower_check + 1 == most_checks) CallOff(*follower);
        // That checkpoint is done with; the finder is still where it was.
        reached = stop_at + 1;
        continue;
      }
    }
  }

  // An empty chunk with room for a chunk of tokens and one token more.
  std::vector<uint8_t> NewChunk() {
    std::vector<uint8_t> chunk;
    if (!spare_.empty()) {
      chunk = std::move(spare_.back());
      spare_.pop_back();
      chunk.clear();
    }
    chunk.reserve(layout_.token_chunk + 4);
    return chunk;
  }

  // The job after this one, when it runs.
  std::shared_ptr<Job> Follower(const Job& job) {
    for (std::size_t i = 0; i + 1 < jobs_.size(); ++i) {
      if (jobs_[i].get() == &job) return jobs_[i + 1];
    }
    return nullptr;
  }

  void CallOff(Job& job) {
    job.called_off = true;
    ++result_.called_off;
    for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
      if (it->get() == &job) {
        jobs_.erase(it);
        break;
      }
    }
    changed_.notify_all();
  }

  const std::function<int32_t(uint8_t*, int32_t)>& read_;
  const std::function<void(const uint8_t*, std::size_t)>& code_;
  const LzhFinderLayout layout_;
  const int64_t mask_;
  const std::size_t most_spare_;
  std::unique_ptr<uint8_t[]> window_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> threads_;
  // Jobs in input order; the first is the one whose tokens are being coded.
  std::deque<std::shared_ptr<Job>> jobs_;
  std::vector<std::vector<uint8_t>> spare_;
  int64_t next_segment_ = 1;
  int64_t read_end_ = 0;
  bool input_ended_ = false;
  bool read_failed_ = false;  // the input ended with a failed read
  std::unique_ptr<uint8_t[]> stage_;
  int32_t staged_ = 0;  // bytes of the last read, stage_used_ of them in the window
  int32_t stage_used_ = 0;
  int64_t needed_[2] = {0, kNever};
  bool ending_ = false;
  std::exception_ptr failure_;
  LzhFinderResult result_;
};

}  // namespace

LzhFinderResult FindLzhMatchesOnTwoThreads(
    const std::function<int32_t(uint8_t*, int32_t)>& read,
    const std::function<void(const uint8_t*, std::size_t)>& code, const LzhFinderLayout& layout) {
  const bool sound =
      layout.segment > layout.warm_up && layout.warm_up > 0 && layout.check_every > 0 &&
      layout.checks > 0 && layout.checks <= kMostChecks &&
      (layout.window & (layout.window - 1)) == 0 && layout.window >= 2 * layout.fetch_span + 4096 &&
      layout.fetch_span > 0 && layout.token_chunk > 0 && layout.read_chunk > 0 &&
      layout.most_waiting_tokens >
          2 * layout.checks * static_cast<std::size_t>(layout.check_every) + layout.token_chunk + 4;
  if (!sound) throw std::invalid_argument("FindLzhMatchesOnTwoThreads: unsound layout");
  TwoFinders finders(read, code, layout);
  return finders.Run();
}

}  // namespace lzrw1
