// Base of the plug-in's editor: the host's editor calls reach the kit here.
#pragma once

#include "gui/gui_types.h"
#include "vst/audio_effect.h"

namespace vorna {

class CFrame;

// A derived editor sets rect, makes frame in open and deletes it in close.
class AEffGUIEditor : public vst::AEffEditor {
 public:
  explicit AEffGUIEditor(vst::AudioEffect* effect);
  ~AEffGUIEditor() override;

  // Hands out rect; always succeeds.
  bool getRect(vst::ERect** rect) override;
  // Remembers the host's parent window; a derived editor then makes its frame.
  bool open(void* parentWindow) override;
  void close() override;
  // Reads the window's input and repaints dirty views; does nothing without a frame.
  void idle() override;
  // Open while a frame exists (a headless frame has no parent window).
  bool isOpen() const override;

  virtual void update() {}
  // Asks for a repaint of the dirty views at the next idle.
  virtual void postUpdate() { updateFlag_ = true; }
  // Keys from the host go to the frame's focus view; 1 when used, -1 when not.
  virtual long onKeyDown(KeyCode& key);
  virtual long onKeyUp(KeyCode& key);
  virtual long setKnobMode(int mode);
  // A wheel step from the host, at the mouse's current place.
  virtual bool onWheel(float distance);
  // The plug-in's change of a parameter; the editor shows it.
  virtual void setParameter(long index, float value) {}
  // Tell the host that the user starts or ends a drag of a parameter.
  virtual void beginEdit(long index);
  virtual void endEdit(long index);

  CFrame* getFrame() const { return frame; }
  static int getKnobMode() { return knobMode_; }

 protected:
  vst::ERect rect{};
  CFrame* frame = nullptr;
  vst::AudioEffect* effect;
  bool updateFlag_ = false;

 private:
  static int knobMode_;
};

}  // namespace vorna
