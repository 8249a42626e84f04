#include "engine/engine_caches.h"

#include <cstring>
#include <new>

#include "engine/additive.h"
#include "patch/additive_param.h"
#include "patch/envelope.h"
#include "patch/program.h"
#include "patch/text_param.h"
#include "platform/error_report.h"

namespace vorna {

namespace {

// What a voice reads from a curve whose table could not be made.
struct UnityCurve {
  float value[CurveTable::kEntries];
  UnityCurve() {
    for (float& v : value) v = 1.0f;
  }
};
const UnityCurve kUnityCurve;

}  // namespace

bool AdditiveWaves::find(const AdditivePartials& partials, const WaveSet*& wave) const {
  for (const Built& e : entries_)
    if (std::memcmp(&e.partials, &partials, sizeof partials) == 0) {
      wave = e.wave.get();
      return true;
    }
  wave = nullptr;
  return false;
}

AdditiveWaves::Built AdditiveWaves::build(const AdditivePartials& partials) {
  return Built{partials, AdditiveBuilder::buildWaveSet(partials)};
}

void AdditiveWaves::add(Built built) {
  const WaveSet* held;
  if (!find(built.partials, held)) entries_.push_back(std::move(built));
}

std::vector<AdditiveWaves::Built> AdditiveWaves::retain(const std::vector<AdditivePartials>& keep,
                                                       const WaveSet* const* inUse, int inUseCount) {
  std::vector<Built> dropped;
  std::vector<Built> kept;
  kept.reserve(entries_.size());
  for (Built& e : entries_) {
    bool needed = false;
    for (const AdditivePartials& k : keep) needed = needed || std::memcmp(&k, &e.partials, sizeof k) == 0;
    for (int i = 0; i < inUseCount && e.wave; ++i) needed = needed || inUse[i] == e.wave.get();
    (needed ? kept : dropped).push_back(std::move(e));
  }
  entries_ = std::move(kept);
  return dropped;
}

EngineCaches::EngineCaches() {
  for (auto& shaper : shapers_) shaper.reset(new (std::nothrow) ShaperTable);
}
EngineCaches::~EngineCaches() = default;

bool EngineCaches::isCurveObject(int k) {
  return (k >= 18 && k <= 107) || (k >= 110 && k <= 121) || (k >= 136 && k <= 139) ||
         (k >= 146 && k <= 155) || (k >= 169 && k <= 183);
}

int EngineCaches::additiveNumber(const char* text) {
  if (std::strncmp(text, kAdditivePrefix, kPrefixLength) != 0) return 0;
  const char d = text[kPrefixLength];
  return d >= '1' && d <= '6' ? d - '0' : 0;
}

void EngineCaches::makeCurveTables(const Program& program) {
  for (int k = 0; k < kNumObjects; ++k)
    if (isCurveObject(k)) refreshCurve(program, k);
}

void EngineCaches::refreshCurve(const Program& program, int k, const PreparedTables* prepared) {
  if (!isCurveObject(k)) return;
  if (!curves_[k]) {
    curves_[k].reset(new (std::nothrow) CurveTable);
    if (!curves_[k]) {
      reportError(ErrorCode::kOutOfMemory, kErrorCaption);
      return;
    }
  }
  if (prepared)
    std::memcpy(curves_[k]->value, prepared->curves[k].value, sizeof curves_[k]->value);
  else
    program.objectAs<Envelope>(k).render(curves_[k]->value, CurveTable::kEntries);
}

void EngineCaches::prepareTables(const Program& program, PreparedTables& out) {
  static_assert(sizeof out.curves / sizeof out.curves[0] == kNumObjects, "one table per object");
  for (int k = 0; k < kNumObjects; ++k)
    if (isCurveObject(k)) program.objectAs<Envelope>(k).render(out.curves[k].value, CurveTable::kEntries);
  for (int op = 0; op < kNumOperators; ++op) {
    const Envelope& curve = program.objectAs<Envelope>(obj::kWsCurve + op);
    if (curve.switchValue() != 0) curve.render(out.shapers[op].value, ShaperTable::kEntries);
  }
}

const float* EngineCaches::curve(int k) const {
  return k >= 0 && k < kNumObjects && curves_[k] ? curves_[k]->value : kUnityCurve.value;
}

void EngineCaches::refreshShaper(const Program& program, int op, const PreparedTables* prepared) {
  if (op < 0 || op >= kNumOperators) return;
  const Envelope& curve = program.objectAs<Envelope>(obj::kWsCurve + op);
  if (curve.switchValue() == 0 || !shapers_[op]) {
    shaperData_[op] = nullptr;
    return;
  }
  if (prepared)
    std::memcpy(shapers_[op]->value, prepared->shapers[op].value, sizeof shapers_[op]->value);
  else
    curve.render(shapers_[op]->value, ShaperTable::kEntries);
  shaperData_[op] = shapers_[op]->value;
}

void EngineCaches::refreshShape(const Program& program, int op, WaveLookup lookup, bool mayBuild) {
  if (op < 0 || op >= kNumOperators) return;
  waves_[op] = nullptr;
  ownedWaves_[op].reset();
  const char* text = program.objectAs<ShapeParam>(obj::kShape + op).getText();
  if (std::strncmp(text, kAdditivePrefix, kPrefixLength) == 0) {
    // A digit outside 1 to 6 names no additive object: no wave.
    if (int n = additiveNumber(text)) {
      const AdditivePartials partials =
          AdditivePartials::from(program.objectAs<AdditiveParam>(obj::kAdditive + n - 1));
      if (!additive_.find(partials, waves_[op]) && mayBuild) {
        additive_.add(AdditiveWaves::build(partials));
        additive_.find(partials, waves_[op]);
      }
    }
    return;
  }
  if (text[0] != '\0' && lookup) waves_[op] = lookup(text);
}

void EngineCaches::usedAdditives(const Program& program, std::vector<AdditivePartials>& out) {
  for (int op = 0; op < kNumOperators; ++op)
    if (int n = additiveNumber(program.objectAs<ShapeParam>(obj::kShape + op).getText()))
      out.push_back(AdditivePartials::from(program.objectAs<AdditiveParam>(obj::kAdditive + n - 1)));
}

void EngineCaches::clearGlideMemory() {
  for (float& g : glideMemory) g = 0.0f;
}

}  // namespace vorna
