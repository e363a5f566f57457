// Speed of the two codecs next to their peers on the same data in the same
// run: the LZRW1/KH block coder against LZ4 on the same 32768-byte blocks,
// the LZH stream coder against zlib (deflate level 6) on one stream. Inputs
// stay in memory; MB are 10^6 bytes of uncompressed data; every round trip is
// checked with memcmp outside the timed loops. A summary follows the table:
// the best pass of each row, the speed ratio ours/peer and each codec's
// compression ratio.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lzrw1.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "codec/engine.h"
#include "lzh/lzh_decode.h"
#include "lzh/lzh_encode.h"
#include "lzrw1kh/lzrw1kh.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Both block coders work on this size. At 32768 it fits the uint16_t lengths of the LZRW1/KH
// calls, so the casts in the block loops lose nothing.
constexpr size_t kBlock = lzrw1kh::BLOCK_SIZE;
// 4194304 bytes, or 128 whole blocks. The inputs must stay within int, uInt and int32_t, because
// the codec calls below cast their sizes to these types.
constexpr size_t kMaxInput = 4u << 20;

// Ends the whole run, as numbers after a failed codec call would mean nothing. LoadBinary relies
// on the noreturn attribute: its last path ends here without returning a value.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "codec_bench: %s\n", what.c_str());
  std::exit(1);
}

// English-like text: words drawn with a Zipf-like skew, sentences with
// capitals and punctuation, paragraphs.
Bytes MakeText(size_t size) {
  static const char* const kWords[] = {
      "the",      "of",     "and",       "to",        "a",         "in",     "is",      "that",
      "it",       "was",    "for",       "on",        "are",       "as",     "with",    "his",
      "they",     "at",     "be",        "this",      "from",      "have",   "or",      "by",
      "one",      "had",    "not",       "but",       "what",      "all",    "were",    "when",
      "we",       "there",  "can",       "an",        "your",      "which",  "their",   "said",
      "if",       "do",     "will",      "each",      "about",     "how",    "up",      "out",
      "them",     "then",   "she",       "many",      "some",      "so",     "these",   "would",
      "other",    "into",   "has",       "more",      "her",       "two",    "like",    "him",
      "see",      "time",   "could",     "no",        "make",      "than",   "first",   "been",
      "its",      "who",    "now",       "people",    "my",        "made",   "over",    "did",
      "down",     "only",   "way",       "find",      "use",       "may",    "water",   "long",
      "little",   "very",   "after",     "words",     "called",    "just",   "where",   "most",
      "know",     "get",    "through",   "back",      "much",      "before", "go",      "good",
      "new",      "write",  "our",       "used",      "me",        "man",    "too",     "any",
      "day",      "same",   "right",     "look",      "think",     "also",   "around",  "another",
      "came",     "come",   "work",      "three",     "word",      "must",   "because", "does",
      "part",     "even",   "place",     "well",      "such",      "here",   "take",    "why",
      "things",   "help",   "put",       "years",     "different", "away",   "again",   "off",
      "went",     "old",    "number",    "great",     "tell",      "men",    "say",     "small",
      "every",    "found",  "still",     "between",   "name",      "should", "home",    "big",
      "give",     "air",    "line",      "set",       "own",       "under",  "read",    "last",
      "never",    "us",     "left",      "end",       "along",     "while",  "might",   "next",
      "sound",    "below",  "saw",       "something", "thought",   "both",   "few",     "those",
      "always",   "show",   "large",     "often",     "together",  "asked",  "house",   "world",
      "going",    "want",   "school",    "important", "until",     "form",   "food",    "keep",
      "children", "feet",   "land",      "side",      "without",   "boy",    "once",    "animals",
      "life",     "enough", "took",      "sometimes", "four",      "head",   "above",   "kind",
      "began",    "almost", "live",      "page",      "got",       "earth",  "need",    "far",
      "hand",     "high",   "year",      "mother",    "light",     "parts",  "country", "father",
      "let",      "night",  "following", "picture",   "being",     "study",  "second",  "eyes",
      "soon",     "times",  "story",     "boys",      "since",     "white",  "days",    "ever",
      "paper",    "hard",   "near",      "sentence",  "better",    "best",   "across",  "during"};
  constexpr size_t kCount = std::size(kWords);
  // A fixed seed gives the same text on each run of one build. The engine's sequence is set by the
  // standard but the distribution's is not, so another standard library may draw other words.
  std::mt19937 rng(20240601);
  // Rank r drawn with weight 1/(r+1): a cumulative table and a binary search.
  std::vector<double> cumulative(kCount);
  double total = 0;
  // The running sum goes 1, 1.5, 1.833 and so on. A draw of 1.2 finds 1.5 as the first entry not
  // below it, which is rank 1, the word "of".
  for (size_t r = 0; r < kCount; ++r) cumulative[r] = (total += 1.0 / static_cast<double>(r + 1));
  std::uniform_real_distribution<double> pick(0.0, total);
  std::string text;
  text.reserve(size + 64);
  bool sentence_start = true;
  while (text.size() < size) {
    const size_t r = static_cast<size_t>(
        std::lower_bound(cumulative.begin(), cumulative.end(), pick(rng)) - cumulative.begin());
    // The clamp keeps the index inside the table even if the search ends past the last entry.
    std::string word = kWords[std::min(r, kCount - 1)];
    // Works because each word in the table starts with a lowercase ASCII letter: 't' - 'a' + 'A'
    // is 'T'.
    if (sentence_start) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    text += word;
    sentence_start = false;
    // Of 100 values, 0 to 5 end the sentence, 6 to 10 add a comma and the other 89 add a plain
    // space. One sentence end in eight also ends the paragraph.
    const uint32_t u = rng() % 100;
    if (u < 6) {
      text += ". ";
      sentence_start = true;
      if (rng() % 8 == 0) text += "\n\n";
    } else if (u < 11) {
      text += ", ";
    } else {
      text += ' ';
    }
  }
  // The loop stops only once it has reached or passed size, so the surplus is cut off here, if
  // need be in the middle of a word. The 64 bytes reserved above cover that surplus.
  text.resize(size);
  return Bytes(text.begin(), text.end());
}

