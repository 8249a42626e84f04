// The module-wide random generator: one 16-bit state shared by every instance in the process,
// s := (s * 15625 + 1) mod 65536, 1 at module load. Voices draw from it for detune, start phase and
// step order. It takes no lock: instances on different threads may interleave their draws.
#pragma once

#include <cstdint>

namespace vorna {

// Advances the state and answers it (0 to 65535).
uint16_t nextRandom();
// The state now, and setting it (tests replay a known sequence).
uint16_t randomState();
void setRandomState(uint16_t state);

}  // namespace vorna
