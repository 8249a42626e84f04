// VST preset files: ".fxp" (one program) and ".fxb" (a bank), each either an
// opaque chunk or a list of parameter values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorna {

class PluginHost;

enum class PresetKind {
  kProgramChunk,   // "FPCh"
  kBankChunk,      // "FBCh"
  kProgramValues,  // "FxCk"
  kBankValues,     // "FxBk"
};

struct PresetProgram {
  std::string name;
  std::vector<float> values;
};

struct PresetFile {
  PresetKind kind = PresetKind::kProgramChunk;
  int32_t pluginId = 0;
  int32_t pluginVersion = 0;
  std::string programName;              // program files
  std::vector<uint8_t> chunk;           // chunk kinds
  std::vector<PresetProgram> programs;  // value kinds: one for a program file
};

bool isBank(PresetKind kind);
const char* presetKindName(PresetKind kind);

// Reads only what the data holds: a size field that reaches past the end is a
// file error (RenderError), never a read beyond it.
PresetFile parsePresetFile(const std::vector<uint8_t>& data);
PresetFile readPresetFile(const std::string& path);

// The chunk forms of the two files as a host writes them: a bank ("FBCh",
// chunk from offset 160) and a program ("FPCh", name cut to 24 characters,
// chunk from offset 60).
std::vector<uint8_t> makeBankFile(const std::vector<uint8_t>& chunk, int32_t pluginId, int32_t pluginVersion,
                                  int32_t programCount);
std::vector<uint8_t> makeProgramFile(const std::vector<uint8_t>& chunk, int32_t pluginId, int32_t pluginVersion,
                                     int32_t paramCount, const std::string& name);

// Hands the preset to the plug-in: chunks through effSetChunk, value lists
// through setParameter (a bank program by program). Throws RenderError
// (plug-in error) when the plug-in takes no chunks or refuses the chunk.
// Returns a line that says what was loaded.
std::string applyPreset(PluginHost& host, const PresetFile& preset);

}  // namespace vorna
