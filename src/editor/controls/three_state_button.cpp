/*
 * Steps a value through three positions on a left click and picks the bitmap frame to show from
 * that value.
 */
#include "editor/controls/three_state_button.h"

#include <algorithm>

#include "gui/c_bitmap.h"

namespace vorna {

ThreeStateButton::ThreeStateButton(const CRect& size, CControlListener* listener, long tag,
                                   CBitmap* background)
    : COnOffButton(size, listener, tag, background) {}

// 0.5 gives int(1.0), frame 1; the clamp keeps a value outside 0 to 1 on an existing frame.
int ThreeStateButton::frameIndex() const { return std::clamp(int(2.0f * getValue()), 0, 2); }

void ThreeStateButton::draw(CDrawContext* context) {
  if (CBitmap* b = getBackground()) b->draw(context, size, CPoint(0, frameIndex() * (b->getHeight() / 3)));
  setDirty(false);
}

void ThreeStateButton::mouse(CDrawContext* context, CPoint& where, long buttons) {
  if (!getMouseEnabled() || !(buttons & kLButton)) return;
  float v = getValue() + 0.5f;
  // From 1 the step gives 1.5, which wraps to 0.
  if (v > 1.0f) v = 0.0f;
  setValue(v);
  draw(context);
  valueChanged(context);
}

}  // namespace vorna
