// The command line of the standalone program.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vorna {

struct StandaloneOptions {
  bool help = false;
  bool noGui = false;
  bool connect = false;
  bool listPrograms = false;
  std::string fxbPath;                // a bank to start with in place of the saved one
  std::optional<std::string> program; // a number or a name, looked up once the plug-in is loaded
  std::string pluginPath;             // empty: the build's or the installed bundle
};

// args excludes the program name. Throws RenderError (usage error) naming the
// offending argument.
StandaloneOptions parseStandaloneOptions(const std::vector<std::string>& args);

std::string standaloneUsage();

}  // namespace vorna
