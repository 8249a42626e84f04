#include "effects/effect_factory.h"

#include "effects/auto_pan.h"
#include "effects/chorus_effects.h"
#include "effects/delay_effects.h"
#include "effects/quad_phaser.h"
#include "effects/reverb_effects.h"
#include "effects/ring_modulator.h"
#include "effects/rotary_speaker.h"
#include "effects/three_band_eq.h"

namespace vorna {

const EffectType EffectTypeList[kEffectTypeCount + 1] = {
    {0, "Off"},
    {1, "Stereo Delay"},
    {2, "Cross Delay"},
    {80, "AutoPan"},
    {81, "Rotary Speaker"},
    {9, "Chorus 1"},
    {10, "Rich Chorus"},
    {15, "Flanger 1"},
    {20, "Stereo Ensemble"},
    {21, "Cross-Ensemble"},
    {22, "Rich Ensemble"},
    {30, "Quad Phaser"},
    {40, "Stereo Reverb"},
    {45, "Stereo Oktaverb"},
    {90, "3-bands EQ"},
    {95, "Ring Modulator"},
    {-1, ""},
};

int effectTypeIndex(int typeId) {
  if (typeId < 0) return -1;
  for (int i = 0; EffectTypeList[i].id >= 0; ++i) {
    if (EffectTypeList[i].id == typeId) return i;
  }
  return -1;
}

std::unique_ptr<Effect> createEffect(int typeId, float rate) {
  switch (typeId) {
    case 0: return std::make_unique<OffEffect>(rate);
    case 1: return std::make_unique<StereoDelay>(rate);
    case 2: return std::make_unique<CrossDelay>(rate);
    case 9: return std::make_unique<Chorus>(rate);
    case 10: return std::make_unique<RichChorus>(rate);
    case 15: return std::make_unique<Flanger>(rate);
    case 20: return std::make_unique<StereoEnsemble>(rate);
    case 21: return std::make_unique<CrossEnsemble>(rate);
    case 22: return std::make_unique<RichEnsemble>(rate);
    case 30: return std::make_unique<QuadPhaser>(rate);
    case 40: return std::make_unique<StereoReverb>(rate);
    case 45: return std::make_unique<Oktaverb>(rate);
    case 80: return std::make_unique<AutoPan>(rate);
    case 81: return std::make_unique<RotarySpeaker>(rate);
    case 90: return std::make_unique<ThreeBandEq>(rate);
    case 95: return std::make_unique<RingModulator>(rate);
    default: return nullptr;
  }
}

}  // namespace vorna
