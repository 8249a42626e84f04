// The entry point's work: ask the host's version, make and check the instance.
#include <new>

#include "host/synth_plugin.h"
#include "platform/error_report.h"
#include "vst/plugin_entry.h"

namespace vst {

AEffect* createPluginInstance(audioMasterCallback audioMaster) {
  if (!audioMaster || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
  auto* instance = new (std::nothrow) vorna::SynthPlugin(audioMaster);
  if (!instance) {
    vorna::reportErrorBox("cant alloc vsti", "error");
    return nullptr;
  }
  if (!instance->isInitialised()) {
    vorna::reportErrorBox("cant init vsti", "error");
    delete instance;
    return nullptr;
  }
  return instance->getAeffect();
}

}  // namespace vst
