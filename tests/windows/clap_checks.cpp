// vorna.clap as a Windows CLAP host meets it: loaded with LoadLibrary from the bundle folder and driven
// through the CLAP interface by the same host as the native tests.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "check.h"
#include "clap_host.h"
#include "patch/param_index.h"
#include "plugin_host.h"
#include "signal.h"

namespace vorna::wintest {
namespace {

std::string clapPath() { return bundleFolder() + "vorna.clap"; }

void clearSettings() {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Kestrum\\Vorna", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  RegDeleteValueA(key, "path");
  RegDeleteValueA(key, "DefaultGain");
  RegCloseKey(key);
}

// The factory, the extensions, a note at A 440 as the native build renders it, and the state as
// the VST 2 DLL's bank chunk.
CHECK_CASE(ClapModule) {
  clearSettings();
  ClapHost host;
  REQUIRE(host.load(clapPath()));
  REQUIRE(host.create());
  EXPECT_EQUAL(std::string(host.plugin()->desc->id), std::string("com.kestrum.vorna"));
  EXPECT_EQUAL(host.paramCount(), 208u);
  EXPECT(host.extension<clap::PluginGui>(clap::kExtGui) != nullptr);
  EXPECT(host.extension<clap::PluginPosixFdSupport>(clap::kExtPosixFdSupport) == nullptr);
  std::vector<ClapHost::Preset> presets;
  EXPECT(host.discoverPresets(presets));
  EXPECT_EQUAL(presets.size(), size_t(64));
  if (presets.size() == 64) EXPECT_EQUAL(presets[13].name, std::string("Jazz Organ"));

  EXPECT(!host.activate(0.0, 512));
  REQUIRE(host.activate(44100.0, 512));
  host.tempo = 120.0;
  const int total = int(1.5 * kRate), off = int(1.0 * kRate);
  std::vector<float> out;
  for (int start = 0; start < total; start += 512) {
    const int frames = std::min(512, total - start);
    if (start == 0) host.noteOn(0, 69, 100 / 127.0);
    if (off >= start && off < start + frames) host.noteOff(uint32_t(off - start), 69);
    EXPECT_EQUAL(host.process(uint32_t(frames)), int32_t(clap::kProcessContinue));
    out.insert(out.end(), host.left.begin(), host.left.begin() + frames);
  }
  EXPECT_CLOSE(pitchOf(out, 0.2), 440.0, 440.0 * 0.003);
  if (!referenceWav().empty()) {
    std::vector<float> native = readFloatWavLeft(referenceWav());
    REQUIRE(native.size() >= out.size());
    double worst = 0.0;
    for (size_t i = 0; i < out.size(); ++i) worst = std::max(worst, double(std::fabs(out[i] - native[i])));
    EXPECT_MSG(worst < 1e-5, "largest difference to the native render " << worst);
  }

  // State in pieces of 3 bytes, loaded by the VST 2 DLL as its bank chunk and back.
  host.paramValue(0, param::kLevel, 0.3);
  host.process(64);
  std::vector<uint8_t> state;
  REQUIRE(host.saveState(state, 3));
  test::PluginHost vst2(bundleFolder() + "vorna.dll");
  REQUIRE(vst2.loaded());
  EXPECT_EQUAL(vst2.dispatch(vst::effSetChunk, 0, vst::VstIntPtr(state.size()), state.data()), vst::VstIntPtr(1));
  EXPECT_CLOSE(vst2.getParameter(param::kLevel), 0.3, 1e-6);
  void* data = nullptr;
  const vst::VstIntPtr size = vst2.dispatch(vst::effGetChunk, 0, 0, &data);
  REQUIRE(size == vst::VstIntPtr(state.size()));
  EXPECT(std::memcmp(data, state.data(), state.size()) == 0);
  std::vector<uint8_t> garbage(state.begin(), state.begin() + state.size() / 2);
  EXPECT(!host.loadState(garbage, 5));
}

}  // namespace
}  // namespace vorna::wintest
