// Standard MIDI files through the renderer's parser.
#include "midi_file.h"

#include "fuzz_util.h"
#include "render_error.h"

using namespace vorna;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  MidiFile file;
  try {
    file = parseMidiFile(bytes);
  } catch (const RenderError&) {
    return 0;
  }
  FUZZ_CHECK(file.format == 0 || file.format == 1);
  FUZZ_CHECK(file.ticksPerQuarter >= 0);
  for (size_t i = 0; i < file.events.size(); ++i) {
    const MidiFileEvent& e = file.events[i];
    FUZZ_CHECK(e.size == 2 || e.size == 3);
    FUZZ_CHECK(e.bytes[0] >= 0x80 && e.bytes[0] < 0xF0);
    for (int b = 1; b < e.size; ++b) FUZZ_CHECK(e.bytes[b] < 0x80);
    FUZZ_CHECK((int)e.track < file.trackCount);
    if (i > 0) FUZZ_CHECK(file.events[i - 1].tick <= e.tick);
  }
  for (size_t i = 1; i < file.tempos.size(); ++i) FUZZ_CHECK(file.tempos[i - 1].tick <= file.tempos[i].tick);
  for (const TempoChange& t : file.tempos) FUZZ_CHECK(t.microsPerQuarter > 0);
  return 0;
}
