// The Win32 platform layers, linked in: the registry store, error reports,
// whole-file reads and the wave folder listing.
#include <windows.h>
// after windows.h
#include <dlgs.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "check.h"
#include "platform/error_report.h"
#include "platform/file_dialog.h"
#include "platform/read_whole_file.h"
#include "platform/replace_file.h"
#include "platform/settings_store.h"
#include "resources/wave_catalogue.h"

namespace vorna::wintest {
namespace {

const char* const kTestKey = "Software\\Kestrum\\VornaChecks";

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

CHECK_CASE(RegistryStoreKeepsStrings) {
  RegDeleteKeyA(HKEY_CURRENT_USER, kTestKey);
  {
    SettingsStore store(kTestKey);
    REQUIRE(store.isOpen());
    EXPECT(!store.getString("BankPath"));
    EXPECT_EQUAL(7, store.getInt("MidiOut", 7));
    EXPECT_EQUAL(1.0f, store.getFloat("DefaultGain", 1.0f));
    EXPECT(store.setString("BankPath", "C:\\presets"));
    EXPECT(store.setInt("MidiOut", 2));
    EXPECT(store.setString("DefaultGain", "0.5"));
    EXPECT(store.setString("Empty", ""));
  }
  // Another store (as another instance) reads what the first wrote.
  SettingsStore store(kTestKey);
  EXPECT_EQUAL(std::string("C:\\presets"), store.getString("BankPath").value_or("<none>"));
  EXPECT_EQUAL(2, store.getInt("MidiOut", 0));
  EXPECT_EQUAL(0.5f, store.getFloat("DefaultGain", 1.0f));
  EXPECT_EQUAL(std::string(""), store.getString("Empty").value_or("<none>"));
  EXPECT(store.setString("BankPath", nullptr));
  EXPECT(!store.getString("BankPath"));
  EXPECT(store.setString("BankPath", nullptr));  // deleting a missing value is no failure

  // As the system sees it: the key's class, and every value a REG_SZ with its zero.
  HKEY key = nullptr;
  REQUIRE(RegOpenKeyExA(HKEY_CURRENT_USER, kTestKey, 0, KEY_READ, &key) == ERROR_SUCCESS);
  char keyClass[64] = {};
  DWORD classSize = sizeof keyClass;
  RegQueryInfoKeyA(key, keyClass, &classSize, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr);
  EXPECT_EQUAL(std::string("Vorna Config"), std::string(keyClass));
  DWORD type = 0, size = 0;
  EXPECT(RegQueryValueExA(key, "MidiOut", nullptr, &type, nullptr, &size) == ERROR_SUCCESS);
  EXPECT_EQUAL(DWORD(REG_SZ), type);
  EXPECT_EQUAL(DWORD(2), size);
  RegCloseKey(key);

  // A value of another type, or one stored without its zero, reads safely.
  key = nullptr;
  RegOpenKeyExA(HKEY_CURRENT_USER, kTestKey, 0, KEY_ALL_ACCESS, &key);
  const DWORD number = 5;
  RegSetValueExA(key, "Number", 0, REG_DWORD, (const BYTE*)&number, sizeof number);
  RegSetValueExA(key, "Unterminated", 0, REG_SZ, (const BYTE*)"abc", 3);
  RegCloseKey(key);
  EXPECT(!store.getString("Number"));
  EXPECT_EQUAL(std::string("abc"), store.getString("Unterminated").value_or("<none>"));
  RegDeleteKeyA(HKEY_CURRENT_USER, kTestKey);
}

CHECK_CASE(ClosedStoreKeepsDefaults) {
  SettingsStore store{std::string()};
  EXPECT(!store.isOpen());
  EXPECT(!store.setString("MidiOut", "1"));
  EXPECT_EQUAL(3, store.getInt("MidiOut", 3));
}

// The default "path" is the folder of the module holding the code, with a backslash.
CHECK_CASE(ModuleFolderAndPluginPath) {
  char exe[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string folder = exe;
  folder.erase(folder.find_last_of('\\') + 1);
  EXPECT_EQUAL(folder, SettingsStore::moduleFolder().value_or("<none>"));
  RegDeleteKeyA(HKEY_CURRENT_USER, kTestKey);
  SettingsStore store(kTestKey);
  EXPECT_EQUAL(folder + "skin\\bg.bmp", pluginPath(store, "bg.bmp", "skin\\").value_or("<none>"));
  store.setString("path", "D:\\vst");  // no trailing separator: glued, as stored
  EXPECT_EQUAL(std::string("D:\\vsttmp.sav"), pluginPath(store, "tmp.sav").value_or("<none>"));
  RegDeleteKeyA(HKEY_CURRENT_USER, kTestKey);
}

// Unattended runs collect reports in the file VORNA_ERROR_LOG names; reads of
// missing files and folders report "Error opening file" with the path.
CHECK_CASE(ErrorReportsAndFileReads) {
  const char* log = std::getenv("VORNA_ERROR_LOG");
  REQUIRE(log && *log);
  std::remove(log);
  EXPECT(readWholeFile(bundleFolder() + "no such file.fxb").empty());
  EXPECT(readWholeFile(bundleFolder() + "waves").empty());
  reportError(ErrorCode::kBitmapNotLoaded);
  EXPECT_EQUAL("Vorna Error: Error opening file\n" + bundleFolder() + "no such file.fxb\n" +
                   "Vorna Error: Error opening file\n" + bundleFolder() + "waves\n" +
                   "Vorna Error: Bitmap could not be loaded\n",
               readText(log));
  std::remove(log);
  std::vector<uint8_t> bank = readWholeFile(bundleFolder() + "tmp.sav");
  EXPECT(bank.size() > 160 && std::string(bank.begin(), bank.begin() + 4) == "CcnK");
  EXPECT_EQUAL(std::string(), readText(log));
}

// Without VORNA_ERROR_LOG a report is the system's modal message box: caption,
// text with the detail, the exclamation icon, no owner; it returns once closed.
CHECK_CASE(ErrorMessageBox) {
  const char* log = std::getenv("VORNA_ERROR_LOG");
  const std::string saved = log ? log : "";
  _putenv("VORNA_ERROR_LOG=");
  std::string text;
  HICON icon = nullptr;
  HWND owner = reinterpret_cast<HWND>(1);
  const DWORD mainThread = GetCurrentThreadId();
  std::thread user([&] {
    for (int i = 0; i < 1000; ++i) {
      if (HWND box = FindWindowA("#32770", "Vorna Error")) {
        char buffer[256] = {};
        GetDlgItemTextA(box, 0xFFFF, buffer, sizeof buffer);  // the message text
        text = buffer;
        for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
          if (HICON shown = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0))) icon = shown;
        owner = GetWindow(box, GW_OWNER);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return;
      }
      Sleep(10);
    }
    PostThreadMessageA(mainThread, WM_QUIT, 0, 0);  // no box to be seen: end its loop anyway
  });
  reportError(ErrorCode::kOpenError, kErrorCaption, "C:\\presets\\bass.fxb");
  user.join();
  _putenv(("VORNA_ERROR_LOG=" + saved).c_str());
  EXPECT_EQUAL(std::string("Error opening file\nC:\\presets\\bass.fxb"), text);
  EXPECT(icon != nullptr && icon == LoadIcon(nullptr, IDI_EXCLAMATION));
  EXPECT(owner == nullptr);
}

// Plays the user of the next common file dialog with this title: types name into
// its file name box and confirms, or cancels when name is empty. The dialog is
// looked for without sending it messages, so that its set-up is never waited on.
class DialogUser {
 public:
  DialogUser(const char* title, std::string name) : thread_([this, title, name] { run(title, name); }) {}
  ~DialogUser() { thread_.join(); }

