// vorna-render: plays a MIDI file or one note through a VST 2 instrument (or
// the CLAP module with --clap) and writes a WAV file.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "clap_host.h"
#include "clap_render.h"
#include "level_meter.h"
#include "midi_file.h"
#include "plugin_host.h"
#include "plugin_search.h"
#include "preset_file.h"
#include "render_error.h"
#include "render_options.h"
#include "render_plan.h"
#include "renderer.h"
#include "wav_writer.h"

namespace fs = std::filesystem;
using namespace vorna;

namespace {

// The build's own plug-in: next to this program in the build tree, else where
// an installation puts it.
std::string defaultPluginPath() {
  // With ec, a failed read of the link does not throw: beside stays empty and findInstrumentModule
  // gets no candidate from here.
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  std::vector<std::string> beside;
  if (!ec) beside.push_back((exe.parent_path() / VORNA_RENDER_DEFAULT_PLUGIN).lexically_normal().string());
  return findInstrumentModule(beside);
}

std::string db(double v) {
  if (std::isinf(v)) return "-inf";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

// Takes the four bytes from high to low and puts '?' for unprintable ones: 0x41420043 gives
// "AB?C".
std::string idText(int32_t id) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = (char)((id >> shift) & 0xff);
    s += (c >= 32 && c < 127) ? c : '?';
  }
  return s;
}

