/*
 * Keeps views in a tree and passes drawing, mouse input and repaint requests through it. A view's
 * size is given in its parent's coordinates, so a container shifts the context's offset by its own
 * corner before it calls a child and puts it back afterwards. Clip rectangles are in surface
 * coordinates and shrink on the way down, which keeps a child's drawing inside its ancestors.
 * Views are counted by remember and forget, and a container gives up its children when it is
 * destroyed.
 */
#include "gui/c_view.h"

#include <algorithm>

#include "gui/c_bitmap.h"
#include "gui/c_draw_context.h"
#include "gui/c_frame.h"

namespace vorna {

CView::CView(const CRect& size_) : size(size_), mouseableArea(size_) {}

CView::~CView() {
  if (background_) background_->forget();
}

void CView::draw(CDrawContext* context) {
  if (background_) background_->draw(context, size);
  setDirty(false);
}

void CView::redraw() {
  if (frame_ && isAttached()) frame_->drawRect(nullptr, getFrameRect());
}

void CView::setViewSize(const CRect& rect, bool invalidate) {
  size = rect;
  // A mouse area set apart from the size is lost here, so it has to be set again after a resize.
  mouseableArea = rect;
  if (invalidate) setDirty(true);
}

void CView::setBackground(CBitmap* background) {
  if (background == background_) return;
  if (background) background->remember();
  if (background_) background_->forget();
  background_ = background;
  setDirty(true);
}

CPoint CView::getParentOrigin() const {
  CPoint origin;
  // Adds up the corners of the containers above: a parent at (10, 20) inside one at (100, 50) in
  // the frame gives (110, 70).
  for (const CViewContainer* p = parent_; p; p = p->getParentView()) {
    if (p == static_cast<const CView*>(frame_)) break;  // the frame's own coordinates are the window's
    origin.offset(p->getViewSize().left, p->getViewSize().top);
  }
  return origin;
}

CRect CView::getFrameRect() const {
  CRect r = size;
  const CPoint o = getParentOrigin();
  return r.offset(o.x, o.y);
}

bool CView::isAttached() const {
  if (!frame_) return false;
  if (this == static_cast<const CView*>(frame_)) return true;
  // A frame pointer alone is not enough, since a container can get one in its constructor before
  // it is added anywhere. The chain of parents has to reach the frame.
  for (const CView* v = this; v; v = v->getParentView()) {
    if (v->getParentView() == static_cast<const CView*>(frame_)) return true;
  }
  return false;
}

// --- container

CViewContainer::CViewContainer(const CRect& size_, CFrame* frame, CBitmap* background) : CView(size_) {
  setFrame(frame);
  if (background) setBackground(background);
}

CViewContainer::~CViewContainer() { removeAll(true); }

bool CViewContainer::addView(CView* view) {
  // Null, the container itself and a view already in it are refused. No remember is called here,
  // while removeView can forget: the caller's reference passes to the container.
  if (!view || view == this || isChild(view)) return false;
  children_.push_back(view);
  view->setParentView(this);
  view->setFrame(getFrame());
  view->setDirty(true);
  return true;
}

bool CViewContainer::removeView(CView* view, bool withForget) {
  auto it = std::find(children_.begin(), children_.end(), view);
  if (it == children_.end()) return false;
  children_.erase(it);
  view->setParentView(nullptr);
  // The frame is told while the view still exists; forget comes last because it may delete the
  // view.
  if (CFrame* f = getFrame()) f->viewRemoved(view);
  setDirty(true);
  if (withForget) view->forget();
  return true;
}

void CViewContainer::removeAll(bool withForget) {
  while (!children_.empty()) removeView(children_.back(), withForget);
}

bool CViewContainer::isChild(const CView* view) const {
  return std::find(children_.begin(), children_.end(), view) != children_.end();
}

CView* CViewContainer::getView(int index) const {
  return index >= 0 && index < int(children_.size()) ? children_[size_t(index)] : nullptr;
}

CView* CViewContainer::getViewAt(const CPoint& where) const {
  // Later children are drawn over earlier ones, so the search runs backwards to find the topmost.
  // A view with its mouse disabled lets the press through to those below.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    CView* v = *it;
    if (v->getMouseEnabled() && v->hitTest(where)) return v;
  }
  return nullptr;
}

void CViewContainer::setBackgroundColor(const CColor& color) {
  backgroundColor_ = color;
  hasBackgroundColor_ = true;
  setDirty(true);
}

