// The LV2 UI: the instrument's own editor embedded under the host's parent X window. It reaches the
// plug-in through instance access, writes the editor's edits to the parameter ports (with touch
// gestures) so the host records them, asks the host for the editor's size and steps the editor from the
// host's idle call. Host changes reach the editor through the instrument itself; values the instrument
// changes on its own (a program change, a loaded state) are written to the ports, so the host's controls
// follow.
#include <X11/Xlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include "lv2/lv2_plugin.h"

using vorna::EditorLink;
using vorna::lv2::Lv2Plugin;

namespace {

class Lv2Ui : public vorna::lv2::EditSink {
 public:
  Lv2Ui(Lv2Plugin& plugin, EditorLink& editor, LV2UI_Write_Function write, LV2UI_Controller controller,
        const LV2UI_Resize* resize, const LV2UI_Touch* touch)
      : plugin_(plugin), editor_(editor), write_(write), controller_(controller), resize_(resize), touch_(touch) {
    for (float& v : ports_) v = NAN;
  }

  ~Lv2Ui() override {
    plugin_.setEditSink(nullptr);
    if (editor_.isOpen()) editor_.close();
  }

  // Opens the editor under parent; the editor's own window becomes the widget.
  bool open(uintptr_t parent, LV2UI_Widget* widget) {
    plugin_.setEditSink(this);
    if (!editor_.open(reinterpret_cast<void*>(parent))) return false;
    int width = 0, height = 0;
    editor_.getSize(width, height);
    if (resize_) resize_->ui_resize(resize_->handle, width, height);
    *widget = reinterpret_cast<LV2UI_Widget>(childOf(parent));
    return true;
  }

  int idle() {
    editor_.idle();
    // The first idle, and any after the instrument changed values itself: the ports that differ.
    if (plugin_.takeValuesChanged() || first_) {
      first_ = false;
      for (int i = 0; i < vorna::kNumParams; ++i) {
        const float v = plugin_.instrument().getParameter(i);
        if (v != ports_[i]) parameterEdited(i, v);
      }
    }
    return 0;
  }

  // A port's value as the host has it.
  void portEvent(uint32_t port, float value) {
    if (port >= vorna::lv2::kFirstParamPort && port < vorna::lv2::kPortCount)
      ports_[port - vorna::lv2::kFirstParamPort] = value;
  }

  void beginEdit(int index) override {
    if (touch_) touch_->touch(touch_->handle, vorna::lv2::kFirstParamPort + uint32_t(index), true);
  }
  void parameterEdited(int index, float value) override {
    ports_[index] = value;
    write_(controller_, vorna::lv2::kFirstParamPort + uint32_t(index), sizeof(float), 0, &value);
  }
  void endEdit(int index) override {
    if (touch_) touch_->touch(touch_->handle, vorna::lv2::kFirstParamPort + uint32_t(index), false);
  }
  bool requestSize(int width, int height) override {
    return resize_ && resize_->ui_resize(resize_->handle, width, height) == 0;
  }

 private:
  // The window the editor made under parent (the newest child), or the parent when none shows.
  static uintptr_t childOf(uintptr_t parent) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return parent;
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    uintptr_t child = parent;
    if (XQueryTree(display, Window(parent), &root, &up, &children, &count) && count > 0)
      child = uintptr_t(children[count - 1]);
    if (children) XFree(children);
    XCloseDisplay(display);
    return child;
  }

  Lv2Plugin& plugin_;
  EditorLink& editor_;
  LV2UI_Write_Function write_;
  LV2UI_Controller controller_;
  const LV2UI_Resize* resize_;
  const LV2UI_Touch* touch_;
  float ports_[vorna::kNumParams];
  bool first_ = true;
};

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
  if (std::strcmp(pluginUri, vorna::lv2::kPluginUri) != 0) return nullptr;
  Lv2Plugin* plugin = nullptr;
  uintptr_t parent = 0;
  const LV2UI_Resize* resize = nullptr;
  const LV2UI_Touch* touch = nullptr;
  for (int i = 0; features && features[i]; ++i) {
    const char* uri = features[i]->URI;
    if (std::strcmp(uri, LV2_INSTANCE_ACCESS_URI) == 0) plugin = static_cast<Lv2Plugin*>(features[i]->data);
    if (std::strcmp(uri, LV2_UI__parent) == 0) parent = reinterpret_cast<uintptr_t>(features[i]->data);
    if (std::strcmp(uri, LV2_UI__resize) == 0) resize = static_cast<const LV2UI_Resize*>(features[i]->data);
    if (std::strcmp(uri, LV2_UI__touch) == 0) touch = static_cast<const LV2UI_Touch*>(features[i]->data);
  }
  if (!plugin || !parent || !plugin->instrument().editorLink()) return nullptr;
  EditorLink& editor = *plugin->instrument().editorLink();
  // One editor per instance: a second UI on the same instance is refused.
  if (editor.isOpen()) return nullptr;
  auto* ui = new (std::nothrow) Lv2Ui(*plugin, editor, write, controller, resize, touch);
  if (!ui) return nullptr;
  if (!ui->open(parent, widget)) {
    delete ui;
    return nullptr;
  }
  return ui;
}

void cleanup(LV2UI_Handle handle) { delete static_cast<Lv2Ui*>(handle); }

// The instrument tells its editor of every change itself, whichever thread makes it; the UI keeps the
// ports' values to know which to write.
void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  if (format == 0 && size == sizeof(float) && buffer)
    static_cast<Lv2Ui*>(handle)->portEvent(port, *static_cast<const float*>(buffer));
}

int idle(LV2UI_Handle handle) { return static_cast<Lv2Ui*>(handle)->idle(); }

const void* extensionData(const char* uri) {
  static const LV2UI_Idle_Interface idleInterface = {idle};
  if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idleInterface;
  return nullptr;
}

const LV2UI_Descriptor descriptor = {vorna::lv2::kUiUri, instantiate, cleanup, portEvent, extensionData};

}  // namespace

extern "C" __attribute__((visibility("default"))) const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  return index == 0 ? &descriptor : nullptr;
}
