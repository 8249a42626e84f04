// The tables the instance builds from the edited program's objects and every voice reads: a
// CurveTable per key, velocity or pressure curve, a ShaperTable and a WaveSet per operator, and the
// glide memory. They change only in the object refresh hooks, under the instance lock.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/additive.h"
#include "engine/wave_set.h"
#include "patch/engine_values.h"
#include "patch/param_table.h"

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

// Every curve and shaper table of one program, rendered beside the engine (off the instance lock) for a
// program switch to copy in; only the curve objects' entries are filled.
struct PreparedTables {
  CurveTable curves[194];
  ShaperTable shapers[kNumOperators];
};

// Looks a decoded wave up by name (the wave catalogue's cache): never decodes, never allocates. The
// wave stays owned by the cache.
using WaveLookup = const WaveSet* (*)(const char* name);

// Additive waves built from their partials, kept by partials so that a program switch finds a wave
// already built. Waves are built and dropped only off the audio thread; lookups allocate nothing.
class AdditiveWaves {
 public:
  // Whether a wave for these partials is held; wave is then it (none when the partials make no wave).
  bool find(const AdditivePartials& partials, const WaveSet*& wave) const;
  // Builds the wave for these partials (allocates; never on the audio thread).
  struct Built {
    AdditivePartials partials;
    std::unique_ptr<WaveSet> wave;
  };
  static Built build(const AdditivePartials& partials);
  void add(Built built);
  // Keeps the waves whose partials are in keep or that are in use, hands the others out (to be freed
  // off the lock).
  std::vector<Built> retain(const std::vector<AdditivePartials>& keep, const WaveSet* const* inUse, int inUseCount);
  int size() const { return (int)entries_.size(); }

 private:
  std::vector<Built> entries_;
};

class EngineCaches {
 public:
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
  // Renders curve object k into its table, making the table on the first refresh; with prepared, copies
  // the table rendered there from the same program instead.
  void refreshCurve(const Program& program, int k, const PreparedTables* prepared = nullptr);
  // Waveshaper curve of operator op: rendered (or copied from prepared) when its switch is on, freed when off.
  void refreshShaper(const Program& program, int op, const PreparedTables* prepared = nullptr);
  // Renders every curve and shaper table of program into out, touching nothing of the caches.
  static void prepareTables(const Program& program, PreparedTables& out);
  // Wave of operator op from its shape text: an additive wave (built here only when mayBuild, else
  // taken from those built before) or a lookup in the catalogue's cache. The caller returns every
  // voice first, since the old wave may be dropped.
  void refreshShape(const Program& program, int op, WaveLookup lookup, bool mayBuild = true);
  // The partials operator shapes of this program name (additive objects a shape plays).
  static void usedAdditives(const Program& program, std::vector<AdditivePartials>& out);
  AdditiveWaves& additiveWaves() { return additive_; }
  const WaveSet* const* operatorWaves() const { return waves_; }

  // Entries of curve object k; a table that could not be made reads as 1.0 everywhere.
  const float* curve(int k) const;
  bool hasCurveTable(int k) const { return k >= 0 && k < kNumObjects && curves_[k] != nullptr; }
  // Operator op's shaper table, or none. The slot itself stays put: a voice keeps its address.
  const float* const* shaperSlot(int op) const { return &shaperData_[op]; }
  const float* shaper(int op) const { return shaperData_[op]; }
  const WaveSet* wave(int op) const { return waves_[op]; }
  // For tests and tools: installs a wave directly.
  void setWave(int op, std::unique_ptr<WaveSet> wave) {
    ownedWaves_[op] = std::move(wave);
    waves_[op] = ownedWaves_[op].get();
  }

  // Phase increment each operator was last started with, in any voice; 0 means none.
  float glideMemory[kNumOperators] = {};
  void clearGlideMemory();

 private:
  std::unique_ptr<CurveTable> curves_[kNumObjects];
  // Made with the caches; a switched-off curve only empties its slot.
  std::unique_ptr<ShaperTable> shapers_[kNumOperators];
  const float* shaperData_[kNumOperators] = {};
  // Each operator's wave: in the catalogue's cache, in additive_, or in ownedWaves_ (tests).
  const WaveSet* waves_[kNumOperators] = {};
  std::unique_ptr<WaveSet> ownedWaves_[kNumOperators];
  AdditiveWaves additive_;
};

}  // namespace vorna