// A shared library or program of the system, at most kMaxInput bytes of it.
Bytes LoadBinary(std::string& name) {
  namespace fs = std::filesystem;
  // Tried in this order. The largest regular file in /usr/bin is added behind them and so serves
  // only when none of these can be used.
  std::vector<fs::path> candidates = {"/usr/lib/x86_64-linux-gnu/libstdc++.so.6",
                                      "/usr/lib/aarch64-linux-gnu/libstdc++.so.6",
                                      "/usr/lib64/libstdc++.so.6", "/usr/lib/libstdc++.so.6",
                                      "/usr/lib/x86_64-linux-gnu/libc.so.6"};
  std::error_code ec;
  fs::path largest;
  uintmax_t largest_size = 0;
  // With an error code, a directory that cannot be opened gives an empty loop instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator("/usr/bin", ec)) {
    const auto size = entry.is_regular_file(ec) ? entry.file_size(ec) : 0;
    // ec must be tested before the size: on failure file_size returns the largest uintmax_t, which
    // would win every comparison.
    if (!ec && size > largest_size) {
      largest_size = size;
      largest = entry.path();
    }
  }
  if (!largest.empty()) candidates.push_back(largest);
  for (const auto& path : candidates) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    Bytes data(kMaxInput);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // A file shorter than the buffer sets the stream's fail state, but gcount still tells how much
    // arrived, so the vector shrinks to the bytes really read.
    data.resize(static_cast<size_t>(in.gcount()));
    // Fewer than 262144 bytes, eight blocks, is too little to measure, so the next candidate is
    // tried.
    if (data.size() < 256 * 1024) continue;
    // Library paths are often symbolic links; canonical follows them, so the summary names the
    // real file.
    name = fs::canonical(path, ec).filename().string();
    return data;
  }
  Fail("no shared library or program found to use as binary input");
}

// Incompressible input from a fixed seed. Only whole 8-byte words are filled, so a size that is no
// multiple of 8 would leave zeros at the end.
Bytes MakeRandom(size_t size) {
  std::mt19937_64 rng(7);
  Bytes b(size);
  for (size_t i = 0; i + 8 <= size; i += 8) {
    const uint64_t v = rng();
    std::memcpy(&b[i], &v, 8);
  }
  return b;
}

// Blocks of one block coder, stored back to back.
struct BlockStream {
  // Sized for the worst case and not trimmed after coding, so its size() is room, not output.
  // Total() gives the bytes in use.
  Bytes data;
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> lengths;
  // The blocks have no gaps, so the end of the last one is the total. The empty case is split off
  // because back() needs an element.
  size_t Total() const { return offsets.empty() ? 0 : offsets.back() + lengths.back(); }
};

