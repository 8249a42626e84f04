// Editor tags: the number every control of the editor is registered under. A run per operator, filter,
// step, slot or entry is the base plus that index (tag::kWaveMenu + op).
#pragma once

#include "patch/param_table.h"

namespace vorna {
namespace tag {

// Tags 0-207 are the host parameters themselves (tag = param:: index).
constexpr long kObject = kNumParams;                     // + program object index (obj::), 208-401
constexpr long kSecondControl = kObject + kNumObjects;   // + host parameter: its second control, 402-609
constexpr long kFirstCommand = kSecondControl + kNumParams;  // 610: commands and editor-only controls

// The three shared in-place text fields.
constexpr long kTextField = 610;  // + field 0-2
constexpr long kProgramNameField = kTextField;
constexpr long kUserLabelField = kTextField + 1;
constexpr long kObjectTextField = kTextField + 2;
constexpr long kPageButton = 613;  // + page 0-10: bank, oscillators 1-6, filters 1-2, sequencer, effects
constexpr long kWaveMenu = 624;             // + operator
constexpr long kWaveDisplay = 630;          // + operator
constexpr long kEnvelopeEditor = 636;       // + operator
constexpr long kKeyCurves = 642;            // + operator
constexpr long kVelocityCurves = 648;       // + operator
constexpr long kShaperCurve = 654;          // + operator
constexpr long kFilterEnvelopeEditor = 660;  // + filter
constexpr long kFilterKeyCurves = 662;      // + filter
constexpr long kFilterVelocityCurves = 664;  // + filter
constexpr long kFilterModeMenu = 666;       // + filter
constexpr long kShaperSwitch = 668;         // + operator
constexpr long kMidiOut = 675;
constexpr long kMidiLearn = 676;
constexpr long kUserAssign = 677;
constexpr long kStepLight = 678;            // + step 0-15
constexpr long kEffectTypeMenu = 694;       // + slot
constexpr long kAmCell = 696;               // + 8 x AM unit + cell
constexpr long kProgramEntry = 712;         // + program 0-63
constexpr long kLoadPatch = 776;
constexpr long kSavePatch = 777;
constexpr long kLoadBank = 778;
constexpr long kSaveBank = 779;
constexpr long kSwapEffects = 780;
constexpr long kClosePitchPopup = 781;
constexpr long kUndoPitchPopup = 782;
constexpr long kRatioMode = 783;
constexpr long kFixedMode = 784;
constexpr long kRatioField = 785;
constexpr long kFrequencyField = 786;
constexpr long kLoadAdditive = 787;
constexpr long kSaveAdditive = 788;
constexpr long kCloseAdditive = 789;
constexpr long kPartialDisplay = 790;
constexpr long kPartialHarmonic = 791;      // + partial 0-15
constexpr long kPartialPhase = 807;         // + partial
constexpr long kPartialAmplitude = 823;     // + partial
constexpr long kBankName = 839;
constexpr long kZoomMenu = 840;
constexpr long kMpe = 841;
constexpr long kTimbreMenu = 842;
constexpr long kCount = 844;

static_assert(kFirstCommand == kTextField, "commands follow the second controls");
static_assert(kPartialAmplitude + 16 == kBankName, "the partial fields end where the bank name begins");

}  // namespace tag
}  // namespace vorna
