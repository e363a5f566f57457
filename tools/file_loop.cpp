#include "tools/file_loop.h"

#include <exception>
#include <iostream>

#include "platform/files/file.h"

namespace file_loop {

void ReportFailure(const platform::Exception& e) {
  std::cerr << "lzrw1: " << e.Message() << '\n';
  const std::string reason = platform::LastErrorReason();
  if (!reason.empty()) std::cerr << "reason: " << reason << '\n';
  platform::ClearLastError();
}

void Complain(const std::string& text) { std::cerr << "lzrw1: " << text << '\n'; }

bool RunJob(const std::function<void()>& body, std::string (*shown)(std::string)) {
  platform::ClearLastError();
  try {
    body();
    return true;
  } catch (const platform::Exception& e) {
    ReportFailure(platform::Exception(shown(e.Message())));
  } catch (const ToolError& e) {
    Complain(shown(e.what()));
  } catch (const std::exception& e) {
    Complain(e.what());
  }
  return false;
}

}  // namespace file_loop
