// Block rendering and MIDI input of Instrument.
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <new>

#include "effects/effect.h"
#include "instrument/controller_map.h"
#include "instrument/instrument.h"
#include "patch/program.h"
#include "platform/settings_store.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace vorna {

namespace {

// The block's floating-point environment: rounding to nearest, denormals flushed to zero. The host's
// rounding mode and control register are saved before either changes and come back on every exit.
class ScopedFloatEnvironment {
 public:
  ScopedFloatEnvironment() : rounding_(std::fegetround()) {
#if defined(__SSE__) || defined(__x86_64__)
    csr_ = _mm_getcsr();
#endif
    std::fesetround(FE_TONEAREST);
#if defined(__SSE__) || defined(__x86_64__)
    _mm_setcsr(_mm_getcsr() | 0x8040);  // flush-to-zero and denormals-are-zero
#endif
  }
  ~ScopedFloatEnvironment() {
    std::fesetround(rounding_);
#if defined(__SSE__) || defined(__x86_64__)
    _mm_setcsr(csr_);
#endif
  }
  ScopedFloatEnvironment(const ScopedFloatEnvironment&) = delete;
  ScopedFloatEnvironment& operator=(const ScopedFloatEnvironment&) = delete;

 private:
  int rounding_;
  unsigned csr_ = 0;
};

}  // namespace

void Instrument::process(const ProcessBlock& block) {
  if (block.frames <= 0 || !block.left || !block.right) return;
  render(block, block.left, block.right, 0);
}

void Instrument::processAdding(const ProcessBlock& block) {
  if (block.frames <= 0 || !block.left || !block.right || addBufferSize_ == 0) return;
  // Rendered in the instance's own buffers, effects included, then added: what the host left in its
  // buffers never goes through the voices' mix or the effects. A block longer than the buffers (a host
  // that breaks its promise) is rendered in pieces, each with the events that fall in it.
  float* left = addBuffers_[0].get();
  float* right = addBuffers_[1].get();
  const int eventCount = block.events ? block.eventCount : 0;
  int next = 0;
  for (int done = 0; done < block.frames;) {
    const int n = std::min(addBufferSize_, block.frames - done);
    int end = next;
    while (end < eventCount && block.events[end].frame < done + n) ++end;
    ProcessBlock piece = block;
    piece.frames = n;
    piece.events = block.events ? block.events + next : nullptr;
    piece.eventCount = end - next;
    render(piece, left, right, done);
    for (int i = 0; i < n; ++i) {
      block.left[done + i] += left[i];
      block.right[done + i] += right[i];
    }
    next = end;
    done += n;
  }
}

void Instrument::makeAddBuffers(int size) {
  if (size <= addBufferSize_) return;
  addBufferSize_ = 0;
  for (auto& buffer : addBuffers_) buffer.reset(new (std::nothrow) float[size]);
  if (addBuffers_[0] && addBuffers_[1]) addBufferSize_ = size;
}

