// The effect types in menu order and the factory that makes them.
#pragma once

#include <memory>

#include "effects/effect.h"

namespace vorna {

struct EffectType {
  int id;
  const char* name;
};

// Number of types, "Off" included.
constexpr int kEffectTypeCount = 16;

// The types in menu order, closed by the pair (-1, "").
extern const EffectType EffectTypeList[kEffectTypeCount + 1];

// Position of a type id in EffectTypeList, -1 for an id not in the list.
int effectTypeIndex(int typeId);

// A new effect of that type for the given rate, with its default parameters and
// a mix of 0; nullptr for an id not in the list.
std::unique_ptr<Effect> createEffect(int typeId, float rate);

}  // namespace vorna
