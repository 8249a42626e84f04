// The controls of an open editor by tag (editor/editor_tags.h).
#pragma once

#include <array>
#include <cstddef>

#include "editor/editor_tags.h"

namespace vorna {

class CControl;

// Does not own the controls; the page containers and the frame do.
class ControlRegistry {
 public:
  // Stores control under tag; a tag out of range is only logged, a taken
  // entry is logged and replaced.
  void add(CControl* control, long tag);
  CControl* at(long tag) const;
  void clear() { controls_.fill(nullptr); }

 private:
  std::array<CControl*, tag::kCount> controls_{};
};

}  // namespace vorna
