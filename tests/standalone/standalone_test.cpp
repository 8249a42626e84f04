// The standalone program end to end: a private JACK server on the dummy
// backend, the program as a child process and a client of the test's own
// that plays notes into it and records its outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "jack_session.h"
#include "patch/param_index.h"
#include "plugin_host.h"
#include "preset_file.h"
#if VORNA_STANDALONE_GUI
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "support/x_server.h"
#endif

namespace {

using namespace vorna::test;
using namespace std::chrono_literals;

constexpr double kRate = JackServer::kRate;

size_t seconds(double s) { return (size_t)(s * kRate); }

// The frequency from the median spacing of rising zero crossings, each placed
// between its two samples: robust against one glitched cycle.
double pitchOf(const std::vector<float>& x, size_t from, size_t to) {
  std::vector<double> crossings;
  for (size_t i = from + 1; i < to; ++i)
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) crossings.push_back((double)(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
  if (crossings.size() < 3) return 0.0;
  std::vector<double> periods;
  for (size_t i = 1; i < crossings.size(); ++i) periods.push_back(crossings[i] - crossings[i - 1]);
  std::nth_element(periods.begin(), periods.begin() + (long)periods.size() / 2, periods.end());
  return kRate / periods[periods.size() / 2];
}

double rms(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += (double)x[i] * x[i];
  return to > from ? std::sqrt(sum / (double)(to - from)) : 0.0;
}

float peak(const std::vector<float>& x, size_t from, size_t to) {
  float p = 0.0f;
  for (size_t i = from; i < to; ++i) p = std::max(p, std::fabs(x[i]));
  return p;
}

size_t firstNonFinite(const std::vector<float>& x, size_t to) {
  for (size_t i = 0; i < to; ++i)
    if (!std::isfinite(x[i])) return i;
  return to;
}

// The first sample from `from` on above the threshold (`to` when none).
size_t onset(const std::vector<float>& x, size_t from, size_t to, float threshold = 1e-3f) {
  for (size_t i = from; i < to; ++i)
    if (std::fabs(x[i]) > threshold) return i;
  return to;
}

class Standalone : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    dir_ = fs::temp_directory_path() /
           ("vorna-standalone-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "home");
    ASSERT_TRUE(server_.start(dir_)) << server_.log();
  }
  void TearDown() override {
    server_.stop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  fs::path stateFolder() const { return dir_ / "data" / "Kestrum" / "Vorna"; }

  // The factory bank with "Sub Bass" (program 19, current) made a plain sine
  // by turning off its triangle, through the instrument's own interface.
  std::string sineBank() {
    vorna::PluginHost host;
    host.load(std::string(VORNA_BUNDLE_DIR) + "/vorna.so", kRate, JackServer::kPeriod);
    host.setProgram(19);
    host.setParameter(vorna::param::kRawOut + 1, 0.0f);  // "Osc2 Raw Out"
    const fs::path file = dir_ / "sine.fxb";
    const std::vector<uint8_t> bytes =
        vorna::makeBankFile(host.getChunk(false), host.effect()->uniqueID, host.effect()->version, 64);
    std::ofstream(file, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
    return file.string();
  }

  bool start(Child& program, std::vector<std::string> args, bool withDisplay = false) {
    static int run = 0;
    args.insert(args.begin(), STANDALONE_TOOL);
    std::map<std::string, std::string> env = {
        {"JACK_DEFAULT_SERVER", server_.name()},
        {"XDG_DATA_HOME", (dir_ / "data").string()},
        {"HOME", (dir_ / "home").string()},
        {"VORNA_SETTINGS", (dir_ / "settings.conf").string()},
    };
    if (!withDisplay) env["DISPLAY"] = "";
    // In the sanitizer build: the program's own pieces are checked for leaks in
    // this process; libjack, Xlib and Cairo keep allocations for the process's life.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
    const std::string tag = std::to_string(run++);
    return program.spawn(args, env, dir_ / ("out" + tag), dir_ / ("err" + tag));
  }

  // Asks the program to quit as a terminal's Ctrl+C does, and answers its exit code.
  static int quit(Child& program) {
    program.kill(SIGINT);
    return program.wait(15s);
  }

  fs::path dir_;
  JackServer server_;
};

TEST_F(Standalone, PlaysANoteAtItsPitchAndFallsSilentAfterTheRelease) {
  Child vorna;
  ASSERT_TRUE(start(vorna, {"--no-gui", "--connect", "--fxb", sineBank()}));
  Probe probe;
  ASSERT_TRUE(probe.open(server_.name())) << server_.log();
  ASSERT_TRUE(probe.connectTo("Vorna", vorna, 20s))
      << "exit " << vorna.wait(0ms) << "\n" << vorna.out() << vorna.err() << server_.log();
  // --connect reaches the system's playback ports.
  jack_port_t* left = jack_port_by_name(probe.client(), "Vorna:out_left");
  jack_port_t* right = jack_port_by_name(probe.client(), "Vorna:out_right");
  const auto connectEnd = Clock::now() + 5s;
  while (!jack_port_connected_to(right, "system:playback_2") && Clock::now() < connectEnd)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(jack_port_connected_to(left, "system:playback_1"));
  EXPECT_TRUE(jack_port_connected_to(right, "system:playback_2"));

  probe.waitFrames(seconds(0.2));
  const size_t on = probe.recorded();
  probe.send({0x90, 69, 100});  // A4
  probe.waitFrames(seconds(0.8));
  const size_t off = probe.recorded();
  probe.send({0x80, 69, 0});
  probe.waitFrames(seconds(1.5));
  const size_t end = probe.recorded();

  const size_t start = onset(probe.left(), on, off);
  ASSERT_LT(start, off) << "no sound after the note-on\n" << vorna.err();
  EXPECT_LT(start - on, seconds(0.1));  // within a few cycles
  for (const std::vector<float>* channel : {&probe.left(), &probe.right()}) {
    EXPECT_NEAR(pitchOf(*channel, start + seconds(0.1), off), 440.0, 440.0 * 0.003);
    EXPECT_GT(rms(*channel, start + seconds(0.1), off), 0.01);
    EXPECT_LT(peak(*channel, end - seconds(0.3), end), 1e-4f) << "still sounding long after the note-off";
  }
  EXPECT_EQ(firstNonFinite(probe.left(), end), end);
  EXPECT_EQ(quit(vorna), 0) << vorna.err();
}

TEST_F(Standalone, KeepsPlayingAcrossABufferSizeChange) {
  Child vorna;
  ASSERT_TRUE(start(vorna, {"--no-gui", "--fxb", sineBank()}));
  Probe probe;
  ASSERT_TRUE(probe.open(server_.name())) << server_.log();
  ASSERT_TRUE(probe.connectTo("Vorna", vorna, 20s))
      << "exit " << vorna.wait(0ms) << "\n" << vorna.out() << vorna.err() << server_.log();

  probe.waitFrames(seconds(0.1));
  probe.send({0x90, 69, 100});
  probe.waitFrames(seconds(0.4));
  const size_t change = probe.recorded();
  ASSERT_EQ(jack_set_buffer_size(probe.client(), 1024), 0);  // larger than every block so far
  probe.waitFrames(seconds(0.3));
  // The instrument silences its voices when the block size changes, as a host's
  // change would; a note played after it sounds as before.
  probe.send({0x80, 69, 0});
  probe.waitFrames(seconds(0.05));
  const size_t on = probe.recorded();
  probe.send({0x90, 69, 100});
  probe.waitFrames(seconds(0.6));
  const size_t end = probe.recorded();
  probe.send({0x80, 69, 0});

  EXPECT_GT(rms(probe.left(), change - seconds(0.2), change), 0.01) << "no sound before the change";
  const size_t start = onset(probe.left(), on, end);
  ASSERT_LT(start, end) << "no sound after the change\n" << vorna.err();
  EXPECT_NEAR(pitchOf(probe.left(), start + seconds(0.1), end), 440.0, 440.0 * 0.003);
  // Every 10 ms of the second note sounds: no gap, no block left silent.
  for (size_t at = start + seconds(0.05); at + seconds(0.01) <= end; at += seconds(0.01))
    ASSERT_GT(rms(probe.left(), at, at + seconds(0.01)), 0.005) << "gap at " << (double)(at - on) / kRate << " s";
  EXPECT_EQ(firstNonFinite(probe.left(), end), end);
  EXPECT_EQ(firstNonFinite(probe.right(), end), end);
  EXPECT_EQ(quit(vorna), 0) << vorna.err();
  EXPECT_NE(vorna.out().find("now 1024 frames"), std::string::npos) << vorna.out();
}

TEST_F(Standalone, TheNextRunStartsWithTheProgramChosenInThisOne) {
  {
    Child first;
    ASSERT_TRUE(start(first, {"--no-gui"}));
    Probe probe;
    ASSERT_TRUE(probe.open(server_.name())) << server_.log();
    ASSERT_TRUE(probe.connectTo("Vorna", first, 20s)) << first.out() << first.err() << server_.log();
    probe.send({0xc0, 12});  // program change to 12
    probe.waitFrames(seconds(0.2));
    probe.close();
    ASSERT_EQ(quit(first), 0) << first.err();
    EXPECT_NE(first.out().find("Vorna: program 0 "), std::string::npos) << first.out();
    EXPECT_NE(first.out().find("saved program 12 "), std::string::npos) << first.out();
  }
  ASSERT_TRUE(fs::exists(stateFolder() / "standalone.fxb"));
  ASSERT_TRUE(fs::exists(stateFolder() / "standalone.fxp"));
  struct Case {
    std::vector<std::string> args;
    const char* startsWith;
  } cases[] = {
      {{"--no-gui"}, "Vorna: program 12 "},
      {{"--no-gui", "--program", "3"}, "Vorna: program 3 "},
  };
  for (const Case& c : cases) {
    Child next;
    ASSERT_TRUE(start(next, c.args));
    const auto end = Clock::now() + 20s;
    while (next.out().find("playing as") == std::string::npos && next.running() && Clock::now() < end)
      std::this_thread::sleep_for(20ms);
    EXPECT_EQ(quit(next), 0) << next.err();
    EXPECT_EQ(next.out().rfind(c.startsWith, 0), 0u) << next.out();
  }
}

TEST_F(Standalone, ADamagedStateFileIsKeptAsideAndTheFactoryBankPlays) {
  fs::create_directories(stateFolder());
  const std::string garbage = "CcnK this is not a bank at all";
  { std::ofstream(stateFolder() / "standalone.fxb", std::ios::binary) << garbage; }

  Child vorna;
  ASSERT_TRUE(start(vorna, {"--no-gui"}));
  const auto end = Clock::now() + 20s;
  while (vorna.out().find("playing as") == std::string::npos && vorna.running() && Clock::now() < end)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(quit(vorna), 0) << vorna.err();

  const std::string err = vorna.err();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("damaged"), std::string::npos) << err;
  EXPECT_NE(err.find("standalone.fxb.bad"), std::string::npos) << err;
  EXPECT_EQ(vorna.out().rfind("Vorna: program 0 \"", 0), 0u) << vorna.out();
  EXPECT_EQ(readText(stateFolder() / "standalone.fxb.bad"), garbage);
  // The state saved at the end is whole again, the damaged copy untouched.
  EXPECT_GT(fs::file_size(stateFolder() / "standalone.fxb"), 160u);
}

TEST_F(Standalone, AServerThatStopsWhilePlayingEndsTheProgramWithItsStateSaved) {
  Child vorna;
  ASSERT_TRUE(start(vorna, {"--no-gui", "--fxb", sineBank()}));
  Probe probe;
  ASSERT_TRUE(probe.open(server_.name())) << server_.log();
  ASSERT_TRUE(probe.connectTo("Vorna", vorna, 20s))
      << "exit " << vorna.wait(0ms) << "\n" << vorna.out() << vorna.err() << server_.log();
  probe.send({0x90, 60, 100});
  probe.waitFrames(seconds(0.2));
  server_.stop();

  EXPECT_EQ(vorna.wait(15s), 1) << vorna.err();
  EXPECT_NE(vorna.err().find("the JACK server stopped"), std::string::npos) << vorna.err();
  EXPECT_NE(vorna.err().find("the state is saved"), std::string::npos) << vorna.err();
  EXPECT_TRUE(fs::exists(stateFolder() / "standalone.fxb"));
}

#if VORNA_STANDALONE_GUI
TEST_F(Standalone, TheEditorOpensInAWindowOfItsOwnAndClosingItQuits) {
  REQUIRE_X();
  Child vorna;
  ASSERT_TRUE(start(vorna, {}, true));
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  const Atom iconAtom = XInternAtom(display, "_NET_WM_ICON", False);

  // The program's top-level window, found by its process id.
  Window window = 0;
  const auto end = Clock::now() + 20s;
  while (!window && vorna.running() && Clock::now() < end) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count && !window; ++i) {
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                             &after, &data) == Success &&
          data && items == 1 && *reinterpret_cast<long*>(data) == vorna.pid() &&
          childCount(display, children[i]) > 0)
        window = children[i];
      if (data) XFree(data);
    }
    if (children) XFree(children);
    if (!window) std::this_thread::sleep_for(50ms);
  }
  ASSERT_NE(window, 0u) << vorna.err();

  char* title = nullptr;
  XFetchName(display, window, &title);
  EXPECT_STREQ(title, "Vorna");
  if (title) XFree(title);
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* icon = nullptr;
  XGetWindowProperty(display, window, iconAtom, 0, 2, False, XA_CARDINAL, &type, &format, &items, &after, &icon);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(reinterpret_cast<long*>(icon)[0], 16);  // the first image: 16 x 16
  XFree(icon);

  // The editor fills the window and draws in it, which takes the idle calls.
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  XQueryTree(display, window, &root, &parent, &children, &count);
  ASSERT_GE(count, 1u);
  const Window editor = children[0];
  XFree(children);
  XWindowAttributes outer, inner;
  XGetWindowAttributes(display, window, &outer);
  XGetWindowAttributes(display, editor, &inner);
  EXPECT_EQ(inner.width, outer.width);
  EXPECT_EQ(inner.height, outer.height);
  EXPECT_GT(outer.width, 200);
  bool drawn = false;
  const auto drawEnd = Clock::now() + 10s;
  while (!drawn && Clock::now() < drawEnd) {
    const vorna::CColor c = readPixel(display, editor, inner.width / 2, inner.height / 2);
    drawn = c.red || c.green || c.blue;
    if (!drawn) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(drawn) << "the editor never drew into its window";

  // The window manager's close button.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &close);
  XFlush(display);
  EXPECT_EQ(vorna.wait(15s), 0) << vorna.err();
  EXPECT_NE(vorna.out().find("saved program"), std::string::npos) << vorna.out();
  XCloseDisplay(display);
}
#endif

