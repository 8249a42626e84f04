/*
 * Builds preset files byte by byte, parses them with parsePresetFile and checks either the fields
 * that come out or the error that is thrown. The builders nest: each kind starts with the common
 * head, and a bank of values holds complete value programs as its records. Parsed presets then go
 * through applyPreset into a loaded fake synth, whose log and parameters show what arrived. The
 * last test takes the same path from a file on disk.
 */
#include "preset_file.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "plugin_host.h"
#include "render/fake_plugin/fake_synth_log.h"
#include "render_error.h"
#include "render_test_util.h"

using namespace vorna;
using namespace render_test;

namespace {

// A fixed-width text field: longer text is cut, shorter text is padded with zeros. "Lead" in 28
// bytes is four letters and 24 zeros, while "CcnK" in 4 fills the field and has no terminator.
Bytes text(const char* t, size_t size) {
  Bytes b(size, 0);
  std::memcpy(b.data(), t, std::min(size, std::strlen(t)));
  return b;
}

// Copies the bits rather than converting the value, then stores the high byte first: 0.5f is
// 0x3f000000 and becomes 3f 00 00 00.
Bytes floatBe(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return be32(bits);
}

// The common head: CcnK, byte size, kind, version 1, plug-in id, version, count.
Bytes head(const char* kind, size_t total, uint32_t count) {
  // total is the length of the whole file. The size field leaves out the first 8 bytes, which are
  // the magic and the size itself. The seven fields of four bytes make a head of 28 bytes.
  return cat({text("CcnK", 4), be32((uint32_t)total - 8), text(kind, 4), be32(1), text("Fake", 4), be32(7),
              be32(count)});
}

Bytes programChunkFile(const Bytes& chunk) {
  // 60 is the 28-byte head, the 28-byte name and the 4-byte chunk length. A chunk of 5 bytes gives
  // a file of 65 and a size field of 57.
  return cat(
      {head("FPCh", 60 + chunk.size(), 2), text("Bright Bell", 28), be32((uint32_t)chunk.size()), chunk});
}

Bytes bankChunkFile(const Bytes& chunk) {
  // A bank has 128 zero bytes where a program has its name, so the fixed part is 28 + 128 + 4 =
  // 160.
  return cat({head("FBCh", 160 + chunk.size(), 3), Bytes(128, 0), be32((uint32_t)chunk.size()), chunk});
}

Bytes valueProgram(const char* name, std::vector<float> values) {
  // Head and name take 56 bytes and each value four more, so three values make 68 bytes.
  Bytes out = cat({head("FxCk", 56 + 4 * values.size(), (uint32_t)values.size()), text(name, 28)});
  for (float v : values) out = cat({out, floatBe(v)});
  return out;
}

Bytes valueBank(const std::vector<Bytes>& programs) {
  Bytes body;
  for (const Bytes& p : programs) body = cat({body, p});
  // Each record keeps its own head, so programs in one bank may differ in their number of values.
  return cat({head("FxBk", 156 + body.size(), (uint32_t)programs.size()), Bytes(128, 0), body});
}

TEST(PresetFile, ReadsEachKind) {
  Bytes chunk = {1, 2, 3, 4, 5};
  PresetFile p = parsePresetFile(programChunkFile(chunk));
  EXPECT_EQ(p.kind, PresetKind::kProgramChunk);
  EXPECT_EQ(p.chunk, chunk);
  EXPECT_EQ(p.programName, "Bright Bell");
  EXPECT_EQ(p.pluginId, vst::fourCC('F', 'a', 'k', 'e'));
  EXPECT_EQ(p.pluginVersion, 7);

  PresetFile b = parsePresetFile(bankChunkFile(chunk));
  EXPECT_EQ(b.kind, PresetKind::kBankChunk);
  EXPECT_EQ(b.chunk, chunk);
  EXPECT_TRUE(isBank(b.kind));

  // A chunk size short of the file's end: only the declared bytes are the chunk.
  Bytes longer = programChunkFile(chunk);
  longer.push_back(9);
  EXPECT_EQ(parsePresetFile(longer).chunk, chunk);

  PresetFile v = parsePresetFile(valueProgram("Lead", {0.25f, 0.75f, 1.0f}));
  EXPECT_EQ(v.kind, PresetKind::kProgramValues);
  EXPECT_EQ(v.programName, "Lead");
  ASSERT_EQ(v.programs.size(), 1u);
  EXPECT_EQ(v.programs[0].values, (std::vector<float>{0.25f, 0.75f, 1.0f}));

  PresetFile vb =
      parsePresetFile(valueBank({valueProgram("One", {0.1f}), valueProgram("Two", {0.2f, 0.3f})}));
  EXPECT_EQ(vb.kind, PresetKind::kBankValues);
  ASSERT_EQ(vb.programs.size(), 2u);
  EXPECT_EQ(vb.programs[1].name, "Two");
  EXPECT_EQ(vb.programs[1].values, (std::vector<float>{0.2f, 0.3f}));
}

TEST(PresetFile, TruncatedOrForeignFilesAreFileErrors) {
  const Bytes files[] = {programChunkFile({1, 2, 3}), bankChunkFile({1, 2, 3}),
                         valueProgram("P", {0.5f, 0.5f}),
                         valueBank({valueProgram("A", {0.5f}), valueProgram("B", {0.5f})})};
  for (const Bytes& whole : files) {
    // Tries each proper prefix, from the empty file to one byte short. The whole file is left out
    // because it is valid.
    for (size_t n = 0; n < whole.size(); ++n) {
      Bytes cut(whole.begin(), whole.begin() + (std::ptrdiff_t)n);
      try {
        parsePresetFile(cut);
        ADD_FAILURE() << "accepted when cut to " << n << " of " << whole.size() << " bytes";
      } catch (const RenderError& e) {
        EXPECT_EQ(e.code(), ExitCode::kFile);
      }
    }
  }
  // The counts are far larger than the data behind them. 0x40000000 values of four bytes come to
  // 2^32, which is 0 in 32-bit arithmetic, so a size check done in 32 bits would let that file
  // through.
  const std::pair<Bytes, const char*> foreign[] = {
      {text("RIFF....WAVE", 12), "no CcnK"},
      {cat({head("FxZz", 60, 0), Bytes(8, 0)}), "unknown preset file type"},
      {cat({head("FxCk", 56, 0x40000000), text("Huge", 28)}), "declares 1073741824 parameter values"},
      {cat({head("FxBk", 160, 0x7fffffff), Bytes(128, 0)}), "declares 2147483647 programs"},
      {cat({head("FxBk", 160, 1), Bytes(128, 0), programChunkFile({1})}), "not a program record"},
  };
  for (const auto& f : foreign) {
    try {
      parsePresetFile(f.first);
      ADD_FAILURE() << f.second;
    } catch (const RenderError& e) {
      EXPECT_NE(std::string(e.what()).find(f.second), std::string::npos) << e.what();
    }
  }
}

TEST(PresetFile, DamagedBytesNeverGetPastTheChecks) {
  const Bytes whole = valueBank({valueProgram("A", {0.5f, 0.25f}), valueProgram("B", {0.75f})});
  // The fixed seed gives the same 3000 damaged files on each run, so a failure can be repeated.
  uint32_t seed = 777;
  // The comma steps the seed first, then yields 15 of its upper bits, 0 to 32767. The unsigned
  // product may wrap.
  auto random = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int round = 0; round < 3000; ++round) {
    Bytes damaged = whole;
    damaged[random() % damaged.size()] = (uint8_t)random();
    // Some rounds also cut the file, to any length from 0 to one byte short.
    if (random() % 2) damaged.resize(random() % damaged.size());
    try {
      PresetFile p = parsePresetFile(damaged);
      size_t values = 0;
      for (const PresetProgram& program : p.programs) values += program.values.size();
      // Damage may still leave a readable file, so success is allowed too. But each value takes
      // four bytes, so an accepted file can't yield more values than its length has room for.
      EXPECT_LE(values * 4, damaged.size());
    } catch (const RenderError& e) {
      EXPECT_EQ(e.code(), ExitCode::kFile);
    }
  }
}

