#include "patch/additive_param.h"

#include "patch/byte_cursor.h"

namespace vorna {

AdditiveParam::AdditiveParam(const char* name, const char* shortName)
    : Param(name, shortName), harmonic_{}, amplitude_{}, phase_{} {}

void AdditiveParam::save(uint8_t*& p) const {
  putWords(p, harmonic_, kPartials);
  putWords(p, amplitude_, kPartials);
  putWords(p, phase_, kPartials);
}

void AdditiveParam::load(const uint8_t*& p) {
  getWords(p, harmonic_, kPartials);
  getWords(p, amplitude_, kPartials);
  getWords(p, phase_, kPartials);
}

}  // namespace vorna
