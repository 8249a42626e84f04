// A switch of three states, 0, 0.5 and 1, drawn from a three-frame bitmap.
#pragma once

#include "gui/c_control.h"

namespace vorna {

class ThreeStateButton : public COnOffButton {
 public:
  // background: three frames stacked, each a third of its height, for 0, 0.5 and 1.
  ThreeStateButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background);

  // The frame shown: trunc(2 × value), 0 to 2.
  int frameIndex() const;

  void draw(CDrawContext* context) override;
  // A left click steps 0 -> 0.5 -> 1 -> 0, redraws and reports.
  void mouse(CDrawContext* context, CPoint& where, long buttons) override;
};

}  // namespace vorna
