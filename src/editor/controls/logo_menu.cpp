#include "editor/controls/logo_menu.h"

#include <memory>

#include "gui/c_draw_context.h"
#include "gui/c_frame.h"

namespace vorna {

LogoMenu::LogoMenu(const CRect& size, CControlListener* listener, long tag)
    : COptionMenu(size, listener, tag) {
  setTriggerButtons(kLButton | kRButton);
}

void LogoMenu::mouse(CDrawContext* context, CPoint& where, long buttons) {
  CFrame* frame = getFrame();
  if (!frame || !getMouseEnabled() || !(buttons & getTriggerButtons())) return;
  const CRect r = getFrameRect();
  if (!popup(frame, CPoint(r.left, r.bottom), r.width())) return;
  setCurrent(getLastResult());
  setValue(float(getLastResult()));
  std::unique_ptr<CDrawContext> own;
  if (!context) {
    own = frame->createDrawContext();
    context = own.get();
  }
  valueChanged(context);
}

}  // namespace vorna
