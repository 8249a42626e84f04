// What an instance costs to make, in a process of its own (the first instance builds what the module
// shares: the wave catalogue, the controller bindings): the CPU time of making the first instance and
// each later one, as a host does (made, rate 48 kHz, block of 128, resumed), and the heap each holds.
//   vorna-instance-cost [instances] [--no-editor]
// With the editor built, instances are made with it as the plug-in makes them (its window is not
// opened); --no-editor leaves it out. Heap: the C library's arena in use plus its mapped blocks.
#include <malloc.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_scenes.h"
#if defined(VORNA_EDITOR)
#include "editor/synth_editor.h"
#endif

namespace {

double processSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 5;
  bool editor = true;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--no-editor"))
      editor = false;
    else
      count = std::max(1, std::atoi(argv[i]));
  }
#if defined(VORNA_EDITOR)
  if (editor) vorna::registerSynthEditor();
#else
  editor = false;
#endif
  vorna::bench::useBundle();
  std::vector<std::unique_ptr<vorna::Instrument>> instances;
  std::printf("instances made %s the editor, 48 kHz, blocks of 128\n", editor ? "with" : "without");
  std::printf("%-10s %12s %14s\n", "instance", "CPU (s)", "heap (MB)");
  const size_t start = heapInUse();
  for (int i = 0; i < count; ++i) {
    const size_t before = heapInUse();
    const double t = processSeconds();
    auto p = std::make_unique<vorna::Instrument>();
    p->setSampleRate(48000.0f);
    p->setBlockSize(128);
    p->resume();
    const double seconds = processSeconds() - t;
    const size_t after = heapInUse();
    std::printf("%-10d %12.4f %14.2f%s\n", i + 1, seconds, double(after - before) / (1 << 20),
                i == 0 ? "  (with what the module shares)" : "");
    instances.push_back(std::move(p));
  }
  std::printf("all %d: %.2f MB\n", count, double(heapInUse() - start) / (1 << 20));
  std::printf("targets: first instance at most 0.25 s, each later at most 0.05 s, an instance's heap at most 8 MB\n");
  return 0;
}
