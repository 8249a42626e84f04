#include "lv2/lv2_plugin.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/time/time.h>

namespace vorna::lv2 {

Lv2Plugin* Lv2Plugin::create(double rate, const LV2_Feature* const* features) {
  LV2_URID_Map* map = nullptr;
  const LV2_Options_Option* options = nullptr;
  for (int i = 0; features && features[i]; ++i) {
    if (std::strcmp(features[i]->URI, LV2_URID__map) == 0) map = static_cast<LV2_URID_Map*>(features[i]->data);
    if (std::strcmp(features[i]->URI, LV2_OPTIONS__options) == 0)
      options = static_cast<const LV2_Options_Option*>(features[i]->data);
  }
  if (!map) return nullptr;
  std::unique_ptr<Lv2Plugin> plugin(new (std::nothrow) Lv2Plugin(map));
  if (!plugin || !plugin->events_ || !plugin->instrument_ || !plugin->instrument_->isInitialised()) return nullptr;

  // The largest block: the host's bound, else its usual block, else a generous guess (larger blocks
  // are rendered in pieces of this size).
  int maxBlock = 0, nominal = 0;
  for (const LV2_Options_Option* o = options; o && o->key; ++o) {
    int value = 0;
    if (o->type == plugin->urid_.atomInt && o->size >= sizeof(int32_t))
      value = *static_cast<const int32_t*>(o->value);
    else if (o->type == plugin->urid_.atomLong && o->size >= sizeof(int64_t))
      value = int(*static_cast<const int64_t*>(o->value));
    else if (o->type == plugin->urid_.atomFloat && o->key == plugin->urid_.sampleRate && o->size >= sizeof(float))
      rate = *static_cast<const float*>(o->value);
    if (o->key == plugin->urid_.maxBlockLength) maxBlock = value;
    if (o->key == plugin->urid_.nominalBlockLength) nominal = value;
  }
  if (maxBlock <= 0) maxBlock = nominal > 0 ? nominal : 4096;
  plugin->maxBlock_ = std::clamp(maxBlock, 16, 1 << 16);
  plugin->instrument_->setSampleRate(rate > 0.0 ? float(rate) : 44100.0f);
  plugin->instrument_->setBlockSize(plugin->maxBlock_);
  return plugin.release();
}

Lv2Plugin::Lv2Plugin(LV2_URID_Map* map) : events_(new (std::nothrow) InstrumentEvent[kMaxEvents]) {
  auto m = [map](const char* uri) { return map->map(map->handle, uri); };
  urid_.atomChunk = m(LV2_ATOM__Chunk);
  urid_.atomBlank = m(LV2_ATOM__Blank);
  urid_.atomObject = m(LV2_ATOM__Object);
  urid_.atomFloat = m(LV2_ATOM__Float);
  urid_.atomDouble = m(LV2_ATOM__Double);
  urid_.atomInt = m(LV2_ATOM__Int);
  urid_.atomLong = m(LV2_ATOM__Long);
  urid_.midiEvent = m(LV2_MIDI__MidiEvent);
  urid_.timePosition = m(LV2_TIME__Position);
  urid_.timeBpm = m(LV2_TIME__beatsPerMinute);
  urid_.timeSpeed = m(LV2_TIME__speed);
  urid_.timeBar = m(LV2_TIME__bar);
  urid_.timeBarBeat = m(LV2_TIME__barBeat);
  urid_.timeBeatsPerBar = m(LV2_TIME__beatsPerBar);
  urid_.timeBeat = m(LV2_TIME__beat);
  urid_.bankKey = m(kBankKey);
  urid_.programKey = m(kProgramKey);
  urid_.maxBlockLength = m(LV2_BUF_SIZE__maxBlockLength);
  urid_.nominalBlockLength = m(LV2_BUF_SIZE__nominalBlockLength);
  urid_.sampleRate = m(LV2_PARAMETERS__sampleRate);
  if (events_) instrument_.reset(new (std::nothrow) Instrument(this));
}

Lv2Plugin::~Lv2Plugin() { instrument_.reset(); }

void Lv2Plugin::connectPort(uint32_t port, void* data) {
  if (port == kEventsIn)
    eventsIn_ = static_cast<const LV2_Atom_Sequence*>(data);
  else if (port == kOutLeft || port == kOutRight)
    out_[port - kOutLeft] = static_cast<float*>(data);
  else if (port >= kFirstParamPort && port < kPortCount)
    params_[port - kFirstParamPort] = static_cast<const float*>(data);
}

void Lv2Plugin::activate() {
  transport_ = Transport{};
  instrument_->resume();
}

void Lv2Plugin::deactivate() { instrument_->suspend(); }

// ---- the block ----------------------------------------------------------------------------

namespace {

double numberOf(const LV2_Atom* atom, LV2_URID f, LV2_URID d, LV2_URID i, LV2_URID l, bool& ok) {
  ok = true;
  if (atom->type == f) return reinterpret_cast<const LV2_Atom_Float*>(atom)->body;
  if (atom->type == d) return reinterpret_cast<const LV2_Atom_Double*>(atom)->body;
  if (atom->type == i) return reinterpret_cast<const LV2_Atom_Int*>(atom)->body;
  if (atom->type == l) return double(reinterpret_cast<const LV2_Atom_Long*>(atom)->body);
  ok = false;
  return 0.0;
}

}  // namespace

void Lv2Plugin::readPosition(const LV2_Atom_Object* object, Transport& transport) {
  const LV2_Atom *bpm = nullptr, *speed = nullptr, *bar = nullptr, *barBeat = nullptr, *beatsPerBar = nullptr,
                 *beat = nullptr;
  lv2_atom_object_get(object, urid_.timeBpm, &bpm, urid_.timeSpeed, &speed, urid_.timeBar, &bar, urid_.timeBarBeat,
                      &barBeat, urid_.timeBeatsPerBar, &beatsPerBar, urid_.timeBeat, &beat, 0);
  bool ok = false;
  auto number = [&](const LV2_Atom* a) {
    return a ? numberOf(a, urid_.atomFloat, urid_.atomDouble, urid_.atomInt, urid_.atomLong, ok) : (ok = false, 0.0);
  };
  double v = number(bpm);
  if (ok && v > 0.0) {
    transport.tempo = v;
    transport.tempoValid = true;
  }
  v = number(speed);
  if (ok) transport.playing = v != 0.0;
  v = number(beat);
  if (ok) {
    transport.beatPosition = v;
    transport.positionValid = true;
  } else {
    const double b = number(bar);
    const bool haveBar = ok;
    const double inBar = number(barBeat);
    const bool haveBarBeat = ok;
    const double perBar = number(beatsPerBar);
    if (haveBar && haveBarBeat && ok && perBar > 0.0) {
      transport.beatPosition = b * perBar + inBar;
      transport.positionValid = true;
    }
  }
}

void Lv2Plugin::readEvents(uint32_t frames, Transport& transport) {
  eventCount_ = 0;
  if (!eventsIn_) return;
  LV2_ATOM_SEQUENCE_FOREACH(eventsIn_, ev) {
    const int64_t frame = std::clamp<int64_t>(ev->time.frames, 0, frames ? frames - 1 : 0);
    if (ev->body.type == urid_.midiEvent) {
      if (eventCount_ >= kMaxEvents || ev->body.size == 0) continue;
      const auto* bytes = static_cast<const uint8_t*>(LV2_ATOM_BODY_CONST(&ev->body));
      if (bytes[0] == 0xf0) {
        events_[eventCount_++] = InstrumentEvent::sysex(int(frame), bytes, ev->body.size);
      } else if (ev->body.size <= 3) {
        uint8_t message[3] = {0, 0, 0};
        std::memcpy(message, bytes, ev->body.size);
        if (InstrumentEvent::fromMidi(message, int(frame), events_[eventCount_])) ++eventCount_;
      }
    } else if (ev->body.type == urid_.atomObject || ev->body.type == urid_.atomBlank) {
      const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&ev->body);
      // A position within the block counts for the whole block: the instrument reads it at the start.
      if (object->body.otype == urid_.timePosition) readPosition(object, transport);
    }
  }
}

