// One thread renders blocks with notes while another edits everything a user
// or host can edit: parameters, programs, chunks, shapes, effect types, tuning.
// Object edits take the instance lock, as the editor and the file loaders do.
#include <atomic>
#include <thread>

#include "effects/effect_factory.h"
#include "patch/program.h"
#include "stress_fixture.h"

namespace vorna::test {
namespace {

TEST(Concurrency, EditingWhileRenderingStaysFinite) {
  BundleSettings settings;
  setErrorReporter([](const std::string&, const std::string&) {});
  SynthPlugin plugin(&stressHostCallback);
  ASSERT_TRUE(plugin.isInitialised());
  plugin.setSampleRate(44100.0f);
  plugin.setBlockSize(256);
  plugin.resume();

  std::atomic<bool> stop{false};
  std::atomic<bool> finite{true};
  std::atomic<long> blocks{0};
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

  const char* shapes[] = {"Basic\\Saw", "Basic\\Sine", "Off", "User-Defined\\User1", "Noise\\White"};
  void* chunkData = nullptr;
  int chunkSize = plugin.getChunk(&chunkData, true);
  std::vector<uint8_t> chunk((uint8_t*)chunkData, (uint8_t*)chunkData + chunkSize);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
    plugin.setParameter(i % kNumParams, (float)(i % 100) / 100.0f);
    plugin.getParameter((i * 7) % kNumParams);
    char text[64];
    plugin.getParameterDisplay((i * 3) % kNumParams, text);
    switch (i % 6) {
      case 0: plugin.setProgram(i % kNumPrograms); break;
      case 1: plugin.setChunk(chunk.data(), (int)chunk.size(), true); break;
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
  EXPECT_TRUE(finite.load());
  EXPECT_GT(blocks.load(), 10);
  setErrorReporter(nullptr);
}

}  // namespace
}  // namespace vorna::test
