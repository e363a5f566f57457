// The loop over the files of one command: it schedules, each file a job
// whose failure leaves the others running. Up to -T jobs run at once, each
// on its own thread, while what the user sees stays as one thread would show
// it: the messages of a job are held (messages.h) until every job before it
// has printed its own, and a job that touches a file of an earlier job still
// running waits for it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace file_loop {

// One file's work. files names every file it reads or writes ("-" for a
// standard stream); run does the work with codecs on `threads` threads and
// returns false when it failed, having said why.
struct Job {
  std::vector<std::string> files;
  std::function<bool(unsigned threads)> run;
};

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
