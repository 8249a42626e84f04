#include "engine/random.h"

#include <atomic>

namespace vorna {

namespace {
// Relaxed load and store rather than one atomic step: draws of two threads may interleave (and
// repeat a number), which the instrument accepts, but the state is never torn.
std::atomic<uint16_t> gState{1};
}  // namespace

uint16_t nextRandom() {
  const uint16_t s = (uint16_t)(gState.load(std::memory_order_relaxed) * 15625u + 1u);
  gState.store(s, std::memory_order_relaxed);
  return s;
}

uint16_t randomState() { return gState.load(std::memory_order_relaxed); }

void setRandomState(uint16_t state) { gState.store(state, std::memory_order_relaxed); }

}  // namespace vorna
