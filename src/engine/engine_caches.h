// The tables the instance builds from the edited program's objects and every voice reads: a
// CurveTable per key, velocity or pressure curve, a ShaperTable and a WaveSet per operator, and the
// glide memory. They change only in the object refresh hooks, under the instance lock.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/wave_set.h"
#include "patch/engine_values.h"

namespace vorna {

class Program;

// A curve rendered over 128 entries; entry i belongs to key, velocity or pressure value i.
struct CurveTable {
  static constexpr int kEntries = 128;
  float value[kEntries];
};

// A waveshaper transfer curve over 256 entries: entry i is the output for input i / 255.
struct ShaperTable {
  static constexpr int kEntries = 256;
  float value[kEntries];
};

// Looks a wave up by name (the wave catalogue): fills wave, or leaves it empty.
using WaveLookup = size_t (*)(const std::string& name, std::unique_ptr<WaveSet>& wave);

class EngineCaches {
 public:
  static constexpr int kObjects = 194;
  static constexpr size_t kPrefixLength = 17;
  static constexpr const char* kAdditivePrefix = "User-Defined\\User";

  EngineCaches();
  ~EngineCaches();
  EngineCaches(const EngineCaches&) = delete;
  EngineCaches& operator=(const EngineCaches&) = delete;

  // Objects rendered into a CurveTable: the KT, VS, KS, AT and pan curves.
  static bool isCurveObject(int k);
  // The additive object number (1 to 6) a shape text names, or 0 for any other text.
  static int additiveNumber(const char* shapeText);

  // Makes and renders every curve table (the voices need them all before the first note). A table
  // that cannot be made is reported as "Out of memory" and left out.
  void makeCurveTables(const Program& program);
  // Renders curve object k into its table, making the table on the first refresh.
  void refreshCurve(const Program& program, int k);
  // Waveshaper curve of operator op: rendered when its switch is on, freed when off.
  void refreshShaper(const Program& program, int op);
  // Wave of operator op from its shape text: an additive wave or a catalogue lookup. The caller
  // returns every voice first, since the old wave is freed.
  void refreshShape(const Program& program, int op, WaveLookup lookup);

  // Entries of curve object k; a table that could not be made reads as 1.0 everywhere.
  const float* curve(int k) const;
  bool hasCurveTable(int k) const { return k >= 0 && k < kObjects && curves_[k] != nullptr; }
  // Operator op's shaper table, or none. The slot itself stays put: a voice keeps its address.
  const float* const* shaperSlot(int op) const { return &shaperData_[op]; }
  const float* shaper(int op) const { return shaperData_[op]; }
  const WaveSet* wave(int op) const { return waves_[op].get(); }
  // For tests and tools: installs a wave directly.
  void setWave(int op, std::unique_ptr<WaveSet> wave) { waves_[op] = std::move(wave); }

  // Phase increment each operator was last started with, in any voice; 0 means none.
  float glideMemory[kNumOperators] = {};
  void clearGlideMemory();

 private:
  std::unique_ptr<CurveTable> curves_[kObjects];
  std::unique_ptr<ShaperTable> shapers_[kNumOperators];
  const float* shaperData_[kNumOperators] = {};
  std::unique_ptr<WaveSet> waves_[kNumOperators];
};

}  // namespace vorna
