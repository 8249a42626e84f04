// A circular float buffer with one write index, one read index that follows it,
// and an interpolating read at any real position.
#pragma once

#include <memory>

namespace vorna {

class DelayLine {
 public:
  // The shortest line made; shorter requests are lengthened to this.
  static constexpr int kMinSize = 2;

  DelayLine() = default;
  DelayLine(const DelayLine&) = delete;
  DelayLine& operator=(const DelayLine&) = delete;

  // Makes a line of n samples (at least kMinSize), all 0, write index 0 and read
  // index 1. A line within the reserved capacity keeps its buffer and is only
  // cleared, so it allocates nothing. On allocation failure the line is left
  // empty (size 0) and false is answered.
  bool resize(int n);
  // Makes room for lines of up to n samples, so that later resizes up to n never
  // allocate (effects reserve their largest size when made and when the rate
  // changes). The line's contents and size are kept; false when out of memory.
  bool reserve(int n);
  int capacity() const { return capacity_; }
  // All samples 0; the indices stay where they are.
  void clear();
  // All samples 0, write index 0 and read index 1: the line as resize leaves it.
  void rewind() {
    clear();
    write_ = 0;
    read_ = 1;
  }

  // False for a line that has no buffer (never resized, or out of memory).
  bool valid() const { return size_ > 0; }
  int size() const { return size_; }
  int writeIndex() const { return write_; }
  int readIndex() const { return read_; }
  float at(int i) const { return buffer_[i]; }

  void write(float x) {
    buffer_[write_] = x;
    if (++write_ >= size_) write_ = 0;
  }
  float readNext() {
    const float y = buffer_[read_];
    if (++read_ >= size_) read_ = 0;
    return y;
  }
  // With the read index one ahead of the write index, delays by size - 1.
  float writeRead(float x) {
    write(x);
    return readNext();
  }
  // Linear interpolation at real position p, wrapped into the line; p is usually
  // the write index minus a delay in samples.
  float readAt(float p) const;

 private:
  std::unique_ptr<float[]> buffer_;
  int capacity_ = 0;
  int size_ = 0;
  int write_ = 0;
  int read_ = 1;
};

}  // namespace vorna
