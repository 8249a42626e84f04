// Runs the Windows checks: vorna-windows-test BUNDLE_FOLDER [REFERENCE.wav] [CHECK_NAME...]
// BUNDLE_FOLDER holds vorna.dll with skin\, waves\ and tmp.sav; the reference is the
// native build's render of the same note. Exit status 0 when every check passed.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "check.h"

namespace vorna::wintest {

namespace {
int currentFailures = 0;
std::string bundle, reference;
}  // namespace

std::vector<Check>& registry() {
  static std::vector<Check> checks;
  return checks;
}

void fail(const char* file, int line, const std::string& what) {
  ++currentFailures;
  const char* base = std::strrchr(file, '/');
  std::printf("    %s:%d: %s\n", base ? base + 1 : file, line, what.c_str());
  std::fflush(stdout);
}

int failures() { return currentFailures; }
const std::string& bundleFolder() { return bundle; }
const std::string& referenceWav() { return reference; }

}  // namespace vorna::wintest

namespace {

// A crash ends the run with a message instead of waiting for a debugger.
LONG WINAPI reportCrash(EXCEPTION_POINTERS* info) {
  std::printf("[CRASH] exception 0x%lx at %p\n", (unsigned long)info->ExceptionRecord->ExceptionCode,
              info->ExceptionRecord->ExceptionAddress);
  std::fflush(stdout);
  ExitProcess(3);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vorna::wintest;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(reportCrash);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s BUNDLE_FOLDER [REFERENCE.wav] [CHECK_NAME...]\n", argv[0]);
    return 2;
  }
  bundle = argv[1];
  if (!bundle.empty() && bundle.back() != '\\' && bundle.back() != '/') bundle += '\\';
  if (argc > 2) reference = argv[2];
  int failed = 0, ran = 0;
  for (const Check& check : registry()) {
    bool chosen = argc <= 3;
    for (int i = 3; i < argc; ++i) chosen = chosen || std::strcmp(argv[i], check.name) == 0;
    if (!chosen) continue;
    const int before = failures();
    const DWORD start = GetTickCount();
    check.body();
    const bool ok = failures() == before;
    std::printf("[%s] %s (%lu ms)\n", ok ? " OK " : "FAIL", check.name,
                (unsigned long)(GetTickCount() - start));
    std::fflush(stdout);
    ++ran;
    if (!ok) ++failed;
  }
  std::printf("%d of %d checks passed\n", ran - failed, ran);
  return failed == 0 && ran > 0 ? 0 : 1;
}
