// What the test instrument saw of its host; read by the tests through the
// module's exported fakeSynthLog().
#pragma once

#include <cstdint>
#include <vector>

struct FakeSynthEvent {
  int64_t blockStart;  // frames the instrument had rendered before this block
  int deltaFrames;
  unsigned char bytes[3];
};

struct FakeSynthBlock {
  int64_t start;
  int frames;
  double samplePos;  // from the host's time answer
  double tempo;
  double ppqPos;
  int32_t timeFlags;
};

struct FakeSynthLog {
  std::vector<int> opcodes;  // dispatcher calls in order
  std::vector<FakeSynthEvent> events;
  std::vector<FakeSynthBlock> blocks;
  intptr_t hostVersion = 0;
  intptr_t wantMidi = 0;
  intptr_t hostSampleRate = 0;
  intptr_t hostBlockSize = 0;
  intptr_t hostCanSendEvents = 0;
  intptr_t hostCanFlyToTheMoon = 0;
  char hostVendor[64] = {0};
  char hostProduct[64] = {0};
  float sampleRate = 0.0f;
  intptr_t blockSize = 0;
  std::vector<unsigned char> chunk;
  int chunkIsPreset = -1;
  int eventsOutsideBlock = 0;
  int accumulatingCalls = 0;
};

using FakeSynthLogProc = FakeSynthLog* (*)();
