// LZRW1/KH: a fast LZ77 coder for single blocks of at most 32768 bytes.
#pragma once

#include "lzrw1kh/lzrw1kh_decode.h"
#include "lzrw1kh/lzrw1kh_encode.h"
#include "lzrw1kh/lzrw1kh_format.h"