void Lv2Plugin::run(uint32_t frames) {
  // Parameters the host moved since the last block.
  if (adoptPorts_.exchange(false)) {
    for (int i = 0; i < kNumParams; ++i)
      if (params_[i]) seen_[i] = *params_[i];
  } else {
    for (int i = 0; i < kNumParams; ++i) {
      if (!params_[i]) continue;
      const float v = *params_[i];
      if (v == seen_[i]) continue;
      seen_[i] = v;
      // The editor's own edit coming back through the host is already in place.
      if (v != instrument_->storedValue(i)) instrument_->setParameter(i, v);
    }
  }

  readEvents(frames, transport_);
  float* left = out_[0];
  float* right = out_[1];
  if (!left || !right) return;
  // Blocks beyond the largest announced are rendered in pieces, each with its events.
  int first = 0;
  for (uint32_t done = 0; done < frames;) {
    const uint32_t n = std::min<uint32_t>(frames - done, uint32_t(maxBlock_));
    int last = first;
    while (last < eventCount_ && uint32_t(events_[last].frame) < done + n) {
      events_[last].frame -= int32_t(done);
      ++last;
    }
    ProcessBlock block;
    block.left = left + done;
    block.right = right + done;
    block.frames = int(n);
    block.events = events_.get() + first;
    block.eventCount = last - first;
    block.transport = &transport_;
    instrument_->process(block);
    first = last;
    done += n;
    if (transport_.positionValid && transport_.playing)
      transport_.beatPosition += double(n) / double(instrument_->sampleRateValue()) * transport_.tempo / 60.0;
  }
  eventCount_ = 0;
}

