#include "patch/tuning_param.h"

#include <cmath>

#include "patch/byte_cursor.h"

namespace vorna {

const float TuningParam::kEqualBase = static_cast<float>(440.0 * std::pow(2.0, -5.75));

TuningParam::TuningParam(const char* name, const char* shortName) : TextParam(60, name, shortName) {
  reset();
}

void TuningParam::reset(bool keepName) {
  if (!keepName) setText("Equal Temperament");
  base_ = kEqualBase;
  for (int i = 0; i < kNotes; ++i) cents_[i] = 100.0f * static_cast<float>(i);
}

void TuningParam::save(uint8_t*& p) const {
  TextParam::save(p);
  putWord(p, base_);
  putWords(p, cents_, kNotes);
}

void TuningParam::load(const uint8_t*& p) {
  TextParam::load(p);
  getWord(p, base_);
  getWords(p, cents_, kNotes);
  if (base_ == 0.0f) base_ = kEqualBase;
}

}  // namespace vorna