// One input with its reference output from each coder, filled by Prepare and only read by the
// rows. The rows and the container cache keep its address, so it must not move once they exist.
struct Input {
  std::string name;
  std::string label;
  Bytes data;  // followed by two readable bytes, which CompressBlock may read
  // The length to use everywhere: after Prepare, data.size() is larger by the two padding bytes.
  size_t size = 0;
  BlockStream lzrw;
  BlockStream lz4;
  Bytes zlib;
  Bytes lzh;
  // Rounds up, so a short tail counts as a block: 32768 bytes make one block, 32769 make two.
  size_t Blocks() const { return (size + kBlock - 1) / kBlock; }
};

// --- The eight coders, each one whole pass over an input. ---

size_t LzrwCompress(const Input& in, BlockStream& out) {
  uint8_t* const base = out.data.data();
  // Write position in the output. It advances by the coded length, not by kBlock, which is why
  // offsets has to be recorded for the decoder.
  uint32_t at = 0;
  for (size_t b = 0, pos = 0; pos < in.size; ++b, pos += kBlock) {
    const auto n = static_cast<uint16_t>(std::min(kBlock, in.size - pos));
    const uint16_t coded = lzrw1kh::CompressBlock(in.data.data() + pos, base + at, n);
    out.offsets[b] = at;
    out.lengths[b] = coded;
    at += coded;
  }
  return at;
}

// Block b goes to its fixed place b * kBlock, whatever the other blocks gave. Only lengths are
// judged here; the contents are compared by the caller.
bool LzrwDecompress(const Input& in, uint8_t* out) {
  bool ok = true;
  for (size_t b = 0; b < in.Blocks(); ++b) {
    const uint16_t n =
        lzrw1kh::DecompressBlock(in.lzrw.data.data() + in.lzrw.offsets[b], out + b * kBlock,
                                 static_cast<uint16_t>(in.lzrw.lengths[b]));
    // The last block may be short: for 40000 bytes, block 1 must give 40000 - 32768 = 7232. A
    // mismatch is noted without stopping, so the pass still covers each block.
    ok &= n == std::min(kBlock, in.size - b * kBlock);
  }
  return ok;
}

size_t Lz4Compress(const Input& in, BlockStream& out) {
  const int bound = LZ4_compressBound(static_cast<int>(kBlock));
  char* const base = reinterpret_cast<char*>(out.data.data());
  uint32_t at = 0;
  for (size_t b = 0, pos = 0; pos < in.size; ++b, pos += kBlock) {
    const int n = static_cast<int>(std::min(kBlock, in.size - pos));
    const int coded = LZ4_compress_default(reinterpret_cast<const char*>(in.data.data() + pos),
                                           base + at, n, bound);
    // LZ4 reports a failure as 0, never as a valid length.
    if (coded <= 0) Fail("LZ4_compress_default failed");
    out.offsets[b] = at;
    out.lengths[b] = static_cast<uint32_t>(coded);
    at += static_cast<uint32_t>(coded);
  }
  return at;
}

// Each block is offered a full kBlock of room, the last one too, so out must hold Blocks() *
// kBlock bytes and not just in.size. A decoding error comes back negative and fails the length
// test.
bool Lz4Decompress(const Input& in, uint8_t* out) {
  bool ok = true;
  for (size_t b = 0; b < in.Blocks(); ++b) {
    const int n =
        LZ4_decompress_safe(reinterpret_cast<const char*>(in.lz4.data.data() + in.lz4.offsets[b]),
                            reinterpret_cast<char*>(out + b * kBlock),
                            static_cast<int>(in.lz4.lengths[b]), static_cast<int>(kBlock));
    ok &= n == static_cast<int>(std::min(kBlock, in.size - b * kBlock));
  }
  return ok;
}

