// Builds a wave archive in memory, coding each entry as asked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorna {

class VfsWriter {
 public:
  enum class Coding { kStored, kSample, kByte, kBoth, kSmallest };

  VfsWriter();
  // Adds an entry; false when the coding cannot carry the data (the sample codec needs an even size, and
  // with both codecs the byte-coded sample stream must not outgrow the decoded size). kSmallest picks the
  // smallest of the four codings that can.
  bool add(const std::string& name, const std::vector<uint8_t>& data, Coding coding);
  // Appends an entry with the given header words and data as they stand (for damaged archives in tests).
  void addRaw(const std::string& name, uint32_t flags, uint32_t size, uint32_t storedSize, uint32_t checksum,
              const std::vector<uint8_t>& data);

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  bool writeFile(const std::string& path) const;

  // The coded form of data: its flags and stored bytes; false as for add.
  static bool encode(const std::vector<uint8_t>& data, Coding coding, uint32_t& flags,
                     std::vector<uint8_t>& stored);

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace vorna
