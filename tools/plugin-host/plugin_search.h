// Where the instrument's module is looked for when the user names none.
#pragma once

#include <string>
#include <vector>

namespace vorna {

// The first of: the given paths (such as the build's own bundle beside a
// tool), then vorna/vorna.so in each folder of $VST_PATH, in ~/.vst,
// /usr/local/lib/vst and /usr/lib/vst. Throws RenderError (plug-in error)
// naming the first place looked at when none holds it.
std::string findInstrumentModule(const std::vector<std::string>& firstChoices);

}  // namespace vorna
