// Runs an operation expected to fail and returns the message it raised.
#pragma once

#include <lzrw1.hpp>
#include <string>

namespace test_support {

// The message of the ELzrw1Exception op raised, or "" when it succeeded.
template <class Op>
std::string MessageOf(Op op) {
  try {
    op();
  } catch (const lzrw1::ELzrw1Exception& e) {
    return e.Message();
  }
  return "";
}

}  // namespace test_support
