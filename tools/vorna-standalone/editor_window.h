// A top-level X11 window of our own that holds the plug-in's editor, as a
// host's plug-in window does.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace vorna {

class PluginHost;

class EditorWindow {
 public:
  EditorWindow() = default;
  ~EditorWindow();
  EditorWindow(const EditorWindow&) = delete;
  EditorWindow& operator=(const EditorWindow&) = delete;

  // Opens the display, a window of the editor's size with the title, class
  // and icon, and the plug-in's editor in it. False, with why, when there is
  // no display or the plug-in has no editor or does not open it.
  bool open(PluginHost& host, const std::string& title, std::string& why);
  // Handles the window's events, then gives the editor its idle call. False
  // once the user has closed the window.
  bool pump();
  // Our display connection, readable when the window has events.
  int fd() const;
  // The editor asked for another size (its zoom).
  bool resize(int width, int height);
  // Closes the editor, then the window.
  void close();

 private:
  void setFixedSize(int width, int height);

  PluginHost* host_ = nullptr;
  Display* display_ = nullptr;
  Window window_ = 0;
  Atom deleteWindow_ = 0;
  bool editorOpen_ = false;
  bool closed_ = false;
};

}  // namespace vorna
