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
  // Where its tokens take over from the previous job's: the token byte of the
  // checkpoint where that job's state was found equal to its own, or -1. It
  // counts once the previous job's tokens are the stream's, and goes when
  // that job is called off.
  int64_t valid_from = -1;
  int64_t valid_to = kNever;  // where the next job's take over, once found
  // Its tokens are the stream's: the first job, then each job the coder comes
  // to when the one before has handed over.
  bool leading = false;
  bool finished = false;  // no more chunks will come
  bool called_off = false;
  // Its state at the first token boundary at or after each checkpoint
  // segment + i * check_every, and the token byte there. Snapshot i is
  // written before snapshots_taken passes i and never again; the job before
  // reads it only after that. They are kept until the job leads, since a
  // job before it that is called off leaves the comparison to the one before.
  std::unique_ptr<lzh::FinderSnapshot> snapshots[kMostChecks];
  int64_t snapshot_tokens[kMostChecks] = {};
  unsigned snapshots_taken = 0;
  int64_t Checkpoint(unsigned i) const { return segment + check_every * i; }
};

class Finders {
 public:
  Finders(const std::function<int32_t(uint8_t*, int32_t)>& read,
          const std::function<void(const uint8_t*, std::size_t)>& code,
          const LzhFinderLayout& layout)
      : read_(read),
        code_(code),
        layout_(layout),
        most_spare_(layout.most_waiting_tokens / layout.token_chunk + 4),
        window_(new uint8_t[static_cast<std::size_t>(layout.window)]),
        stage_(new uint8_t[static_cast<std::size_t>(layout.read_chunk)]),
        needed_(layout.finders, kNever),
        wanted_(layout.finders, kNever) {
    needed_[0] = 0;
  }