void CViewContainer::setFrame(CFrame* frame) {
  CView::setFrame(frame);
  for (CView* v : children_) v->setFrame(frame);
}

void CViewContainer::draw(CDrawContext* context) { drawRect(context, size); }

void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& area) {
  if (CBitmap* bitmap = getBackground()) {
    if (hasBackgroundColor_) {
      context->setFillColor(backgroundColor_);
      context->fillRect(area);
    }
    // The offset keeps the bitmap fixed to the container's corner in a partial repaint: with
    // size.left 10 and area.left 30, it is drawn from its column 20.
    bitmap->draw(context, area, CPoint(area.left - size.left, area.top - size.top));
  } else if (hasBackgroundColor_) {
    context->setFillColor(backgroundColor_);
    context->fillRect(area);
  }
}

void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
  CRect area = updateRect;
  area.bound(size);
  if (area.isEmpty() || !context) return;
  const CRect savedClip = context->getClipRect();
  CRect clip = area;
  clip.offset(context->getOffset().x, context->getOffset().y).bound(savedClip);
  if (!clip.isEmpty()) {
    context->setSurfaceClipRect(clip);
    drawBackgroundRect(context, area);
    CRect local = area;
    local.offset(-size.left, -size.top);
    const CPoint savedOffset = context->getOffset();
    // With size at (10, 20) and an offset of (100, 50), the area corner (30, 40) becomes local
    // (20, 20) under offset (110, 70). Both mean surface point (130, 90).
    context->setOffset(CPoint(savedOffset.x + size.left, savedOffset.y + size.top));
    drawChildren(context, local, nullptr);
    context->setOffset(savedOffset);
  }
  context->setSurfaceClipRect(savedClip);
  setDirty(false);
}

void CViewContainer::drawChildren(CDrawContext* context, const CRect& local, const CView* skip) {
  const CRect containerClip = context->getClipRect();
  // A copy: drawing may not change the tree, but a view may still drop out of it.
  const std::vector<CView*> children = children_;
  for (CView* v : children) {
    if (v == skip || !v->getViewSize().intersects(local)) continue;
    CRect part = v->getViewSize();
    part.bound(local);
    // The clip is the child's rectangle cut to the update area and to the container's clip, so a
    // child cannot paint over its neighbours.
    CRect clip = part;
    clip.offset(context->getOffset().x, context->getOffset().y).bound(containerClip);
    if (clip.isEmpty()) continue;
    context->setSurfaceClipRect(clip);
    v->drawRect(context, part);
    v->setDirty(false);
  }
  context->setSurfaceClipRect(containerClip);
}

void CViewContainer::mouse(CDrawContext* context, CPoint& where, long buttons) {
  // The child gets this copy, so a change it makes to the point does not reach the caller's where.
  CPoint local(where.x - size.left, where.y - size.top);
  CView* child = getViewAt(local);
  if (!child) return;
  child->remember();  // the view may leave the tree while it handles the press
  const CPoint savedOffset = context->getOffset();
  context->setOffset(CPoint(savedOffset.x + size.left, savedOffset.y + size.top));
  child->mouse(context, local, buttons);
  context->setOffset(savedOffset);
  child->forget();
}

bool CViewContainer::onWheel(CDrawContext* context, const CPoint& where, float distance) {
  CPoint local(where.x - size.left, where.y - size.top);
  CView* child = getViewAt(local);
  if (!child) return false;
  child->remember();
  const CPoint savedOffset = context->getOffset();
  context->setOffset(CPoint(savedOffset.x + size.left, savedOffset.y + size.top));
  const bool used = child->onWheel(context, local, distance);
  context->setOffset(savedOffset);
  child->forget();
  return used;
}

void CViewContainer::collectDirty(std::vector<CRect>& areas, std::vector<CView*>& views,
                                  const CPoint& origin) {
  for (CView* v : children_) {
    // A dirty view is listed with its whole rectangle and not searched further, as drawing a
    // container draws its children too. A clean container is searched, with origin moved on by its
    // corner. The flags are left set here.
    if (v->isDirty()) {
      CRect r = v->getViewSize();
      areas.push_back(r.offset(origin.x, origin.y));
      views.push_back(v);
    } else if (v->isContainer()) {
      CViewContainer* c = static_cast<CViewContainer*>(v);
      c->collectDirty(areas, views,
                      CPoint(origin.x + c->getViewSize().left, origin.y + c->getViewSize().top));
    }
  }
}

}  // namespace vorna
