/*
 * Gathers candidate paths in order of preference and returns the first that is a regular file, so
 * reordering the pushes changes which module wins.
 */
#include "plugin_search.h"

#include <cstdlib>
#include <filesystem>

#include "render_error.h"

namespace fs = std::filesystem;

namespace vorna {

std::string findInstrumentModule(const std::vector<std::string>& firstChoices) {
  std::vector<fs::path> candidates(firstChoices.begin(), firstChoices.end());
  const fs::path inFolder = fs::path("vorna") / "vorna.so";
  if (const char* vstPath = std::getenv("VST_PATH")) {
    std::string list = vstPath;
    size_t start = 0;
    // For "/a::/b" the pieces are "/a", "" and "/b"; the empty one is skipped, as it would
    // otherwise become a path relative to the working directory.
    while (start <= list.size()) {
      size_t colon = list.find(':', start);
      std::string folder = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      if (!folder.empty()) candidates.push_back(fs::path(folder) / inFolder);
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  if (const char* home = std::getenv("HOME")) candidates.push_back(fs::path(home) / ".vst" / inFolder);
  candidates.push_back(fs::path("/usr/local/lib/vst") / inFolder);
  candidates.push_back(fs::path("/usr/lib/vst") / inFolder);
  // With an error_code, a path that cannot be examined counts as no match instead of throwing and
  // ending the search.
  std::error_code ec;
  for (const fs::path& p : candidates)
    if (fs::is_regular_file(p, ec)) return p.string();
  throw RenderError(ExitCode::kPlugin, "the instrument's plug-in was not found at " + candidates[0].string() +
                                           " (build the target vorna, or give --plugin PATH)");
}

}  // namespace vorna
