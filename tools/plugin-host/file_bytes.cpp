#include "file_bytes.h"

#include <filesystem>
#include <fstream>

#include "render_error.h"

namespace vorna {
namespace {

[[noreturn]] void fail(const std::string& what) { throw RenderError(ExitCode::kFile, what); }

}  // namespace

std::vector<uint8_t> readFileBytes(const std::string& path, size_t maxBytes) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) fail("cannot open " + path + ": no such file");
  if (!std::filesystem::is_regular_file(path, ec)) fail("cannot open " + path + ": not a regular file");
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot open " + path);
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) fail("cannot read " + path);
  if ((uint64_t)size > maxBytes) fail(path + " is too large (" + std::to_string(size) + " bytes)");
  in.seekg(0);
  std::vector<uint8_t> bytes((size_t)size);
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) fail("cannot read " + path);
  return bytes;
}

}  // namespace vorna
