// The module's exported entry, clap_entry.
#include "clap/clap_abi.h"
#include "clap/clap_entry.h"
#if VORNA_EDITOR
#include "editor/synth_editor.h"
#endif

#ifdef _WIN32
#define VORNA_EXPORT extern "C" __declspec(dllexport)
#else
#define VORNA_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

bool entryInit(const char* pluginPath) {
#if VORNA_EDITOR
  // Every instance gets the editor; errors show in a window when there is a display.
  vorna::startEditorModule();
#endif
  return vorna::clapEntryInit(pluginPath);
}

}  // namespace

VORNA_EXPORT const clap::PluginEntry clap_entry = {clap::kVersion, entryInit, [] {}, vorna::clapEntryFactory};
