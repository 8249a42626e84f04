#include "plugin_lookup.h"

#include <algorithm>
#include <cctype>

#include "plugin_host.h"
#include "render_error.h"

namespace vorna {
namespace {

[[noreturn]] void usage(const std::string& what) { throw RenderError(ExitCode::kUsage, what); }

bool allDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit((unsigned char)c); });
}

std::string lower(std::string s) {
  for (char& c : s) c = (char)std::tolower((unsigned char)c);
  return s;
}

}  // namespace

int resolveProgram(PluginHost& host, const std::string& key) {
  int count = host.numPrograms();
  if (allDigits(key)) {
    if (key.size() > 9 || std::stoi(key) >= count)
      usage("--program " + key + ": the plug-in has programs 0 to " + std::to_string(count - 1));
    return std::stoi(key);
  }
  for (int i = 0; i < count; ++i)
    if (lower(host.programName(i)) == lower(key)) return i;
  usage("--program: the plug-in has no program named '" + key + "' (see --list-programs)");
}

int resolveParameter(PluginHost& host, const std::string& key) {
  int count = host.numParams();
  if (allDigits(key)) {
    if (key.size() > 9 || std::stoi(key) >= count)
      usage("--set " + key + ": the plug-in has parameters 0 to " + std::to_string(count - 1));
    return std::stoi(key);
  }
  for (int i = 0; i < count; ++i)
    if (lower(host.paramName(i)) == lower(key)) return i;
  usage("--set: the plug-in has no parameter named '" + key + "' (see --list-params)");
}

}  // namespace vorna
