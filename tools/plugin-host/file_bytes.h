// Whole files in and out, for the host tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorna {

// Reads a whole file of at most maxBytes; throws RenderError (file error).
std::vector<uint8_t> readFileBytes(const std::string& path, size_t maxBytes);

}  // namespace vorna
