// The input of a headless frame: a script of mouse states, wheel steps and
// keys, played in order when the frame idles.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "gui/gui_types.h"
#include "gui/platform_window.h"

namespace vorna {

// How the script plays: the frame's idle takes the items in order. A mouse state
// whose buttons go down from none is a press and reaches the view under it.
// While a view handles a press it polls the mouse: each read of the mouse
// location takes the next mouse state of the script, and once the next item is
// not a mouse state (or there is none) the buttons read as released. Wheel steps
// and keys reach the views when the idle takes them. (A loop that reads only the
// buttons, never the location, sees them released after a thousand reads, so
// that it cannot hang a test.)
class ScriptedInput {
 public:
  struct Item {
    enum Kind { kMouse, kWheel, kKey } kind = kMouse;
    CPoint where;
    long buttons = 0;  // buttons and modifiers; modifiers only for wheel items
    float distance = 0;
    KeyCode key;
  };

  // The mouse at (x, y) with these buttons and modifiers held (0: none).
  ScriptedInput& move(int x, int y, long buttons = 0);
  // Press and release at one place.
  ScriptedInput& click(int x, int y, long buttons = kLButton);
  // Press at from, move in steps to to with the buttons held, release there.
  ScriptedInput& drag(const CPoint& from, const CPoint& to, int steps = 4, long buttons = kLButton);
  ScriptedInput& wheel(int x, int y, float distance, long modifiers = 0);
  ScriptedInput& key(const KeyCode& key);
  ScriptedInput& virtualKey(uint8_t virt, uint8_t modifier = 0);
  // Each character of text as a key.
  ScriptedInput& type(const std::string& text);

  size_t pending() const { return items_.size(); }
  void clear() { items_.clear(); }

  // Used by the headless window.
  bool empty() const { return items_.empty(); }
  const Item& front() const { return items_.front(); }
  Item take();

 private:
  std::deque<Item> items_;
};

// A window without a screen: the frame's image is the result, input comes from the script.
class HeadlessWindow : public PlatformWindow {
 public:
  bool isValid() const override { return true; }
  void processEvents(CFrame& frame) override;
  void idleInLoop(CFrame& frame) override {}
  void present(KitImage* image, const CRect& area) override {}
  long mouseButtons() override;
  CPoint mouseLocation() override;
  bool inputEnded() const override {
    return script_.empty() || script_.front().kind != ScriptedInput::Item::kMouse;
  }
  void* systemWindow() const override { return nullptr; }
  void* outerWindow() const override { return nullptr; }

  ScriptedInput& script() { return script_; }

 private:
  ScriptedInput script_;
  CPoint where_;
  long buttons_ = 0;
  int buttonReadsInARow_ = 0;  // button reads since the last location read
};

}  // namespace vorna
