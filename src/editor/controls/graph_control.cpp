#include "editor/controls/graph_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/color_table.h"
#include "editor/controls/editor_context.h"
#include "gui/c_draw_context.h"

namespace vorna {

int truncatePixel(float x) {
  if (!(x > -1.0e6f)) return std::isnan(x) ? 0 : -1000000;
  if (x > 1.0e6f) return 1000000;
  return static_cast<int>(x);
}

GraphControl::GraphControl(const CRect& size, CControlListener* listener, long tag, EditorContext& editor)
    : BufferedControl(size, listener, tag), editor_(editor) {
  layout();
}

void GraphControl::setMargins(int mx, int mt, int mb) {
  mx_ = mx;
  mt_ = mt;
  mb_ = mb;
  layout();
  setDirty(true);
}

void GraphControl::setBottomMargin(int mb) {
  mb_ = mb;
  layout();
  setDirty(true);
}

void GraphControl::setGridLines(int vertical, int horizontal) {
  gridV_ = std::max(vertical, 2);
  gridH_ = std::max(horizontal, 2);
  gridStepV_ = 1.0f / static_cast<float>(gridV_ - 1);
  gridStepH_ = 1.0f / static_cast<float>(gridH_ - 1);
  setDirty(true);
}

void GraphControl::setLinkedSwitch(CControl* control) {
  linkedSwitch_ = control;
  setDirty(true);
}

void GraphControl::setDirty(bool state) {
  BufferedControl::setDirty(state);
  if (state && linkedSwitch_) {
    linkedSwitch_->setValue(linkedFlag() != 0 ? 1.0f : 0.0f);
    linkedSwitch_->setDirty(true);
  }
}

void GraphControl::layout() {
  plotW_ = size.width() - 2 * mx_;
  plotH_ = size.height() - mt_ - mb_;
  // A plot squeezed to nothing maps everything onto its edge instead of dividing by zero.
  invW_ = plotW_ > 0 ? 1.0f / static_cast<float>(plotW_) : 0.0f;
  invH_ = plotH_ > 0 ? 1.0f / static_cast<float>(plotH_) : 0.0f;
  layoutDone();
}

int GraphControl::levelToY(float level) const {
  return truncatePixel(static_cast<float>(mt_) + (1.0f - level) * static_cast<float>(plotH_));
}

int GraphControl::timeToX(float time) const {
  return truncatePixel(static_cast<float>(mx_) + time * static_cast<float>(plotW_));
}

float GraphControl::yToLevel(int y) const { return 1.0f - static_cast<float>(y - mt_) * invH_; }

float GraphControl::xToTime(int x) const { return static_cast<float>(x - mx_) * invW_; }

void GraphControl::showValueTip(float value) {
  tipShown_ = true;
  tipValue_ = value;
}

void GraphControl::hideValueTip() { tipShown_ = false; }

void GraphControl::setTipAnchor(const CRect* rect) { tipAnchor_ = rect; }

void GraphControl::setTipOffset(int ox, int oy) {
  tipOx_ = ox;
  tipOy_ = oy;
}

void GraphControl::followWithTip(const CPoint& mouse, float value, float threshold) {
  setTipOffset(mouse.x < 51 ? 6 : -2, value > threshold ? 4 : -2);
}

void GraphControl::formatTip(float value, char (&text)[32]) {
  std::snprintf(text, sizeof text, "%03.2f", static_cast<double>(value * 100.0f));
}

void GraphControl::drawGrid(CDrawContext* context) {
  context->setFrameColor(skinColor(kColorGrid));
  context->setLineStyle(kLineSolid);
  const int x0 = timeToX(0.0f);
  const int x1 = timeToX(1.0f);
  const int y0 = levelToY(0.0f);
  const int y1 = levelToY(1.0f);
  for (int i = 0; i < gridH_; ++i) {
    const int y = levelToY(static_cast<float>(i) * gridStepH_);
    context->drawLine(CPoint(x0, y), CPoint(x1, y));
  }
  for (int i = 0; i < gridV_; ++i) {
    const int x = timeToX(static_cast<float>(i) * gridStepV_);
    context->drawLine(CPoint(x, y0), CPoint(x, y1));
  }
}

void GraphControl::drawValueTip(CDrawContext* context) {
  char text[32];
  formatTip(tipValue_, text);
  context->setFont(kNormalFontSmaller);
  const int w = context->getStringWidth(text) + 4;
  const int h = 12;
  CRect box;
  if (!tipAnchor_) {
    const int right = size.width() - mx_;
    box = CRect(right - w, 2, right, 2 + h);
  } else {
    const int x = tipAnchor_->left + tipOx_;
    const int y = tipAnchor_->top + tipOy_;
    box.left = tipOx_ >= 1 ? x : x - w;
    box.top = tipOy_ >= 1 ? y : y - h;
    box.right = box.left + w;
    box.bottom = box.top + h;
    // Turn it round for the next drawing when it leaves the plot at the top or left.
    if (box.top < mt_ - 4)
      tipOy_ = -tipOy_;
    else if (box.left < mx_)
      tipOx_ = -tipOx_;
  }
  tipBox_ = box;
  context->setFillColor(skinColor(kColorTipBack));
  context->fillRect(box);
  context->setFontColor(skinColor(kColorTipText));
  context->drawString(text, box, false, kCenterText);
}

void GraphControl::drawContents(CDrawContext* context) {
  drawGrid(context);
  if (tipShown_) drawValueTip(context);
}

bool GraphControl::trackMouse(CDrawContext* context, CPoint& where, long& buttons, bool exactlyLeft) {
  auto held = [exactlyLeft](long b) { return exactlyLeft ? b == kLButton : (b & kLButton) != 0; };
  if (!held(context->getMouseButtons())) return false;
  CPoint at;
  context->getMouseLocation(at);
  buttons = context->getMouseButtons();
  if (!held(buttons)) return false;
  where = toLocal(at);
  return true;
}

void GraphControl::redrawNow(CDrawContext* context) {
  setDirty(true);
  if (getFrame()) draw(context);
}

}  // namespace vorna