void Instrument::render(const ProcessBlock& block, float* outLeft, float* outRight, int frameOffset) {
  const int frames = block.frames;
  if (block.transport && block.transport->tempoValid) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    float tempo = (float)block.transport->tempo;
    if (tempo != tempo_ && tempo > 0.0f) applyHostTempo(tempo);
  }
  ScopedFloatEnvironment environment;
  // A program switch under way on another thread when the block comes drops its events (read before
  // the lock, which the switch holds).
  const bool dropEvents = switchingProgram();

  std::lock_guard<std::recursive_mutex> guard(lock_);
  // What MIDI starts from here (program changes, learned controllers, tuning messages) runs on the
  // audio thread: it takes only what was made before.
  rendering_ = true;
  applyPendingTuning();
  renderPosition_ = 0;
  const InstrumentEvent* events = dropEvents ? nullptr : block.events;
  const int eventCount = events ? block.eventCount : 0;
  int nextEvent = 0;
  float* left = outLeft;
  float* right = outRight;

  while (renderPosition_ < frames) {
    int segmentEnd = frames;
    // Events act in list order, each once the position reaches its frame; events beyond the block
    // are not carried into the next one.
    if (nextEvent < eventCount && events[nextEvent].frame - frameOffset <= renderPosition_) {
      // Gains changed while nothing sounded are taken before the events start voices.
      updateOutputGain(pool_ && pool_->activeVoices());
      while (nextEvent < eventCount && events[nextEvent].frame - frameOffset <= renderPosition_)
        handleEvent(events[nextEvent++]);
    }
    if (nextEvent < eventCount && events[nextEvent].frame - frameOffset < segmentEnd)
      segmentEnd = events[nextEvent].frame - frameOffset;
    if (bendGlides_) {
      if (glideCountdown_ <= 0) stepBendGlides();
      if (bendGlides_) segmentEnd = std::min(segmentEnd, renderPosition_ + glideCountdown_);
    }
    const int segmentStart = renderPosition_;
    const bool sounding = pool_ && pool_->activeVoices();
    updateOutputGain(sounding);
    if (segmentEnd > renderPosition_ && !sounding) {
      // No voice sounds (and none can start before the next event): the mix is silence.
      const int n = segmentEnd - renderPosition_;
      std::fill(left, left + n, 0.0f * gain_.left);
      std::fill(right, right + n, 0.0f * gain_.right);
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
        for (VoiceBase* v = pool_->activeVoices(); v;) v = v->finished ? pool_->releaseVoice(v) : v->next;
        writeScaled(voiceGroups_->mixLeft(), voiceGroups_->mixRight(), run, left, right);
        renderPosition_ += run;
        continue;
      }
      ++renderPosition_;
      float sumL = 0.0f, sumR = 0.0f;
      VoiceBase* v = pool_ ? pool_->activeVoices() : nullptr;
      while (v) {
        v->tick();
        if (v->gain.unity()) {
          sumL += v->leftOutput;
          sumR += v->rightOutput;
        } else {
          v->gain.next();
          sumL += v->leftOutput * v->gain.left;
          sumR += v->rightOutput * v->gain.right;
        }
        v = v->finished ? pool_->releaseVoice(v) : v->next;
      }
      writeScaled(&sumL, &sumR, 1, left, right);
    }
    glideCountdown_ -= renderPosition_ - segmentStart;
  }

  if (!effects_.bypass()) effects_.run(outLeft, outRight, frames);
  renderPosition_ = 0;
  rendering_ = false;
}

void Instrument::updateOutputGain(bool sounding) {
  const float targetLeft = masterGain_ * leftGain_;
  const float targetRight = masterGain_ * rightGain_;
  OutputGain& g = gain_;
  if (!sounding) {
    g = OutputGain{targetLeft, targetRight, targetLeft, targetRight, targetLeft, targetRight, 0, 0};
    return;
  }
  if (targetLeft == g.targetLeft && targetRight == g.targetRight) return;
  g.fromLeft = g.left;
  g.fromRight = g.right;
  g.targetLeft = targetLeft;
  g.targetRight = targetRight;
  g.done = 0;
  g.length = std::max(1, int(kGainRampSeconds * sampleRate_ + 0.5f));
}

void Instrument::writeScaled(const float* sumL, const float* sumR, int n, float*& left, float*& right) {
  OutputGain& g = gain_;
  int i = 0;
  for (; i < n && g.length > 0; ++i) {
    if (++g.done >= g.length) {
      g.left = g.targetLeft;
      g.right = g.targetRight;
      g.length = 0;
    } else {
      const float t = float(g.done) / float(g.length);
      g.left = g.fromLeft + (g.targetLeft - g.fromLeft) * t;
      g.right = g.fromRight + (g.targetRight - g.fromRight) * t;
    }
    *left++ = sumL[i] * g.left;
    *right++ = sumR[i] * g.right;
  }
  const float gainL = g.left, gainR = g.right;
  for (; i < n; ++i) {
    *left++ = sumL[i] * gainL;
    *right++ = sumR[i] * gainR;
  }
}

namespace {

// A note played on an MPE member channel: the channel's messages are its own.
bool ownChannel(const VoiceBase* v) {
  return v->zone >= 0 && v->channel != MpeInput::managerChannel(v->zone);
}
// A key still held (by the key or the pedal): released notes keep their last expression.
bool held(const VoiceBase* v) { return v->keyDown || v->sustained; }

// Equal-power pan normalised to the centre: 0.5 leaves both sides at exactly 1.
void panGains(float pan, float& left, float& right) {
  if (pan == 0.5f) {
    left = right = 1.0f;
    return;
  }
  constexpr float kQuarterTurn = 1.5707963f, kSqrt2 = 1.4142136f;
  left = std::cos(pan * kQuarterTurn) * kSqrt2;
  right = std::sin(pan * kQuarterTurn) * kSqrt2;
}

}  // namespace