// Without a server, and with a wrong command line, the program says why and ends at once.
TEST(StandaloneCommandLine, AnswersUsageAndAMissingServerWithExitCode2) {
  const fs::path dir = fs::temp_directory_path() / ("vorna-standalone-cli-" + std::to_string(getpid()));
  fs::create_directories(dir);
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* inOut;
    const char* inErr;
  } cases[] = {
      {{"--no-gui"}, 2, "", "no JACK server \"vorna-test-none\" is running; start one"},
      {{"--bogus"}, 2, "", "unknown option --bogus\nUsage: vorna"},
      {{"--program"}, 2, "", "--program needs a value"},
      {{"--help"}, 0, "--connect", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Child vorna;
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), STANDALONE_TOOL);
    ASSERT_TRUE(vorna.spawn(argv,
                            {{"JACK_DEFAULT_SERVER", "vorna-test-none"},
                             {"XDG_DATA_HOME", (dir / "data").string()},
                             {"DISPLAY", ""}},
                            dir / "out", dir / "err"));
    EXPECT_EQ(vorna.wait(15s), c.code);
    EXPECT_NE(vorna.out().find(c.inOut), std::string::npos) << vorna.out();
    EXPECT_NE(vorna.err().find(c.inErr), std::string::npos) << vorna.err();
    if (c.code == 2 && std::string(c.args[0]) == "--no-gui") {
      const std::string err = vorna.err();
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
