// The instance's file commands: bank (.fxb) and program (.fxp) files, patch text (.txt), the dialogs that
// choose them (each remembers its folder in the settings), and the session bank written at close.
#pragma once

#include <optional>
#include <string>

namespace vorna {

class SynthPlugin;

class PresetFiles {
 public:
  explicit PresetFiles(SynthPlugin& plugin) : plugin_(plugin) {}
  PresetFiles(const PresetFiles&) = delete;
  PresetFiles& operator=(const PresetFiles&) = delete;

  // Load or write a whole-bank file; false (after the error report) when it failed.
  bool loadBankFile(const std::string& path);
  bool saveBankFile(const std::string& path);
  void loadPatchFile(const std::string& path);
  void savePatchFile(const std::string& path);
  // nameOut receives the file's name when a bank was loaded or saved.
  void loadBankDialog(void* owner, char* nameOut, int capacity);
  void saveBankDialog(void* owner, char* nameOut, int capacity);
  void loadPatchDialog(void* owner);
  void savePatchDialog(void* owner);

  // The edited program as patch text, and back.
  bool exportPatchText(const std::string& path);
  bool importPatchText(const std::string& path);
  void exportPatchDialog(void* owner);
  void importPatchDialog(void* owner);

  // The bank file written at close, in the user's data folder ($XDG_DATA_HOME/Kestrum/Vorna/, else
  // ~/.local/share/Kestrum/Vorna/; on Windows beside the DLL when that folder is writable, else
  // %APPDATA%\Kestrum\Vorna\). Failures go to the debug log: nobody can answer a message box then.
  static constexpr const char* kSessionBankName = "session.fxb";
  std::optional<std::string> sessionBankFolder() const;
  void saveSessionBank();

 private:
  SynthPlugin& plugin_;
};

}  // namespace vorna
