// The exceptions of the lzrw1 codec library. Standard headers only: the
// programs built on the library share this root, so one handler catches the
// library's failures and theirs.
#ifndef LZRW1_ERRORS_HPP
#define LZRW1_ERRORS_HPP

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace lzrw1 {

// The root of every exception raised: carries only its message.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// What kind of failure an ELzrw1Exception reports, for a caller that acts on
// it rather than shows it; the C API's LZRW1_ERROR_* codes are the same kinds.
enum class ErrorKind : uint8_t {
  Corrupt = 1,         // the container is damaged or cut short
  NotContainer = 2,    // the input does not start with either magic
  OutputTooSmall = 3,  // a caller's output buffer cannot hold the result
  TooLarge = 4,        // the input is over the container's 2147483647 bytes
  Io = 5,              // a file could not be opened, read, written or named
  NoMemory = 6,        // buffers or tables could not be obtained
  Misuse = 7,          // a call the library does not allow (one at a time, ...)
};

// Every failure of the library: its message and its kind.
class ELzrw1Exception : public Exception {
 public:
  explicit ELzrw1Exception(std::string message, ErrorKind kind = ErrorKind::Io)
      : Exception(std::move(message)), kind_(kind) {}
  ErrorKind Kind() const noexcept { return kind_; }

 private:
  ErrorKind kind_;
};

}  // namespace lzrw1

#endif  // LZRW1_ERRORS_HPP