  LzhFinderResult Run() {
    auto first = std::make_shared<Job>(layout_, 0);
    first->valid_from = 0;
    first->leading = true;
    jobs_.push_back(first);
    {
      struct Stop {
        Finders& self;
        ~Stop() {
          {
            const std::lock_guard lock(self.mutex_);
            self.ending_ = true;
          }
          self.WakeEveryone();
          for (auto& thread : self.threads_) thread.join();
        }
      } stop{*this};
      threads_.emplace_back([this, first] { Work(0, first); });
      for (unsigned worker = 1; worker < layout_.finders; ++worker)
        threads_.emplace_back([this, worker] { Work(worker, nullptr); });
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
            WakeEveryone();
            continue;
          }
          staged_ = got;
          stage_used_ = 0;
        }
        const int64_t at = read_end_;
        const int64_t place = at % layout_.window;
        const auto count = static_cast<int32_t>(
            std::min<int64_t>({staged_ - stage_used_, room, layout_.window - place}));
        // Finders read only below read_end_, and room keeps what they need.
        lock.unlock();
        std::memcpy(window_.get() + place, stage_.get() + stage_used_,
                    static_cast<std::size_t>(count));
        lock.lock();
        stage_used_ += count;
        read_end_ += count;
        // Only finders waiting for these bytes are woken.
        for (const int64_t wanted : wanted_) {
          if (wanted < read_end_) {
            input_.notify_all();
            break;
          }
        }
        continue;
      }
      Job& head = *jobs_.front();
      if (!head.chunks.empty()) {
        auto [begin, bytes] = std::move(head.chunks.front());
        head.chunks.pop_front();
        // Its finder may be waiting for room for more.
        if (head.waiting >= layout_.most_waiting_tokens) jobs_changed_.notify_all();
        head.waiting -= bytes.size();
        const int64_t from = head.valid_from;
        const int64_t to = head.valid_to;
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
        jobs_changed_.notify_all();
        if (!handed_over) {
          // It ran to the end of the input: the stream is complete.
          while (!jobs_.empty()) CallOff(*jobs_.front());
          return;
        }
        // The job it handed over to is next, and nothing can call that one
        // off any more.
        if (jobs_.empty()) throw std::logic_error("LZH finders: hand-over to no job");
        jobs_.front()->leading = true;
        ++result_.handovers;
        continue;
      }
      coder_.wait(lock);
    }
  }

  void WakeEveryone() {
    coder_.notify_one();
    input_.notify_all();
    jobs_changed_.notify_all();
  }

  // The lowest input offset a finder may still read; the window keeps it.
  int64_t Needed() const {
    return std::min(*std::min_element(needed_.begin(), needed_.end()), read_end_);
  }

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
        coder_.notify_one();
        jobs_changed_.notify_all();
        job.reset();
      }
    } catch (...) {
      {
        const std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
        needed_[worker] = kNever;
      }
      WakeEveryone();
    }
  }

  // The next segment for a cold start; none once the input is known to end
  // before it or the operation ends.
  std::shared_ptr<Job> Claim(unsigned worker) {
    std::unique_lock lock(mutex_);
    for (;;) {
      const int64_t segment = layout_.segment * next_segment_;
      if (NoMoreJobs()) {
        needed_[worker] = kNever;
        coder_.notify_one();
        return nullptr;
      }
      if (jobs_.size() > layout_.finders + layout_.finders / 2) {
        // The coder is behind: the tokens of one more segment would only
        // wait. (Half as many segments again as finders are done ahead, so
        // that the coder seldom waits for the finders' chain of hand-overs.)
        // Meanwhile the window need not keep more than that segment.
        needed_[worker] = segment - layout_.warm_up;
        coder_.notify_one();
        jobs_changed_.wait(lock);
        continue;
      }
      ++next_segment_;
      auto job = std::make_shared<Job>(layout_, segment);
      // Its start must still be in the window (the leading finder may have
      // gone past it after a failed hand-over).
      if (job->start < read_end_ - layout_.window) continue;
      needed_[worker] = job->start;
      jobs_.push_back(job);
      // The job before may be waiting for a follower.
      jobs_changed_.notify_all();
      return job;
    }
  }

  // Waits, without the lock, for the window to hold offset `at`; returns
  // the end of what may be read from there without asking again, or `at`
  // when the input ends there. That stretch does not wrap round the window.
  int64_t Fetch(unsigned worker, const Job& job, int64_t at) {
    std::unique_lock lock(mutex_);
    needed_[worker] = at;
    coder_.notify_one();
    wanted_[worker] = at;
    input_.wait(lock, [&] {
      return ending_ || failure_ || job.called_off || read_end_ > at || input_ended_;
    });
    wanted_[worker] = kNever;
    if (ending_ || failure_ || job.called_off) throw CalledOff{};
    if (read_end_ <= at) {
      // The input ends here, or before: a finder started beyond the end
      // has nothing to read.
      if (read_failed_) throw InputFailed{};
      return at;
    }
    return std::min(
        {read_end_, at + layout_.fetch_span, at - at % layout_.window + layout_.window});
  }

  void RunJob(unsigned worker, lzh::LzhState& state, Job& job) {
    lzh::TreeInit(state);
    state.ResetRing();
    int64_t next = job.start;
    int64_t limit = next;
    // The bytes from offset span_start on lie from span on.
    const uint8_t* span = window_.get();
    int64_t span_start = 0;
    const auto fetch = [&](uint8_t& byte) {
      if (next == limit) [[unlikely]] {
        limit = Fetch(worker, job, next);
        if (next == limit) return false;
        span = window_.get() + next % layout_.window;
        span_start = next;
      }
      byte = span[next - span_start];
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
      coder_.notify_one();
      // Tokens that are not the stream's yet, or that the coder has not
      // taken, wait before more are made.
      jobs_changed_.wait(lock, [&] {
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

  // The finder's run over its job: its checkpoints, then the comparisons
  // with the next job's, until it hands over there. A job that does not lead
  // yet compares as well: where its state meets the next one's, its work is
  // done, and whether it counts is up to the comparisons before it.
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
    const int64_t segment_end = job.segment + layout_.segment;
    for (;;) {
      // Where to stop next, and what to do there.
      std::shared_ptr<Job> follower;
      unsigned follower_check = 0;
      bool own_check = false;
      bool await_follower = false;
      {
        const std::lock_guard lock(mutex_);
        if (job.leading) {
          // Nobody compares with it any more.
          for (auto& snapshot : job.snapshots) snapshot.reset();
        }
        if (job.start != 0 && checks < most_checks && !job.leading) {
          own_check = true;
          stop_at = job.Checkpoint(checks);
        } else {
          follower = Follower(job);
          while (follower) {
            while (follower_check < most_checks && follower->Checkpoint(follower_check) < reached)
              ++follower_check;
            if (follower_check < most_checks) break;
            CallOff(*follower);
            follower = Follower(job);
            follower_check = 0;
          }
          if (follower) {
            stop_at = follower->Checkpoint(follower_check);
          } else if (!job.leading && !NoMoreJobs()) {
            // The next segment's finder is still to come, once the coder
            // has caught up: this one waits for it at its segment's end.
            await_follower = true;
            stop_at = std::max(segment_end, at.offset);
          } else {
            stop_at = at.offset + layout_.fetch_span;
          }
        }
      }
      if (lzh::RunFinder(state, at, fetch, emit, stop)) break;
      reached = stop_at;
      if (own_check) {
        if (checks == 0) keeping = true;
        job.snapshots[checks] = std::make_unique<lzh::FinderSnapshot>();
        job.snapshots[checks]->Take(state, at);
        {
          const std::lock_guard lock(mutex_);
          job.snapshot_tokens[checks] = tokens();
          job.snapshots_taken = ++checks;
        }
        jobs_changed_.notify_all();
        continue;
      }
      if (await_follower) {
        std::unique_lock lock(mutex_);
        jobs_changed_.wait(lock, [&] {
          return ending_ || failure_ || job.called_off || job.leading || Follower(job) ||
                 NoMoreJobs();
        });
        if (ending_ || failure_ || job.called_off) throw CalledOff{};
        continue;
      }
      if (!follower) continue;
      std::unique_lock lock(mutex_);
      jobs_changed_.wait(lock, [&] {
        return ending_ || failure_ || job.called_off || follower->called_off ||
               follower->finished || follower->snapshots_taken > follower_check;
      });
      if (ending_ || failure_ || job.called_off) throw CalledOff{};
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
      if (job.called_off) throw CalledOff{};
      if (same) {
        // The follower's tokens from here on are this finder's.
        job.valid_to = tokens();
        follower->valid_from = follower->snapshot_tokens[follower_check];
        return;
      }
      if (follower_check + 1 == most_checks) CallOff(*follower);
      // That checkpoint is done with; the finder is still where it was.
      reached = stop_at + 1;
    }
  }

  // No job will be claimed after those running.
  bool NoMoreJobs() const {
    return ending_ || failure_ ||
           (input_ended_ && layout_.segment * next_segment_ + layout_.check_every >= read_end_);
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
        // What it found about the next job no longer counts.
        if (it + 1 != jobs_.end()) (*(it + 1))->valid_from = -1;
        jobs_.erase(it);
        break;
      }
    }
    WakeEveryone();
  }

  const std::function<int32_t(uint8_t*, int32_t)>& read_;
  const std::function<void(const uint8_t*, std::size_t)>& code_;
  const LzhFinderLayout layout_;
  const std::size_t most_spare_;
  std::unique_ptr<uint8_t[]> window_;
  std::mutex mutex_;
  // What each side waits for: the coder for tokens, room or the end; a
  // finder for input; and any finder for what other jobs do.
  std::condition_variable coder_;
  std::condition_variable input_;
  std::condition_variable jobs_changed_;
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
  // The lowest offset each finder may still read, and the one it waits for.
  std::vector<int64_t> needed_;
  std::vector<int64_t> wanted_;
  bool ending_ = false;
  std::exception_ptr failure_;
  LzhFinderResult result_;
};

}  // namespace