void Instrument::applyNoteBend(VoiceBase* v, bool glide) {
  float factor;
  if (v->zone >= 0) {
    factor = std::exp2((mpe_.zoneBend(v->zone) + v->bendSemitones + v->tuningSemitones) / 12.0f);
  } else {
    factor = bendFactor_;
    if (v->tuningSemitones != 0.0f) factor *= std::exp2(v->tuningSemitones / 12.0f);
  }
  if (!glide || factor == v->appliedBend) {
    v->bendGlideSteps = 0;
    v->appliedBend = factor;
    v->setBend(factor);
    return;
  }
  v->bendTarget = factor;
  v->bendStep = (factor - v->appliedBend) / float(kBendGlideSteps);
  v->bendGlideSteps = kBendGlideSteps;
  // The first step now; the rest on the instance's glide clock.
  --v->bendGlideSteps;
  v->appliedBend += v->bendStep;
  v->setBend(v->appliedBend);
  if (!bendGlides_) glideCountdown_ = kBendGlideStep;
  bendGlides_ = true;
}

void Instrument::stepBendGlides() {
  bool gliding = false;
  for (VoiceBase* v = activeVoices(); v; v = v->next) {
    if (v->bendGlideSteps <= 0) continue;
    if (--v->bendGlideSteps == 0)
      v->appliedBend = v->bendTarget;
    else
      v->appliedBend += v->bendStep;
    v->setBend(v->appliedBend);
    gliding = gliding || v->bendGlideSteps > 0;
  }
  bendGlides_ = gliding;
  glideCountdown_ = kBendGlideStep;
}

void Instrument::handleEvent(const InstrumentEvent& event) {
  using Type = InstrumentEvent::Type;
  if (mpe_.enabled() && handleMpeEvent(event)) return;
  VoiceBase* head = activeVoices();
  switch (event.type) {
    case Type::kNoteOn:
      if (event.velocity > 0) {
        if (VoiceBase* v = allocateVoice(event.key, event.velocity)) {
          v->noteId = event.noteId;
          v->channel = event.channel;
          v->appliedBend = bendFactor_;
        }
        break;
      }
      [[fallthrough]];
    case Type::kNoteOff:
      // A host's note id picks its note alone; without one every held voice of the key.
      for (VoiceBase* v = head; v; v = v->next)
        if (v->note == event.key && v->parentKey == VoiceBase::kKeyVoice && v->keyDown &&
            (event.noteId < 0 || v->noteId == event.noteId))
          v->noteOff();
      break;
    case Type::kKeyPressure:
      channelPressure_ = 0;
      for (VoiceBase* v = head; v; v = v->next)
        if (v->note == event.key) v->setPressure((uint8_t)(event.value & 0x7f));
      break;
    case Type::kController:
      handleController(event.key & 0x7f, event.value & 0x7f);
      break;
    case Type::kProgramChange:
      setProgram(event.key & 0x7f);
      break;
    case Type::kChannelPressure:
      channelPressure_ = (uint8_t)(event.value & 0x7f);
      for (VoiceBase* v = head; v; v = v->next)
        if (!ownChannel(v)) v->setPressure(channelPressure_);
      break;
    case Type::kPitchBend:
      // The bend table has a step per most significant byte.
      bendFactor_ = bendTable_[(event.value >> 7) & 0x7f];
      for (VoiceBase* v = head; v; v = v->next)
        if (v->zone < 0) applyNoteBend(v);
      break;
    case Type::kSysex:
      handleSysex(event);
      break;
    case Type::kNoteExpression:
      handleNoteExpression(event);
      break;
  }
}

