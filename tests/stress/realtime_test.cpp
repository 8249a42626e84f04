// The audio path takes no heap memory: every allocation and free on the
// rendering thread is counted while blocks render through note storms, the
// sequencer, glide, pressure and bend, every filter mode and every effect type,
// MIDI program changes, learned controllers on effect parameters, and chunks and
// shapes set from another thread meanwhile.
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "effects/effect_factory.h"
#include "instrument/controller_map.h"
#include "patch/object_index.h"
#include "patch/int_param.h"
#include "patch/param_index.h"
#include "patch/program.h"
#include "stress_fixture.h"
#include "support/heap_counter.h"

namespace vorna::test {
namespace {

TEST(RealTime, RenderingNeverAllocates) {
  BundleSettings settings;
  setErrorReporter([](const std::string&, const std::string&) {});
  Instrument plugin;
  ASSERT_TRUE(plugin.isInitialised());
  plugin.setSampleRate(44100.0f);
  plugin.setBlockSize(256);
  plugin.resume();
  BlockDriver driver(plugin);
  driver.aroundRender = [](bool rendering) { heap::counting = rendering; };

  long blocks = 0;
  const int typeCount = kEffectTypeCount;
  for (int config = 0; config < 16; ++config) {
    // Set-up on the user-interface side: not counted.
    plugin.setProgram(config * 4 % kNumPrograms);
    Program& p = plugin.editedProgram();
    for (int slot = 0; slot < 2; ++slot) {
      p.objectAs<IntParam>(obj::kFxType + slot).setValue(EffectTypeList[(config + 7 * slot) % typeCount].id);
      plugin.refreshParamObject(obj::kFxType + slot);
      plugin.setParameter(param::kDryWet + slot, 0.6f);
      for (int i = 0; i < 6; ++i)
        plugin.setParameter(param::kEffectParam + 6 * slot + i, 0.2f + 0.1f * (float)i);
    }
    for (int f = 0; f < 2; ++f) {
      p.objectAs<IntParam>(obj::kFilterMode + f).setValue((config + 6 * f) % 13);
      plugin.setParameter(param::kFilterCutoff + f, 0.7f);
      plugin.setParameter(param::kFilterRez + f, 0.8f);
      plugin.setParameter(param::kFilterEnvMod + f, 0.5f);
    }
    plugin.setParameter(param::kSerialMode, config % 2 ? 1.0f : 0.0f);   // serial and parallel
    plugin.setParameter(param::kGlideToggle, config % 3 ? 1.0f : 0.0f);  // glide
    plugin.setParameter(param::kGlideTime, 0.3f);
    plugin.setParameter(param::kSteps, (float)(config % 5) / 16.0f);  // 0 to 4 sequencer steps
    plugin.setParameter(param::kSpeed, 0.8f);
    plugin.setParameter(param::kRandomSeq, config % 2 ? 1.0f : 0.0f);  // random step order

    for (int b = 0; b < 120; ++b, ++blocks) {
      // A storm: several notes a block, more than the polyphony, with releases.
      for (int n = 0; n < 3; ++n) driver.event(0x90, 36 + (b * 7 + n * 11) % 60, 40 + (b + n * 13) % 87, n * 50);
      if (b % 2) driver.event(0x80, 36 + ((b - 1) * 7) % 60, 0, 10);
      driver.event(0xD0, (b * 5) % 128, 0, 20);            // channel pressure
      driver.event(0xA0, 36 + (b * 7) % 60, b % 128, 30);  // key pressure
      driver.event(0xE0, 0, (b * 9) % 128, 40);            // bend
      if (b % 40 == 0) driver.event(0xB0, 64, 127, 60);    // sustain down
      if (b % 40 == 20) driver.event(0xB0, 64, 0, 60);     // and up
      if (b % 30 == 0) driver.event(0xB0, 7, 90 + b % 30, 70);
      ASSERT_TRUE(driver.block()) << "config " << config << " block " << b;
    }
    driver.event(0xB0, 123, 0, 0);
    for (int b = 0; b < 20; ++b) ASSERT_TRUE(driver.block());
  }
  EXPECT_EQ(0, heap::calls()) << "over " << blocks << " blocks";
  EXPECT_GT(driver.peak(), 0.0f);
  setErrorReporter(nullptr);
}

// A program change from MIDI switches on the audio thread: through every
// factory program, with notes sounding, it takes no memory there, and what
// sounds after it is what a switch from the host gives.
TEST(RealTime, MidiProgramChangesNeverAllocate) {
  BundleSettings settings;
  setErrorReporter([](const std::string&, const std::string&) {});
  Instrument plugin, reference;
  ASSERT_TRUE(plugin.isInitialised());
  for (Instrument* p : {&plugin, &reference}) {
    p->setSampleRate(44100.0f);
    p->setBlockSize(256);
    p->resume();
  }
  BlockDriver driver(plugin), referenceDriver(reference);
  driver.aroundRender = [](bool rendering) { heap::counting = rendering; };
  heap::reset();
  long differing = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (int program = 0; program < kNumPrograms; ++program) {
      driver.event(0xC0, program, 0, 0);
      reference.setProgram(program);
      for (BlockDriver* d : {&driver, &referenceDriver}) {
        d->event(0x90, 48 + program % 12, 100, 10);
        d->event(0x90, 55 + program % 12, 90, 10);
      }
      for (int b = 0; b < 6; ++b) {
        ASSERT_TRUE(driver.block()) << "program " << program;
        ASSERT_TRUE(referenceDriver.block());
        differing += driver.output() != referenceDriver.output();
      }
      for (BlockDriver* d : {&driver, &referenceDriver}) d->event(0xB0, 123, 0, 0);
    }
    // The second pass starts from another program: every change is a real one.
    driver.event(0xC0, 7, 0, 0);
    reference.setProgram(7);
  }
  EXPECT_EQ(0, heap::calls());
  EXPECT_EQ(0, differing) << "blocks that differ from a host switch";
  EXPECT_GT(driver.peak(), 0.0f);
  setErrorReporter(nullptr);
}

// A controller learned onto each effect parameter of each type in turn, swept
// over its whole range while notes sound: no effect parameter allocates.
TEST(RealTime, LearnedControllerOnEveryEffectParameterNeverAllocates) {
  BundleSettings settings;
  setErrorReporter([](const std::string&, const std::string&) {});
  Instrument plugin;
  ASSERT_TRUE(plugin.isInitialised());
  plugin.setSampleRate(48000.0f);
  plugin.setBlockSize(128);
  plugin.resume();
  BlockDriver driver(plugin, 128);
  driver.aroundRender = [](bool rendering) { heap::counting = rendering; };
  const int controller = 21;
  const uint8_t before = ControllerMap::parameterFor(controller);
  heap::reset();
  for (int type = 0; type < kEffectTypeCount; ++type) {
    for (int slot = 0; slot < 2; ++slot) {
      {
        std::lock_guard<std::recursive_mutex> guard(plugin.lock());
        plugin.editedProgram().objectAs<IntParam>(obj::kFxType + slot).setValue(EffectTypeList[type].id);
      }
      plugin.refreshParamObject(obj::kFxType + slot);
    }
    driver.event(0x90, 60, 100, 0);
    for (int parameter = 167; parameter <= 180; ++parameter) {
      ControllerMap::assignController(parameter, controller);
      for (int value = 0; value < 128; value += 9) driver.event(0xB0, controller, value, value);
      driver.event(0xB0, controller, 127, 127);
      ASSERT_TRUE(driver.block()) << EffectTypeList[type].name << " parameter " << parameter;
    }
    driver.event(0x80, 60, 0, 0);
    ASSERT_TRUE(driver.block());
  }
  EXPECT_EQ(0, heap::calls());
  if (before == kNoController)
    ControllerMap::assignController(180, kNoController);
  else
    ControllerMap::assignController(before, controller);
  setErrorReporter(nullptr);
}

// Bank and program chunks, program switches and shape changes from the host's
// thread while the audio thread renders (with program changes of its own):
// only the host's thread takes memory.
TEST(RealTime, ChunksAndShapesFromAnotherThreadLeaveTheAudioThreadAlone) {
  BundleSettings settings;
  setErrorReporter([](const std::string&, const std::string&) {});
  Instrument plugin;
  ASSERT_TRUE(plugin.isInitialised());
  plugin.setSampleRate(44100.0f);
  plugin.setBlockSize(256);
  plugin.resume();
  std::vector<uint8_t> bankChunk, programChunk;
  {
    void* data = nullptr;
    int size = plugin.getChunk(&data, false);
    bankChunk.assign((uint8_t*)data, (uint8_t*)data + size);
    plugin.setProgram(23);
    size = plugin.getChunk(&data, true);
    programChunk.assign((uint8_t*)data, (uint8_t*)data + size);
  }
  heap::reset();
  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  std::atomic<bool> finite{true};
  std::thread audio([&] {
    BlockDriver driver(plugin);
    driver.aroundRender = [](bool rendering) { heap::counting = rendering; };
    for (long b = 0; !stop.load() || b < 50; ++b) {
      driver.event(0x90, 40 + (int)(b * 7 % 40), 100, 0);
      if (b % 2) driver.event(0x80, 40 + (int)((b - 1) * 7 % 40), 0, 64);
      if (b % 9 == 4) driver.event(0xC0, (int)(b * 5 % kNumPrograms), 0, 100);
      if (!driver.block()) finite = false;
      blocks.fetch_add(1);
    }
  });
  static const char* const shapes[] = {"Basic\\Saw", "User-Defined\\User2", "Bell\\Glass", "Off",
                                       "Organ\\Full", "User-Defined\\User1"};
  for (int i = 0; i < 120; ++i) {
    switch (i % 4) {
      case 0: plugin.setChunk(bankChunk.data(), (int)bankChunk.size(), false); break;
      case 1: plugin.setChunk(programChunk.data(), (int)programChunk.size(), true); break;
      case 2: plugin.setProgram(i * 3 % kNumPrograms); break;
      case 3:
        for (int op = 0; op < 6; ++op) {
          {
            std::lock_guard<std::recursive_mutex> guard(plugin.lock());
            auto& additive = plugin.editedProgram().objectAs<AdditiveParam>(obj::kAdditive + 1);
            additive.setHarmonic(0, 1 + i % 7);
            additive.setAmplitude(0, 0.5f);
            plugin.editedProgram().objectAs<ShapeParam>(obj::kShape + op).setText(shapes[(i + op) % 6]);
          }
          plugin.refreshParamObject(obj::kShape + op);
        }
        break;
    }
  }
  stop = true;
  audio.join();
  EXPECT_TRUE(finite.load());
  EXPECT_GE(blocks.load(), 50);
  EXPECT_EQ(0, heap::calls());
  setErrorReporter(nullptr);
}

// Tuning messages on the audio thread: single-note changes retune at once, a bulk dump at the
// next block, and neither takes memory.
TEST(RealTime, TuningMessagesNeverAllocate) {
  BundleSettings settings;
  setErrorReporter([](const std::string&, const std::string&) {});
  Instrument plugin;
  ASSERT_TRUE(plugin.isInitialised());
  plugin.setSampleRate(44100.0f);
  plugin.setBlockSize(256);
  plugin.resume();

  std::vector<uint8_t> single = {0xF0, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 69, 70, 0x00, 0x00, 0xF7};
  std::vector<uint8_t> dump = {0xF0, 0x7E, 0x7F, 0x08, 0x01, 0x00};
  for (int i = 0; i < 16; ++i) dump.push_back(' ');
  for (int k = 0; k < 128; ++k) dump.insert(dump.end(), {static_cast<uint8_t>(k), 0x40, 0x00});
  uint8_t sum = 0;
  for (size_t i = 1; i < dump.size(); ++i) sum ^= dump[i];
  dump.push_back(sum & 0x7F);
  dump.push_back(0xF7);
  std::vector<uint8_t>* data[2] = {&dump, &single};
  std::vector<float> left(256), right(256);
  EventQueue queue;

  const long before = heap::calls();
  for (int b = 0; b < 8; ++b) {
    for (int i = 0; i < 2; ++i) queue.sysex(data[i]->data(), data[i]->size(), 10 * i);
    queue.midi(0x90, 60, 100, 20);
    heap::counting = true;
    queue.render(plugin, left.data(), right.data(), 256);
    heap::counting = false;
  }
  EXPECT_EQ(before, heap::calls());
  // The last block applied the dump of the one before, then the single-note change.
  const auto& scale = plugin.editedProgram().objectAs<TuningParam>(obj::kTuning);
  EXPECT_NEAR(7000.0f, scale.cents(69), 1e-3);
  EXPECT_NEAR(6050.0f, scale.cents(60), 1e-3);
  setErrorReporter(nullptr);
}

// Per-note expression: MPE member channels with their bends, pressure, timbre and RPNs, configuration
// messages, and note expressions by note id, through a program that routes the timbre.
TEST(RealTime, PerNoteExpressionNeverAllocates) {
  BundleSettings settings;
  setErrorReporter([](const std::string&, const std::string&) {});
  Instrument plugin;
  ASSERT_TRUE(plugin.isInitialised());
  plugin.setSampleRate(48000.0f);
  plugin.setBlockSize(256);
  plugin.resume();
  plugin.setMpe(true);
  plugin.editedProgram().objectAs<IntParam>(obj::kTimbreRouting).setValue(timbre::kAll);
  plugin.editedProgram().objectAs<IntParam>(obj::kFilterMode).setValue(2);
  plugin.refreshParamObject(obj::kFilterMode);
  std::vector<float> left(256), right(256);
  EventQueue queue;
  using Expression = InstrumentEvent::NoteExpression;

  const long before = heap::calls();
  for (int b = 0; b < 200; ++b) {
    const int ch = 1 + b % 15;
    queue.midi(0xE0 | ch, b % 128, (b * 7) % 128, 0);
    queue.midi(0xB0 | ch, 74, (b * 11) % 128, 0);
    queue.midi(0x90 | ch, 36 + (b * 7) % 60, 100, 1);
    queue.midi(0xD0 | ch, (b * 5) % 128, 0, 40);
    if (b % 3 == 0) queue.midi(0x80 | (1 + (b + 14) % 15), 36 + ((b - 1) * 7 + 420) % 60, 0, 60);
    queue.midi(0xE0, 0, (b * 3) % 128, 80);  // the manager's bend
    if (b % 50 == 0) {                         // a configuration message, then a member bend range
      for (auto [number, value] : {std::pair{101, 0}, {100, 6}, {6, 8 + b / 50}}) queue.midi(0xB0, number, value, 90);
      for (auto [number, value] : {std::pair{101, 0}, {100, 0}, {6, 24}}) queue.midi(0xB2, number, value, 91);
    }
    queue.add(InstrumentEvent::note(true, 100, 0, 60 + b % 12, 90, b));
    queue.add(InstrumentEvent::noteExpression(120, Expression::kTuning, float(b % 5) - 2.0f, b, -1, -1));
    queue.add(InstrumentEvent::noteExpression(130, Expression::kVolume, 0.25f * float(b % 8), b - 1, -1, -1));
    queue.add(InstrumentEvent::noteExpression(140, Expression::kPan, float(b % 3) * 0.5f, -1, 0, -1));
    queue.add(InstrumentEvent::noteExpression(150, Expression::kBrightness, float(b % 4) / 3.0f, -1, -1, -1));
    queue.add(InstrumentEvent::noteExpression(160, Expression::kPressure, 0.5f, b - 2, -1, -1));
    queue.add(InstrumentEvent::note(false, 200, 0, 60 + (b + 6) % 12, 0, b - 6));
    heap::counting = true;
    queue.render(plugin, left.data(), right.data(), 256);
    heap::counting = false;
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << b;
  }
  EXPECT_EQ(before, heap::calls());
  setErrorReporter(nullptr);
}

}  // namespace
}  // namespace vorna::test
