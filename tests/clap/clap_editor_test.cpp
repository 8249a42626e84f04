// The editor through the CLAP gui extension, on a window of the test's own under the tests' X server:
// opened with set_parent, driven only by what the host offers (its timers, the display connection's
// descriptor, or both), and a real drag of a control (XTEST) reaching the host as a gesture: begin,
// values, end. The plug-in is linked in here (its entry used as a host uses the module's) so that the
// test can find where a control is.
#include <gtest/gtest.h>

#ifdef VORNA_HAVE_XTEST
#include <atomic>
#include <thread>

#include "clap/clap_entry.h"
#include "clap/clap_plugin.h"
#include "clap_test_util.h"
#include "editor/bitmap_font.h"
#include "editor/editor_tags.h"
#include "editor/synth_editor.h"
#include "gui/c_frame.h"
#include "patch/param_index.h"
#include "platform/settings_store.h"
#include "support/x_server.h"
#include "support/x_user.h"

namespace vorna::test {
namespace {

const clap::PluginEntry kLinkedEntry = {
    clap::kVersion,
    [](const char* path) {
      startEditorModule();
      return clapEntryInit(path);
    },
    [] {},
    clapEntryFactory,
};

struct HostOffer {
  const char* name;
  bool timers;
  bool fds;
};

class ClapEditor : public ::testing::TestWithParam<HostOffer> {
 protected:
  void SetUp() override {
    if (!XServer::available()) GTEST_SKIP() << "no X display could be had";
    user_ = std::make_unique<XUser>();
    if (!user_->ok()) GTEST_SKIP() << "the X server has no XTEST extension";
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    host_.offerTimers = GetParam().timers;
    host_.offerFds = GetParam().fds;
    ASSERT_TRUE(host_.useEntry(&kLinkedEntry, clapModulePath())) << host_.error();
    ASSERT_TRUE(host_.create()) << host_.error();
    instrument_ = static_cast<ClapPlugin*>(host_.plugin()->pluginData)->instrument();
    ASSERT_NE(instrument_, nullptr);
    instrument_->settings().setString("Zoom", "100");  // whatever the screen's resolution
  }
  void TearDown() override {
    host_.destroy();
    if (display_) {
      if (window_) XDestroyWindow(display_, window_);
      XCloseDisplay(display_);
    }
    user_.reset();
  }

  // The host's window, of the size the plug-in asks, and the editor in it.
  void open() {
    const auto* gui = host_.extension<clap::PluginGui>(clap::kExtGui);
    ASSERT_NE(gui, nullptr);
    EXPECT_TRUE(gui->isApiSupported(host_.plugin(), "x11", false));
    EXPECT_FALSE(gui->isApiSupported(host_.plugin(), "x11", true));
    EXPECT_FALSE(gui->isApiSupported(host_.plugin(), "cocoa", false));
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1200, 900, 0, 0, 0);
    XMapWindow(display_, window_);
    XSync(display_, False);
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(host_.openEditor(window_, &width, &height));
    EXPECT_GT(width, 100u);
    EXPECT_GT(height, 100u);
    EXPECT_FALSE(gui->canResize(host_.plugin()));
    XResizeWindow(display_, window_, width, height);
    XSync(display_, False);
    EXPECT_EQ(host_.timerCount(), GetParam().timers ? 1u : 0u);
    EXPECT_EQ(host_.fdCount(), GetParam().fds ? 1u : 0u);
    loopFor(80);
  }
  void loopFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) host_.runEventLoop(5);
  }
  SynthEditor* editor() const { return dynamic_cast<SynthEditor*>(instrument_->editorLink()); }
  Window editorWindow() const {
    return static_cast<Window>(reinterpret_cast<uintptr_t>(editor()->getFrame()->getSystemWindow()));
  }
  // A point on character index of a number field, in its middle row.
  CPoint onCharacter(long tag, int index) const {
    const CControl* control = editor()->registry().at(tag);
    EXPECT_NE(control, nullptr) << tag;
    const CRect r = control ? control->getFrameRect() : CRect();
    const int advance = BitmapFont::slot(0).glyphWidth() + 1;
    return CPoint(r.left + index * advance + advance / 2, (r.top + r.bottom) / 2);
  }

  ClapHost host_;
  Instrument* instrument_ = nullptr;
  Display* display_ = nullptr;
  Window window_ = 0;
  std::unique_ptr<XUser> user_;
};

// A drag of the main Level's read-out: the host hears begin, the values as they move, end, through
// the flush it is asked for (the plug-in is not processing); the value it is told is the one set.
TEST_P(ClapEditor, DragReachesTheHostAsAGesture) {
  double before = 0.0;
  ASSERT_TRUE(host_.paramValue(param::kLevel, before));
  open();
  const CPoint at = onCharacter(tag::kSecondControl + param::kLevel, 16 - 2);
  const Window w = editorWindow();
  std::atomic<bool> done{false};
  std::thread user([&] {
    user_->drag(w, at.x, at.y, at.x, at.y - 20, 8, 15);
    done = true;
  });
  // The host's loop: only what it offered drives the editor.
  while (!done) host_.runEventLoop(5);
  user.join();
  loopFor(80);
  EXPECT_GT(host_.flushRequests, 0);
  host_.flushParams();

  double after = 0.0;
  ASSERT_TRUE(host_.paramValue(param::kLevel, after));
  EXPECT_NEAR(after, std::min(1.0, before + 0.20), 1e-3);
  const auto& out = host_.outEvents;
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out.front().type, clap::kEventParamGestureBegin);
  EXPECT_EQ(out.back().type, clap::kEventParamGestureEnd);
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].param, uint32_t(param::kLevel)) << i;
    if (i > 0 && i + 1 < out.size()) {
      EXPECT_EQ(out[i].type, clap::kEventParamValue) << i;
    }
  }
  EXPECT_NEAR(out[out.size() - 2].value, after, 1e-6);
  EXPECT_GT(host_.dirtyMarks, 0);

  // Closed: the host's timer and descriptor are given back.
  host_.closeEditor();
  EXPECT_EQ(host_.timerCount(), 0u);
  EXPECT_EQ(host_.fdCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Offers, ClapEditor,
                         ::testing::Values(HostOffer{"TimersAndDescriptors", true, true},
                                           HostOffer{"TimersOnly", true, false},
                                           HostOffer{"DescriptorsOnly", false, true}),
                         [](const ::testing::TestParamInfo<HostOffer>& info) { return info.param.name; });

}  // namespace
}  // namespace vorna::test

#endif  // VORNA_HAVE_XTEST
