// Wave images through WaveSet::fromImage. An accepted image is one an operator
// can play: every table read within the table, whatever the phase.
#include "engine/wave_set.h"

#include <cmath>

#include "fuzz_util.h"

using namespace vorna;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes input(data, data + size);
  std::string error;
  auto set = WaveSet::fromImage(input.data(), input.size(), &error);
  if (!set) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(set->tableCount() > 0);
  for (int j = 0; j < WaveSet::kNoteMapWords; ++j) {
    int number = set->tableNumber(j);
    FUZZ_CHECK(number >= 0 && number < set->tableCount());
  }
  for (int t = 0; t < set->tableCount(); ++t) {
    const WaveTable& table = set->tableAt(t);
    FUZZ_CHECK(table.samples != nullptr && table.sampleCount >= 2);
    FUZZ_CHECK(table.loopLength() > 0.0f && table.loopLength() <= table.tableEnd());
    FUZZ_CHECK(std::isfinite(table.cycleFactor) && std::isfinite(table.phaseOffset));
    const uint8_t* first = reinterpret_cast<const uint8_t*>(table.samples);
    FUZZ_CHECK(first >= set->bytes() &&
               first + 2 * size_t(table.sampleCount) <= set->bytes() + set->byteSize());
    // Reads across the table, its end, the loop seam and negative phases.
    const float end = table.tableEnd();
    const float probes[] = {0.0f,       0.5f,         1.0f,
                            end * 0.5f, end - 0.5f,   end - 0.001f,
                            end,        end + 0.25f,  end * 1.5f + 0.3f,
                            -0.25f,     -end * 0.75f, table.phaseOffset * end};
    for (float q : probes) {
      float r = table.read(table.wrapRead(q));
      FUZZ_CHECK(r >= -0.5f && r <= 0.5f);
      float w = table.wrapPhase(std::fabs(q));
      FUZZ_CHECK(w < end);
    }
  }
  return 0;
}
