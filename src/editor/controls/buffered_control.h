// The base of the editor's own controls: each draws into an offscreen of its
// own size, over the piece of background behind it, and copies it to the
// window in one piece, so that a control never shows half-drawn.
#pragma once

#include "gui/c_control.h"

namespace vorna {

class COffscreenContext;

class BufferedControl : public CControl {
 public:
  using CControl::CControl;

  // Offscreen, prepare, drawContents, blit; draws nothing without an offscreen.
  void draw(CDrawContext* context) override;

 protected:
  // The kind's own drawing, in control coordinates (0, 0 at the top left).
  virtual void drawContents(CDrawContext* offscreen) {}
  // The parent's background (the frame's without a parent) behind the control.
  virtual void drawBackground(CDrawContext* offscreen);
  virtual void prepare(CDrawContext* context, CDrawContext* offscreen) { drawBackground(offscreen); }
  // Copies the offscreen to the control's rectangle and clears the dirty mark.
  virtual void blit(CDrawContext* context, COffscreenContext* offscreen);
};

}  // namespace vorna
