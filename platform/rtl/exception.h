// The common base of every exception the system raises. The codecs stand on
// this header alone, so a program using them needs no object model.
#pragma once

#include "include/lzrw1_errors.hpp"

namespace platform {

// The codec library's root, under the name the rest of the system knows: one
// tree, so a handler for Exception also catches what the installed library
// raises, and the installed headers name no namespace but lzrw1.
using Exception = lzrw1::Exception;

}  // namespace platform
