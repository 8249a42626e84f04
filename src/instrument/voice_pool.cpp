#include "instrument/voice_pool.h"

#include <algorithm>
#include <utility>

namespace vorna {

VoicePool::VoicePool(const VoiceFactory& makeVoice, int polyphony, int groupLanes) : polyphony_(polyphony) {
  if (groupLanes >= 1 && groupLanes <= kMaxGroupLanes && kMaxVoices % groupLanes == 0) lanes_ = groupLanes;
  groups_ = kMaxVoices / lanes_;
  for (int i = 0; i < kMaxVoices; ++i) {
    voices_[i] = makeVoice();
    if (!voices_[i]) return;
    ++made_;
  }
  for (int i = 0; i < kMaxVoices; ++i) byAddress_[i] = {voices_[i].get(), i};
  std::sort(byAddress_, byAddress_ + kMaxVoices);
  freeEverything();
}

void VoicePool::freeEverything() {
  inUse_ = 0;
  for (auto& level : withFree_)
    for (uint64_t& word : level) word = 0;
  for (int g = 0; g < groups_; ++g) {
    freeLanes_[g] = (uint8_t)((1u << lanes_) - 1);
    used_[g] = 0;
    withFree_[0][g / 64] |= uint64_t{1} << (g % 64);
  }
}

void VoicePool::setPolyphony(int n) {
  releaseAllVoices();
  if (n != polyphony_) {
    polyphony_ = n;
    freeEverything();
  }
}

int VoicePool::indexOf(const VoiceBase* v) const {
  const auto* end = byAddress_ + made_;
  const auto* it = std::lower_bound(byAddress_, end, std::pair<VoiceBase*, int>{const_cast<VoiceBase*>(v), -1});
  return it != end && it->first == v ? it->second : -1;
}

void VoicePool::takeFromGroup(int g, int lane) {
  const uint64_t bit = uint64_t{1} << (g % 64);
  withFree_[used_[g]][g / 64] &= ~bit;
  freeLanes_[g] &= (uint8_t)~(1u << lane);
  ++used_[g];
  if (freeLanes_[g]) withFree_[used_[g]][g / 64] |= bit;
}

void VoicePool::giveToGroup(int g, int lane) {
  const uint64_t bit = uint64_t{1} << (g % 64);
  if (freeLanes_[g]) withFree_[used_[g]][g / 64] &= ~bit;
  freeLanes_[g] |= (uint8_t)(1u << lane);
  --used_[g];
  withFree_[used_[g]][g / 64] |= bit;
}

VoiceBase* VoicePool::allocateVoice(int note, int velocity) {
  if (inUse_ == kMaxVoices) return nullptr;
  // The fullest group with a free voice, the first such group.
  int g = -1;
  for (int c = lanes_ - 1; c >= 0 && g < 0; --c)
    for (int w = 0; w < (groups_ + 63) / 64; ++w)
      if (withFree_[c][w]) {
        g = w * 64 + __builtin_ctzll(withFree_[c][w]);
        break;
      }
  if (g < 0) return nullptr;
  // In it, the half with more voices taken that has a free one (a group whose voices sit in one half
  // renders as one four-lane group), its first free lane.
  const unsigned free = freeLanes_[g];
  int lane = __builtin_ctzll(free);
  if (lanes_ == kMaxGroupLanes) {
    const unsigned low = free & 0x0Fu, high = free & 0xF0u;
    if (low && high && __builtin_popcount(high) < __builtin_popcount(low)) lane = __builtin_ctzll(high);
  }
  takeFromGroup(g, lane);
  VoiceBase* voice = voices_[g * lanes_ + lane].get();

  ++inUse_;
  if (inUse_ > polyphony_) {
    for (VoiceBase* v = head_; v; v = v->next)
      if (v->note == note && v->parentKey == VoiceBase::kKeyVoice && !v->keyDown) v->kill();
    if (VoiceBase* victim = chooseVoiceToSteal(polyphony_ > 1)) victim->kill();
  }
  voice->previous = nullptr;
  voice->next = head_;
  if (head_) head_->previous = voice;
  head_ = voice;
  voice->noteOn((uint8_t)note, (uint8_t)velocity);
  return voice;
}

VoiceBase* VoicePool::chooseVoiceToSteal(bool protectLowest) const {
  int lowest = 128;
  if (protectLowest)
    for (VoiceBase* v = head_; v; v = v->next)
      if (v->parentKey == VoiceBase::kKeyVoice) lowest = std::min(lowest, (int)v->note);

  VoiceBase* oldestStarted = nullptr;
  uint32_t bestAge = 0;
  VoiceBase* quietest = nullptr;
  int bestVelocity = 127;
  for (VoiceBase* v = head_; v; v = v->next) {
    if (v->note == lowest || v->parentKey != VoiceBase::kKeyVoice) continue;
    if (v->started) {
      if (v->age > bestAge) {
        bestAge = v->age;
        oldestStarted = v;
      }
    } else if (v->velocity <= bestVelocity) {
      bestVelocity = v->velocity;
      quietest = v;
    }
  }
  return oldestStarted ? oldestStarted : quietest;
}

VoiceBase* VoicePool::releaseVoice(VoiceBase* v) {
  VoiceBase* next = v->next;
  if (v->previous)
    v->previous->next = next;
  else
    head_ = next;
  if (next) next->previous = v->previous;
  v->previous = nullptr;
  v->next = nullptr;
  v->reset();
  const int i = indexOf(v);
  if (i >= 0 && !(freeLanes_[i / lanes_] & (1u << (i % lanes_)))) {
    giveToGroup(i / lanes_, i % lanes_);
    --inUse_;
  }
  return next;
}

void VoicePool::releaseAllVoices() {
  while (head_) releaseVoice(head_);
}

bool VoicePool::consistent() const {
  int seen[kMaxVoices] = {};
  int freeVoices = 0;
  for (int g = 0; g < groups_; ++g) {
    const int free = __builtin_popcount((unsigned)freeLanes_[g]);
    if (free + used_[g] != lanes_) return false;
    for (int c = 0; c < lanes_; ++c) {
      const bool listed = (withFree_[c][g / 64] >> (g % 64)) & 1;
      if (listed != (c == used_[g] && free > 0)) return false;
    }
    for (int lane = 0; lane < lanes_; ++lane)
      if (freeLanes_[g] & (1u << lane)) {
        ++seen[g * lanes_ + lane];
        ++freeVoices;
      }
  }
  int active = 0;
  for (VoiceBase* v = head_; v; v = v->next) {
    const int k = indexOf(v);
    if (k < 0 || seen[k]++) return false;
    if (++active > kMaxVoices) return false;
  }
  return freeVoices + active == kMaxVoices && active == inUse_;
}

}  // namespace vorna
