// Reader of Windows bitmap files (.bmp), checked against malformed input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorna {

// A decoded image: rows top to bottom, each pixel 0x00RRGGBB.
struct BmpImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// Decodes an uncompressed bitmap of 1, 4, 8, 16, 24 or 32 bits per pixel (with
// or without colour masks), bottom-up or top-down, with any of the usual info
// headers. Answers false and says why in error (when given) for anything that
// is not such a file, is cut short, or claims sizes or offsets beyond the data.
// With sizeOnly, checks all of that but leaves the pixels out: only width and height are set.
bool decodeBmp(const uint8_t* data, size_t size, BmpImage& image, std::string* error = nullptr,
               bool sizeOnly = false);

// Reads and decodes a whole file (with sizeOnly, checks it and reads its size).
bool readBmpFile(const std::string& path, BmpImage& image, std::string* error = nullptr, bool sizeOnly = false);

}  // namespace vorna
