// Moving a finished temporary file over its target in one step.
#pragma once

#include <string>

namespace vorna {

// Renames from to to, replacing an existing to (std::rename refuses that on
// Windows). True when it moved.
bool replaceFile(const std::string& from, const std::string& to);

}  // namespace vorna
