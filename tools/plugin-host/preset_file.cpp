/*
 * Turns big-endian preset bytes into a PresetFile and back, and loads a parsed one into a running
 * plug-in. On reading, the magic word at offset 8 decides between chunkAt, which copies one opaque
 * block, and readValueProgram, which decodes a record of floats. Integers and floats are read
 * through word, whose bounds check turns a short file into a kFile error, while applyPreset
 * reports a plug-in's refusal as kPlugin. The two make functions share chunkFile and write only
 * the chunk forms, in the layout chunkAt reads.
 */
#include "preset_file.h"

#include <algorithm>

#include "file_bytes.h"
#include "plugin_host.h"
#include "render_error.h"

namespace vorna {
namespace {

constexpr size_t kMaxPresetBytes = 256u << 20;
constexpr size_t kProgramHeader = 56;  // up to the values or the chunk size
constexpr size_t kBankHeader = 156;

[[noreturn]] void fail(const std::string& what) { throw RenderError(ExitCode::kFile, what); }

// Shifting the bytes together gives the same result on a host of either byte order: 00 00 01 02 is
// 258.
uint32_t word(const std::vector<uint8_t>& d, size_t at) {
  if (at + 4 > d.size()) fail("the preset file ends inside its header");
  return ((uint32_t)d[at] << 24) | ((uint32_t)d[at + 1] << 16) | ((uint32_t)d[at + 2] << 8) | d[at + 3];
}

float floatAt(const std::vector<uint8_t>& d, size_t at) {
  uint32_t bits = word(d, at);
  float f;
  static_assert(sizeof f == sizeof bits, "32-bit float");
  // Copies the bit pattern rather than converting the number: 3F 80 00 00 becomes 1.0f, not
  // 1065353216.0f.
  std::copy(reinterpret_cast<const char*>(&bits), reinterpret_cast<const char*>(&bits) + 4,
            reinterpret_cast<char*>(&f));
  return f;
}

// Packs the letters in the order word reads them, so the two compare directly. The array reference
// admits only four-letter literals.
constexpr uint32_t tag(const char (&t)[5]) {
  return ((uint32_t)(uint8_t)t[0] << 24) | ((uint32_t)(uint8_t)t[1] << 16) | ((uint32_t)(uint8_t)t[2] << 8) |
         (uint32_t)(uint8_t)t[3];
}

std::string nameAt(const std::vector<uint8_t>& d, size_t at) {
  std::string name;
  // Stops at a zero byte, after 28 bytes or at the end of the data, so a name without a terminator
  // is still bounded.
  for (size_t i = at; i < at + 28 && i < d.size() && d[i]; ++i) name += (char)d[i];
  return name;
}

// A program of values starting at `at`; returns the offset past it.
size_t readValueProgram(const std::vector<uint8_t>& d, size_t at, PresetProgram& program) {
  if (word(d, at) != tag("CcnK") || word(d, at + 8) != tag("FxCk"))
    fail("a program inside the bank is not a program record");
  uint32_t count = word(d, at + 24);
  program.name = nameAt(d, at + 28);
  size_t values = at + kProgramHeader;
  // Checked before the resize, so a false count cannot cause a huge allocation. Dividing the bytes
  // left avoids multiplying the untrusted count: a 68-byte program file has (68 - 56) / 4 = 3
  // values at most.
  if (count > (d.size() - std::min(d.size(), values)) / 4)
    fail("the preset file is truncated: it declares " + std::to_string(count) + " parameter values");
  program.values.resize(count);
  for (uint32_t i = 0; i < count; ++i) program.values[i] = floatAt(d, values + 4 * (size_t)i);
  return values + 4 * (size_t)count;
}

std::vector<uint8_t> chunkAt(const std::vector<uint8_t>& d, size_t sizeField) {
  uint32_t size = word(d, sizeField);
  size_t start = sizeField + 4;
  // Bytes after the chunk are allowed and ignored; only a chunk longer than what follows its size
  // field is an error.
  if (size > d.size() - std::min(d.size(), start))
    fail("the preset file is truncated: its chunk of " + std::to_string(size) + " bytes runs past the end");
  return std::vector<uint8_t>(d.begin() + (std::ptrdiff_t)start, d.begin() + (std::ptrdiff_t)(start + size));
}

void putWord(std::vector<uint8_t>& d, size_t at, uint32_t w) {
  d[at] = (uint8_t)(w >> 24);
  d[at + 1] = (uint8_t)(w >> 16);
  d[at + 2] = (uint8_t)(w >> 8);
  d[at + 3] = (uint8_t)w;
}

// Header words common to both files; the rest of the header stays zero.
std::vector<uint8_t> chunkFile(uint32_t magic, const std::vector<uint8_t>& chunk, int32_t pluginId,
                               int32_t pluginVersion, int32_t count, size_t sizeField) {
  std::vector<uint8_t> d(sizeField + 4, 0);
  putWord(d, 0, tag("CcnK"));
  // This size leaves out the first two words: a 100-byte chunk in a program file gives 60 + 100 -
  // 8 = 152.
  putWord(d, 4, (uint32_t)(sizeField + 4 + chunk.size() - 8));
  putWord(d, 8, magic);
  putWord(d, 12, 1);
  putWord(d, 16, (uint32_t)pluginId);
  putWord(d, 20, (uint32_t)pluginVersion);
  putWord(d, 24, (uint32_t)count);
  putWord(d, sizeField, (uint32_t)chunk.size());
  d.insert(d.end(), chunk.begin(), chunk.end());
  return d;
}

}  // namespace

std::vector<uint8_t> makeBankFile(const std::vector<uint8_t>& chunk, int32_t pluginId, int32_t pluginVersion,
                                  int32_t programCount) {
  return chunkFile(tag("FBCh"), chunk, pluginId, pluginVersion, programCount, kBankHeader);
}

std::vector<uint8_t> makeProgramFile(const std::vector<uint8_t>& chunk, int32_t pluginId, int32_t pluginVersion,
                                     int32_t paramCount, const std::string& name) {
  std::vector<uint8_t> d = chunkFile(tag("FPCh"), chunk, pluginId, pluginVersion, paramCount, kProgramHeader);
  // Fills bytes 28 to 51 at most, so 52 to 55 stay zero and end the name for nameAt.
  for (size_t i = 0; i < name.size() && i < 24; ++i) d[28 + i] = (uint8_t)name[i];
  return d;
}

bool isBank(PresetKind kind) { return kind == PresetKind::kBankChunk || kind == PresetKind::kBankValues; }

const char* presetKindName(PresetKind kind) {
  switch (kind) {
    case PresetKind::kProgramChunk: return "program chunk";
    case PresetKind::kBankChunk: return "bank chunk";
    case PresetKind::kProgramValues: return "program of parameter values";
    default: return "bank of parameter values";
  }
}

PresetFile parsePresetFile(const std::vector<uint8_t>& d) {
  // The length test comes first so that a tiny file is reported as no preset; one of 12 to 23
  // bytes with the right tag fails in word below.
  if (d.size() < 12 || word(d, 0) != tag("CcnK")) fail("not a VST preset file (no CcnK header)");
  PresetFile preset;
  uint32_t magic = word(d, 8);
  preset.pluginId = (int32_t)word(d, 16);
  preset.pluginVersion = (int32_t)word(d, 20);
  if (magic == tag("FPCh")) {
    preset.kind = PresetKind::kProgramChunk;
    preset.programName = nameAt(d, 28);
    preset.chunk = chunkAt(d, kProgramHeader);
  } else if (magic == tag("FBCh")) {
    preset.kind = PresetKind::kBankChunk;
    preset.chunk = chunkAt(d, kBankHeader);
  } else if (magic == tag("FxCk")) {
    preset.kind = PresetKind::kProgramValues;
    preset.programs.resize(1);
    readValueProgram(d, 0, preset.programs[0]);
    preset.programName = preset.programs[0].name;
  } else if (magic == tag("FxBk")) {
    preset.kind = PresetKind::kBankValues;
    uint32_t count = word(d, 24);
    // Every program record takes at least its header.
    if (count > d.size() / kProgramHeader)
      fail("the preset file is truncated: it declares " + std::to_string(count) + " programs");
    size_t at = kBankHeader;
    // Records vary in length with their own value counts, so the next offset is known only once
    // the previous record has been read.
    for (uint32_t i = 0; i < count; ++i) {
      preset.programs.emplace_back();
      at = readValueProgram(d, at, preset.programs.back());
    }
  } else {
    fail("unknown preset file type (neither FxCk, FxBk, FPCh nor FBCh)");
  }
  return preset;
}

PresetFile readPresetFile(const std::string& path) {
  std::vector<uint8_t> bytes = readFileBytes(path, kMaxPresetBytes);
  // Only parse errors gain the path here; whatever readFileBytes throws passes through unchanged.
  try {
    return parsePresetFile(bytes);
  } catch (const RenderError& e) {
    fail(path + ": " + e.what());
  }
}

std::string applyPreset(PluginHost& host, const PresetFile& preset) {
  auto setValues = [&host](const PresetProgram& program) {
    // Lists of different length are matched from the front: 3 values on a plug-in with 5
    // parameters set 0 to 2 and leave 3 and 4 as they were.
    int n = std::min<int>((int)program.values.size(), host.numParams());
    for (int i = 0; i < n; ++i) host.setParameter(i, program.values[(size_t)i]);
  };
  switch (preset.kind) {
    case PresetKind::kProgramChunk:
    case PresetKind::kBankChunk: {
      if (!(host.effect()->flags & vst::effFlagsProgramChunks))
        throw RenderError(ExitCode::kPlugin, "the plug-in does not take preset chunks");
      if (!host.setChunk(preset.chunk, preset.kind == PresetKind::kProgramChunk))
        throw RenderError(ExitCode::kPlugin, "the plug-in refused the preset's chunk");
      return std::string(presetKindName(preset.kind)) + ", " + std::to_string(preset.chunk.size()) + " bytes";
    }
    case PresetKind::kProgramValues:
      // Needs at least one entry in programs, which parsePresetFile provides for this kind.
      setValues(preset.programs[0]);
      return std::string(presetKindName(preset.kind)) + ", " +
             std::to_string(preset.programs[0].values.size()) + " values";
    case PresetKind::kBankValues: {
      int n = std::min<int>((int)preset.programs.size(), host.numPrograms());
      for (int p = 0; p < n; ++p) {
        // Parameters and the name go to the current program, so it must be selected before either
        // is sent.
        host.setProgram(p);
        setValues(preset.programs[(size_t)p]);
        // A shortened copy, because the preset is const and the call takes a writable pointer.
        std::string name = preset.programs[(size_t)p].name.substr(0, vst::kVstMaxProgNameLen);
        host.dispatch(vst::effSetProgramName, 0, 0, &name[0]);
      }
      // Without this the plug-in would be left on the last program loaded.
      if (n > 0) host.setProgram(0);
      return std::string(presetKindName(preset.kind)) + ", " + std::to_string(n) + " programs";
    }
  }
  return "";
}

}  // namespace vorna
