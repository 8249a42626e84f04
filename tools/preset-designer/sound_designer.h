// SoundDesigner: a small vocabulary for building factory programs with the
// patch API (host values, envelope editing, wave names, effects...).
//
// Operators are numbered 0 to 5 (the ones named Osc1 to Osc6), filters 0 and 1,
// effect slots 0 and 1. Envelope shapes are lists of points: a start level,
// then per segment its duration in seconds, its end level and its bow (0 a
// straight line, positive values move fast at first and settle slowly, as a
// struck string decays or a capacitor charges; negative values the opposite).
#pragma once

#include <initializer_list>
#include <vector>

#include "patch/program.h"

namespace vorna {

struct Seg {
  float duration;
  float level;
  float bow = 0.0f;
};

struct EnvShape {
  float start = 0.0f;
  std::vector<Seg> segments;
  int loopStart = 0;
  int loopLength = 0;  // 0: no loop
};

// Attack to 1, decay to the sustain level, held there, released to 0.
EnvShape adsr(float attack, float decay, float sustain, float release);
// Attack to 1, then a decay towards end that goes on while the key is held,
// and a release from wherever the decay has reached.
EnvShape strike(float attack, float decay, float release, float end = 0.0f);
// Rises from 0 to 1 over attack and holds until the key is released.
EnvShape organ(float attack, float release);

namespace fx {
constexpr int kStereoDelay = 1;
constexpr int kCrossDelay = 2;
constexpr int kAutoPan = 80;
constexpr int kRotary = 81;
constexpr int kChorus = 9;
constexpr int kRichChorus = 10;
constexpr int kFlanger = 15;
constexpr int kStereoEnsemble = 20;
constexpr int kCrossEnsemble = 21;
constexpr int kRichEnsemble = 22;
constexpr int kPhaser = 30;
constexpr int kReverb = 40;
constexpr int kOktaverb = 45;
constexpr int kEq = 90;
constexpr int kRingMod = 95;
}  // namespace fx

namespace mode {
constexpr int kLow12 = 1, kLow24 = 2, kHigh12 = 3, kHigh24 = 4, kBand12 = 5, kBand24 = 6;
constexpr int kNotch12 = 7, kNotch24 = 8, kLow36 = 9, kHigh36 = 10, kBand36 = 11, kNotch36 = 12;
}  // namespace mode

class SoundDesigner {
 public:
  // Starts with every raw output closed (a new program sends operator 1 there).
  explicit SoundDesigner(Program& program) : p_(program) { raw(0, 0.0f); }

  Program& program() { return p_; }
  void name(const char* text);
  // One line of description, wrapped over the program's comment fields.
  void comment(const char* text);
  // Host value of row i, stored as the instrument's import would leave it.
  void set(int row, float v);
  void level(float v) { set(1, v); }
  void voices(int n) { set(0, (n - 1) / 31.0f); }

  // Operator op plays the wave and follows the keyboard.
  void wave(int op, const char* name);
  // Frequency ratio to the key (coarse semitones and fine), plus cents.
  void ratio(int op, float r, float cents = 0.0f);
  // The ratio last given to op (1 until then).
  float ratioOf(int op) const { return ratios_[op]; }
  // A fixed frequency in Hz, whatever the key.
  void fixed(int op, float hz);
  void raw(int op, float v);
  void out1(int op, float v);
  void out2(int op, float v);
  // Phase modulation of target by source (operator 0-5, or 6 and 7 for AM1, AM2).
  void fm(int target, int source, float amount);
  void levelEnv(int op, const EnvShape& shape);
  void wsEnv(int op, const EnvShape& shape);
  // Operator pitch envelope: level 0.5 is the key's pitch, 1 and 0 are the
  // given number of semitones above and below.
  void pitchEnv(int op, const EnvShape& shape, int semitones);
  void phase(int op, float v) { set(20 + op, v); }
  void randomDetune(int op, float semitones) { set(196 + op, semitones); }
  void glide(int op, float v);
  // Waveshaper of op: the transfer curve (levels at equal steps of input).
  void shaper(int op, std::initializer_list<float> levels);
  // An AM unit (0 or 1) multiplying the listed operators.
  void am(int unit, std::initializer_list<int> ops);

  // Curves over key, velocity or pressure: levels at equal steps.
  void curve(int object, std::initializer_list<float> levels);
  // Level rises with velocity (as its 1.5th power) and levels off from 95:
  // the hardest blows keep the headroom of a full chord.
  void velToLevel(int op, float atZero) {
    const float k = 1.0f - atZero;
    curve(obj::kVsLevel + op, {atZero, atZero + 0.068f * k, atZero + 0.192f * k, atZero + 0.354f * k,
                               atZero + 0.544f * k, atZero + 0.761f * k, atZero + 0.98f * k, 1.0f, 1.0f});
  }
  void velToFm(int op, float atZero) { curve(obj::kVsFm + op, {atZero, 1.0f}); }
  void keyToLevel(int op, float low, float high) { curve(obj::kKtLevel + op, {low, high}); }
  void keyToTime(int op, float low, float high) { curve(obj::kKtTime + op, {low, high}); }
  // Level of op over the keyboard, kept as given where the bank would fade a
  // modulator's top octave on its own (see ownsTop).
  void topLevel(int op, std::initializer_list<float> levels) {
    curve(obj::kKtLevel + op, levels);
    ownTop_[op] = true;
  }
  bool ownsTop(int op) const { return ownTop_[op]; }

  void filter(int f, int mode, float cutoff, float rez, float envMod = 0.0f);
  void filterEnv(int f, const EnvShape& shape);
  // 0 left, 0.5 centre, 1 right.
  void filterPan(int f, float pan);
  void filterKeyTrack(int f, float low, float high) { curve(obj::kFltKsCutoff + f, {low, high}); }
  void filterVel(int f, float atZero) { curve(obj::kFltVsCutoff + f, {atZero, 1.0f}); }

  void effect(int slot, int type, std::initializer_list<float> params, float mix);
  void parallelEffects() { set(181, 0.0f); }

  // Global pitch envelope as a delayed vibrato of rate Hz and depth cents.
  void vibrato(float delay, float rate, float cents);
  // Equal divisions of the octave, or cents of the twelve notes of an octave.
  void tuning(const char* name, const float (&cents)[12]);

  // Step sequencer: semitone offsets (up to 16), rate in steps per beat (1, 2 or 4),
  // note length in seconds, velocity offsets optional.
  void sequence(std::initializer_list<int> notes, float stepsPerBeat, float length,
                std::initializer_list<int> velocities = {});
  void randomOrder() { set(183, 1.0f); }

  void additive(int which, std::initializer_list<float> amplitudes);

  static void shapeEnvelope(Envelope& e, const EnvShape& shape);

 private:
  Program& p_;
  float ratios_[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  bool ownTop_[6] = {};
};

}  // namespace vorna
