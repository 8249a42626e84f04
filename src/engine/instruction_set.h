// The widest instruction set the voice engine uses: what the processor has, capped by the
// environment variable VORNA_ISA ("scalar", "sse2" or "avx2"), so that the benchmarks can measure
// each path on one machine. Chosen once, on first use.
#pragma once

namespace vorna {

enum class InstructionSet { kScalar = 0, kSse2 = 1, kAvx2 = 2 };

InstructionSet engineInstructionSet();
const char* instructionSetName(InstructionSet set);

// How a voice renders in this build with that instruction set, for the benchmarks' reports.
const char* voiceRenderPath();

}  // namespace vorna
