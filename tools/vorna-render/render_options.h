// The command line of vorna-render.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plugin_lookup.h"
#include "wav_writer.h"

namespace vorna {

class PluginHost;

struct ParamSetting {
  std::string key;  // a parameter's name, or its index in digits
  float value = 0.0f;
};

struct RenderOptions {
  std::string pluginPath;              // empty: the build's own plug-in
  bool clap = false;                   // through the CLAP module (vorna.clap) instead of VST 2
  std::optional<std::string> program;  // an index in digits, or a name
  std::string fxpPath;
  std::string fxbPath;
  std::vector<ParamSetting> settings;  // in command-line order
  int sampleRate = 44100;
  std::vector<int> blockPattern = {512};
  std::optional<double> tempo;
  double tailSeconds = 2.0;
  SampleFormat format = SampleFormat::kPcm24;
  std::optional<int> note;
  int velocity = 100;
  double lengthSeconds = 1.0;
  bool listPrograms = false;
  bool listParams = false;
  bool help = false;
  std::string inputPath;   // MIDI file; empty with --note or a list option
  std::string outputPath;  // WAV file; empty with a list option

  int maxBlockSize() const;
};

// args excludes the program name. Throws RenderError (usage error) with a
// message naming the offending argument.
RenderOptions parseRenderOptions(const std::vector<std::string>& args);

std::string usageText();


}  // namespace vorna
