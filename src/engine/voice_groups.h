// VoiceGroups: the storage of an instance's voices, eight to a group, and the rendering of the
// active voices group by group over runs of samples.
#pragma once

#include <memory>

#include "engine/instruction_set.h"
#include "engine/voice.h"

namespace vorna {

class VoiceGroups {
 public:
  static constexpr int kGroups = 16;  // 128 voices
  static constexpr int kRun = VoiceGroupLanes::kRun;

  explicit VoiceGroups(InstructionSet set = engineInstructionSet());

  // The next voice, in the next lane (voices made one after the other share a group); once every
  // lane is taken, a voice with a storage of its own.
  std::unique_ptr<Voice> makeVoice(VoiceContext& owner);

  // Renders the voices of the list from `head` (made here, or alone) over the samples up to
  // `limit`, at most kRun (the control interval), and the next sequencer step of any of them: the
  // control updates that fall on the first sample, then each group's voices side by side over the
  // run, a voice's later control update done inside the run at its own sample.
  // Answers the samples rendered, whose mix (the voices added in list order, so the sums are those
  // of adding them sample by sample) is in mixLeft() and mixRight(). Answers 0, rendering nothing,
  // when a voice's sequencer acts on this sample: then tick the voices one by one in list order,
  // as the sequencer may start or steal voices in the middle of the sample.
  // Voices that finished have `finished` set; take them out of the list before the next call.
  int render(VoiceBase* head, int limit);
  const float* mixLeft() const { return mixLeft_; }
  const float* mixRight() const { return mixRight_; }

  InstructionSet instructionSet() const { return set_; }

 private:
  std::unique_ptr<VoiceGroupLanes[]> storage_;
  int made_ = 0;
  InstructionSet set_;
  Voice* members_[kGroups][VoiceGroupLanes::kLanes] = {};
  int lanes_[kGroups] = {};
  float mixLeft_[kRun] = {};
  float mixRight_[kRun] = {};
};

}  // namespace vorna
