// AmUnit: a product modulator. Multiplies three source values (operator outputs, the output of an AM
// unit, or a constant), giving pass-through, ring modulation or a triple product.
#pragma once

namespace vorna {

class OperatorSetParam;

class AmUnit {
 public:
  static const float kOne;
  static const float kZero;

  AmUnit() : source{&kOne, &kOne, &kOne} {}

  // Binds the three slots of an AM object: -1 is the constant 1.0, 0 to 5 operator n's output value,
  // 6 and 7 the outputs of AM units 1 and 2. All three empty give the constant 0.0 (the unit is
  // silent); a source number outside -1 to 7 counts as an empty slot.
  void bind(const OperatorSetParam& slots, const float* const operatorOutputs[6], const float* unit1,
            const float* unit2);

  float compute() {
    output = *source[0] * *source[1] * *source[2];
    return output;
  }

  const float* source[3];
  float output = 0.0f;
};

}  // namespace vorna
