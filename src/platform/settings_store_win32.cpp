// The settings store on Windows: one registry key under HKEY_CURRENT_USER,
// every value a REG_SZ string.
#ifdef _WIN32

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/debug_log.h"
#include "platform/settings_store.h"

namespace vorna {

namespace {

constexpr const char* kKeyPath = "Software\\Kestrum\\Vorna";
constexpr const char* kKeyClass = "Vorna Config";

// Opens the key or creates it; the class name counts only on creation. The caller owns the handle
// and the destructor closes it. Null leaves the store closed, so reads find no value and writes
// return false.
HKEY openKey(const std::string& path) {
  if (path.empty()) return nullptr;
  HKEY key = nullptr;
  LONG result = RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, const_cast<char*>(kKeyClass),
                                REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (result != ERROR_SUCCESS) {
    debugLog("settings: cannot open HKEY_CURRENT_USER\\%s (error %ld)\n", path.c_str(), long(result));
    return nullptr;
  }
  return key;
}

}  // namespace

SettingsStore::SettingsStore() : filePath_(defaultFilePath()) { key_ = openKey(filePath_); }

SettingsStore::SettingsStore(std::string filePath) : filePath_(std::move(filePath)) {
  key_ = openKey(filePath_);
}

SettingsStore::~SettingsStore() {
  if (key_) RegCloseKey(static_cast<HKEY>(key_));
}

std::string SettingsStore::defaultFilePath() { return kKeyPath; }

std::optional<std::string> SettingsStore::moduleFolder() {
  static const std::optional<std::string> folder = []() -> std::optional<std::string> {
    static const char anchor = 0;  // an address inside this module (the DLL, or the program)
    HMODULE module = nullptr;
    // Finds the module by an address inside it, which works for a DLL as well as a program. The
    // reference count stays as it was, so there is no handle to free.
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, &anchor,
            &module))
      return std::nullopt;
    std::vector<char> name(MAX_PATH);
    for (;;) {
      DWORD n = GetModuleFileNameA(module, name.data(), DWORD(name.size()));
      if (n == 0) return std::nullopt;
      // A truncated name returns the full buffer size, so only a smaller count proves that the
      // name fitted. The buffer grows from 260 to 520 and so on.
      if (n < name.size()) {
        name.resize(n);
        break;
      }
      name.resize(name.size() * 2);  // cut short: try a longer buffer
    }
    std::string file(name.begin(), name.end());
    size_t separator = file.find_last_of("\\/");
    if (separator == std::string::npos) return std::nullopt;
    return file.substr(0, separator + 1);
  }();
  return folder;
}

std::optional<std::string> SettingsStore::readValue(const std::string& name) const {
  if (!key_) return std::nullopt;
  HKEY key = static_cast<HKEY>(key_);
  DWORD type = 0, size = 0;
  // The first query asks for type and size only, the second fetches the text. If the value grows
  // in between, the second call fails and the value counts as missing.
  if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  // One byte more than the value's size leaves room for a terminator.
  std::vector<char> text(size_t(size) + 1, '\0');
  DWORD got = size;
  if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &got) !=
      ERROR_SUCCESS)
    return std::nullopt;
  // The stored string need not carry its terminating zero.
  text[std::min<size_t>(got, size)] = '\0';
  // Built from a C string, so the text ends at its first zero.
  return std::string(text.data());
}

bool SettingsStore::setString(const std::string& name, const char* text) {
  if (!key_ || name.empty()) return false;
  HKEY key = static_cast<HKEY>(key_);
  // Deleting a value that isn't there counts as success, as in the file store.
  if (!text) {
    LONG result = RegDeleteValueA(key, name.c_str());
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
  }
  // The size of a REG_SZ value includes its terminating zero.
  const DWORD size = DWORD(std::strlen(text) + 1);
  return RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text), size) ==
         ERROR_SUCCESS;
}

}  // namespace vorna

#endif  // _WIN32
