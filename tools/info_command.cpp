/*
 * Prints what the containers in each file say about themselves. SurveyOf opens a name, copies it
 * to a spool first if it is a stream, and returns a survey only when no damage was found, raising
 * the reason otherwise. RunInfo runs that per file as a job and folds the results into one exit
 * status.
 */
#include "tools/info_command.h"

#include <filesystem>
#include <iostream>
#include <lzrw1_errors.hpp>

#include "codec/container.h"
#include "tools/file_io.h"
#include "tools/messages.h"

namespace tool {

lzrw1::Survey SurveyOf(const std::string& name) {
  // The probe follows symbolic links, so a link to a pipe or character device counts as a stream
  // too.
  const std::filesystem::file_type type = ProbeName(name).type;
  const bool stream = name == kStdio || type == std::filesystem::file_type::fifo ||
                      type == std::filesystem::file_type::character;
  InputFile input(name);
  if (!input.IsOpen()) {
    throw lzrw1::Exception(stream ? "cannot be opened" : lzrw1::text::InputNotFound(Shown(name)));
  }
  // A stream is surveyed from a copy, which can be positioned.
  if (stream) input.Spool();
  lzrw1::Survey survey = lzrw1::SurveyContainers(input.File(), Shown(name));
  if (!survey.damage.empty()) throw ToolError("damaged: " + survey.damage);
  return survey;
}

int RunInfo(const Options& options) {
  bool all_well = true;
  for (const std::string& name : options.files) {
    // The &= still evaluates its right side after a failure, so later files are reported as well.
    all_well &= RunJob(name, [&] {
      // Surveyed before the first line is printed, so a file that raises leaves no partial report.
      const lzrw1::Survey survey = SurveyOf(name);
      if (options.files.size() > 1) std::cout << "file: " << name << '\n';
      std::cout << "method: " << MethodName(survey.magic) << '\n'
                << "stored size: " << survey.stored << '\n'
                << "compressed size: " << survey.file_size << '\n'
                << "ratio: " << Ratio(survey.file_size, survey.stored) << '\n';
      if (survey.containers > 1) std::cout << "containers: " << survey.containers << '\n';
      if (survey.trailing > 0) {
        std::cout << "trailing garbage: " << survey.trailing << " bytes\n";
      }
    });
  }
  return ExitStatus(all_well);
}

}  // namespace tool
