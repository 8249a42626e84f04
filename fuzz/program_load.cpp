// The program byte form through Program::loadChecked (validate, then load).
#include "fuzz_util.h"
#include "patch/program.h"

using namespace vorna;

namespace {

fuzz::Bytes saved(const Program& program) {
  fuzz::Bytes out((size_t)program.storedSize());
  uint8_t* p = out.data();
  program.save(p);
  FUZZ_CHECK(p - out.data() == program.dataSize());
  out.resize((size_t)program.dataSize());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Program program;
  fuzz::Bytes before = saved(program);
  fuzz::Bytes input(data, data + size);
  size_t consumed = 0;
  size_t validated = 0;
  bool valid = program.validate(input.data(), input.size(), validated);
  bool ok = program.loadChecked(input.data(), input.size(), consumed);
  FUZZ_CHECK(ok == valid);
  fuzz::Bytes after = saved(program);
  if (!ok) {
    FUZZ_CHECK(after == before);
    return 0;
  }
  FUZZ_CHECK(consumed == validated && consumed <= size);
  // The loaded program's own byte form loads into a fresh program and saves the same.
  Program copy;
  size_t n = 0;
  FUZZ_CHECK(copy.loadChecked(after.data(), after.size(), n));
  FUZZ_CHECK(n == after.size());
  FUZZ_CHECK(saved(copy) == after);
  return 0;
}
