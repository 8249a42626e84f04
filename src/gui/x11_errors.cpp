// Cairo and X11 only.
#ifndef _WIN32

#include "gui/x11_errors.h"

#include <algorithm>
#include <map>

namespace vorna {

namespace {

// Only touched on the user-interface thread, like the windows themselves.
std::map<Display*, X11ErrorState> gWatched;
XErrorHandler gPrevious = nullptr;

int chainedHandler(Display* display, XErrorEvent* error) {
  auto it = gWatched.find(display);
  if (it != gWatched.end()) {
    ++it->second.count;
    it->second.lastCode = error->error_code;
    return 0;
  }
  return gPrevious ? gPrevious(display, error) : 0;
}

}  // namespace

void watchX11Errors(Display* display) {
  if (!display) return;
  if (gWatched.empty()) gPrevious = XSetErrorHandler(chainedHandler);
  gWatched[display] = X11ErrorState();
}

void unwatchX11Errors(Display* display) {
  if (!gWatched.erase(display) || !gWatched.empty()) return;
  // Put the previous handler back, unless someone installed another one after ours.
  const XErrorHandler current = XSetErrorHandler(gPrevious);
  if (current != chainedHandler) XSetErrorHandler(current);
  gPrevious = nullptr;
}

X11ErrorState x11Errors(Display* display) {
  auto it = gWatched.find(display);
  return it == gWatched.end() ? X11ErrorState() : it->second;
}

}  // namespace vorna

#endif  // !_WIN32
