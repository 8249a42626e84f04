// An X server for tests: the one of DISPLAY, or an Xvfb started on a free
// display number and stopped at exit. Tests skip without one (REQUIRE_X).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "gui/gui_types.h"

extern char** environ;

namespace vorna::test {

class XServer {
 public:
  static bool available() { return instance().ok_; }
  // Stops a server of ours now (for an exit that skips destructors).
  static void stop() { instance().terminate(); }

 private:
  static XServer& instance() {
    static XServer server;
    return server;
  }
  XServer() {
    XInitThreads();  // some tests talk to the server from two threads
    if (Display* d = XOpenDisplay(nullptr)) {
      XCloseDisplay(d);
      ok_ = true;
      return;
    }
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen",  "0",
                          "2048x1536x24", "-nolisten",  "tcp",      "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
      pid_ = 0;
      close(fds[0]);
      return;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    if (Display* d = XOpenDisplay(nullptr)) {
      XCloseDisplay(d);
      ok_ = true;
    }
  }
  ~XServer() { terminate(); }
  void terminate() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
  }

  pid_t pid_ = 0;
  bool ok_ = false;
};

// Number of child windows of w.
inline unsigned childCount(Display* d, Window w) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  XQueryTree(d, w, &root, &parent, &children, &n);
  if (children) XFree(children);
  return n;
}

// The colour of one pixel of w ({1, 2, 3} when it cannot be read).
inline CColor readPixel(Display* d, Window w, int x, int y) {
  XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return CColor{1, 2, 3, 0};
  const unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return CColor{uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 0};
}

}  // namespace vorna::test

#define REQUIRE_X()                                                                      \
  if (!::vorna::test::XServer::available()) GTEST_SKIP() << "no X display could be had"; \
  static_assert(true)
