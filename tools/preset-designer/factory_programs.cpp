// The factory sounds. Levels are set by loudness (see docs/PRESETS.md), within
// the headroom of an 8-note chord at velocity 127.
#include "factory_programs.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "patch/param_index.h"

namespace vorna {

namespace {

using Design = std::function<void(SoundDesigner&)>;

const char* const kSine = "Basic\\Sine";
const char* const kSaw = "Basic\\Saw";
const char* const kSquare = "Basic\\Square";
const char* const kTriangle = "Basic\\Triangle";

void reverb(SoundDesigner& d, int slot, float time, float mix, float damp = 0.4f) {
  d.effect(slot, fx::kReverb, {time, 1.0f, damp, 0.9f}, mix);
}
void chorus(SoundDesigner& d, int slot, float mix) {
  d.effect(slot, fx::kChorus, {0.25f, 0.15f, 0.7f, 0.1f}, mix);
}
void ensemble(SoundDesigner& d, int slot, float mix) {
  d.effect(slot, fx::kStereoEnsemble, {0.06f, 0.1f, 0.8f, 0.08f, 0.5f}, mix);
}
void delay(SoundDesigner& d, int slot, float left, float right, float feedback, float mix) {
  d.effect(slot, fx::kCrossDelay, {left, right, 0.5f + feedback * 0.5f, 0.6f}, mix);
}

// Velocity to the level of every operator: soft notes play quieter and,
// where an operator modulates, darker.
void velocity(SoundDesigner& d, float atZero) {
  for (int op = 0; op < 6; ++op) d.velToLevel(op, atZero);
}

// Key scaling for the top octave: an operator heard only through the ones it
// modulates fades out above key 90 or so, so the sidebands it makes stay below
// the Nyquist frequency instead of folding back as off-key lines. Programs
// without a harmonic series keep their modulators (their partials are the sound).
void sweetTop(SoundDesigner& d) {
  Program& p = d.program();
  std::string comment;
  for (int line = 0; line < 4; ++line) comment += p.objectAs<TextParam>(obj::kComment + line).getText();
  if (comment.find("[inharmonic]") != std::string::npos) return;
  for (int op = 0; op < 6; ++op) {
    bool heard = p.value(param::kRawOut + op) > 0.0f || p.value(param::kOut1 + op) > 0.0f ||
                 p.value(param::kOut2 + op) > 0.0f;
    if (!heard && !d.ownsTop(op))
      d.curve(obj::kKtLevel + op, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.6f, 0.2f, 0.05f});
  }
}

// Both filters alike, filter 1 hard left and filter 2 hard right, each fed
// what went into filter 1 times `feed`. A centred filter reaches each side at
// a quarter of its level, a hard-panned one at full level: with feed 0.25 the
// program sounds as loud as before, but the filters run 12 dB softer. Their
// band limiter then barely bends the wave; driven, it leaves an offset on
// the low-pass of a lopsided wave (a filtered saw, a 1 : 1 FM tone) that the
// whole chord adds up. Left and right stay identical.
void dualFilter(SoundDesigner& d, float feed) {
  Program& p = d.program();
  std::vector<uint8_t> bytes(Program::kMaxObjectBytes);
  for (int k : {obj::kFltEnv, obj::kFltKsCutoff, obj::kFltKsTime, obj::kFltKsRez, obj::kFltVsCutoff,
                obj::kFltVsTime, obj::kFltVsRez, obj::kFilterMode, obj::kFltAtCutoff, obj::kFltAtRez}) {
    uint8_t* out = bytes.data();
    p.object(k).save(out);
    const uint8_t* in = bytes.data();
    p.object(k + 1).load(in);
  }
  for (int row : {111, 113, 115}) d.set(row + 1, p.value(row));
  for (int op = 0; op < 6; ++op) {
    float v = p.value(param::kOut1 + op) * feed;
    d.out1(op, v);
    d.out2(op, v);
  }
  d.filterPan(0, 1.0f);
  d.filterPan(1, 0.0f);
}

// A low cut under the whole voice: the raw outputs go through both filters as
// high-passes (see dualFilter), fed at the main level, with the main level
// raised to full so the program keeps its loudness. Phase modulation at 1 : 1
// or 2 : 1 has a sideband at 0 Hz, which the one-sample lag of the modulator
// behind its carrier leaves standing, growing with the key; short sine blips
// carry a little of it too. The high-pass takes it off.
void lowCut(SoundDesigner& d, float cutoff) {
  Program& p = d.program();
  const float feed = p.value(param::kLevel);
  for (int op = 0; op < 6; ++op) {
    d.out1(op, p.value(param::kRawOut + op) * feed * 0.25f);
    d.raw(op, 0.0f);
  }
  d.filter(0, mode::kHigh12, cutoff, 0.0f);
  dualFilter(d, 1.0f);
  d.level(1.0f);
}

// Levels are set by loudness and may ask for more than the main level holds
// (1.0): the rest goes to the operator and AM outputs.
void fullLevel(SoundDesigner& d) {
  Program& p = d.program();
  const float level = p.value(param::kLevel);
  if (level <= 1.0f) return;
  for (int row = 80; row < 98; ++row) d.set(row, p.value(row) * level);    // Out1, Out2, Raw
  for (int row = 104; row < 110; ++row) d.set(row, p.value(row) * level);  // AM outputs
  d.level(1.0f);
}

// Start phase of op over the keyboard: up to half a cycle times scale, a
// different fraction for neighbouring keys, the same on every strike.
void keyPhase(SoundDesigner& d, int op, float scale) {
  const float spread[] = {0.3f, 0.8f, 0.1f, 0.6f,  1.0f,  0.4f, 0.0f,  1.0f, 0.2f,
                          0.9f, 0.1f, 0.7f, 0.35f, 0.95f, 0.5f, 0.15f, 0.75f};
  d.phase(op, 0.99f);  // half a cycle times the curve
  EnvShape shape{spread[0] * scale, {}};
  for (size_t i = 1; i < std::size(spread); ++i) shape.segments.push_back({1.0f / 16.0f, spread[i] * scale});
  SoundDesigner::shapeEnvelope(d.program().objectAs<Envelope>(obj::kKtPhase + op), shape);
}

// Each key starts its notes a fraction of a cycle later than its neighbours
// (the same on every strike): every operator is moved by the same time, so a
// note's wave is what it was, but notes that start together no longer peak
// together and an 8-note chord peaks some 3 dB lower for the same loudness.
// The spread is half a cycle of the key, shrunk so that the highest operator
// ratio still fits one cycle. Bells and drums keep their strike at phase 0,
// attack waves their start.
void spreadPhases(SoundDesigner& d) {
  Program& p = d.program();
  std::string comment;
  for (int line = 0; line < 4; ++line) comment += p.objectAs<TextParam>(obj::kComment + line).getText();
  if (comment.find("[inharmonic]") != std::string::npos) return;
  float highest = 1.0f;
  for (int op = 0; op < 6; ++op) highest = std::max(highest, d.ratioOf(op));
  for (int op = 0; op < 6; ++op) {
    // An attack wave plays its transient once, from its start.
    const bool attack =
        std::string(p.objectAs<ShapeParam>(obj::kShape + op).getText()).rfind("Attack\\", 0) == 0;
    keyPhase(d, op, attack ? 0.0f : d.ratioOf(op) / highest);
  }
}

// Breath noise fades out over the top octave and a half: a whistle or flute
// up there is nearly pure, and the noise would sit on top of the tone alone.
void breathTop(SoundDesigner& d, int op) {
  d.curve(obj::kKtLevel + op, {1.0f, 1.0f, 1.0f, 0.8f, 0.3f, 0.05f, 0.01f, 0.0f});
}

// The filter envelopes run faster towards the top, as a plucked string's
// brightness fades faster there: the cutoff moves in steps of 64 samples, and
// on a high note each step of a sweep leaves a grain of off-key lines, so the
// sweep is over sooner.
void filterTop(SoundDesigner& d) {
  for (int f = 0; f < 2; ++f)
    d.curve(obj::kFltKsTime + f, {1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.2f, 0.08f, 0.08f});
}

// Filter envelope depth over the keyboard (both filters): from `low` at the
// bottom to full in the middle, then up to twelve times over the top octaves,
// so a high note's cutoff stays above its fundamental instead of ringing
// below it. With `open`, the top two octaves play with the filter wide open:
// a looping sweep there would move the cutoff in audible steps.
void keyTrack(SoundDesigner& d, float low, bool open = false) {
  const float k = (1.0f - low) / 4.0f;
  const float top[3] = {open ? 20.0f : 3.0f, open ? 60.0f : 8.0f, open ? 60.0f : 12.0f};
  for (int f = 0; f < 2; ++f)
    d.curve(obj::kFltKsCutoff + f, {low, low + k, low + 2 * k, low + 3 * k, 1.0f, top[0], top[1], top[2]});
}

// The waveshaper of op bends less towards the top: its harmonics would go past
// the Nyquist frequency and fold back as off-key lines.
void shaperTop(SoundDesigner& d, int op) {
  d.curve(obj::kKtWsLevel + op, {1.0f, 1.0f, 1.0f, 0.7f, 0.25f, 0.0f, 0.0f, 0.0f});
}

// A curve over the keyboard through (key, level) points, from key 0 to key
// 127, straight from each key to the next; a key after a point starts at
// that point's level. A voice reads the curve as a table of the 128 keys, one
// segment filling as many entries as its share of the length: a segment from
// key a to key b fills b - a of them (b + 1 the first), so a voicing change can
// start just above a key and leave the table at and below it as it was.
void keyCurve(SoundDesigner& d, int object, std::initializer_list<std::pair<int, float>> points) {
  EnvShape shape{points.begin()->second, {}};
  int key = points.begin()->first;
  for (auto it = points.begin() + 1; it != points.end(); ++it) {
    const int entries = it->first - key + (key == 0 ? 1 : 0);
    shape.segments.push_back({(float)entries / 128.0f, it->second});  // exact in binary
    key = it->first;
  }
  SoundDesigner::shapeEnvelope(d.program().objectAs<Envelope>(object), shape);
}

// The filter envelope's depth over the keyboard as keyTrack(d, low) sets it up
// to key 84, then opening further to `top` by key 108: a top note whose cutoff
// sits near its fundamental lets the off-key lines under it through. (An
// 8-level curve fills 18 keys a segment: keyTrack's reaches 1 at key 71 and
// rises by 2/17 a key from there.)
void keyTrackOpenTop(SoundDesigner& d, float low, float top) {
  const float k = (1.0f - low) / 4.0f;
  for (int f = 0; f < 2; ++f)
    keyCurve(d, obj::kFltKsCutoff + f,
             {{0, low},
              {17, low + k},
              {35, low + 2.0f * k},
              {53, low + 3.0f * k},
              {71, 1.0f},
              {84, 1.0f + 2.0f * 12.0f / 17.0f},
              {108, top},
              {127, top}});
}

// The same for filterKeyTrack(d, f, low, high), straight up to key `from`.
void filterKeyTrackOpenTop(SoundDesigner& d, int f, float low, float high, float top, int from = 84) {
  keyCurve(d, obj::kFltKsCutoff + f,
           {{0, low}, {from, low + (high - low) * (float)from / 127.0f}, {108, top}, {127, top}});
}

// A carrier with one modulator, the classic two-operator FM pair.
void fmPair(SoundDesigner& d, int carrier, int modulator, float modRatio, float amount) {
  d.wave(carrier, kSine);
  d.wave(modulator, kSine);
  d.ratio(modulator, modRatio);
  d.fm(carrier, modulator, amount);
}

const std::vector<Design>& designs() {
  static const std::vector<Design> all = {
      // 0
      [](SoundDesigner& d) {
        d.name("FM E.Piano");
        d.level(0.493f);
        d.comment("Tine and body pairs, velocity to brightness");
        fmPair(d, 0, 1, 1.0f, 0.35f);
        d.raw(0, 0.34f);
        d.levelEnv(0, strike(0.002f, 5.0f, 0.3f));
        d.levelEnv(1, strike(0.002f, 2.0f, 0.3f, 0.15f));
        fmPair(d, 2, 3, 14.0f, 0.22f);
        d.raw(2, 0.12f);
        d.levelEnv(2, strike(0.001f, 1.2f, 0.2f));
        d.levelEnv(3, strike(0.001f, 0.25f, 0.1f));
        d.keyToLevel(3, 1.0f, 0.35f);
        for (int op : {0, 2}) {
          d.velToLevel(op, 0.3f);
          d.velToFm(op, 0.0f);
          d.keyToTime(op, 1.0f, 0.35f);
        }
        chorus(d, 0, 0.3f);
        velocity(d, 0.0f);
        lowCut(d, 0.002f);
      },
      // 1
      [](SoundDesigner& d) {
        d.name("Tine Piano");
        d.level(0.392f);
        d.comment("Bell-like tines with stereo tremolo");
        fmPair(d, 0, 1, 1.0f, 0.25f);
        d.raw(0, 0.3f);
        d.levelEnv(0, strike(0.002f, 4.0f, 0.3f));
        d.levelEnv(1, strike(0.002f, 1.5f, 0.3f, 0.1f));
        fmPair(d, 2, 3, 14.0f, 0.45f);
        d.raw(2, 0.16f);
        d.levelEnv(2, strike(0.001f, 1.5f, 0.2f));
        d.levelEnv(3, strike(0.001f, 0.3f, 0.1f));
        d.keyToLevel(3, 1.0f, 0.3f);
        for (int op : {0, 2}) {
          d.velToLevel(op, 0.3f);
          d.velToFm(op, 0.1f);
          d.keyToTime(op, 1.0f, 0.35f);
        }
        d.effect(0, fx::kAutoPan, {0.7f, 0.7f}, 0.35f);
        reverb(d, 1, 0.4f, 0.04f);
        velocity(d, 0.1f);
      },
      // 2
      [](SoundDesigner& d) {
        d.name("Bright FM Piano");
        d.level(0.420f);
        d.comment("Hammered piano, octave-stacked carriers");
        fmPair(d, 0, 1, 1.0f, 0.55f);
        d.fm(1, 1, 0.15f);
        d.raw(0, 0.28f);
        d.levelEnv(0, strike(0.001f, 3.5f, 0.25f));
        d.levelEnv(1, strike(0.001f, 0.9f, 0.25f, 0.1f));
        fmPair(d, 2, 3, 3.0f, 0.3f);
        d.ratio(2, 2.0f);
        d.raw(2, 0.12f);
        d.levelEnv(2, strike(0.001f, 2.0f, 0.2f));
        d.levelEnv(3, strike(0.001f, 0.6f, 0.2f));
        for (int op : {0, 2}) {
          d.velToLevel(op, 0.25f);
          d.velToFm(op, 0.2f);
          d.keyToTime(op, 1.0f, 0.3f);
        }
        d.keyToLevel(1, 1.0f, 0.5f);
        reverb(d, 0, 0.35f, 0.15f);
      },
      // 3
      [](SoundDesigner& d) {
        d.name("Reed Keys");
        d.level(0.593f);
        d.comment("Reedy electric piano through a soft clipper");
        fmPair(d, 0, 1, 1.0f, 0.4f);
        d.fm(1, 1, 0.3f);
        d.raw(0, 0.3f);
        d.levelEnv(0, strike(0.002f, 3.5f, 0.15f));
        d.levelEnv(1, strike(0.002f, 1.2f, 0.15f, 0.2f));
        d.shaper(0, {0.0f, 0.05f, 0.5f, 0.95f, 1.0f});
        d.wsEnv(0, strike(0.002f, 1.5f, 0.15f, 0.2f));
        d.velToLevel(0, 0.3f);
        d.velToFm(0, 0.1f);
        d.curve(obj::kVsWs, {0.0f, 1.0f});
        d.keyToTime(0, 1.0f, 0.4f);
        d.effect(0, fx::kAutoPan, {0.9f, 0.5f}, 0.3f);
        lowCut(d, 0.003f);
        shaperTop(d, 0);
      },
      // 4
      [](SoundDesigner& d) {
        d.name("Clavinet");
        d.level(1.412f);
        d.comment("Narrow pulse through an enveloped low-pass");
        d.wave(0, "Pulse\\Pulse 12");
        d.wave(1, "Pulse\\Pulse 25");
        d.ratio(1, 1.0f, 4.0f);
        d.out1(0, 0.1f);
        d.out1(1, 0.067f);
        for (int op : {0, 1}) {
          d.levelEnv(op, strike(0.001f, 2.5f, 0.05f));
          d.velToLevel(op, 0.3f);
          d.keyToTime(op, 1.0f, 0.4f);
        }
        d.filter(0, mode::kLow12, 0.55f, 0.35f, 0.8f);
        d.filterEnv(0, strike(0.001f, 0.35f, 0.05f, 0.3f));
        d.filterVel(0, 0.3f);
        filterKeyTrackOpenTop(d, 0, 1.0f, 1.0f, 12.0f);
        d.effect(0, fx::kPhaser, {0.2f, 0.6f, 0.4f}, 1.0f);
        velocity(d, 0.1f);
      },
      // 5
      [](SoundDesigner& d) {
        d.name("Harpsichord");
        d.level(0.862f);
        d.comment("Two plucked registers, 8' and 4'");
        d.wave(0, "Pulse\\Pulse 12");
        d.wave(1, kSaw);
        d.ratio(1, 2.0f, 3.0f);
        d.raw(0, 0.2f);
        d.raw(1, 0.1f);
        for (int op : {0, 1}) {
          d.levelEnv(op, strike(0.001f, 4.5f, 0.4f));
          d.keyToTime(op, 1.0f, 0.4f);
          d.velToLevel(op, 0.7f);
        }
        reverb(d, 0, 0.3f, 0.15f, 0.6f);
        velocity(d, 0.1f);
      },
      // 6
      [](SoundDesigner& d) {
        d.name("Tubular Bells");
        d.level(0.586f);
        // Bar and bell partials: no harmonic series to hold aliasing against.
        d.comment("Bar partials and an inharmonic FM strike [inharmonic]");
        d.wave(0, "Bell\\Tubular");
        d.raw(0, 0.25f);
        d.levelEnv(0, strike(0.001f, 7.0f, 2.5f));
        fmPair(d, 1, 2, 3.5f, 0.35f);
        d.raw(1, 0.15f);
        d.levelEnv(1, strike(0.001f, 4.0f, 2.0f));
        d.levelEnv(2, strike(0.001f, 2.0f, 1.5f));
        for (int op : {0, 1}) {
          d.velToLevel(op, 0.3f);
          d.keyToTime(op, 1.0f, 0.4f);
        }
        reverb(d, 0, 0.6f, 0.25f);
      },
      // 7
      [](SoundDesigner& d) {
        d.name("Crystal Bell");
        d.level(0.639f);
        // Bell partials: no harmonic series to hold aliasing against.
        d.comment("Glass partials over a 1 : 3.5 FM bell, echoes [inharmonic]");
        fmPair(d, 0, 1, 3.5f, 0.5f);
        d.raw(0, 0.314f);
        d.levelEnv(0, strike(0.001f, 4.0f, 1.5f));
        d.levelEnv(1, strike(0.001f, 1.5f, 1.0f));
        d.wave(2, "Bell\\Glass");
        d.ratio(2, 2.0f);
        d.raw(2, 0.171f);
        d.levelEnv(2, strike(0.001f, 2.5f, 1.0f));
        for (int op : {0, 2}) {
          d.velToLevel(op, 0.3f);
          d.keyToTime(op, 1.0f, 0.4f);
        }
        d.velToFm(0, 0.3f);
        delay(d, 0, 0.75f, 0.5f, 0.35f, 0.25f);
        reverb(d, 1, 0.5f, 0.2f);
      },
      // 8
      [](SoundDesigner& d) {
        d.name("Church Bell");
        d.level(0.571f);
        // Bell partials: no harmonic series to hold aliasing against.
        d.comment("Hum, prime and tierce in a large space [inharmonic]");
        d.wave(0, "Bell\\Church");
        d.raw(0, 0.28f);
        d.levelEnv(0, strike(0.001f, 9.0f, 3.0f));
        fmPair(d, 1, 2, 2.4f, 0.3f);
        d.ratio(1, 0.5f);
        d.ratio(2, 1.2f);
        d.raw(1, 0.12f);
        d.levelEnv(1, strike(0.001f, 10.0f, 3.0f));
        d.levelEnv(2, strike(0.001f, 3.0f, 3.0f));
        d.velToLevel(0, 0.4f);
        reverb(d, 0, 0.9f, 0.3f);
        velocity(d, 0.1f);
      },
      // 9
      [](SoundDesigner& d) {
        d.name("Marimba");
        d.level(0.614f);
        // Wooden bar partials: no harmonic series to hold aliasing against.
        d.comment("Wooden bar with a soft mallet [inharmonic]");
        d.wave(0, "Bell\\Marimba");
        d.raw(0, 0.32f);
        d.levelEnv(0, strike(0.001f, 2.2f, 0.8f));
        fmPair(d, 1, 2, 4.0f, 0.3f);
        d.raw(1, 0.1f);
        d.levelEnv(1, strike(0.001f, 0.15f, 0.1f));
        d.levelEnv(2, strike(0.001f, 0.05f, 0.05f));
        for (int op : {0, 1}) {
          d.velToLevel(op, 0.25f);
          d.keyToTime(op, 1.0f, 0.3f);
        }
        reverb(d, 0, 0.3f, 0.035f);
      },
      // 10
      [](SoundDesigner& d) {
        d.name("Vibraphone");
        d.level(0.628f);
        d.comment("Metal bars with motor tremolo");
        fmPair(d, 0, 1, 4.0f, 0.15f);
        d.raw(0, 0.3f);
        d.levelEnv(0, strike(0.001f, 4.0f, 0.4f));
        d.levelEnv(1, strike(0.001f, 0.2f, 0.1f));
        d.wave(2, kSine);
        d.ratio(2, 4.0f);
        d.raw(2, 0.05f);
        d.levelEnv(2, strike(0.001f, 0.8f, 0.2f));
        for (int op : {0, 2}) {
          d.velToLevel(op, 0.3f);
          d.keyToTime(op, 1.0f, 0.4f);
        }
        d.effect(0, fx::kAutoPan, {1.0f, 0.8f}, 0.45f);
        reverb(d, 1, 0.4f, 0.2f);
      },
      // 11
      [](SoundDesigner& d) {
        d.name("Kalimba");
        d.level(0.557f);
        d.comment("Plucked tongue with a woody click");
        fmPair(d, 0, 1, 6.0f, 0.3f);
        d.raw(0, 0.34f);
        d.levelEnv(0, strike(0.001f, 1.2f, 0.2f));
        d.levelEnv(1, strike(0.001f, 0.06f, 0.05f));
        d.wave(2, kTriangle);
        d.ratio(2, 1.0f);
        d.raw(2, 0.08f);
        d.levelEnv(2, strike(0.001f, 0.4f, 0.1f));
        d.velToLevel(0, 0.2f);
        d.velToFm(0, 0.2f);
        d.keyToTime(0, 1.0f, 0.4f);
        reverb(d, 0, 0.3f, 0.035f);
      },
      // 12
      [](SoundDesigner& d) {
        d.name("Music Box");
        d.level(0.592f);
        d.comment("Small steel comb, echoing");
        fmPair(d, 0, 1, 5.0f, 0.2f);
        d.raw(0, 0.3f);
        d.levelEnv(0, strike(0.001f, 2.5f, 1.0f));
        d.levelEnv(1, strike(0.001f, 0.4f, 0.2f));
        d.wave(2, kSine);
        d.ratio(2, 3.0f);
        d.raw(2, 0.06f);
        d.levelEnv(2, strike(0.001f, 0.6f, 0.3f));
        d.velToLevel(0, 0.4f);
        d.keyToTime(0, 1.0f, 0.5f);
        delay(d, 0, 0.6f, 0.45f, 0.3f, 0.035f);
        reverb(d, 1, 0.5f, 0.04f);
        velocity(d, 0.1f);
      },
      // 13
      [](SoundDesigner& d) {
        d.name("Jazz Organ");
        d.level(0.180f);
        // Drawbar and reed organs speak at one level whatever the touch.
        d.comment("888 drawbars, key click percussion, slow rotor [fixed velocity]");
        d.wave(0, "Organ\\Jazz");
        d.raw(0, 0.22f);
        d.levelEnv(0, organ(0.004f, 0.03f));
        d.wave(1, kSine);
        d.ratio(1, 3.0f);
        d.raw(1, 0.1f);
        d.levelEnv(1, strike(0.002f, 0.35f, 0.03f));
        d.effect(0, fx::kRotary, {0.25f, 0.7f, 0.3f, 0.6f}, 0.8f);
      },
      // 14
      [](SoundDesigner& d) {
        d.name("Rock Organ");
        d.level(0.154f);
        // Drawbar and reed organs speak at one level whatever the touch.
        d.comment("Full drawbars, overdrive, fast rotor [fixed velocity]");
        d.wave(0, "Organ\\Full");
        d.raw(0, 0.24f);
        d.levelEnv(0, organ(0.004f, 0.04f));
        d.shaper(0, {0.0f, 0.1f, 0.5f, 0.9f, 1.0f});
        d.wsEnv(0, organ(0.004f, 0.04f));
        d.wave(1, "Organ\\Sub");
        d.raw(1, 0.08f);
        d.levelEnv(1, organ(0.004f, 0.04f));
        // From key 80 to 96 the full drawbars hand over to 16', 5 1/3' and 8'
        // alone, whose partials stay clear of the Nyquist frequency to the top
        // key (the full set leaves off-key lines from key 84 at 48 kHz).
        d.wave(2, "Organ\\Jazz");
        d.raw(2, 0.17f);
        d.levelEnv(2, organ(0.004f, 0.04f));
        keyCurve(d, obj::kKtLevel + 0, {{0, 1.0f}, {80, 1.0f}, {96, 0.0f}, {127, 0.0f}});
        keyCurve(d, obj::kKtLevel + 2, {{0, 0.0f}, {80, 0.0f}, {96, 1.0f}, {127, 1.0f}});
        d.effect(0, fx::kRotary, {0.85f, 0.8f, 0.35f, 0.6f}, 0.9f);
        // The overdrive bends less towards the top as the bank's shapers do
        // (shaperTop) up to key 80, and has let go by key 84.
        keyCurve(d, obj::kKtWsLevel + 0,
                 {{0, 1.0f},
                  {35, 1.0f},
                  {53, 0.7f},
                  {71, 0.25f},
                  {80, 0.25f * 8.0f / 17.0f},
                  {84, 0.0f},
                  {127, 0.0f}});
      },
      // 15
      [](SoundDesigner& d) {
        d.name("Church Organ");
        d.level(0.378f);
        // Drawbar and reed organs speak at one level whatever the touch.
        d.comment("Flutes and reeds in a stone hall [fixed velocity]");
        d.wave(0, "Organ\\Flutes");
        d.raw(0, 0.16f);
        d.levelEnv(0, organ(0.05f, 0.3f));
        d.wave(1, "Organ\\Reedy");
        d.ratio(1, 1.0f, 2.0f);
        d.raw(1, 0.1f);
        d.levelEnv(1, organ(0.08f, 0.3f));
        d.wave(2, "Series\\Octaves");
        d.ratio(2, 2.0f);
        d.raw(2, 0.05f);
        d.levelEnv(2, organ(0.1f, 0.3f));
        reverb(d, 0, 0.95f, 0.35f, 0.3f);
      },
      // 16
      [](SoundDesigner& d) {
        d.name("Reed Organ");
        d.level(0.762f);
        // Drawbar and reed organs speak at one level whatever the touch.
        d.comment("Harmonium: two detuned reed ranks [fixed velocity]");
        d.wave(0, "Series\\Odd Bright");
        d.wave(1, "Series\\Odd Soft");
        d.ratio(0, 1.0f, -7.0f);
        d.ratio(1, 1.0f, 7.0f);
        d.raw(0, 0.14f);
        d.raw(1, 0.16f);
        // The bellows push the reeds as they speak, then settle.
        for (int op : {0, 1}) d.levelEnv(op, adsr(0.06f, 0.5f, 0.55f, 0.15f));
        reverb(d, 1, 0.4f, 0.04f);
      },
      // 17
      [](SoundDesigner& d) {
        d.name("Additive Organ");
        d.level(0.214f);
        // Drawbar and reed organs speak at one level whatever the touch.
        d.comment("Drawbars drawn as an additive wave [fixed velocity]");
        d.additive(0, {1.0f, 0.75f, 0.55f, 0.45f, 0.0f, 0.3f, 0.0f, 0.25f});
        d.wave(0, "User-Defined\\User1");
        d.wave(1, "User-Defined\\User1");
        d.ratio(1, 1.0f, 6.0f);
        d.raw(0, 0.15f);
        d.raw(1, 0.12f);
        for (int op : {0, 1}) d.levelEnv(op, organ(0.01f, 0.05f));
        d.effect(0, fx::kRotary, {0.3f, 0.6f, 0.4f, 0.7f}, 0.7f);
      },
      // 18
      [](SoundDesigner& d) {
        d.name("FM Bass");
        d.level(0.460f);
        d.comment("Punchy two-operator bass, velocity to bite");
        fmPair(d, 0, 1, 1.0f, 0.6f);
        d.fm(1, 1, 0.25f);
        d.raw(0, 0.38f);
        d.levelEnv(0, strike(0.001f, 2.5f, 0.06f, 0.4f));
        d.levelEnv(1, strike(0.001f, 0.35f, 0.06f, 0.15f));
        d.velToLevel(0, 0.4f);
        d.velToFm(0, 0.2f);
        velocity(d, 0.1f);
        lowCut(d, 0.002f);
      },
      // 19
      [](SoundDesigner& d) {
        d.name("Sub Bass");
        d.level(0.328f);
        d.comment("Sine and a touch of triangle, no frills");
        d.voices(1);  // a sub line is played one note at a time
        d.wave(0, kSine);
        d.wave(1, kTriangle);
        d.raw(0, 0.4f);
        d.raw(1, 0.08f);
        for (int op : {0, 1}) {
          d.levelEnv(op, organ(0.006f, 0.08f));
          d.velToLevel(op, 0.6f);
        }
        velocity(d, 0.1f);
      },
      // 20
      [](SoundDesigner& d) {
        d.name("Acid Bass");
        d.level(0.272f);
        d.comment("Resonant 24 dB sweep, glide between notes");
        d.wave(0, kSquare);
        d.out1(0, 0.1f);
        d.levelEnv(0, organ(0.002f, 0.05f));
        d.filter(0, mode::kLow24, 0.5f, 0.62f, 0.9f);
        d.filterEnv(0, strike(0.001f, 0.4f, 0.05f, 0.12f));
        d.filterVel(0, 0.0f);
        velocity(d, 0.05f);
        keyTrack(d, 0.5f);
        d.glide(0, 0.15f);
        d.voices(1);
        dualFilter(d, 0.5f);
        filterTop(d);
      },
      // 21
      [](SoundDesigner& d) {
        d.name("Analog Bass");
        d.level(1.103f);
        d.comment("Square and saw an octave apart, filtered");
        d.wave(0, kSquare);
        d.wave(1, kSaw);
        d.ratio(1, 2.0f, -5.0f);
        d.out1(0, 0.073f);
        d.out1(1, 0.04f);
        for (int op : {0, 1}) d.levelEnv(op, adsr(0.002f, 0.6f, 0.8f, 0.08f));
        d.filter(0, mode::kLow24, 0.3f, 0.25f, 0.6f);
        d.filterEnv(0, strike(0.001f, 0.5f, 0.08f, 0.2f));
        d.filterVel(0, 0.4f);
        // The envelope's depth follows the key as a straight line up to key 84,
        // then opens the filter well above the fundamental by key 108: a top
        // note filtered down to it lets the lines under it through. The saw an
        // octave up has no room at the top keys and fades there.
        filterKeyTrackOpenTop(d, 0, 0.4f, 1.0f, 10.0f);
        d.curve(obj::kKtLevel + 1, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.2f, 0.1f});
        velocity(d, 0.1f);
        dualFilter(d, 0.25f);
        filterTop(d);
      },
      // 22
      [](SoundDesigner& d) {
        d.name("Pluck Bass");
        d.level(0.614f);
        d.comment("Plucked string with a sine under it");
        d.wave(0, "Attack\\Pluck");
        d.raw(0, 0.3f);
        d.levelEnv(0, strike(0.001f, 2.0f, 0.08f));
        d.wave(1, kSine);
        d.raw(1, 0.22f);
        d.levelEnv(1, strike(0.002f, 3.0f, 0.08f, 0.3f));
        for (int op : {0, 1}) d.velToLevel(op, 0.4f);
        velocity(d, 0.1f);
      },
      // 23
      [](SoundDesigner& d) {
        d.name("Wobble Bass");
        d.level(0.475f);
        d.comment("Looping filter envelope in time with the host");
        d.wave(0, kSaw);
        d.wave(1, kSquare);
        d.ratio(1, 1.0f, 7.0f);
        d.out1(0, 0.083f);
        d.out1(1, 0.067f);
        for (int op : {0, 1}) d.levelEnv(op, organ(0.003f, 0.08f));
        d.filter(0, mode::kLow24, 0.4f, 0.6f, 0.9f);
        d.filterEnv(0,
                    {0.0f, {{0.01f, 1.0f}, {0.25f, 0.05f, 0.2f}, {0.25f, 1.0f, -0.1f}, {0.08f, 0.0f}}, 1, 2});
        d.program().objectAs<LoopEnvelope>(obj::kFltEnv).setSync(1);
        keyTrack(d, 0.5f, true);
        // Above key 84 the wobble hands over to a steady triangle: the swept
        // filter steps at the control rate and the open one folds back there.
        d.wave(2, kTriangle);
        d.raw(2, 0.27f);
        d.levelEnv(2, organ(0.003f, 0.08f));
        for (int op : {0, 1})
          keyCurve(d, obj::kKtLevel + op, {{0, 1.0f}, {84, 1.0f}, {96, 0.0f}, {127, 0.0f}});
        keyCurve(d, obj::kKtLevel + 2, {{0, 0.0f}, {84, 0.0f}, {96, 1.0f}, {127, 1.0f}});
        velocity(d, 0.1f);
        dualFilter(d, 0.25f);
      },
      // 24
      [](SoundDesigner& d) {
        d.name("Fretless Bass");
        d.level(0.530f);
        d.comment("Round FM bass sliding between notes");
        fmPair(d, 0, 1, 1.0f, 0.3f);
        d.raw(0, 0.38f);
        d.levelEnv(0, strike(0.01f, 4.0f, 0.1f, 0.4f));
        d.levelEnv(1, strike(0.03f, 1.0f, 0.1f, 0.3f));
        d.velToLevel(0, 0.4f);
        d.velToFm(0, 0.3f);
        d.glide(0, 0.2f);
        d.glide(1, 0.2f);
        d.voices(1);
        velocity(d, 0.1f);
        lowCut(d, 0.002f);
      },
      // 25
      [](SoundDesigner& d) {
        d.name("Sync Lead");
        d.level(0.621f);
        d.comment("Hard-sync waves, delayed vibrato");
        d.wave(0, "Digital\\Sync Saw");
        d.wave(1, "Digital\\Sync Square");
        d.ratio(1, 1.0f, 8.0f);
        d.out1(0, 0.201f);
        d.out1(1, 0.129f);
        for (int op : {0, 1}) d.levelEnv(op, adsr(0.005f, 0.3f, 0.8f, 0.15f));
        d.filter(0, mode::kLow12, 0.6f, 0.1f, 0.3f);
        d.filterEnv(0, adsr(0.01f, 0.6f, 0.5f, 0.2f));
        d.vibrato(0.35f, 5.5f, 18.0f);
        d.glide(0, 0.08f);
        d.glide(1, 0.08f);
        delay(d, 0, 0.5f, 0.375f, 0.3f, 0.2f);
        velocity(d, 0.1f);
        dualFilter(d, 0.25f);
      },
      // 26
      [](SoundDesigner& d) {
        d.name("FM Lead");
        d.level(0.767f);
        d.comment("Feedback-saw modulator, vibrato, echoes");
        fmPair(d, 0, 1, 1.0f, 0.7f);
        d.fm(1, 1, 0.28f);  // more feedback runs away to Nyquist in the attack
        d.out1(0, 0.187f);
        d.filter(0, mode::kHigh12, 0.003f, 0.0f);  // 1 : 1 FM has a 0 Hz sideband
        d.levelEnv(0, adsr(0.005f, 0.4f, 0.7f, 0.15f));
        d.levelEnv(1, adsr(0.005f, 0.5f, 0.6f, 0.15f));
        d.velToFm(0, 0.4f);
        d.vibrato(0.3f, 5.8f, 20.0f);
        delay(d, 0, 0.5f, 0.375f, 0.35f, 0.22f);
        dualFilter(d, 0.25f);
      },
      // 27
      [](SoundDesigner& d) {
        d.name("Saw Lead");
        d.level(0.721f);
        d.comment("Two detuned saws, filter and glide");
        d.wave(0, kSaw);
        d.wave(1, kSaw);
        d.ratio(0, 1.0f, -7.0f);
        d.ratio(1, 1.0f, 7.0f);
        d.out1(0, 0.1f);
        d.out1(1, 0.1f);
        for (int op : {0, 1}) {
          d.levelEnv(op, adsr(0.004f, 0.3f, 0.85f, 0.12f));
          d.glide(op, 0.1f);
        }
        d.filter(0, mode::kLow24, 0.45f, 0.3f, 0.4f);
        d.filterEnv(0, adsr(0.01f, 0.5f, 0.4f, 0.2f));
        filterKeyTrackOpenTop(d, 0, 0.6f, 1.0f, 10.0f);
        d.vibrato(0.5f, 5.0f, 12.0f);
        delay(d, 0, 0.5f, 0.25f, 0.3f, 0.18f);
        velocity(d, 0.1f);
        dualFilter(d, 0.25f);
      },
      // 28
      [](SoundDesigner& d) {
        d.name("Square Lead");
        d.level(0.532f);
        d.comment("Hollow square and pulse, chorused");
        d.wave(0, kSquare);
        d.wave(1, "Pulse\\Pulse 25");
        d.ratio(1, 1.0f, 5.0f);
        d.raw(0, 0.2f);
        d.raw(1, 0.12f);
        for (int op : {0, 1}) d.levelEnv(op, adsr(0.005f, 0.2f, 0.85f, 0.12f));
        d.vibrato(0.4f, 5.2f, 15.0f);
        chorus(d, 0, 0.35f);
        velocity(d, 0.1f);
      },
      // 29
      [](SoundDesigner& d) {
        d.name("Whistle");
        d.level(0.382f);
        d.comment("Pure tone with breath, wide vibrato");
        d.voices(1);  // one mouth
        d.wave(0, kSine);
        d.raw(0, 0.36f);
        d.levelEnv(0, adsr(0.04f, 0.3f, 0.75f, 0.15f));
        d.wave(1, "Noise\\Breath");
        d.ratio(1, 2.0f);
        d.raw(1, 0.03f);
        d.levelEnv(1, adsr(0.02f, 0.15f, 0.4f, 0.1f));
        d.vibrato(0.2f, 5.5f, 25.0f);
        reverb(d, 0, 0.5f, 0.06f);
        velocity(d, 0.1f);
        breathTop(d, 1);
      },
      // 30
      [](SoundDesigner& d) {
        d.name("FM Brass");
        d.level(0.804f);
        d.comment("Swelling modulators, two slightly detuned pairs");
        fmPair(d, 0, 1, 1.0f, 0.7f);
        fmPair(d, 2, 3, 1.0f, 0.6f);
        d.ratio(2, 1.0f, 6.0f);
        d.ratio(3, 1.0f, 6.0f);
        d.out1(0, 0.122f);
        d.out1(2, 0.096f);
        d.filter(0, mode::kHigh12, 0.003f, 0.0f);  // 1 : 1 FM has a 0 Hz sideband
        for (int op : {0, 2}) {
          d.levelEnv(op, adsr(0.04f, 0.3f, 0.85f, 0.18f));
          d.velToFm(op, 0.3f);
          d.velToLevel(op, 0.5f);
        }
        for (int op : {1, 3}) d.levelEnv(op, adsr(0.09f, 0.4f, 0.7f, 0.2f));
        d.vibrato(0.5f, 5.0f, 10.0f);
        reverb(d, 0, 0.45f, 0.15f);
        dualFilter(d, 0.25f);
      },
      // 31
      [](SoundDesigner& d) {
        d.name("Brass Section");
        d.level(0.812f);
        d.comment("Brass attack waves and saws, ensemble");
        d.wave(0, "Attack\\Brass");
        d.wave(1, kSaw);
        d.ratio(1, 1.0f, 5.0f);
        d.out1(0, 0.219f);
        d.out1(1, 0.154f);
        for (int op : {0, 1}) {
          d.levelEnv(op, adsr(0.03f, 0.4f, 0.8f, 0.2f));
          d.velToLevel(op, 0.5f);
        }
        d.filter(0, mode::kLow12, 0.35f, 0.15f, 0.6f);
        d.filterEnv(0, adsr(0.08f, 0.5f, 0.6f, 0.2f));
        d.filterVel(0, 0.4f);
        ensemble(d, 0, 0.35f);
        reverb(d, 1, 0.45f, 0.15f);
        velocity(d, 0.1f);
        dualFilter(d, 0.25f);
      },
      // 32
      [](SoundDesigner& d) {
        d.name("Soft Horns");
        d.level(0.749f);
        d.comment("Mellow filtered horns, slow swell");
        d.wave(0, kSaw);
        d.wave(1, kTriangle);
        d.ratio(0, 1.0f, -4.0f);
        d.out1(0, 0.122f);
        d.out1(1, 0.112f);
        for (int op : {0, 1}) d.levelEnv(op, adsr(0.12f, 0.8f, 0.5f, 0.3f));
        d.filter(0, mode::kLow12, 0.16f, 0.1f, 0.4f);
        d.filterEnv(0, adsr(0.2f, 0.8f, 0.6f, 0.3f));
        d.filterKeyTrack(0, 0.5f, 1.0f);
        d.vibrato(0.6f, 4.5f, 8.0f);
        reverb(d, 0, 0.6f, 0.22f);
        velocity(d, 0.1f);
        dualFilter(d, 0.25f);
        filterTop(d);
      },
      // 33
      [](SoundDesigner& d) {
        d.name("String Ensemble");
        d.level(0.530f);
        d.comment("Three detuned saws through the ensemble");
        const float cents[3] = {0.0f, 9.0f, -9.0f};
        for (int op = 0; op < 3; ++op) {
          d.wave(op, kSaw);
          d.ratio(op, 1.0f, cents[op]);
          d.out1(op, 0.137f);
          d.levelEnv(op, adsr(0.3f, 0.5f, 0.9f, 0.6f));
        }
        d.filter(0, mode::kLow12, 0.4f, 0.05f);
        velocity(d, 0.1f);
        d.filterVel(0, 0.4f);
        ensemble(d, 0, 0.4f);
        reverb(d, 1, 0.6f, 0.08f);
        dualFilter(d, 0.25f);
      },
      // 34
      [](SoundDesigner& d) {
        d.name("Slow Strings");
        d.level(0.704f);
        d.comment("Wide stereo strings, each side its own filter");
        d.wave(0, kSaw);
        d.wave(1, kSaw);
        d.wave(2, "Series\\Even Soft");
        d.ratio(0, 1.0f, -6.0f);
        d.ratio(1, 1.0f, 6.0f);
        d.out1(0, 0.067f);
        d.out2(1, 0.067f);
        d.out1(2, 0.02f);
        d.out2(2, 0.02f);
        for (int op = 0; op < 3; ++op) d.levelEnv(op, adsr(0.9f, 1.2f, 0.3f, 1.2f));
        d.filter(0, mode::kLow12, 0.3f, 0.05f);
        d.filter(1, mode::kLow12, 0.33f, 0.05f);
        d.filterPan(0, 0.9f);
        d.filterPan(1, 0.1f);
        d.vibrato(0.8f, 4.8f, 6.0f);
        reverb(d, 0, 0.75f, 0.3f);
        velocity(d, 0.1f);
      },
      // 35
      [](SoundDesigner& d) {
        d.name("Warm Pad");
        d.level(0.646f);
        d.comment("Triangle and saw, slow filter bloom, chorus and hall");
        d.wave(0, kTriangle);
        d.wave(1, kSaw);
        d.ratio(1, 1.0f, 8.0f);
        d.out1(0, 0.184f);
        d.out1(1, 0.129f);
        for (int op : {0, 1}) d.levelEnv(op, adsr(0.6f, 1.2f, 0.45f, 1.5f));
        d.filter(0, mode::kLow24, 0.36f, 0.0f, 0.3f);
        d.filterEnv(0, adsr(1.5f, 2.0f, 0.5f, 1.5f));
        chorus(d, 0, 0.1f);
        reverb(d, 1, 0.7f, 0.04f);
        velocity(d, 0.1f);
        dualFilter(d, 0.25f);
      },
      // 36
      [](SoundDesigner& d) {
        d.name("Choir Aahs");
        d.level(0.503f);
        d.comment("Vowel waves, slow breath, ensemble and hall");
        d.wave(0, "Vowel\\A");
        d.wave(1, "Vowel\\O");
        d.ratio(0, 1.0f, -5.0f);
        d.ratio(1, 1.0f, 5.0f);
        d.raw(0, 0.338f);
        d.raw(1, 0.263f);
        for (int op : {0, 1}) d.levelEnv(op, adsr(0.4f, 0.8f, 0.9f, 0.8f));
        d.vibrato(0.5f, 4.8f, 10.0f);
        d.effect(0, fx::kRichEnsemble, {0.05f, 0.08f, 0.8f, 0.5f}, 0.5f);
        reverb(d, 1, 0.75f, 0.3f);
        velocity(d, 0.1f);
      },
      // 37
      [](SoundDesigner& d) {
        d.name("Glass Pad");
        d.level(0.521f);
        d.comment("FM glass slowly fading in, shimmering");
        fmPair(d, 0, 1, 3.0f, 0.3f);
        d.raw(0, 0.26f);
        d.levelEnv(0, adsr(0.7f, 1.5f, 0.22f, 1.5f));
        d.levelEnv(1, adsr(1.2f, 2.0f, 0.5f, 1.5f));
        fmPair(d, 2, 3, 7.0f, 0.12f);
        d.ratio(2, 2.0f, 4.0f);
        d.raw(2, 0.08f);
        d.levelEnv(2, adsr(1.0f, 2.0f, 0.22f, 1.5f));
        d.levelEnv(3, adsr(1.0f, 2.0f, 0.7f, 1.5f));
        // The modulators fade as the bank's do up to key 91, then on to
        // nothing by key 109: the 7 : 1 one passes the Nyquist frequency itself
        // from key 103, the 3 : 1 one's second sideband does. The top keys play
        // the two carriers nearly pure.
        for (int op : {1, 3}) d.topLevel(op, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.6f, 0.0f, 0.0f});
        d.effect(0, fx::kFlanger, {0.1f, 0.4f, 0.6f, 0.3f}, 0.2f);
        reverb(d, 1, 0.8f, 0.15f);
        velocity(d, 0.1f);
      },
      // 38
      [](SoundDesigner& d) {
        d.name("Sweep Pad");
        d.level(0.556f);
        d.comment("A looping filter envelope sweeps while held");
        d.wave(0, kSaw);
        d.wave(1, kSaw);
        d.ratio(1, 1.0f, 10.0f);
        d.wave(2, kSquare);
        d.ratio(2, 1.0f, -10.0f);
        d.out1(0, 0.053f);
        d.out1(1, 0.053f);
        d.out1(2, 0.033f);
        for (int op = 0; op < 3; ++op) d.levelEnv(op, adsr(0.5f, 1.0f, 0.9f, 1.2f));
        d.filter(0, mode::kLow24, 0.35f, 0.45f, 0.85f);
        d.filterEnv(0, {0.0f, {{2.0f, 1.0f}, {3.0f, 0.1f, 0.1f}, {3.0f, 1.0f, -0.1f}, {1.0f, 0.0f}}, 1, 2});
        keyTrack(d, 0.6f, true);
        reverb(d, 0, 0.75f, 0.3f);
        velocity(d, 0.1f);
        dualFilter(d, 0.25f);
      },
      // 39
      [](SoundDesigner& d) {
        d.name("Breath Pad");
        d.level(0.391f);
        d.comment("Breathy noise band over soft sines");
        d.wave(0, kSine);
        d.wave(1, kTriangle);
        d.ratio(1, 2.0f, 3.0f);
        d.raw(0, 0.24f);
        d.raw(1, 0.08f);
        d.wave(2, "Noise\\Breath");
        d.out1(2, 0.067f);
        for (int op = 0; op < 3; ++op) d.levelEnv(op, adsr(0.6f, 1.2f, 0.5f, 1.2f));
        d.filter(0, mode::kBand12, 0.15f, 0.3f, 0.3f);
        d.filterEnv(0, adsr(1.0f, 1.0f, 0.7f, 1.0f));
        d.filterKeyTrack(0, 0.3f, 1.0f);
        reverb(d, 0, 0.7f, 0.04f);
        velocity(d, 0.1f);
        breathTop(d, 2);
      },
      // 40
      [](SoundDesigner& d) {
        d.name("Synth Pluck");
        d.level(1.972f);
        d.comment("Saw snapped by a fast filter envelope");
        d.wave(0, kSaw);
        d.wave(1, kSaw);
        d.ratio(1, 1.0f, 8.0f);
        d.out1(0, 0.073f);
        d.out1(1, 0.06f);
        for (int op : {0, 1}) {
          d.levelEnv(op, strike(0.001f, 1.5f, 0.2f));
          d.velToLevel(op, 0.4f);
        }
        d.filter(0, mode::kLow24, 0.45f, 0.35f, 0.9f);
        d.filterEnv(0, strike(0.001f, 0.25f, 0.1f, 0.05f));
        d.filterVel(0, 0.3f);
        keyTrackOpenTop(d, 0.4f, 20.0f);
        velocity(d, 0.1f);
        delay(d, 0, 0.75f, 0.5f, 0.4f, 0.22f);
        dualFilter(d, 0.25f);
        filterTop(d);
      },
      // 41
      [](SoundDesigner& d) {
        d.name("FM Harp");
        d.level(0.488f);
        d.comment("Plucked harp strings, longer in the bass");
        fmPair(d, 0, 1, 2.0f, 0.25f);
        d.raw(0, 0.34f);
        d.levelEnv(0, strike(0.002f, 3.0f, 0.6f));
        d.levelEnv(1, strike(0.001f, 0.4f, 0.3f));
        d.velToLevel(0, 0.3f);
        d.velToFm(0, 0.3f);
        d.keyToTime(0, 1.0f, 0.3f);
        reverb(d, 0, 0.55f, 0.2f);
      },
      // 42
      [](SoundDesigner& d) {
        d.name("Koto");
        d.level(0.566f);
        d.comment("Bright plucked zither with a pitch flick");
        fmPair(d, 0, 1, 3.0f, 0.45f);
        d.raw(0, 0.32f);
        d.levelEnv(0, strike(0.001f, 2.0f, 0.3f));
        d.levelEnv(1, strike(0.001f, 0.25f, 0.2f));
        d.pitchEnv(0, {0.7f, {{0.03f, 0.5f}, {0.1f, 0.5f}, {0.1f, 0.5f}}, 1, 1}, 2);
        d.velToLevel(0, 0.3f);
        d.velToFm(0, 0.3f);
        d.keyToTime(0, 1.0f, 0.4f);
        delay(d, 0, 0.55f, 0.4f, 0.2f, 0.15f);
      },
      // 43
      [](SoundDesigner& d) {
        d.name("Nylon Guitar");
        d.level(0.512f);
        d.comment("Plucked attack wave and a soft FM body");
        d.wave(0, "Attack\\Pluck");
        d.raw(0, 0.22f);
        d.levelEnv(0, strike(0.001f, 6.0f, 1.2f));
        fmPair(d, 1, 2, 2.0f, 0.15f);
        d.raw(1, 0.16f);
        d.levelEnv(1, strike(0.002f, 3.5f, 1.2f));
        d.levelEnv(2, strike(0.001f, 0.3f, 0.2f));
        for (int op : {0, 1}) {
          d.velToLevel(op, 0.35f);
          d.keyToTime(op, 1.0f, 0.4f);
        }
        reverb(d, 0, 0.4f, 0.05f);
        velocity(d, 0.1f);
      },
      // 44
      [](SoundDesigner& d) {
        d.name("Arp Cascade");
        d.level(1.096f);
        d.comment("Hold a key: an eight-step arpeggio in sixteenths");
        d.wave(0, kSaw);
        d.out1(0, 0.13f);
        d.levelEnv(0, strike(0.001f, 0.9f, 0.1f));
        d.filter(0, mode::kLow24, 0.4f, 0.4f, 0.8f);
        d.filterEnv(0, strike(0.001f, 0.2f, 0.1f, 0.1f));
        // Held keys up to 67 play the pattern as before (its top step is two
        // octaves up).
        filterKeyTrackOpenTop(d, 0, 0.4f, 1.0f, 10.0f, 91);
        // The opened top steps sound louder: they keep the chord's headroom.
        keyCurve(d, obj::kKtLevel + 0, {{0, 1.0f}, {91, 1.0f}, {96, 0.5f}, {127, 0.5f}});
        d.sequence({0, 7, 12, 19, 24, 19, 12, 7}, 4.0f, 0.1f, {0, -20, -10, -20, 10, -20, -10, -20});
        delay(d, 0, 0.75f, 0.5f, 0.4f, 0.25f);
        velocity(d, 0.1f);
        dualFilter(d, 0.25f);
        filterTop(d);
      },
      // 45
      [](SoundDesigner& d) {
        d.name("Seq Bass Line");
        d.level(1.109f);
        d.comment("Hold a key: a sixteen-step acid line");
        d.voices(1);  // a bass line: one pattern at a time
        d.wave(0, kSaw);
        d.out1(0, 0.1f);
        d.levelEnv(0, strike(0.001f, 0.38f, 0.05f));
        d.filter(0, mode::kLow24, 0.3f, 0.55f, 0.85f);
        d.filterEnv(0, strike(0.001f, 0.18f, 0.05f, 0.1f));
        d.filterVel(0, 0.2f);
        keyTrackOpenTop(d, 0.5f, 20.0f);
        d.sequence({0, 0, 12, 0, 7, 0, 10, 12, 0, 0, 15, 0, 7, 0, 3, 5}, 4.0f, 0.09f,
                   {20, -30, 0, -30, 10, -30, 0, 20, 20, -30, 0, -30, 10, -30, 0, 10});
        dualFilter(d, 0.25f);
        filterTop(d);
      },
      // 46
      [](SoundDesigner& d) {
        d.name("Random Bleeps");
        d.level(0.752f);
        d.comment("Hold a key: FM blips in random order");
        d.voices(1);  // one stream of blips at a time
        fmPair(d, 0, 1, 2.0f, 0.5f);
        d.raw(0, 0.3f);
        // A 12 ms attack: a note's first 64 samples pass its filters unfiltered.
        d.levelEnv(0, strike(0.012f, 0.25f, 0.05f));
        d.levelEnv(1, strike(0.012f, 0.1f, 0.05f));
        d.velToFm(0, 0.0f);
        d.sequence({0, 12, 7, 24, 5, 19, 3, 31}, 4.0f, 0.08f, {0, 20, -20, 10, -10, 20, 0, -20});
        d.randomOrder();
        delay(d, 0, 0.6f, 0.45f, 0.45f, 0.3f);
        velocity(d, 0.1f);
        lowCut(d, 0.008f);
      },
      // 47
      [](SoundDesigner& d) {
        d.name("Trance Gate");
        d.level(1.318f);
        // Gated: every partial carries sidebands of the gate, which is the sound;
        // held steady, the voice is clean at the top.
        d.comment("Hold a chord: a pad chopped into sixteenths [pulsed]");
        for (int op : {0, 1}) {
          d.wave(op, kSaw);
          d.out1(op, 0.084f);
          d.levelEnv(op,
                     {0.0f, {{0.006f, 1.0f}, {0.08f, 0.5f, 0.2f}, {0.05f, 0.0f, 0.2f}, {0.1f, 0.0f}}, 2, 1});
        }
        d.ratio(1, 1.0f, 12.0f);
        d.filter(0, mode::kLow24, 0.4f, 0.3f);
        d.sequence({0, 0, 0, 0, 0, 0, 0, 0}, 4.0f, 0.07f, {0, -30, 0, -30, 0, -30, -10, 0});
        delay(d, 0, 0.75f, 0.5f, 0.3f, 0.2f);
        velocity(d, 0.1f);
        dualFilter(d, 0.25f);
      },
      // 48
      [](SoundDesigner& d) {
        d.name("FM Kick");
        d.voices(1);  // one drum: a new stroke chokes the last
        d.level(0.471f);
        // Drum: no harmonic series to hold aliasing against.
        d.comment("Sine drum with a fast pitch drop [inharmonic]");
        d.wave(0, kSine);
        d.ratio(0, 0.25f);
        d.raw(0, 0.45f);
        d.levelEnv(0, strike(0.001f, 1.3f, 0.6f));
        d.pitchEnv(0, {1.0f, {{0.06f, 0.5f, 0.25f}, {0.1f, 0.5f}, {0.1f, 0.5f}}, 1, 1}, 24);
        d.wave(1, kSine);
        d.ratio(1, 1.0f);
        d.fm(0, 1, 0.4f);
        d.levelEnv(1, strike(0.001f, 0.02f, 0.02f));
        d.velToLevel(0, 0.3f);
      },
      // 49
      [](SoundDesigner& d) {
        d.name("FM Snare");
        d.voices(1);  // one drum: a new stroke chokes the last
        d.level(0.930f);
        // Drum, noise: no harmonic series to hold aliasing against.
        d.comment("Drum head and a burst of noise [inharmonic]");
        d.wave(0, kSine);
        d.fixed(0, 185.0f);
        keyPhase(d, 0, 1.0f);  // hits on several keys at once do not stack in phase
        d.raw(0, 0.15f);
        d.levelEnv(0, strike(0.001f, 0.6f, 0.3f, 0.5f));
        d.pitchEnv(0, {0.8f, {{0.03f, 0.5f, 0.2f}, {0.1f, 0.5f}, {0.1f, 0.5f}}, 1, 1}, 12);
        d.wave(1, "Noise\\White");
        keyPhase(d, 1, 1.0f);  // each key reads the noise from its own place
        d.out1(1, 0.6f);
        d.levelEnv(1, strike(0.001f, 0.9f, 0.6f, 0.8f));
        d.filter(0, mode::kBand12, 0.3f, 0.0f);
        d.velToLevel(0, 0.3f);
        d.velToLevel(1, 0.3f);
        reverb(d, 0, 0.3f, 0.12f);
      },
      // 50
      [](SoundDesigner& d) {
        d.name("Metal Hits");
        d.voices(2);  // a drum chokes: hits stack two deep, not eight
        d.level(0.810f);
        // Metal partials: no harmonic series to hold aliasing against.
        d.comment("Inharmonic FM clangs [inharmonic]");
        fmPair(d, 0, 1, 1.41f, 0.9f);
        d.fm(1, 2, 0.5f);
        d.wave(2, kSine);
        d.ratio(2, 2.87f);
        d.raw(0, 0.3f);
        d.levelEnv(0, strike(0.001f, 1.2f, 0.4f));
        d.levelEnv(1, strike(0.001f, 0.5f, 0.3f));
        d.levelEnv(2, strike(0.001f, 0.3f, 0.3f));
        d.velToFm(0, 0.2f);
        d.velToLevel(0, 0.4f);
        reverb(d, 0, 0.5f, 0.2f);
      },
      // 51
      [](SoundDesigner& d) {
        d.name("Log Drum");
        d.voices(1);  // one drum: a new stroke chokes the last
        d.level(0.476f);
        // Drum: no harmonic series to hold aliasing against.
        d.comment("Hollow wooden slit drum [inharmonic]");
        fmPair(d, 0, 1, 2.0f, 0.3f);
        d.raw(0, 0.38f);
        d.levelEnv(0, strike(0.001f, 1.2f, 0.7f));
        d.levelEnv(1, strike(0.001f, 0.08f, 0.08f));
        d.velToLevel(0, 0.3f);
        d.velToFm(0, 0.2f);
        d.keyToTime(0, 1.0f, 0.4f);
        reverb(d, 0, 0.35f, 0.15f);
      },
      // 52
      [](SoundDesigner& d) {
        d.name("Vowel Lead");
        d.level(0.685f);
        d.comment("Sung 'e' with vibrato and glide");
        d.wave(0, "Vowel\\E");
        d.wave(1, "Vowel\\I");
        d.ratio(1, 1.0f, 6.0f);
        d.raw(0, 0.22f);
        d.raw(1, 0.1f);
        for (int op : {0, 1}) {
          d.levelEnv(op, adsr(0.06f, 0.3f, 0.9f, 0.25f));
          d.glide(op, 0.12f);
        }
        d.vibrato(0.35f, 5.3f, 22.0f);
        delay(d, 0, 0.5f, 0.375f, 0.3f, 0.2f);
        reverb(d, 1, 0.5f, 0.2f);
        velocity(d, 0.1f);
      },
      // 53
      [](SoundDesigner& d) {
        d.name("Talking Vowels");
        d.level(0.673f);
        d.comment("Looping envelopes cross-fade a, o and i");
        const char* vowels[3] = {"Vowel\\A", "Vowel\\O", "Vowel\\I"};
        for (int op = 0; op < 3; ++op) {
          d.wave(op, vowels[op]);
          d.raw(op, 0.22f);
        }
        // Each vowel rises and falls in turn over a 1.2 s cycle.
        // Each keeps a trace of itself while the others speak.
        d.levelEnv(0, {0.0f, {{0.1f, 1.0f}, {0.4f, 0.2f}, {0.8f, 0.2f}, {0.4f, 1.0f}, {0.2f, 0.0f}}, 1, 3});
        d.levelEnv(1, {0.0f, {{0.5f, 0.2f}, {0.4f, 1.0f}, {0.4f, 0.2f}, {0.4f, 0.2f}, {0.2f, 0.0f}}, 1, 3});
        d.levelEnv(2, {0.0f, {{0.9f, 0.2f}, {0.4f, 0.2f}, {0.4f, 1.0f}, {0.4f, 0.2f}, {0.2f, 0.0f}}, 1, 3});
        d.vibrato(0.4f, 5.0f, 12.0f);
        reverb(d, 0, 0.55f, 0.22f);
        velocity(d, 0.1f);
      },
      // 54
      [](SoundDesigner& d) {
        d.name("Evolving Pad");
        d.level(1.218f);
        d.comment("Three layers breathe in and out on their own loops");
        const char* waves[3] = {kSaw, "Digital\\Resonant", "Series\\Flat 16"};
        const float cents[3] = {-5.0f, 0.0f, 7.0f};
        for (int op = 0; op < 3; ++op) {
          d.wave(op, waves[op]);
          d.ratio(op, 1.0f, cents[op]);
          d.out1(op, 0.123f);
        }
        d.levelEnv(0, {0.0f, {{1.0f, 1.0f}, {2.3f, 0.3f}, {2.3f, 1.0f}, {1.5f, 0.0f}}, 1, 2});
        d.levelEnv(1, {0.0f, {{1.5f, 0.2f}, {1.7f, 1.0f}, {1.7f, 0.2f}, {1.5f, 0.0f}}, 1, 2});
        d.levelEnv(2, {0.0f, {{2.0f, 0.6f}, {3.1f, 0.0f}, {3.1f, 0.6f}, {1.5f, 0.0f}}, 1, 2});
        d.filter(0, mode::kLow12, 0.3f, 0.05f, 0.5f);
        d.filterEnv(0, {0.0f, {{3.0f, 1.0f}, {4.0f, 0.3f}, {4.0f, 1.0f}, {1.5f, 0.2f}}, 1, 2});
        d.effect(0, fx::kRichChorus, {0.2f, 0.6f, 0.5f, 0.3f}, 0.4f);
        reverb(d, 1, 0.85f, 0.3f);
        velocity(d, 0.1f);
        dualFilter(d, 0.25f);
      },
      // 55
      [](SoundDesigner& d) {
        d.name("Wind");
        d.level(0.560f);
        // Filtered noise: no harmonic series to hold aliasing against.
        d.comment("Noise through a band-pass that drifts on a loop [inharmonic]");
        d.wave(0, "Noise\\White");
        d.out1(0, 0.391f);
        d.levelEnv(0, adsr(1.2f, 1.0f, 0.9f, 2.0f));
        d.filter(0, mode::kBand24, 0.2f, 0.6f, 0.8f);
        d.filterEnv(0, {0.0f, {{1.5f, 0.6f}, {2.7f, 0.15f, 0.1f}, {3.3f, 0.8f, -0.1f}, {2.0f, 0.1f}}, 1, 2});
        d.filterKeyTrack(0, 0.3f, 1.0f);
        reverb(d, 0, 0.85f, 0.35f);
        velocity(d, 0.05f);
      },
      // 56
      [](SoundDesigner& d) {
        d.name("Ring Mod Drone");
        d.level(0.299f);
        // Ring modulation: no harmonic series to hold aliasing against.
        d.comment("Two operators multiplied, slowly beating [inharmonic]");
        d.wave(0, kTriangle);
        d.wave(1, kSine);
        d.ratio(1, 1.5f, 3.0f);
        d.am(0, {0, 1});
        d.set(109, 0.6f);
        d.wave(2, kSine);
        d.ratio(2, 0.5f);
        d.raw(0, 0.0f);
        d.raw(2, 0.18f);
        for (int op = 0; op < 3; ++op) d.levelEnv(op, adsr(0.8f, 1.0f, 0.9f, 1.5f));
        d.effect(0, fx::kPhaser, {0.1f, 0.8f, 0.6f}, 0.06f);
        reverb(d, 1, 0.85f, 0.08f);
        velocity(d, 0.1f);
        d.curve(obj::kKtLevel, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.2f, 0.1f});  // the top folds back
      },
      // 57
      [](SoundDesigner& d) {
        d.name("Pulsar");
        d.level(0.643f);
        // Pulsing: every partial carries sidebands of the pulse, which is the sound;
        // held steady, the voice is clean at the top.
        d.comment("A looping level envelope pulses in host tempo [pulsed]");
        fmPair(d, 0, 1, 2.0f, 0.35f);
        d.raw(0, 0.34f);
        d.levelEnv(
            0, {0.0f,
                {{0.015f, 1.0f}, {0.12f, 0.15f, 0.25f}, {0.015f, 1.0f}, {0.12f, 0.15f, 0.25f}, {0.2f, 0.0f}},
                1,
                3});
        d.program().objectAs<LoopEnvelope>(obj::kOscLevel).setSync(1);
        d.levelEnv(1, {0.0f, {{1.5f, 1.0f}, {1.5f, 0.1f}, {1.5f, 1.0f}, {0.2f, 0.0f}}, 1, 2});
        delay(d, 0, 0.75f, 0.5f, 0.45f, 0.18f);
        reverb(d, 1, 0.6f, 0.2f);
        velocity(d, 0.1f);
        lowCut(d, 0.003f);
      },
      // 58
      [](SoundDesigner& d) {
        d.name("Additive Strings");
        d.level(0.662f);
        d.comment("Sixteen-partial bowed wave, ensemble");
        d.additive(0, {1.0f, 0.6f, 0.45f, 0.35f, 0.3f, 0.22f, 0.2f, 0.15f, 0.12f, 0.1f, 0.08f, 0.07f, 0.05f,
                       0.04f, 0.03f, 0.02f});
        d.wave(0, "User-Defined\\User1");
        d.wave(1, "User-Defined\\User1");
        d.ratio(0, 1.0f, -7.0f);
        d.ratio(1, 1.0f, 7.0f);
        d.raw(0, 0.16f);
        d.raw(1, 0.16f);
        for (int op : {0, 1}) d.levelEnv(op, adsr(0.35f, 0.6f, 0.9f, 0.7f));
        d.vibrato(0.7f, 5.0f, 8.0f);
        ensemble(d, 0, 0.5f);
        reverb(d, 1, 0.65f, 0.22f);
        velocity(d, 0.1f);
      },
      // 59
      [](SoundDesigner& d) {
        d.name("Additive Glass");
        d.level(0.661f);
        d.comment("Sparse additive partials, clear as glass");
        d.additive(0, {1.0f, 0.0f, 0.4f, 0.0f, 0.0f, 0.3f, 0.0f, 0.0f, 0.2f, 0.0f, 0.0f, 0.15f});
        d.additive(1, {0.0f, 1.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.3f});
        d.wave(0, "User-Defined\\User1");
        d.wave(1, "User-Defined\\User2");
        d.raw(0, 0.26f);
        d.raw(1, 0.1f);
        d.levelEnv(0, strike(0.002f, 4.0f, 1.2f, 0.2f));
        d.levelEnv(1, strike(0.002f, 1.5f, 1.0f));
        for (int op : {0, 1}) {
          d.velToLevel(op, 0.3f);
          d.keyToTime(op, 1.0f, 0.4f);
        }
        reverb(d, 0, 0.6f, 0.25f);
      },
      // 60
      [](SoundDesigner& d) {
        d.name("Shaper Bass");
        d.level(0.294f);
        d.comment("Sine folded by the waveshaper as it decays");
        d.wave(0, kSine);
        d.raw(0, 0.34f);
        d.levelEnv(0, strike(0.001f, 2.0f, 0.08f, 0.5f));
        d.shaper(0, {0.0f, 1.0f, 0.0f, 1.0f});
        d.wsEnv(0, strike(0.001f, 0.5f, 0.08f, 0.1f));
        d.curve(obj::kVsWs, {0.2f, 1.0f});
        d.wave(1, kSine);
        d.raw(1, 0.15f);
        d.levelEnv(1, organ(0.002f, 0.08f));
        d.velToLevel(0, 0.4f);
        velocity(d, 0.1f);
        shaperTop(d, 0);
      },
      // 61
      [](SoundDesigner& d) {
        d.name("Shaper Lead");
        d.level(0.424f);
        d.comment("Driven triangle, pressure adds bite");
        d.wave(0, kTriangle);
        d.raw(0, 0.3f);
        d.levelEnv(0, adsr(0.005f, 0.3f, 0.85f, 0.15f));
        d.shaper(0, {0.0f, 0.02f, 0.2f, 0.8f, 0.98f, 1.0f});
        d.wsEnv(0, adsr(0.005f, 0.6f, 0.6f, 0.15f));
        d.curve(obj::kAtWs, {0.6f, 1.0f});
        d.wave(1, kSquare);
        d.ratio(1, 0.5f, 3.0f);
        d.raw(1, 0.06f);
        d.levelEnv(1, adsr(0.005f, 0.3f, 0.85f, 0.15f));
        d.vibrato(0.4f, 5.5f, 16.0f);
        delay(d, 0, 0.5f, 0.375f, 0.3f, 0.12f);
        velocity(d, 0.1f);
        lowCut(d, 0.003f);
        shaperTop(d, 0);
      },
      // 62
      [](SoundDesigner& d) {
        d.name("Just Pad");
        d.level(0.674f);
        d.comment("Pure-ratio just intonation on C: beatless major chords");
        const float just[12] = {0.0f,    111.73f, 203.91f, 315.64f, 386.31f, 498.04f,
                                590.22f, 701.96f, 813.69f, 884.36f, 1017.6f, 1088.27f};
        d.tuning("Just Intonation C", just);
        d.wave(0, kSaw);
        d.wave(1, kTriangle);
        d.out1(0, 0.109f);
        d.out1(1, 0.122f);
        for (int op : {0, 1}) d.levelEnv(op, adsr(0.5f, 1.2f, 0.6f, 1.2f));
        d.filter(0, mode::kLow12, 0.25f, 0.1f);
        reverb(d, 0, 0.7f, 0.04f);
        velocity(d, 0.1f);
        dualFilter(d, 0.25f);
      },
      // 63
      [](SoundDesigner& d) {
        d.name("Meantone Flute");
        d.level(0.515f);
        d.comment("Chiffy flute in quarter-comma meantone, vibrato");
        const float meantone[12] = {0.0f,    76.05f,  193.16f, 310.26f, 386.31f,  503.42f,
                                    579.47f, 696.58f, 772.63f, 889.74f, 1006.84f, 1082.89f};
        d.tuning("Quarter-comma Meantone", meantone);
        d.wave(0, "Attack\\Chiff Flute");
        d.raw(0, 0.3f);
        d.levelEnv(0, adsr(0.03f, 0.2f, 0.9f, 0.2f));
        d.wave(1, "Noise\\Breath");
        d.ratio(1, 2.0f);
        d.raw(1, 0.02f);
        d.levelEnv(1, adsr(0.02f, 0.15f, 0.5f, 0.1f));
        d.vibrato(0.45f, 5.0f, 14.0f);
        reverb(d, 0, 0.6f, 0.25f);
        velocity(d, 0.1f);
        breathTop(d, 1);
      },
  };
  return all;
}

}  // namespace

void designFactoryProgram(int i, SoundDesigner& d) {
  designs()[static_cast<size_t>(i)](d);
  fullLevel(d);
  sweetTop(d);
  spreadPhases(d);
}

}  // namespace vorna
