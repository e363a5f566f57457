// The loop over the files of one command: each file is a job whose failure
// is printed as the library or the tool put it, and the others still run.
// Up to -T jobs run at once, each on its own thread, while what the user
// sees stays as one thread would show it: the messages of a job are held
// until every job before it has printed its own, and a job that touches a
// file of an earlier job still running waits for it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/rtl/exception.h"

namespace file_loop {

// A failure of the tool's own plumbing (a spool, standard output), raised to
// the loop over the files like a component failure.
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a job writes its messages: collected and printed in input order when
// it runs beside others, std::cout and std::cerr otherwise.
std::ostream& Out();
std::ostream& Err();

// Every failure of the library is printed here: its own text first, then the
// system's reason where a file operation gave one.
void ReportFailure(const platform::Exception& e);

// The tool's own complaints: a refusal, a file it cannot use.
void Complain(const std::string& text);

// Runs one job, printing its failure with its messages passed through shown
// (which names temporary files as the streams they stand for). True when it
// went well.
bool RunJob(const std::function<void()>& body, std::string (*shown)(std::string));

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

// One file's work. files names every file it reads or writes ("-" for a
// standard stream); run does the work with codecs on `threads` threads and
// returns false when it failed, having said why.
struct Job {
  std::vector<std::string> files;
  std::function<bool(unsigned threads)> run;
};

// A name from the command line as a path: UTF-8 on every system.
std::filesystem::path PathOf(const std::string& name);

// How many of count jobs run at once on `threads` (0: every core).
std::size_t JobsAtOnce(unsigned threads, std::size_t count);

// Runs the jobs in order, up to JobsAtOnce at a time. With stop_at_failure
// the first failure ends the loop: no later job prints anything, and none
// that began meanwhile gets past EarlierJobsSucceeded(). True when every job
// that ran went well.
bool RunAll(const std::vector<Job>& jobs, unsigned threads, bool stop_at_failure = false);

// For a job that must not leave anything behind after an earlier failure:
// waits until every earlier job of the loop has ended and says whether they
// all went well. True outside a loop.
bool EarlierJobsSucceeded();

}  // namespace file_loop
