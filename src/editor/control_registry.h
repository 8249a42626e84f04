// The controls of an open editor by tag: 0-207 host parameters, 208-401 Param
// objects, 402-609 second controls of host parameters, 610-843 commands.
#pragma once

#include <array>
#include <cstddef>

namespace vorna {

class CControl;

inline constexpr int kNumTags = 844;
inline constexpr int kObjectTagBase = 208;
inline constexpr int kSecondTagBase = 402;
inline constexpr int kCommandTagBase = 610;

// Does not own the controls; the page containers and the frame do.
class ControlRegistry {
 public:
  // Stores control under tag; a tag out of range is only logged, a taken
  // entry is logged and replaced.
  void add(CControl* control, long tag);
  CControl* at(long tag) const;
  void clear() { controls_.fill(nullptr); }

 private:
  std::array<CControl*, kNumTags> controls_{};
};

}  // namespace vorna
