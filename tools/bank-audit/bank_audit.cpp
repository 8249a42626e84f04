#include "bank_audit.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "common/fft.h"
#include "common/math_constants.h"
#include "loudness.h"
#include "patch/int_param.h"
#include "patch/param_index.h"
#include "patch/program.h"
#include "patch/text_param.h"
#include "patch/tuning_param.h"
#include "plugin_host.h"

namespace vorna::audit {

namespace {

constexpr int kBlock = 256;
constexpr int kRingModulator = 95;

double dB(double x) { return 20.0 * std::log10(std::max(x, 1e-10)); }

// Power spectrum (bins 0 to n/2) of n samples of x from `from`, windowed.
enum class Window { kHann, kBlackmanHarris };
std::vector<double> powerSpectrum(const std::vector<float>& x, size_t from, size_t n, Window window) {
  std::vector<std::complex<double>> a(n);
  for (size_t i = 0; i < n; ++i) {
    double t = 2.0 * kPi * (double)i / (double)n;
    double w = window == Window::kHann
                   ? 0.5 - 0.5 * std::cos(t)
                   : 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    a[i] = from + i < x.size() ? w * x[from + i] : 0.0;
  }
  fft(a);
  std::vector<double> p(n / 2 + 1);
  for (size_t k = 0; k <= n / 2; ++k) p[k] = std::norm(a[k]);
  return p;
}

std::vector<float> monoOf(const Take& t) {
  std::vector<float> m(t.frames());
  for (size_t i = 0; i < m.size(); ++i) m[i] = 0.5f * (t.left[i] + t.right[i]);
  return m;
}

double peakOf(const Take& t) {
  double p = 0.0;
  for (float v : t.left) p = std::max(p, (double)std::fabs(v));
  for (float v : t.right) p = std::max(p, (double)std::fabs(v));
  return p;
}

double rms(const std::vector<float>& x, size_t from, size_t to) {
  to = std::min(to, x.size());
  double s = 0.0;
  for (size_t i = from; i < to; ++i) s += (double)x[i] * x[i];
  return to > from ? std::sqrt(s / (double)(to - from)) : 0.0;
}

// RMS of the loudest 250 ms window, 125 ms apart: the level while a note sounds.
double loudestRms(const std::vector<float>& x, size_t limit, double rate) {
  const size_t w = (size_t)(0.25 * rate), hop = w / 2;
  double best = 0.0;
  for (size_t t = 0; t + w <= std::min(limit, x.size()); t += hop) best = std::max(best, rms(x, t, t + w));
  return best;
}

// A window of `n` samples at 44.1 kHz, doubled at rates of 88.2 kHz and up,
// so that its bins stay about as wide.
size_t windowFor(size_t n, double rate) {
  while (rate > 66150.0) {
    n *= 2;
    rate /= 2.0;
  }
  return n;
}

// Power-weighted mean frequency, 50 Hz to 16 kHz, over [from, to).
double centroid(const std::vector<float>& x, size_t from, size_t to, double rate) {
  const size_t n = windowFor(2048, rate);
  std::vector<double> sum(n / 2 + 1, 0.0);
  for (size_t t = from; t + n <= to; t += n / 2) {
    auto p = powerSpectrum(x, t, n, Window::kHann);
    for (size_t k = 0; k < p.size(); ++k) sum[k] += p[k];
  }
  double num = 0.0, den = 0.0;
  for (size_t k = 0; k < sum.size(); ++k) {
    double f = (double)k * rate / (double)n;
    if (f < 50.0 || f > 16000.0) continue;
    num += f * sum[k];
    den += sum[k];
  }
  return den > 0.0 ? num / den : 0.0;
}

// ---------------------------------------------------------------------------
// The player: the module loaded as a host loads it, from a private plug-in
// folder linking to the bundle's bank, waves and skin (so what an instance saves at
// its end stays out of the bundle).

class Player {
 public:
  Player(const std::string& bundleDir, double rate) : rate_(rate) {
    folder_ = "/tmp/vorna-bank-audit-" + std::to_string(getpid());
    std::string command = "mkdir -p '" + folder_ + "' && ln -sf '" + bundleDir + "'/* '" + folder_ + "/'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot make " + folder_);
    std::string settings = folder_ + "/settings.conf";
    if (FILE* f = std::fopen(settings.c_str(), "w")) {
      std::fprintf(f, "path=%s/\n", folder_.c_str());
      std::fclose(f);
    }
    setenv("VORNA_SETTINGS", settings.c_str(), 1);
    host_.load(bundleDir + "/vorna.so", rate_, kBlock);
    host_.resume();
  }
  ~Player() {
    host_.unload();
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }

