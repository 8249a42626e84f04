// The LV2 run takes no heap memory: every allocation and free on the thread is counted while blocks
// render with MIDI storms, program changes, tuning messages and every parameter moved through its port.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "lv2/lilv_host.h"
#include "patch/param_index.h"
#include "patch/param_table.h"
#include "support/heap_counter.h"

namespace vorna::test {
namespace {

TEST(Lv2RealTime, RunNeverAllocates) {
  LilvBundle bundle(VORNA_LV2_BUNDLE_DIR);
  Lv2Instance lv2(bundle, 48000.0, 256);
  ASSERT_TRUE(lv2.ok());
  lv2.aroundRun = [](bool running) { heap::counting = running; };
  // A tuning message: one note retuned (real-time single-note tuning change).
  const std::vector<uint8_t> mts = {0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 69, 69, 0x20, 0x00, 0xf7};
  std::vector<float> left, right;
  float peak = 0.0f;
  long blocks = 0;
  for (int config = 0; config < 8; ++config) {
    lv2.sendMidi({0xc0, uint8_t(config * 7 % 64)});  // a program change on the audio thread
    for (int b = 0; b < 60; ++b, ++blocks) {
      for (int n = 0; n < 3; ++n)
        lv2.sendMidi({0x90, uint8_t(36 + (b * 7 + n * 11) % 60), uint8_t(40 + (b + n * 13) % 87)}, n * 50);
      if (b % 2) lv2.sendMidi({0x80, uint8_t(36 + ((b - 1) * 7) % 60), 0}, 10);
      lv2.sendMidi({0xd0, uint8_t((b * 5) % 128)}, 20);
      lv2.sendMidi({0xe0, 0, uint8_t((b * 9) % 128)}, 40);
      if (b % 20 == 0) lv2.sendMidi(mts, 60);
      // Every parameter moves through its port, a few per block.
      for (int k = 0; k < 4; ++k) {
        const int i = (blocks * 4 + k) % kNumParams;
        lv2.control(3 + uint32_t(i)) = float((b * 37 + k * 11) % 100) / 100.0f;
      }
      left.clear();
      right.clear();
      lv2.render(left, right, 256);
      for (float v : left) peak = std::max(peak, std::fabs(v));
    }
    lv2.sendMidi({0xb0, 123, 0});
  }
  heap::counting = false;
  EXPECT_EQ(0, heap::calls()) << "over " << blocks << " blocks";
  EXPECT_GT(peak, 0.0f);
}

}  // namespace
}  // namespace vorna::test
