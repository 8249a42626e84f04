#include "engine/voice_groups.h"

#include <algorithm>

namespace vorna {

VoiceGroups::VoiceGroups(InstructionSet set)
    : storage_(std::make_unique<VoiceGroupLanes[]>(kGroups)), set_(std::min(set, engineInstructionSet())) {}

std::unique_ptr<Voice> VoiceGroups::makeVoice(VoiceContext& owner) {
  if (made_ >= kGroups * VoiceGroupLanes::kLanes) return std::make_unique<Voice>(owner);
  const int i = made_++;
  return std::make_unique<Voice>(owner, storage_[i / VoiceGroupLanes::kLanes], i % VoiceGroupLanes::kLanes);
}

int VoiceGroups::render(VoiceBase* head, int limit) {
  // At most one control update of a voice inside a run: no longer than the interval.
  const int interval = head ? head->controlInterval() : kRun;
  int n = std::min({limit, kRun, interval});
  for (VoiceBase* v = head; v; v = v->next) {
    const int before = static_cast<Voice*>(v)->samplesBeforeSequencerStep();
    if (before == 0) return 0;
    n = std::min(n, before);
  }
  // The control updates on the first sample; a voice's next one falls inside the run if at all,
  // and the kernels do it there.
  for (VoiceBase* v = head; v; v = v->next) v->controlTick();

  // Each group's voices side by side; a voice with a storage of its own alone.
  VoiceGroupLanes* const first = storage_.get();
  for (VoiceBase* v = head; v; v = v->next) {
    Voice* voice = static_cast<Voice*>(v);
    const long index = &voice->group() - first;
    if (index >= 0 && index < kGroups) {
      members_[index][voice->lane()] = voice;
      lanes_[index] |= 1 << voice->lane();
    } else {
      Voice* alone[VoiceGroupLanes::kLanes] = {};
      alone[voice->lane()] = voice;
      Voice::renderGroupRun(alone, voice->group(), 1 << voice->lane(), n, set_);
    }
  }
  for (int g = 0; g < kGroups; ++g) {
    if (!lanes_[g]) continue;
    Voice::renderGroupRun(members_[g], storage_[g], lanes_[g], n, set_);
    lanes_[g] = 0;
  }

  // The mix, voice after voice in list order: each sample's sum is added up in the order the
  // voices would be ticked, so it is the same to the bit.
  std::fill(mixLeft_, mixLeft_ + n, 0.0f);
  std::fill(mixRight_, mixRight_ + n, 0.0f);
  for (VoiceBase* v = head; v; v = v->next) {
    Voice* voice = static_cast<Voice*>(v);
    const VoiceGroupLanes& g = voice->group();
    const int lane = voice->lane();
    const int end = g.runEnd[lane];
    const float* left = g.outLeft[lane];
    const float* right = g.outRight[lane];
    if (v->gain.unity()) {
      for (int i = 0; i < end; ++i) mixLeft_[i] += left[i];
      for (int i = 0; i < end; ++i) mixRight_[i] += right[i];
    } else {
      NoteGain& gain = v->gain;
      for (int i = 0; i < end; ++i) {
        gain.next();
        mixLeft_[i] += left[i] * gain.left;
        mixRight_[i] += right[i] * gain.right;
      }
    }
    // The countdown as n - 1 more ticks leave it, the update inside the run restarting it.
    const int countdown = v->controlCountdown;
    v->controlCountdown = countdown < n ? interval - (n - 1 - countdown) : countdown - (n - 1);
    voice->advanceSequencer(n);
  }
  return n;
}

}  // namespace vorna
