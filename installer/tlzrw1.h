// Tlzrw1: the file codec component. Compresses and decompresses whole files in
// the container of lzrw1.hpp, with LZRW1/KH (fast) or LZH (good), showing
// its work in its caption. A thin layer over one process-wide Engine: one
// operation at a time in the whole process, on the GUI thread, with the
// application's messages handled after every block.
#pragma once

#include <cstdint>
#include <string>

#include "codec/engine.h"
#include "platform/vcl/vcl_core.h"

namespace lzrw1 {

class Tlzrw1 : public vcl::TCustomPanel {
 public:
  explicit Tlzrw1(vcl::TComponent* owner);

  std::string InputFile;
  std::string OutputFile;
  TCompressMode CompressMode = TCompressMode::Good;
  // Replace a file already under OutputFile's name (the default), or keep it
  // and fail with the Outputfile text, however late the name was taken.
  platform::IfExists OutputIfExists = platform::IfExists::Replace;

  // Restores InputFile into OutputFile, the method taken from the magic, and
  // returns the bytes written. Raises ELzrw1Exception (or lets an ElzhException
  // pass) on failure; OutputFile then holds what it held before.
  int32_t Decompress();

  // Compresses InputFile into OutputFile with CompressMode (Auto asks Advise)
  // and returns the size of the output. Failures as for Decompress.
  int32_t Compress();

  // Trial-codes two 32 KiB samples of InputFile with LZRW1/KH: Fast when they
  // shrink below 40 %, else Good. Files under three blocks get Good untried,
  // and CompressMode becomes Good. Shows its guess in the caption.
  TCompressMode Advise();

  void Loaded() override;

  // The published properties as a form resource sets them. The caption is
  // not published: the component alone sets it.
  bool SetProperty(const std::string& name, const vcl::TPropertyValue& value,
                   vcl::TComponent& root) override;

  // The byte-stream callbacks for the lzh unit, valid only while an LZH
  // operation runs.
  void LzhReader(uint8_t* buffer, uint16_t count, uint16_t& actual) {
    Engine().LzhReader(buffer, count, actual);
  }
  // A count of 0 writes out what the buffer holds.
  void LzhWriter(uint8_t* buffer, uint16_t count, uint16_t& actual) {
    Engine().LzhWriter(buffer, count, actual);
  }

  // The bytes the running or the last operation has written, for a caller
  // that watches its progress itself.
  static int64_t ProgressWritten() { return Engine().BytesWritten(); }

 private:
  friend class Tlzrw1TestAccess;
  struct Operation;

  // Messages after every block, progress in the caption.
  class Display final : public Observer {
   public:
    explicit Display(Tlzrw1& owner) : owner_(owner) {}
    void Pump() override;
    void Progress(bool fast, int64_t read, int64_t written) override;

   private:
    Tlzrw1& owner_;
  };

  // The one set of buffers, handles and counters of the process.
  static lzrw1::Engine& Engine();
  TCompressMode AdviseTrial();
  void ShowOutcome(const char* verb);

  Display display_{*this};
  static inline bool Running = false;
};

// What the header of a container says, for tools that list files (declared
// in lzrw1.hpp): ContainerInfo, ReadContainerInfo.

}  // namespace lzrw1
