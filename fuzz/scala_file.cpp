// ".scl" scale files through readScalaFile, from a scratch file. The bytes after the first zero
// byte, if any, become the ".kbm" mapping beside it.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/scala_tuning.h"
#include "fuzz_util.h"
#include "patch/tuning_param.h"

using namespace vorna;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t sclSize = zero ? static_cast<size_t>(zero - data) : size;
  std::string path = fuzz::writeScratch("input.scl", data, sclSize);
  const std::string mapping = fuzz::scratchFolder() + "input.kbm";
  if (zero) {
    fuzz::writeScratch("input.kbm", zero + 1, size - sclSize - 1);
  } else {
    std::remove(mapping.c_str());
  }

  TuningParam tuning("Tuning", "Tun");
  tuning.setText("Before");
  tuning.setCents(7, 123.0f);
  int reported = -1;
  std::string detail;
  ScalaScale loaded;
  const bool ok = readScalaFile(path.c_str(), tuning, [&](int code, const char* d) {
    reported = code;
    detail = d;
  }, &loaded);
  if (!ok) {
    // Refused: the format error, naming one of the two files, and the tuning as it was.
    FUZZ_CHECK(reported == kTuningFormatError);
    FUZZ_CHECK(detail == path || (zero && detail == mapping));
    FUZZ_CHECK(std::string(tuning.getText()) == "Before" && tuning.cents(7) == 123.0f);
    FUZZ_CHECK(tuning.cents(8) == 800.0f);
    return 0;
  }
  FUZZ_CHECK(reported == -1);
  // Every key plays a finite, positive frequency.
  float table[kKeyCount];
  buildTuningTable(tuning, table);
  for (float f : table) FUZZ_CHECK(std::isfinite(f) && f > 0.0f);
  FUZZ_CHECK(std::strlen(tuning.getText()) <= static_cast<size_t>(tuning.capacity()));
  for (double c : loaded.pitches) FUZZ_CHECK(std::isfinite(c));
  return 0;
}
