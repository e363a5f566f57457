#include "tools/info_survey.h"

#include <iostream>

#include "platform/files/file.h"
#include "tools/stdio_files.h"

namespace tool {
namespace {

uint32_t Le(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

}  // namespace

Survey SurveyContainer(const std::string& path) {
  Survey survey;
  platform::File file = platform::File::OpenRead(path);
  // The component's own message for a missing or foreign file.
  if (!file.IsOpen()) lzrw1::ReadContainerInfo(path);
  survey.file_size = file.Size();
  uint8_t header[8];
  const int32_t count = file.Read(header, 8);
  if (count < 0) throw ToolError(path + ": cannot be read");
  if (count < 4) {
    survey.damage = "shorter than its header (" + std::to_string(count) + " bytes)";
    return survey;
  }
  survey.magic = Le(header, 4);
  if (survey.magic != lzrw1::LzrwMagic && survey.magic != lzrw1::LzhMagic) {
    file.Close();
    lzrw1::ReadContainerInfo(path);
    throw ToolError(path + ": not a compressed file");
  }
  if (count < 8) {
    survey.damage = "shorter than its header (" + std::to_string(count) + " bytes)";
    return survey;
  }
  survey.stored = static_cast<int32_t>(Le(header + 4, 4));
  if (survey.stored < 0) {
    survey.damage = "negative stored size " + std::to_string(survey.stored);
    return survey;
  }
  if (survey.magic == lzrw1::LzhMagic) {
    if (survey.stored > 0 && survey.file_size == 8) survey.damage = "no payload";
    return survey;
  }
  const int64_t chunks = survey.stored / lzrw1::BlockSize + 1;
  int64_t position = 8;
  for (int64_t i = 1; i <= chunks; ++i) {
    const std::string which = "chunk " + std::to_string(i) + " of " + std::to_string(chunks);
    uint8_t head[2];
    if (!file.Seek(position) || file.Read(head, 2) != 2) {
      survey.damage = "ends before " + which;
      return survey;
    }
    const uint32_t length = Le(head, 2);
    if (length == 0 || length > lzrw1::BlockSize + 1) {
      survey.damage = which + " has the impossible length " + std::to_string(length);
      return survey;
    }
    uint8_t flag = 0;
    position += 2 + length;
    if (position > survey.file_size || file.Read(&flag, 1) != 1) {
      survey.damage = "ends inside " + which;
      return survey;
    }
    // A stored block tells its decoded size without decoding.
    const int64_t expected = i < chunks ? lzrw1::BlockSize : survey.stored % lzrw1::BlockSize;
    if (flag == 0x80 && length - 1 != expected) {
      survey.damage = which + " stores " + std::to_string(length - 1) + " bytes, not " +
                      std::to_string(expected);
      return survey;
    }
  }
  return survey;
}

int RunInfo(const Options& options) {
  bool all_well = true;
  for (const std::string& name : options.files) {
    all_well &= RunJob([&] {
      const Input input(name, true);
      const Survey survey = SurveyContainer(input.path());
      if (!survey.damage.empty()) {
        throw ToolError(Shown(name) + ": damaged: " + survey.damage);
      }
      if (options.files.size() > 1) std::cout << "file: " << name << '\n';
      std::cout << "method: " << MethodName(survey.magic) << '\n'
                << "stored size: " << survey.stored << '\n'
                << "compressed size: " << survey.file_size << '\n'
                << "ratio: " << Ratio(survey.file_size, survey.stored) << '\n';
    });
  }
  return all_well ? kSuccess : kFailure;
}

}  // namespace tool
