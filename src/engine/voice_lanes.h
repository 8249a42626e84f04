// What the lane storage, Voice and the group kernels agree on: how many lanes a group has, which
// envelope block a segment change comes from, and the codes of the AM units' sources.
#pragma once

namespace vorna {

// Voices side by side in a group storage, and the lanes of every block in it (OperatorLanes,
// EnvelopeLanes, VoiceGroupLanes).
inline constexpr int kVoiceLanes = 8;

// The envelope blocks of a group storage whose segment changes a kernel hands back to the lane's
// voice (Voice::segmentsDone).
enum LaneEnvelope : int {
  kLevelEnvelope = 0,        // an operator's level
  kPitchEnvelope = 1,        // an operator's pitch
  kShaperEnvelope = 2,       // an operator's waveshaping amount
  kGlobalPitchEnvelope = 3,  // the voice's global pitch
};

// The source of one of an AM unit's three inputs: 0-5 the output of that operator, or one of these.
enum AmSource : int {
  kAmOne = -1,   // the constant 1
  kAmZero = -2,  // the constant 0
  kAmUnit1 = 6,  // AM unit 1's output
  kAmUnit2 = 7,  // AM unit 2's output
};

}  // namespace vorna
