// Bank (.fxb) and program (.fxp) files through PresetFiles::loadBankFile and
// loadPatchFile. The file's own format word picks the loader ("FPCh" a
// program file, anything else a bank file), so both seeds lead somewhere.
#include <cstring>

#include "fuzz_plugin.h"

using namespace vorna;
using namespace vorna::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Chunks of the instance's state, reused from run to run. Only this target
  // changes the instance, so a run of the same kind as the previous one starts
  // from the state that run ended with.
  static Bytes state, after;
  static int stateKind = -1;
  FuzzPlugin& p = plugin();
  bool isPreset = size >= 12 && std::memcmp(data + 8, "FPCh", 4) == 0;
  std::string path = writeScratch(isPreset ? "input.fxp" : "input.fxb", data, size);
  if (stateKind != (int)isPreset) chunkInto(p, isPreset, state);
  int reports = reportCount();
  if (isPreset)
    p.presetFiles().loadPatchFile(path);
  else
    p.presetFiles().loadBankFile(path);
  chunkInto(p, isPreset, after);
  // A load that reports a failure changes nothing.
  if (reportCount() != reports) FUZZ_CHECK(after == state);

  // What the instance saves, it loads back to the same state.
  std::string saved = scratchFolder() + (isPreset ? "saved.fxp" : "saved.fxb");
  if (isPreset)
    p.presetFiles().savePatchFile(saved);
  else
    p.presetFiles().saveBankFile(saved);
  reports = reportCount();
  if (isPreset)
    p.presetFiles().loadPatchFile(saved);
  else
    p.presetFiles().loadBankFile(saved);
  FUZZ_CHECK(reportCount() == reports);
  chunkInto(p, isPreset, state);
  stateKind = (int)isPreset;
  FUZZ_CHECK(state == after);
  return 0;
}