// Codes the input in a single call, with out.size() as the room available. The zlib state is set
// up and freed on each call, so that cost is part of the timed pass.
size_t ZlibCompress(const Input& in, Bytes& out) {
  z_stream z{};
  if (deflateInit(&z, 6) != Z_OK) Fail("deflateInit failed");
  // zlib declares next_in without const by default but only reads through it.
  z.next_in = const_cast<Bytef*>(in.data.data());
  z.avail_in = static_cast<uInt>(in.size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const size_t produced = z.total_out;
  deflateEnd(&z);
  // Z_FINISH gives Z_STREAM_END only when all the output fitted; Z_OK here would mean that out ran
  // full.
  if (rc != Z_STREAM_END) Fail("deflate did not finish");
  return produced;
}

bool ZlibDecompress(const Input& in, uint8_t* out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) Fail("inflateInit failed");
  z.next_in = const_cast<Bytef*>(in.zlib.data());
  z.avail_in = static_cast<uInt>(in.zlib.size());
  z.next_out = out;
  z.avail_out = static_cast<uInt>(in.size);
  const int rc = inflate(&z, Z_FINISH);
  const size_t produced = z.total_out;
  inflateEnd(&z);
  // Both tests are needed: the first shows that the stream ended and its checksum matched, the
  // second that it gave as many bytes as the input has.
  return rc == Z_STREAM_END && produced == in.size;
}

// The LZH coder pulls and pushes one byte per call, as the codec component's
// adapters do (and, as they do, shows the decoder what it holds); here they
// read and write memory.
struct MemoryReader {
  const uint8_t* at;
  const uint8_t* end;
  // Delivers one byte whatever count is asked for. An actual of 0 is the sign for the end of the
  // input.
  void operator()(uint8_t* buffer, uint16_t, uint16_t& actual) {
    if (at < end) {
      *buffer = *at++;
      actual = 1;
    } else {
      actual = 0;
    }
  }
  // Shows the unread bytes without consuming them; the position moves only with Skip or a read.
  // The pointer stays valid because the input is not changed during a pass.
  const uint8_t* Ahead(std::size_t& available) const {
    available = static_cast<std::size_t>(end - at);
    return at;
  }
  // Has no bounds check, so count must not exceed what Ahead last reported, less any bytes read
  // since.
  void Skip(std::size_t count) { at += count; }
};

// When the room runs out, bytes are dropped but still reported as written, so the coder runs to
// its end. The caller must therefore look at overflow before using the result.
struct MemoryWriter {
  uint8_t* at;
  uint8_t* end;
  bool overflow = false;
  void operator()(uint8_t* buffer, uint16_t, uint16_t& actual) {
    if (at < end) {
      *at++ = *buffer;
    } else {
      overflow = true;
    }
    actual = 1;
  }
};

size_t LzhCompress(const Input& in, Bytes& out) {
  MemoryReader reader{in.data.data(), in.data.data() + in.size};
  MemoryWriter writer{out.data(), out.data() + out.size()};
  int32_t count = 0;
  lzh::LzhEncode(count, reader, writer);
  // count comes back as the number of input bytes coded, so this also catches an encoder that
  // stopped before the end of the input.
  if (writer.overflow || static_cast<size_t>(count) != in.size) Fail("LzhEncode output overflow");
  return static_cast<size_t>(writer.at - out.data());
}

// The decoder is told how many bytes to produce. The final position of the writer then proves that
// exactly so many came out.
bool LzhDecompress(const Input& in, uint8_t* out) {
  MemoryReader reader{in.lzh.data(), in.lzh.data() + in.lzh.size()};
  MemoryWriter writer{out, out + in.size};
  lzh::LzhDecode(static_cast<int32_t>(in.size), reader, writer);
  return !writer.overflow && writer.at == out + in.size;
}

// --- Preparing and checking the inputs. ---

Bytes& Scratch() {
  // One buffer shared by Prepare, which decodes into it, and Check, which compares it. It keeps
  // its memory from one input to the next.
  static Bytes scratch;
  return scratch;
}

// Compares whatever Scratch() holds now, so the decoder must have run just before. In Prepare it
// does so as part of the call's arguments.
void Check(const Input& in, bool ok, const char* codec) {
  if (!ok || std::memcmp(Scratch().data(), in.data.data(), in.size) != 0) {
    Fail(std::string(codec) + " round trip differs on " + in.name);
  }
}