void Instrument::handleNoteExpression(const InstrumentEvent& event) {
  using Expression = InstrumentEvent::NoteExpression;
  if (!std::isfinite(event.amount)) return;
  for (VoiceBase* v = activeVoices(); v; v = v->next) {
    if (v->parentKey != VoiceBase::kKeyVoice) continue;
    if (event.noteId >= 0 ? v->noteId != event.noteId
                          : (event.channel != InstrumentEvent::kAny && v->channel != event.channel) ||
                                (event.key != InstrumentEvent::kAny && v->note != event.key))
      continue;
    switch (event.expression) {
      case Expression::kTuning:
        v->tuningSemitones = std::clamp(event.amount, -120.0f, 120.0f);
        applyNoteBend(v, true);
        break;
      case Expression::kVolume:
      case Expression::kPan: {
        if (event.expression == Expression::kVolume)
          v->volume = std::clamp(event.amount, 0.0f, 4.0f);
        else
          v->pan = std::clamp(event.amount, 0.0f, 1.0f);
        float left, right;
        panGains(v->pan, left, right);
        v->gain.setTarget(v->volume * left, v->volume * right);
        break;
      }
      case Expression::kPressure:
        v->setPressure((uint8_t)std::lround(std::clamp(event.amount, 0.0f, 1.0f) * 127.0f));
        break;
      case Expression::kBrightness:
        v->setTimbre(std::clamp(event.amount, 0.0f, 1.0f));
        break;
    }
  }
}

bool Instrument::handleMpeEvent(const InstrumentEvent& event) {
  using Type = InstrumentEvent::Type;
  const int channel = event.channel & 15;
  const int member = mpe_.memberZone(channel);
  const int manager = mpe_.managerZone(channel);
  switch (event.type) {
    case Type::kNoteOn:
      if (event.velocity > 0) {
        if (member < 0 && manager < 0) return false;
        VoiceBase* v = allocateVoice(event.key, event.velocity);
        if (!v) return true;
        v->noteId = event.noteId;
        v->channel = uint8_t(channel);
        v->zone = int8_t(member >= 0 ? member : manager);
        if (member >= 0) {
          // The bend, pressure and timbre the channel sent before the note apply from its first sample.
          v->bendSemitones = mpe_.channelBend(channel);
          v->setPressure(mpe_.channelPressure(channel));
          v->setTimbre(mpe_.channelTimbre(channel));
        }
        applyNoteBend(v);
        return true;
      }
      [[fallthrough]];
    case Type::kNoteOff:
      // Channels count: a note-off reaches the notes of its own channel.
      for (VoiceBase* v = activeVoices(); v; v = v->next)
        if (v->note == event.key && v->channel == channel && v->parentKey == VoiceBase::kKeyVoice && v->keyDown &&
            (event.noteId < 0 || v->noteId == event.noteId))
          v->noteOff();
      return true;
    case Type::kPitchBend:
      if (member >= 0) {
        mpe_.pitchBend(channel, event.value);
        for (VoiceBase* v = activeVoices(); v; v = v->next)
          if (ownChannel(v) && v->channel == channel && held(v)) {
            v->bendSemitones = mpe_.channelBend(channel);
            applyNoteBend(v, true);
          }
        return true;
      }
      if (manager >= 0) {
        mpe_.pitchBend(channel, event.value);
        for (VoiceBase* v = activeVoices(); v; v = v->next)
          if (v->zone == manager) applyNoteBend(v, true);
        return true;
      }
      return false;
    case Type::kChannelPressure:
      if (member < 0) return false;
      mpe_.pressure(channel, event.value);
      for (VoiceBase* v = activeVoices(); v; v = v->next)
        if (ownChannel(v) && v->channel == channel && held(v)) v->setPressure(mpe_.channelPressure(channel));
      return true;
    case Type::kController: {
      bool zonesChanged = false;  // the notes sounding keep their zones
      if (!mpe_.controller(channel, event.key & 0x7f, event.value & 0x7f, zonesChanged)) return false;
      const int number = event.key & 0x7f;
      if (number == 74) {
        for (VoiceBase* v = activeVoices(); v; v = v->next)
          if (ownChannel(v) && v->channel == channel && held(v)) v->setTimbre(mpe_.channelTimbre(channel));
      } else if (number == 6 || number == 38) {
        // A new bend range moves the held notes' bends with it.
        for (VoiceBase* v = activeVoices(); v; v = v->next) {
          if (v->zone < 0) continue;
          if (ownChannel(v) && held(v)) v->bendSemitones = mpe_.channelBend(v->channel);
          applyNoteBend(v, true);
        }
      }
      return true;
    }
    default:
      return false;
  }
}

void Instrument::handleController(int controller, int value) {
  VoiceBase* head = activeVoices();
  if (controller == 123) {
    sustainDown_ = false;
    for (VoiceBase* v = head; v; v = v->next) v->noteOff();
  } else if (controller == 64) {
    bool down = value >= 64;
    bool wasDown = sustainDown_;
    sustainDown_ = down;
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
