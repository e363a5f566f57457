/* The C API as a C program uses it: compiled as C against the installed
 * header and linked against the shared library. */
#include <lzrw1.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

/* A failed check is printed and counted but does not stop the test, so the lines after it still
   run. The do/while makes the macro one statement, usable after an if without braces. The
   condition's text is passed through "%s", so a percent sign in it is not taken as a format. */
#define CHECK(cond, ...)                           \
  do {                                             \
    if (!(cond)) {                                 \
      fprintf(stderr, "FAIL line %d: ", __LINE__); \
      fprintf(stderr, __VA_ARGS__);                \
      fprintf(stderr, " (%s)\n", #cond);           \
      ++failures;                                  \
    }                                              \
  } while (0)

/* Text with repeats, then noise, so both coders see matches and misses. */
static unsigned char* make_data(size_t size, unsigned seed) {
  /* malloc(0) may return NULL, so an empty input still gets one byte and a real pointer. */
  unsigned char* data = malloc(size ? size : 1);
  unsigned long x = seed;
  size_t i;
  for (i = 0; i < size; ++i) {
    /* Only bits 24 to 31 of x are used below, and they depend on the low 32 bits alone, so the
       noise is the same whether unsigned long has 32 or 64 bits. */
    x = x * 69069u + 1u;
    /* The phrase is 18 characters long and is shifted by 0, 1 or 2 from one stretch of 997 bytes
       to the next, so the repeats are not all alike: byte 997 is 'd' (997 % 18 = 7) plus 1, that
       is 'e'. */
    data[i] = i < size / 2 ? (unsigned char)("T-KM50 driver set "[i % 18] + (i / 997) % 3)
                           : (unsigned char)(x >> 24);
  }
  return data;
}

static const int methods[] = {LZRW1_METHOD_LZRW1KH, LZRW1_METHOD_LZH};

static void test_memory(void) {
  /* The empty input, a single byte, one byte either side of 32768 and 32768 itself, then a size
     about three times that. */
  static const size_t sizes[] = {0, 1, 32767, 32768, 32769, 100000};
  size_t m, s;
  for (m = 0; m < 2; ++m) {
    for (s = 0; s < sizeof sizes / sizeof sizes[0]; ++s) {
      const int method = methods[m];
      const size_t size = sizes[s];
      unsigned char* data = make_data(size, (unsigned)s + 1);
      const size_t bound = lzrw1_compress_bound(size, method);
      unsigned char* packed = malloc(bound);
      unsigned char* packed2 = malloc(bound);
      /* The extra byte keeps this allocation from being of size 0 for the empty input; the calls
         below are still told only size. */
      unsigned char* back = malloc(size + 1);
      /* The 99s are values no correct call leaves for the empty input: a back_size of 0 there
         proves that the call wrote it. */
      size_t packed_size = 99, packed2_size = 0, back_size = 99;
      lzrw1_header header;
      int rc = lzrw1_compress(data, size, packed, bound, &packed_size, method, 1);
      CHECK(rc == LZRW1_OK, "compress method %d size %lu: %s", method, (unsigned long)size,
            lzrw1_error_text(rc));
      CHECK(packed_size <= bound, "bound %lu < %lu", (unsigned long)bound,
            (unsigned long)packed_size);
      /* Every thread count gives the same bytes. */
      rc = lzrw1_compress(data, size, packed2, bound, &packed2_size, method, 0);
      /* The sizes are compared before the bytes, so memcmp runs only when both buffers hold
         packed_size bytes. */
      CHECK(rc == LZRW1_OK && packed2_size == packed_size &&
                memcmp(packed, packed2, packed_size) == 0,
            "threads change the bytes, method %d size %lu", method, (unsigned long)size);
      rc = lzrw1_read_header(packed, packed_size, &header);
      CHECK(rc == LZRW1_OK && header.method == method && header.stored_size == (int32_t)size,
            "header of method %d size %lu", method, (unsigned long)size);
      /* The capacity is exactly size: decompressing must not ask for any spare room. */
      rc = lzrw1_decompress(packed, packed_size, back, size, &back_size, 2);
      CHECK(rc == LZRW1_OK && back_size == size && memcmp(back, data, size) == 0,
            "round trip method %d size %lu: %s", method, (unsigned long)size, lzrw1_error_text(rc));
      /* For the empty input size - 1 would wrap round to the largest size_t instead of being one
         byte short. */
      if (size > 0) {
        /* Set again so that the 0 expected below can only come from the failing call, not from
           what was there before. */
        back_size = 99;
        rc = lzrw1_decompress(packed, packed_size, back, size - 1, &back_size, 1);
        CHECK(rc == LZRW1_ERROR_OUTPUT_TOO_SMALL && back_size == 0,
              "a short output buffer, method %d: %s", method, lzrw1_error_text(rc));
        /* Cut short anywhere in the payload. */
        rc = lzrw1_decompress(packed, packed_size - 1, back, size, &back_size, 1);
        /* The output has its full room here, so the missing last byte is the only thing wrong. */
        CHECK(rc == LZRW1_ERROR_CORRUPT, "a cut container, method %d size %lu: %s", method,
              (unsigned long)size, lzrw1_error_text(rc));
      }
      /* The magic and the stored size alone take 8 bytes, so 7 are too few for any input, even the
         empty one. packed2_size still holds the size from the earlier call and must be set to 0 by
         the failure. */
      rc = lzrw1_compress(data, size, packed2, 7, &packed2_size, method, 1);
      CHECK(rc == LZRW1_ERROR_OUTPUT_TOO_SMALL && packed2_size == 0,
            "a 7-byte output for compress: %s", lzrw1_error_text(rc));
      free(data);
      free(packed);
      free(packed2);
      free(back);
    }
  }
}

static void test_format_and_errors(void) {
  /* The empty LZRW1/KH container: magic, size 0, the empty stored block. */
  static const unsigned char empty_fast[] = {'W', 'R', 'Z', 'L', 0, 0, 0, 0, 1, 0, 0x80};
  unsigned char out[64];
  unsigned char small[16];
  size_t n = 0;
  lzrw1_header header;
  int rc = lzrw1_compress("", 0, out, sizeof out, &n, LZRW1_METHOD_LZRW1KH, 1);
  CHECK(rc == LZRW1_OK && n == sizeof empty_fast && memcmp(out, empty_fast, n) == 0,
        "the empty LZRW1/KH container");
  CHECK(lzrw1_compress_bound(0, LZRW1_METHOD_LZRW1KH) >= sizeof empty_fast, "bound of 0");

  /* Only the fourth byte differs from the real magic "WRZL", so a comparison that stops early
     would let it through. */
  memcpy(small, "WRZX\0\0\0\0", 8);
  CHECK(lzrw1_read_header(small, 8, &header) == LZRW1_ERROR_NOT_CONTAINER, "foreign magic");
  CHECK(lzrw1_decompress(small, 8, out, sizeof out, &n, 1) == LZRW1_ERROR_NOT_CONTAINER,
        "decompress of a foreign magic");
  /* Three bytes end inside the magic and six inside the stored size. What is there matches, so the
     answer is a corrupt container, not a foreign one. */
  CHECK(lzrw1_read_header(empty_fast, 3, &header) == LZRW1_ERROR_CORRUPT, "3 bytes");
  CHECK(lzrw1_read_header(empty_fast, 6, &header) == LZRW1_ERROR_CORRUPT, "6 bytes");
  /* A stored size above what the chunks give. */
  memcpy(small, empty_fast, sizeof empty_fast);
  /* The stored size is little-endian in bytes 4 to 7, so this claims 5 bytes while the block that
     follows gives none. */
  small[4] = 5;
  CHECK(lzrw1_decompress(small, sizeof empty_fast, out, sizeof out, &n, 1) == LZRW1_ERROR_CORRUPT,
        "sizes that do not match");
  /* A negative stored size. */
  small[7] = 0x80;
  /* Byte 4 is still 5, so the field now reads 0x80000005, which is -2147483643 as a signed 32-bit
     number. */
  CHECK(lzrw1_decompress(small, sizeof empty_fast, out, sizeof out, &n, 1) == LZRW1_ERROR_CORRUPT,
        "a negative stored size");
  /* Marks that the failing call must leave alone: a header that cannot be accepted is not filled
     in, not even partly. */
  header.method = 7;
  header.stored_size = 7;
  CHECK(lzrw1_read_header(small, sizeof empty_fast, &header) == LZRW1_ERROR_CORRUPT &&
            header.method == 7 && header.stored_size == 7,
        "the header of a negative stored size");

  /* Over the container's limit: refused before a byte is read. */
  rc = lzrw1_compress(out, (size_t)LZRW1_MAX_STORED_SIZE + 1, out, sizeof out, &n, LZRW1_METHOD_LZH,
                      1);
  CHECK(rc == LZRW1_ERROR_TOO_LARGE, "2 GiB: %s", lzrw1_error_text(rc));
  CHECK(lzrw1_compress_bound((size_t)LZRW1_MAX_STORED_SIZE + 1, LZRW1_METHOD_LZH) == 0,
        "bound over the limit");
  CHECK(lzrw1_compress_bound((size_t)LZRW1_MAX_STORED_SIZE, LZRW1_METHOD_LZRW1KH) > 0,
        "bound at the limit");
  /* At the limit the LZH bound passes 4 GiB: where size_t cannot hold it,
   * there is none, never a wrapped one. */
  {
    /* Eight bytes of header and 21 bits for each source byte, rounded up to whole bytes: 10 bytes
       would give 8 + 217 / 8 = 35. The ull keeps the product from wrapping where size_t has 32
       bits. */
    const unsigned long long lzh = 8 + (21ull * LZRW1_MAX_STORED_SIZE + 7) / 8;
    const size_t bound = lzrw1_compress_bound((size_t)LZRW1_MAX_STORED_SIZE, LZRW1_METHOD_LZH);
    /* (size_t)-1 is the largest size_t. With 32 bits the bound does not fit and must be 0; with 64
       it must match to the byte. */
    CHECK(lzh > (size_t)-1 ? bound == 0 : bound == lzh, "LZH bound at the limit: %lu",
          (unsigned long)bound);
  }

  /* Misuse. */
  CHECK(lzrw1_compress(out, 1, out, sizeof out, NULL, LZRW1_METHOD_LZH, 1) == LZRW1_ERROR_MISUSE,
        "null size");
  CHECK(lzrw1_compress(out, 1, small, sizeof small, &n, 2, 1) == LZRW1_ERROR_MISUSE, "method 2");
  CHECK(lzrw1_compress_bound(10, -1) == 0, "bound of method -1");
  CHECK(lzrw1_compress(NULL, 5, out, sizeof out, &n, LZRW1_METHOD_LZH, 1) == LZRW1_ERROR_MISUSE,
        "null source");
  /* These 8 bytes hold a whole magic and size, so the null pointer is the only fault. */
  CHECK(lzrw1_read_header(empty_fast, 8, NULL) == LZRW1_ERROR_MISUSE, "null header");
  CHECK(lzrw1_dstream_decompress(NULL, NULL, 0, &n, NULL, 0, &n, 1) == LZRW1_ERROR_MISUSE,
        "null stream");

  {
    /* 12345 stands for a code the library does not define; it too needs a text, and one that no
       real code has. */
    static const int codes[] = {LZRW1_OK,
                                LZRW1_STREAM_END,
                                LZRW1_ERROR_CORRUPT,
                                LZRW1_ERROR_NOT_CONTAINER,
                                LZRW1_ERROR_OUTPUT_TOO_SMALL,
                                LZRW1_ERROR_TOO_LARGE,
                                LZRW1_ERROR_IO,
                                LZRW1_ERROR_NO_MEMORY,
                                LZRW1_ERROR_MISUSE,
                                LZRW1_ERROR_INTERNAL,
                                12345};
    size_t i, j;
    for (i = 0; i < sizeof codes / sizeof codes[0]; ++i) {
      CHECK(lzrw1_error_text(codes[i]) != NULL && lzrw1_error_text(codes[i])[0] != 0, "text of %d",
            codes[i]);
      /* Looking only at earlier entries compares each pair once, 55 pairs for the 11 codes. */
      for (j = 0; j < i; ++j) {
        CHECK(strcmp(lzrw1_error_text(codes[i]), lzrw1_error_text(codes[j])) != 0,
              "codes %d and %d share a text", codes[i], codes[j]);
      }
    }
  }
}

/* Feeds a container in pieces of piece bytes, with room bytes of output per
 * call; returns the last result and the output in *out. */
static int stream_through(const unsigned char* packed, size_t packed_size, size_t piece,
                          size_t room, unsigned char* out, size_t out_capacity, size_t* out_size,
                          size_t* taken) {
  lzrw1_dstream* stream = lzrw1_dstream_create();
  size_t at = 0, made = 0;
  int rc = LZRW1_OK;
  while (rc == LZRW1_OK) {
    const size_t left = packed_size - at;
    const size_t give = left < piece ? left : piece;
    size_t used = 0, written = 0;
    /* Never more than is left in out: with room 1000 and 70000 of 70010 bytes made, the call is
       offered 10. */
    size_t space = out_capacity - made < room ? out_capacity - made : room;
    /* The last argument says that no input follows this piece. It stays true once left is 0, so
       the stream can go on delivering output after the input has run out. */
    rc = lzrw1_dstream_decompress(stream, packed + at, give, &used, out + made, space, &written,
                                  give == left);
    /* Only what was used is skipped; the rest of the piece is offered again at the next call. */
    at += used;
    made += written;
    /* All the input was offered and there was room, yet nothing moved, so the next call would be
       the same and the loop would not end. The made-up result leaves the loop and fails the
       caller's check. */
    if (rc == LZRW1_OK && used == 0 && written == 0 && give == left && space > 0) {
      rc = -100; /* no progress */
    }
  }
  lzrw1_dstream_free(stream);
  *out_size = made;
  *taken = at;
  return rc;
}

static void test_stream(void) {
  /* Pieces of input and room for output per call. */
  static const size_t shapes[][2] = {{1, 1 << 20},    {7, 1000},    {4096, 1},
                                     {4096, 1 << 20}, {1 << 20, 1}, {1 << 20, 1 << 20}};
  size_t m, k;
  for (m = 0; m < 2; ++m) {
    const int method = methods[m];
    /* Small for single bytes: every piece is a turn of the stream. */
    const size_t size = 70000;
    unsigned char* data = make_data(size, 9);
    size_t bound = lzrw1_compress_bound(size, method);
    /* Five bytes more than the bound, for the "tail!" put behind the container further down. */
    unsigned char* packed = malloc(bound + 5);
    /* Ten bytes more than the data, so a stream that makes too much shows up as a wrong back_size
       instead of being cut off at the right one. */
    unsigned char* back = malloc(size + 10);
    size_t packed_size = 0, back_size = 0, taken = 0;
    CHECK(lzrw1_compress(data, size, packed, bound, &packed_size, method, 1) == LZRW1_OK,
          "compress for the stream");
    for (k = 0; k < sizeof shapes / sizeof shapes[0]; ++k) {
      int rc = stream_through(packed, packed_size, shapes[k][0], shapes[k][1], back, size + 10,
                              &back_size, &taken);
      CHECK(rc == LZRW1_STREAM_END && back_size == size && memcmp(back, data, size) == 0,
            "stream method %d piece %lu room %lu: %d %s", method, (unsigned long)shapes[k][0],
            (unsigned long)shapes[k][1], rc, lzrw1_error_text(rc));
      CHECK(taken == packed_size, "stream took %lu of %lu", (unsigned long)taken,
            (unsigned long)packed_size);
    }
    /* Cut short: the end of input tells it. */
    {
      int rc = stream_through(packed, packed_size - 3, 4096, 1 << 20, back, size + 10, &back_size,
                              &taken);
      CHECK(rc == LZRW1_ERROR_CORRUPT, "a cut stream, method %d: %d", method, rc);
    }
    /* What follows a LZRW1/KH container stays with the caller. */
    if (method == LZRW1_METHOD_LZRW1KH) {
      memcpy(packed + packed_size, "tail!", 5);
      /* The tail is offered as ordinary input, so the stream must find the container's end by
         itself and leave the five bytes out of its used count. */
      int rc = stream_through(packed, packed_size + 5, 1000, 1 << 20, back, size + 10, &back_size,
                              &taken);
      CHECK(rc == LZRW1_STREAM_END && taken == packed_size, "the tail was taken: %lu of %lu",
            (unsigned long)taken, (unsigned long)packed_size);
    }
    /* Freed in the middle, and a failed stream keeps failing. */
    {
      lzrw1_dstream* stream = lzrw1_dstream_create();
      size_t used = 0, written = 0;
      /* The whole container is offered but there is room for only 100 of the 70000 bytes, so the
         stream is freed with most of its output still to come. */
      int rc = lzrw1_dstream_decompress(stream, packed, packed_size, &used, back, 100, &written, 0);
      CHECK(rc == LZRW1_OK && written == 100, "a stream with room for 100 bytes: %d", rc);
      lzrw1_dstream_free(stream);
      stream = lzrw1_dstream_create();
      rc = lzrw1_dstream_decompress(stream, "JUNKJUNK", 8, &used, back, 100, &written, 0);
      CHECK(rc == LZRW1_ERROR_NOT_CONTAINER, "a stream of junk: %d", rc);
      /* The input is now a good container, but the stream has already failed: it must repeat its
         first error, take nothing, and set both counts to 0 itself. */
      rc = lzrw1_dstream_decompress(stream, packed, packed_size, &used, back, size, &written, 1);
      CHECK(rc == LZRW1_ERROR_NOT_CONTAINER && used == 0 && written == 0, "after failing: %d", rc);
      lzrw1_dstream_free(stream);
    }
    free(data);
    free(packed);
    free(back);
  }
}

int main(void) {
  /* The functions answer for the shared library and the macros for the header, so these two checks
     fail when the two come from different versions. */
  CHECK(lzrw1_version_number() == LZRW1_VERSION_NUMBER, "version %u", lzrw1_version_number());
  CHECK(strcmp(lzrw1_version_string(), LZRW1_VERSION_STRING) == 0, "version %s",
        lzrw1_version_string());
  /* Two digits each for minor and patch: 1.2.3 would be 10203. */
  CHECK(LZRW1_VERSION_NUMBER ==
            LZRW1_VERSION_MAJOR * 10000 + LZRW1_VERSION_MINOR * 100 + LZRW1_VERSION_PATCH,
        "version number");
  test_memory();
  test_format_and_errors();
  test_stream();
  if (failures == 0) printf("C API: all checks passed\n");
  /* The tests all run whatever failed before them; a single failed check is enough for exit status
     1. */
  return failures == 0 ? 0 : 1;
}