// Measured on 120 MB of text and of programs (15 cores): from 8 finders on,
// the Huffman coder is the floor, and shorter segments only cost the warm-up
// done twice; below that, longer ones save it. Each finder costs its tables
// (30 KiB), up to 16 snapshots of 29 KiB until it leads, its segment's tokens
// (about 0.5 bytes per byte of text, 0.8 of programs) and its segment's share
// of the window: at 15 finders about 46 MiB in all, at 2 about 14 MiB.
LzhFinderLayout LzhLayoutFor(unsigned finders) {
  LzhFinderLayout layout;
  layout.finders = finders;
  layout.segment = int64_t{finders <= 4 ? 4 : finders <= 8 ? 2 : 1} << 20;
  layout.window = std::max(int64_t{4} << 20,
                           (finders - 1) * layout.segment + layout.warm_up + 2 * layout.fetch_span);
  return layout;
}

LzhFinderResult FindLzhMatchesOnThreads(
    const std::function<int32_t(uint8_t*, int32_t)>& read,
    const std::function<void(const uint8_t*, std::size_t)>& code, const LzhFinderLayout& layout) {
  const bool sound =
      layout.finders >= 2 && layout.finders <= kMostFinders && layout.segment > layout.warm_up &&
      layout.segment > layout.check_every * (layout.checks - 1) && layout.warm_up > 0 &&
      layout.check_every > 0 && layout.checks > 0 && layout.checks <= kMostChecks &&
      layout.window >= 2 * layout.fetch_span + 4096 && layout.fetch_span > 0 &&
      layout.token_chunk > 0 && layout.read_chunk > 0 &&
      layout.most_waiting_tokens >
          2 * layout.checks * static_cast<std::size_t>(layout.check_every) + layout.token_chunk + 4;
  if (!sound) throw std::invalid_argument("FindLzhMatchesOnThreads: unsound layout");
  Finders finders(read, code, layout);
  return finders.Run();
}

}  // namespace lzrw1