// Makes the reference outputs and proves that each decodes back to the input. The order matters:
// the size is taken before the padding is added, and each decoder reads what its encoder stored
// here.
void Prepare(Input& in) {
  in.size = in.data.size();
  in.data.resize(in.size + 2, 0);
  const size_t blocks = in.Blocks();
  for (BlockStream* s : {&in.lzrw, &in.lz4}) {
    // Room for blocks that grow. The LZ4 bound for 32768 bytes is 32912, so each block gets 144 +
    // 8 spare bytes; 128 blocks add 19456, and 64 more follow at the end.
    s->data.assign(in.size + blocks * (LZ4_compressBound(kBlock) - kBlock + 8) + 64, 0);
    s->offsets.assign(blocks, 0);
    s->lengths.assign(blocks, 0);
  }
  LzrwCompress(in, in.lzrw);
  Lz4Compress(in, in.lz4);
  // Without a stream to look at, deflateBound gives a larger bound that does not depend on the
  // settings.
  in.zlib.resize(deflateBound(nullptr, static_cast<uLong>(in.size)) + 64);
  // The inner call runs first and sees the full buffer as its room; the resize then trims to the
  // bytes produced. Decoding and the summary take size() as the compressed size.
  in.zlib.resize(ZlibCompress(in, in.zlib));
  // A quarter more than the input, plus 1024 bytes. Should that not be enough, LzhCompress ends
  // the run instead of writing past the end.
  in.lzh.resize(in.size + in.size / 4 + 1024);
  in.lzh.resize(LzhCompress(in, in.lzh));

  // Whole blocks rather than in.size, as Lz4Decompress may use a full block of room for the last
  // one.
  Scratch().assign(blocks * kBlock, 0);
  Check(in, LzrwDecompress(in, Scratch().data()), "LZRW1/KH");
  Check(in, Lz4Decompress(in, Scratch().data()), "LZ4");
  Check(in, ZlibDecompress(in, Scratch().data()), "zlib");
  Check(in, LzhDecompress(in, Scratch().data()), "LZH");
}

// --- Rows and the summary. ---

enum class Op {
  kCompressBlock,
  kDecompressBlock,
  kLz4Compress,
  kLz4Decompress,
  kLzhEncode,
  kLzhDecode,
  kDeflate,
  kInflate,
  // Whole LZRW1/KH containers in memory through the library, on 1 and 2
  // worker threads.
  kFastContainer1,
  kFastContainer2,
  kFastRestore1,
  kFastRestore2,
  // LZH containers in memory: one thread, and the two-thread pipeline.
  kGoodContainer1,
  kGoodContainer2,
  // Whole LZH containers restored in one call, and both methods through the
  // C decompression stream in pieces of 64 KiB each way, and of 1 KiB.
  kGoodRestore1,
  kGoodStream,
  kFastStream,
  kGoodStreamSmall,
  kFastStreamSmall,
};

// One row of the table: what to run, its name in the output and the row it is measured against.
struct OpInfo {
  Op op;
  const char* name;
  Op peer;  // the row of the peer it is compared with (itself for a peer)
};

// Sets the order of both the runs and the summary. An operation named as a peer must have a row of
// its own, because PrintSummary uses the row it finds without testing for a miss.
constexpr OpInfo kOps[] = {
    {Op::kCompressBlock, "CompressBlock", Op::kLz4Compress},
    {Op::kLz4Compress, "LZ4_compress_default", Op::kLz4Compress},
    {Op::kDecompressBlock, "DecompressBlock", Op::kLz4Decompress},
    {Op::kLz4Decompress, "LZ4_decompress_safe", Op::kLz4Decompress},
    {Op::kLzhEncode, "LzhEncode", Op::kDeflate},
    {Op::kDeflate, "deflate_6", Op::kDeflate},
    {Op::kLzhDecode, "LzhDecode", Op::kInflate},
    {Op::kInflate, "inflate", Op::kInflate},
    {Op::kFastContainer1, "Compress fast T1", Op::kLz4Compress},
    {Op::kFastContainer2, "Compress fast T2", Op::kLz4Compress},
    {Op::kFastRestore1, "Decompress fast T1", Op::kLz4Decompress},
    {Op::kFastRestore2, "Decompress fast T2", Op::kLz4Decompress},
    {Op::kGoodContainer1, "Compress good T1", Op::kDeflate},
    {Op::kGoodContainer2, "Compress good T2", Op::kDeflate},
    {Op::kGoodRestore1, "Decompress good T1", Op::kInflate},
    {Op::kGoodStream, "Stream good 64K", Op::kInflate},
    {Op::kFastStream, "Stream fast 64K", Op::kLz4Decompress},
    {Op::kGoodStreamSmall, "Stream good 1K", Op::kInflate},
    {Op::kFastStreamSmall, "Stream fast 1K", Op::kLz4Decompress},
};

