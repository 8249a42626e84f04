// GraphControl: the base of the editor's graphs. A plot area inside margins, a
// grid, a value tip shown while dragging, and the mappings between times and
// levels and pixel positions (control coordinates: 0, 0 at the top left).
#pragma once

#include "editor/controls/buffered_control.h"

namespace vorna {

class EditorContext;

class GraphControl : public BufferedControl {
 public:
  GraphControl(const CRect& size, CControlListener* listener, long tag, EditorContext& editor);

  // Horizontal margin (both sides), top and bottom margins in pixels; each runs
  // layout and marks the control dirty.
  void setMargins(int mx, int mt, int mb);
  void setBottomMargin(int mb);
  // Vertical and horizontal grid line counts (at least 2 each); marks dirty.
  void setGridLines(int vertical, int horizontal);
  int marginX() const { return mx_; }
  int marginTop() const { return mt_; }
  int marginBottom() const { return mb_; }
  int plotWidth() const { return plotW_; }
  int plotHeight() const { return plotH_; }

  // A switch that mirrors a flag of what the graph shows: whenever the graph
  // is marked dirty, the switch takes 1 when the flag is set, 0 otherwise, and
  // is marked dirty too. Null removes it.
  void setLinkedSwitch(CControl* control);
  CControl* linkedSwitch() const { return linkedSwitch_; }
  void setDirty(bool state = true) override;

  virtual void drawGrid(CDrawContext* context);
  // The value × 100 as "%03.2f" on a small filled box, placed by the anchor.
  virtual void drawValueTip(CDrawContext* context);
  // W and H (and their reciprocals) from the control size and the margins.
  virtual void layout();
  virtual void showValueTip(float value);
  virtual void hideValueTip();
  // The rectangle the tip hangs on (a handle the graph keeps), or null for the
  // top right of the plot. The rectangle is read at each drawing.
  virtual void setTipAnchor(const CRect* rect);
  virtual void setTipOffset(int ox, int oy);

  // Pixel results are truncated toward zero.
  virtual int levelToY(float level) const;
  virtual int timeToX(float time) const;
  virtual float yToLevel(int y) const;
  virtual float xToTime(int x) const;

  bool valueTipShown() const { return tipShown_; }
  float valueTipValue() const { return tipValue_; }
  const CRect* tipAnchor() const { return tipAnchor_; }
  int tipOffsetX() const { return tipOx_; }
  int tipOffsetY() const { return tipOy_; }
  // Where the tip box stood when it was last drawn (control coordinates).
  const CRect& lastTipBox() const { return tipBox_; }

 protected:
  // Runs at the end of layout.
  virtual void layoutDone() {}
  // The flag the linked switch mirrors.
  virtual int linkedFlag() const { return 0; }
  // Grid and value tip.
  void drawContents(CDrawContext* context) override;

  // One step of a drag loop: false once the buttons are no longer held as asked
  // (exactly the left button, or the left button with anything else). where
  // gets the mouse in control coordinates, buttons what is held. Reads the
  // buttons before the location, so a finished gesture takes no further input.
  bool trackMouse(CDrawContext* context, CPoint& where, long& buttons, bool exactlyLeft);
  CPoint toLocal(const CPoint& where) const { return CPoint(where.x - size.left, where.y - size.top); }
  // Marks dirty (so the linked switch follows) and draws now.
  void redrawNow(CDrawContext* context);
  // The drags' tip offset: right of the anchor near the control's left edge,
  // below it when the value is above threshold.
  void followWithTip(const CPoint& mouse, float value, float threshold);
  // The tip's text.
  static void formatTip(float value, char (&text)[32]);

  EditorContext& editor_;
  int mx_ = 5;
  int mt_ = 15;
  int mb_ = 5;
  int gridV_ = 5;
  int gridH_ = 5;
  float gridStepV_ = 0.25f;
  float gridStepH_ = 0.25f;
  int plotW_ = 0;
  int plotH_ = 0;
  float invW_ = 0.0f;
  float invH_ = 0.0f;

 private:
  bool tipShown_ = false;
  float tipValue_ = 0.0f;
  const CRect* tipAnchor_ = nullptr;
  int tipOx_ = -2;
  int tipOy_ = -2;
  CRect tipBox_;
  CControl* linkedSwitch_ = nullptr;
};

// Float pixel position to int, truncated toward zero and kept far from the
// limits of int.
int truncatePixel(float x);

}  // namespace vorna
