// The guards every operation of the engine stands on: its buffers and its
// files, released and closed on every way out. Not installed.
#pragma once

#include <new>

#include "codec/container.h"
#include "codec/engine.h"

namespace lzrw1 {

// Claims the engine for one operation. One started while another runs (from
// Observer::Pump, say) would pull the buffers and files from under it: it
// fails before it touches anything.
struct Engine::Running {
  explicit Running(Engine& codec) : codec(codec) {
    if (codec.running_) Fail(text::kAlreadyRunning, ErrorKind::Misuse);
    codec.running_ = true;
  }
  ~Running() { codec.running_ = false; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  Engine& codec;
};

// The two buffers for the life of one operation. Zeroed, since the block
// encoder reads a little beyond its input.
struct Engine::Buffers {
  Buffers(Engine& codec, const char* message) : codec(codec) {
    codec.read_buffer_.reset(new (std::nothrow) uint8_t[BufferSize]());
    codec.write_buffer_.reset(new (std::nothrow) uint8_t[BufferSize]());
    if (!codec.read_buffer_ || !codec.write_buffer_) {
      Release();
      Fail(message, ErrorKind::NoMemory);
    }
  }
  ~Buffers() { Release(); }
  Buffers(const Buffers&) = delete;
  Buffers& operator=(const Buffers&) = delete;
  void Release() {
    codec.write_buffer_.reset();
    codec.read_buffer_.reset();
  }
  Engine& codec;
};

// Closes the input and drops an output not yet committed, on every way out.
struct Engine::Files {
  explicit Files(Engine& codec) : codec(codec) {}
  ~Files() {
    codec.out_file_.Discard();
    codec.in_file_.Close();
    codec.in_ = nullptr;
    codec.out_ = nullptr;
  }
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;
  Engine& codec;
};

}  // namespace lzrw1
