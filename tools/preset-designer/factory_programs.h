// The factory bank: 64 programs, each built by a design function.
#pragma once

#include "sound_designer.h"

namespace vorna {

constexpr int kFactoryPrograms = 64;

// Builds factory program i (0 to 63) on a new program.
void designFactoryProgram(int i, SoundDesigner& d);

}  // namespace vorna
