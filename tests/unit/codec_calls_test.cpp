// How the one-shot calls meet threads: none started for small work, the
// calling thread when the system gives none, and a call nested from
// Observer::Pump refused.
#include <gtest/gtest.h>
#include <lzrw1.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <lzrw1.hpp>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/helpers/thread_count.h"
#endif

namespace {

using Bytes = std::vector<uint8_t>;
using lzrw1::TCompressMode;

Bytes Data(size_t size) {
  Bytes out(size);
  uint32_t x = 12345;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    out[i] = (i / 5000) % 2 ? static_cast<uint8_t>(x >> 24) : static_cast<uint8_t>("calls "[i % 6]);
  }
  return out;
}

// Pump of an operation calls another on the same codec.
class NestingObserver final : public lzrw1::Observer {
 public:
  lzrw1::Codec* codec = nullptr;
  const Bytes* packed = nullptr;
  int nested = 0;
  int refused = 0;
  void Pump() override {
    if (nested++ > 0) return;
    Bytes out;
    lzrw1::MemorySource in(packed->data(), packed->size());
    lzrw1::VectorSink sink(out);
    try {
      codec->Decompress(in, sink);
    } catch (const lzrw1::ELzrw1Exception& e) {
      if (e.Kind() == lzrw1::ErrorKind::Misuse) ++refused;
    }
  }
};

TEST(CodecCalls, ACallNestedFromPumpIsRefusedAndTheRunningOneGoesOn) {
  const Bytes data = Data(600000);
  for (const TCompressMode mode : {TCompressMode::Fast, TCompressMode::Good}) {
    const Bytes packed = lzrw1::CompressMemory(data.data(), data.size(), mode);
    for (const unsigned threads : {1u, 4u}) {
      NestingObserver observer;
      lzrw1::Codec codec(&observer);
      observer.codec = &codec;
      observer.packed = &packed;
      codec.SetThreads(threads);
      Bytes out;
      lzrw1::MemorySource in(packed.data(), packed.size());
      lzrw1::VectorSink sink(out);
      EXPECT_EQ(codec.Decompress(in, sink), static_cast<int64_t>(data.size()));
      EXPECT_EQ(out, data);
      EXPECT_EQ(observer.refused, 1) << threads;
    }
  }
}

// Pumps, and on which threads.
class PumpCounter final : public lzrw1::Observer {
 public:
  std::thread::id caller = std::this_thread::get_id();
  int pumps = 0;
  int elsewhere = 0;
  void Pump() override {
    ++pumps;
    if (std::this_thread::get_id() != caller) ++elsewhere;
  }
};

// A window's program handles its messages in Pump: every operation pumps as
// its batches go, on the thread that started it, whatever the thread count.
TEST(CodecCalls, EveryOperationPumpsOnTheCallingThreadAsItGoes) {
  const size_t size = size_t{3} << 20;
  const Bytes data = Data(size);
  for (const TCompressMode mode : {TCompressMode::Fast, TCompressMode::Good}) {
    for (const unsigned threads : {1u, 4u}) {
      SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)) + ", threads " +
                   std::to_string(threads));
      PumpCounter compressing;
      lzrw1::Codec codec(&compressing);
      codec.SetThreads(threads);
      Bytes packed;
      lzrw1::MemorySource in(data.data(), data.size());
      lzrw1::VectorSink sink(packed);
      codec.Compress(in, sink, static_cast<int32_t>(size), mode);
      // At least once per batch of 256 KiB.
      EXPECT_GE(compressing.pumps, 12);
      EXPECT_EQ(compressing.elsewhere, 0);
      PumpCounter restoring;
      codec.SetObserver(&restoring);
      Bytes out;
      lzrw1::MemorySource back(packed.data(), packed.size());
      lzrw1::VectorSink restored(out);
      codec.Decompress(back, restored);
      EXPECT_EQ(out, data);
      EXPECT_GE(restoring.pumps, 12);
      EXPECT_EQ(restoring.elsewhere, 0);
    }
  }
}

#ifndef _WIN32
using test_support::ThreadCount;

// The most threads the process had at any Pump of an operation.
class TaskCounter final : public lzrw1::Observer {
 public:
  size_t most = 0;
  void Pump() override { most = std::max(most, ThreadCount()); }
};

TEST(CodecCalls, ThreadsZeroStartsNoThreadForWorkOneBatchHolds) {
  for (const TCompressMode mode : {TCompressMode::Fast, TCompressMode::Good}) {
    // The large one first: a sanitizer's own thread, started with the first
    // threads, is then there before the count.
    for (const size_t size : {size_t{3} << 20, size_t{100}, size_t{200000}}) {
      const Bytes data = Data(size);
      const size_t before = ThreadCount();
      TaskCounter counter;
      lzrw1::Codec codec(&counter);
      codec.SetThreads(0);
      Bytes packed;
      lzrw1::MemorySource in(data.data(), data.size());
      lzrw1::VectorSink sink(packed);
      codec.Compress(in, sink, static_cast<int32_t>(size), mode);
      Bytes out;
      lzrw1::MemorySource back(packed.data(), packed.size());
      lzrw1::VectorSink restored(out);
      codec.Decompress(back, restored);
      EXPECT_EQ(out, data);
      if (size < 256 * 1024) {
        EXPECT_EQ(counter.most, before) << size;
      } else if (std::thread::hardware_concurrency() > 1) {
        EXPECT_GT(counter.most, before) << size;  // the count the rule leaves alone
      }
    }
  }
}

size_t VirtualBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) * 1024;
  }
  return 0;
}

// With no room left for a thread's stack, the calls still code, on the
// calling thread, or say the memory is short; the bytes are the same.
TEST(CodecCalls, OneShotCallsGoOnWhenNoThreadCanBeStarted) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' shadow memory leaves no address space to limit";
#endif
  const Bytes data = Data(3u << 20);
  for (const int method : {LZRW1_METHOD_LZRW1KH, LZRW1_METHOD_LZH}) {
    Bytes expected(lzrw1_compress_bound(data.size(), method));
    size_t expected_size = 0;
    ASSERT_EQ(lzrw1_compress(data.data(), data.size(), expected.data(), expected.size(),
                             &expected_size, method, 1),
              LZRW1_OK);
    expected.resize(expected_size);
    Bytes packed(lzrw1_compress_bound(data.size(), method));
    Bytes out(data.size());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A stack is 8 MiB or more; the buffers of the calls need less.
      const rlimit limit{VirtualBytes() + (6u << 20), VirtualBytes() + (6u << 20)};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
      size_t size = 0;
      int code =
          lzrw1_compress(data.data(), data.size(), packed.data(), packed.size(), &size, method, 4);
      if (code == LZRW1_OK) {
        if (Bytes(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size)) != expected)
          _exit(4);
        code = lzrw1_decompress(packed.data(), size, out.data(), out.size(), &size, 4);
        if (code == LZRW1_OK && out != data) _exit(5);
      }
      _exit(code == LZRW1_OK ? 0 : code == LZRW1_ERROR_NO_MEMORY ? 1 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "method " << method;
  }
}
#endif

}  // namespace
