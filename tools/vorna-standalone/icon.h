// The program's icon, drawn at any size: six operators on a ring, every one
// modulating every other, in the editor's dark panel and amber.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorna {

// size x size pixels, each 0xAARRGGBB (not premultiplied), row by row: the
// form of the _NET_WM_ICON property.
std::vector<uint32_t> iconPixels(int size);

// Writes the icon as a PNG file; false when it cannot be written.
bool writeIconPng(int size, const std::string& path);

}  // namespace vorna
