// The reference test's entry on Windows: says which kernels the engine may take on this processor
// (the test runs each of them up to that one), then runs it.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/instruction_set.h"

int main(int argc, char** argv) {
  std::printf("engine instruction set: %s\n", vorna::instructionSetName(vorna::engineInstructionSet()));
  std::fflush(stdout);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
