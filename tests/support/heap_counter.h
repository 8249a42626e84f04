// Counts every heap call (the C++ and the C allocators, where no sanitizer owns the C one) of a thread
// while it counts, for the tests that show the audio path takes no memory. A test binary that includes
// this links heap_counter.cpp, which replaces the allocators.
#pragma once

namespace vorna::test::heap {

// Set on the thread to count (around a block, a run).
extern thread_local bool counting;
// Heap calls counted so far, on every thread; reset() starts again from 0.
long calls();
void reset();

}  // namespace vorna::test::heap