 private:
  struct Search {
    const char* title;
    HWND found;
  };

  static BOOL CALLBACK match(HWND window, LPARAM param) {
    auto* s = reinterpret_cast<Search*>(param);
    char windowClass[16] = {};
    WCHAR text[128] = {};
    GetClassNameA(window, windowClass, sizeof windowClass);
    InternalGetWindowText(window, text, 127);
    std::string narrow;
    for (const WCHAR* p = text; *p; ++p) narrow += char(*p);
    if (std::string(windowClass) == "#32770" && narrow == s->title) s->found = window;
    return s->found == nullptr;
  }

  void run(const char* title, const std::string& name) {
    for (int i = 0; i < 1000; ++i) {
      Search search{title, nullptr};
      EnumWindows(&DialogUser::match, reinterpret_cast<LPARAM>(&search));
      if (search.found) {
        Sleep(300);  // let it finish setting up
        if (!name.empty()) SetDlgItemTextA(search.found, cmb13, name.c_str());
        PostMessageA(search.found, WM_COMMAND, name.empty() ? IDCANCEL : IDOK, 0);
        return;
      }
      Sleep(10);
    }
    PostThreadMessageA(mainThread_, WM_QUIT, 0, 0);  // no dialog to be seen: end its loop anyway
  }

  DWORD mainThread_ = GetCurrentThreadId();
  std::thread thread_;
};

// The system dialogs start in the remembered folder, add the default extension
// to a name saved without one, open existing files and answer nothing when cancelled.
CHECK_CASE(CommonFileDialogs) {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  std::string folder = temp;
  if (folder.back() == '\\') folder.pop_back();
  std::optional<std::string> saved;
  {
    DialogUser user("Save FX Bank", "bass");
    saved = chooseFile(nullptr, FileDialogMode::kSave, "Save FX Bank", folder.c_str(), "FX Banks", "fxb");
  }
  EXPECT_EQUAL(folder + "\\bass.fxb", saved.value_or("<none>"));

  const std::string existing = folder + "\\vorna-dialog-check.fxp";
  std::ofstream(existing, std::ios::binary) << "CcnK";
  std::optional<std::string> opened;
  {
    DialogUser user("Load FX Patch", "vorna-dialog-check.fxp");
    opened = chooseFile(nullptr, FileDialogMode::kOpen, "Load FX Patch", folder.c_str(), "FX Patches", "fxp");
  }
  EXPECT_EQUAL(existing, opened.value_or("<none>"));
  DeleteFileA(existing.c_str());

  char result[kChooseFileCapacity] = "previous";
  {
    DialogUser user("Load FX Bank", "");
    EXPECT(!chooseFile(nullptr, FileDialogMode::kOpen, "Load FX Bank", folder.c_str(), "FX Banks", "fxb",
                       result));
  }
  EXPECT_EQUAL(std::string(), std::string(result));
}

// A finished temporary file takes the place of an existing one (std::rename refuses that here).
CHECK_CASE(ReplaceFileOverAnExistingFile) {
  const std::string target = bundleFolder() + "replace-check.fxb", temp = target + ".part";
  std::ofstream(target, std::ios::binary) << "old";
  std::ofstream(temp, std::ios::binary) << "new";
  EXPECT(replaceFile(temp, target));
  EXPECT_EQUAL(std::string("new"), readText(target));
  EXPECT(GetFileAttributesA(temp.c_str()) == INVALID_FILE_ATTRIBUTES);
  EXPECT(!replaceFile(temp, target));  // nothing left to move
  DeleteFileA(target.c_str());
}

// The waves folder is listed with FindFirstFile: archives in name order; folders
// and longer extensions left out.
CHECK_CASE(WaveFolderListing) {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  const std::string root = std::string(temp) + "vorna-waves-check\\";
  const std::string waves = root + "waves\\";
  CreateDirectoryA(root.c_str(), nullptr);
  CreateDirectoryA(waves.c_str(), nullptr);
  CreateDirectoryA((waves + "folder.vfs").c_str(), nullptr);
  const std::string basic = readText(bundleFolder() + "waves\\basic.vfs");
  REQUIRE(basic.size() > 4);
  for (const char* name : {"b.vfs", "a.VFS", "c.vfsx", "d.txt"}) {
    std::ofstream(waves + name, std::ios::binary) << basic;
  }
  std::unique_ptr<WaveCatalogue> catalogue = buildCatalogue(root);
  EXPECT_EQUAL(size_t(2), catalogue->archives.size());
  const std::vector<std::string> names = catalogue->waveNames();
  REQUIRE(!names.empty());
  std::unique_ptr<WaveSet> wave;
  EXPECT(findWave(catalogue.get(), names.front(), wave) > 1 && wave);
  catalogue.reset();
  for (const char* name : {"b.vfs", "a.VFS", "c.vfsx", "d.txt"}) DeleteFileA((waves + name).c_str());
  RemoveDirectoryA((waves + "folder.vfs").c_str());
  RemoveDirectoryA(waves.c_str());
  RemoveDirectoryA(root.c_str());

  // The bundle's own folder without its trailing separator works the same.
  std::string bundle = bundleFolder();
  bundle.pop_back();
  catalogue = buildCatalogue(bundle);
  EXPECT_EQUAL(size_t(4), catalogue->archives.size());
}

}  // namespace
}  // namespace vorna::wintest
