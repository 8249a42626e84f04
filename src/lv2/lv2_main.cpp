// The LV2 module's entry point: the plug-in's descriptor (the UI's is in lv2_ui_main.cpp).
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <cstring>

#include "lv2/lv2_plugin.h"
#if VORNA_EDITOR
#include "editor/synth_editor.h"
#endif

using vorna::lv2::Lv2Plugin;

namespace {

Lv2Plugin* self(LV2_Handle h) { return static_cast<Lv2Plugin*>(h); }

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
#if VORNA_EDITOR
  // Every instance gets the editor; errors show in a window when there is a display.
  vorna::startEditorModule();
#endif
  return Lv2Plugin::create(rate, features);
}

void connectPort(LV2_Handle h, uint32_t port, void* data) { self(h)->connectPort(port, data); }
void activate(LV2_Handle h) { self(h)->activate(); }
void run(LV2_Handle h, uint32_t frames) { self(h)->run(frames); }
void deactivate(LV2_Handle h) { self(h)->deactivate(); }
void cleanup(LV2_Handle h) { delete self(h); }

LV2_State_Status save(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                      const LV2_Feature* const*) {
  return self(h)->save(store, handle);
}

LV2_State_Status restore(LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
                         const LV2_Feature* const*) {
  return self(h)->restore(retrieve, handle);
}

const void* extensionData(const char* uri) {
  static const LV2_State_Interface state = {save, restore};
  if (std::strcmp(uri, LV2_STATE__interface) == 0) return &state;
  return nullptr;
}

const LV2_Descriptor descriptor = {vorna::lv2::kPluginUri, instantiate, connectPort, activate, run,
                                   deactivate, cleanup, extensionData};

}  // namespace

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? &descriptor : nullptr;
}
