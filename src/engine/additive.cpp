#include "engine/additive.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/math_constants.h"
#include "patch/additive_param.h"

namespace vorna {

namespace {

// Key ratio 2^((i - 24) / 12), kept to six significant digits as the pitch tables keep it.
float keyRatio(int i) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", std::pow(2.0, (i - 24) / 12.0));
  return std::strtof(text, nullptr);
}

uint32_t floatWord(float f) {
  uint32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

}  // namespace

AdditivePartials AdditivePartials::from(const AdditiveParam& param) {
  AdditivePartials p;
  for (int i = 0; i < kPartials; ++i) {
    p.harmonic[i] = param.harmonic(i);
    p.amplitude[i] = param.amplitude(i);
    p.phase[i] = param.phase(i);
  }
  return p;
}

void AdditiveBuilder::render(const AdditivePartials& partials, float* x, int n, int h) {
  if (n <= 0) return;
  for (int j = 0; j < n; ++j) x[j] = 0.0f;
  for (int p = 0; p < AdditivePartials::kPartials; ++p) {
    const int k = partials.harmonic[p];
    if (k == 0 || k > h) continue;
    const float a = partials.amplitude[p];
    const float angle = kTwoPiFloat * partials.phase[p];
    float s = float(std::sin(double(angle)));
    float c = float(std::cos(double(angle)));
    const float e = 2.0f * float(std::sin(double(kPiFloat * float(k) / float(n))));
    // The pair (s, c) turns by 2 pi k / n per sample; g pulls its length back to 1.
    for (int j = 0; j < n; ++j) {
      x[j] += s * a;
      const float c1 = e * s + c;
      const float s1 = s - e * c1;
      const float g = 1.5f - 0.5f * (c1 * c1 + s1 * s1);
      c = g * c1;
      s = g * s1;
    }
  }
  float peak = 0.0f;
  for (int j = 0; j < n; ++j) peak = std::fmax(peak, std::fabs(x[j]));
  if (peak != 0.0f) {
    const float scale = 1.0f / peak;
    for (int j = 0; j < n; ++j) x[j] *= scale;
  }
}

void AdditiveBuilder::render(const AdditiveParam& param, float* buffer, int n, int h) {
  render(AdditivePartials::from(param), buffer, n, h);
}

std::unique_ptr<WaveSet> AdditiveBuilder::buildWaveSet(const AdditivePartials& partials) {
  float byHarmonic[kMaxHarmonic + 1] = {};
  int distinct = 0;
  for (int p = 0; p < AdditivePartials::kPartials; ++p) {
    const int k = partials.harmonic[p];
    if (k >= 1 && k <= kMaxHarmonic && byHarmonic[k] == 0.0f && partials.amplitude[p] != 0.0f) {
      byHarmonic[k] = partials.amplitude[p];
      ++distinct;
    }
  }
  if (distinct == 0) return nullptr;

  constexpr int kTableWords = WaveSet::kHeaderWords + kTableSamples / 2;
  const size_t byteSize = size_t(WaveSet::kNoteMapWords) * 4 + size_t(distinct) * kTableWords * 4;
  std::vector<uint32_t> words(byteSize / 4, 0u);
  std::vector<float> work(kTableSamples);
  const uint32_t cycleFactor = floatWord(4096.0f / 22050.0f);

  uint32_t next = WaveSet::kNoteMapWords, current = WaveSet::kNoteMapWords;
  int last = -1;
  for (int j = 0; j < WaveSet::kNoteMapWords; ++j) {
    const double f = keyRatio(j) * 32.70319566257483;
    int h = int(44100.0 / f * 0.5);
    if (h > kMaxHarmonic) h = kMaxHarmonic;
    while (byHarmonic[h] == 0.0f && h > 1) --h;
    if (h != last && byHarmonic[h] != 0.0f) {
      last = h;
      current = next;
      render(partials, work.data(), kTableSamples, h);
      words[current] = kTableSamples;
      words[current + 1] = 0;
      words[current + 2] = cycleFactor;
      words[current + 3] = floatWord(0.0f);
      auto* samples = reinterpret_cast<int16_t*>(words.data() + current + WaveSet::kHeaderWords);
      for (int i = 0; i < kTableSamples; ++i) {
        const float v = work[size_t(i)] * 32767.5f;
        samples[i] = int16_t(v >= 32767.0f ? 32767 : (v <= -32768.0f ? -32768 : int(v)));
      }
      next += kTableWords;
    }
    words[size_t(j)] = current;
  }
  return WaveSet::fromWords(std::move(words), byteSize);
}

std::unique_ptr<WaveSet> AdditiveBuilder::buildWaveSet(const AdditiveParam& param) {
  return buildWaveSet(AdditivePartials::from(param));
}

}  // namespace vorna
