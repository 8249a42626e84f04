// Shared pieces of the CLAP tests: the built module, an active plug-in, and measures of a render.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "clap_host.h"

namespace vorna::test {

inline std::string clapModulePath() { return std::string(VORNA_BUNDLE_DIR) + "/vorna.clap"; }
inline std::string vst2ModulePath() { return std::string(VORNA_BUNDLE_DIR) + "/vorna.so"; }

// A loaded, created and (unless told otherwise) active plug-in.
struct ClapInstance {
  ClapHost host;
  explicit ClapInstance(double rate = 44100.0, uint32_t block = 512, bool activate = true) {
    if (!host.load(clapModulePath())) {
      ADD_FAILURE() << host.error();
      return;
    }
    if (!host.create()) {
      ADD_FAILURE() << host.error();
      return;
    }
    if (activate) {
      EXPECT_TRUE(host.activate(rate, block));
    }
  }
  bool ok() const { return host.plugin() != nullptr; }
};

// Mean energy of x at frequency f (Goertzel), over [from, to).
inline double energyAt(const std::vector<float>& x, double f, double rate, size_t from, size_t to) {
  const double w = 2.0 * M_PI * f / rate;
  const double c = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (size_t i = from; i < to; ++i) {
    // A Hann window keeps neighbouring notes' leakage low.
    const double win = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i - from) / double(to - from));
    const double s = x[i] * win + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return (s1 * s1 + s2 * s2 - c * s1 * s2) / double(to - from);
}

inline double rms(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
  return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

}  // namespace vorna::test
