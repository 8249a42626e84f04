// The text form of every object kind (Param::readText and its overrides), as
// patch text import reads it. Input: the object index (first byte, taken
// modulo 194), the size the file states (next two bytes, signed big-endian),
// then the text.
#include <cstdio>

#include "fuzz_util.h"
#include "patch/program.h"

using namespace vorna;

namespace {

fuzz::Bytes saved(const Param& object) {
  fuzz::Bytes out((size_t)object.storedSize());
  uint8_t* p = out.data();
  object.save(p);
  FUZZ_CHECK(p - out.data() == object.dataSize());
  out.resize((size_t)object.dataSize());
  return out;
}

// A read-only stream over bytes (an empty one reads as at its end).
FILE* openBytes(const uint8_t* data, size_t size) {
  if (size == 0) return std::fopen("/dev/null", "r");
  return fmemopen(const_cast<uint8_t*>(data), size, "r");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static Program program;
  static Program spare;
  int k = data[0] % kNumObjects;
  int stated = (int16_t)((data[1] << 8) | data[2]);
  fuzz::Bytes text(data + 3, data + size);

  Param& object = program.object(k);
  fuzz::Bytes before = saved(object);
  FILE* f = openBytes(text.data(), text.size());
  FUZZ_CHECK(f != nullptr);
  bool ok = object.readText(f, stated);
  std::fclose(f);
  fuzz::Bytes after = saved(object);
  if (!ok) {
    FUZZ_CHECK(after == before);
    return 0;
  }
  FUZZ_CHECK(object.validate(after.data(), after.size()) == (int)after.size());

  // The object's own text form reads back into another object of its kind.
  char* written = nullptr;
  size_t writtenSize = 0;
  FILE* out = open_memstream(&written, &writtenSize);
  FUZZ_CHECK(out != nullptr);
  object.writeText(out);
  std::fclose(out);
  Param& other = spare.object(k);
  f = openBytes(reinterpret_cast<uint8_t*>(written), writtenSize);
  bool back = other.readText(f, object.dataSize());
  std::fclose(f);
  std::free(written);
  FUZZ_CHECK(back);
  FUZZ_CHECK(saved(other) == after);
  return 0;
}
