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

EngineCaches::EngineCaches() = default;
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
  for (int k = 0; k < kObjects; ++k)
    if (isCurveObject(k)) refreshCurve(program, k);
}

void EngineCaches::refreshCurve(const Program& program, int k) {
  if (!isCurveObject(k)) return;
  if (!curves_[k]) {
    curves_[k].reset(new (std::nothrow) CurveTable);
    if (!curves_[k]) {
      reportError(ErrorCode::kOutOfMemory, kErrorCaption);
      return;
    }
  }
  program.objectAs<Envelope>(k).render(curves_[k]->value, CurveTable::kEntries);
}

const float* EngineCaches::curve(int k) const {
  return k >= 0 && k < kObjects && curves_[k] ? curves_[k]->value : kUnityCurve.value;
}

void EngineCaches::refreshShaper(const Program& program, int op) {
  if (op < 0 || op >= kNumOperators) return;
  const Envelope& curve = program.objectAs<Envelope>(obj::kWsCurve + op);
  if (curve.switchValue() == 0) {
    shaperData_[op] = nullptr;
    shapers_[op].reset();
    return;
  }
  if (!shapers_[op]) {
    shapers_[op].reset(new (std::nothrow) ShaperTable);
    if (!shapers_[op]) {
      reportError(ErrorCode::kOutOfMemory, kErrorCaption);
      return;
    }
  }
  curve.render(shapers_[op]->value, ShaperTable::kEntries);
  shaperData_[op] = shapers_[op]->value;
}

void EngineCaches::refreshShape(const Program& program, int op, WaveLookup lookup) {
  if (op < 0 || op >= kNumOperators) return;
  waves_[op].reset();
  const char* text = program.objectAs<ShapeParam>(obj::kShape + op).getText();
  if (std::strncmp(text, kAdditivePrefix, kPrefixLength) == 0) {
    // A digit outside 1 to 6 names no additive object: no wave.
    if (int n = additiveNumber(text))
      waves_[op] = AdditiveBuilder::buildWaveSet(program.objectAs<AdditiveParam>(obj::kAdditive + n - 1));
    return;
  }
  if (text[0] != '\0' && lookup) lookup(text, waves_[op]);
}

void EngineCaches::clearGlideMemory() {
  for (float& g : glideMemory) g = 0.0f;
}

}  // namespace vorna
