// The bank byte form (64 programs) through Bank::loadChecked.
#include "fuzz_util.h"
#include "patch/program.h"

using namespace vorna;

namespace {

// The bank's byte form, into a buffer reused from run to run (a bank is close
// to a megabyte; a fresh buffer per run costs more than the reader).
void saveInto(const Bank& bank, fuzz::Bytes& out) {
  out.resize((size_t)bank.storedSize());
  uint8_t* p = out.data();
  bank.save(p);
  FUZZ_CHECK(p - out.data() == bank.dataSize());
  out.resize((size_t)bank.dataSize());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Bank bank;
  static fuzz::Bytes state, after, again;
  if (state.empty()) saveInto(bank, state);
  // libFuzzer hands over a heap copy of exactly `size` bytes, so a read past
  // the end is caught without a copy here.
  size_t consumed = 0;
  bool ok = bank.loadChecked(data, size, consumed);
  saveInto(bank, after);
  if (!ok) {
    FUZZ_CHECK(after == state);
    return 0;
  }
  FUZZ_CHECK(consumed <= size);
  state.swap(after);
  static Bank copy;
  size_t n = 0;
  FUZZ_CHECK(copy.loadChecked(state.data(), state.size(), n));
  FUZZ_CHECK(n == state.size());
  saveInto(copy, again);
  FUZZ_CHECK(again == state);
  return 0;
}
