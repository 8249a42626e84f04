// CurveEditor: edits the points, levels and segment curves of one of several
// curve objects of the edited program (Envelope or LoopEnvelope), chosen with
// a selector box when there is more than one.
#pragma once

#include <vector>

#include "editor/controls/graph_control.h"

namespace vorna {

class CBitmap;
class Envelope;
class EnvelopeSegment;

class CurveEditor : public GraphControl {
 public:
  // curveObjects: object indices of the curves, the first one current.
  CurveEditor(const CRect& size, CControlListener* listener, long tag, EditorContext& editor,
              std::vector<int> curveObjects);
  ~CurveEditor() override;

  // A bitmap under the plot (the keyboard strip), drawn at its own size with its
  // left edge at the margin and its bottom 4 pixels above the control's; null: none.
  void setStrip(CBitmap* strip);
  // Makes curve index current and marks dirty; false (nothing changes) outside 0 to count - 1.
  bool selectCurve(int index);
  int currentCurve() const { return current_; }
  int curveCount() const { return static_cast<int>(curves_.size()); }
  int curveObject(int index) const { return curves_[static_cast<size_t>(index)]; }
  float zoom() const { return zoom_; }
  // Points dragged in time land on multiples of this (0: free).
  float snapUnit() const { return snap_; }

  // The current curve as shown (the editor's copy of the program), resolved at each call.
  const Envelope& curve() const;
  // The current curve of the edited program, to change under the instance lock; takeShown then
  // copies it into what the editor shows, still under the lock.
  Envelope& editedCurve() const;
  void takeShown() const;

  int timeToX(float time) const override;
  float xToTime(int x) const override;

  // Handles of the current curve as drawn: point i (0 to the segment count) and
  // the curve handle of segment i. updateHandles places them for the curve as it is.
  void updateHandles();
  const CRect& pointHandle(int i) const { return pointHandles_[static_cast<size_t>(i)]; }
  const CRect& curveHandle(int i) const { return curveHandles_[static_cast<size_t>(i)]; }
  const CRect& selectorBox() const { return selectorBox_; }
  // Hit tests on the handles as placed last (control coordinates); -1: none.
  int pointAt(const CPoint& where) const;
  int segmentAt(const CPoint& where) const;
  // The first point whose handle spans x, whatever the y.
  int pointAtX(int x) const;

  // Rules (points 0 to the segment count; inner points are neither the first nor the last).
  virtual bool canMoveTime(int point) const;
  virtual bool canMoveLevel(int point) const;
  virtual bool canRemove(int point) const;

  void mouse(CDrawContext* context, CPoint& where, long buttons) override;

 protected:
  // The handlers, with the press in control coordinates.
  virtual void leftOnPoint(CDrawContext* context, int point, const CPoint& where);
  virtual void rightOnPoint(CDrawContext* context, int point, const CPoint& where);
  virtual void leftOnSegment(CDrawContext* context, int segment, const CPoint& where);
  virtual void rightOnSegment(CDrawContext* context, int segment, const CPoint& where) {}
  virtual void leftOnEmpty(CDrawContext* context, const CPoint& where);
  virtual void rightOnEmpty(CDrawContext* context, const CPoint& where);

  // The press as the curve editor handles it: selector, then the handlers by hit.
  void handleCurveMouse(CDrawContext* context, const CPoint& where, long buttons);
  // Grid, segments with their handles, selector name, strip.
  void drawCurves(CDrawContext* context);
  void drawContents(CDrawContext* context) override;
  int linkedFlag() const override;
  void setSnapUnit(float unit);
  // Adds a point at where when its level lies within the plot; answers whether the curve took it.
  bool addPointAt(CDrawContext* context, const CPoint& where);
  // Tells the listener.
  void report(CDrawContext* context) { valueChanged(context); }

  // Time and level of point i of env (0 to its segment count).
  static float pointTime(const Envelope& env, int i);
  static float pointLevel(const Envelope& env, int i);
  // Level of a segment at fraction x (0 to 1) of its duration, along its curve.
  static float segmentLevelAt(const EnvelopeSegment& segment, float x);
  // The segment's curve as a polyline through (time, level) mapped to pixels,
  // two halves of steps of about two pixels each; dotted or solid as the context is set.
  void drawSegment(CDrawContext* context, const EnvelopeSegment& segment);

  // Segments the handle arrays hold (the largest capacity of the curves).
  int handleCapacity() const { return static_cast<int>(curveHandles_.size()); }

  float zoom_ = 1.0f;
  float invZoom_ = 1.0f;

 private:
  void dragPoint(CDrawContext* context, int point, const CPoint& where);
  void dragCurve(CDrawContext* context, int segment, const CPoint& where);
  void openSelectorMenu(CDrawContext* context);

  std::vector<int> curves_;
  int current_ = 0;
  float snap_ = 0.0f;
  float invSnap_ = 0.0f;
  std::vector<CRect> pointHandles_;
  std::vector<CRect> curveHandles_;
  int handleCount_ = 0;  // segments placed by updateHandles
  CRect selectorBox_;
  CBitmap* strip_ = nullptr;
};

}  // namespace vorna
