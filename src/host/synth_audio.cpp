// Block rendering and MIDI input of SynthPlugin.
#include <algorithm>
#include <cfenv>

#include "effects/effect.h"
#include "host/controller_map.h"
#include "host/synth_plugin.h"
#include "patch/program.h"
#include "platform/settings_store.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace vorna {

namespace {

// Flush denormals to zero for the block; the host's state comes back on exit.
class ScopedDenormalGuard {
 public:
  ScopedDenormalGuard() {
#if defined(__SSE__) || defined(__x86_64__)
    saved_ = _mm_getcsr();
    // The OR keeps the host's other control bits, such as its exception masks, and saved_ still
    // holds the whole word for the destructor.
    _mm_setcsr(saved_ | 0x8040);  // flush-to-zero and denormals-are-zero
#endif
  }
  ~ScopedDenormalGuard() {
#if defined(__SSE__) || defined(__x86_64__)
    _mm_setcsr(saved_);
#endif
  }

 private:
  unsigned saved_ = 0;
};

}  // namespace

vst::VstInt32 SynthPlugin::processEvents(vst::VstEvents* events) {
  if (defaultGain_ == 0.0f || !events) {
    // A program switch is under way: the events are dropped.
    events_ = nullptr;
    pendingEvents_ = 0;
    return 1;
  }
  // Only the host's pointer is kept, so the list must stay valid until the next render has walked
  // it. A second call before then replaces the first list.
  events_ = events;
  nextEvent_ = 0;
  pendingEvents_ = events->numEvents;
  return 1;
}

// Overwrites the outputs, while process adds to them. The inputs go unread, as the constructor
// declares none.
void SynthPlugin::processReplacing(float** inputs, float** outputs, vst::VstInt32 frames) {
  render(outputs, frames, false);
}

void SynthPlugin::process(float** inputs, float** outputs, vst::VstInt32 frames) {
  render(outputs, frames, true);
}

void SynthPlugin::render(float** outputs, int frames, bool accumulate) {
  outCursor_[0] = outputs[0];
  outCursor_[1] = outputs[1];

  if (vst::VstTimeInfo* time = getTimeInfo(vst::kVstTempoValid)) {
    if (time->flags & vst::kVstTempoValid) {
      std::lock_guard<std::recursive_mutex> guard(lock_);
      float tempo = (float)time->tempo;
      // A tempo of zero, below zero or NaN fails the second test and leaves the old one.
      // applyHostTempo takes the lock again through setParameter, which works because the mutex is
      // recursive.
      if (tempo != tempo_ && tempo > 0.0f) applyHostTempo(tempo);
    }
  }
  std::fesetround(FE_TONEAREST);
  ScopedDenormalGuard denormals;

  // Held until the block ends, effects included. Another thread calling onAudioThread therefore
  // waits and then reads rendering_ as false, while a call from within this render passes the
  // recursive lock and reads true.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // What MIDI starts from here (program changes, learned controllers, tuning messages) runs on the
  // audio thread: it takes only what was made before.
  rendering_ = true;
  applyPendingTuning();
  renderPosition_ = 0;
  if (pendingEvents_ <= 0 || !events_) events_ = nullptr;

  // Splits the block at event times so that each event acts on its own sample. With 512 frames and
  // events at 0 and 100, the first is handled, samples 0 to 99 are rendered, the second is
  // handled, and 100 to 511 follow.
  while (renderPosition_ < frames) {
    int segmentEnd = frames;
    if (events_) {
      while (events_) {
        const vst::VstEvent* e = events_->events[nextEvent_];
        // Events whose time has already passed are handled at once, in list order.
        if (!e || renderPosition_ < e->deltaFrames) break;
        handleEvent(e);
        ++nextEvent_;
        // The count is tested first, so no entry past the last one is read.
        if (--pendingEvents_ <= 0 || !events_->events[nextEvent_]) events_ = nullptr;
      }
      if (events_) {
        int delta = events_->events[nextEvent_]->deltaFrames;
        if (delta < segmentEnd) segmentEnd = delta;
      }
    }
    float* left = outCursor_[0];
    float* right = outCursor_[1];
    // Computed anew for each segment, because the events just handled may have moved the pan or
    // the level.
    const float gainL = masterGain_ * leftGain_;
    const float gainR = masterGain_ * rightGain_;
    if (!accumulate && segmentEnd > renderPosition_ && !(pool_ && pool_->activeVoices())) {
      // No voice sounds (and none can start before the next event): the mix is silence.
      const int n = segmentEnd - renderPosition_;
      std::fill(left, left + n, 0.0f * gainL);
      std::fill(right, right + n, 0.0f * gainR);
      left += n;
      right += n;
      renderPosition_ = segmentEnd;
    }
    while (renderPosition_ < segmentEnd) {
      // Runs of samples: the voices' groups over the samples up to the next control update or
      // sequencer step; a sample on which a sequencer acts, or voices made by a derived instance,
      // voice by voice.
      const int run = voiceGroups_ && pool_ ? voiceGroups_->render(pool_->activeVoices(), segmentEnd - renderPosition_) : 0;
      if (run > 0) {
        // Finished voices leave only after the whole run. The walk goes on from what releaseVoice
        // returns, not from the released voice's next.
        for (VoiceBase* v = pool_->activeVoices(); v;) v = v->finished ? pool_->releaseVoice(v) : v->next;
        const float* sumL = voiceGroups_->mixLeft();
        const float* sumR = voiceGroups_->mixRight();
        for (int i = 0; i < run; ++i) {
          if (accumulate) {
            *left++ += sumL[i] * gainL;
            *right++ += sumR[i] * gainR;
          } else {
            *left++ = sumL[i] * gainL;
            *right++ = sumR[i] * gainR;
          }
        }
        renderPosition_ += run;
        continue;
      }
      // Advances a single sample, after which the loop tries a grouped run again.
      ++renderPosition_;
      float sumL = 0.0f, sumR = 0.0f;
      VoiceBase* v = pool_ ? pool_->activeVoices() : nullptr;
      while (v) {
        v->tick();
        sumL += v->leftOutput;
        sumR += v->rightOutput;
        v = v->finished ? pool_->releaseVoice(v) : v->next;
      }
      if (accumulate) {
        *left++ += sumL * gainL;
        *right++ += sumR * gainR;
      } else {
        *left++ = sumL * gainL;
        *right++ = sumR * gainR;
      }
    }
    outCursor_[0] = left;
    outCursor_[1] = right;
  }
  // Events beyond this block are not carried into the next one.
  events_ = nullptr;
  pendingEvents_ = 0;

  // The effects see the whole block at once, after every segment is mixed, so events do not split
  // their processing.
  if (!bypass_) runEffects(outputs[0], outputs[1], frames);
  rendering_ = false;
}

