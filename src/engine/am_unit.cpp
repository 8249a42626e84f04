#include "engine/am_unit.h"

#include "patch/int_param.h"

namespace vorna {

const float AmUnit::kOne = 1.0f;
const float AmUnit::kZero = 0.0f;

void AmUnit::bind(const OperatorSetParam& slots, const float* const operatorOutputs[6], const float* unit1,
                  const float* unit2) {
  bool empty = true;
  for (int i = 0; i < OperatorSetParam::kSlots; ++i) empty = empty && slots.slot(i) == -1;
  for (int i = 0; i < OperatorSetParam::kSlots; ++i) {
    const int n = slots.slot(i);
    if (empty)
      source[i] = &kZero;
    else if (n >= 0 && n < 6)
      source[i] = operatorOutputs[n];
    else if (n == 6)
      source[i] = unit1;
    else if (n == 7)
      source[i] = unit2;
    else
      source[i] = &kOne;
  }
}

}  // namespace vorna
