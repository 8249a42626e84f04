// One mounted wave archive (".vfs"): the magic "SFVT", then entries up to the end of the file, each a
// zero-terminated name and four little-endian words (flags, size, stored size, checksum) before its data.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vorna {

struct VfsEntry {
  uint32_t flags = 0;       // bit 0 sample codec, bit 1 byte codec, 0 stored as is
  uint32_t size = 0;        // decoded byte count
  uint32_t storedSize = 0;  // coded byte count (0 when stored as is)
  uint32_t checksum = 0;    // of the decoded bytes
  uint64_t dataOffset = 0;  // file position of the data
};

class Vfs {
 public:
  enum class Result { kOk, kOutOfMemory, kNotAnArchive, kCannotOpen, kNotFound, kNotMounted, kBadEntry };
  // The number a result shows in logs and messages (opening and finding share 3).
  static int number(Result result);
  static constexpr uint32_t kSampleCodec = 1;
  static constexpr uint32_t kByteCodec = 2;
  // Largest decoded entry accepted; larger sizes are taken as damage, not allocated.
  static constexpr uint32_t kMaxEntrySize = 64u << 20;

  Vfs() = default;
  ~Vfs() { unmount(); }
  Vfs(const Vfs&) = delete;
  Vfs& operator=(const Vfs&) = delete;

  // kNotAnArchive: wrong magic. Prints the "=== MOUNT VFS ===" and "=== CATALOG ===" listings.
  Result mount(const std::string& path);
  Result lookupEntry(const std::string& name, VfsEntry& entry) const;
  // kBadEntry: the entry is damaged (unknown flag bits, data past the end of the file, coded data that
  // does not decode to exactly `size` bytes) or fails its checksum.
  // Serialised: several threads may load from one archive.
  Result loadEntry(const std::string& name, std::vector<uint8_t>& wave, uint32_t& size);
  void unmount();

  bool mounted() const { return mounted_; }
  const std::map<std::string, VfsEntry>& entries() const { return entries_; }
  const std::string& path() const { return path_; }

 private:
  std::FILE* file_ = nullptr;
  uint64_t fileSize_ = 0;
  bool mounted_ = false;
  std::string path_;
  std::map<std::string, VfsEntry> entries_;
  std::mutex fileMutex_;
};

}  // namespace vorna
