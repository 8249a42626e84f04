// Reading a whole file into memory, with the user told what went wrong.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorna {

// The file's bytes. On failure reports "Error opening file" (cannot open, or
// not a regular file) or "Error reading file", with the path, or "Out of
// memory", and answers no bytes. An empty file answers no bytes without a report.
std::vector<uint8_t> readWholeFile(const std::string& path);

}  // namespace vorna
