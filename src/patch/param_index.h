// Host parameter indices: the first index of each run of the parameter table. A run per operator,
// filter, step, effect parameter or user control is the base plus that index (param::kCoarse + op).
// The table builder checks every base against the place it fills.
#pragma once

namespace vorna {
namespace param {

constexpr int kVoices = 0;
constexpr int kLevel = 1;
constexpr int kCoarse = 2;     // + operator 0-5
constexpr int kFine = 8;       // + operator
constexpr int kLfo = 14;       // + operator
constexpr int kPhase = 20;     // + operator
constexpr int kFm = 26;        // + 6 x slot + operator; slots 0-5 from operators 1-6, 6 and 7 from the AM units
constexpr int kPitchMod = 74;  // + operator
constexpr int kOut1 = 80;      // + operator
constexpr int kOut2 = 86;      // + operator
constexpr int kRawOut = 92;    // + operator
constexpr int kGlideTime = 98;  // + operator
constexpr int kGlideToggle = 104;
constexpr int kAmLevel = 105;        // "AM1 Out1", "AM2 Out1", "AM1 Out2", "AM2 Out2", "AM1 Raw Out", "AM2 Raw Out"
constexpr int kFilterCutoff = 111;   // + filter 0-1
constexpr int kFilterRez = 113;      // + filter
constexpr int kFilterEnvMod = 115;   // + filter
constexpr int kStepNote = 117;       // + step 0-15
constexpr int kStepVelocity = 133;   // + step
constexpr int kStepLength = 149;     // + step
constexpr int kSteps = 165;          // "Nsteps"
constexpr int kSpeed = 166;
constexpr int kEffectParam = 167;    // + 6 x slot + effect parameter 0-5
constexpr int kDryWet = 179;         // + slot 0-1
constexpr int kSerialMode = 181;
constexpr int kBypass = 182;
constexpr int kRandomSeq = 183;
constexpr int kUnused = 184;         // 9 places
constexpr int kFmScaling = 193;
constexpr int kBendRange = 194;
constexpr int kVibratoDepth = 195;
constexpr int kRandomPitch = 196;    // + operator
constexpr int kUser = 202;           // + user control 0-5, up to kNumParams

}  // namespace param
}  // namespace vorna
