// Preset files (.fxp, .fxb, chunk and value kinds) through the renderer's parser.
#include "fuzz_util.h"
#include "preset_file.h"
#include "render_error.h"

using namespace vorna;

// Requires each input to yield a preset or a RenderError, since other exceptions escape. An
// accepted preset must fit its source: the chunk within the input, and four bytes per value, so
// 100 bytes allow 25 values.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  PresetFile preset;
  try {
    preset = parsePresetFile(bytes);
  } catch (const RenderError&) {
    return 0;
  }
  FUZZ_CHECK(preset.chunk.size() <= size);
  if (preset.kind == PresetKind::kProgramValues) FUZZ_CHECK(preset.programs.size() == 1);
  size_t values = 0;
  for (const PresetProgram& program : preset.programs) values += program.values.size();
  FUZZ_CHECK(values * 4 <= size);
  return 0;
}
