/*
 * Writes stereo WAV files with WavWriter, reads them back through libsndfile and compares format
 * and samples with what went in. Left and right go in as separate arrays and come back
 * interleaved, so frame i is at 2i and 2i + 1. The last test feeds LevelMeter waves whose levels
 * are known in advance.
 */
#include "wav_writer.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <limits>

#include "level_meter.h"
#include "render_error.h"
#include "render_test_util.h"

using namespace vorna;

namespace {

struct ReadBack {
  // Zeroed because sf_open expects the format field to be 0 when it opens a file for reading.
  SF_INFO info{};
  std::vector<float> samples;  // interleaved
};

ReadBack readWav(const std::string& path) {
  ReadBack r;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &r.info);
  EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
  // EXPECT_NE only records the failure, so the null handle has to be caught here. The caller gets
  // an empty result.
  if (!f) return r;
  // sf_readf_float counts frames, not samples, so the buffer needs frames times channels: 2000
  // floats for 1000 stereo frames.
  r.samples.resize((size_t)(r.info.frames * r.info.channels));
  sf_readf_float(f, r.samples.data(), r.info.frames);
  sf_close(f);
  return r;
}

TEST(WavWriter, WritesEachFormatThatReadsBack) {
  // The tolerance is one step of the format, 2^-15 for 16 bits and 2^-23 for 24. Float must come
  // back exactly.
  struct {
    SampleFormat format;
    int subtype;
    float tolerance;
  } cases[] = {{SampleFormat::kPcm16, SF_FORMAT_PCM_16, 1.0f / 32768},
               {SampleFormat::kPcm24, SF_FORMAT_PCM_24, 1.0f / 8388608},
               {SampleFormat::kFloat, SF_FORMAT_FLOAT, 0.0f}};
  std::vector<float> left(1000), right(1000);
  for (int i = 0; i < 1000; ++i) {
    left[(size_t)i] = 0.8f * std::sin(i * 0.05f);
    right[(size_t)i] = -0.5f * std::sin(i * 0.013f);
  }
  for (const auto& c : cases) {
    // The three formats share one path, so each open must replace the file before it.
    std::string path = render_test::tempDir() + "/out.wav";
    WavWriter w;
    w.open(path, 48000, c.format);
    w.write(left.data(), right.data(), 300);  // blocks of any size follow on
    w.write(left.data() + 300, right.data() + 300, 700);
    w.close();
    ReadBack r = readWav(path);
    EXPECT_EQ(r.info.format, SF_FORMAT_WAV | c.subtype);
    EXPECT_EQ(r.info.channels, 2);
    EXPECT_EQ(r.info.samplerate, 48000);
    ASSERT_EQ(r.info.frames, 1000);
    for (size_t i = 0; i < 1000; ++i) {
      ASSERT_NEAR(r.samples[2 * i], left[i], c.tolerance) << i;
      ASSERT_NEAR(r.samples[2 * i + 1], right[i], c.tolerance) << i;
    }
  }
}

TEST(WavWriter, IntegerFormatsClipInsteadOfWrapping) {
  std::string path = render_test::tempDir() + "/loud.wav";
  float left[] = {1.5f, -2.0f}, right[] = {0.0f, 3.0f};
  WavWriter w;
  w.open(path, 44100, SampleFormat::kPcm16);
  w.write(left, right, 2);
  w.close();
  ReadBack r = readWav(path);
  ASSERT_EQ(r.samples.size(), 4u);
  // 1.5 scaled by 32768 is 49152, which would wrap to -16384 in 16 bits and read back as -0.5.
  // Indexes 0 and 2 are the left channel, 1 and 3 the right.
  EXPECT_GT(r.samples[0], 0.99f);
  EXPECT_LT(r.samples[2], -0.99f);
  EXPECT_GT(r.samples[3], 0.99f);
}

TEST(WavWriter, AnUnwritablePathIsAFileError) {
  WavWriter w;
  try {
    w.open(render_test::tempDir() + "/no/such/folder/out.wav", 44100, SampleFormat::kPcm24);
    ADD_FAILURE();
  } catch (const RenderError& e) {
    EXPECT_EQ(e.code(), ExitCode::kFile);
  }
}

TEST(LevelMeter, MeasuresPeakAndRmsInDecibels) {
  std::vector<float> sine(48000), half(48000), silence(48000, 0.0f);
  for (size_t i = 0; i < sine.size(); ++i) {
    // 1000 Hz at 48000 has 48 samples a cycle, so sample 12 hits the peak and the buffer holds
    // whole cycles. A full sine's RMS is 1/√2, or -3.01 dB; half the amplitude takes off another
    // 6.02.
    sine[i] = (float)std::sin(2 * M_PI * 1000.0 * (double)i / 48000.0);
    half[i] = 0.5f * sine[i];
  }
  LevelMeter m;
  m.add(sine.data(), half.data(), 48000);
  EXPECT_NEAR(m.peakDb(0), 0.0, 0.01);
  EXPECT_NEAR(m.rmsDb(0), -3.01, 0.01);
  EXPECT_NEAR(m.peakDb(1), -6.02, 0.01);
  EXPECT_NEAR(m.rmsDb(1), -9.03, 0.01);

  LevelMeter quiet;
  quiet.add(silence.data(), silence.data(), 48000);
  // Compared by equality, since the difference of two infinities is NaN.
  EXPECT_EQ(quiet.peakDb(0), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(quiet.rmsDb(1), -std::numeric_limits<double>::infinity());

  // The NaN is counted but must not spoil the peak, which comes from 1.25, about 1.94 dB. That
  // sample is also the one counted as clipped.
  float odd[] = {std::numeric_limits<float>::quiet_NaN(), 1.25f, -0.5f};
  LevelMeter faulty;
  faulty.add(odd, silence.data(), 3);
  EXPECT_EQ(faulty.nonFiniteSamples(), 1);
  EXPECT_EQ(faulty.clippedSamples(), 1);
  EXPECT_NEAR(faulty.peakDb(0), 20 * std::log10(1.25), 1e-9);
}

}  // namespace
