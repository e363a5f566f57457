// The loop over the files of one command: each file is a job whose failure
// is printed as the library or the tool put it, and the others still run.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "platform/rtl/exception.h"

namespace file_loop {

// A failure of the tool's own plumbing (a spool, standard output), raised to
// the loop over the files like a component failure.
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every failure of the library is printed here: its own text first, then the
// system's reason where a file operation gave one.
void ReportFailure(const platform::Exception& e);

// The tool's own complaints: a refusal, a file it cannot use.
void Complain(const std::string& text);

// Runs one job, printing its failure with its messages passed through shown
// (which names temporary files as the streams they stand for). True when it
// went well.
bool RunJob(const std::function<void()>& body, std::string (*shown)(std::string));

}  // namespace file_loop
