// A loud input near the cutoff used to drive the band state past the point
// where the cubic limiter overshoots, and the filter ran off to infinity within
// a few samples (a voice then played NaN into the host's mix).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/filter.h"

namespace vorna {
namespace {

TEST(FilterRunaway, LoudInputsAtEveryResonanceStayFiniteAndBounded) {
  for (float rate : {44100.0f, 8000.0f, 192000.0f})
  for (int mode : {1, 2, 5, 7, 9, 12}) {
    for (float resonance : {0.0f, 0.5f, 0.97f, 1.0f}) {
      for (float amplitude : {4.0f, 8.0f, 1000.0f}) {
        // Sines from well below to above the highest corner frequency.
        for (float step = 0.01f; step < 1.5f; step *= 1.3f) {
          Filter filter(mode);
          float phase = 0.0f, peak = 0.0f;
          for (int i = 0; i < 4096; ++i) {
            if (i % 64 == 0) {
              filter.setParameters(0.95f, resonance, RateScale(rate));
              filter.flushDenormals();
            }
            phase += step;
            const float y = filter.process(amplitude * std::sin(phase));
            ASSERT_TRUE(std::isfinite(y)) << rate << " Hz, mode " << mode << " resonance " << resonance << " amplitude "
                                          << amplitude << " step " << step << " sample " << i;
            peak = std::max(peak, std::fabs(y));
          }
          EXPECT_LT(peak, 4.0f * amplitude + 20.0f) << "mode " << mode << " resonance " << resonance
                                                    << " amplitude " << amplitude << " step " << step;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vorna
