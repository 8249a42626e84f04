/*
 * Keeps named text values in a name=value file, and holds the typed reads and the "path" fallback
 * that the Windows registry store shares. A read loads the file, splits it into lines and answers
 * the first entry whose name matches; getInt and getFloat parse what getString finds, and setInt
 * goes through setString. A write takes the process mutex, then the folder lock, re-reads the
 * file, rebuilds its lines around the one entry and renames a temporary file over the target. Both
 * locks span the whole read-modify-write, or another writer's change made in between would be
 * lost.
 */
#include "platform/settings_store.h"

#ifndef _WIN32
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/debug_log.h"

namespace vorna {

// The file store; the registry store of Windows is in settings_store_win32.cpp.
#ifndef _WIN32

namespace fs = std::filesystem;

namespace {

// Every store in the process goes through this lock for file access, so
// instances sharing the file never lose each other's writes.
std::mutex fileMutex;

const char kNewFileHeader[] =
    "# Vorna settings: one name=value per line. In values \\n is a line break,\n"
    "# \\r a carriage return and \\\\ a backslash. Other lines are kept as they are.\n";

// Missing and unreadable are kept apart because a write may start a new file in the first case but
// must refuse in the second.
enum class ReadStatus { kOk, kMissing, kError };

ReadStatus readFile(const std::string& path, std::string& content) {
  content.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadStatus::kMissing : ReadStatus::kError;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      content.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ::close(fd);
      return ReadStatus::kError;
    }
  }
  ::close(fd);
  return ReadStatus::kOk;
}

// Lines without their '\n'; a last line without '\n' is kept too.
std::vector<std::string> splitLines(const std::string& content) {
  // "a\n\nb" gives "a", "" and "b"; "a\n" gives just "a", so joining the lines with '\n' again
  // adds no blank line at the end.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    lines.push_back(content.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Folds only A-Z, without the C locale, so bytes outside ASCII must match exactly.
bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Splits a name=value line; false for comments, blank and malformed lines.
bool parseEntry(const std::string& line, std::string& name, std::string& rawValue) {
  // The first "=" ends the name, so "a=b=c" is the name "a" with the value "b=c". Blanks are
  // trimmed around the name only; those in the value belong to it.
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  size_t first = 0;
  while (first < eq && isBlank(line[first])) ++first;
  size_t last = eq;
  while (last > first && isBlank(line[last - 1])) --last;
  if (first == last || line[first] == '#') return false;
  name = line.substr(first, last - first);
  rawValue = line.substr(eq + 1);
  if (!rawValue.empty() && rawValue.back() == '\r') rawValue.pop_back();
  return true;
}

// The inverse of unescapeValue: with line breaks escaped, a value can't spill over into a second
// line and be read as another entry.
std::string escapeValue(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += *p;
    }
  }
  return out;
}

// One pass from left to right, stepping over both characters of an escape so that the second
// backslash of a pair can't begin another. C:\\new reads as C:\new, while a hand-typed C:\temp
// stays as it is because \t is no escape here.
std::string unescapeValue(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '\\' && i + 1 < raw.size()) {
      char next = raw[i + 1];
      if (next == '\\' || next == 'n' || next == 'r') {
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// Accepts just the names parseEntry would give back unchanged; with others the entry written could
// not be found again.
bool validName(const std::string& name) {
  if (name.empty() || name[0] == '#' || isBlank(name.front()) || isBlank(name.back())) return false;
  return name.find_first_of("=\n\r") == std::string::npos && name.find('\0') == std::string::npos;
}

// write may take fewer bytes than asked, so the loop goes on from the count already done, and a
// call interrupted by a signal is repeated.
bool writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Exclusive lock on a folder for the time of one read-modify-write, against
// other processes writing the same file (the file itself is replaced, so it
// cannot carry the lock).
class FolderLock {
 public:
  explicit FolderLock(const fs::path& folder) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) < 0 && errno == EINTR) {
      }
    }
  }
  ~FolderLock() {
    // Closing the descriptor also releases the flock.
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// Writes content to a new file beside target and renames it over target.
bool replaceFile(const fs::path& target, const std::string& content, const struct stat* existing) {
  // The temporary file lies in the target's own folder because rename can't cross file systems.
  std::string tempPath = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(tempPath.data(), O_CLOEXEC);
  if (fd < 0) {
    debugLog("settings: cannot create a file in %s: %s\n", target.parent_path().c_str(),
             std::strerror(errno));
    return false;
  }
  bool ok = writeAll(fd, content);
  // mkostemp creates the file for its owner only. An existing target's permission bits are carried
  // over; a first settings file keeps the narrow ones.
  if (ok && existing) ok = ::fchmod(fd, existing->st_mode & 07777) == 0;
  // The data must be on disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (ok) ok = ::fsync(fd) == 0;
  // The close and unlink below may overwrite errno, so the first failure's code is kept for the
  // log.
  int savedErrno = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (ok && ::rename(tempPath.c_str(), target.c_str()) != 0) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) {
    ::unlink(tempPath.c_str());
    debugLog("settings: cannot write %s: %s\n", target.c_str(), std::strerror(savedErrno));
  }
  return ok;
}

}  // namespace

