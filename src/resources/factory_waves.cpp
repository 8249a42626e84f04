/*
 * Computes the factory waves from formulas and writes them out as archives and as a Markdown list.
 * recipes describes each wave as harmonic coefficients or, for noise, as finished samples;
 * buildImage turns a recipe into tables for the 128 keys, and makeFactoryWaves sorts the results
 * by archive and name. Tonal tables leave out partials too high for their keys, and keys with the
 * same harmonic limit share a table. Random numbers come from fixed seeds, so the order of the
 * draws is part of the sound. The archive writer and the Markdown list both take the list that
 * makeFactoryWaves returns.
 */
#include "resources/factory_waves.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "common/fft.h"
#include "common/math_constants.h"
#include "resources/vfs_writer.h"

namespace vorna {

namespace {

using Complex = std::complex<double>;
using Coefficients = std::vector<Complex>;  // index n: harmonic n of the table cycle; [0] unused

constexpr double kNyquist = 22050.0;
constexpr int kKeysPerRange = 3;
constexpr int kMaxHarmonic = 512;  // keeps every table at least four units per period
constexpr int kMaxAttackHarmonic = 256;
constexpr double kPeak = 0.97 * 32767.0;  // headroom below full scale
constexpr int kNoiseUnits = 65536;

// Equal temperament with key 69 at 440 Hz, so key 60 is about 261.63 Hz.
double keyFrequency(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

// A sine partial of amplitude a starting at phase p (cycles).
Complex sinePartial(double a, double p = 0.0) { return std::polar(a, 2.0 * kPi * p - kPi / 2.0); }

// One cycle of L values, v[i] = sum over n <= limit of Re(C[n] e^(2 pi i n i / L)).
std::vector<double> synthesise(const Coefficients& c, int limit, int units) {
  std::vector<Complex> a(static_cast<size_t>(units));
  // Stops at the limit, at the last coefficient and below half the table length, whichever comes
  // first. A limit of 0 copies no harmonic and gives a silent cycle.
  for (int n = 1; n <= limit && n < int(c.size()) && n < units / 2; ++n) a[size_t(n)] = c[size_t(n)];
  fft(a, +1);
  std::vector<double> v(static_cast<size_t>(units));
  // Only the positive-frequency bins were filled, so the transform is complex and its real part is
  // the wave.
  for (int i = 0; i < units; ++i) v[size_t(i)] = a[size_t(i)].real();
  return v;
}

// Harmonics of a waveform given as a function of the phase in [0, 1), sampled finely enough that
// folding stays far below the 16-bit floor; the DC term is dropped.
Coefficients analyse(const std::function<double(double)>& shape, int harmonics = kMaxHarmonic) {
  constexpr int kPoints = 1 << 16;
  std::vector<Complex> a(kPoints);
  // Sampling at half points keeps the grid off phases 0 and 0.5, where the saw and the square
  // jump.
  for (int i = 0; i < kPoints; ++i) a[size_t(i)] = shape((i + 0.5) / kPoints);
  fft(a, -1);
  Coefficients c(size_t(harmonics) + 1);
  for (int n = 1; n <= harmonics; ++n) {
    // Undo the half-point offset of the sampling grid.
    c[size_t(n)] = 2.0 * a[size_t(n)] / double(kPoints) * std::polar(1.0, kPi * n / kPoints);
  }
  return c;
}

double frac(double x) { return x - std::floor(x); }

// A tonal wave uses sustain, with attack beside it for a one-shot start; a noise wave uses
// noiseUnits alone. When attack is filled it must be as long as sustain, because buildImage
// indexes both with the same n; addAttack sees to that.
struct Recipe {
  std::string name, archive, description;
  int periods = 1;  // periods of the fundamental in one table cycle
  Coefficients sustain;
  Coefficients attack;  // non-empty: the spectrum at the start of a one-shot attack
  int attackCycles = 0;
  std::function<double(double)> attackCurve;  // weight of the attack over t in [0, 1)
  bool noise = false;
  std::vector<double> noiseUnits;
};

// Copies the bit pattern, not the value, so that floats can stand among the 32-bit words of an
// image.
uint32_t floatWord(float f) {
  uint32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

// The clamp is symmetric, so -32768 is never produced.
int16_t quantise(double v) { return int16_t(std::lround(std::clamp(v, -32767.0, 32767.0))); }

// units holds the attack, if there is one, followed by one loop. With loopUnits 0 the whole table
// is the loop.
struct Table {
  std::vector<double> units;  // values at phase units 0 .. U - 1
  int loopUnits = 0;          // first unit of the loop
  double unitsPerPeriod = 0;
};

// Appends four header words and then one word per unit. The length and the loop start are written
// as twice their unit counts, matching the two 16-bit values in each unit's word.
void putTable(std::vector<uint32_t>& words, const Table& t, double scale) {
  const size_t u = t.units.size();
  words.push_back(uint32_t(2 * u));
  words.push_back(uint32_t(2 * t.loopUnits));
  words.push_back(floatWord(float(t.unitsPerPeriod / kNyquist)));
  words.push_back(floatWord(0.0f));
  // Phase unit i holds its start and end values, so the operator's read is a true linear interpolation;
  // the last unit ends where the loop begins.
  for (size_t i = 0; i < u; ++i) {
    const double a = t.units[i] * scale;
    const double b = (i + 1 < u ? t.units[i + 1] : t.units[size_t(t.loopUnits)]) * scale;
    // Going through uint16_t keeps a negative start value from spreading its sign bits over the
    // upper half: start -1 and end 2 pack to 0x0002FFFF.
    words.push_back(uint32_t(uint16_t(quantise(a))) | uint32_t(uint16_t(quantise(b))) << 16);
  }
}

// Shifts out the lowest byte first, so the image is little-endian on every host: 0x11223344
// becomes 44 33 22 11.
std::vector<uint8_t> toBytes(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> bytes(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i) {
    for (int b = 0; b < 4; ++b) bytes[4 * i + size_t(b)] = uint8_t(words[i] >> (8 * b));
  }
  return bytes;
}

// The image begins with 128 words, one per key, each holding the word offset of that key's table;
// the tables follow, the first at word 128. Several keys may hold the same offset.
std::vector<uint8_t> buildImage(const Recipe& r) {
  std::vector<Table> tables;
  std::vector<int> tableOfKey(128, 0);
  if (r.noise) {
    Table t;
    // One table serves all keys: tableOfKey stays 0 throughout.
    t.units = r.noiseUnits;
    // One unit per sample at middle C.
    t.unitsPerPeriod = 44100.0 / keyFrequency(60);
    tables.push_back(t);
  } else {
    const bool attack = !r.attack.empty();
    const int cap = attack ? kMaxAttackHarmonic : kMaxHarmonic;
    int lowest = 0, highest = 0;
    // Finds the lowest and highest harmonic in use up to the cap. An attack wave counts both
    // spectra, so a partial heard only in the attack isn't cut off.
    for (int n = 1; n < int(r.sustain.size()); ++n) {
      const bool present =
          std::abs(r.sustain[size_t(n)]) > 0 || (attack && std::abs(r.attack[size_t(n)]) > 0);
      if (present && n <= cap) {
        if (!lowest) lowest = n;
        highest = n;
      }
    }
    // Maps a harmonic limit to the table already built for it. A pure sine has the limit 1 on each
    // key, so all 128 keys share one table.
    std::map<int, int> tableOfLimit;
    for (int key = 0; key < 128; ++key) {
      // Groups of three keys take their limit from the highest key, which has the least room below
      // 22050 Hz. Key 69 belongs to 69-71; key 71 is about 493.9 Hz, so one period per cycle
      // allows floor(44.6) = 44 harmonics. The last group is 126 and 127 only.
      const int top = std::min(127, key / kKeysPerRange * kKeysPerRange + kKeysPerRange - 1);
      const int limit = int(std::floor(kNyquist * r.periods / keyFrequency(top)));
      // Keys whose limit lies below the lowest partial get a silent table: anything else would alias.
      const int used = std::min({limit, highest, cap}) >= lowest ? std::min({limit, highest, cap}) : 0;
      auto found = tableOfLimit.find(used);
      if (found == tableOfLimit.end()) {
        // The length is a power of two with at least four units per period of the highest
        // harmonic: 44 harmonics fit in 256 units, 512 need 2048.
        int units = 256;
        while (units < 4 * used) units *= 2;
        Table t;
        t.unitsPerPeriod = double(units) / r.periods;
        const std::vector<double> sustain = synthesise(r.sustain, used, units);
        if (!attack) {
          t.units = sustain;
        } else {
          Coefficients delta(r.sustain.size());
          // Mixing sustain + w * (attack - sustain) is linear, so two syntheses are enough for the
          // whole attack, however many cycles it lasts.
          for (size_t n = 0; n < delta.size(); ++n) delta[n] = r.attack[n] - r.sustain[n];
          const std::vector<double> change = synthesise(delta, used, units);
          t.loopUnits = r.attackCycles * units;
          t.units.resize(size_t(t.loopUnits + units));
          // The weight follows attackCurve over the attack cycles and is 0 in the final cycle, so
          // the loop is the pure sustain spectrum. Taking i modulo units keeps the phase running
          // on across cycle borders, which prevents a click where the loop starts.
          for (int i = 0; i < t.loopUnits + units; ++i) {
            const double time = double(i) / t.loopUnits;
            const double w = i < t.loopUnits ? r.attackCurve(time) : 0.0;
            t.units[size_t(i)] = sustain[size_t(i % units)] + w * change[size_t(i % units)];
          }
        }
        // The index is taken before push_back, when the size is still the position the new table
        // will get.
        found = tableOfLimit.emplace(used, int(tables.size())).first;
        tables.push_back(std::move(t));
      }
      tableOfKey[size_t(key)] = found->second;
    }
  }

  // One peak over all tables gives one scale, so the level doesn't jump from one key range to the
  // next. A fully silent wave has peak 0 and gets scale 0 instead of a division by zero.
  double peak = 0;
  for (const Table& t : tables) {
    for (double v : t.units) peak = std::max(peak, std::fabs(v));
  }
  const double scale = peak > 0 ? (r.noise ? 0.9 * 32767.0 : kPeak) / peak : 0.0;

  std::vector<uint32_t> words(128, 0u);
  std::vector<uint32_t> offsets;
  for (const Table& t : tables) {
    offsets.push_back(uint32_t(words.size()));
    putTable(words, t, scale);
  }
  // The offsets are known only after the tables are laid out, so the key words, zero until now,
  // are filled in last.
  for (int key = 0; key < 128; ++key) words[size_t(key)] = offsets[size_t(tableOfKey[size_t(key)])];
  return toBytes(words);
}

// ---- Spectra -------------------------------------------------------------------------------------

Coefficients harmonicSeries(int count, const std::function<double(int)>& amplitude) {
  Coefficients c(size_t(count) + 1);
  for (int n = 1; n <= count; ++n) c[size_t(n)] = sinePartial(amplitude(n));
  return c;
}

// Drawbar registration: nine digits 0..8 for 16', 5 1/3', 8', 4', 2 2/3', 2', 1 3/5', 1 1/3', 1'. The
// table cycle is that of the 16' pipe, so the 8' fundamental is harmonic 2.
Coefficients drawbars(const char* registration) {
  // Harmonics in the order of the digits, not ascending: the second drawbar, 5 1/3', is harmonic 3
  // and the third, 8', is harmonic 2.
  static const int kHarmonic[9] = {1, 3, 2, 4, 6, 8, 10, 12, 16};
  Coefficients c(17);
  for (int i = 0; i < 9; ++i) {
    const int d = registration[i] - '0';
    // Each step is 3 dB: digit 8 gives amplitude 1, digit 4 is 12 dB down at about 0.25, and 0
    // leaves the pipe out. The string must hold nine digits.
    if (d > 0) c[size_t(kHarmonic[i])] += sinePartial(std::pow(10.0, (d - 8) * 3.0 / 20.0));
  }
  return c;
}

// A voice-like spectrum: a glottal tilt through three formant resonances, at a fundamental of 110 Hz.
Coefficients vowel(double f1, double f2, double f3) {
  const double f0 = 110.0;
  // 5000 / 110 gives 45 harmonics. Their amplitudes are fixed per harmonic, so the formants move
  // along with the key played.
  const int count = int(5000.0 / f0);
  return harmonicSeries(count, [&](int n) {
    const double f = n * f0;
    auto peak = [&](double centre, double width, double gain) {
      // A resonance falls to half its gain one width away from its centre. For a formant at 730 Hz
      // with width 90, harmonic 7 at 770 Hz has x = 0.44 and gets about 0.84 of the gain.
      const double x = (f - centre) / width;
      return gain / (1.0 + x * x);
    };
    return (1.0 / n) * (0.02 + peak(f1, 90, 1.0) + peak(f2, 110, 0.6) + peak(f3, 160, 0.3));
  });
}

// Inharmonic partials as (ratio to the fundamental, amplitude) over a table cycle of `periods` periods.
Coefficients partials(int periods, const std::vector<std::pair<double, double>>& list) {
  Coefficients c(size_t(kMaxHarmonic) + 1);
  int index = 0;
  for (const auto& [ratio, amplitude] : list) {
    // Ratios are rounded to whole harmonics of the long cycle so that the table still loops. With
    // 40 periods the grid is 1/40: ratio 2.76 gives 110.4, hence harmonic 110, which sounds at
    // 2.75. Partials that land on the same harmonic add up.
    const int n = int(std::lround(ratio * periods));
    // Spread start phases so the partials do not all peak together.
    if (n >= 1 && n <= kMaxHarmonic) c[size_t(n)] += sinePartial(amplitude, 0.137 * index++);
  }
  return c;
}

// Advances the caller's state modulo 2^32. The callers drop the low 8 bits, the least random ones
// of such a generator, and divide the remaining 24 by 2^24 for a number in [0, 1).
uint32_t nextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state;
}

// A seamless loop of noise: random phases over a shaped spectrum (bin k of the loop sounds at
// k * 44100 / 65536 Hz when the table plays one unit per sample).
std::vector<double> noiseLoop(uint32_t seed, const std::function<double(double)>& shape) {
  std::vector<Complex> a(kNoiseUnits, Complex());
  // Starting at bin 1 leaves out the DC term and keeps f above 0, which the 1/sqrt(f) shape of the
  // pink noise needs.
  for (int k = 1; k < kNoiseUnits / 2; ++k) {
    const double f = k * 44100.0 / kNoiseUnits;
    // A bin draws its phase even where its amplitude is tiny, so the phases depend on the seed
    // alone and not on the shape.
    const double phase = (nextRandom(seed) >> 8) / double(1 << 24);
    a[size_t(k)] = std::polar(shape(f), 2.0 * kPi * phase);
  }
  fft(a, +1);
  std::vector<double> v(kNoiseUnits);
  for (int i = 0; i < kNoiseUnits; ++i) v[size_t(i)] = a[size_t(i)].real();
  return v;
}

// For widths other than one half the mean isn't zero, but analyse drops it: a quarter pulse
// averages -0.5 before that.
double pulse(double t, double width) { return t < width ? 1.0 : -1.0; }

// Names have the form Group\Name, and factoryWavesMarkdown takes the part before the backslash as
// its heading. The periods argument must match the cycle the coefficients were made for, because
// both the pitch and the harmonic limit come from it.
std::vector<Recipe> recipes() {
  std::vector<Recipe> list;
  auto add = [&](const std::string& name, const std::string& archive, const std::string& description,
                 Coefficients sustain, int periods = 1) {
    Recipe r;
    r.name = name;
    r.archive = archive;
    r.description = description;
    r.sustain = std::move(sustain);
    r.periods = periods;
    list.push_back(std::move(r));
  };
  auto addAttack = [&](const std::string& name, const std::string& description, Coefficients sustain,
                       Coefficients attack, int cycles, std::function<double(double)> curve) {
    Recipe r;
    r.name = name;
    r.archive = "digital.vfs";
    r.description = description;
    r.attack = std::move(attack);
    r.sustain = std::move(sustain);
    // Both spectra are padded with zeros to the longer length, as buildImage requires.
    r.sustain.resize(std::max(r.sustain.size(), r.attack.size()));
    r.attack.resize(r.sustain.size());
    r.attackCycles = cycles;
    r.attackCurve = std::move(curve);
    list.push_back(std::move(r));
  };
  auto addNoise = [&](const std::string& name, const std::string& description, std::vector<double> units) {
    Recipe r;
    r.name = name;
    r.archive = "noise.vfs";
    r.description = description;
    r.noise = true;
    r.noiseUnits = std::move(units);
    list.push_back(std::move(r));
  };

  const std::string basic = "basic.vfs";
  add("Basic\\Sine", basic, "pure sine", harmonicSeries(1, [](int) { return 1.0; }));
  add("Basic\\Triangle", basic, "triangle: odd harmonics falling 12 dB per octave",
      analyse([](double t) { return 1.0 - 4.0 * std::fabs(t - 0.5); }));
  add("Basic\\Saw", basic, "sawtooth: every harmonic at 1/n",
      analyse([](double t) { return 1.0 - 2.0 * t; }));
  add("Basic\\Square", basic, "square: odd harmonics at 1/n",
      analyse([](double t) { return pulse(t, 0.5); }));
  for (const auto& [label, width] : std::vector<std::pair<std::string, double>>{
           {"33", 1.0 / 3.0}, {"25", 0.25}, {"12", 0.125}, {"6", 0.0625}}) {
    add("Pulse\\Pulse " + label, basic, "pulse of " + label + " % width",
        analyse([w = width](double t) { return pulse(t, w); }));
  }
  add("Series\\Odd Soft", basic, "odd harmonics at 1/n^2, hollow and round",
      harmonicSeries(kMaxHarmonic, [](int n) { return n % 2 ? 1.0 / (double(n) * n) : 0.0; }));
  add("Series\\Odd Bright", basic, "odd harmonics at 1/sqrt(n), a reedy buzz",
      harmonicSeries(kMaxHarmonic, [](int n) { return n % 2 ? 1.0 / std::sqrt(double(n)) : 0.0; }));
  add("Series\\Even", basic, "fundamental and even harmonics at 1/n",
      harmonicSeries(kMaxHarmonic, [](int n) { return n == 1 || n % 2 == 0 ? 1.0 / n : 0.0; }));
  add("Series\\Even Soft", basic, "fundamental and even harmonics at 1/n^2",
      harmonicSeries(kMaxHarmonic, [](int n) { return n == 1 || n % 2 == 0 ? 1.0 / (double(n) * n) : 0.0; }));
  // n & (n - 1) is zero only for powers of two. Harmonic 4 is two octaves up and gets 0.7071
  // squared, about 0.5.
  add("Series\\Octaves", basic, "harmonics 1, 2, 4 ... 256, each 3 dB down", harmonicSeries(256, [](int n) {
        return (n & (n - 1)) == 0 ? std::pow(0.7071, std::log2(double(n))) : 0.0;
      }));
  add("Series\\Flat 16", basic, "harmonics 1 to 16 at equal level, a bright buzz",
      harmonicSeries(16, [](int) { return 1.0; }));

  const std::string colour = "colour.vfs";
  // Two periods per cycle, since drawbars counts from the 16' pipe: the key's own pitch is
  // harmonic 2.
  add("Organ\\Jazz", colour, "drawbars 888000000", drawbars("888000000"), 2);
  add("Organ\\Full", colour, "drawbars 888888888", drawbars("888888888"), 2);
  add("Organ\\Flutes", colour, "drawbars 008400000", drawbars("008400000"), 2);
  add("Organ\\Reedy", colour, "drawbars 008080600", drawbars("008080600"), 2);
  add("Organ\\Bright", colour, "drawbars 006876540", drawbars("006876540"), 2);
  add("Organ\\Sub", colour, "drawbars 850000000", drawbars("850000000"), 2);

  add("Vowel\\A", colour, "vowel a (formants 730, 1090, 2440 Hz at 110 Hz)", vowel(730, 1090, 2440));
  add("Vowel\\E", colour, "vowel e (formants 530, 1840, 2480 Hz at 110 Hz)", vowel(530, 1840, 2480));
  add("Vowel\\I", colour, "vowel i (formants 270, 2290, 3010 Hz at 110 Hz)", vowel(270, 2290, 3010));
  add("Vowel\\O", colour, "vowel o (formants 570, 840, 2410 Hz at 110 Hz)", vowel(570, 840, 2410));
  add("Vowel\\U", colour, "vowel u (formants 300, 870, 2240 Hz at 110 Hz)", vowel(300, 870, 2240));

  // Forty periods per cycle let harmonic 20 be the hum at half the key's pitch, and give the other
  // ratios a fine grid to round to.
  constexpr int kBellPeriods = 40;
  add("Bell\\Church", colour, "hum, prime, minor third, fifth, nominal and upper partials",
      partials(kBellPeriods, {{0.5, 0.6},
                              {1.0, 1.0},
                              {1.2, 0.7},
                              {1.5, 0.4},
                              {2.0, 0.8},
                              {2.5, 0.3},
                              {2.67, 0.25},
                              {3.0, 0.2},
                              {4.2, 0.12},
                              {5.4, 0.08}}),
      kBellPeriods);
  add("Bell\\Tubular", colour, "free-bar partials 1, 2.76, 5.40, 8.93",
      partials(kBellPeriods, {{1.0, 1.0}, {2.76, 0.55}, {5.40, 0.3}, {8.93, 0.15}}), kBellPeriods);
  add("Bell\\Glass", colour, "glassy partials 1, 2.32, 4.25, 6.63, 9.38",
      partials(kBellPeriods, {{1.0, 1.0}, {2.32, 0.6}, {4.25, 0.45}, {6.63, 0.3}, {9.38, 0.2}}),
      kBellPeriods);
  add("Bell\\Marimba", colour, "wooden bar: partials 1, 3.93, 9.2",
      partials(kBellPeriods, {{1.0, 1.0}, {3.93, 0.35}, {9.2, 0.1}}), kBellPeriods);
  {
    // The seed and the order of draws, ratio before level, fix the sound of the gong; another draw
    // in between would change the partials after it. Ratios lie from 0.6 up to 6, and levels fall
    // as the ratio rises.
    uint32_t seed = 7;
    std::vector<std::pair<double, double>> gong{{1.0, 1.0}};
    for (int i = 0; i < 24; ++i) {
      const double ratio = 0.6 + 5.4 * (nextRandom(seed) >> 8) / double(1 << 24);
      gong.emplace_back(ratio, 0.5 / (0.5 + ratio) * (0.4 + 0.6 * (nextRandom(seed) >> 8) / double(1 << 24)));
    }
    add("Bell\\Gong", colour, "a dense cluster of 25 inharmonic partials", partials(kBellPeriods, gong),
        kBellPeriods);
  }

  const std::string digital = "digital.vfs";
  add("Digital\\Sync Saw", digital, "saw hard-synced at 2.7 times the fundamental",
      analyse([](double t) { return 1.0 - 2.0 * frac(2.7 * t); }));
  add("Digital\\Sync Square", digital, "square hard-synced at 3.3 times the fundamental",
      analyse([](double t) { return pulse(frac(3.3 * t), 0.5); }));
  add("Digital\\Stepped Sine", digital, "sine in eight steps",
      analyse([](double t) { return std::floor(std::sin(2 * kPi * t) * 4.0 + 0.5) / 4.0; }));
  // floor gives 15 down to 0, so the levels run from 0.9375 to -0.9375 in steps of 0.125. The
  // value 16 would need t = 0, which the half-point sampling never reaches.
  add("Digital\\Bit Saw", digital, "sawtooth in sixteen steps",
      analyse([](double t) { return (std::floor(16.0 * (1.0 - t)) - 7.5) / 8.0; }));
  // The curve is never negative; its level shift comes from analyse leaving out the DC term.
  add("Digital\\Rectified", digital, "full-wave rectified sine with its level shifted to zero",
      analyse([](double t) { return std::fabs(std::sin(kPi * t)); }));
  add("Digital\\Resonant", digital, "phase-distorted resonance at 6 times the fundamental",
      analyse([](double t) { return (1.0 - t) * std::cos(2 * kPi * 6.0 * t); }));
  add("Digital\\FM Metal", digital, "sine phase-modulated by its 7th harmonic, index 4",
      analyse([](double t) { return std::sin(2 * kPi * t + 4.0 * std::sin(2 * kPi * 7.0 * t)); }));
  // Harmonic 8 is the lowest partial. Keys 99-101 are limited by key 101 at about 2794 Hz to 7
  // harmonics, so from key 99 up the table is silent.
  add("Digital\\Cluster", digital,
      "harmonics 8 to 24 at equal level; silent from the keys where the 8th passes 22050 Hz",
      harmonicSeries(24, [](int n) { return n >= 8 ? 1.0 : 0.0; }));

  // One-shot attacks: `cycles` periods of a changing spectrum, then a single looped period.
  auto decay = [](double power) { return [power](double t) { return std::pow(1.0 - t, power); }; };
  addAttack("Attack\\Pluck", "bright pluck mellowing into a soft saw",
            harmonicSeries(kMaxAttackHarmonic, [](int n) { return 1.0 / std::pow(double(n), 2.0); }),
            harmonicSeries(kMaxAttackHarmonic, [](int n) { return 1.0 / n; }), 24, decay(3.0));
  {
    Coefficients sustain = drawbars("008400000");
    // drawbars returns 17 coefficients, so the vector is lengthened before harmonics up to 60 are
    // added to its copy.
    sustain.resize(kMaxAttackHarmonic + 1);
    Coefficients chiff = sustain;
    uint32_t seed = 11;
    for (int n = 5; n <= 60; ++n) {
      chiff[size_t(n)] += sinePartial(0.25 / std::sqrt(double(n)), (nextRandom(seed) >> 8) / double(1 << 24));
    }
    addAttack("Attack\\Chiff Flute", "organ flute 8' + 4' with a breathy chiff", sustain, chiff, 16,
              decay(2.0));
    // addAttack takes no period count, so it is set on the recipe just appended; this must come
    // before another recipe is added. The 16 attack cycles thus last 32 periods of the note.
    list.back().periods = 2;
  }
  // Here the attack spectrum is the duller one, a weak fundamental alone, so the harmonics grow in
  // as its weight falls. The sustain peaks at harmonic 3 and is down to half at harmonic 7.
  addAttack("Attack\\Brass", "brass: the upper harmonics swell in over the attack",
            harmonicSeries(60, [](int n) { return 1.0 / (1.0 + std::pow((n - 3.0) / 4.0, 2.0)); }),
            harmonicSeries(60, [](int n) { return n == 1 ? 0.3 : 0.0; }), 20, decay(1.5));
  {
    // The sustain has 5 coefficients and the strike 513; addAttack evens them out.
    Coefficients sustain = harmonicSeries(4, [](int n) { return n == 1 ? 1.0 : (n == 4 ? 0.1 : 0.0); });
    Coefficients strike = partials(1, {{1.0, 1.0}, {4.0, 0.6}, {10.0, 0.5}, {17.0, 0.35}, {27.0, 0.25}});
    addAttack("Attack\\Mallet", "mallet strike of bright partials over a sine", sustain, strike, 12,
              decay(4.0));
  }

  addNoise("Noise\\White", "white noise, a loop of 65536 units", noiseLoop(1, [](double) { return 1.0; }));
  addNoise("Noise\\Pink", "pink noise (3 dB per octave), a loop of 65536 units",
           noiseLoop(2, [](double f) { return 1.0 / std::sqrt(f); }));
  addNoise("Noise\\Breath", "band of noise around 1.2 kHz at middle C, a loop of 65536 units",
           noiseLoop(3, [](double f) {
             const double x = (f - 1200.0) / 500.0;
             return std::exp(-0.5 * x * x);
           }));
  return list;
}

}  // namespace

std::vector<FactoryWave> makeFactoryWaves() {
  std::vector<FactoryWave> waves;
  for (const Recipe& r : recipes()) {
    FactoryWave w;
    w.name = r.name;
    w.archive = r.archive;
    w.description = r.description;
    w.bandLimited = !r.noise;
    w.image = buildImage(r);
    waves.push_back(std::move(w));
  }
  // The order by archive and then name keeps the waves of a group together, which
  // factoryWavesMarkdown relies on to print each heading once.
  std::stable_sort(waves.begin(), waves.end(), [](const FactoryWave& a, const FactoryWave& b) {
    return a.archive != b.archive ? a.archive < b.archive : a.name < b.name;
  });
  return waves;
}

// Collects the waves into one writer per archive name before writing. It stops at the first file
// that fails, leaving those already written in place, and names the path in error if the caller
// passed one.
bool writeFactoryArchives(const std::vector<FactoryWave>& waves, const std::string& dir, std::string* error) {
  std::map<std::string, VfsWriter> archives;
  for (const FactoryWave& w : waves) archives[w.archive].add(w.name, w.image, VfsWriter::Coding::kSmallest);
  for (const auto& [file, writer] : archives) {
    const std::string path = dir + "/" + file;
    if (!writer.writeFile(path)) {
      if (error) *error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

std::string factoryWavesMarkdown(const std::vector<FactoryWave>& waves) {
  std::ostringstream out;
  out << "# Factory waves\n\n"
      << "The waves the instrument ships with, in the archives of the bundle's `waves` folder. An operator\n"
      << "plays one when its shape names it (\"Group\\Name\"). They are made at build time by\n"
      << "`vorna-wavegen`; this list is written by `vorna-wavegen --markdown`.\n\n"
      << "Tonal waves are band-limited per range of three keys: the table a key plays holds no partial "
         "above\n"
      << "22050 Hz at that key's pitch. Noise tables are long loops read at any rate; \"Attack\" waves play\n"
      << "a one-shot attack once and then loop their last period.\n";
  std::string group;
  for (const FactoryWave& w : waves) {
    const std::string g = w.name.substr(0, w.name.find('\\'));
    // A new heading starts when the group differs from that of the wave before, so an unsorted
    // list would repeat headings.
    if (g != group) {
      group = g;
      out << "\n## " << group << "\n\n| Name | Archive | Sound |\n|---|---|---|\n";
    }
    out << "| `" << w.name << "` | " << w.archive << " | " << w.description << " |\n";
  }
  return out.str();
}

}  // namespace vorna
