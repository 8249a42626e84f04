// Per-user settings of the instrument: named text values.
//
// On Windows they live in the registry key HKEY_CURRENT_USER\Software\Kestrum\Vorna
// (created with the class "Vorna Config" when missing); every value is a REG_SZ
// string. Elsewhere they live in one small file, described below.
//
// Location: the file named by the environment variable VORNA_SETTINGS when it is
// set, else $XDG_CONFIG_HOME/Kestrum/Vorna.conf, else ~/.config/Kestrum/Vorna.conf.
//
// File format: UTF-8 or any other bytes, one entry per line as name=value. The
// name runs to the first "=" (surrounding blanks ignored, compared without regard
// to ASCII case); the value is the rest of the line as it stands, with a trailing
// carriage return dropped. In values "\n" stands for a line break, "\r" for a
// carriage return and "\\" for a backslash; any other backslash is taken
// literally. Blank lines, "#" comments and lines that are not name=value are
// ignored when reading and kept byte for byte when writing. When a name appears
// twice, the first entry counts.
//
// Every read opens the file afresh, so instances see each other's writes at once.
// A write re-reads the file, changes only its own entry and replaces the file
// atomically (temporary file + rename), under a process-wide mutex and an
// exclusive lock on the folder (other processes). A file that exists but cannot be
// read gives the defaults and is never replaced: writes then fail.
#pragma once

#include <optional>
#include <string>

namespace vorna {

class SettingsStore {
 public:
  // The per-user file (see above), resolved from the environment now; on
  // Windows the per-user registry key, opened (or created) now.
  SettingsStore();
  // A given file (on Windows: a key below HKEY_CURRENT_USER); an empty path makes
  // a store that reads defaults and never writes.
  explicit SettingsStore(std::string filePath);
#ifdef _WIN32
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  bool isOpen() const { return key_ != nullptr; }
#else
  bool isOpen() const { return !filePath_.empty(); }
#endif
  const std::string& filePath() const { return filePath_; }

  // The value, or none when missing or unreadable. A missing "path" answers the
  // folder of the loaded module (moduleFolder), so a fresh install needs no set-up.
  std::optional<std::string> getString(const std::string& name) const;
  // Leading decimal integer of the text (0 if none); the default when missing.
  int getInt(const std::string& name, int defaultValue) const;
  // Leading decimal floating-point number of the text, whatever the C locale
  // (0 if none or not finite); the default when missing.
  float getFloat(const std::string& name, float defaultValue) const;

  // Stores the text; a null text deletes the value. False when the value could not
  // be written (callers may ignore it) or the name is not a valid name (empty,
  // holding "=" or a line break, blanks around it, or beginning with "#").
  bool setString(const std::string& name, const char* text);
  bool setString(const std::string& name, const std::string& text) { return setString(name, text.c_str()); }
  bool setInt(const std::string& name, int n);
  bool removeValue(const std::string& name) { return setString(name, nullptr); }

  // Where the per-user file is, from the environment; empty when there is no home.
  // On Windows the registry key's path below HKEY_CURRENT_USER.
  static std::string defaultFilePath();
  // The folder holding the loaded module (the plug-in's .so or .dll, or the
  // executable the code is linked into), ending with the path separator ("/",
  // on Windows "\\"); none when it cannot be found.
  static std::optional<std::string> moduleFolder();
  // The plug-in folder as the host named it (a plug-in format whose entry is told where the module was
  // loaded from): answers a missing "path" in place of moduleFolder. Empty: not known.
  static void setModuleFolder(const std::string& folder);

 private:
  std::optional<std::string> readValue(const std::string& name) const;

  std::string filePath_;
#ifdef _WIN32
  void* key_ = nullptr;  // the open registry key (HKEY)
#endif
};

// "path" + sub-path (if any) + name, plain concatenation; none when there is no
// "path".
std::optional<std::string> pluginPath(const SettingsStore& store, const std::string& name,
                                      const char* subPath = nullptr);

}  // namespace vorna
