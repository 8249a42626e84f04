#include "sound_designer.h"

#include <cmath>
#include <string>

namespace vorna {

namespace {

// Curve control for a segment of the given bow and direction: the same bow
// gives the same shape rising or falling.
float curveFor(float bow, bool rising) { return rising ? 0.5f + bow : 0.5f - bow; }

// Host value whose trunc(scale (2v - 1)) gives n, kept a quarter step inside
// so that the six-decimal text form reads back as the same whole number.
float bipolarSteps(int n, float scale) {
  float margin = n > 0 ? 0.25f : (n < 0 ? -0.25f : 0.0f);
  return 0.5f + (n + margin) / (2.0f * scale);
}

}  // namespace

EnvShape adsr(float attack, float decay, float sustain, float release) {
  return {0.0f, {{attack, 1.0f, 0.2f}, {decay, sustain, 0.3f}, {0.1f, sustain}, {release, 0.0f, 0.3f}}, 2, 1};
}

EnvShape strike(float attack, float decay, float release, float end) {
  return {0.0f, {{attack, 1.0f, 0.2f}, {decay, end, 0.3f}, {release, 0.0f, 0.3f}}, 1, 1};
}

EnvShape organ(float attack, float release) {
  return {0.0f, {{attack, 1.0f, 0.2f}, {0.1f, 1.0f}, {release, 0.0f, 0.3f}}, 1, 1};
}

void SoundDesigner::shapeEnvelope(Envelope& e, const EnvShape& shape) {
  while (e.count() > 1) e.removePoint(e.count() - 2);
  float total = 0.0f;
  for (const Seg& s : shape.segments) total += s.duration;
  e.setSegmentDuration(0, total);
  e.setPointLevel(0, shape.start);
  e.setSegmentEndLevel(0, shape.segments.back().level);
  float t = 0.0f;
  for (size_t i = 0; i + 1 < shape.segments.size(); ++i) {
    t += shape.segments[i].duration;
    e.insertPoint(t, shape.segments[i].level);
  }
  // Durations as given (the running sums above may round them).
  for (size_t i = 0; i < shape.segments.size(); ++i) e.setSegmentDuration((int)i, shape.segments[i].duration);
  float previous = shape.start;
  for (size_t i = 0; i < shape.segments.size(); ++i) {
    const Seg& s = shape.segments[i];
    e.setSegmentCurve((int)i, curveFor(s.bow, s.level > previous));
    previous = s.level;
  }
  if (auto* loop = dynamic_cast<LoopEnvelope*>(&e)) {
    loop->setLoopStart(shape.loopLength ? shape.loopStart : 1);
    loop->setLoopLength(shape.loopLength);
  }
}

void SoundDesigner::name(const char* text) { p_.setName(text); }

void SoundDesigner::comment(const char* text) {
  // Word-wrapped over the four 32-character comment lines.
  std::string rest = text;
  for (int line = 0; line < 4 && !rest.empty(); ++line) {
    auto& field = p_.objectAs<TextParam>(obj::kComment + line);
    size_t cut = rest.size();
    if (cut > (size_t)field.capacity()) {
      cut = rest.rfind(' ', (size_t)field.capacity());
      if (cut == std::string::npos || cut == 0) cut = (size_t)field.capacity();
    }
    field.setText(rest.substr(0, cut).c_str());
    rest.erase(0, cut);
    while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  }
}

void SoundDesigner::set(int row, float v) { p_.setValue(row, v); }

void SoundDesigner::wave(int op, const char* name) {
  p_.objectAs<ShapeParam>(obj::kShape + op).setText(name);
  curve(obj::kKtPitch + op, {0.0f, 1.0f});
}

void SoundDesigner::ratio(int op, float r, float cents) {
  ratios_[op] = r;
  float semitones = 12.0f * std::log2(r) + cents / 100.0f;
  int coarse = (int)std::lround(semitones);
  set(2 + op, bipolarSteps(coarse, 48.0f));
  set(8 + op, 0.5f + (semitones - coarse) * 0.5f);
}

void SoundDesigner::fixed(int op, float hz) {
  auto& f = p_.objectAs<FixedPitchParam>(obj::kFixedPitch);
  f.setSwitch(op, 1);
  f.setFrequency(op, hz);
}

void SoundDesigner::raw(int op, float v) { set(92 + op, v); }
void SoundDesigner::out1(int op, float v) { set(80 + op, v); }
void SoundDesigner::out2(int op, float v) { set(86 + op, v); }
void SoundDesigner::fm(int target, int source, float amount) { set(26 + 6 * source + target, amount); }

void SoundDesigner::levelEnv(int op, const EnvShape& shape) {
  shapeEnvelope(p_.objectAs<Envelope>(obj::kOscLevel + op), shape);
}

void SoundDesigner::wsEnv(int op, const EnvShape& shape) {
  shapeEnvelope(p_.objectAs<Envelope>(obj::kOscWsEnv + op), shape);
}

void SoundDesigner::pitchEnv(int op, const EnvShape& shape, int semitones) {
  shapeEnvelope(p_.objectAs<Envelope>(obj::kOscPitch + op), shape);
  set(74 + op, (semitones + 0.25f) / 96.0f);
}

void SoundDesigner::glide(int op, float v) {
  set(104, 1.0f);
  set(98 + op, v);
}

void SoundDesigner::shaper(int op, std::initializer_list<float> levels) {
  auto& e = p_.objectAs<Envelope>(obj::kWsCurve + op);
  curve(obj::kWsCurve + op, levels);
  e.setSwitch(1);
}

void SoundDesigner::am(int unit, std::initializer_list<int> ops) {
  auto& a = p_.objectAs<OperatorSetParam>(obj::kAm + unit);
  int slot = 0;
  for (int op : ops) a.setSlot(slot++, op);
  for (; slot < OperatorSetParam::kSlots; ++slot) a.setSlot(slot, -1);
}

void SoundDesigner::curve(int object, std::initializer_list<float> levels) {
  EnvShape shape;
  shape.start = *levels.begin();
  float step = 1.0f / (float)(levels.size() - 1);
  for (auto it = levels.begin() + 1; it != levels.end(); ++it) shape.segments.push_back({step, *it});
  shapeEnvelope(p_.objectAs<Envelope>(object), shape);
}

void SoundDesigner::filter(int f, int mode, float cutoff, float rez, float envMod) {
  p_.objectAs<IntParam>(obj::kFilterMode + f).setValue(mode);
  set(111 + f, cutoff);
  set(113 + f, rez);
  set(115 + f, envMod);
}

void SoundDesigner::filterEnv(int f, const EnvShape& shape) {
  shapeEnvelope(p_.objectAs<Envelope>(obj::kFltEnv + f), shape);
}

void SoundDesigner::filterPan(int f, float pan) {
  curve(obj::kFltKtPan + f, {pan, pan});
  curve(obj::kFltVsPan + f, {pan, pan});
}

void SoundDesigner::effect(int slot, int type, std::initializer_list<float> params, float mix) {
  p_.objectAs<IntParam>(obj::kFxType + slot).setValue(type);
  int i = 0;
  for (float v : params) set(167 + 6 * slot + i++, v);
  set(179 + slot, mix);
}

void SoundDesigner::vibrato(float delay, float rate, float cents) {
  float quarter = 0.25f / rate, half = 0.5f / rate;
  EnvShape shape{0.5f, {{delay, 0.5f}, {quarter, 1.0f}, {half, 0.0f}, {half, 1.0f}, {0.05f, 0.5f}}, 2, 2};
  shapeEnvelope(p_.objectAs<Envelope>(obj::kGlobalPitchEnv), shape);
  float amount = (std::pow(2.0f, cents / 1200.0f) - 1.0f) / 0.12246203f;
  curve(obj::kGlobalPitchAmount, {amount, amount});
}

void SoundDesigner::tuning(const char* name, const float (&cents)[12]) {
  auto& t = p_.objectAs<TuningParam>(obj::kTuning);
  t.reset();
  t.setText(name);
  for (int i = 0; i < TuningParam::kNotes; ++i) t.setCents(i, 1200.0f * (float)(i / 12) + cents[i % 12]);
}

void SoundDesigner::sequence(std::initializer_list<int> notes, float stepsPerBeat, float length,
                             std::initializer_list<int> velocities) {
  int n = (int)notes.size();
  set(165, (n + 0.25f) / 16.0f);
  set(166, (std::log2(stepsPerBeat) / 2.0f + 1.0f) / 2.0f);
  int i = 0;
  for (int note : notes) {
    set(117 + i, bipolarSteps(note, 48.0f));
    set(149 + i, (length - 0.01f) / 1.99f);
    ++i;
  }
  i = 0;
  for (int v : velocities) set(133 + i++, bipolarSteps(v, 64.0f));
}

void SoundDesigner::additive(int which, std::initializer_list<float> amplitudes) {
  auto& a = p_.objectAs<AdditiveParam>(obj::kAdditive + which);
  int partial = 0, harmonic = 1;
  for (float amp : amplitudes) {
    if (amp != 0.0f && partial < AdditiveParam::kPartials) {
      a.setHarmonic(partial, harmonic);
      a.setAmplitude(partial, amp);
      a.setPhase(partial, 0.0f);
      ++partial;
    }
    ++harmonic;
  }
}

}  // namespace vorna
