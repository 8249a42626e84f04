// The tools as a user runs them: exit codes, messages, the files they write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "midi_file.h"
#include "render_plan.h"
#include "render_test_util.h"
#include "tempo_map.h"

using namespace render_test;

namespace {

struct ToolRun {
  int code = -1;
  std::string out, err;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

ToolRun run(const char* tool, const std::vector<std::string>& args,
            const std::vector<std::string>& env = {}) {
  std::string outPath = tempDir() + "/stdout.txt", errPath = tempDir() + "/stderr.txt";
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv = {const_cast<char*>(tool)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(tool, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ToolRun r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = slurp(outPath);
  r.err = slurp(errPath);
  return r;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One note A4 of half a second at 120 BPM (480 ticks).
std::string oneNoteMidi() {
  return writeTemp("one.mid", cat({header(0, 1, 480), track({0x00, 0x90, 0x45, 0x64, 0x83, 0x60, 0x80, 0x45,
                                                             0x00, 0x00, 0xff, 0x2f, 0x00})}));
}

std::vector<float> readLeft(const std::string& path, SF_INFO& info) {
  info = SF_INFO{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return {};
  std::vector<float> frames((size_t)(info.frames * info.channels));
  sf_readf_float(f, frames.data(), info.frames);
  sf_close(f);
  std::vector<float> left;
  for (size_t i = 0; i < frames.size(); i += (size_t)info.channels) left.push_back(frames[i]);
  return left;
}

TEST(RenderTool, ExitCodesAndMessagesForBadInput) {
  std::string mid = oneNoteMidi(), out = tempDir() + "/bad-case.wav";
  std::string bad = writeTemp("bad.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96});
  std::string bank = writeTemp(
      "bank.fxb", cat({{'C', 'c', 'n', 'K'}, be32(152), {'F', 'B', 'C', 'h'}, Bytes(144, 0), be32(0)}));
  std::string refused = writeTemp("refused.fxp", cat({{'C', 'c', 'n', 'K'},
                                                      be32(56),
                                                      {'F', 'P', 'C', 'h'},
                                                      Bytes(44, 0),
                                                      be32(4),
                                                      {'B', 'A', 'D', '!'}}));
  const std::string fake = RENDER_FAKE_SYNTH;
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {{}, {}, 2, "give INPUT.mid and OUTPUT.wav"},
      {{"--rate", "1", mid, out}, {}, 2, "--rate: 1 is outside"},
      {{"--plugin", fake, "--program", "9", mid, out}, {}, 2, "programs 0 to 2"},
      {{"--plugin", fake, "--set", "Cutoff=0.5", mid, out}, {}, 2, "no parameter named 'Cutoff'"},
      {{"--plugin", fake, tempDir() + "/absent.mid", out}, {}, 3, "absent.mid"},
      {{"--plugin", fake, bad, out}, {}, 3, "ends after 0 of 1 tracks"},
      {{"--plugin", fake, mid, tempDir() + "/no/such/folder/x.wav"}, {}, 3, "cannot write"},
      {{"--plugin", fake, "--fxp", bank, mid, out}, {}, 3, "holds a bank"},
      {{"--plugin", tempDir() + "/absent.so", mid, out}, {}, 4, "plug-in not found"},
      {{"--plugin", fake, mid, out}, {"FAKE_SYNTH_MODE=none"}, 4, "made no instance"},
      {{"--plugin", fake, "--fxp", refused, mid, out}, {}, 4, "refused the preset"},
  };
  for (const Case& c : cases) {
    ToolRun r = run(RENDER_TOOL, c.args, c.env);
    EXPECT_EQ(r.code, c.code) << ::testing::PrintToString(c.args) << "\n" << r.err;
    EXPECT_TRUE(has(r.err, c.message)) << ::testing::PrintToString(c.args) << "\n" << r.err;
    EXPECT_FALSE(std::ifstream(out)) << "no file is left by a failed render";
  }
  ToolRun help = run(RENDER_TOOL, {"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_TRUE(has(help.out, "Usage: vorna-render"));
}

TEST(RenderTool, RendersAFileWithProgramAndParameterApplied) {
  std::string out = tempDir() + "/song.wav";
  ToolRun r = run(RENDER_TOOL,
                  {"--plugin", RENDER_FAKE_SYNTH, "--program", "soft sine", "--set", "Gain=0.5", "--format",
                   "float", "--block-pattern", "64,17", "--tail", "0.5", oneNoteMidi(), out});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* line : {"Program:  1 \"Soft Sine\"", "Set:      Gain (0) = 0.5000 -> \"-6.0 dB\"",
                           "format 0, 1 tracks, 2 events, 0.50 s", "Peak:", "RMS:", "real time"})
    EXPECT_TRUE(has(r.out, line)) << line << "\n" << r.out;
  SF_INFO info;
  std::vector<float> left = readLeft(out, info);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  ASSERT_EQ(info.frames, 44100);
  float peak = 0.0f;
  for (float x : left) peak = std::max(peak, std::fabs(x));
  // A sine of velocity 100 (0.2 x 100/127) through the program's and the parameter's halvings.
  EXPECT_NEAR(peak, 0.2f * 100.0f / 127.0f * 0.25f, 0.001f);
  for (size_t i = 22050; i < left.size(); ++i) ASSERT_EQ(left[i], 0.0f) << "after the note-off, frame " << i;
}

TEST(RenderTool, PlaysOneNoteAtTheGivenRate) {
  std::string out = tempDir() + "/note.wav";
  ToolRun r =
      run(RENDER_TOOL, {"--plugin", RENDER_FAKE_SYNTH, "--note", "69", "--velocity", "127", "--length", "0.5",
                        "--tail", "0.25", "--rate", "48000", "--format", "16", out});
  ASSERT_EQ(r.code, 0) << r.err;
  SF_INFO info;
  std::vector<float> left = readLeft(out, info);
  EXPECT_EQ(info.samplerate, 48000);
  ASSERT_EQ(info.frames, 36000);
  int crossings = 0;
  for (size_t i = 1; i < 24000; ++i) crossings += (left[i - 1] < 0) != (left[i] < 0);
  EXPECT_NEAR(crossings, 440, 2);  // 440 Hz for half a second
}

TEST(RenderTool, ListsProgramsAndParameters) {
  ToolRun r = run(RENDER_TOOL, {"--plugin", RENDER_FAKE_SYNTH, "--program", "2", "--set", "Detune=0.75",
                                "--list-programs", "--list-params"});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* line : {"Programs (3):", "    0  Sine", "*   2  Quiet Sine", "Parameters (2):", "Gain",
                           "0.0 dB", "Detune", "+25 cents", "(0.7500)"})
    EXPECT_TRUE(has(r.out, line)) << line << "\n" << r.out;
}

TEST(RenderTool, FindsTheBuildsOwnPluginByDefault) {
  // A copy of the build tree's layout, with the test instrument where the
  // instrument's module belongs: the renderer looks beside itself.
  namespace fs = std::filesystem;
  fs::path root = fs::path(tempDir()) / "tree";
  fs::path tool = root / fs::relative(RENDER_TOOL, VORNA_BINARY_DIR);
  fs::path plugin = root / fs::relative(fs::path(VORNA_BUNDLE_DIR) / "vorna.so", VORNA_BINARY_DIR);
  fs::create_directories(tool.parent_path());
  fs::create_directories(plugin.parent_path());
  fs::copy_file(RENDER_TOOL, tool, fs::copy_options::overwrite_existing);
  fs::copy_file(RENDER_FAKE_SYNTH, plugin, fs::copy_options::overwrite_existing);
  std::vector<std::string> home = {"HOME=" + root.string()};

  ToolRun found = run(tool.c_str(), {"--list-programs"}, home);
  EXPECT_EQ(found.code, 0) << found.err;
  EXPECT_TRUE(has(found.out, "Quiet Sine")) << found.out;

  fs::remove(plugin);
  ToolRun missing = run(tool.c_str(), {"--list-programs"}, home);
  EXPECT_EQ(missing.code, 4);
  EXPECT_TRUE(has(missing.err, plugin.string() + " (build the target vorna")) << missing.err;
}

TEST(DemoSong, IsAThirtySecondFormat1FileOnFourChannels) {
  std::string path = tempDir() + "/demo.mid";
  ToolRun r = run(RENDER_MKDEMO, {path});
  ASSERT_EQ(r.code, 0) << r.err;
  vorna::MidiFile song = vorna::readMidiFile(path);
  EXPECT_EQ(song.format, 1);
  EXPECT_GE(song.trackCount, 4);
  vorna::TempoMap tempo = vorna::TempoMap::fromFile(song);
  EXPECT_NEAR(tempo.secondsAt(song.endTick), 30.0, 2.0);
  EXPECT_GE(song.tempos.size(), 2u);
  int kinds[16] = {}, channels[16] = {};
  for (const vorna::MidiFileEvent& e : song.events) {
    ++kinds[e.bytes[0] >> 4];
    if ((e.bytes[0] & 0xf0) == 0x90) ++channels[e.bytes[0] & 0x0f];
  }
  for (int kind : {0x8, 0x9, 0xa, 0xb, 0xd, 0xe}) EXPECT_GT(kinds[kind], 0) << std::hex << kind;
  EXPECT_TRUE(channels[0] && channels[1] && channels[2] && channels[3]) << "notes on four channels";
  EXPECT_GT(kinds[0xc], 0) << "program changes between the sections";
  EXPECT_EQ(vorna::planFromMidiFile(song, tempo, 44100.0, 0.0).heldAtEnd, 0) << "every note ends";
  EXPECT_EQ(run(RENDER_MKDEMO, {}).code, 2);
}

}  // namespace
