// The module's factories: the plug-in factory (one plug-in) and the preset-discovery factory, which
// lists the factory bank's 64 programs for a host's preset browser.
#include "clap/clap_entry.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "clap/clap_plugin.h"
#include "clap/factory_bank.h"

namespace vorna {

namespace {

// ---- the plug-in factory
const clap::PluginFactory kPluginFactory = {
    [](const clap::PluginFactory*) -> uint32_t { return 1; },
    [](const clap::PluginFactory*, uint32_t index) -> const clap::PluginDescriptor* {
      return index == 0 ? &kClapDescriptor : nullptr;
    },
    [](const clap::PluginFactory*, const clap::Host* host, const char* pluginId) -> const clap::Plugin* {
      // An unknown id or a missing host gives null before anything is allocated, so a non-null
      // result is a plug-in the caller must end through its destroy entry.
      if (!host || !pluginId || std::strcmp(pluginId, kClapDescriptor.id) != 0) return nullptr;
      // Allocation must not throw across the C interface, so failure becomes a null return. The
      // object is released by the delete in ClapPlugin's destroy callback, which is why it has to
      // come from plain new.
      auto* plugin = new (std::nothrow) ClapPlugin(host);
      return plugin ? plugin->plugin() : nullptr;
    }};

// ---- the preset-discovery factory
const clap::PresetProviderDescriptor kProviderDescriptor = {clap::kVersion, "com.kestrum.vorna.factory",
                                                            "Vorna factory programs", "Kestrum"};

// One heap object per provider handed to a host: the function table it sees, plus the indexer
// given at creation, kept because init receives nothing but the table pointer. The host owns it
// from then on and ends it through destroy.
struct Provider {
  clap::PresetProvider provider{};
  const clap::PresetIndexer* indexer = nullptr;
};

// Valid only for tables built by kPresetFactory, which stores the Provider's own address in
// providerData.
Provider* providerOf(const clap::PresetProvider* p) { return static_cast<Provider*>(p->providerData); }

bool providerInit(const clap::PresetProvider* p) {
  const clap::PresetIndexer* indexer = providerOf(p)->indexer;
  if (!indexer || !indexer->declareLocation) return false;
  // The programs live inside the plug-in: a location of the plug-in kind, with no path.
  clap::PresetLocation location = {clap::kPresetIsFactoryContent, "Vorna factory bank", clap::kPresetLocationPlugin,
                                   nullptr};
  return indexer->declareLocation(indexer, &location);
}

// Walks the factory bank and reports each program to the receiver: beginPreset opens an entry, and
// the calls after it describe that entry. The bank is looked up in the module folder, so
// clapEntryInit must have run first.
bool providerMetadata(const clap::PresetProvider*, uint32_t kind, const char*,
                      const clap::PresetMetadataReceiver* receiver) {
  if (!receiver || kind != clap::kPresetLocationPlugin) return false;
  std::vector<std::string> names;
  if (!factoryProgramNames(clapModuleFolder(), names)) {
    if (receiver->onError) receiver->onError(receiver, 0, "the factory bank (tmp.sav) cannot be read");
    return false;
  }
  const clap::UniversalPluginId id = {"clap", kClapDescriptor.id};
  for (size_t i = 0; i < names.size(); ++i) {
    // The load key is the zero-based program index as text, so the sixth program gets "5".
    // ClapPlugin::loadPreset later parses such a key, so the two must agree on the form.
    const std::string key = std::to_string(i);
    // beginPreset is the one callback that is required; a false from it stops the listing, while
    // the optional ones below are skipped when null.
    if (!receiver->beginPreset || !receiver->beginPreset(receiver, names[i].c_str(), key.c_str())) return false;
    if (receiver->addPluginId) receiver->addPluginId(receiver, &id);
    if (receiver->setFlags) receiver->setFlags(receiver, clap::kPresetIsFactoryContent);
    if (receiver->addCreator) receiver->addCreator(receiver, "Kestrum");
  }
  return true;
}

const clap::PresetDiscoveryFactory kPresetFactory = {
    [](const clap::PresetDiscoveryFactory*) -> uint32_t { return 1; },
    [](const clap::PresetDiscoveryFactory*, uint32_t index) -> const clap::PresetProviderDescriptor* {
      return index == 0 ? &kProviderDescriptor : nullptr;
    },
    [](const clap::PresetDiscoveryFactory*, const clap::PresetIndexer* indexer,
       const char* providerId) -> const clap::PresetProvider* {
      if (!indexer || !providerId || std::strcmp(providerId, kProviderDescriptor.id) != 0) return nullptr;
      auto* made = new (std::nothrow) Provider;
      if (!made) return nullptr;
      made->indexer = indexer;
      made->provider.desc = &kProviderDescriptor;
      // The callbacks find their Provider through this pointer, including destroy, which deletes
      // it.
      made->provider.providerData = made;
      made->provider.init = providerInit;
      made->provider.destroy = [](const clap::PresetProvider* p) { delete providerOf(p); };
      made->provider.getMetadata = providerMetadata;
      made->provider.getExtension = [](const clap::PresetProvider*, const char*) -> const void* { return nullptr; };
      return &made->provider;
    }};

}  // namespace

// Records where the module lives before any factory is used, since both preset listing and preset
// loading need that folder. A null path fails the whole entry.
bool clapEntryInit(const char* pluginPath) {
  if (!pluginPath) return false;
  setClapModulePath(pluginPath);
  return true;
}

const void* clapEntryFactory(const char* factoryId) {
  if (!factoryId) return nullptr;
  if (!std::strcmp(factoryId, clap::kPluginFactoryId)) return &kPluginFactory;
  // Two ids lead to the same table, so hosts that ask by the compatibility id get the preset
  // factory as well.
  if (!std::strcmp(factoryId, clap::kPresetDiscoveryFactoryId) ||
      !std::strcmp(factoryId, clap::kPresetDiscoveryFactoryIdCompat))
    return &kPresetFactory;
  return nullptr;
}

}  // namespace vorna
