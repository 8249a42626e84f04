// The voice's vector form against the plain scalar reference: a table of patches and note scenes,
// every voice's every sample compared bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine/instruction_set.h"
#include "engine/random.h"
#include "engine/voice_groups.h"
#include "patch/fixed_pitch_param.h"
#include "patch/int_param.h"
#include "voice_test_util.h"

namespace vorna::test {
namespace {

// A wave whose first quarter plays once and whose rest loops (an attack, then a cycle).
std::unique_ptr<WaveSet> loopingWave(int units = 1024) {
  std::vector<int16_t> s(2 * units);
  for (int i = 0; i < 2 * units; ++i) s[i] = (int16_t)(((i * 977) % 60000) - 30000);
  return makeWave(s, (float)units / 22050.0f, (uint32_t)(units / 2));
}

// Six operators into all three buses, each modulating the next and operator 5 feeding back into 0.
void sixOperators(TestContext& ctx) {
  for (int k = 0; k < kNumOperators; ++k) {
    ctx.playWave(k, k == 3 ? loopingWave() : sineWave(k % 2 ? 512 : 2048));
    ctx.values.coarseIndex[k] = 48 + 12 * (k % 3) - 5 * (k == 4);
    ctx.values.fineRatio[k] = 1.0f + 0.013f * k;
    ctx.values.out1Level[k] = 0.3f - 0.05f * k;
    ctx.values.out2Level[k] = 0.05f * k;
    ctx.values.rawLevel[k] = k % 2 ? 0.2f : 0.0f;
    ctx.values.fmAmount[k][(k + 1) % kNumOperators] = 0.05f + 0.02f * k;
  }
  ctx.values.fmAmount[0][0] = 0.02f;  // self-feedback
  // Level envelopes: decays to a held level; operator 2's loops its first segments.
  for (int k = 0; k < kNumOperators; ++k) {
    auto& level = ctx.program.objectAs<LoopEnvelope>(obj::kOscLevel + k);
    for (int i = 0; i <= level.count(); ++i) level.setPointLevel(i, i + 1 == level.count() ? 0.0f : 1.0f - 0.1f * i);
    for (int i = 0; i < level.count(); ++i) level.setSegmentDuration(i, 0.004f * (k + 1));
  }
  auto& looped = ctx.program.objectAs<LoopEnvelope>(obj::kOscLevel + 2);
  looped.setLoopStart(0);
  looped.setLoopLength(2);
}

void setFilterMode(TestContext& ctx, int mode) {
  ctx.program.objectAs<IntParam>(obj::kFilterMode).setValue(mode);
  ctx.program.objectAs<IntParam>(obj::kFilterMode + 1).setValue(mode);
}

void shaper(TestContext& ctx, int k) {
  flatten(ctx.program.objectAs<LoopEnvelope>(obj::kOscWsEnv + k), 1.0f);
  auto& curve = ctx.program.objectAs<Envelope>(obj::kWsCurve + k);
  curve.setSwitch(1);
  straightCurve(curve, 0.9f, 0.1f);
  straightCurve(ctx.program.objectAs<Envelope>(obj::kAtWs + k), 0.7f, 0.7f);
  ctx.refreshCurves();
  ctx.caches.refreshShaper(ctx.program, k);
}

struct Event {
  int at;  // sample
  // kRebindAm: AM unit 1 gets a third source, and this voice alone reads it at once.
  // kEmptyAm2: AM unit 2 loses its sources (it gives 0 from then on), and every voice reads it at once.
  enum Kind { kOn, kOff, kKill, kRebindAm, kEmptyAm2 } kind;
  int voice;
  int note = 60;
  int velocity = 100;
};

struct Scene {
  std::string name;
  std::function<void(TestContext&)> patch;
  std::vector<Event> events;
  int samples = 4000;
  int voices = 4;  // the scene's voices; the rest of the eight are spares for the sequencer
};

// Every voice's left and right output and finished flag at every sample.
struct Trace {
  std::vector<std::vector<uint32_t>> voices;
  float peak = 0.0f;
  int started = 0;
};

void emptyAm2(TestContext& ctx, const std::vector<std::unique_ptr<Voice>>& voices) {
  auto& am2 = ctx.program.objectAs<OperatorSetParam>(obj::kAm + 1);
  for (int slot = 0; slot < OperatorSetParam::kSlots; ++slot) am2.setSlot(slot, -1);
  for (const auto& v : voices) v->bindAmUnit(2);
}

uint32_t bits(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// Plays a scene on its voices (and the rest of eight as spares for the sequencer), each ticked alone through
// the plain scalar form. The voices start silent and are ticked only while they sound, as the
// instance's pool does.
Trace render(const Scene& scene) {
  setRandomState(1);
  TestContext ctx;
  sixOperators(ctx);
  scene.patch(ctx);
  ctx.refreshCurves();
  std::vector<std::unique_ptr<Voice>> voices;
  for (int i = 0; i < scene.voices; ++i) voices.push_back(std::make_unique<Voice>(ctx));
  for (int i = scene.voices; i < VoiceGroupLanes::kLanes; ++i) {
    ctx.spare.push_back(std::make_unique<Voice>(ctx));
    ctx.spare.back()->reset();
  }
  std::vector<Voice*> all;
  for (auto& v : voices) all.push_back(v.get());
  for (auto& v : ctx.spare) all.push_back(v.get());
  Trace trace;
  trace.voices.resize(all.size());
  for (int i = 0; i < scene.samples; ++i) {
    for (const Event& e : scene.events) {
      if (e.at != i) continue;
      Voice& v = *voices[e.voice];
      if (e.kind == Event::kOn) {
        v.reset();
        v.noteOn((uint8_t)e.note, (uint8_t)e.velocity);
        ++trace.started;
      } else if (e.kind == Event::kOff) {
        v.noteOff();
      } else if (e.kind == Event::kKill) {
        v.kill();
      } else if (e.kind == Event::kRebindAm) {
        ctx.program.objectAs<OperatorSetParam>(obj::kAm).setSlot(2, 3);
        v.bindAmUnit(1);
      } else {
        emptyAm2(ctx, voices);
      }
    }
    for (size_t j = 0; j < all.size(); ++j) {
      Voice& v = *all[j];
      if (!v.finished) v.tick();
      trace.voices[j].push_back(bits(v.leftOutput));
      trace.voices[j].push_back(bits(v.rightOutput));
      trace.voices[j].push_back(v.finished);
      trace.peak = std::max({trace.peak, std::fabs(v.leftOutput), std::fabs(v.rightOutput)});
    }
  }
  return trace;
}

// The same scene through VoiceGroups with the instruction set `set`, the eight voices in the lanes
// of one group, rendered in runs between the scene's events.
// Also checks each run's mix against the voices' outputs added in list order.
Trace renderGrouped(const Scene& scene, InstructionSet set) {
  setRandomState(1);
  TestContext ctx;
  sixOperators(ctx);
  scene.patch(ctx);
  ctx.refreshCurves();
  VoiceGroups groups(set);
  std::vector<std::unique_ptr<Voice>> made;
  for (int i = 0; i < VoiceGroupLanes::kLanes; ++i) made.push_back(groups.makeVoice(ctx));
  // The scene's voices in lanes 0, 5, 2, 7, ... so that both halves of the group sound together.
  const int order[VoiceGroupLanes::kLanes] = {0, 5, 2, 7, 1, 3, 4, 6};
  std::vector<std::unique_ptr<Voice>> voices;
  for (int i = 0; i < scene.voices; ++i) voices.push_back(std::move(made[order[i]]));
  for (int i = scene.voices; i < VoiceGroupLanes::kLanes; ++i) {
    ctx.spare.push_back(std::move(made[order[i]]));
    ctx.spare.back()->reset();
  }
  std::vector<Voice*> all;
  for (auto& v : voices) all.push_back(v.get());
  for (auto& v : ctx.spare) all.push_back(v.get());
  Trace trace;
  trace.voices.resize(all.size());
  auto record = [&](size_t j, float left, float right, bool finished) {
    trace.voices[j].push_back(bits(left));
    trace.voices[j].push_back(bits(right));
    trace.voices[j].push_back(finished);
    trace.peak = std::max({trace.peak, std::fabs(left), std::fabs(right)});
  };
  for (int i = 0; i < scene.samples;) {
    int nextEvent = scene.samples;
    for (const Event& e : scene.events) {
      if (e.at > i) nextEvent = std::min(nextEvent, e.at);
      if (e.at != i) continue;
      Voice& v = *voices[e.voice];
      if (e.kind == Event::kOn) {
        v.reset();
        v.noteOn((uint8_t)e.note, (uint8_t)e.velocity);
        ++trace.started;
      } else if (e.kind == Event::kOff) {
        v.noteOff();
      } else if (e.kind == Event::kKill) {
        v.kill();
      } else if (e.kind == Event::kRebindAm) {
        ctx.program.objectAs<OperatorSetParam>(obj::kAm).setSlot(2, 3);
        v.bindAmUnit(1);
      } else {
        emptyAm2(ctx, voices);
      }
    }
    // The active list: the voices that sound, in order.
    VoiceBase* head = nullptr;
    VoiceBase* tail = nullptr;
    std::vector<bool> listed(all.size());
    for (size_t j = 0; j < all.size(); ++j) {
      all[j]->next = nullptr;
      if (all[j]->finished) continue;
      listed[j] = true;
      (tail ? tail->next : head) = all[j];
      tail = all[j];
    }
    const int run = groups.render(head, nextEvent - i);
    for (Voice* v : all) v->next = nullptr;
    if (run == 0) {
      // A sequencer step: voice by voice, as the pool ticks them.
      for (size_t j = 0; j < all.size(); ++j) {
        Voice& v = *all[j];
        if (!v.finished) v.tick();
        record(j, v.leftOutput, v.rightOutput, v.finished);
      }
      ++i;
      continue;
    }
    std::vector<float> mixLeft(run, 0.0f), mixRight(run, 0.0f);
    for (size_t j = 0; j < all.size(); ++j) {
      const Voice& v = *all[j];
      const int end = listed[j] ? v.group().runEnd[v.lane()] : 0;
      // A voice that finished in the run did so at its last sample, and keeps its last output.
      for (int s = 0; s < run; ++s) {
        if (s < end) {
          const float left = v.group().outLeft[v.lane()][s], right = v.group().outRight[v.lane()][s];
          mixLeft[s] += left;
          mixRight[s] += right;
          record(j, left, right, v.finished && s == end - 1);
        } else {
          record(j, v.leftOutput, v.rightOutput, v.finished);
        }
      }
    }
    for (int s = 0; s < run; ++s) {
      EXPECT_EQ(bits(mixLeft[s]), bits(groups.mixLeft()[s])) << "sample " << i + s;
      EXPECT_EQ(bits(mixRight[s]), bits(groups.mixRight()[s])) << "sample " << i + s;
    }
    i += run;
  }
  return trace;
}

// Three voices that start and end at different samples of a 64-sample control block.
const std::vector<Event> kStaggered = {{0, Event::kOn, 0, 60},  {13, Event::kOn, 1, 67, 80},
                                       {70, Event::kOn, 2, 48, 127}, {900, Event::kOff, 0},
                                       {1301, Event::kOff, 1},      {2500, Event::kOff, 2}};

std::vector<Scene> scenes() {
  std::vector<Scene> list;
  list.push_back({"plain", [](TestContext&) {}, kStaggered});
  for (int position = 1; position < kFilterModeCount; ++position) {
    const int mode = filterMenuCode(position);
    list.push_back({"filter" + std::to_string(position), [mode](TestContext& ctx) { setFilterMode(ctx, mode); },
                    kStaggered});
  }
  list.push_back({"shapers",
                  [](TestContext& ctx) {
                    shaper(ctx, 0);
                    shaper(ctx, 3);
                    shaper(ctx, 5);
                    setFilterMode(ctx, filterMenuCode(1));
                  },
                  kStaggered});
  list.push_back({"amUnits",
                  [](TestContext& ctx) {
                    auto& am1 = ctx.program.objectAs<OperatorSetParam>(obj::kAm);
                    am1.setSlot(0, 0);
                    am1.setSlot(1, 1);
                    auto& am2 = ctx.program.objectAs<OperatorSetParam>(obj::kAm + 1);
                    am2.setSlot(0, 6);
                    am2.setSlot(1, 4);
                    ctx.values.amOut1Level[0] = 0.5f;
                    ctx.values.amRawLevel[1] = 0.7f;
                    ctx.values.amOut2Level[1] = 0.3f;
                    ctx.values.fmAmount[6][2] = 0.1f;  // ring outputs modulate too
                    ctx.values.fmAmount[7][4] = 0.2f;
                  },
                  kStaggered});
  // One voice's AM unit rebound after an edit of the program: the voices of a group read different
  // sources.
  list.push_back({"amUnitsApart",
                  [](TestContext& ctx) {
                    auto& am1 = ctx.program.objectAs<OperatorSetParam>(obj::kAm);
                    am1.setSlot(0, 0);
                    am1.setSlot(1, 1);
                    ctx.values.amOut1Level[0] = 0.5f;
                    ctx.values.fmAmount[6][2] = 0.1f;
                  },
                  {{0, Event::kOn, 0, 60},
                   {13, Event::kOn, 1, 67, 80},
                   {70, Event::kOn, 2, 48, 127},
                   {300, Event::kRebindAm, 1},
                   {2500, Event::kOff, 0}}});
  // AM unit 1 reads unit 2's output of the sample before; unit 2 sounds, then loses its sources in
  // the middle of the notes: the first sample after reads what unit 2 gave last.
  list.push_back({"amUnitReadsTheOther",
                  [](TestContext& ctx) {
                    auto& am1 = ctx.program.objectAs<OperatorSetParam>(obj::kAm);
                    am1.setSlot(0, 0);
                    am1.setSlot(1, 7);
                    ctx.program.objectAs<OperatorSetParam>(obj::kAm + 1).setSlot(0, 1);
                    ctx.values.amOut1Level[0] = 0.5f;
                    ctx.values.amRawLevel[1] = 0.4f;
                    ctx.values.fmAmount[6][3] = 0.1f;
                  },
                  {{0, Event::kOn, 0, 60},
                   {13, Event::kOn, 1, 67, 80},
                   {70, Event::kOn, 2, 48, 127},
                   {777, Event::kEmptyAm2, 0},
                   {2500, Event::kOff, 0}}});
  list.push_back({"glide",
                  [](TestContext& ctx) {
                    ctx.values.glideOn = true;
                    for (int k = 0; k < kNumOperators; ++k) {
                      ctx.values.glideSamples[k] = 300 + 50 * k;
                      ctx.values.glideRate[k] = 1.0f / (300 + 50 * k);
                    }
                  },
                  kStaggered});
  list.push_back({"fixedPitchAndOperatorsOff",
                  [](TestContext& ctx) {
                    auto& fixed = ctx.program.objectAs<FixedPitchParam>(obj::kFixedPitch);
                    fixed.setSwitch(1, 1);
                    fixed.setFrequency(1, 330.0f);
                    fixed.setSwitch(4, 1);
                    fixed.setFrequency(4, 31.0f);
                    ctx.program.objectAs<ShapeParam>(obj::kShape + 3).setText("");  // no wave: off
                  },
                  kStaggered});
  list.push_back({"loopsAndTempoSync",
                  [](TestContext& ctx) {
                    ctx.bpm = 93.0f;
                    for (int k : {0, 4}) {
                      auto& level = ctx.program.objectAs<LoopEnvelope>(obj::kOscLevel + k);
                      level.setLoopStart(1);
                      level.setLoopLength(2);
                      level.setSync(1);
                    }
                    auto& pitch = ctx.program.objectAs<LoopEnvelope>(obj::kOscPitch + 1);
                    pitch.setPointLevel(1, 0.8f);
                    ctx.values.pitchModRatio[1] = 2.0f;
                    ctx.program.objectAs<LoopEnvelope>(obj::kGlobalPitchEnv).setPointLevel(1, 0.2f);
                  },
                  kStaggered});
  // Far reads: FM deep enough to need more than one wrap step, and beyond the one-step span.
  list.push_back({"deepFm",
                  [](TestContext& ctx) {
                    ctx.values.fmAmount[1][2] = 3.0f;
                    ctx.values.fmAmount[2][3] = 150.0f;
                  },
                  kStaggered});
  list.push_back({"sequencer",
                  [](TestContext& ctx) {
                    ctx.values.stepCount = 3;
                    ctx.values.stepLength = 400;
                    for (int s = 0; s < 3; ++s) {
                      ctx.values.stepTranspose[s] = 5 * s - 3;
                      ctx.values.stepVelocityOffset[s] = -20 * s;
                      ctx.values.stepNoteLength[s] = 250;
                    }
                  },
                  {{5, Event::kOn, 0, 60}, {2100, Event::kOff, 0}},
                  4000});
  // Eight voices fill the group (every lane steps, none is masked) while the pitch envelopes hold
  // still; operator 1 sounds, falls to a flat level of 0 for its second segment (its phase moving
  // on, its last outputs still feeding the FM matrix), and is heard again after it.
  list.push_back({"fullGroupAndSilentStretch",
                  [](TestContext& ctx) {
                    auto& level = ctx.program.objectAs<LoopEnvelope>(obj::kOscLevel + 1);
                    level.setPointLevel(1, 0.0f);
                    level.setPointLevel(2, 0.0f);
                    level.setSegmentDuration(1, 0.02f);
                    setFilterMode(ctx, filterMenuCode(3));
                  },
                  {{0, Event::kOn, 0, 60},
                   {0, Event::kOn, 1, 63},
                   {0, Event::kOn, 2, 67},
                   {0, Event::kOn, 3, 70},
                   {0, Event::kOn, 4, 72},
                   {0, Event::kOn, 5, 75},
                   {0, Event::kOn, 6, 79},
                   {1, Event::kOn, 7, 84},
                   {3000, Event::kOff, 7}},
                  4000,
                  8});
  list.push_back({"stolenVoicesFade",
                  [](TestContext& ctx) { setFilterMode(ctx, filterMenuCode(2)); },
                  {{0, Event::kOn, 0, 60},
                   {10, Event::kOn, 1, 64},
                   {500, Event::kKill, 0},
                   {777, Event::kKill, 1},
                   {800, Event::kOn, 1, 72},
                   {2200, Event::kOff, 1}}});
  return list;
}

void expectSame(const Trace& vector, const Trace& reference) {
  ASSERT_GT(reference.peak, 0.01f);
  ASSERT_EQ(vector.voices.size(), reference.voices.size());
  for (size_t j = 0; j < vector.voices.size(); ++j) {
    const auto& a = vector.voices[j];
    const auto& b = reference.voices[j];
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
      ASSERT_EQ(a[i], b[i]) << "voice " << j << ", sample " << i / 3 << ", field " << i % 3;
  }
}

// Every instruction set the machine has (the scalar form everywhere), each voice bit for bit.
TEST(ReferenceVoiceTest, VoicesInGroupsMatchTheScalarReferenceBitForBit) {
  for (int set = 0; set <= (int)engineInstructionSet(); ++set) {
    SCOPED_TRACE(instructionSetName((InstructionSet)set));
    for (const Scene& scene : scenes()) {
      SCOPED_TRACE(scene.name);
      expectSame(renderGrouped(scene, (InstructionSet)set), render(scene));
    }
  }
}

}  // namespace
}  // namespace vorna::test
