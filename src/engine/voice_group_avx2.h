// The group kernel built for AVX2 (voice_avx2.cpp, compiled with -mavx2 and no contraction); call it
// only when engineInstructionSet() allows AVX2.
#pragma once

namespace vorna {

class Voice;
struct VoiceGroupLanes;

// Renders lanes `lanes` (bit j: voices[j]) of a group storage over n samples, eight lanes at a time.
void renderGroupRunAvx2(Voice* const* voices, VoiceGroupLanes& group, int lanes, int n);
// The same four lanes at a time from lane `base` (0 or 4), in SSE2 (voice.cpp).
void renderGroupRunSse2(Voice* const* voices, VoiceGroupLanes& group, int base, int lanes, int n);

}  // namespace vorna