// The library's container of the input in either method on one thread,
// made once.
const Bytes& Container(const Input& in, lzrw1::TCompressMode mode) {
  // Keyed by the input's address, so it holds only while the inputs stay in place. References
  // handed out stay valid when later entries are added, as a map does not move its elements. There
  // is no lock: rows must run one at a time.
  static std::map<std::pair<const Input*, lzrw1::TCompressMode>, Bytes> made;
  auto it = made.find({&in, mode});
  if (it == made.end()) {
    it = made.emplace(std::pair{&in, mode}, lzrw1::CompressMemory(in.data.data(), in.size, mode, 1))
             .first;
  }
  return it->second;
}
const Bytes& FastContainer(const Input& in) { return Container(in, lzrw1::TCompressMode::Fast); }
const Bytes& GoodContainer(const Input& in) { return Container(in, lzrw1::TCompressMode::Good); }

// Restores packed through a decompression stream, piece bytes in and out per
// call; the bytes restored, 0 on failure.
size_t StreamRestore(const Bytes& packed, Bytes& out, size_t piece) {
  lzrw1_dstream* const stream = lzrw1_dstream_create();
  if (stream == nullptr) Fail("lzrw1_dstream_create failed");
  size_t in_at = 0;
  size_t out_at = 0;
  int code = LZRW1_OK;
  // Goes on while the stream wants more calls; both the end of the container and an error leave
  // the loop, and the code tells them apart at the end.
  while (code == LZRW1_OK) {
    // The next piece starts where the last call stopped reading, so bytes it did not use are
    // offered again. Near the end the piece shrinks, down to 0 once all the input is used.
    const size_t in_n = std::min(piece, packed.size() - in_at);
    const size_t out_n = std::min(piece, out.size() - out_at);
    size_t used = 0;
    size_t written = 0;
    // The last argument becomes true when this piece reaches the end of packed, which tells the
    // stream that no more input will follow.
    code = lzrw1_dstream_decompress(stream, packed.data() + in_at, in_n, &used, out.data() + out_at,
                                    out_n, &written, in_at + in_n == packed.size());
    in_at += used;
    out_at += written;
  }
  lzrw1_dstream_free(stream);
  return code == LZRW1_STREAM_END ? out_at : 0;
}

// The fastest pass of each row in seconds, written by RunRow and read by MBps. A missing entry
// means that the row did not run or did not finish properly.
std::map<std::pair<std::string, Op>, double> g_best_seconds;

