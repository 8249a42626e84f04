/*
 * Feeds argument lists, without a program name, to parseRenderOptions and checks the options that
 * result. Bad lists must throw a usage error whose text names the culprit. Parsing needs no
 * plug-in, so program and parameter names stay plain text there. The last test turns such text
 * into numbers with resolveProgram and resolveParameter, against a host that has the fake synth
 * loaded.
 */
#include "render_options.h"

#include <gtest/gtest.h>

#include "plugin_host.h"
#include "render_error.h"

using namespace vorna;

namespace {

RenderOptions parse(std::vector<std::string> args) { return parseRenderOptions(args); }

TEST(RenderOptions, DefaultsAndEveryOption) {
  RenderOptions d = parse({"in.mid", "out.wav"});
  EXPECT_EQ(d.inputPath, "in.mid");
  EXPECT_EQ(d.outputPath, "out.wav");
  EXPECT_EQ(d.sampleRate, 44100);
  EXPECT_EQ(d.blockPattern, std::vector<int>{512});
  EXPECT_EQ(d.format, SampleFormat::kPcm24);
  EXPECT_DOUBLE_EQ(d.tailSeconds, 2.0);
  // Tempo and program are empty unless given, so "not set" differs from any value the user could
  // pass.
  EXPECT_FALSE(d.tempo);
  EXPECT_FALSE(d.program);
  EXPECT_TRUE(d.pluginPath.empty());

  // Mixes the two spellings, "--tail=0" and "--rate 48000". Repeated --set options add up in the
  // order given.
  RenderOptions o =
      parse({"--plugin",    "x.so",     "--program", "Warm Pad",        "--fxb",     "b.fxb",
             "--fxp=p.fxp", "--set",    "Level=0.5", "--set",           "12=1",      "--set",
             "A=B=0.25",    "--rate",   "48000",     "--block-pattern", "64,17,512", "--tempo",
             "92.5",        "--tail=0", "--format",  "float",           "in.mid",    "out.wav"});
  EXPECT_EQ(o.pluginPath, "x.so");
  EXPECT_EQ(*o.program, "Warm Pad");
  EXPECT_EQ(o.fxbPath, "b.fxb");
  EXPECT_EQ(o.fxpPath, "p.fxp");
  ASSERT_EQ(o.settings.size(), 3u);
  EXPECT_EQ(o.settings[0].key, "Level");
  // Exact comparison works for these floats because 0.5, 0.25 and 1 have exact binary forms.
  EXPECT_EQ(o.settings[0].value, 0.5f);
  // A number given as key is kept as text too; which parameter it means is settled later with the
  // host.
  EXPECT_EQ(o.settings[1].key, "12");
  EXPECT_EQ(o.settings[2].key, "A=B");  // the value follows the last '='
  EXPECT_EQ(o.settings[2].value, 0.25f);
  EXPECT_EQ(o.sampleRate, 48000);
  EXPECT_EQ(o.blockPattern, (std::vector<int>{64, 17, 512}));
  // The largest block of the pattern, wherever it stands: of 64, 17 and 512 it is 512.
  EXPECT_EQ(o.maxBlockSize(), 512);
  EXPECT_DOUBLE_EQ(*o.tempo, 92.5);
  EXPECT_DOUBLE_EQ(o.tailSeconds, 0.0);
  EXPECT_EQ(o.format, SampleFormat::kFloat);

  // With --note the only file named is the output, so inputPath stays empty.
  RenderOptions note =
      parse({"--note", "60", "--velocity", "127", "--length", "2.5", "--format", "16", "n.wav"});
  EXPECT_EQ(*note.note, 60);
  EXPECT_EQ(note.velocity, 127);
  EXPECT_DOUBLE_EQ(note.lengthSeconds, 2.5);
  EXPECT_EQ(note.format, SampleFormat::kPcm16);
  EXPECT_TRUE(note.inputPath.empty());
  EXPECT_EQ(note.outputPath, "n.wav");

  // Listing alone needs no files. --block 64 is stored as a pattern with one entry.
  RenderOptions list = parse({"--list-params", "--list-programs", "--block", "64"});
  EXPECT_TRUE(list.listParams && list.listPrograms);
  EXPECT_EQ(list.blockPattern, std::vector<int>{64});

  EXPECT_TRUE(parse({"--help"}).help);
  // After "--" a leading dash belongs to a file name and no longer starts an option.
  EXPECT_EQ(parse({"--", "-in.mid", "out.wav"}).inputPath, "-in.mid");
}

TEST(RenderOptions, BadArgumentsAreUsageErrorsThatNameThem) {
  struct Case {
    std::vector<std::string> args;
    // A fragment to look for in the error text, so the wording around it may change freely.
    const char* message;
  };
  // Some rows tell near neighbours apart. 99999999999 doesn't fit 32 bits yet must be reported as
  // out of range, not as a malformed number. "-5" is no whole number for --block, whereas "-1" is
  // a number for --tail and fails on its range. "nan" and "120bpm" are texts that strtod would
  // accept in whole or in part, so they need a refusal of their own.
  const Case cases[] = {
      {{}, "give INPUT.mid and OUTPUT.wav"},
      {{"in.mid"}, "give INPUT.mid and OUTPUT.wav"},
      {{"a", "b", "c"}, "too many files"},
      {{"--frobnicate", "a", "b"}, "unknown option --frobnicate"},
      {{"a", "b", "--rate"}, "--rate needs a value"},
      {{"--rate", "fast", "a", "b"}, "'fast' is not a whole number"},
      {{"--rate", "100", "a", "b"}, "outside 8000 to 384000"},
      {{"--rate", "99999999999", "a", "b"}, "outside"},
      {{"--block", "0", "a", "b"}, "outside 1 to 65536"},
      {{"--block", "-5", "a", "b"}, "not a whole number"},
      {{"--block-pattern", "64,,512", "a", "b"}, "'' is not a whole number"},
      {{"--block-pattern", "64,x", "a", "b"}, "'x'"},
      {{"--block", "64", "--block-pattern", "1,2", "a", "b"}, "exclude each other"},
      {{"--tempo", "0", "a", "b"}, "--tempo: 0 is outside"},
      {{"--tempo", "nan", "a", "b"}, "not a number"},
      {{"--tempo", "120bpm", "a", "b"}, "not a number"},
      {{"--tail", "-1", "a", "b"}, "outside"},
      {{"--format", "32", "a", "b"}, "not 16, 24 or float"},
      {{"--set", "Level", "a", "b"}, "not NAME=VALUE"},
      {{"--set", "=0.5", "a", "b"}, "names no parameter"},
      {{"--set", "Level=1.5", "a", "b"}, "outside 0 to 1"},
      {{"--set", "Level=", "a", "b"}, "not a number"},
      {{"--program", "", "a", "b"}, "--program needs"},
      {{"--note", "128", "o.wav"}, "outside 0 to 127"},
      {{"--note", "60", "a.mid", "o.wav"}, "with --note give one file"},
      {{"--velocity", "0", "--note", "60", "o.wav"}, "outside 1 to 127"},
      {{"--velocity", "90", "a", "b"}, "go with --note"},
      {{"--list-programs", "out.wav"}, "take no files"},
      {{"--list-params=yes"}, "takes no value"},
  };
  for (const Case& c : cases) {
    try {
      parseRenderOptions(c.args);
      ADD_FAILURE() << ::testing::PrintToString(c.args) << " accepted";
    } catch (const RenderError& e) {
      EXPECT_EQ(e.code(), ExitCode::kUsage);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << ::testing::PrintToString(c.args) << ": " << e.what();
    }
  }
}

TEST(RenderOptions, ProgramsAndParametersAreFoundByNumberOrName) {
  PluginHost host;
  host.load(RENDER_FAKE_SYNTH, 44100.0, 64);
  EXPECT_EQ(resolveProgram(host, "1"), 1);
  // Names match without regard to case.
  EXPECT_EQ(resolveProgram(host, "quiet SINE"), 2);
  EXPECT_EQ(resolveParameter(host, "detune"), 1);
  EXPECT_EQ(resolveParameter(host, "0"), 0);
  // The flag picks the resolver: true for programs, false for parameters. Numbers count from 0, so
  // "2" is a valid program above but one past the last parameter, and "3" is one past the last
  // program.
  const std::pair<bool, std::string> bad[] = {
      {true, "3"}, {true, "Loud Sine"}, {true, "99999999999"}, {false, "2"}, {false, "Cutoff"}};
  for (const auto& b : bad) {
    try {
      // Only the throw matters here; a returned number is dropped.
      b.first ? resolveProgram(host, b.second) : resolveParameter(host, b.second);
      ADD_FAILURE() << b.second << " found";
    } catch (const RenderError& e) {
      EXPECT_EQ(e.code(), ExitCode::kUsage) << b.second;
    }
  }
}

}  // namespace
