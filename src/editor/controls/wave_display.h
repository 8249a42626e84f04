// WaveDisplay: one value per pixel column, drawn as a line over a small grid
// and a frame. A left click flips the control's value between 0 and 1 (the
// oscillator pages' mute); the line shows the value in its colour.
#pragma once

#include <vector>

#include "editor/controls/graph_control.h"

namespace vorna {

class WaveDisplay : public GraphControl {
 public:
  WaveDisplay(const CRect& size, CControlListener* listener, long tag, EditorContext& editor);

  // Takes n values (one per column; columns beyond n show 0, values beyond the
  // width are dropped) and marks dirty.
  void setPoints(const float* values, int n);
  // Every column to 0.
  void clear();
  int pointCount() const { return static_cast<int>(points_.size()); }
  // Value of column k (0 outside the columns).
  float point(int k) const;

  void mouse(CDrawContext* context, CPoint& where, long buttons) override;

 protected:
  void drawContents(CDrawContext* context) override;

 private:
  std::vector<float> points_;
};

}  // namespace vorna