// Allocates the buffers, runs one untimed pass, times the rest, then checks the output of the last
// one. The benchmark library may call this several times for a row while it looks for an iteration
// count; each good call replaces the stored best time.
void RunRow(benchmark::State& state, Input* in, Op op) {
  BlockStream blocks;
  Bytes stream;
  // Buffers for the bare coders are made here so that their allocation stays out of the timing.
  // The container rows instead get a new vector from the library on each pass, and that cost is
  // timed.
  if (op == Op::kCompressBlock || op == Op::kLz4Compress) {
    blocks.data.assign(in->lzrw.data.size(), 0);
    blocks.offsets.assign(in->Blocks(), 0);
    blocks.lengths.assign(in->Blocks(), 0);
  } else if (op == Op::kDeflate || op == Op::kLzhEncode) {
    stream.assign(std::max(in->zlib.size(), in->lzh.size()) + in->size / 4 + 1024, 0);
  }
  Bytes out(in->Blocks() * kBlock, 0);

  // The result is a byte count, except for the four bare decoders, whose bool becomes 1 or 0. The
  // check after the loop treats those separately.
  auto pass = [&]() -> size_t {
    switch (op) {
      case Op::kCompressBlock:
        return LzrwCompress(*in, blocks);
      case Op::kLz4Compress:
        return Lz4Compress(*in, blocks);
      case Op::kDeflate:
        return ZlibCompress(*in, stream);
      case Op::kLzhEncode:
        return LzhCompress(*in, stream);
      case Op::kDecompressBlock:
        return LzrwDecompress(*in, out.data());
      case Op::kLz4Decompress:
        return Lz4Decompress(*in, out.data());
      case Op::kInflate:
        return ZlibDecompress(*in, out.data());
      case Op::kLzhDecode:
        return LzhDecompress(*in, out.data());
      case Op::kFastContainer1:
      case Op::kFastContainer2:
        stream = lzrw1::CompressMemory(in->data.data(), in->size, lzrw1::TCompressMode::Fast,
                                       op == Op::kFastContainer1 ? 1 : 2);
        return stream.size();
      case Op::kGoodContainer1:
      case Op::kGoodContainer2:
        stream = lzrw1::CompressMemory(in->data.data(), in->size, lzrw1::TCompressMode::Good,
                                       op == Op::kGoodContainer1 ? 1 : 2);
        return stream.size();
      case Op::kGoodRestore1: {
        // The first use compresses the container. That falls in the warm-up pass, so the timed
        // passes only look it up.
        const Bytes& packed = GoodContainer(*in);
        stream = lzrw1::DecompressMemory(packed.data(), packed.size(), 1);
        return stream.size();
      }
      case Op::kGoodStream:
      case Op::kGoodStreamSmall:
      case Op::kFastStream:
      case Op::kFastStreamSmall: {
        const bool good = op == Op::kGoodStream || op == Op::kGoodStreamSmall;
        const bool small = op == Op::kGoodStreamSmall || op == Op::kFastStreamSmall;
        // Changes nothing after the first pass, as the size stays the same; StreamRestore then
        // writes over the old contents.
        stream.resize(in->size);
        return StreamRestore(good ? GoodContainer(*in) : FastContainer(*in), stream,
                             small ? 1024 : 65536);
      }
      case Op::kFastRestore1:
      case Op::kFastRestore2: {
        const Bytes& packed = FastContainer(*in);
        stream =
            lzrw1::DecompressMemory(packed.data(), packed.size(), op == Op::kFastRestore1 ? 1 : 2);
        return stream.size();
      }
    }
    return 0;
  };

  pass();  // warm-up: caches, branch predictors, the heap
  double best = 1e30;
  size_t result = 0;
  // The rows use manual time, so only the seconds handed to SetIterationTime count, not the cost
  // of the loop around them.
  for (auto _ : state) {
    const auto start = Clock::now();
    result = pass();
    // These two make the compiler treat the result and the written memory as used, so that it
    // cannot drop or delay the work past the second clock reading.
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    best = std::min(best, seconds);
  }

  // The timed passes must have produced what the checked preparation did.
  bool same = true;
  switch (op) {
    case Op::kCompressBlock:
      // The length is compared first, so memcmp runs only over bytes that both buffers hold. The
      // same order is kept in the cases below.
      same = result == in->lzrw.Total() &&
             std::memcmp(blocks.data.data(), in->lzrw.data.data(), result) == 0;
      break;
    case Op::kLz4Compress:
      same = result == in->lz4.Total() &&
             std::memcmp(blocks.data.data(), in->lz4.data.data(), result) == 0;
      break;
    case Op::kDeflate:
      same = result == in->zlib.size() && std::memcmp(stream.data(), in->zlib.data(), result) == 0;
      break;
    case Op::kLzhEncode:
      same = result == in->lzh.size() && std::memcmp(stream.data(), in->lzh.data(), result) == 0;
      break;
    case Op::kFastContainer1:
    case Op::kFastContainer2:
      // The same bytes on every thread count.
      same = result == stream.size() && stream == FastContainer(*in);
      break;
    case Op::kGoodContainer1:
    case Op::kGoodContainer2:
      // The LZH stream of the stream rows behind the 8-byte header.
      same = result == in->lzh.size() + 8 &&
             std::memcmp(stream.data() + 8, in->lzh.data(), in->lzh.size()) == 0;
      break;
    case Op::kFastRestore1:
    case Op::kFastRestore2:
    case Op::kGoodRestore1:
    case Op::kGoodStream:
    case Op::kFastStream:
    case Op::kGoodStreamSmall:
    case Op::kFastStreamSmall:
      same = result == in->size && std::memcmp(stream.data(), in->data.data(), in->size) == 0;
      break;
    default:
      // Left for the four bare decoders: result is only their success flag, so the length was
      // already judged inside them and the contents are compared here.
      same = result != 0 && std::memcmp(out.data(), in->data.data(), in->size) == 0;
      break;
  }
  if (!same) {
    // Returning here stores no best time for this call.
    state.SkipWithError("output differs from the checked round trip");
    return;
  }
  const auto bytes = static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in->size);
  state.SetBytesProcessed(bytes);
  // The library divides this by the summed manual time, so the column is an average over the
  // passes, while the summary shows the fastest one.
  state.counters["MB/s"] =
      benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
  g_best_seconds[{in->name, op}] = best;
}

