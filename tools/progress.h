// The progress line of lzrw1 on standard error.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "codec/engine.h"
#include "tools/file_io.h"
#include "tools/file_loop.h"
#include "tools/messages.h"
#include "tools/tool_common.h"

namespace tool {

// A line on standard error with the input consumed, its share of the input,
// the rate and the time left, redrawn at most four times a second and erased
// at the end. Without a known input size it shows the bytes and the rate.
// Several files coded at once share one line, which counts them together.
class ProgressMeter final : public StatusLine {
 public:
  ProgressMeter(bool enabled, int64_t input_size)
      : enabled_(enabled), input_size_(input_size), start_(Clock::now()), last_(start_) {
    if (enabled_) SetStatusLine(this);
  }
  ~ProgressMeter() override {
    if (!enabled_) return;
    SetStatusLine(nullptr);
    const std::lock_guard lock(ConsoleLock());
    Erase();
  }
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  bool Enabled() const { return enabled_; }

  // From any thread.
  void Add(int64_t bytes) {
    const int64_t done = done_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    const std::lock_guard lock(ConsoleLock());
    Tick(done);
  }

  void Erase() override {
    if (width_ > 0) std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
    std::fflush(stderr);
    width_ = 0;
  }

 private:
  using Clock = std::chrono::steady_clock;

  void Tick(int64_t done) {
    const auto now = Clock::now();
    if (now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    char line[128];
    int n = std::snprintf(line, sizeof line, "\r%.1f MiB", static_cast<double>(done) / 1048576.0);
    if (input_size_ > 0 && n > 0) {
      n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "  %3lld%%",
                         static_cast<long long>(done * 100 / input_size_));
    }
    if (n > 0) {
      n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "  %.1f MB/s", rate / 1e6);
    }
    if (input_size_ > 0 && rate > 0 && done <= input_size_ && n > 0) {
      const auto left = static_cast<long long>(static_cast<double>(input_size_ - done) / rate);
      n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n),
                         "  %lld:%02lld:%02lld left", left / 3600, left / 60 % 60, left % 60);
    }
    if (n <= 0) return;
    // Pad over a longer line drawn before.
    const size_t length = static_cast<size_t>(n) - 1;
    std::fprintf(stderr, "%s%*s", line, static_cast<int>(width_ > length ? width_ - length : 0),
                 "");
    std::fflush(stderr);
    if (length > width_) width_ = length;
  }

  bool enabled_;
  int64_t input_size_;
  std::atomic<int64_t> done_{0};
  // Under the console lock.
  Clock::time_point start_;
  Clock::time_point last_;
  size_t width_ = 0;
};

// The line all the files coded at once share; nullptr when files go one at
// a time, each with a line of its own.
inline ProgressMeter* shared_meter = nullptr;

// Feeds what codec reads to the progress line for as long as it lives.
class ProgressLine final : public lzrw1::Observer {
 public:
  ProgressLine(lzrw1::Engine& codec, bool enabled, int64_t input_size) : codec_(codec) {
    if (shared_meter == nullptr) own_.emplace(enabled, input_size);
    meter_ = shared_meter != nullptr ? shared_meter : &*own_;
    if (meter_->Enabled()) codec_.SetObserver(this);
  }
  ~ProgressLine() override { codec_.SetObserver(nullptr); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Progress(bool fast, int64_t read, int64_t written) override {
    (void)fast, (void)written;
    meter_->Add(read - read_);
    read_ = read;
  }

 private:
  lzrw1::Engine& codec_;
  std::optional<ProgressMeter> own_;
  ProgressMeter* meter_;
  int64_t read_ = 0;
};

// While it lives, the files of one command share one progress line, when
// they go several at once: the line counts the sizes of all the inputs.
class SharedProgress {
 public:
  SharedProgress(bool enabled, const std::vector<file_loop::Job>& jobs, unsigned threads) {
    if (!enabled || file_loop::JobsAtOnce(threads, jobs.size()) <= 1) return;
    // Sizes from the folder: opening a FIFO here would be taken by its
    // writer as the reader.
    int64_t total = 0;
    for (const file_loop::Job& job : jobs) {
      std::error_code error;
      const std::string& input = job.files[0];
      const std::filesystem::path path = PathOf(input);
      if (total < 0 || input == kStdio || !std::filesystem::is_regular_file(path, error)) {
        total = -1;
        continue;
      }
      const auto size = std::filesystem::file_size(path, error);
      total = error ? -1 : total + static_cast<int64_t>(size);
    }
    meter_.emplace(true, total);
    shared_meter = &*meter_;
  }
  ~SharedProgress() { shared_meter = nullptr; }
  SharedProgress(const SharedProgress&) = delete;
  SharedProgress& operator=(const SharedProgress&) = delete;

 private:
  std::optional<ProgressMeter> meter_;
};

// Runs the loop over the files, several at once when -T allows, with one
// progress line for them all.
inline bool RunLoop(const Options& options, const std::vector<file_loop::Job>& jobs, bool enabled,
                    bool stop_at_failure = false) {
  const SharedProgress progress(enabled, jobs, options.threads);
  return file_loop::RunAll(jobs, options.threads, stop_at_failure);
}

}  // namespace tool
