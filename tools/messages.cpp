/*
 * Routes what the tool says either straight to the console or into a per-job store, and turns the
 * outcome of each job into messages and an exit status. A Holding points a thread-local pointer at
 * one store, and Out and Err consult it on each call, so code that writes messages need not know
 * whether it is held. Run catches a job's exception, puts stream names in place of temporary paths
 * and writes the failure through Err. Printing a store, asking a question and changing the status
 * line take turns under ConsoleLock.
 */
#include "tools/messages.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <ostream>
#include <streambuf>
#include <utility>
#include <vector>

#include "platform/files/file.h"

namespace tool {

class HeldMessages::Streams {
 public:
  Streams() : out_(&out_buffer_), err_(&err_buffer_) {}

  std::ostream& Out() { return out_; }
  std::ostream& Err() { return err_; }
  // Empties the store and also resets the error flags of both streams; an ostream with a flag left
  // set would drop later messages.
  void Clear() {
    pieces_.clear();
    out_.clear();
    err_.clear();
  }
  void Print() const {
    for (const auto& [to_err, text] : pieces_) (to_err ? std::cerr : std::cout) << text;
    std::cout.flush();
    std::cerr.flush();
  }

 private:
  class Buffer final : public std::streambuf {
   public:
    Buffer(Streams& streams, bool to_err) : streams_(streams), to_err_(to_err) {}

   protected:
    // Neither buffer has a put area, so a single character lands here and nothing waits for a
    // flush. An eof argument stores nothing and still reports success.
    int_type overflow(int_type c) override {
      if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
      const char ch = traits_type::to_char_type(c);
      streams_.Append(to_err_, &ch, 1);
      return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
      streams_.Append(to_err_, text, count);
      return count;
    }

   private:
    Streams& streams_;
    bool to_err_;
  };

  // Joins text to the last piece while the stream stays the same. Writing "a" and "b" to Out and
  // then "c" to Err leaves two pieces, "ab" and "c".
  void Append(bool to_err, const char* text, std::streamsize count) {
    if (pieces_.empty() || pieces_.back().first != to_err) pieces_.emplace_back(to_err, "");
    pieces_.back().second.append(text, static_cast<std::size_t>(count));
  }

