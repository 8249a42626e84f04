// vorna-bank-audit: measures every program of the built factory bank and
// checks it against the bank's limits.
//
//   vorna-bank-audit [--png SHEET.png] [--dry] [--rate HZ] [--top-keys] [--program N]... [BUNDLE_DIR]
//
// --dry plays every take with the effects bypassed; --rate plays at that host
// sample rate (8000 to 192000 Hz, 44100 when not given); --top-keys plays only
// keys 84, 96 and 108 and checks only their fold-back.
//
// Prints the table of figures, then every failure with its program; exits 1
// when a program is outside the limits, 4 when the plug-in does not load.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "bank_audit.h"

int main(int argc, char** argv) {
  std::string bundle = VORNA_AUDIT_DEFAULT_BUNDLE, png;
  std::vector<int> programs;
  vorna::audit::Options options;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--png") && i + 1 < argc) {
      png = argv[++i];
    } else if (!std::strcmp(argv[i], "--dry")) {
      options.dry = true;
    } else if (!std::strcmp(argv[i], "--top-keys")) {
      options.topKeysOnly = true;
    } else if (!std::strcmp(argv[i], "--rate") && i + 1 < argc) {
      char* end = nullptr;
      double hz = std::strtod(argv[++i], &end);
      if (*end || !(hz >= 8000.0 && hz <= 192000.0)) {
        std::fprintf(stderr, "vorna-bank-audit: no sample rate %s\n", argv[i]);
        return 2;
      }
      options.rate = hz;
    } else if (!std::strcmp(argv[i], "--program") && i + 1 < argc) {
      char* end = nullptr;
      long n = std::strtol(argv[++i], &end, 10);
      if (*end || n < 0 || n > 63) {
        std::fprintf(stderr, "vorna-bank-audit: no program %s\n", argv[i]);
        return 2;
      }
      programs.push_back((int)n);
    } else if (argv[i][0] != '-') {
      bundle = argv[i];
    } else {
      std::fprintf(
          stderr,
          "Usage: vorna-bank-audit [--png SHEET.png] [--dry] [--rate HZ] [--top-keys] [--program N]... "
          "[BUNDLE_DIR]\n");
      return 2;
    }
  }
  std::vector<vorna::audit::Figures> bank;
  try {
    bank = vorna::audit::auditBank(bundle, programs, {}, options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorna-bank-audit: %s\n", e.what());
    return 4;
  }
  std::fputs(vorna::audit::tableOf(bank).c_str(), stdout);
  int failing = 0;
  for (const auto& f : bank) {
    if (!f.failures.empty()) ++failing;
    for (const auto& failure : f.failures)
      std::printf("FAIL %d %s: %s\n", f.program, f.name.c_str(), failure.c_str());
  }
  if (!png.empty() && !vorna::audit::writeContactSheet(bank, png)) {
    std::fprintf(stderr, "vorna-bank-audit: cannot write %s\n", png.c_str());
    return 3;
  }
  std::printf("%d of %zu programs within the limits\n", (int)bank.size() - failing, bank.size());
  return failing ? 1 : 0;
}
