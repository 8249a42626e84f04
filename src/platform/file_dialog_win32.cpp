// The file dialog on Windows: the common open and save dialogs.
#ifdef _WIN32

#include <windows.h>
// after windows.h
#include <commdlg.h>

#include <cstdio>
#include <vector>

#include "platform/debug_log.h"
#include "platform/file_dialog.h"

namespace vorna {

std::optional<std::string> systemFileChooser(const FileDialogRequest& request) {
  // "FX Banks (*.fxb)\0*.fxb\0" and the closing zero of the list.
  const std::string patterns = extensionPatterns(request.extension, ";");
  const std::string defaultExt = defaultExtension(request.extension);
  std::vector<char> filter(request.typeName.size() + 2 * patterns.size() + 16, '\0');
  std::snprintf(filter.data(), filter.size(), "%s (%s)%c%s%c", request.typeName.c_str(), patterns.c_str(), '\0',
                patterns.c_str(), '\0');
  char result[kChooseFileCapacity] = {};

  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = static_cast<HWND>(request.owner);
  ofn.lpstrFilter = filter.data();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = result;
  ofn.nMaxFile = sizeof result;
  ofn.lpstrInitialDir =
      request.initialFolder && !request.initialFolder->empty() ? request.initialFolder->c_str() : nullptr;
  ofn.lpstrTitle = request.title.c_str();
  ofn.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
  BOOL confirmed;
  if (request.mode == FileDialogMode::kSave) {
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_LONGNAMES;
    confirmed = GetSaveFileNameA(&ofn);
  } else {
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_LONGNAMES;
    confirmed = GetOpenFileNameA(&ofn);
  }
  if (!confirmed) {
    if (DWORD error = CommDlgExtendedError())
      debugLog("file dialog \"%s\" failed: error 0x%lx\n", request.title.c_str(),
               static_cast<unsigned long>(error));
    return std::nullopt;
  }
  result[sizeof result - 1] = '\0';
  return std::string(result);
}

}  // namespace vorna

#endif  // _WIN32
