// The view tree: views, and containers of views.
#pragma once

#include <atomic>
#include <vector>

#include "gui/c_base_object.h"
#include "gui/gui_types.h"

namespace vorna {

class CBitmap;
class CDrawContext;
class CFrame;
class CViewContainer;

// A rectangle of the window that draws itself and may take the mouse. Its size
// is in the coordinates of its parent view; the contexts handed to draw and
// mouse use the same coordinates.
class CView : public CBaseObject {
 public:
  explicit CView(const CRect& size);
  ~CView() override;

  // Draws the whole view. The base draws the background bitmap, if any.
  virtual void draw(CDrawContext* context);
  // Draws the part of the view in updateRect (parent coordinates); the base draws it all.
  virtual void drawRect(CDrawContext* context, const CRect& updateRect) { draw(context); }
  // A press of the mouse at where; buttons are the CButton bits of the press.
  virtual void mouse(CDrawContext* context, CPoint& where, long buttons) {}
  // Wheel steps at where (positive: away from the user); answers whether it was used.
  virtual bool onWheel(CDrawContext* context, const CPoint& where, float distance) { return false; }
  // Keys while the view has the focus; 1 when used, -1 when not.
  virtual long onKeyDown(KeyCode& key) { return -1; }
  virtual long onKeyUp(KeyCode& key) { return -1; }
  virtual void takeFocus(CDrawContext* context = nullptr) {}
  virtual void looseFocus(CDrawContext* context = nullptr) {}
  virtual bool hitTest(const CPoint& where) const { return mouseableArea.pointInside(where); }
  virtual bool isContainer() const { return false; }

  // Marks the view for drawing at the next idle (safe from any thread).
  virtual void setDirty(bool state = true) { dirty_.store(state, std::memory_order_relaxed); }
  virtual bool isDirty() const { return dirty_.load(std::memory_order_relaxed); }
  void invalid() { setDirty(true); }
  // Repaints the view's area of the window now (with whatever lies under and above it).
  void redraw();

  const CRect& getViewSize() const { return size; }
  void getViewSize(CRect& rect) const { rect = size; }
  virtual void setViewSize(const CRect& rect, bool invalidate = true);
  int getWidth() const { return size.width(); }
  int getHeight() const { return size.height(); }
  void setMouseableArea(const CRect& rect) { mouseableArea = rect; }
  void setMouseEnabled(bool state) { mouseEnabled_ = state; }
  bool getMouseEnabled() const { return mouseEnabled_; }

  // The background bitmap (a reference is kept while it is set).
  virtual void setBackground(CBitmap* background);
  CBitmap* getBackground() const { return background_; }

  CViewContainer* getParentView() const { return parent_; }
  CFrame* getFrame() const { return frame_; }
  // Origin of this view's coordinates (its parent's) in the window.
  CPoint getParentOrigin() const;
  // The view's rectangle in window coordinates.
  CRect getFrameRect() const;
  // Whether the view hangs in its frame's tree (and so is on screen when visible).
  bool isAttached() const;

  // Set by the container that takes the view.
  void setParentView(CViewContainer* parent) { parent_ = parent; }
  virtual void setFrame(CFrame* frame) { frame_ = frame; }

 protected:
  CRect size;
  CRect mouseableArea;

 private:
  CViewContainer* parent_ = nullptr;
  CFrame* frame_ = nullptr;
  CBitmap* background_ = nullptr;
  std::atomic<bool> dirty_{false};
  bool mouseEnabled_ = true;
};

// A view that holds views. It owns the reference each added view came with
// (addView takes no new one); removing with forget drops it.
class CViewContainer : public CView {
 public:
  CViewContainer(const CRect& size, CFrame* frame, CBitmap* background = nullptr);
  ~CViewContainer() override;

  virtual bool addView(CView* view);
  virtual bool removeView(CView* view, bool withForget = true);
  virtual void removeAll(bool withForget = true);
  bool isChild(const CView* view) const;
  int getNbViews() const { return int(children_.size()); }
  CView* getView(int index) const;
  // The topmost visible, mouse-enabled child that takes where (this container's coordinates).
  CView* getViewAt(const CPoint& where) const;

  void setBackgroundColor(const CColor& color);

  void draw(CDrawContext* context) override;
  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  void mouse(CDrawContext* context, CPoint& where, long buttons) override;
  bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
  bool isContainer() const override { return true; }
  void setFrame(CFrame* frame) override;

  // Appends the window rectangles of dirty views (a dirty container counts whole) and the views.
  void collectDirty(std::vector<CRect>& areas, std::vector<CView*>& views, const CPoint& origin);

 protected:
  // Draws the background and the children that meet updateRect (this container's coordinates).
  void drawChildren(CDrawContext* context, const CRect& updateRect, const CView* skip);
  void drawBackgroundRect(CDrawContext* context, const CRect& updateRect);

  std::vector<CView*> children_;
  CColor backgroundColor_;
  bool hasBackgroundColor_ = false;
};

}  // namespace vorna
