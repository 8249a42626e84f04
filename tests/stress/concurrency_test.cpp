// One thread renders blocks with notes while another edits everything a user
// or host can edit: parameters, programs, chunks, shapes, effect types, tuning.
// Object edits take the instance lock, as the editor and the file loaders do.
// With the editor built, a third thread opens and closes it headless and idles
// it, as a host's UI thread does.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "effects/effect_factory.h"
#include "patch/program.h"
#include "stress_fixture.h"

#if VORNA_STRESS_EDITOR
#include "editor/synth_editor.h"
#endif

namespace vorna::test {
namespace {

// Seconds of editing: 4 by default, VORNA_STRESS_SECONDS when it asks for more.
double editingSeconds() {
  const char* asked = std::getenv("VORNA_STRESS_SECONDS");
  const double seconds = asked ? std::atof(asked) : 0.0;
  return seconds > 4.0 ? seconds : 4.0;
}

// Renders on an audio thread and edits from this (host) thread; uiStep, when
// given, runs over and over on a third thread until the editing ends.
void editWhileRendering(SynthPlugin& plugin, const std::function<void(long)>& uiStep = nullptr) {
  plugin.setSampleRate(44100.0f);
  plugin.setBlockSize(256);
  plugin.resume();

  std::atomic<bool> stop{false};
  std::atomic<bool> finite{true};
  std::atomic<long> blocks{0}, uiSteps{0};
  std::thread audio([&] {
    BlockDriver driver(plugin);
    for (long b = 0; !stop.load(); ++b) {
      driver.event(0x90, 40 + (int)(b * 5 % 40), 100, 0);
      if (b % 2) driver.event(0x80, 40 + (int)((b - 1) * 5 % 40), 0, 100);
      driver.event(0xE0, 0, (int)(b % 128), 50);
      driver.event(0xB0, 7, (int)(64 + b % 64), 60);
      if (!driver.block()) finite = false;
      blocks.fetch_add(1);
    }
  });
  std::thread ui;
  if (uiStep)
    ui = std::thread([&] {
      for (long i = 0; !stop.load(); ++i) {
        uiStep(i);
        uiSteps.fetch_add(1);
      }
    });

  const char* shapes[] = {"Basic\\Saw", "Basic\\Sine", "Off", "User-Defined\\User1", "Noise\\White"};
  void* chunkData = nullptr;
  int chunkSize = plugin.getChunk(&chunkData, true);
  std::vector<uint8_t> chunk((uint8_t*)chunkData, (uint8_t*)chunkData + chunkSize);
  chunkSize = plugin.getChunk(&chunkData, false);
  std::vector<uint8_t> bankChunk((uint8_t*)chunkData, (uint8_t*)chunkData + chunkSize);
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds((long)(editingSeconds() * 1000.0));
  for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
    plugin.setParameter(i % kNumParams, (float)(i % 100) / 100.0f);
    plugin.getParameter((i * 7) % kNumParams);
    char text[64];
    plugin.getParameterDisplay((i * 3) % kNumParams, text);
    switch (i % 6) {
      case 0: plugin.setProgram(i % kNumPrograms); break;
      case 1:
        if (i % 60 == 1)
          plugin.setChunk(bankChunk.data(), (int)bankChunk.size(), false);
        else
          plugin.setChunk(chunk.data(), (int)chunk.size(), true);
        break;
      case 2: {
        {
          std::lock_guard<std::recursive_mutex> guard(plugin.lock());
          plugin.editedProgram().objectAs<ShapeParam>(obj::kShape + i % 6).setText(shapes[i % 5]);
        }
        plugin.refreshParamObject(obj::kShape + i % 6);
        break;
      }
      case 3: {
        {
          std::lock_guard<std::recursive_mutex> guard(plugin.lock());
          plugin.editedProgram().objectAs<IntParam>(obj::kFxType + i % 2).setValue(EffectTypeList[i % 16].id);
        }
        plugin.refreshParamObject(obj::kFxType + i % 2);
        break;
      }
      case 4: {
        {
          std::lock_guard<std::recursive_mutex> guard(plugin.lock());
          auto& scale = plugin.editedProgram().objectAs<TuningParam>(obj::kTuning);
          scale.setCents(60, 6000.0f + (float)(i % 100));
        }
        plugin.refreshParamObject(obj::kTuning);
        break;
      }
      case 5: {
        void* data = nullptr;
        plugin.getChunk(&data, i % 12 == 5);
        break;
      }
    }
  }
  stop = true;
  audio.join();
  if (ui.joinable()) ui.join();
  EXPECT_TRUE(finite.load());
  EXPECT_GT(blocks.load(), 10);
  if (uiStep) {
    EXPECT_GT(uiSteps.load(), 10);
  }
}

TEST(Concurrency, EditingWhileRenderingStaysFinite) {
  BundleSettings settings;
  setErrorReporter([](const std::string&, const std::string&) {});
  SynthPlugin plugin(&stressHostCallback);
  ASSERT_TRUE(plugin.isInitialised());
  editWhileRendering(plugin);
  setErrorReporter(nullptr);
}

#if VORNA_STRESS_EDITOR
// The editor on its own thread: opened headless, idled, paged through and
// closed again, while the host edits and the audio thread plays. It builds the
// pages' controls from whatever the editor has, so new controls join in.
TEST(Concurrency, EditorOpenAndIdleWhileEditingAndRendering) {
  BundleSettings settings;
  setErrorReporter([](const std::string&, const std::string&) {});
  registerSynthEditor();
  auto plugin = std::make_unique<SynthPlugin>(&stressHostCallback);
  SynthPlugin::setEditorFactory(nullptr);  // the other tests' instances have none
  ASSERT_TRUE(plugin->isInitialised());
  ASSERT_NE(plugin->editorLink(), nullptr);
  vst::AEffEditor* editor = plugin->editorLink()->editorObject();
  auto* synthEditor = dynamic_cast<SynthEditor*>(editor);
  ASSERT_NE(synthEditor, nullptr);

  std::atomic<long> opened{0};
  editWhileRendering(*plugin, [&](long i) {
    // A host's UI thread: open, a run of idle calls (some on another page), close.
    if (!editor->open(nullptr)) return;
    opened.fetch_add(1);
    vst::ERect* rect = nullptr;
    editor->getRect(&rect);
    for (int k = 0; k < 20; ++k) {
      editor->idle();
      if (k % 5 == 4) synthEditor->switchPage((int)((i + k) % SynthEditor::kNoPage));
    }
    editor->close();
    editor->idle();  // idle after close, as hosts do
  });
  EXPECT_GT(opened.load(), 0);
  ::testing::Test::RecordProperty("editorOpenings", (int)opened.load());
  plugin.reset();
  setErrorReporter(nullptr);
}
#endif

}  // namespace
}  // namespace vorna::test
