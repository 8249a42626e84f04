/*
 * Starts from the instruction set the build assumes, raises it to AVX2 when that kernel is built
 * in and the processor reports it, then applies the environment cap.
 */
#include "engine/instruction_set.h"

#include <cstdlib>
#include <cstring>

namespace vorna {

namespace {

InstructionSet detect() {
  InstructionSet best = InstructionSet::kScalar;
#if defined(__x86_64__) || defined(__i386__)
#if defined(__SSE2__)
  best = InstructionSet::kSse2;
#endif
#if defined(VORNA_AVX2_KERNEL)
  __builtin_cpu_init();
  if (best == InstructionSet::kSse2 && __builtin_cpu_supports("avx2")) best = InstructionSet::kAvx2;
#endif
#endif
  if (const char* cap = std::getenv("VORNA_ISA")) {
    InstructionSet limit = best;
    if (!std::strcmp(cap, "scalar"))
      limit = InstructionSet::kScalar;
    else if (!std::strcmp(cap, "sse2"))
      limit = InstructionSet::kSse2;
    // The variable can lower the choice but not raise it: "avx2" or an unknown word leaves limit
    // equal to best, so nothing changes.
    if ((int)limit < (int)best) best = limit;
  }
  return best;
}

}  // namespace

InstructionSet engineInstructionSet() {
  // Later calls return this stored value, so changing the variable afterwards has no effect.
  static const InstructionSet set = detect();
  return set;
}

const char* instructionSetName(InstructionSet set) {
  switch (set) {
    case InstructionSet::kAvx2:
      return "avx2";
    case InstructionSet::kSse2:
      return "sse2";
    default:
      return "scalar";
  }
}

}  // namespace vorna
