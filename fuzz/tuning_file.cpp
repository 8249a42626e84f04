// ".tun" scale files through readTuningFile, from a scratch file.
#include <cmath>

#include "engine/tuning.h"
#include "fuzz_util.h"
#include "patch/tuning_param.h"

using namespace vorna;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz::writeScratch("input.tun", data, size);
  TuningParam scale("Tuning", "Tun");
  int reported = -1;
  bool ok = readTuningFile(path.c_str(), scale, [&](int code, const char*) { reported = code; });
  if (!ok) {
    // The only failure of a readable file: an integer section without 128 notes, which
    // resets the scale to equal temperament.
    FUZZ_CHECK(reported == kTuningFormatError);
    TuningParam equal("Tuning", "Tun");
    equal.reset();
    FUZZ_CHECK(scale.baseFrequency() == equal.baseFrequency());
    for (int i = 0; i < TuningParam::kNotes; ++i) FUZZ_CHECK(scale.cents(i) == equal.cents(i));
    return 0;
  }
  FUZZ_CHECK(reported == -1);
  FUZZ_CHECK(std::string(scale.getText()) == "input");
  // No number the file holds becomes a scale the engine cannot play.
  FUZZ_CHECK(std::isfinite(scale.baseFrequency()));
  for (int i = 0; i < TuningParam::kNotes; ++i) FUZZ_CHECK(std::isfinite(scale.cents(i)));
  return 0;
}
