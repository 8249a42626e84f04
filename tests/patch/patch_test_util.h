// Helpers shared by the patch tests: byte forms and text forms through buffers
// and temporary files.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "patch/byte_cursor.h"
#include "patch/param.h"

namespace vorna {
namespace testutil {

inline std::vector<uint8_t> bytesOf(const Param& p) {
  std::vector<uint8_t> b(static_cast<size_t>(p.dataSize()));
  uint8_t* w = b.data();
  p.save(w);
  EXPECT_EQ(w, b.data() + b.size()) << "save wrote a different count than dataSize";
  return b;
}

inline void loadFrom(Param& p, const std::vector<uint8_t>& b) {
  const uint8_t* r = b.data();
  p.load(r);
}

inline std::vector<uint8_t> words(std::initializer_list<uint32_t> ws) {
  std::vector<uint8_t> b(ws.size() * 4);
  uint8_t* w = b.data();
  for (uint32_t v : ws) putWord(w, v);
  return b;
}

// A temporary file holding text, rewound for reading.
class TextFile {
 public:
  explicit TextFile(const std::string& text = "") : f_(std::tmpfile()) {
    std::fputs(text.c_str(), f_);
    std::rewind(f_);
  }
  ~TextFile() { std::fclose(f_); }
  FILE* get() { return f_; }
  std::string contents() {
    std::rewind(f_);
    std::string s;
    for (int c; (c = std::fgetc(f_)) != EOF;) s.push_back(static_cast<char>(c));
    std::rewind(f_);
    return s;
  }
  std::string rest() {
    std::string s;
    for (int c; (c = std::fgetc(f_)) != EOF;) s.push_back(static_cast<char>(c));
    return s;
  }

 private:
  FILE* f_;
};

inline std::string textOf(const Param& p) {
  TextFile f;
  p.writeText(f.get());
  return f.contents();
}

}  // namespace testutil
}  // namespace vorna
