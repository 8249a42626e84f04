#include "gui/aeff_gui_editor.h"

#include "gui/c_frame.h"

namespace vorna {

int AEffGUIEditor::knobMode_ = 0;

AEffGUIEditor::AEffGUIEditor(vst::AudioEffect* effect_) : vst::AEffEditor(effect_), effect(effect_) {}

AEffGUIEditor::~AEffGUIEditor() = default;

bool AEffGUIEditor::getRect(vst::ERect** r) {
  *r = &rect;
  return true;
}

bool AEffGUIEditor::open(void* parentWindow) {
  vst::AEffEditor::open(parentWindow);
  return true;
}

void AEffGUIEditor::close() { vst::AEffEditor::close(); }

bool AEffGUIEditor::isOpen() const { return frame != nullptr || vst::AEffEditor::isOpen(); }

void AEffGUIEditor::idle() {
  if (!frame) return;
  updateFlag_ = false;
  frame->idle();
}

long AEffGUIEditor::onKeyDown(KeyCode& key) { return frame ? frame->onKeyDown(key) : -1; }

long AEffGUIEditor::onKeyUp(KeyCode& key) { return frame ? frame->onKeyUp(key) : -1; }

long AEffGUIEditor::setKnobMode(int mode) {
  knobMode_ = mode;
  return 1;
}

bool AEffGUIEditor::onWheel(float distance) {
  if (!frame) return false;
  CPoint where;
  const long buttons = frame->getCurrentMouseButtons();
  if (frame->isHeadless()) return false;  // a headless frame takes its wheel steps from the script
  frame->getCurrentMouseLocation(where);
  return frame->onWheel(where, distance, buttons & ~kMouseButtonMask);
}

void AEffGUIEditor::beginEdit(long index) {
  if (effect) effect->callHost(vst::audioMasterBeginEdit, int32_t(index));
}

void AEffGUIEditor::endEdit(long index) {
  if (effect) effect->callHost(vst::audioMasterEndEdit, int32_t(index));
}

}  // namespace vorna
