// A small test runner for the Windows build, which has no GoogleTest: checks
// registered by name, run in order, failures printed with file and line.
#pragma once

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace vorna::wintest {

struct Check {
  const char* name;
  std::function<void()> body;
};

std::vector<Check>& registry();
// Records a failure of the running check.
void fail(const char* file, int line, const std::string& what);
// Failures of the running check so far.
int failures();

struct Registrar {
  Registrar(const char* name, std::function<void()> body) { registry().push_back({name, std::move(body)}); }
};

// The command line's bundle folder (ends with "\"), and the reference render (may be empty).
const std::string& bundleFolder();
const std::string& referenceWav();

template <typename A, typename B>
std::string describe(const A& a, const B& b) {
  std::ostringstream s;
  s << a << " vs " << b;
  return s.str();
}

}  // namespace vorna::wintest

#define WT_CONCAT2(a, b) a##b
#define WT_CONCAT(a, b) WT_CONCAT2(a, b)
#define CHECK_CASE(name)                                                                          \
  static void WT_CONCAT(check_, name)();                                                          \
  static ::vorna::wintest::Registrar WT_CONCAT(registrar_, name)(#name, WT_CONCAT(check_, name)); \
  static void WT_CONCAT(check_, name)()

#define EXPECT(cond)                                                \
  do {                                                              \
    if (!(cond)) ::vorna::wintest::fail(__FILE__, __LINE__, #cond); \
  } while (0)
#define EXPECT_MSG(cond, msg)                                 \
  do {                                                        \
    if (!(cond)) {                                            \
      std::ostringstream wt_s;                                \
      wt_s << #cond << ": " << msg;                           \
      ::vorna::wintest::fail(__FILE__, __LINE__, wt_s.str()); \
    }                                                         \
  } while (0)
#define EXPECT_EQUAL(a, b) EXPECT_MSG((a) == (b), ::vorna::wintest::describe((a), (b)))
#define EXPECT_CLOSE(a, b, tolerance) \
  EXPECT_MSG(std::fabs(double(a) - double(b)) <= (tolerance), ::vorna::wintest::describe((a), (b)))
// Ends the running check when the condition fails.
#define REQUIRE(cond)                                    \
  do {                                                   \
    if (!(cond)) {                                       \
      ::vorna::wintest::fail(__FILE__, __LINE__, #cond); \
      return;                                            \
    }                                                    \
  } while (0)
