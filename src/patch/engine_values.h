// Engine values: what the host parameters' apply operations leave for the
// voices and effect slots to read. Owned by the instance.
#pragma once

namespace vorna {

constexpr int kNumOperators = 6;
constexpr int kNumFmSlots = 8;  // FM1..FM6, FM Ring1, FM Ring2
constexpr int kNumSteps = 16;

struct EngineValues {
  int polyphony = 16;

  // Per operator
  int coarseIndex[kNumOperators] = {48, 48, 48, 48, 48, 48};  // 0..96, 48 = no transposition
  float fineRatio[kNumOperators] = {1, 1, 1, 1, 1, 1};
  float lfoDivider[kNumOperators] = {1, 1, 1, 1, 1, 1};
  bool randomPhase[kNumOperators] = {};
  float startPhase[kNumOperators] = {};
  float fmAmount[kNumFmSlots][kNumOperators] = {};  // slot s into operator op
  float pitchModRatio[kNumOperators] = {1, 1, 1, 1, 1, 1};
  float out1Level[kNumOperators] = {};
  float out2Level[kNumOperators] = {};
  float rawLevel[kNumOperators] = {};
  int glideSamples[kNumOperators] = {};
  float glideRate[kNumOperators] = {};
  float randomPitchUp[kNumOperators] = {1, 1, 1, 1, 1, 1};
  float randomPitchDown[kNumOperators] = {1, 1, 1, 1, 1, 1};
  bool glideOn = false;

  // AM units
  float amOut1Level[2] = {};
  float amOut2Level[2] = {};
  float amRawLevel[2] = {};

  // Sequencer
  int stepTranspose[kNumSteps] = {};
  int stepVelocityOffset[kNumSteps] = {};
  int stepNoteLength[kNumSteps] = {};
  int stepCount = 0;
  int stepLength = 0;  // samples
  bool randomSteps = false;

  // Modulation
  bool dx7Scaling = true;
  int bendRange = 2;  // semitones
  float vibratoDepth = 1.0f;
};

}  // namespace vorna
