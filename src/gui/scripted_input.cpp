#include "gui/scripted_input.h"

#include "gui/c_frame.h"

namespace vorna {

ScriptedInput& ScriptedInput::move(int x, int y, long buttons) {
  Item item;
  item.kind = Item::kMouse;
  item.where = CPoint(x, y);
  item.buttons = buttons;
  items_.push_back(item);
  return *this;
}

ScriptedInput& ScriptedInput::click(int x, int y, long buttons) { return move(x, y, buttons).move(x, y, 0); }

ScriptedInput& ScriptedInput::drag(const CPoint& from, const CPoint& to, int steps, long buttons) {
  if (steps < 1) steps = 1;
  move(from.x, from.y, buttons);
  for (int i = 1; i <= steps; ++i)
    move(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps, buttons);
  return move(to.x, to.y, 0);
}

ScriptedInput& ScriptedInput::wheel(int x, int y, float distance, long modifiers) {
  Item item;
  item.kind = Item::kWheel;
  item.where = CPoint(x, y);
  item.buttons = modifiers;
  item.distance = distance;
  items_.push_back(item);
  return *this;
}

ScriptedInput& ScriptedInput::key(const KeyCode& k) {
  Item item;
  item.kind = Item::kKey;
  item.key = k;
  items_.push_back(item);
  return *this;
}

ScriptedInput& ScriptedInput::virtualKey(uint8_t virt, uint8_t modifier) {
  KeyCode k;
  k.virt = virt;
  k.modifier = modifier;
  return key(k);
}

ScriptedInput& ScriptedInput::type(const std::string& text) {
  for (unsigned char c : text) {
    KeyCode k;
    k.character = c;
    key(k);
  }
  return *this;
}

ScriptedInput::Item ScriptedInput::take() {
  Item item = items_.front();
  items_.pop_front();
  return item;
}

long HeadlessWindow::mouseButtons() {
  if (++buttonReadsInARow_ > 1000) buttons_ &= ~kMouseButtonMask;
  return buttons_;
}

CPoint HeadlessWindow::mouseLocation() {
  buttonReadsInARow_ = 0;
  if (!inputEnded()) {
    const ScriptedInput::Item item = script_.take();
    where_ = item.where;
    buttons_ = item.buttons;
  } else {
    buttons_ &= ~kMouseButtonMask;  // the gesture is over
  }
  return where_;
}

void HeadlessWindow::processEvents(CFrame& frame) {
  while (!script_.empty()) {
    const ScriptedInput::Item item = script_.take();
    switch (item.kind) {
      case ScriptedInput::Item::kMouse: {
        const bool press = (item.buttons & kMouseButtonMask) && !(buttons_ & kMouseButtonMask);
        where_ = item.where;
        buttons_ = item.buttons;
        buttonReadsInARow_ = 0;
        if (press) frame.onMouseDown(item.where, item.buttons);
        break;
      }
      case ScriptedInput::Item::kWheel:
        where_ = item.where;
        buttons_ = item.buttons & ~kMouseButtonMask;
        frame.onWheel(item.where, item.distance, buttons_);
        break;
      case ScriptedInput::Item::kKey: {
        KeyCode k = item.key;
        frame.onKeyDown(k);
        frame.onKeyUp(k);
        break;
      }
    }
  }
}

}  // namespace vorna
