#include "editor/controls/buffered_control.h"

#include <new>

#include "gui/c_bitmap.h"
#include "gui/c_draw_context.h"
#include "gui/c_frame.h"

namespace vorna {

void BufferedControl::draw(CDrawContext* context) {
  auto* offscreen =
      new (std::nothrow) COffscreenContext(getFrame(), size.width(), size.height(), kBlackCColor);
  if (!offscreen) return;
  if (offscreen->isValid()) {
    prepare(context, offscreen);
    drawContents(offscreen);
    blit(context, offscreen);
  }
  delete offscreen;
}

void BufferedControl::drawBackground(CDrawContext* offscreen) {
  const CView* owner = getParentView();
  if (!owner) owner = getFrame();
  CBitmap* background = owner ? owner->getBackground() : nullptr;
  if (!background) return;
  // The control's rectangle is in its parent's coordinates, as is the parent's bitmap.
  background->draw(offscreen, CRect(0, 0, size.width(), size.height()), CPoint(size.left, size.top));
}

void BufferedControl::blit(CDrawContext* context, COffscreenContext* offscreen) {
  offscreen->copyFrom(context, size);
  setDirty(false);
}

}  // namespace vorna
