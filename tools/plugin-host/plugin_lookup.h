// Programs and parameters of a loaded plug-in looked up by what a user types.
#pragma once

#include <string>

namespace vorna {

class PluginHost;

// Digits are an index, anything else a name compared without regard to case.
// Throws RenderError (usage error) when there is no such program or parameter.
int resolveProgram(PluginHost& host, const std::string& key);
int resolveParameter(PluginHost& host, const std::string& key);

}  // namespace vorna
