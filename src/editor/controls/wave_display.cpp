/*
 * Keeps one level per pixel column and joins the levels as a line over the grid. The column count
 * is fixed by the width at construction, and setPoints rewrites every column, so no old level
 * survives a refill. The control's value is separate from the levels: a click flips it and reports
 * it, and drawing takes only the line colour from it.
 */
#include "editor/controls/wave_display.h"

#include <algorithm>

#include "editor/color_table.h"
#include "gui/c_draw_context.h"

namespace vorna {

WaveDisplay::WaveDisplay(const CRect& size, CControlListener* listener, long tag, EditorContext& editor)
    : GraphControl(size, listener, tag, editor),
      points_(static_cast<size_t>(std::max(size.width(), 0)), 0.0f) {
  setMargins(0, 0, 0);
  setGridLines(3, 3);
}

void WaveDisplay::setPoints(const float* values, int n) {
  // Null values count as none taken, which is how clear() zeroes every column.
  const int taken = values ? std::clamp(n, 0, pointCount()) : 0;
  std::copy(values, values + taken, points_.begin());
  std::fill(points_.begin() + taken, points_.end(), 0.0f);
  setDirty(true);
}

void WaveDisplay::clear() { setPoints(nullptr, 0); }

float WaveDisplay::point(int k) const {
  return k >= 0 && k < pointCount() ? points_[static_cast<size_t>(k)] : 0.0f;
}

void WaveDisplay::drawContents(CDrawContext* context) {
  drawGrid(context);
  context->setLineStyle(kLineSolid);
  context->setFrameColor(skinColor(kColorGrid));
  context->drawRect(CRect(0, 0, size.width() - 1, size.height() - 1));
  const int n = pointCount();
  if (n > 0) {
    std::vector<CPoint> line;
    line.reserve(static_cast<size_t>(n));
    // With n = 100, column 25 lies at time 0.25 and the last column at 0.99.
    const float inverse = 1.0f / static_cast<float>(n);
    for (int k = 0; k < n; ++k)
      line.emplace_back(timeToX(static_cast<float>(k) * inverse), levelToY(points_[static_cast<size_t>(k)]));
    context->setFrameColor(skinColor(getValue() == 1.0f ? kColorWaveOn : kColorWaveMuted));
    context->polyLine(line.data(), n);
  }
  if (valueTipShown()) drawValueTip(context);
}

void WaveDisplay::mouse(CDrawContext* context, CPoint& where, long buttons) {
  // The buttons must equal kLButton exactly, so a click with any further flag set is ignored.
  if (!getMouseEnabled() || buttons != kLButton) return;
  setValue(getValue() == 0.0f ? 1.0f : 0.0f);
  redrawNow(context);
  valueChanged(context);
}

}  // namespace vorna
