// Each effect type alone, per stereo sample, on a running signal.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "effects/effect_factory.h"

namespace vorna::bench {
namespace {

void BM_Effect(benchmark::State& state) {
  const EffectType& type = EffectTypeList[state.range(0)];
  state.SetLabel(type.name);
  auto effect = createEffect(type.id, 44100.0f);
  for (int i = 0; i < 6; ++i) effect->setParameter(i, 0.5f);
  effect->setMix(0.5f);
  constexpr int kBlock = 512;
  std::vector<float> left(kBlock), right(kBlock);
  float phase = 0.0f;
  for (auto _ : state) {
    for (int i = 0; i < kBlock; ++i) {
      phase += 0.0627f;
      left[i] = std::sin(phase);
      right[i] = std::cos(phase);
    }
    effect->process(left.data(), right.data(), left.data(), right.data(), kBlock);
    benchmark::DoNotOptimize(left.data());
  }
  state.counters["ns/sample"] = benchmark::Counter((double)state.iterations() * kBlock,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Effect)->DenseRange(1, kEffectTypeCount - 1);

}  // namespace
}  // namespace vorna::bench