  // Switches program and reads its data back through the program chunk.
  void setProgram(int i, Program& data) {
    host_.setProgram(i);
    void* chunk = nullptr;
    auto size = (size_t)host_.dispatch(vst::effGetChunk, 1, 0, &chunk);
    constexpr size_t kHeader = 12;  // tag, version, program number
    size_t consumed = 0;
    if (!chunk || size < kHeader || std::memcmp(chunk, "VNK3", 4) != 0 ||
        !data.loadChecked(static_cast<const uint8_t*>(chunk) + kHeader, size - kHeader, consumed))
      throw std::runtime_error("program " + std::to_string(i) +
                               ": the plug-in's program chunk does not read");
    samplePos_ = 0;
  }
  void setParameter(int index, float value) { host_.setParameter(index, value); }

  struct Note {
    double on, off;
    int key, velocity;
  };

  // Plays the notes, then renders until `length` seconds; with untilSilent,
  // goes on (up to `length` + 8 s) until 0.5 s in a row stays below -80 dBFS.
  Take play(const std::vector<Note>& notes, double length, bool untilSilent = false) {
    Take take;
    take.rate = rate_;
    std::vector<std::pair<size_t, vst::VstMidiEvent>> events;
    for (const Note& n : notes) {
      events.push_back({(size_t)std::lround(n.on * rate_), midi(0x90, n.key, n.velocity)});
      events.push_back({(size_t)std::lround(n.off * rate_), midi(0x80, n.key, 0)});
    }
    std::stable_sort(events.begin(), events.end(), [](auto& a, auto& b) { return a.first < b.first; });
    const size_t end = (size_t)std::lround(length * rate_), limit = end + (size_t)(8 * rate_);
    size_t quiet = 0, next = 0;
    for (size_t done = 0; done < limit; done += kBlock) {
      if (done >= end && (!untilSilent || quiet >= (size_t)(0.5 * rate_))) break;
      std::vector<vst::VstMidiEvent> block;
      for (; next < events.size() && events[next].first < done + kBlock; ++next) {
        block.push_back(events[next].second);
        block.back().deltaFrames = (vst::VstInt32)(events[next].first - done);
      }
      render(take, block);
      for (size_t i = done; i < take.frames(); ++i)
        quiet = std::max(std::fabs(take.left[i]), std::fabs(take.right[i])) < 1e-4f ? quiet + 1 : 0;
    }
    // All sound off, all notes off, and the effects cleared (suspended and
    // resumed, then played out until silent), so the next take starts clean.
    std::vector<vst::VstMidiEvent> off = {midi(0xb0, 120, 0), midi(0xb0, 123, 0)};
    Take rest;
    render(rest, off);
    host_.suspend();
    host_.resume();
    for (int silent = 0, i = 0; silent < 20 && i < 2000; ++i) {
      rest.left.clear();
      rest.right.clear();
      render(rest, {});
      float peak = 0.0f;
      for (size_t k = 0; k < rest.frames(); ++k)
        peak = std::max({peak, std::fabs(rest.left[k]), std::fabs(rest.right[k])});
      silent = peak < 1e-6f ? silent + 1 : 0;
    }
    return take;
  }

 private:
  static vst::VstMidiEvent midi(int status, int data1, int data2) {
    vst::VstMidiEvent e{};
    e.type = vst::kVstMidiType;
    e.byteSize = sizeof(vst::VstMidiEvent);
    e.midiData[0] = (char)status;
    e.midiData[1] = (char)data1;
    e.midiData[2] = (char)data2;
    return e;
  }
  void render(Take& take, const std::vector<vst::VstMidiEvent>& events) {
    host_.setTransport((double)samplePos_, 120.0, (double)samplePos_ / rate_ * 2.0);
    host_.process(events.data(), (int)events.size(), kBlock);
    take.left.insert(take.left.end(), host_.output(0), host_.output(0) + kBlock);
    take.right.insert(take.right.end(), host_.output(1), host_.output(1) + kBlock);
    samplePos_ += kBlock;
  }

