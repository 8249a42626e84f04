// X errors on the kit's own display connections must not end the host. While
// a connection is watched, its errors are counted instead; errors of other
// connections (the host's) still reach the handler that was there before.
#pragma once

#include <X11/Xlib.h>

namespace vorna {

void watchX11Errors(Display* display);
void unwatchX11Errors(Display* display);

// Errors so far on a watched connection, and the code of the last one.
struct X11ErrorState {
  int count = 0;
  int lastCode = 0;
};
X11ErrorState x11Errors(Display* display);

// Whether requests sent from construction on caused an error (waits for the server).
class X11ErrorCheck {
 public:
  explicit X11ErrorCheck(Display* display) : display_(display), start_(x11Errors(display).count) {}
  bool failed() {
    XSync(display_, False);
    return x11Errors(display_).count != start_;
  }
  int lastCode() const { return x11Errors(display_).lastCode; }

 private:
  Display* display_;
  int start_;
};

}  // namespace vorna
