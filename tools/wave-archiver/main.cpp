// vorna-wavearc: packs a folder of wave sets into a ".vfs" archive, lists, unpacks and verifies archives.
//
// A wave set file holds one WaveSet image; its path below the folder, without the extension ".wave" and
// with "/" written as "\", is the wave's name ("Basic/Saw.wave" becomes "Basic\Saw").
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/wave_set.h"
#include "resources/vfs.h"
#include "resources/vfs_writer.h"

namespace fs = std::filesystem;
using vorna::Vfs;
using vorna::VfsWriter;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: vorna-wavearc pack <folder> <archive.vfs> [--codec smallest|stored|sample|byte|both]\n"
               "       vorna-wavearc list <archive.vfs>\n"
               "       vorna-wavearc unpack <archive.vfs> <folder>\n"
               "       vorna-wavearc verify <archive.vfs>\n");
  return 2;
}

bool readFile(const fs::path& path, std::vector<uint8_t>& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

const char* codingName(uint32_t flags) {
  switch (flags) {
    case 0: return "stored";
    case Vfs::kSampleCodec: return "sample";
    case Vfs::kByteCodec: return "byte";
    case Vfs::kSampleCodec | Vfs::kByteCodec: return "both";
    default: return "unknown";
  }
}

int pack(const std::string& folder, const std::string& archive, const std::string& codec) {
  VfsWriter::Coding coding;
  if (codec == "smallest")
    coding = VfsWriter::Coding::kSmallest;
  else if (codec == "stored")
    coding = VfsWriter::Coding::kStored;
  else if (codec == "sample")
    coding = VfsWriter::Coding::kSample;
  else if (codec == "byte")
    coding = VfsWriter::Coding::kByte;
  else if (codec == "both")
    coding = VfsWriter::Coding::kBoth;
  else
    return usage();

  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(it->path());
  }
  if (ec) {
    std::fprintf(stderr, "vorna-wavearc: cannot list %s\n", folder.c_str());
    return 1;
  }
  std::sort(files.begin(), files.end());
  VfsWriter writer;
  for (const fs::path& file : files) {
    fs::path relative = fs::relative(file, folder);
    if (relative.extension() == ".wave") relative.replace_extension();
    std::string name = relative.generic_string();
    std::replace(name.begin(), name.end(), '/', '\\');
    std::vector<uint8_t> data;
    std::string why;
    if (!readFile(file, data)) {
      std::fprintf(stderr, "vorna-wavearc: cannot read %s\n", file.c_str());
      return 1;
    }
    if (!vorna::WaveSet::fromImage(data.data(), data.size(), &why)) {
      std::fprintf(stderr, "vorna-wavearc: %s is not a wave set: %s\n", file.c_str(), why.c_str());
      return 1;
    }
    if (!writer.add(name, data, coding)) {
      std::fprintf(stderr, "vorna-wavearc: %s cannot be coded with the %s codec\n", file.c_str(),
                   codec.c_str());
      return 1;
    }
  }
  if (!writer.writeFile(archive)) {
    std::fprintf(stderr, "vorna-wavearc: cannot write %s\n", archive.c_str());
    return 1;
  }
  std::printf("%zu waves packed into %s\n", files.size(), archive.c_str());
  return 0;
}

bool mount(Vfs& vfs, const std::string& archive) {
  const Vfs::Result result = vfs.mount(archive);
  if (result == Vfs::Result::kOk) return true;
  std::fprintf(stderr, "vorna-wavearc: %s: %s\n", archive.c_str(),
               result == Vfs::Result::kNotAnArchive ? "not a wave archive" : "cannot open");
  return false;
}

int list(const std::string& archive) {
  Vfs vfs;
  if (!mount(vfs, archive)) return 1;
  std::printf("%-8s %10s %10s  %s\n", "coding", "stored", "size", "name");
  for (const auto& [name, entry] : vfs.entries()) {
    std::printf("%-8s %10u %10u  %s\n", codingName(entry.flags), entry.flags ? entry.storedSize : entry.size,
                entry.size, name.c_str());
  }
  return 0;
}

int unpack(const std::string& archive, const std::string& folder) {
  Vfs vfs;
  if (!mount(vfs, archive)) return 1;
  int failures = 0;
  for (const auto& [name, entry] : vfs.entries()) {
    std::vector<uint8_t> data;
    uint32_t size = 0;
    std::string relative = name;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const fs::path target = fs::path(folder) / (relative + ".wave");
    // Names come from the archive: keep them inside the folder.
    const fs::path normal = target.lexically_normal();
    const fs::path base = fs::path(folder).lexically_normal();
    if (relative.empty() || relative[0] == '/' ||
        std::mismatch(base.begin(), base.end(), normal.begin()).first != base.end()) {
      std::fprintf(stderr, "vorna-wavearc: skipping unsafe name %s\n", name.c_str());
      ++failures;
      continue;
    }
    if (vfs.loadEntry(name, data, size) != Vfs::Result::kOk) {
      std::fprintf(stderr, "vorna-wavearc: %s does not decode\n", name.c_str());
      ++failures;
      continue;
    }
    std::error_code ec;
    fs::create_directories(normal.parent_path(), ec);
    std::ofstream out(normal, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    if (!out) {
      std::fprintf(stderr, "vorna-wavearc: cannot write %s\n", normal.c_str());
      ++failures;
    }
  }
  return failures ? 1 : 0;
}

int verify(const std::string& archive) {
  Vfs vfs;
  if (!mount(vfs, archive)) return 1;
  int failures = 0;
  for (const auto& [name, entry] : vfs.entries()) {
    std::vector<uint8_t> data;
    uint32_t size = 0;
    const Vfs::Result result = vfs.loadEntry(name, data, size);
    std::string why;
    if (result != Vfs::Result::kOk) {
      why = result == Vfs::Result::kBadEntry ? "damaged or checksum mismatch" : "cannot load";
    } else if (!vorna::WaveSet::fromImage(data.data(), data.size(), &why)) {
      why = "not a wave set: " + why;
    }
    if (!why.empty()) {
      std::printf("FAIL %s: %s\n", name.c_str(), why.c_str());
      ++failures;
    } else {
      std::printf("ok   %s\n", name.c_str());
    }
  }
  std::printf("%zu entries, %d failed\n", vfs.entries().size(), failures);
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string command = argv[1];
  if (command == "pack" && (argc == 4 || (argc == 6 && std::strcmp(argv[4], "--codec") == 0))) {
    return pack(argv[2], argv[3], argc == 6 ? argv[5] : "smallest");
  }
  if (command == "list" && argc == 3) return list(argv[2]);
  if (command == "unpack" && argc == 4) return unpack(argv[2], argv[3]);
  if (command == "verify" && argc == 3) return verify(argv[2]);
  return usage();
}
