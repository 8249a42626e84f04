// ".kbm" keyboard mappings through readKeyboardMappingFile, applied to a non-octave scale.
#include <cmath>
#include <cstring>

#include "engine/scala_tuning.h"
#include "fuzz_util.h"
#include "patch/tuning_param.h"

using namespace vorna;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz::writeScratch("input.kbm", data, size);
  static const ScalaScale scale = [] {
    ScalaScale s;
    s.description = "Bohlen-Pierce";
    for (int i = 1; i <= 13; ++i) s.pitches.push_back(1200.0 * std::log2(3.0) * i / 13.0);
    return s;
  }();
  TuningParam tuning("Tuning", "Tun");
  tuning.setCents(7, 123.0f);
  int reported = -1;
  const bool ok = readKeyboardMappingFile(path.c_str(), scale, "input", tuning,
                                          [&](int code, const char*) { reported = code; });
  if (!ok) {
    FUZZ_CHECK(reported == kTuningFormatError);
    FUZZ_CHECK(std::string(tuning.getText()) == "Equal Temperament" && tuning.cents(7) == 123.0f);
    return 0;
  }
  FUZZ_CHECK(reported == -1);
  FUZZ_CHECK(std::string(tuning.getText()) == "Bohlen-Pierce");
  float table[kKeyCount];
  buildTuningTable(tuning, table);
  for (float f : table) FUZZ_CHECK(std::isfinite(f) && f > 0.0f);
  return 0;
}
