// Controls: views with a value that the user changes.
#pragma once

#include "gui/c_view.h"

namespace vorna {

class CControl;

// Told of every change the user makes to a control.
class CControlListener {
 public:
  virtual ~CControlListener() = default;
  virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
};

// A new control has value 0, range 0 to 1, default 0.5 and wheel increment 0.1.
class CControl : public CView {
 public:
  CControl(const CRect& size, CControlListener* listener = nullptr, long tag = 0,
           CBitmap* background = nullptr);

  virtual void setValue(float value) { value_ = value; }
  virtual float getValue() const { return value_; }
  virtual void setMin(float value) { vmin_ = value; }
  virtual float getMin() const { return vmin_; }
  virtual void setMax(float value) { vmax_ = value; }
  virtual float getMax() const { return vmax_; }
  virtual void setDefaultValue(float value) { defaultValue_ = value; }
  virtual float getDefaultValue() const { return defaultValue_; }
  virtual void setTag(long tag) { tag_ = tag; }
  long getTag() const { return tag_; }
  virtual void setListener(CControlListener* listener) { listener_ = listener; }
  float getWheelInc() const { return wheelInc_; }

  // Keeps the value within min and max.
  void bounceValue();
  // Tells the listener of a change.
  void valueChanged(CDrawContext* context);
  // Control + left click (and nothing else held): the default value is set and
  // reported; answers whether that happened.
  bool checkDefaultValue(CDrawContext* context, long buttons);
  // Inside a drag loop: lets the frame repaint and the window breathe.
  void doIdleStuff();
  // Tell the host that a drag of this control's tag starts or ends.
  void beginEdit();
  void endEdit();

  // Wheel: value += distance × wheel increment (a tenth with Shift), kept in range, reported.
  bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;

 protected:
  float value_ = 0;
  float vmin_ = 0;
  float vmax_ = 1;
  float defaultValue_ = 0.5f;
  float wheelInc_ = 0.1f;
  long tag_;
  CControlListener* listener_;
};

// Two states, 0 and 1, drawn from the upper (off) or lower (on) half of a two-frame bitmap.
class COnOffButton : public CControl {
 public:
  COnOffButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background);

  void draw(CDrawContext* context) override;
  // A left click flips the value, redraws and reports.
  void mouse(CDrawContext* context, CPoint& where, long buttons) override;
};

// A momentary button: 1 while pressed with the mouse over it, else 0. Every
// change is reported as it happens (leaving the button while it is pressed
// reports 0, coming back 1), and releasing it on the button reports the final 0.
class CKickButton : public CControl {
 public:
  // heightOfOneImage 0 takes half the bitmap's height.
  CKickButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
              int heightOfOneImage = 0);

  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where, long buttons) override;

 private:
  int heightOfOneImage_;
};

// A slider whose handle moves across, its left edge between minPos and maxPos.
class CHorizontalSlider : public CControl {
 public:
  // minPos and maxPos: the leftmost and rightmost x of the handle's left edge,
  // in the parent's coordinates like the rectangle. The handle is centred
  // vertically unless setOffsetHandle says otherwise.
  CHorizontalSlider(const CRect& size, CControlListener* listener, long tag, int minPos, int maxPos,
                    CBitmap* handle, CBitmap* background);
  ~CHorizontalSlider() override;

  void draw(CDrawContext* context) override;
  // Left button: a press on the handle drags it, elsewhere the handle jumps to
  // the mouse first; Shift moves ten times finer; Control + click sets the default.
  void mouse(CDrawContext* context, CPoint& where, long buttons) override;

  void setOffsetHandle(const CPoint& offset);
  void setHandle(CBitmap* handle);
  int getMinPos() const { return size.left + minPos_; }
  int getMaxPos() const { return size.left + maxPos_; }
  // Where the handle stands for the current value (parent coordinates).
  CRect getHandleRect() const;

 protected:
  void drawHandle(CDrawContext* context);
  float valueAt(int handleLeft) const;

  CBitmap* handle_ = nullptr;
  int minPos_;  // relative to the slider's left edge
  int maxPos_;
  CPoint offsetHandle_;
  bool handleOffsetSet_ = false;
};

}  // namespace vorna
