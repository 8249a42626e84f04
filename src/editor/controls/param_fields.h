// Number fields of host parameters: a value alone, the read-out above a
// slider, the effect parameters and the modulation matrix cells.
#pragma once

#include "editor/controls/number_field.h"

namespace vorna {

// A host parameter shown alone (host parameter = tag - 402): its display text
// and unit, three characters; in MIDI learn mode its controller instead.
// Drag step by the character pressed: 0.05 on the first, 0.01 on the second,
// 0.001 further right.
class ParamField : public NumberField {
 public:
  ParamField(const CRect& size, CControlListener* listener, long tag, EditorContext& editor);

 protected:
  void formatText(char* text) const override;
  float stepFor(int index) const override;
};

// The read-out above a slider (host parameter = tag - 402): the parameter's
// label padded to 13 characters, then display text and unit, 16 characters.
// Drag step by the character counted from the right: 0.05 on the third, 0.01
// on the second, 0.001 elsewhere.
class ParamReadout : public NumberField {
 public:
  ParamReadout(const CRect& size, CControlListener* listener, long tag, EditorContext& editor);

 protected:
  void formatText(char* text) const override;
  float stepFor(int index) const override;
};

// One of the twelve effect parameters (host parameters 167 to 178, tag - 402):
// the current effect's name for it padded to 12, a space, display text and
// unit, in capitals; drawn disabled when the effect does not use it.
class EffectParamField : public NumberField {
 public:
  EffectParamField(const CRect& size, CControlListener* listener, long tag, EditorContext& editor);

  // The current effect's name for this parameter ("" when unused).
  const char* label() const override;
  int drawSlot() const override;

 protected:
  void formatText(char* text) const override;
  float stepFor(int index) const override;

 private:
  mutable char name_[NumberField::kTextSize] = {};
};

// A modulation matrix cell (host parameter = tag - 402) with its enable
// character in a MaskParam: a right click flips it between "0" and "1" and
// reports, so that the engine takes it; a disabled cell draws greyed.
class MatrixField : public ParamField {
 public:
  MatrixField(const CRect& size, CControlListener* listener, long tag, EditorContext& editor, int maskObject);

  int maskObject() const { return maskObject_; }
  bool cellEnabled() const;
  int drawSlot() const override { return cellEnabled() ? 0 : 1; }

 protected:
  void rightClick(CDrawContext* context, CPoint& where) override;

 private:
  int maskObject_;
};

}  // namespace vorna