// Loads the fake synth through the host and opens the same library itself. Both share one loaded
// image, so the log read here is the one the host's plug-in writes.
class PresetToPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = dlopen(RENDER_FAKE_SYNTH, RTLD_NOW);
    ASSERT_NE(module_, nullptr);
    host_.load(RENDER_FAKE_SYNTH, 44100.0, 64);
    log_ = reinterpret_cast<FakeSynthLogProc>(dlsym(module_, "fakeSynthLog"))();
  }
  void TearDown() override {
    // The host lets go first, while this handle still keeps the library mapped. log_ must not be
    // used afterwards.
    host_.unload();
    dlclose(module_);
  }
  void* module_ = nullptr;
  PluginHost host_;
  FakeSynthLog* log_ = nullptr;
};

TEST_F(PresetToPlugin, ChunksGoThroughSetChunkWithTheirKind) {
  // The zero byte in the middle shows that the chunk travels by length and not as a C string.
  Bytes chunk = {'V', 'R', 'N', 'A', 0, 1, 2};
  struct {
    Bytes file;
    int isPreset;
  } cases[] = {{programChunkFile(chunk), 1}, {bankChunkFile(chunk), 0}};
  for (const auto& c : cases) {
    std::string said = applyPreset(host_, parsePresetFile(c.file));
    EXPECT_EQ(log_->chunk, chunk);
    EXPECT_EQ(log_->chunkIsPreset, c.isPreset);
    EXPECT_NE(said.find("7 bytes"), std::string::npos) << said;
  }
  try {
    // The file itself is well formed and parses. The refusal comes from the plug-in, hence kPlugin
    // and not kFile.
    applyPreset(host_, parsePresetFile(programChunkFile({'B', 'A', 'D', '!'})));
    ADD_FAILURE() << "a refused chunk passed";
  } catch (const RenderError& e) {
    EXPECT_EQ(e.code(), ExitCode::kPlugin);
  }
}

