#include "editor/control_registry.h"

#include "platform/debug_log.h"

namespace vorna {

void ControlRegistry::add(CControl* control, long tag) {
  if (tag < 0 || tag >= tag::kCount) {
    debugLog("*** invalid tag: %d / %d\n", int(tag), int(tag::kCount));
    return;
  }
  if (controls_[size_t(tag)]) debugLog("controls collision: %d\n", int(tag));
  controls_[size_t(tag)] = control;
}

CControl* ControlRegistry::at(long tag) const {
  return tag >= 0 && tag < tag::kCount ? controls_[size_t(tag)] : nullptr;
}

}  // namespace vorna