  double rate_;
  std::string folder_;
  PluginHost host_;
  long long samplePos_ = 0;
};

// ---------------------------------------------------------------------------
// Reference phrases. Each family plays where and how its sounds are played.

enum class Family { kTonal, kBass, kPad, kDrum, kSequenced };

// The bank's sections (see docs/PRESETS.md): basses, pads and drones, drums;
// the rest play the tonal phrase.
Family familyOf(int program) {
  if ((program >= 18 && program <= 24) || program == 45 || program == 60) return Family::kBass;
  if ((program >= 32 && program <= 39) || (program >= 54 && program <= 56) || program == 58 || program == 62)
    return Family::kPad;
  if (program >= 48 && program <= 51) return Family::kDrum;
  return Family::kTonal;
}

// Phrase: a short line at two velocities, then a chord; about 4.5 s.
std::vector<Player::Note> phraseOf(Family family, double& length) {
  std::vector<Player::Note> notes;
  auto line = [&](std::initializer_list<int> keys, double step, double gate,
                  std::initializer_list<int> vels) {
    double t = 0.0;
    auto v = vels.begin();
    for (int k : keys) {
      notes.push_back({t, t + gate, k, *v});
      if (++v == vels.end()) v = vels.begin();
      t += step;
    }
    return t;
  };
  switch (family) {
    case Family::kTonal: {
      double t = line({60, 64, 67, 72, 67, 64}, 0.4, 0.35, {100, 80});
      for (int k : {60, 64, 67}) notes.push_back({t, t + 1.2, k, 90});
      length = t + 2.0;
      break;
    }
    case Family::kBass: {
      double t = line({36, 36, 43, 41, 36, 48}, 0.3, 0.25, {110, 80});
      notes.push_back({t, t + 1.2, 36, 100});
      length = t + 2.0;
      break;
    }
    case Family::kPad:
      for (int k : {48, 55, 60, 64}) notes.push_back({0.0, 2.5, k, 90});
      for (int k : {53, 57, 60, 65}) notes.push_back({2.5, 4.0, k, 80});
      length = 5.0;
      break;
    case Family::kSequenced:  // "hold a key": two keys held in turn, the pattern playing
      notes.push_back({0.0, 2.0, 48, 100});
      notes.push_back({2.0, 4.0, 55, 90});
      length = 4.5;
      break;
    case Family::kDrum:
      length = line({60, 60, 60, 60, 60, 60, 60, 60}, 0.25, 0.1, {110, 70, 90, 70}) + 1.0;
      break;
  }
  return notes;
}

std::string commentOf(const Program& p) {
  std::string text;
  for (int line = 0; line < 4; ++line) {
    const char* t = p.objectAs<TextParam>(obj::kComment + line).getText();
    if (*t) text += (text.empty() ? "" : " ") + std::string(t);
  }
  return text;
}

double keyFrequency(const Program& p, int key) {
  const auto& tuning = p.objectAs<TuningParam>(obj::kTuning);
  return tuning.baseFrequency() * std::pow(2.0, tuning.cents(key) / 1200.0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Measures

double integratedLoudnessOf(const Take& take) { return integratedLoudness(take.left, take.right, take.rate); }

double hannMean(const std::vector<float>& x, size_t from, size_t to) {
  to = std::min(to, x.size());
  double sum = 0.0, weight = 0.0;
  for (size_t i = from; i < to; ++i) {
    double w = 0.5 - 0.5 * std::cos(2.0 * kPi * (double)(i - from) / (double)(to - from));
    sum += w * x[i];
    weight += w;
  }
  return weight > 0.0 ? sum / weight : 0.0;
}

// Energy off the harmonic series of `fundamental` (or of its octave or double
// octave below, for programs with sub-octave ranks), in dB of the total, in an
// 8192-sample Blackman-Harris window from 0.1 s (16384 at 88.2 kHz and up). A partial counts as harmonic
// within 4 % of the fundamental or 30 cents of its own frequency, whichever is
// wider, so chorus, detune and vibrato stay harmonic; aliased lines do not.
double offHarmonicDb(const std::vector<float>& mono, double fundamental, double rate) {
  const size_t n = windowFor(8192, rate), from = (size_t)(0.1 * rate);
  auto p = powerSpectrum(mono, from, n, Window::kBlackmanHarris);
  const double binHz = rate / (double)n, lobe = 4.0 * binHz;
  double total = 0.0;
  const size_t lowest = (size_t)(30.0 / binHz) + 1;  // below 30 Hz is DC's, measured on its own
  for (size_t k = lowest; k < p.size(); ++k) total += p[k];
  if (total <= 0.0) return -200.0;
  double best = total;
  for (double divisor : {1.0, 2.0, 4.0}) {
    double f0 = fundamental / divisor, off = 0.0, base = 0.0;
    for (size_t k = lowest; k < p.size(); ++k) {
      double f = (double)k * binHz, h = std::max(1.0, std::round(f / f0));
      double tolerance = std::max(0.04 * f0, 0.0175 * h * f0) + lobe;
      if (std::fabs(f - h * f0) > tolerance)
        off += p[k];
      else if (h == 1.0)
        base += p[k];
    }
    // A lower series counts only when its own fundamental sounds (a 16' rank).
    if (divisor > 1.0 && base < 1e-4 * total) continue;
    best = std::min(best, off);
  }
  return 10.0 * std::log10(std::max(best / total, 1e-20));
}

// The loudest short burst at the Nyquist frequency: 512-sample Hann frames
// (1024 at 88.2 kHz and up) whose top 400 Hz hold at least 15 dB more power
// per bin than the band 4 to 2 kHz below the Nyquist frequency (a line, not
// bright noise); -200 when there is none.
double nyquistBurstDb(const Take& take) {
  const size_t n = windowFor(512, take.rate);
  const double binHz = take.rate / (double)n, nyquist = take.rate / 2;
  const size_t top = (size_t)((nyquist - 400.0) / binHz), refFrom = (size_t)((nyquist - 4050.0) / binHz),
               refTo = (size_t)((nyquist - 2050.0) / binHz);
  double window = 0.0;
  for (size_t i = 0; i < n; ++i) window += 0.5 - 0.5 * std::cos(2.0 * kPi * (double)i / (double)n);
  double worst = -200.0;
  for (const auto* x : {&take.left, &take.right})
    for (size_t t = 0; t + n <= x->size(); t += n / 2) {
      auto p = powerSpectrum(*x, t, n, Window::kHann);
      double band = 0.0, ref = 0.0;
      for (size_t k = top; k < p.size(); ++k) band += p[k];
      for (size_t k = refFrom; k < refTo; ++k) ref += p[k];
      double bandPerBin = band / (double)(p.size() - top), refPerBin = ref / (double)(refTo - refFrom);
      if (bandPerBin < 31.6 * refPerBin) continue;
      // Amplitude of a sine holding the band's power (a line at Nyquist: peak = sqrt(power) * 2 / window
      // sum).
      double level = dB(std::sqrt(band) * 2.0 / window);
      worst = std::max(worst, level);
    }
  return worst;
}

// ---------------------------------------------------------------------------

std::vector<Figures> auditBank(const std::string& bundleDir, const std::vector<int>& chosen,
                               const Limits& limits, const Options& options) {
  const double rate = options.rate;
  Player player(bundleDir, rate);
  std::vector<int> programs = chosen;
  if (programs.empty())
    for (int i = 0; i < 64; ++i) programs.push_back(i);
  std::vector<Figures> bank;
  Program data;
  for (int i : programs) {
    Figures f;
    f.program = i;
    player.setProgram(i, data);
    if (options.dry) player.setParameter(param::kBypass, 1.0f);
    f.name = data.name();
    std::string comment = commentOf(data);
    f.fixedVelocity = comment.find("[fixed velocity]") != std::string::npos;
    f.inharmonic = comment.find("[inharmonic]") != std::string::npos;
    f.pulsed = comment.find("[pulsed]") != std::string::npos;
    const size_t s = (size_t)rate;
    Take big, held;
    if (!options.topKeysOnly) {
      double length = 0.0;
      // A program whose step sequencer runs is played as its players do: keys held.
      auto notes = phraseOf(data.value(param::kSteps) > 0.0f ? Family::kSequenced : familyOf(i), length);
      f.phrase = player.play(notes, length);
      f.loudness = integratedLoudnessOf(f.phrase);

      std::vector<Player::Note> chord;
      for (int k : {48, 52, 55, 60, 64, 67, 71, 76}) chord.push_back({0.0, 2.0, k, 127});
      big = player.play(chord, 3.0);
      f.chordPeak = dB(peakOf(big));

      held = player.play({{0.0, 2.0, 60, 100}}, 2.0, true);
      f.notePeak = dB(peakOf(held));
      f.releaseTail = std::max(0.0, (double)held.frames() / rate - 0.5 - 2.0);
      {
        std::vector<float> l(held.left.begin(), held.left.begin() + 2 * s),
            r(held.right.begin(), held.right.begin() + 2 * s);
        double ll = 0, rr = 0, lr = 0;
        for (size_t k = s / 10; k < l.size(); ++k) {
          ll += (double)l[k] * l[k];
          rr += (double)r[k] * r[k];
          lr += (double)l[k] * r[k];
        }
        f.balance = 10.0 * std::log10(std::max(ll, 1e-20) / std::max(rr, 1e-20));
        f.correlation = ll > 0 && rr > 0 ? lr / std::sqrt(ll * rr) : 1.0;
        f.monoLoss =
            -10.0 * std::log10(std::max((ll + rr + 2 * lr) / 4.0, 1e-20) / std::max((ll + rr) / 2.0, 1e-20));
        double dc = 0.0;
        for (const auto* x : {&l, &r, &big.left, &big.right})
          dc = std::max(dc, std::fabs(hannMean(*x, 0, 2 * s)));
        f.dc = dB(dc);
      }

      Take soft = player.play({{0.0, 1.0, 60, 30}}, 1.2), loud = player.play({{0.0, 1.0, 60, 120}}, 1.2);
      auto softMono = monoOf(soft), loudMono = monoOf(loud);
      f.velocityLevel = dB(loudestRms(loudMono, s, rate)) - dB(loudestRms(softMono, s, rate));
      double c30 = centroid(softMono, 0, s, rate), c120 = centroid(loudMono, 0, s, rate);
      f.velocityBright = c30 > 0.0 ? c120 / c30 : 1.0;
    }

    // Top notes with the step sequencer stopped ("Nsteps" 0), so a pattern
    // plays the key itself. Fold-back is the voice's: the insert effects are
    // delays, reverbs, modulated delays, filters and pans, which make no new
    // partials, but their answer to the note's onset (a reverb's or echo's
    // spread of the attack) would read as off-key energy; so the voice is
    // measured with the effects bypassed, the effects' figure is kept beside
    // it. A ring modulator does make new partials: with one in a slot the
    // effects stay in.
    player.setParameter(param::kSteps, 0.0f);
    Take k96 = player.play({{0.0, 0.4, 96, 100}}, 0.4);
    f.offHarmonic96Fx = offHarmonicDb(monoOf(k96), keyFrequency(data, 96), rate);
    bool ringModulated = false;
    for (int slot = 0; slot < 2; ++slot)
      ringModulated |= data.objectAs<IntParam>(obj::kFxType + slot).value() == kRingModulator;
    if (!ringModulated) player.setParameter(param::kBypass, 1.0f);
    Take k84 = player.play({{0.0, 0.4, 84, 100}}, 0.4), dry96 = player.play({{0.0, 0.4, 96, 100}}, 0.4),
         k108 = player.play({{0.0, 0.4, 108, 100}}, 0.4);
    player.setProgram(i, data);
    if (options.dry) player.setParameter(param::kBypass, 1.0f);
    f.offHarmonic84 = offHarmonicDb(monoOf(k84), keyFrequency(data, 84), rate);
    f.offHarmonic96 = offHarmonicDb(monoOf(dry96), keyFrequency(data, 96), rate);
    f.offHarmonic108 = offHarmonicDb(monoOf(k108), keyFrequency(data, 108), rate);
    if (!options.topKeysOnly) {
      Take low = player.play({{0.0, 0.5, 36, 100}}, 0.6);
      for (const Take* t : {&held, &low, &k96, &big})
        f.nyquistBurst = std::max(f.nyquistBurst, nyquistBurstDb(*t));
    }
    bank.push_back(std::move(f));
  }

  // The median over the bank audited (with fewer than all programs, the
  // offsets are among those).
  std::vector<double> levels;
  for (const auto& f : bank) levels.push_back(f.loudness);
  std::sort(levels.begin(), levels.end());
  double median = levels.empty() ? 0.0
                                 : (levels.size() % 2
                                        ? levels[levels.size() / 2]
                                        : 0.5 * (levels[levels.size() / 2 - 1] + levels[levels.size() / 2]));
  char text[160];
  for (auto& f : bank) {
    f.loudnessOffset = f.loudness - median;
    auto fail = [&](bool bad, const char* format, double value) {
      if (!bad || (options.topKeysOnly && !std::strstr(format, "harmonic series"))) return;
      std::snprintf(text, sizeof(text), format, value);
      f.failures.push_back(text);
    };
    fail(std::fabs(f.loudnessOffset) > limits.loudnessSpan, "loudness %+.1f LU from the median",
         f.loudnessOffset);
    fail(f.chordPeak > limits.chordPeak, "8-note chord at velocity 127 peaks at %.1f dBFS", f.chordPeak);
    fail(f.notePeak < limits.notePeak, "a note at velocity 100 peaks at only %.1f dBFS", f.notePeak);
    if (!options.topKeysOnly && !f.fixedVelocity && f.velocityLevel < limits.velocityLevel &&
        f.velocityBright < limits.velocityBright) {
      std::snprintf(text, sizeof(text), "velocity 30 to 120 changes only %.1f dB and brightness x%.2f",
                    f.velocityLevel, f.velocityBright);
      f.failures.push_back(text);
    }
    fail(std::fabs(f.balance) > limits.balance, "held note %+.1f dB left over right", f.balance);
    fail(f.correlation < limits.correlation, "left/right correlation %.2f", f.correlation);
    fail(!f.inharmonic && !f.pulsed && f.offHarmonic96 > limits.offHarmonic,
         "key 96: %.1f dB off the harmonic series", f.offHarmonic96);
    fail(!f.inharmonic && !f.pulsed && f.offHarmonic108 > limits.offHarmonic,
         "key 108: %.1f dB off the harmonic series", f.offHarmonic108);
    fail(f.nyquistBurst > limits.nyquist, "a burst at the Nyquist frequency of %.1f dBFS", f.nyquistBurst);
    fail(f.dc >= limits.dc, "DC offset of %.1f dBFS", f.dc);
    fail(f.releaseTail > limits.releaseTail, "still sounding %.1f s after release", f.releaseTail);
  }
  return bank;
}

std::string tableOf(const std::vector<Figures>& bank) {
  std::string out =
      "| # | Name | LUFS | LU | Chord pk | Note pk | Vel dB | Vel bright | L/R dB | Corr | DC | Off-harm 84 "
      "| Off-harm 96 | Off-harm 108 | Fx 96 | Nyquist | Tail s | Exceptions |\n"
      "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
  char line[512];
  for (const auto& f : bank) {
    std::string exceptions;
    if (f.fixedVelocity) exceptions += "fixed velocity";
    if (f.inharmonic) exceptions += std::string(exceptions.empty() ? "" : ", ") + "inharmonic";
    if (f.pulsed) exceptions += std::string(exceptions.empty() ? "" : ", ") + "pulsed";
    auto bad = [&](const char* word) {
      for (const auto& failure : f.failures)
        if (failure.find(word) != std::string::npos) return "!";
      return "";
    };
    std::string nyquist =
        f.nyquistBurst <= -199.0 ? "none" : std::to_string((int)std::lround(f.nyquistBurst));
    std::snprintf(
        line, sizeof(line),
        "| %d | %s | %.1f | %+.1f%s | %.1f%s | %.1f%s | %.1f%s | %.2f | %+.1f%s | %.2f%s | %.0f%s | %.0f | "
        "%.0f%s | %.0f%s | %.0f | %s%s | %.1f%s | %s |\n",
        f.program, f.name.c_str(), f.loudness, f.loudnessOffset, bad("loudness"), f.chordPeak, bad("chord"),
        f.notePeak, bad("peaks at only"), f.velocityLevel, bad("velocity 30"), f.velocityBright, f.balance,
        bad("left over"), f.correlation, bad("correlation"), f.dc, bad("DC"), f.offHarmonic84,
        f.offHarmonic96, bad("key 96:"), f.offHarmonic108, bad("key 108:"), f.offHarmonic96Fx,
        nyquist.c_str(), bad("Nyquist"), f.releaseTail, bad("after release"), exceptions.c_str());
    out += line;
  }
  return out;
}

}  // namespace vorna::audit
