/*
 * Sets up a CLAP plug-in in a host, lists its programs and parameters, and renders a timed plan of
 * MIDI events through it block by block. setUpClap must succeed before the rest, since it loads
 * and creates the plug-in. The lists print the same zero-based indices that the set-up accepts in
 * place of names. The host carries the state between the calls, and failures in set-up or
 * processing leave as RenderError with an exit code.
 */
#include "clap_render.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "clap_host.h"
#include "render_error.h"

namespace vorna {

namespace {

// A name or an index in digits among count names.
int resolve(const std::vector<std::string>& names, const std::string& key, const char* what) {
  // A key of digits alone is taken as an index and is not tried as a name. Otherwise the match is
  // exact, and the first of several equal names wins.
  if (!key.empty() && key.find_first_not_of("0123456789") == std::string::npos) {
    const long n = std::strtol(key.c_str(), nullptr, 10);
    if (n >= 0 && n < long(names.size())) return int(n);
    throw RenderError(ExitCode::kUsage, std::string("no ") + what + " " + key);
  }
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == key) return int(i);
  throw RenderError(ExitCode::kUsage, std::string("no ") + what + " named '" + key + "'");
}

std::vector<std::string> paramNames(ClapHost& host) {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < host.paramCount(); ++i) {
    clap::ParamInfo info{};
    // A failed query still adds an entry, so that positions in the list stay equal to parameter
    // indices.
    names.push_back(host.paramInfo(i, info) ? info.name : "");
  }
  return names;
}

// The zeroed buffer makes the result empty when the extension is absent or the value can't be
// read.
std::string paramText(ClapHost& host, clap::Id id) {
  const auto* params = host.extension<clap::PluginParams>(clap::kExtParams);
  double value = 0.0;
  char text[64] = {};
  if (params && host.paramValue(id, value)) params->valueToText(host.plugin(), id, value, text, sizeof text);
  return text;
}

}  // namespace

void setUpClap(ClapHost& host, const std::string& path, const RenderOptions& o) {
  if (!host.load(path) || !host.create()) throw RenderError(ExitCode::kPlugin, path + ": " + host.error());
  const clap::PluginDescriptor* d = host.plugin()->desc;
  std::printf("Plug-in:  %s by %s (%s, CLAP %u.%u), %s, %u parameters\n", d->name, d->vendor, d->id,
              host.entry()->clapVersion.major, host.entry()->clapVersion.minor, path.c_str(), host.paramCount());
  if (o.program) {
    std::vector<ClapHost::Preset> presets;
    host.discoverPresets(presets);
    std::vector<std::string> names;
    for (const auto& p : presets) names.push_back(p.name);
    const int index = resolve(names, *o.program, "program");
    // The preset lives inside the plug-in, a kind for which CLAP wants a null location; the load
    // key alone picks it.
    if (!host.loadPreset(clap::kPresetLocationPlugin, nullptr, presets[size_t(index)].loadKey.c_str()))
      throw RenderError(ExitCode::kPlugin, "the plug-in did not load program " + std::to_string(index));
    std::printf("Program:  %d \"%s\"\n", index, names[size_t(index)].c_str());
  }
  const std::vector<std::string> names = paramNames(host);
  // Applied after the program, whose load could otherwise overwrite them. The index also serves as
  // the parameter's id, which requires ids that run from 0 in index order. A repeated key is
  // applied again, so its last value stands.
  for (const ParamSetting& s : o.settings) {
    const int index = resolve(names, s.key, "parameter");
    host.paramValue(0, clap::Id(index), s.value);
    host.flushParams();
    std::printf("Set:      %s (%d) = %.4f -> \"%s\"\n", names[size_t(index)].c_str(), index, s.value,
                paramText(host, clap::Id(index)).c_str());
  }
}

void listClapPrograms(ClapHost& host) {
  std::vector<ClapHost::Preset> presets;
  host.discoverPresets(presets);
  std::printf("Programs (%zu, the factory presets):\n", presets.size());
  for (size_t i = 0; i < presets.size(); ++i) std::printf("  %3zu  %s\n", i, presets[i].name.c_str());
}

void listClapParams(ClapHost& host) {
  std::printf("Parameters (%u):\n", host.paramCount());
  for (uint32_t i = 0; i < host.paramCount(); ++i) {
    clap::ParamInfo info{};
    double value = 0.0;
    host.paramInfo(i, info);
    host.paramValue(i, value);
    std::printf("%5u  %-24s %-20s (%.4f)\n", i, info.name, paramText(host, i).c_str(), value);
  }
}

// Events must be sorted by frame, as next only moves forward. Those at or past totalFrames are not
// sent.
void renderPlanClap(ClapHost& host, const RenderPlan& plan, const std::vector<int>& blockPattern,
                    int maxBlockSize, double sampleRate, const BlockSink& sink, const ProgressFn& progress) {
  size_t next = 0;
  size_t patternIndex = 0;
  for (int64_t start = 0; start < plan.totalFrames;) {
    int frames = blockPattern.empty() ? maxBlockSize : blockPattern[patternIndex];
    if (!blockPattern.empty()) patternIndex = (patternIndex + 1) % blockPattern.size();
    // At least one frame keeps the loop moving, and the last block is cut to fit. Pattern {64, 0,
    // 300} with a limit of 256 and 330 frames in total gives 64, 1, 256 and 9.
    frames = int(std::min<int64_t>(std::max(1, std::min(frames, maxBlockSize)), plan.totalFrames - start));
    for (; next < plan.events.size() && plan.events[next].frame < start + frames; ++next) {
      const TimedMidiEvent& t = plan.events[next];
      // Offsets count from the block's start: frame 300 in a block from 256 becomes 44. An event
      // exactly on the block's end waits for the next one.
      host.midi(uint32_t(std::max<int64_t>(0, t.frame - start)), t.bytes[0], t.bytes[1], t.bytes[2]);
    }
    const double seconds = double(start) / sampleRate;
    // Read once at the block's start and held for all of it, so longer blocks follow tempo changes
    // more coarsely.
    host.tempo = plan.tempo.bpmAt(seconds);
    if (host.process(uint32_t(frames)) == clap::kProcessError)
      throw RenderError(ExitCode::kPlugin, "the plug-in failed to process a block");
    sink(host.left.data(), host.right.data(), frames);
    start += frames;
    if (progress) progress(start, plan.totalFrames);
  }
}

}  // namespace vorna
