// A user at the X server: pointer moves, button presses and keys given through
// the XTEST extension on a connection of its own, with real pauses between
// them, so that a window sees them exactly as it sees a person's input (events
// in its queue and the pointer state it polls). Meant to run on a thread of its
// own while the test's main thread idles the editor, as a host's UI thread does.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <string>
#include <thread>

namespace vorna::test {

class XUser {
 public:
  XUser() {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    int event = 0, error = 0, major = 0, minor = 0;
    hasXTest_ = XTestQueryExtension(display_, &event, &error, &major, &minor);
  }
  ~XUser() {
    if (display_) XCloseDisplay(display_);
  }
  XUser(const XUser&) = delete;
  XUser& operator=(const XUser&) = delete;

  // Whether input can be given (a display with XTEST).
  bool ok() const { return display_ && hasXTest_; }
  Display* display() const { return display_; }

  // The pointer to (x, y) of window w.
  void moveTo(Window w, int x, int y) {
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display_, w, DefaultRootWindow(display_), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), rootX, rootY, CurrentTime);
    flush();
  }
  void press(unsigned button = 1) {
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    flush();
  }
  void release(unsigned button = 1) {
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    flush();
  }
  // Press and release at (x, y) of w, the button held for holdMs (0: both at once).
  void click(Window w, int x, int y, int holdMs = 0, unsigned button = 1) {
    moveTo(w, x, y);
    pause(20);
    press(button);
    if (holdMs > 0) pause(holdMs);
    release(button);
  }
  // Press at from, move to to in steps of stepMs each, release there.
  void drag(Window w, int fromX, int fromY, int toX, int toY, int steps = 8, int stepMs = 15) {
    moveTo(w, fromX, fromY);
    pause(20);
    press();
    pause(stepMs);
    for (int i = 1; i <= steps; ++i) {
      moveTo(w, fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
      pause(stepMs);
    }
    pause(stepMs);
    release();
  }
  // A key pressed and let go; shift held for it when asked.
  void key(KeySym sym, bool shift = false) {
    const ::KeyCode code = XKeysymToKeycode(display_, sym);
    const ::KeyCode shiftCode = XKeysymToKeycode(display_, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(display_, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(display_, shiftCode, False, CurrentTime);
    flush();
  }
  // Letters, digits and spaces, a few milliseconds apart.
  void type(const std::string& text) {
    for (char c : text) {
      const bool upper = c >= 'A' && c <= 'Z';
      const KeySym sym = c == ' ' ? XK_space : XStringToKeysym(std::string(1, upper ? char(c - 'A' + 'a') : c).c_str());
      key(sym, upper);
      pause(5);
    }
  }
  static void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

 private:
  void flush() { XSync(display_, False); }

  Display* display_ = nullptr;
  bool hasXTest_ = false;
};

}  // namespace vorna::test
