// vorna: the instrument without a host. Loads the plug-in through its VST 2
// interface, plays it as a JACK client (MIDI in, stereo out) and shows its
// editor in a window of its own; the bank and the edited program are kept
// in the user's data folder from one run to the next.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "jack_player.h"
#include "options.h"
#include "plugin_host.h"
#include "plugin_lookup.h"
#include "plugin_search.h"
#include "preset_file.h"
#include "render_error.h"
#include "state_files.h"
#if VORNA_STANDALONE_GUI
#include "editor_window.h"
#endif

namespace fs = std::filesystem;
using namespace vorna;

namespace {

constexpr const char* kClientName = "Vorna";
constexpr const char* kWindowTitle = "Vorna";
constexpr auto kIdlePeriod = std::chrono::milliseconds(20);  // the editor's idle calls, 50 a second
constexpr int kExitServerLost = 1;

std::atomic<bool> quitRequested{false};
int wakePipe[2] = {-1, -1};

void onSignal(int) {
  quitRequested.store(true);
  const char byte = 's';
  ssize_t ignored = write(wakePipe[1], &byte, 1);
  (void)ignored;
}

void installSignalHandlers() {
  if (pipe(wakePipe) == 0) {
    for (int fd : wakePipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void drainWakePipe() {
  char buffer[64];
  while (read(wakePipe[0], buffer, sizeof buffer) > 0) {
  }
}

std::string defaultPluginPath() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  std::vector<std::string> beside;
  if (!ec) beside.push_back((exe.parent_path() / VORNA_STANDALONE_DEFAULT_PLUGIN).lexically_normal().string());
  return findInstrumentModule(beside);
}

void note(const std::string& line) { std::printf("Vorna: %s\n", line.c_str()); }
void complain(const std::string& line) {
  std::fflush(stdout);
  std::fprintf(stderr, "vorna: %s\n", line.c_str());
}

// The bank and program to start with: --fxb, else the saved bank; --program,
// else (with the saved bank) the saved edited program.
void restoreStartingState(PluginHost& host, const StandaloneOptions& o, const StatePaths& paths) {
  bool bankDamaged = false;
  if (!o.fxbPath.empty()) {
    PresetFile bank = readPresetFile(o.fxbPath);
    if (!isBank(bank.kind)) throw RenderError(ExitCode::kFile, o.fxbPath + " holds a program, not a bank");
    applyPreset(host, bank);
    note("bank " + o.fxbPath);
  } else {
    RestoreResult r = restoreStateFile(host, paths.bank, true);
    bankDamaged = r.status == RestoreResult::kDamaged;
    if (bankDamaged) complain(r.message);
  }
  if (o.program) {
    host.setProgram(resolveProgram(host, *o.program));
  } else if (o.fxbPath.empty() && !bankDamaged) {
    RestoreResult r = restoreStateFile(host, paths.program, false);
    if (r.status == RestoreResult::kDamaged) complain(r.message);
  }
}

// The plug-in lists its wave archives on standard output as it loads them;
// a musician starting the program does not need the catalogue.
class QuietStandardOutput {
 public:
  QuietStandardOutput() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null >= 0) dup2(null, STDOUT_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStandardOutput() {
    std::fflush(stdout);
    if (saved_ >= 0) {
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
    }
  }
  QuietStandardOutput(const QuietStandardOutput&) = delete;
  QuietStandardOutput& operator=(const QuietStandardOutput&) = delete;

 private:
  int saved_ = -1;
};

void loadQuietly(PluginHost& host, const std::string& path, double rate, int blockSize) {
  QuietStandardOutput quiet;
  host.load(path, rate, blockSize);
}

std::string currentProgramLine(PluginHost& host) {
  char name[256] = {0};
  host.dispatch(vst::effGetProgramName, 0, 0, name);
  name[sizeof name - 1] = 0;
  return "program " + std::to_string(host.currentProgram()) + " \"" + name + "\"";
}

int run(const std::vector<std::string>& args) {
  StandaloneOptions o;
  try {
    o = parseStandaloneOptions(args);
  } catch (const RenderError& e) {
    complain(e.what());
    std::fputs(standaloneUsage().c_str(), stderr);
    return (int)e.code();
  }
  if (o.help) {
    std::fputs(standaloneUsage().c_str(), stdout);
    return 0;
  }
  installSignalHandlers();
  const std::string pluginPath = o.pluginPath.empty() ? defaultPluginPath() : o.pluginPath;
  const StatePaths paths = standaloneStatePaths();

  if (o.listPrograms) {
    PluginHost host;
    host.setProductName(kClientName);
    loadQuietly(host, pluginPath, 48000.0, 512);
    restoreStartingState(host, o, paths);
    const int current = host.currentProgram();
    for (int i = 0; i < host.numPrograms(); ++i)
      std::printf("%c %3d  %s\n", i == current ? '*' : ' ', i, host.programName(i).c_str());
    return 0;
  }

  JackPlayer jack;
  std::string why;
  if (!jack.open(kClientName, why)) {
    complain(why);
    return (int)ExitCode::kUsage;
  }
  PluginHost host;
  host.setProductName(kClientName);
  host.setRealtime(true);
  loadQuietly(host, pluginPath, jack.sampleRate(), jack.bufferSize());
  restoreStartingState(host, o, paths);
  note(currentProgramLine(host));

  jack.start(host, wakePipe[1]);
  char running[160];
  std::snprintf(running, sizeof running, "playing as JACK client \"%s\" at %.0f Hz, %d frames a cycle",
                jack.clientName().c_str(), jack.sampleRate(), jack.bufferSize());
  note(running);
  if (o.connect) {
    for (const std::string& line : jack.connectToSystem()) note(line);
  } else {
    note("not connected: wire " + jack.portName(0) + ", " + jack.portName(1) + " and " + jack.portName(2) +
         " in a patchbay, or start with --connect");
  }
  std::fflush(stdout);

#if VORNA_STANDALONE_GUI
  EditorWindow window;
  bool gui = false;
  if (!o.noGui) {
    host.setWindowSizeHandler([&window](int w, int h) { return window.resize(w, h); });
    gui = window.open(host, kWindowTitle, why);
    if (!gui) complain("playing without the editor: " + why + " (--no-gui skips the window)");
  }
#else
  const bool gui = false;
  if (!o.noGui) complain("this build has no editor window; playing without it");
#endif

  auto next = std::chrono::steady_clock::now();
  while (!quitRequested.load() && !jack.serverLost()) {
#if VORNA_STANDALONE_GUI
    if (gui && !window.pump()) break;
#endif
    int timeout = 500;  // signals and the server's loss also wake the wait through the pipe
    if (gui) {
      next += kIdlePeriod;
      const auto now = std::chrono::steady_clock::now();
      if (next < now) next = now;  // after a long stall, no burst of idle calls
      timeout = (int)std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    }
    pollfd fds[2] = {{wakePipe[0], POLLIN, 0}, {-1, POLLIN, 0}};
#if VORNA_STANDALONE_GUI
    if (gui) fds[1].fd = window.fd();
#endif
    poll(fds, 2, timeout);
    drainWakePipe();
  }

#if VORNA_STANDALONE_GUI
  window.close();
  host.setWindowSizeHandler(nullptr);
#endif
  const bool lost = jack.serverLost();
  jack.stop();
  int code = lost ? kExitServerLost : 0;
  bool saved = false;
  try {
    saveState(host, paths);
    saved = true;
    note("saved " + currentProgramLine(host) + " and the bank to " + paths.folder.string());
  } catch (const RenderError& e) {
    complain(std::string("the state was not saved: ") + e.what());
    if (!lost) code = (int)e.code();
  }
  host.unload();
  if (lost)
    complain("the JACK server stopped (" + jack.lostReason() + "); " +
             (saved ? "the state is saved, quitting" : "quitting"));
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return run(args);
  } catch (const RenderError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "vorna: %s\n", e.what());
    if (e.code() == ExitCode::kUsage) std::fputs("Try 'vorna --help'.\n", stderr);
    return (int)e.code();
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "vorna: %s\n", e.what());
    return 1;
  }
}