// Gives 0 for a row without a time, which PrintSummary takes as a sign to skip it. For example,
// 4194304 bytes in 0.01 s are 419.4 MB/s.
double MBps(const Input& in, Op op) {
  const auto it = g_best_seconds.find({in.name, op});
  return it == g_best_seconds.end() ? 0.0 : static_cast<double>(in.size) / 1e6 / it->second;
}

void PrintSummary(const std::vector<Input>& inputs) {
  std::printf("\nBest pass, MB/s (10^6 bytes of uncompressed data per second)\n");
  std::printf("%-8s %-16s %10s  %-22s %10s  %8s\n", "input", "ours", "MB/s", "peer", "MB/s",
              "ours/peer");
  for (const Input& in : inputs) {
    for (const OpInfo& o : kOps) {
      // A peer names itself, so it gets no line of its own and appears only on the right of the
      // rows compared with it.
      if (o.op == o.peer) continue;
      const OpInfo* peer = std::find_if(std::begin(kOps), std::end(kOps),
                                        [&](const OpInfo& p) { return p.op == o.peer; });
      const double ours = MBps(in, o.op);
      const double theirs = MBps(in, peer->op);
      if (ours <= 0 || theirs <= 0) continue;  // a row left out by --benchmark_filter
      std::printf("%-8s %-16s %10.1f  %-22s %10.1f  %8.2fx\n", in.name.c_str(), o.name, ours,
                  peer->name, theirs, ours / theirs);
    }
  }
  std::printf("\nCompressed size as a share of the input (lower is better)\n");
  std::printf("%-8s %10s %10s %10s %10s %10s   %s\n", "input", "bytes", "LZRW1/KH", "LZ4", "LZH",
              "zlib-6", "source");
  for (const Input& in : inputs) {
    const double n = static_cast<double>(in.size);
    // The block coders need Total() because their buffers keep their spare room, while the two
    // stream vectors were trimmed. All four are bare coder output without a container header, and
    // a share above 100% means that the data grew.
    std::printf("%-8s %10zu %9.1f%% %9.1f%% %9.1f%% %9.1f%%   %s\n", in.name.c_str(), in.size,
                100.0 * static_cast<double>(in.lzrw.Total()) / n,
                100.0 * static_cast<double>(in.lz4.Total()) / n,
                100.0 * static_cast<double>(in.lzh.size()) / n,
                100.0 * static_cast<double>(in.zlib.size()) / n, in.label.c_str());
  }
}

}  // namespace

// Prepares and checks all inputs before a row is registered, then runs the rows and prints the
// summary from the times they left behind. A codec that fails its round trip thus ends the program
// before anything is timed.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // Created at its final size and never grown, as each registered row keeps a pointer to its
  // element.
  std::vector<Input> inputs(3);
  inputs[0].name = "text";
  inputs[0].label = "generated English-like text";
  inputs[0].data = MakeText(kMaxInput);
  std::string binary_name;
  inputs[1].data = LoadBinary(binary_name);
  inputs[1].name = "binary";
  inputs[1].label = binary_name;
  inputs[2].name = "random";
  inputs[2].label = "random bytes";
  inputs[2].data = MakeRandom(kMaxInput / 2);
  for (Input& in : inputs) Prepare(in);

  for (Input& in : inputs) {
    for (const OpInfo& o : kOps) {
      // Rows that use the LZH coder or zlib; they get 0.5 s of measuring time at least, the faster
      // ones 0.8 s.
      const bool slow = o.op == Op::kLzhEncode || o.op == Op::kLzhDecode || o.op == Op::kDeflate ||
                        o.op == Op::kInflate || o.op == Op::kGoodContainer1 ||
                        o.op == Op::kGoodContainer2 || o.op == Op::kGoodRestore1 ||
                        o.op == Op::kGoodStream || o.op == Op::kGoodStreamSmall;
      // Only records the row, under a name such as "text/LzhEncode" that a filter can match. It
      // runs later, in RunSpecifiedBenchmarks.
      benchmark::RegisterBenchmark((in.name + "/" + o.name).c_str(), RunRow, &in, o.op)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->MinTime(slow ? 0.5 : 0.8);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Must follow the runs, which fill the table of best times. The inputs are still alive here and
  // supply the sizes.
  PrintSummary(inputs);
  return 0;
}
