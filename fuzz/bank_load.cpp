// The bank byte form (64 programs) through Bank::loadChecked.
#include "fuzz_util.h"
#include "patch/program.h"

using namespace vorna;

namespace {

fuzz::Bytes saved(const Bank& bank) {
  fuzz::Bytes out((size_t)bank.storedSize());
  uint8_t* p = out.data();
  bank.save(p);
  FUZZ_CHECK(p - out.data() == bank.dataSize());
  out.resize((size_t)bank.dataSize());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Bank bank;
  static fuzz::Bytes state = saved(bank);
  fuzz::Bytes input(data, data + size);
  size_t consumed = 0;
  bool ok = bank.loadChecked(input.data(), input.size(), consumed);
  fuzz::Bytes after = saved(bank);
  if (!ok) {
    FUZZ_CHECK(after == state);
    return 0;
  }
  FUZZ_CHECK(consumed <= size);
  state = after;
  static Bank copy;
  size_t n = 0;
  FUZZ_CHECK(copy.loadChecked(after.data(), after.size(), n));
  FUZZ_CHECK(n == after.size());
  FUZZ_CHECK(saved(copy) == after);
  return 0;
}
