// The plug-in played through jalv, the LV2 host's console front end, on a private JACK server (dummy
// backend): a MIDI note into its atom port, its pitch out of its audio ports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "standalone/jack_session.h"

namespace {

using namespace vorna::test;
using namespace std::chrono_literals;

constexpr double kRate = JackServer::kRate;

size_t seconds(double s) { return size_t(s * kRate); }

// The frequency from the median spacing of rising zero crossings.
double pitchOf(const std::vector<float>& x, size_t from, size_t to) {
  std::vector<double> crossings;
  for (size_t i = from + 1; i < to; ++i)
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) crossings.push_back(double(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
  if (crossings.size() < 3) return 0.0;
  std::vector<double> periods;
  for (size_t i = 1; i < crossings.size(); ++i) periods.push_back(crossings[i] - crossings[i - 1]);
  std::nth_element(periods.begin(), periods.begin() + long(periods.size() / 2), periods.end());
  return kRate / periods[periods.size() / 2];
}

size_t onset(const std::vector<float>& x, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (std::fabs(x[i]) > 1e-3f) return i;
  return to;
}

TEST(Jalv, PlaysANoteAtItsPitch) {
  const fs::path dir = fs::temp_directory_path() / ("vorna-jalv-" + std::to_string(getpid()));
  fs::create_directories(dir / "lv2");
  fs::create_symlink(VORNA_LV2_BUNDLE_DIR, dir / "lv2" / "vorna.lv2");
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup{dir};

  JackServer server;
  ASSERT_TRUE(server.start(dir)) << server.log();
  // jalv reads commands from its input and ends at its end: an input that stays open.
  Child jalv;
  ASSERT_TRUE(jalv.spawn({"sh", "-c", "sleep 600 | jalv -x -n vorna-lv2 urn:kestrum:vorna"},
                         {{"LV2_PATH", (dir / "lv2").string()}, {"JACK_DEFAULT_SERVER", server.name()}},
                         dir / "jalv.out", dir / "jalv.err", true));
  Probe probe;
  ASSERT_TRUE(probe.open(server.name())) << server.log();
  ASSERT_TRUE(probe.connectTo("vorna-lv2", jalv, 30s)) << jalv.out() << jalv.err() << server.log();

  probe.send({0xc0, 29});  // "Whistle"
  probe.waitFrames(seconds(0.3));
  const size_t on = probe.recorded();
  probe.send({0x90, 69, 100});  // A4
  probe.waitFrames(seconds(0.8));
  const size_t off = probe.recorded();
  probe.send({0x80, 69, 0});
  probe.waitFrames(seconds(0.2));

  const size_t start = onset(probe.left(), on, off);
  ASSERT_LT(start, off) << "no sound after the note-on\n" << jalv.err();
  EXPECT_LT(start - on, seconds(0.1));
  for (const std::vector<float>* channel : {&probe.left(), &probe.right()})
    EXPECT_NEAR(pitchOf(*channel, start + seconds(0.2), off), 440.0, 440.0 * 0.003);
  probe.close();
}

}  // namespace
