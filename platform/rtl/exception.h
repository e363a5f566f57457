// The common base of every exception the system raises. The codecs stand on
// this header alone, so a program using them needs no object model.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace platform {

// Carries only its message.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

}  // namespace platform
