// Helpers shared by the renderer's tests: hand-built MIDI bytes and paths.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace render_test {

using Bytes = std::vector<uint8_t>;

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes be32(uint32_t v) {
  return {(uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v};
}

inline Bytes header(int format, int tracks, int division) {
  return cat({{'M', 'T', 'h', 'd'},
              be32(6),
              {(uint8_t)(format >> 8), (uint8_t)format, (uint8_t)(tracks >> 8), (uint8_t)tracks,
               (uint8_t)(division >> 8), (uint8_t)division}});
}

// A track chunk around the given event bytes (written as they stand).
inline Bytes track(const Bytes& events) {
  return cat({{'M', 'T', 'r', 'k'}, be32((uint32_t)events.size()), events});
}

inline const Bytes kEndOfTrack = {0x00, 0xff, 0x2f, 0x00};

inline std::filesystem::path tempRoot() {
  return std::filesystem::temp_directory_path() / ("vorna-render-test-" + std::to_string(::getpid()));
}

// The process's scratch folder, removed when the tests end.
inline std::string tempDir() {
  static struct Remover {
    ~Remover() {
      std::error_code ec;
      std::filesystem::remove_all(tempRoot(), ec);
    }
  } remover;
  std::filesystem::create_directories(tempRoot());
  return tempRoot().string();
}

inline std::string writeTemp(const std::string& name, const Bytes& bytes) {
  std::string path = tempDir() + "/" + name;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  return path;
}

}  // namespace render_test
