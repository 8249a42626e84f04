// Measurements of rendered sound for the Windows checks: level, pitch and the
// float WAV files the native renderer writes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vorna::wintest {

constexpr double kRate = 44100.0;

inline double rmsOf(const std::vector<float>& x, double from, double to) {
  size_t a = size_t(from * kRate), b = std::min(x.size(), size_t(to * kRate));
  double sum = 0.0;
  for (size_t i = a; i < b; ++i) sum += double(x[i]) * x[i];
  return b > a ? std::sqrt(sum / double(b - a)) : 0.0;
}

inline double peakOf(const std::vector<float>& x) {
  double peak = 0.0;
  for (float v : x) peak = std::max(peak, double(std::fabs(v)));
  return peak;
}

inline double dB(double x) { return 20.0 * std::log10(std::max(x, 1e-12)); }

// Fundamental of a window from `from` seconds (YIN: the first lag whose
// normalised difference dips below 0.2, refined by a parabola); 0 when none does.
inline double windowPitch(const std::vector<float>& x, double from, double minHz = 50.0,
                          double maxHz = 2000.0) {
  const size_t window = 2048, start = size_t(from * kRate);
  const size_t maxLag = size_t(kRate / minHz), minLag = size_t(kRate / maxHz);
  if (start + window + maxLag + 2 > x.size()) return 0.0;
  std::vector<double> cm(maxLag + 2, 1.0);
  double running = 0.0;
  for (size_t lag = 1; lag <= maxLag + 1; ++lag) {
    double d = 0.0;
    for (size_t j = 0; j < window; ++j) {
      const double e = double(x[start + j]) - x[start + j + lag];
      d += e * e;
    }
    running += d;
    cm[lag] = running > 0.0 ? d * double(lag) / running : 1.0;
  }
  for (size_t lag = std::max<size_t>(minLag, 2); lag <= maxLag; ++lag) {
    if (cm[lag] < 0.2) {
      while (lag + 1 <= maxLag && cm[lag + 1] < cm[lag]) ++lag;
      const double a = cm[lag - 1], b = cm[lag], c = cm[lag + 1];
      const double denom = a - 2.0 * b + c;
      return kRate / (double(lag) + (denom != 0.0 ? 0.5 * (a - c) / denom : 0.0));
    }
  }
  return 0.0;
}

// Median of nine window pitches 25 ms apart: steady against an attack or beating.
inline double pitchOf(const std::vector<float>& x, double from) {
  std::vector<double> f;
  for (int k = 0; k < 9; ++k) f.push_back(windowPitch(x, from + 0.025 * k));
  std::sort(f.begin(), f.end());
  return f[4];
}

// The left channel of a 32-bit float stereo WAV file; empty when it is not one.
inline std::vector<float> readFloatWavLeft(const std::string& path) {
  std::vector<float> left;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return left;
  std::vector<unsigned char> bytes;
  unsigned char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  auto u32 = [&](size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
  };
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4))
    return left;
  bool isFloatStereo = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = u32(at + 4);
    const size_t body = at + 8;
    if (body + size > bytes.size()) break;
    if (!std::memcmp(bytes.data() + at, "fmt ", 4) && size >= 16) {
      const unsigned format = bytes[body] | bytes[body + 1] << 8,
                     channels = bytes[body + 2] | bytes[body + 3] << 8,
                     bits = bytes[body + 14] | bytes[body + 15] << 8;
      isFloatStereo = format == 3 && channels == 2 && bits == 32;
    } else if (!std::memcmp(bytes.data() + at, "data", 4) && isFloatStereo) {
      for (size_t i = body; i + 8 <= body + size; i += 8) {
        float v;
        std::memcpy(&v, bytes.data() + i, 4);
        left.push_back(v);
      }
      return left;
    }
    at = body + size + (size & 1);
  }
  return left;
}

}  // namespace vorna::wintest