  std::vector<std::pair<bool, std::string>> pieces_;
  // The buffers are declared before the streams because members are built in this order and each
  // stream is given its buffer's address.
  Buffer out_buffer_{*this, false};
  Buffer err_buffer_{*this, true};
  std::ostream out_;
  std::ostream err_;
};

namespace {

// The messages of the job running on this thread, when it runs beside others.
thread_local HeldMessages::Streams* held = nullptr;

// Read and written under ConsoleLock().
StatusLine* status_line = nullptr;

std::atomic<bool> warned{false};
bool quiet_warnings = false;

// Temporary files and the streams they stand for. Files are coded on
// several threads at once.
std::mutex names_lock;
// The caller holds names_lock for as long as it uses the list.
std::vector<std::pair<std::string, std::string>>& Names() {
  static std::vector<std::pair<std::string, std::string>> names;
  return names;
}

// The message with the path of every temporary made so far replaced by
// its stream's name. The names outlive the temporaries, as a failure is
// printed once they are gone.
std::string ShownMessage(std::string message) {
  const std::lock_guard lock(names_lock);
  for (const auto& [path, shown] : Names()) {
    for (size_t at; (at = message.find(path)) != std::string::npos;) {
      message.replace(at, path.size(), shown);
    }
  }
  return message;
}

}  // namespace

HeldMessages::HeldMessages() : streams_(std::make_unique<Streams>()) {}
HeldMessages::~HeldMessages() = default;
void HeldMessages::Clear() { streams_->Clear(); }
void HeldMessages::Print() const {
  const std::lock_guard lock(ConsoleLock());
  if (status_line != nullptr) status_line->Erase();
  streams_->Print();
}
// The store must outlive the Holding, which has to end on the thread that began it. Ending sets
// the pointer to null rather than to its former value, so Holdings do not nest.
HeldMessages::Holding::Holding(HeldMessages& messages) { held = messages.streams_.get(); }
HeldMessages::Holding::~Holding() { held = nullptr; }

std::string Shown(const std::string& name) { return name == kStdio ? "(stdin)" : name; }

// path must not be empty and shown must not contain it: ShownMessage goes on replacing until path
// is no longer found.
void ShowPathAs(const std::string& path, const std::string& shown) {
  const std::lock_guard lock(names_lock);
  Names().emplace_back(path, shown);
}

std::string WithReason(std::string text) {
  const std::string reason = platform::LastErrorReason();
  if (!reason.empty()) text += ": " + reason;
  return text;
}

// Chosen anew at each call, so a reference should not be kept across the start or end of a
// Holding.
std::ostream& Out() { return held != nullptr ? held->Out() : std::cout; }
std::ostream& Err() { return held != nullptr ? held->Err() : std::cerr; }

void ReportFailure(const lzrw1::Exception& e) {
  Err() << "lzrw1: " << e.Message() << '\n';
  const std::string reason = platform::LastErrorReason();
  if (!reason.empty()) Err() << "reason: " << reason << '\n';
  platform::ClearLastError();
}

void Complain(const std::string& text) { Err() << "lzrw1: " << text << '\n'; }

// Writes to std::cerr even on a thread whose messages are held, since the user must see the
// question before answering. The lock is kept while waiting for input. End of input or an empty
// line counts as no; "yes" is true, " y" is not.
bool Ask(const std::string& question) {
  // One question at a time, the progress line out of its way.
  const std::lock_guard lock(ConsoleLock());
  if (status_line != nullptr) status_line->Erase();
  std::cerr << "lzrw1: " << question << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

void SetQuiet(bool quiet) { quiet_warnings = quiet; }

bool FlushStandardOutput() {
  // The write that failed may have been an earlier one: its errno stands.
  std::cout.flush();
  const bool flushed = std::fflush(stdout) == 0;
  // Copied at once, before later calls can change it.
  const int error = errno;
  // fflush can succeed with nothing left to write after an earlier write failed; the states of
  // std::cout and stdout still remember that failure.
  if (flushed && std::cout && !std::ferror(stdout)) return true;
  Complain(std::string("standard output: ") +
           (error != 0 ? std::strerror(error) : "cannot be written"));
  return false;
}

void Warn(const std::string& file, const std::string& text) {
  // Set before the quiet test, so a hidden warning still counts in ExitStatus.
  warned = true;
  if (quiet_warnings) return;
  Err() << "lzrw1: " << Shown(file) << ": " << text << '\n';
}

int ExitStatus(bool all_well) {
  // A failure outranks a warning: with both, the status is 1, not 2.
  if (!all_well) return kFailure;
  return warned ? kUsage : kSuccess;
}

namespace {

// file is nullptr for a job that names no file.
bool Run(const std::string* file, const std::function<void()>& body) {
  // Drops a reason left by earlier work, which would otherwise be added to this job's failure.
  platform::ClearLastError();
  std::string message;
  bool library = false;
  try {
    body();
    return true;
  } catch (const lzrw1::Exception& e) {
    message = ShownMessage(e.Message());
    library = true;
  } catch (const ToolError& e) {
    message = ShownMessage(e.what());
  } catch (const std::exception& e) {
    message = e.what();
  }
  if (file == nullptr) {
    library ? ReportFailure(lzrw1::Exception(message)) : Complain(message);
    return false;
  }
  // Only library failures get the reason here; a ToolError may already carry it from WithReason.
  // It must be read before the error is cleared below.
  if (library) message = WithReason(std::move(message));
  platform::ClearLastError();
  Err() << "lzrw1: " << Shown(*file) << ": " << message << '\n';
  return false;
}

}  // namespace

bool RunJob(const std::string& file, const std::function<void()>& body) { return Run(&file, body); }

bool RunJob(const std::function<void()>& body) { return Run(nullptr, body); }

// The mutex is not recursive: calling SetStatusLine, Ask or HeldMessages::Print with it held would
// deadlock.
std::mutex& ConsoleLock() {
  static std::mutex lock;
  return lock;
}

void SetStatusLine(StatusLine* line) {
  const std::lock_guard lock(ConsoleLock());
  status_line = line;
}

}  // namespace tool
