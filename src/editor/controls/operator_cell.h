// A cell of the AM source selection: shows " x " when its source is in the AM
// unit's OperatorSetParam; a left click adds or removes it.
#pragma once

#include "editor/controls/number_field.h"

namespace vorna {

class OperatorCell : public NumberField {
 public:
  // setObject: the OperatorSetParam (142 or 143); source: 0 to 5 the operators,
  // 6 and 7 the outputs of AM units 1 and 2.
  OperatorCell(const CRect& size, CControlListener* listener, long tag, EditorContext& editor, int setObject,
               int source);

  bool selected() const;
  void mouse(CDrawContext* context, CPoint& where, long buttons) override;

 protected:
  void formatText(char* text) const override;
  bool takesWheel() const override { return false; }

 private:
  int setObject_;
  int source_;
};

}  // namespace vorna