void SynthPlugin::runEffects(float* left, float* right, int frames) {
  // In series the second effect works on the first one's output. This path also serves when the
  // parallel buffers could not be allocated, since parallelSize_ is then 0.
  if (serialMode_ || parallelSize_ == 0) {
    effects_[0]->process(left, right, left, right, frames);
    effects_[1]->process(left, right, left, right, frames);
    return;
  }
  // Parallel: a block longer than the buffers is run in buffer-sized pieces.
  for (int start = 0; start < frames; start += parallelSize_) {
    int n = std::min(parallelSize_, frames - start);
    float* l = left + start;
    float* r = right + start;
    float* l1 = parallel_[0].get();
    float* r1 = parallel_[1].get();
    float* l2 = parallel_[2].get();
    float* r2 = parallel_[3].get();
    std::fill(l1, l1 + n, 0.0f);
    std::fill(r1, r1 + n, 0.0f);
    std::fill(l2, l2 + n, 0.0f);
    std::fill(r2, r2 + n, 0.0f);
    // Both effects must read the unprocessed piece, so the sum is written over it only after both
    // have run.
    effects_[0]->process(l, r, l1, r1, n);
    effects_[1]->process(l, r, l2, r2, n);
    for (int i = 0; i < n; ++i) {
      l[i] = l1[i] + l2[i];
      r[i] = r1[i] + r2[i];
    }
  }
}

void SynthPlugin::handleEvent(const vst::VstEvent* event) {
  if (event->type == vst::kVstSysExType) handleSysex(event);
  if (event->type != vst::kVstMidiType) return;
  const auto* midi = reinterpret_cast<const vst::VstMidiEvent*>(event);
  // The cast comes before the shift because a signed char would give a negative status. 0x93
  // yields 9; the channel nibble is dropped, so all channels play alike.
  const int status = ((uint8_t)midi->midiData[0]) >> 4;
  const int data1 = midi->midiData[1] & 0x7f;
  const int data2 = midi->midiData[2] & 0x7f;
  VoiceBase* head = activeVoices();

  switch (status) {
    case 9:
      // A note-on with velocity 0 counts as a note-off and falls through.
      if (data2 > 0) {
        allocateVoice(data1, data2);
        break;
      }
      [[fallthrough]];
    case 8:
      for (VoiceBase* v = head; v; v = v->next)
        if (v->note == data1 && v->parentKey == VoiceBase::kKeyVoice && v->keyDown) v->noteOff();
      break;
    case 10:
      channelPressure_ = 0;
      for (VoiceBase* v = head; v; v = v->next)
        if (v->note == data1) v->setPressure((uint8_t)data2);
      break;
    case 11:
      handleController(data1, data2);
      break;
    case 12:
      // rendering_ is set here, so setProgram switches in place and does not build tables on the
      // audio thread beforehand.
      setProgram(data1);
      break;
    case 13:
      channelPressure_ = (uint8_t)data1;
      for (VoiceBase* v = head; v; v = v->next) v->setPressure((uint8_t)data1);
      break;
    case 14:
      // Only the high seven bits count, which keeps the index within the 128 entries. Position 64
      // gives a factor of 1; with a range of 12 semitones, position 0 gives 0.5.
      bendFactor_ = bendTable_[data2];
      for (VoiceBase* v = head; v; v = v->next) v->setBend(bendFactor_);
      break;
    default:
      break;
  }
}

void SynthPlugin::handleController(int controller, int value) {
  VoiceBase* head = activeVoices();
  if (controller == 123) {
    sustainDown_ = false;
    for (VoiceBase* v = head; v; v = v->next) v->noteOff();
  } else if (controller == 64) {
    bool down = value >= 64;
    bool wasDown = sustainDown_;
    sustainDown_ = down;
    // Only the change from down to up releases the held voices; a repeated pedal-up does nothing.
    if (wasDown && !down)
      for (VoiceBase* v = head; v; v = v->next)
        if (v->sustained) v->noteOff();
  } else if (controller == 10) {
    setPanPosition(value);
  } else {
    controllers_.handle(controller, value);
  }
}

}  // namespace vorna