// Draws over one line of stderr. Each update starts with a carriage return, and finish erases the
// line, so it must run before other messages are printed.
class ProgressBar {
 public:
  ProgressBar(bool enabled) : enabled_(enabled) {}
  void update(int64_t done, int64_t total, double rate) {
    if (!enabled_) return;
    auto now = std::chrono::steady_clock::now();
    // Redraws at most ten times a second, but a call with done equal to total is let through, so
    // the bar can end full.
    if (done < total && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    const int width = 40;
    // Needs done <= total, or width - filled below would turn negative. One quarter done gives 10
    // '#' and 30 dots; the max keeps an empty plan from dividing by zero.
    int filled = (int)(width * done / std::max<int64_t>(total, 1));
    std::string bar(filled, '#');
    bar += std::string(width - filled, '.');
    std::fprintf(stderr, "\r[%s] %3d%%  %.1f of %.1f s", bar.c_str(),
                 (int)(100 * done / std::max<int64_t>(total, 1)), done / rate, total / rate);
    std::fflush(stderr);
    shown_ = true;
  }
  void finish() {
    // Nothing is sent unless a bar was drawn, so redirected output gets no escape codes.
    if (shown_) std::fprintf(stderr, "\r\033[K");
  }

 private:
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

void listPrograms(PluginHost& host) {
  int current = host.currentProgram();
  std::printf("Programs (%d):\n", host.numPrograms());
  for (int i = 0; i < host.numPrograms(); ++i)
    std::printf("%c %3d  %s\n", i == current ? '*' : ' ', i, host.programName(i).c_str());
}

void listParams(PluginHost& host) {
  std::printf("Parameters (%d):\n", host.numParams());
  for (int i = 0; i < host.numParams(); ++i) {
    std::string display = host.paramDisplay(i);
    std::string label = host.paramLabel(i);
    if (!label.empty()) display += " " + label;
    std::printf("%5d  %-24s %-20s (%.4f)\n", i, host.paramName(i).c_str(), display.c_str(),
                host.parameter(i));
  }
}

// Works in a fixed order: options, input files, plug-in set-up, optional listing, plan, then
// rendering. Failures travel as exceptions to main, which turns them into the exit status.
int run(const std::vector<std::string>& args) {
  RenderOptions o = parseRenderOptions(args);
  if (o.help) {
    std::fputs(usageText().c_str(), stdout);
    return 0;
  }

  // Read every input before the plug-in is loaded, so a bad file is told at once.
  MidiFile midi;
  if (!o.inputPath.empty()) midi = readMidiFile(o.inputPath);
  std::optional<PresetFile> bank, patch;
  if (!o.fxbPath.empty()) {
    bank = readPresetFile(o.fxbPath);
    if (!isBank(bank->kind))
      throw RenderError(ExitCode::kFile, o.fxbPath + " holds a program, not a bank (use --fxp)");
  }
  if (!o.fxpPath.empty()) {
    patch = readPresetFile(o.fxpPath);
    if (isBank(patch->kind))
      throw RenderError(ExitCode::kFile, o.fxpPath + " holds a bank, not a program (use --fxb)");
  }

  std::string pluginPath = o.pluginPath.empty() ? defaultPluginPath() : o.pluginPath;
  PluginHost host;
  ClapHost clapHost;
  if (o.clap) {
    // The CLAP module beside the VST 2 one, unless named.
    if (o.pluginPath.empty()) pluginPath = (fs::path(pluginPath).parent_path() / "vorna.clap").string();
    // Program and parameter options are handled inside setUpClap; the bank and patch read above
    // are applied only in the VST 2 branch.
    setUpClap(clapHost, pluginPath, o);
    if (o.listPrograms || o.listParams) {
      if (o.listPrograms) listClapPrograms(clapHost);
      if (o.listParams) listClapParams(clapHost);
      return 0;
    }
    // Comes after the listing exit, so listing does not depend on this call. The largest block of
    // the pattern is passed because renderPlanClap needs an active host.
    if (!clapHost.activate(o.sampleRate, uint32_t(o.maxBlockSize())))
      throw RenderError(ExitCode::kPlugin, "the plug-in refused to start at " + std::to_string(o.sampleRate) + " Hz");
  } else {
  host.load(pluginPath, o.sampleRate, o.maxBlockSize());
  std::string name = host.effectName();
  if (name.empty()) name = host.productString();
  std::printf("Plug-in:  %s by %s (%s), %s, %d programs, %d parameters, %d outputs\n", name.c_str(),
              host.vendorString().c_str(), idText(host.effect()->uniqueID).c_str(), pluginPath.c_str(),
              host.numPrograms(), host.numParams(), host.numOutputs());
  if (!host.isSynth()) std::printf("warning: the plug-in does not call itself an instrument\n");

  // An ID of 0 in the file skips the check. A mismatch only warns; the preset is still applied
  // afterwards.
  auto checkId = [&host](const PresetFile& p, const std::string& path) {
    if (p.pluginId != 0 && p.pluginId != host.effect()->uniqueID)
      std::printf("warning: %s was made for plug-in %s, not %s\n", path.c_str(), idText(p.pluginId).c_str(),
                  idText(host.effect()->uniqueID).c_str());
  };
  // The order of the next four steps matters, as each works on the state the earlier ones left:
  // bank, program, patch, single parameters. The program is resolved after the bank is in, and
  // --set comes last so that a preset cannot overwrite it.
  if (bank) {
    checkId(*bank, o.fxbPath);
    std::string what = applyPreset(host, *bank);
    std::printf("Bank:     %s (%s)\n", o.fxbPath.c_str(), what.c_str());
  }
  if (o.program) {
    int index = resolveProgram(host, *o.program);
    host.setProgram(index);
    std::printf("Program:  %d \"%s\"\n", index, host.programName(index).c_str());
  }
  if (patch) {
    checkId(*patch, o.fxpPath);
    std::string what = applyPreset(host, *patch);
    std::printf("Preset:   %s \"%s\" (%s)\n", o.fxpPath.c_str(), patch->programName.c_str(), what.c_str());
  }
  // Settings run in the order given, so when a parameter is named twice the later value stands.
  // The text printed is read back from the plug-in after the change.
  for (const ParamSetting& s : o.settings) {
    int index = resolveParameter(host, s.key);
    host.setParameter(index, s.value);
    std::string label = host.paramLabel(index);
    std::printf("Set:      %s (%d) = %.4f -> \"%s%s%s\"\n", host.paramName(index).c_str(), index, s.value,
                host.paramDisplay(index).c_str(), label.empty() ? "" : " ", label.c_str());
  }

  // Listing waits until here so that it shows the plug-in with the bank, program, patch and
  // settings applied.
  if (o.listPrograms || o.listParams) {
    if (o.listPrograms) listPrograms(host);
    if (o.listParams) listParams(host);
    host.unload();
    return 0;
  }
  }

  RenderPlan plan;
  double rate = o.sampleRate;
  // A note takes precedence over a MIDI file, and plays at 120 BPM unless a tempo is given.
  if (o.note) {
    plan = planFromNote(*o.note, o.velocity, o.lengthSeconds, o.tempo.value_or(120.0), rate, o.tailSeconds);
    std::printf("Note:     key %d, velocity %d, %.2f s\n", *o.note, o.velocity, o.lengthSeconds);
  } else {
    // A tempo option replaces the file's own tempo changes with one constant tempo.
    TempoMap tempo = o.tempo ? TempoMap::constantFor(midi, *o.tempo) : TempoMap::fromFile(midi);
    plan = planFromMidiFile(midi, tempo, rate, o.tailSeconds);
    std::printf("MIDI:     %s: format %d, %d tracks, %zu events, %.2f s\n", o.inputPath.c_str(), midi.format,
                midi.trackCount, midi.events.size(), plan.musicFrames / rate);
    if (midi.skippedSysex)
      std::printf("          %d system exclusive messages left out\n", midi.skippedSysex);
    if (plan.heldAtEnd)
      std::printf("          %d notes still held at the end released there\n", plan.heldAtEnd);
  }
  std::string blocks;
  // Joins the pattern with commas: 64 and 128 become "64,128".
  for (int b : o.blockPattern) blocks += (blocks.empty() ? "" : ",") + std::to_string(b);
  char tempoText[48];
  if (o.tempo || o.note)
    std::snprintf(tempoText, sizeof tempoText, "%g BPM", o.tempo.value_or(120.0));
  else
    std::snprintf(tempoText, sizeof tempoText, "the file's tempo");
  std::printf("Render:   %d Hz, blocks of %s, %s, tail %.2f s, %.2f s in all\n", o.sampleRate, blocks.c_str(),
              tempoText, o.tailSeconds, plan.totalFrames / rate);

  // Opened only now, so an error in the inputs, the plug-in set-up or the plan ends the run before
  // the output path is touched.
  WavWriter wav;
  wav.open(o.outputPath, o.sampleRate, o.format);
  LevelMeter meter;
  // The bar needs a terminal and more than ten seconds of audio, which at 48000 Hz means over
  // 480000 frames.
  ProgressBar progress(isatty(STDERR_FILENO) && plan.totalFrames > (int64_t)(10 * rate));
  auto start = std::chrono::steady_clock::now();
  try {
    // The meter takes the plug-in's float samples before they are written, so the levels and the
    // clip count describe the signal ahead of any conversion to o.format.
    const BlockSink sink = [&](const float* l, const float* r, int n) {
      meter.add(l, r, n);
      wav.write(l, r, n);
    };
    const ProgressFn step = [&](int64_t done, int64_t total) { progress.update(done, total, rate); };
    if (o.clap)
      renderPlanClap(clapHost, plan, o.blockPattern, o.maxBlockSize(), rate, sink, step);
    else
      renderPlan(host, plan, o.blockPattern, sink, step);
    progress.finish();
    // Closing belongs inside the try block: if it throws, the output is discarded just as after a
    // failed render.
    wav.close();
  } catch (...) {
    // The bar is cleared first so that main prints its error on an empty line; the exception then
    // goes on unchanged.
    progress.finish();
    wav.discard();
    throw;
  }
  // Measured after close, so the speed covers writing the file as well as rendering.
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (o.clap)
    clapHost.destroy();
  else
    host.unload();

  std::printf("Wrote:    %s: %s WAV, stereo, %d Hz, %lld frames\n", o.outputPath.c_str(),
              sampleFormatName(o.format), o.sampleRate, (long long)meter.frames());
  std::printf("Peak:     L %s dBFS, R %s dBFS\n", db(meter.peakDb(0)).c_str(), db(meter.peakDb(1)).c_str());
  std::printf("RMS:      L %s dBFS, R %s dBFS\n", db(meter.rmsDb(0)).c_str(), db(meter.rmsDb(1)).c_str());
  if (meter.nonFiniteSamples())
    std::printf("warning: the plug-in gave %lld samples that are not numbers\n",
                (long long)meter.nonFiniteSamples());
  // Float output gets no such warning because that format can hold values beyond 1.
  if (meter.clippedSamples() && o.format != SampleFormat::kFloat)
    std::printf("warning: %lld samples beyond full scale were clipped\n", (long long)meter.clippedSamples());
  std::printf("Speed:    %.2f s rendered in %.2f s, %.1fx real time\n", plan.totalFrames / rate, wall,
              wall > 0 ? plan.totalFrames / rate / wall : 0.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return run(args);
  } catch (const RenderError& e) {
    // Flushing stdout first keeps the progress report ahead of the error when both streams go to
    // the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "vorna-render: %s\n", e.what());
    if (e.code() == ExitCode::kUsage) std::fprintf(stderr, "Try 'vorna-render --help'.\n");
    // A RenderError brings its own exit status; other standard exceptions end with 1.
    return (int)e.code();
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "vorna-render: %s\n", e.what());
    return 1;
  }
}