TEST_F(PresetToPlugin, ValueListsSetTheParameters) {
  applyPreset(host_, parsePresetFile(valueProgram("P", {0.25f, 0.75f, 0.5f})));  // one more than it has
  EXPECT_EQ(host_.parameter(0), 0.25f);
  EXPECT_EQ(host_.parameter(1), 0.75f);

  // B is written after A, so its 0.5 replaces A's 0.125 although program 0 is the selected one at
  // the end.
  applyPreset(host_,
              parsePresetFile(valueBank({valueProgram("A", {0.125f}), valueProgram("B", {0.5f, 0.0f})})));
  EXPECT_EQ(host_.currentProgram(), 0);
  EXPECT_EQ(host_.parameter(0), 0.5f);  // the test instrument keeps one set of values
  EXPECT_EQ(host_.parameter(1), 0.0f);
}

TEST(PresetFile, ReadsFromDiskWithThePathInErrors) {
  std::string path = writeTemp("p.fxp", programChunkFile({7, 7}));
  EXPECT_EQ(readPresetFile(path).chunk, (Bytes{7, 7}));
  std::string broken = writeTemp("broken.fxb", {'C', 'c', 'n', 'K'});
  // One file breaks off after its magic, the other doesn't exist. Both failures must name the
  // path.
  for (const std::string& p : {broken, tempDir() + "/absent.fxb"}) {
    try {
      readPresetFile(p);
      ADD_FAILURE() << p;
    } catch (const RenderError& e) {
      EXPECT_EQ(e.code(), ExitCode::kFile);
      EXPECT_NE(std::string(e.what()).find(p), std::string::npos) << e.what();
    }
  }
}

}  // namespace
