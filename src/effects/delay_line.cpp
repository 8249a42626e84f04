#include "effects/delay_line.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace vorna {

bool DelayLine::resize(int n) {
  n = std::max(n, kMinSize);
  if (n > capacity_ || !buffer_) {
    buffer_.reset();
    size_ = 0;
    capacity_ = 0;
    buffer_.reset(new (std::nothrow) float[n]);
    if (!buffer_) {
      write_ = 0;
      read_ = 1;
      return false;
    }
    capacity_ = n;
  }
  size_ = n;
  clear();
  write_ = 0;
  read_ = 1;
  return true;
}

bool DelayLine::reserve(int n) {
  n = std::max(n, kMinSize);
  if (n <= capacity_ && buffer_) return true;
  std::unique_ptr<float[]> bigger(new (std::nothrow) float[n]);
  if (!bigger) return false;
  std::fill(bigger.get(), bigger.get() + n, 0.0f);
  if (buffer_) std::copy(buffer_.get(), buffer_.get() + size_, bigger.get());
  buffer_ = std::move(bigger);
  capacity_ = n;
  return true;
}

void DelayLine::clear() {
  if (buffer_) std::fill(buffer_.get(), buffer_.get() + size_, 0.0f);
}

float DelayLine::readAt(float p) const {
  const float whole = std::floor(p);
  const float f = p - whole;
  int i = static_cast<int>(whole);
  // One length either way covers every delay the effects ask for.
  if (i < 0) {
    i += size_;
  } else if (i >= size_) {
    i -= size_;
  }
  // Positions further away (tiny lines at very low rates) wrap all the way.
  if (i < 0 || i >= size_) {
    i %= size_;
    if (i < 0) i += size_;
  }
  int j = i + 1;
  if (j >= size_) j -= size_;
  return buffer_[i] + f * (buffer_[j] - buffer_[i]);
}

}  // namespace vorna