SettingsStore::SettingsStore() : filePath_(defaultFilePath()) {}

SettingsStore::SettingsStore(std::string filePath) : filePath_(std::move(filePath)) {}

std::string SettingsStore::defaultFilePath() {
  const char* own = std::getenv("VORNA_SETTINGS");
  if (own && *own) return own;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is passed over, as it would make the file depend on the working
  // directory.
  if (config && config[0] == '/') return std::string(config) + "/Kestrum/Vorna.conf";
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    // Without HOME the user database supplies the home folder. If that fails too, the empty path
    // makes isOpen false: reads find no value and writes fail.
    const struct passwd* pw = ::getpwuid(::getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  if (!home || !*home) return std::string();
  return std::string(home) + "/.config/Kestrum/Vorna.conf";
}

std::optional<std::string> SettingsStore::moduleFolder() {
  // Worked out on the first call and kept for the life of the process. A module at /opt/a/b.so
  // gives "/opt/a/", with links resolved first.
  static const std::optional<std::string> folder = []() -> std::optional<std::string> {
    static const char anchor = 0;  // an address inside this module
    Dl_info info{};
    std::string file;
    if (::dladdr(&anchor, &info) && info.dli_fname && std::strchr(info.dli_fname, '/')) {
      char resolved[PATH_MAX];
      if (::realpath(info.dli_fname, resolved)) file = resolved;
    }
    if (file.empty()) {
      // The main program may be named without a folder; the kernel knows where it is.
      char exe[PATH_MAX];
      // readlink adds no terminating zero, so the string is built from the returned length.
      ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
      if (n > 0) file.assign(exe, static_cast<size_t>(n));
    }
    size_t slash = file.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    return file.substr(0, slash + 1);
  }();
  return folder;
}

std::optional<std::string> SettingsStore::readValue(const std::string& name) const {
  if (!isOpen()) return std::nullopt;
  std::string content;
  ReadStatus status;
  {
    // The mutex covers the file access alone. The folder lock isn't needed for reading: a write
    // swaps the file by rename, so a reader gets either the old content or the new, not a mixture.
    std::lock_guard<std::mutex> lock(fileMutex);
    status = readFile(filePath_, content);
  }
  if (status != ReadStatus::kOk) return std::nullopt;
  std::string entryName, rawValue;
  for (const std::string& line : splitLines(content)) {
    if (parseEntry(line, entryName, rawValue) && sameName(entryName, name)) return unescapeValue(rawValue);
  }
  return std::nullopt;
}

#endif  // !_WIN32

namespace {
std::mutex hostFolderMutex;
std::string hostFolder;  // set by setModuleFolder
}  // namespace

void SettingsStore::setModuleFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(hostFolderMutex);
  hostFolder = folder;
}

std::optional<std::string> SettingsStore::getString(const std::string& name) const {
  std::optional<std::string> value = readValue(name);
  // Only a missing entry falls back, first to the host's folder, then to the module's. A stored
  // but empty "path=" is a value and is answered as such.
  if (!value && name == "path") {
    std::lock_guard<std::mutex> lock(hostFolderMutex);
    if (!hostFolder.empty()) return hostFolder;
    value = moduleFolder();
  }
  return value;
}

