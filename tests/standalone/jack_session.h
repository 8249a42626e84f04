// Real components for the standalone program's tests: a private JACK server
// on the dummy backend, the program run as a child process, and a small
// client of the test's own that plays MIDI into it and records what it plays.
#pragma once

#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vorna::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline void quietJack() {
  jack_set_error_function([](const char*) {});
  jack_set_info_function([](const char*) {});
}

inline std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A child process with its output in files; killed if still running at the end.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { kill(SIGKILL); }

  // env entries NAME=VALUE replace or add to this process's environment.
  bool spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const fs::path& outFile, const fs::path& errFile, bool dieWithParent = false) {
    out_ = outFile;
    err_ = errFile;
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      size_t eq = entry.find('=');
      if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [k, v] : env) all[k] = v;
    std::vector<std::string> envText;
    for (const auto& [k, v] : all) envText.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    for (auto& s : envText) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto& s : argCopy) args.push_back(s.data());
    args.push_back(nullptr);
    // fork and exec rather than posix_spawn: the child gets a process group of
    // its own (a kill reaches what it starts too) and, when asked, a SIGTERM
    // should the test process die first.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      if (dieWithParent) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
      }
      const int in = ::open("/dev/null", O_RDONLY);
      const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0) _exit(127);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      execvpe(args[0], args.data(), envp.data());
      _exit(127);
    }
    if (pid_ < 0) pid_ = 0;
    return pid_ > 0;
  }

  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = 0;
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return false;
    }
    return true;
  }

  // The exit code, or -1 when it has not ended within the time.
  int wait(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (running()) {
      if (Clock::now() > end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return code_;
  }

  // SIGKILL goes to the whole group; other signals to the process alone.
  void kill(int sig) {
    if (pid_ > 0) {
      ::kill(sig == SIGKILL ? -pid_ : pid_, sig);
      if (sig == SIGKILL) {
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
      }
    }
  }

  pid_t pid() const { return pid_; }
  std::string out() const { return readText(out_); }
  std::string err() const { return readText(err_); }

 private:
  pid_t pid_ = 0;
  int code_ = -1;
  fs::path out_, err_;
};

// jackd on the dummy backend under a name of the tests' own, without
// real-time priority.
class JackServer {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kPeriod = 256;

  // One test server at a time on the machine, always under the same name,
  // held through a lock file while it runs. (Servers started side by side were
  // seen to fail their clients now and then; and a server that stops while
  // clients are attached stays in JACK's machine-wide table of eight servers
  // until a later server of the same name takes the entry back.)
  bool start(const fs::path& folder) {
    quietJack();
    name_ = "vorna-test";
    const fs::path lockPath = fs::temp_directory_path() / "vorna-test-jack.lock";
    lock_ = ::open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (lock_ < 0) return false;
    const auto end = Clock::now() + std::chrono::seconds(240);
    while (flock(lock_, LOCK_EX | LOCK_NB) != 0) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A server of a test that died is on its way out.
    while (answers()) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // The clients' wake-up words (shared memory named after server and client)
    // keep their state across servers of one name: start them anew.
    const std::string prefix = "jack_sem." + std::to_string(getuid()) + "_" + name_ + "_";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/dev/shm", ec))
      if (entry.path().filename().string().rfind(prefix, 0) == 0) fs::remove(entry.path(), ec);
    return launch(folder);
  }

  // Stops the server as a user would (it tells its clients it is going).
  void stop() {
    jackd_.kill(SIGTERM);
    if (jackd_.wait(std::chrono::seconds(5)) < 0) jackd_.kill(SIGKILL);
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
  }
  ~JackServer() { stop(); }

  const std::string& name() const { return name_; }
  std::string log() const { return jackd_.err() + jackd_.out(); }

 private:
  // Whether a server of this name runs already (one left by a test that died).
  bool answers() const {
    jack_status_t status;
    jack_client_t* c =
        jack_client_open("probe", JackOptions(JackNoStartServer | JackServerName), &status, name_.c_str());
    if (c) jack_client_close(c);
    return c != nullptr;
  }

  bool launch(const fs::path& folder) {
    // Ended with the test process, should that die (and the program it played,
    // which ends with its server, with it).
    // Synchronous, with a long client timeout: a slow client (a sanitizer build,
    // a loaded machine) makes cycles late instead of losing them or being dropped.
    if (!jackd_.spawn({"jackd", "-n", name_, "-r", "-S", "-t", "5000", "-d", "dummy", "-r",
                       std::to_string(kRate), "-p", std::to_string(kPeriod)},
                      {}, folder / "jackd.out", folder / "jackd.err", true))
      return false;
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end && jackd_.running()) {
      if (answers()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  Child jackd_;
  std::string name_;
  int lock_ = -1;
};

// Two clients of the test: one sends MIDI, one records two audio inputs.
class Probe {
 public:
  static constexpr size_t kCapacity = (size_t)JackServer::kRate * 20;

  ~Probe() { close(); }

  bool open(const std::string& server) {
    left_.assign(kCapacity, 0.0f);
    right_.assign(kCapacity, 0.0f);
    jack_status_t status;
    const auto options = JackOptions(JackNoStartServer | JackServerName);
    sender_ = jack_client_open("probe-send", options, &status, server.c_str());
    recorder_ = jack_client_open("probe-record", options, &status, server.c_str());
    if (!sender_ || !recorder_) return false;
    midiOut_ = jack_port_register(sender_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    inputs_[0] = jack_port_register(recorder_, "in_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    inputs_[1] = jack_port_register(recorder_, "in_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(sender_, sendCallback, this);
    jack_set_process_callback(recorder_, recordCallback, this);
    return midiOut_ && inputs_[0] && inputs_[1] && jack_activate(sender_) == 0 && jack_activate(recorder_) == 0;
  }

  // Connects to the program's ports once it has them and is active (JACK
  // refuses connections to a client's ports before it activates).
  bool connectTo(const std::string& client, Child& program, std::chrono::milliseconds limit) {
    const std::string midi = client + ":midi_in", left = client + ":out_left", right = client + ":out_right";
    const auto end = Clock::now() + limit;
    bool midiDone = false, leftDone = false, rightDone = false;
    auto link = [](jack_client_t* c, const std::string& from, const std::string& to, bool& done) {
      if (!done) {
        const int r = jack_connect(c, from.c_str(), to.c_str());
        done = r == 0 || r == EEXIST;
      }
    };
    while (true) {
      link(sender_, jack_port_name(midiOut_), midi, midiDone);
      link(recorder_, left, jack_port_name(inputs_[0]), leftDone);
      link(recorder_, right, jack_port_name(inputs_[1]), rightDone);
      if (midiDone && leftDone && rightDone) return true;
      if (Clock::now() > end || !program.running()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // Sent at the start of the sender's next cycle.
  void send(std::initializer_list<uint8_t> bytes) {
    const int slot = queued_.load();
    if (slot >= kQueue) return;
    messages_[slot].size = (int)bytes.size();
    int i = 0;
    for (uint8_t b : bytes) messages_[slot].bytes[i++] = b;
    queued_.store(slot + 1);
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (sentUpTo_.load() < slot + 1 && Clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  size_t recorded() const { return recorded_.load(); }
  void waitFrames(size_t frames) {
    const size_t target = recorded() + frames;
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (recorded() < target && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::vector<float>& left() const { return left_; }
  const std::vector<float>& right() const { return right_; }
  jack_client_t* client() const { return sender_; }

  void close() {
    for (jack_client_t** c : {&sender_, &recorder_})
      if (*c) {
        jack_client_close(*c);
        *c = nullptr;
      }
  }

 private:
  static constexpr int kQueue = 64;
  struct Message {
    int size = 0;
    uint8_t bytes[3] = {0, 0, 0};
  };

  static int sendCallback(jack_nframes_t frames, void* self) {
    auto* p = static_cast<Probe*>(self);
    void* buffer = jack_port_get_buffer(p->midiOut_, frames);
    jack_midi_clear_buffer(buffer);
    const int queued = p->queued_.load();
    for (int i = p->sentUpTo_.load(); i < queued; ++i)
      jack_midi_event_write(buffer, 0, p->messages_[i].bytes, (size_t)p->messages_[i].size);
    p->sentUpTo_.store(queued);
    return 0;
  }

  static int recordCallback(jack_nframes_t frames, void* self) {
    auto* p = static_cast<Probe*>(self);
    const size_t at = p->recorded_.load();
    const size_t n = std::min<size_t>(frames, kCapacity - at);
    const float* l = static_cast<const float*>(jack_port_get_buffer(p->inputs_[0], frames));
    const float* r = static_cast<const float*>(jack_port_get_buffer(p->inputs_[1], frames));
    std::copy(l, l + n, p->left_.begin() + (long)at);
    std::copy(r, r + n, p->right_.begin() + (long)at);
    p->recorded_.store(at + n);
    return 0;
  }

  jack_client_t* sender_ = nullptr;
  jack_client_t* recorder_ = nullptr;
  jack_port_t* midiOut_ = nullptr;
  jack_port_t* inputs_[2] = {nullptr, nullptr};
  Message messages_[kQueue];
  std::atomic<int> queued_{0}, sentUpTo_{0};
  std::vector<float> left_, right_;
  std::atomic<size_t> recorded_{0};
};

}  // namespace vorna::test
