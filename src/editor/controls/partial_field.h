// A field of the additive page: the harmonic number, phase or amplitude of one
// partial of an AdditiveParam.
#pragma once

#include "editor/controls/number_field.h"

namespace vorna {

enum class PartialColumn { kHarmonic, kPhase, kAmplitude };

// Text "%03d": the harmonic number, or phase or amplitude × 100. A value set
// (0 to 1) writes the partial: harmonic = trunc(value × 100), phase and
// amplitude = value. A partial that is off (harmonic or amplitude 0) draws
// greyed. Drag steps as ParamField.
class PartialField : public NumberField {
 public:
  PartialField(const CRect& size, CControlListener* listener, long tag, EditorContext& editor,
               PartialColumn column, int partial);

  // The AdditiveParam edited (184 to 189), -1 none. The field's value follows
  // the partial, so that a drag starts from what it shows.
  void setObject(int additiveObject);
  int object() const { return object_; }
  PartialColumn column() const { return column_; }
  int partial() const { return partial_; }

  void setValue(float value) override;
  int drawSlot() const override;

 protected:
  void formatText(char* text) const override;
  float stepFor(int index) const override;

 private:
  bool hasObject() const;

  PartialColumn column_;
  int partial_;
  int object_ = -1;
};

}  // namespace vorna
