/*
 * Turns mouse and wheel input into value changes, redraws and listener reports. The buttons and
 * the slider set the value, draw at once and then call valueChanged, so the listener hears of a
 * change after it is on the image. Kick button and slider stay inside mouse() while the left
 * button is held: they poll the context for position and buttons, call doIdleStuff on each pass,
 * and enclose the loop in beginEdit and endEdit. The wheel and the default-value click only mark
 * the control dirty and report, leaving the drawing to others.
 */
#include "gui/c_control.h"

#include <cmath>

#include "gui/c_bitmap.h"
#include "gui/c_draw_context.h"
#include "gui/c_frame.h"

namespace vorna {

CControl::CControl(const CRect& size_, CControlListener* listener, long tag, CBitmap* background)
    : CView(size_), tag_(tag), listener_(listener) {
  if (background) setBackground(background);
}

// The minimum is applied last, so it wins if the range is reversed.
void CControl::bounceValue() {
  if (value_ > vmax_) value_ = vmax_;
  if (value_ < vmin_) value_ = vmin_;
}

void CControl::valueChanged(CDrawContext* context) {
  if (listener_) listener_->valueChanged(context, this);
}

bool CControl::checkDefaultValue(CDrawContext* context, long buttons) {
  // An exact comparison: with Shift held as well, the click counts as an ordinary one.
  if (buttons != (kControl | kLButton)) return false;
  setValue(getDefaultValue());
  setDirty(true);
  valueChanged(context);
  return true;
}

void CControl::doIdleStuff() {
  if (CFrame* f = getFrame()) f->doIdleStuff();
}

void CControl::beginEdit() {
  if (CFrame* f = getFrame()) f->beginEdit(tag_);
}

void CControl::endEdit() {
  if (CFrame* f = getFrame()) f->endEdit(tag_);
}

// From 0.95 with increment 0.1, a distance of 1 gives 1.05, kept to 1; with Shift it gives 0.96.
// Without a context no modifier is assumed.
bool CControl::onWheel(CDrawContext* context, const CPoint& where, float distance) {
  if (!getMouseEnabled()) return false;
  const long modifiers = context ? context->getMouseButtons() : 0;
  float v = getValue() + distance * wheelInc_ * ((modifiers & kShift) ? 0.1f : 1.0f);
  // The raw value is stored so that bounceValue can limit it; setValue then passes the limited
  // value to any override.
  value_ = v;
  bounceValue();
  setValue(value_);
  setDirty(true);
  valueChanged(context);
  return true;
}

// --- on/off button

COnOffButton::COnOffButton(const CRect& size_, CControlListener* listener, long tag, CBitmap* background)
    : CControl(size_, listener, tag, background) {}

void COnOffButton::draw(CDrawContext* context) {
  if (CBitmap* b = getBackground()) {
    const int frameHeight = b->getHeight() / 2;
    // A bitmap 40 high has frames of 20: off draws from row 0, on from row 20.
    b->draw(context, size, CPoint(0, getValue() != 0 ? frameHeight : 0));
  }
  setDirty(false);
}

void COnOffButton::mouse(CDrawContext* context, CPoint& where, long buttons) {
  if (!getMouseEnabled() || !(buttons & kLButton)) return;
  setValue(getValue() == 0 ? 1.0f : 0.0f);
  draw(context);
  valueChanged(context);
}

// --- kick button

CKickButton::CKickButton(const CRect& size_, CControlListener* listener, long tag, CBitmap* background,
                         int heightOfOneImage)
    : CControl(size_, listener, tag, background), heightOfOneImage_(heightOfOneImage) {}

void CKickButton::draw(CDrawContext* context) {
  if (CBitmap* b = getBackground()) {
    const int frameHeight = heightOfOneImage_ > 0 ? heightOfOneImage_ : b->getHeight() / 2;
    b->draw(context, size, CPoint(0, getValue() != 0 ? frameHeight : 0));
  }
  setDirty(false);
}

void CKickButton::mouse(CDrawContext* context, CPoint& where, long buttons) {
  if (!getMouseEnabled() || !(buttons & kLButton)) return;
  beginEdit();
  // Pressed is reported before the first poll, so even a very short click yields 1 and then 0.
  setValue(1);
  draw(context);
  valueChanged(context);
  CPoint at = where;
  while (context->getMouseButtons() & kLButton) {
    context->getMouseLocation(at);
    const float v = size.pointInside(at) ? 1.0f : 0.0f;
    // Only crossing the button's edge changes the value, so a still mouse reports nothing.
    if (v != getValue()) {
      setValue(v);
      draw(context);
      valueChanged(context);
    }
    doIdleStuff();
  }
  // If the mouse was released outside, 0 has already been reported in the loop.
  if (getValue() != 0) {  // let go on the button
    setValue(0);
    draw(context);
    valueChanged(context);
  }
  endEdit();
}

// --- horizontal slider

CHorizontalSlider::CHorizontalSlider(const CRect& size_, CControlListener* listener, long tag, int minPos,
                                     int maxPos, CBitmap* handle, CBitmap* background)
    : CControl(size_, listener, tag, background), minPos_(minPos - size_.left), maxPos_(maxPos - size_.left) {
  setHandle(handle);
}

CHorizontalSlider::~CHorizontalSlider() {
  if (handle_) handle_->forget();
}

void CHorizontalSlider::setHandle(CBitmap* handle) {
  // The new handle is retained before the old one is released, so setting the same bitmap again
  // cannot destroy it in between.
  if (handle) handle->remember();
  if (handle_) handle_->forget();
  handle_ = handle;
  setDirty(true);
}

void CHorizontalSlider::setOffsetHandle(const CPoint& offset) {
  offsetHandle_ = offset;
  handleOffsetSet_ = true;
  setDirty(true);
}

// Maps the value to a position, truncated to whole pixels: with positions 0 to 90 and range 0 to
// 1, 0.5 puts the handle at 45. An empty range puts it at the minimum.
CRect CHorizontalSlider::getHandleRect() const {
  const int w = handle_ ? handle_->getWidth() : 0, h = handle_ ? handle_->getHeight() : 0;
  float range = vmax_ - vmin_;
  float normal = range != 0 ? (getValue() - vmin_) / range : 0;
  if (normal < 0) normal = 0;
  if (normal > 1) normal = 1;
  const int x = size.left + minPos_ + int((maxPos_ - minPos_) * normal);
  const int y = size.top + (handleOffsetSet_ ? offsetHandle_.y : (size.height() - h) / 2);
  return CRect(x, y, x + w, y + h);
}

void CHorizontalSlider::drawHandle(CDrawContext* context) {
  if (!handle_) return;
  handle_->drawTransparent(context, getHandleRect());
}

void CHorizontalSlider::draw(CDrawContext* context) {
  if (CBitmap* b = getBackground()) b->draw(context, size);
  drawHandle(context);
  setDirty(false);
}

// The inverse of getHandleRect: a left edge 45 pixels along a span of 90 gives the middle of the
// range. Positions beyond the ends are limited, and a span of 0 or less gives the minimum.
float CHorizontalSlider::valueAt(int handleLeft) const {
  const int span = maxPos_ - minPos_;
  float normal = span > 0 ? float(handleLeft - size.left - minPos_) / float(span) : 0;
  if (normal < 0) normal = 0;
  if (normal > 1) normal = 1;
  return vmin_ + normal * (vmax_ - vmin_);
}

void CHorizontalSlider::mouse(CDrawContext* context, CPoint& where, long buttons) {
  if (!getMouseEnabled() || !(buttons & kLButton)) return;
  if (checkDefaultValue(context, buttons)) {
    draw(context);
    return;
  }
  const CRect handle = getHandleRect();
  const int handleWidth = handle.width();
  // Grab point inside the handle; a press beside it brings the handle's middle to the mouse.
  int grab = where.x - handle.left;
  if (grab < 0 || grab >= handleWidth) {
    grab = handleWidth / 2;
    const float v = valueAt(where.x - grab);
    if (v != getValue()) {
      setValue(v);
      draw(context);
      valueChanged(context);
    }
  }
  beginEdit();
  // Taken after a possible jump, so fine movement starts from the value the handle now shows.
  const float startValue = getValue();
  const int startX = where.x;
  CPoint at = where;
  for (;;) {
    context->getMouseLocation(at);
    const long now = context->getMouseButtons();
    if (!(now & kLButton)) break;
    float v;
    if (now & kShift) {  // fine: a tenth of the way from where the drag began
      const int span = maxPos_ - minPos_;
      // With a span of 90 and range 0 to 1, moving 45 pixels changes the value by 0.05 instead of
      // 0.5.
      v = startValue + (span > 0 ? (at.x - startX) * 0.1f / span * (vmax_ - vmin_) : 0);
      if (v < vmin_) v = vmin_;
      if (v > vmax_) v = vmax_;
    } else {
      // Subtracting the grab point keeps the same spot of the handle under the mouse.
      v = valueAt(at.x - grab);
    }
    if (v != getValue()) {
      setValue(v);
      draw(context);
      valueChanged(context);
    }
    doIdleStuff();
  }
  endEdit();
}

}  // namespace vorna
