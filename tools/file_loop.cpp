#include "tools/file_loop.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "codec/engine.h"
#include "threads/ordered_workers.h"
#include "tools/file_io.h"
#include "tools/messages.h"

namespace file_loop {

namespace {

// Which jobs have ended and how, for EarlierJobsSucceeded.
class Outcomes {
 public:
  explicit Outcomes(std::size_t count) : state_(count, kRunning) {}

  void End(std::size_t index, bool succeeded) {
    const std::lock_guard lock(mutex_);
    state_[index] = succeeded ? kSucceeded : kFailed;
    while (ended_ < state_.size() && state_[ended_] != kRunning) {
      if (state_[ended_] == kFailed) failed_ = true;
      ++ended_;
    }
    changed_.notify_all();
  }

  // Every job before index: whether all went well, once all have ended or
  // one has failed.
  bool Before(std::size_t index) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_ >= index || failed_; });
    return !failed_;
  }

 private:
  enum State : char { kRunning, kSucceeded, kFailed };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<State> state_;
  std::size_t ended_ = 0;  // jobs 0..ended_-1 have all ended
  bool failed_ = false;    // one of those failed
};

// The job running on this thread, when it runs beside others.
struct Current {
  Outcomes* outcomes = nullptr;
  std::size_t index = 0;
};
thread_local Current current;

// The names under which a job's file may be met: as given, its folder
// resolved, and the file it leads to. Standard streams are one name each.
std::vector<std::filesystem::path> NamesOf(const std::string& file, bool input) {
  if (file == "-") return {input ? "<stdin>" : "<stdout>"};
  if (file.empty()) return {};
  std::error_code error;
  const std::filesystem::path path = tool::PathOf(file);
  std::vector<std::filesystem::path> names{path.lexically_normal()};
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, error);
  if (!error) names.push_back(resolved / path.filename());
  const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
  if (!error) names.push_back(target);
  // A symbolic link that leads nowhere yet (to the output of an earlier
  // job, say) is met under the name it leads to, followed link by link as
  // the system would.
  std::filesystem::path link = path;
  for (int hops = 0; hops < 40; ++hops) {
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(link, error)) || error) break;
    const std::filesystem::path to = std::filesystem::read_symlink(link, error);
    if (error) break;
    link = to.is_absolute() ? to : link.parent_path() / to;
    std::filesystem::path in = link.parent_path();
    if (in.empty()) in = ".";
    const std::filesystem::path resolved_in = std::filesystem::weakly_canonical(in, error);
    if (!error) names.push_back(resolved_in / link.filename());
  }
  return names;
}

struct Touched {
  std::vector<std::filesystem::path> names;
  std::vector<std::string> files;
  bool anything = false;
};

Touched TouchedBy(const Job& job) {
  Touched touched;
  for (std::size_t i = 0; i < job.files.size(); ++i) {
    const std::string& file = job.files[i];
    // The first file of a job is its input: "-" there is standard input.
    try {
      for (auto& name : NamesOf(file, i == 0)) touched.names.push_back(std::move(name));
    } catch (const std::exception&) {
      // A name the system cannot convert could be any file.
      touched.anything = true;
    }
    if (file != "-" && !file.empty()) touched.files.push_back(file);
  }
  return touched;
}

// Whether two jobs meet in a file: one name, or two names of one file (a
// hard link, a symbolic link). Files are opened exclusively, so even two
// readers of one file must take turns.
bool Meet(const Touched& a, const Touched& b) try {
  if (a.anything || b.anything) return true;
  for (const auto& name : a.names) {
    if (std::find(b.names.begin(), b.names.end(), name) != b.names.end()) return true;
  }
  for (const std::string& x : a.files) {
    for (const std::string& y : b.files) {
      std::error_code error;
      if (std::filesystem::equivalent(tool::PathOf(x), tool::PathOf(y), error) && !error)
        return true;
    }
  }
  return false;
} catch (const std::exception&) {
  return true;
}

// A job in flight: which, how it went and what it said.
struct Slot {
  std::size_t index = 0;
  bool succeeded = false;
  tool::HeldMessages messages;
};

void RunInSlot(const Job& job, Slot& slot, Outcomes& outcomes, unsigned threads) {
  const tool::HeldMessages::Holding holding(slot.messages);
  current = {&outcomes, slot.index};
  bool succeeded = false;
  try {
    succeeded = job.run(threads);
  } catch (...) {
    current = {};
    outcomes.End(slot.index, false);
    throw;
  }
  current = {};
  slot.succeeded = succeeded;
  outcomes.End(slot.index, succeeded);
}

}  // namespace

std::size_t JobsAtOnce(unsigned threads, std::size_t count) {
  return std::min<std::size_t>(lzrw1::Engine::ThreadsFor(threads), count);
}

bool EarlierJobsSucceeded() {
  return current.outcomes == nullptr || current.outcomes->Before(current.index);
}

bool RunAll(const std::vector<Job>& jobs, unsigned threads, bool stop_at_failure) {
  const std::size_t at_once = JobsAtOnce(threads, jobs.size());
  bool all_well = true;
  if (at_once <= 1) {
    for (const Job& job : jobs) {
      all_well &= job.run(threads);
      if (!all_well && stop_at_failure) break;
    }
    return all_well;
  }
  // The cores are shared out among the files at once: the bytes are the
  // same on any count.
  const auto each =
      std::max(1U, lzrw1::Engine::ThreadsFor(threads) / static_cast<unsigned>(at_once));
  Outcomes outcomes(jobs.size());
  // Twice the slots of the threads, so that a file that ends before an
  // earlier one does not keep its thread idle; a job waiting to print holds
  // only its messages.
  threads::OrderedWorkers<Slot> workers(
      static_cast<unsigned>(at_once - 1), 2 * at_once,
      [&](Slot& slot, unsigned) { RunInSlot(jobs[slot.index], slot, outcomes, each); });
  std::deque<Touched> in_flight;
  bool stopped = false;
  // Prints the oldest job's messages, unless an earlier failure has ended
  // the loop, and frees its slot.
  const auto retire = [&] {
    const Slot& slot = workers.Oldest();
    if (!stopped) slot.messages.Print();
    if (!slot.succeeded) {
      all_well = false;
      if (stop_at_failure) stopped = true;
    }
    workers.Release();
    in_flight.pop_front();
  };
  for (std::size_t i = 0; i < jobs.size() && !stopped; ++i) {
    Touched touched = TouchedBy(jobs[i]);
    while (!in_flight.empty() &&
           std::any_of(in_flight.begin(), in_flight.end(),
                       [&](const Touched& other) { return Meet(touched, other); })) {
      retire();
    }
    if (workers.InFlight() == workers.Slots()) retire();
    if (stopped) break;
    Slot& slot = workers.Next();
    slot.index = i;
    slot.succeeded = false;
    slot.messages.Clear();
    in_flight.push_back(std::move(touched));
    workers.Submit();
  }
  while (workers.InFlight() > 0) retire();
  return all_well;
}

}  // namespace file_loop