// ---- state ------------------------------------------------------------------------------------

LV2_State_Status Lv2Plugin::save(LV2_State_Store_Function store, LV2_State_Handle handle) {
  int size = 0;
  std::unique_ptr<uint8_t[]> chunk = instrument_->makeChunk(false, size);
  if (!chunk || size <= 0) return LV2_STATE_ERR_UNKNOWN;
  return store(handle, urid_.bankKey, chunk.get(), size_t(size), urid_.atomChunk,
               LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2Plugin::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
  size_t size = 0;
  uint32_t type = 0, flags = 0;
  bool isPreset = false;
  const void* data = retrieve(handle, urid_.bankKey, &size, &type, &flags);
  if (!data) {
    data = retrieve(handle, urid_.programKey, &size, &type, &flags);
    isPreset = true;
  }
  if (!data) return LV2_STATE_ERR_NO_PROPERTY;
  if (type != urid_.atomChunk || size == 0 || size > size_t(1) << 30) return LV2_STATE_ERR_BAD_TYPE;
  // A chunk the instrument refuses changes nothing.
  if (!instrument_->setChunk(data, int(size), isPreset)) return LV2_STATE_ERR_UNKNOWN;
  adoptPorts_ = true;
  return LV2_STATE_SUCCESS;
}

// ---- host services -------------------------------------------------------------------------------

void Lv2Plugin::beginEdit(int index) {
  if (sink_) sink_->beginEdit(index);
}

void Lv2Plugin::parameterEdited(int index, float value) {
  if (sink_) sink_->parameterEdited(index, value);
}

void Lv2Plugin::endEdit(int index) {
  if (sink_) sink_->endEdit(index);
}

bool Lv2Plugin::requestEditorSize(int width, int height) { return sink_ && sink_->requestSize(width, height); }

}  // namespace vorna::lv2