int SettingsStore::getInt(const std::string& name, int defaultValue) const {
  std::optional<std::string> text = getString(name);
  if (!text) return defaultValue;
  errno = 0;
  long n = std::strtol(text->c_str(), nullptr, 10);
  // Clamped where long is wider than int: "3000000000" gives INT_MAX rather than a wrapped
  // negative number.
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

float SettingsStore::getFloat(const std::string& name, float defaultValue) const {
  std::optional<std::string> text = getString(name);
  if (!text) return defaultValue;
  const char* p = text->c_str();
  const char* end = p + text->size();
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  // from_chars takes no leading '+', so it is skipped here, and "+-5" is turned away before it
  // could be read as -5.
  if (p < end && *p == '+') {
    ++p;
    if (p < end && *p == '-') return 0.0f;
  }
  double value = 0.0;
  std::from_chars_result r = std::from_chars(p, end, value, std::chars_format::general);
  // from_chars also accepts "inf" and "nan", which the finite check turns into 0.
  if (r.ec != std::errc() || !std::isfinite(value)) return 0.0f;
  float result = static_cast<float>(value);
  return std::isfinite(result) ? result : 0.0f;
}

#ifndef _WIN32

bool SettingsStore::setString(const std::string& name, const char* text) {
  if (!validName(name) || !isOpen()) return false;
  // Taken before the folder lock and held until the rename is done.
  std::lock_guard<std::mutex> lock(fileMutex);

  std::error_code ec;
  fs::path target = filePath_;
  // Write through a symbolic link rather than replacing the link.
  if (fs::is_symlink(target, ec)) {
    target = fs::canonical(target, ec);
    if (ec) {
      debugLog("settings: cannot follow %s: %s\n", filePath_.c_str(), ec.message().c_str());
      return false;
    }
  }
  fs::path folder = target.parent_path();
  // A bare file name has no parent path; "." stands in for it so that the folder can be created,
  // opened and locked.
  if (folder.empty()) {
    folder = ".";
    target = folder / target;
  }
  fs::create_directories(folder, ec);
  if (ec) {
    debugLog("settings: cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
    return false;
  }
  FolderLock folderLock(folder);

  std::string content;
  ReadStatus status = readFile(target.string(), content);
  if (status == ReadStatus::kError) {
    // Replacing a file we cannot read would lose what it holds.
    debugLog("settings: cannot read %s, \"%s\" not written: %s\n", target.c_str(), name.c_str(),
             std::strerror(errno));
    return false;
  }
  struct stat existing {};
  bool exists = status == ReadStatus::kOk && ::stat(target.c_str(), &existing) == 0;

  // A missing file starts from the header comment, whose lines pass through the loop below like
  // other lines that aren't entries.
  std::vector<std::string> lines = splitLines(status == ReadStatus::kOk ? content : kNewFileHeader);
  bool found = false;
  std::vector<std::string> kept;
  kept.reserve(lines.size() + 1);
  std::string entryName, rawValue;
  // With a=1, b=2, A=3 in the file, setting "a" to 9 leaves a=9, b=2: the new entry takes the
  // first one's place and the later duplicate goes. Deleting "a" leaves b=2.
  for (std::string& line : lines) {
    if (parseEntry(line, entryName, rawValue) && sameName(entryName, name)) {
      // The first entry takes the new value; later duplicates go.
      if (!found && text) kept.push_back(name + "=" + escapeValue(text));
      found = true;
      continue;
    }
    kept.push_back(std::move(line));
  }
  // Deleting an absent name succeeds without touching the file, so no empty settings file comes
  // into being.
  if (!text && !found) return true;  // nothing to delete
  if (!found) kept.push_back(name + "=" + escapeValue(text));

  std::string out;
  for (const std::string& line : kept) {
    out += line;
    out += '\n';
  }
  // The previous status is handed on only when there was a file, so that its mode can be kept.
  return replaceFile(target, out, exists ? &existing : nullptr);
}

#endif  // !_WIN32

bool SettingsStore::setInt(const std::string& name, int n) { return setString(name, std::to_string(n)); }

std::optional<std::string> pluginPath(const SettingsStore& store, const std::string& name,
                                      const char* subPath) {
  // No separator is added: moduleFolder ends with one, but a stored "path" and subPath must bring
  // their own.
  std::optional<std::string> path = store.getString("path");
  if (!path) return std::nullopt;
  if (subPath) *path += subPath;
  *path += name;
  return path;
}

}  // namespace vorna
