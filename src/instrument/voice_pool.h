// VoicePool: the instance's 128 voices, the free voices group by group, the
// active list and voice stealing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "engine/voice_base.h"

namespace vorna {

class VoicePool {
 public:
  static constexpr int kMaxVoices = 128;
  static constexpr int kMaxGroupLanes = 8;
  using VoiceFactory = std::function<std::unique_ptr<VoiceBase>()>;

  // Makes every voice up front; valid() is false when one could not be made. Voice i renders in
  // group i / groupLanes (the order VoiceGroups makes them in); groupLanes is 1 to kMaxGroupLanes
  // and divides kMaxVoices.
  VoicePool(const VoiceFactory& makeVoice, int polyphony, int groupLanes = kMaxGroupLanes);
  bool valid() const { return made_ == kMaxVoices; }

  int polyphony() const { return polyphony_; }
  int inUse() const { return inUse_; }
  int freeCount() const { return kMaxVoices - inUse_; }
  VoiceBase* activeVoices() const { return head_; }

  // Returns every active voice to the pool; then, if n differs, polyphony n.
  void setPolyphony(int n);

  // A voice for the note started at the head of the active list, stealing
  // beyond the polyphony; none when every voice is taken. The voice is a free one of the fullest
  // group that has one (in it, of the fuller half), so that the sounding voices share few groups.
  VoiceBase* allocateVoice(int note, int velocity);
  // Unlinks, resets and frees v; answers the voice that followed it.
  VoiceBase* releaseVoice(VoiceBase* v);
  void releaseAllVoices();
  VoiceBase* chooseVoiceToSteal(bool protectLowest) const;

  // The voice's place in the pool (-1 for a voice not of this pool): group index / groupLanes(),
  // lane index % groupLanes(). How many of a group's voices are taken.
  int indexOf(const VoiceBase* v) const;
  int groupInUse(int group) const { return used_[group]; }
  int groupLanes() const { return lanes_; }

  // Debug check: the free voices and the active list together hold every voice once, and the
  // groups' counts agree with them.
  bool consistent() const;

 private:
  static constexpr int kMaxGroups = kMaxVoices;
  void takeFromGroup(int group, int lane);
  void giveToGroup(int group, int lane);
  void freeEverything();

  std::unique_ptr<VoiceBase> voices_[kMaxVoices];
  // The voices by address, for the index of a voice handed back.
  std::pair<VoiceBase*, int> byAddress_[kMaxVoices] = {};
  int made_ = 0;
  int lanes_ = kMaxGroupLanes;
  int groups_ = kMaxVoices / kMaxGroupLanes;
  // Per group: the lanes free (bit j: voice group * lanes_ + j) and the count taken.
  uint8_t freeLanes_[kMaxGroups] = {};
  int used_[kMaxGroups] = {};
  // withFree_[c]: the groups (bit g of word g / 64) with c voices taken and at least one free.
  uint64_t withFree_[kMaxGroupLanes][kMaxGroups / 64] = {};
  int inUse_ = 0;
  int polyphony_ = 16;
  VoiceBase* head_ = nullptr;
};

}  // namespace vorna
