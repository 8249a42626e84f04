// A VoiceContext for voice tests: a program, its caches and engine values, the tuning table and a
// small pool that records the notes the step sequencer starts.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/engine_caches.h"
#include "engine/tuning.h"
#include "engine/voice.h"
#include "engine/wave_set.h"
#include "patch/engine_values.h"
#include "patch/program.h"

namespace vorna::test {

// A one-table wave set of phase units `units`, one cycle per table. Phase unit i runs from sample 2i
// to sample 2i + 1, so a smooth wave stores each unit's start and end value.
inline std::unique_ptr<WaveSet> makeWave(const std::vector<int16_t>& samples, float cycleFactor,
                                         uint32_t loopStart = 0, float phaseOffset = 0.0f) {
  std::vector<uint32_t> words(128 + 4 + (samples.size() + 1) / 2, 0);
  for (int j = 0; j < 128; ++j) words[j] = 128;
  words[128] = (uint32_t)samples.size();
  words[129] = loopStart;
  std::memcpy(&words[130], &cycleFactor, 4);
  std::memcpy(&words[131], &phaseOffset, 4);
  std::memcpy(&words[132], samples.data(), samples.size() * 2);
  std::string error;
  auto wave = WaveSet::fromWords(words, words.size() * 4, &error);
  EXPECT_TRUE(wave) << error;
  return wave;
}

// One cycle of a full-scale sine over `units` phase units (reads as 0.49998 sin).
inline std::unique_ptr<WaveSet> sineWave(int units = 2048) {
  std::vector<int16_t> s(2 * units);
  for (int i = 0; i < units; ++i) {
    s[2 * i] = (int16_t)std::lround(32767.0 * std::sin(2.0 * M_PI * i / units));
    s[2 * i + 1] = (int16_t)std::lround(32767.0 * std::sin(2.0 * M_PI * (i + 1) / units));
  }
  return makeWave(s, (float)units / 22050.0f);
}

// Sets every point of a loop envelope to one level: it holds it while the key is down.
inline void flatten(LoopEnvelope& e, float level) {
  for (int i = 0; i <= e.count(); ++i) e.setPointLevel(i, level);
}

// A curve object as one straight segment from a to b.
inline void straightCurve(Envelope& e, float a, float b) {
  e.setPointLevel(0, a);
  e.setSegmentEndLevel(0, b);
}

class TestContext : public VoiceContext {
 public:
  TestContext() {
    // Operator 0 plays key by key at full level into the raw bus.
    caches.makeCurveTables(program);
    buildTuningTable(program.objectAs<TuningParam>(obj::kTuning), tuning);
    values.rawLevel[0] = 1.0f;
  }

  // Gives operator k a wave, a shape name and a level envelope held at 1.
  void playWave(int k, std::unique_ptr<WaveSet> wave) {
    program.objectAs<ShapeParam>(obj::kShape + k).setText("Test");
    caches.setWave(k, std::move(wave));
    flatten(program.objectAs<LoopEnvelope>(obj::kOscLevel + k), 1.0f);
  }
  void refreshCurves() { caches.makeCurveTables(program); }

  std::unique_ptr<Voice> makeVoice() { return std::make_unique<Voice>(*this); }

  int controlInterval() const override { return 64; }
  bool sustainDown() const override { return sustain; }
  float bendFactor() const override { return bend; }
  uint8_t channelPressure() const override { return pressure; }
  float tempo() const override { return bpm; }
  float storedValue(int index) const override { return program.value(index); }
  const EngineValues& engineValues() const override { return values; }
  VoiceBase* allocateVoice(int note, int velocity) override {
    allocations.push_back({note, velocity, watched ? (int)watched->parentKey : -1});
    for (auto& v : spare)
      if (v->finished) {
        v->noteOn((uint8_t)note, (uint8_t)velocity);
        return v.get();
      }
    return nullptr;
  }
  VoiceBase* activeVoices() const override { return nullptr; }
  const Program& editedProgram() const override { return program; }
  EngineCaches& engineCaches() override { return caches; }
  const float* tuningTable() const override { return tuning; }
  float halfSamplePeriod() const override { return 0.5f / sampleRate; }
  const RateScale& rateScale() const override { return rate = RateScale(sampleRate); }

  Program program;
  EngineCaches caches;
  EngineValues values;
  float tuning[128];
  float sampleRate = 44100.0f;
  mutable RateScale rate;
  float bpm = 120.0f;
  bool sustain = false;
  float bend = 1.0f;
  uint8_t pressure = 0;
  struct Allocation {
    int note, velocity;
    int watchedParentKey;  // parent key of the watched voice during the call
  };
  const VoiceBase* watched = nullptr;
  std::vector<Allocation> allocations;
  std::vector<std::unique_ptr<Voice>> spare;  // voices the sequencer may start
};

// Frequency of a signal from its rising zero crossings (interpolated), in Hz.
inline double measureFrequency(const std::vector<float>& x, double sampleRate) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      double t = (double)(i - 1) + x[i - 1] / (double)(x[i - 1] - x[i]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  return (crossings - 1) * sampleRate / (last - first);
}

// Ticks a voice n times and collects its left output.
inline std::vector<float> renderLeft(VoiceBase& v, int n) {
  std::vector<float> out(n);
  for (int i = 0; i < n; ++i) {
    v.tick();
    out[i] = v.leftOutput;
  }
  return out;
}

}  // namespace vorna::test
