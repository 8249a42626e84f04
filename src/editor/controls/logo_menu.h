// The product logo: a click on it pops up the window's zoom menu.
#pragma once

#include "gui/c_option_menu.h"

namespace vorna {

// Draws nothing of its own (the logo is part of the window background). A
// left or right click pops up its entries below the logo; a choice becomes
// current, the value becomes its index and the listener is told.
class LogoMenu : public COptionMenu {
 public:
  LogoMenu(const CRect& size, CControlListener* listener, long tag);

  void draw(CDrawContext* context) override { setDirty(false); }
  void mouse(CDrawContext* context, CPoint& where, long buttons) override;
};

}  // namespace vorna
