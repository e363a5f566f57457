// What lzrw1 says and how it ends: its lines on standard output and error,
// held for a job that runs beside others until every earlier job has printed
// its own, the failure of one file said on one line, the warnings, and the
// exit status they make.
#pragma once

#include <functional>
#include <iosfwd>
#include <lzrw1_errors.hpp>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace tool {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;

// The name of standard input or output on the command line.
constexpr char kStdio[] = "-";

// A failure of the tool's own plumbing (a spool, standard output), raised to
// the loop over the files like a component failure.
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A name from the command line as messages show it.
std::string Shown(const std::string& name);

// From now on every message shows path, a private temporary file, as the
// stream it stands for (shown), so the user sees what they passed. A job
// makes few, and their random names are never met again.
void ShowPathAs(const std::string& path, const std::string& shown);

// text, with the system's reason for the last failure after it where one was given.
std::string WithReason(std::string text);

// Where a job writes its messages: held when it runs beside others,
// std::cout and std::cerr otherwise.
std::ostream& Out();
std::ostream& Err();

// A failure of the library said on its own: its text, then on a line of its
// own the system's reason where a file operation gave one.
void ReportFailure(const lzrw1::Exception& e);

// The tool's own complaints: a refusal, a file it cannot use.
void Complain(const std::string& text);

// A warning about one file ("lzrw1: FILE: text"): the file is skipped or
// something was ignored, and the exit status is 2 unless a file failed.
void Warn(const std::string& file, const std::string& text);

// Asks the user on standard error and reads the answer from standard input
// (a terminal): true for one that begins with y.
bool Ask(const std::string& question);

// With -q warnings are not shown; they still make the exit status 2.
void SetQuiet(bool quiet);

// Flushes standard output; false, having said why, when what was written
// there did not arrive (a full disk, a closed pipe).
bool FlushStandardOutput();

// The exit status of a command whose files all went well or not.
int ExitStatus(bool all_well);

// Runs one job and says its failure, true when it went well. For a file:
// "lzrw1: FILE: " and the component's message word for word, then the
// system's reason where there is one. Without one (a data set's jobs, whose
// messages name their files): as ReportFailure and Complain say it.
bool RunJob(const std::string& file, const std::function<void()>& body);
bool RunJob(const std::function<void()>& body);

// A line redrawn in place on standard error. It draws under ConsoleLock(),
// and a job's messages erase it first.
class StatusLine {
 public:
  virtual ~StatusLine() = default;
  // Called with ConsoleLock() held.
  virtual void Erase() = 0;
};
std::mutex& ConsoleLock();
// The line to erase before messages; nullptr when none is drawn.
void SetStatusLine(StatusLine* line);

// The messages of a job that runs beside others, in the order it said them,
// both streams in one list so a terminal shows them interleaved as they came.
class HeldMessages {
 public:
  HeldMessages();
  ~HeldMessages();
  HeldMessages(const HeldMessages&) = delete;
  HeldMessages& operator=(const HeldMessages&) = delete;

  void Clear();
  // Erases the status line and prints them.
  void Print() const;

  class Streams;

  // While it lives, what this thread says is held in messages.
  class Holding {
   public:
    explicit Holding(HeldMessages& messages);
    ~Holding();
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;
  };

 private:
  std::unique_ptr<Streams> streams_;
};

}  // namespace tool
