/*
 * Walks a file container by container and reports what it holds, for the info command.
 * SurveyContainer reads each 8-byte header at the current position, then asks WalkChunks or
 * DecodedEnd where that container ends and carries on from there, until the bytes met no longer
 * begin a container. Damage found in headers or chunks comes back as text in the Survey; an
 * unreadable or foreign file is thrown instead. RunInfo turns damage into a failure too, so a
 * report is printed only for a file whose walk reached its end.
 */
#include "tools/info_survey.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>

#include "platform/files/file.h"
#include "tools/container_stream.h"
#include "tools/file_commands.h"
#include "tools/stdio_files.h"

namespace tool {
namespace {

// Little-endian, taken from the last byte down: 34 12 (hex) gives 0x1234. At most 4 bytes fit the
// result.
uint32_t Le(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

// Reads at most count bytes at position; the count read, -1 on failure.
int32_t ReadAt(platform::File& file, int64_t position, uint8_t* buffer, int32_t count) {
  if (!file.Seek(position)) return -1;
  int32_t done = 0;
  // Read may return fewer bytes than asked, so it is repeated until the count is met or 0 marks
  // the end; a short result therefore means the file ends there.
  while (done < count) {
    const int32_t got = file.Read(buffer + done, count - done);
    if (got < 0) return -1;
    if (got == 0) break;
    done += got;
  }
  return done;
}

// The end of the LZRW1/KH container whose payload starts at position, or
// nullopt with the damage said.
std::optional<int64_t> WalkChunks(platform::File& file, int64_t position, int32_t stored,
                                  int64_t file_size, std::string& damage) {
  // The last chunk is the one that falls short of a full block, so there is always one more than
  // the full blocks: a stored size of 0 needs 1 chunk, and exactly two blocks need 3, the last
  // holding 0 bytes.
  const int64_t chunks = stored / lzrw1::BlockSize + 1;
  for (int64_t i = 1; i <= chunks; ++i) {
    const std::string which = "chunk " + std::to_string(i) + " of " + std::to_string(chunks);
    uint8_t head[3];
    if (ReadAt(file, position, head, 2) != 2) {
      damage = "ends before " + which;
      return std::nullopt;
    }
    const uint32_t length = Le(head, 2);
    // The length counts the flag byte as well as the data, hence at least 1 and at most a block
    // plus 1.
    if (length == 0 || length > lzrw1::BlockSize + 1) {
      damage = which + " has the impossible length " + std::to_string(length);
      return std::nullopt;
    }
    // The body is skipped, not read, so its presence is judged by the file size: a chunk at 8 with
    // length 100 needs a file of at least 110 bytes.
    if (position + 2 + length > file_size || ReadAt(file, position + 2, head + 2, 1) != 1) {
      damage = "ends inside " + which;
      return std::nullopt;
    }
    position += 2 + length;
    // A stored block tells its decoded size without decoding.
    const int64_t expected = i < chunks ? lzrw1::BlockSize : stored % lzrw1::BlockSize;
    if (head[2] == 0x80 && length - 1 != expected) {
      damage = which + " stores " + std::to_string(length - 1) + " bytes, not " +
               std::to_string(expected);
      return std::nullopt;
    }
  }
  return position;
}

// The end of the LZH container at position: its bit stream tells its end
// only to the decoder.
int64_t DecodedEnd(platform::File& file, int64_t position, const std::string& name) {
  // Starts at the header, not the payload, as the decoder reads the header itself. Whatever the
  // decoder throws passes through to the caller.
  if (!file.Seek(position)) throw ToolError("cannot be read");
  lzrw1::Engine codec;
  RereadSource source(file);
  NullSink sink;
  codec.Decompress(source, sink, name, platform::NullDevice());
  // The decoder may have taken bytes beyond its own end; they are given back so that the position
  // is the container's end and not that of the last read.
  source.Unread(codec.ReadAhead());
  return position + source.Position();
}

}  // namespace

Survey SurveyContainer(const std::string& path, const std::string& name) {
  Survey survey;
  // One open for everything, so that what is surveyed is one file.
  platform::File file = platform::File::OpenRead(path);
  if (!file.IsOpen()) throw platform::Exception("Lzrw1 : Inputfile " + name + " not found !");
  survey.file_size = file.Size();
  int64_t position = 0;
  for (;;) {
    uint8_t header[8];
    const int32_t count = ReadAt(file, position, header, 8);
    if (count < 0) throw ToolError("cannot be read");
    const bool magic =
        count >= 4 && (Le(header, 4) == lzrw1::LzrwMagic || Le(header, 4) == lzrw1::LzhMagic);
    // Once one container is complete, anything that does not start with a magic ends the walk
    // normally: 3 leftover bytes are trailing, while a magic followed by too few bytes is a
    // damaged container.
    if (survey.containers > 0 && (count == 0 || !magic)) {
      survey.trailing = survey.file_size - position;
      return survey;
    }
    // A later container's damage is said with its number.
    const std::string which =
        survey.containers > 0 ? "container " + std::to_string(survey.containers + 1) + ": " : "";
    if (count < 4 && survey.containers == 0) {
      survey.damage = "shorter than its header (" + std::to_string(count) + " bytes)";
      return survey;
    }
    // Only the first container gets here without a magic; for later ones the walk has already
    // returned.
    if (!magic) throw platform::Exception("Lzrw1 : " + name + " : NOT A COMPRESSED FILE !");
    const uint32_t kind = Le(header, 4);
    if (survey.containers == 0) survey.magic = kind;
    if (count < 8) {
      survey.damage = which + "shorter than its header (" + std::to_string(count) + " bytes)";
      return survey;
    }
    // The size is signed, so a field of FF FF FF FF reads as -1 and is refused before it can set a
    // chunk count.
    const auto stored = static_cast<int32_t>(Le(header + 4, 4));
    if (stored < 0) {
      survey.damage = which + "negative stored size " + std::to_string(stored);
      return survey;
    }
    if (kind == lzrw1::LzhMagic) {
      if (stored > 0 && survey.file_size == position + 8) {
        survey.damage = which + "no payload";
        return survey;
      }
      position = DecodedEnd(file, position, name);
    } else {
      std::string damage;
      const std::optional<int64_t> end =
          WalkChunks(file, position + 8, stored, survey.file_size, damage);
      if (!end) {
        survey.damage = which + damage;
        return survey;
      }
      position = *end;
    }
    // Summed in 64 bits, as several containers together can exceed the 32-bit size of one.
    survey.stored += stored;
    ++survey.containers;
  }
}

int RunInfo(const Options& options) {
  bool all_well = true;
  for (const std::string& name : options.files) {
    // &= still runs the job after an earlier failure, so each file gets its report.
    all_well &= RunJob(name, [&] {
      // A stream is surveyed from a copy, which can be positioned.
      std::optional<Temporary> spool;
      std::string path = name;
      std::error_code error;
      const auto type = std::filesystem::status(file_loop::PathOf(name), error).type();
      if (name == kStdio || type == std::filesystem::file_type::fifo ||
          type == std::filesystem::file_type::character) {
        platform::File stream =
            name == kStdio ? platform::File::StandardInput() : platform::File::OpenRead(name);
        if (!stream.IsOpen()) throw platform::Exception("cannot be opened");
        spool.emplace("lzrw1-stdin", Shown(name));
        SpoolStream(stream, *spool);
        path = spool->path();
      }
      const Survey survey = SurveyContainer(path, Shown(name));
      if (!survey.damage.empty()) throw ToolError("damaged: " + survey.damage);
      if (options.files.size() > 1) std::cout << "file: " << name << '\n';
      std::cout << "method: " << MethodName(survey.magic) << '\n'
                << "stored size: " << survey.stored << '\n'
                << "compressed size: " << survey.file_size << '\n'
                << "ratio: " << Ratio(survey.file_size, survey.stored) << '\n';
      if (survey.containers > 1) std::cout << "containers: " << survey.containers << '\n';
      if (survey.trailing > 0) {
        std::cout << "trailing garbage: " << survey.trailing << " bytes\n";
      }
    });
  }
  return ExitStatus(all_well);
}

}  // namespace tool
