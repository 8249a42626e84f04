// The POSIX per-thread locale calls (newlocale, uselocale, freelocale) on
// Windows, for code that switches its thread to "C" numbers around printf and
// scanf. Only LC_NUMERIC is carried; the thread switch uses the C runtime's
// per-thread locale. The Windows build includes this header ahead of every
// source of the host library.
#pragma once

#ifdef _WIN32

#include <locale.h>

#include <cstring>
#include <new>

namespace vorna::posix_locale {

struct State {
  bool owned;        // made by newlocale (freed by freelocale)
  int perThread;     // the thread's per-thread locale setting before a switch
  char numeric[96];  // the LC_NUMERIC name
};

inline void copyName(char (&to)[96], const char* name) {
  std::strncpy(to, name ? name : "C", sizeof to - 1);
  to[sizeof to - 1] = '\0';
}

}  // namespace vorna::posix_locale

typedef vorna::posix_locale::State* locale_t;

#ifndef LC_NUMERIC_MASK
#define LC_NUMERIC_MASK (1 << LC_NUMERIC)
#endif

inline locale_t newlocale(int mask, const char* name, locale_t /*base*/) {
  if (!(mask & LC_NUMERIC_MASK) || !name) return nullptr;
  auto* state = new (std::nothrow) vorna::posix_locale::State{true, 0, {}};
  if (state) vorna::posix_locale::copyName(state->numeric, name);
  return state;
}

// Switches the calling thread to next (null: no change) and answers the
// thread's state before, valid until the thread's next call.
inline locale_t uselocale(locale_t next) {
  using vorna::posix_locale::State;
  State before{false, _configthreadlocale(0), {}};
  vorna::posix_locale::copyName(before.numeric, setlocale(LC_NUMERIC, nullptr));
  if (next) {
    if (next->owned) {
      _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
      setlocale(LC_NUMERIC, next->numeric);
    } else {  // a state answered earlier: back to how the thread was
      setlocale(LC_NUMERIC, next->numeric);
      _configthreadlocale(next->perThread);
    }
  }
  thread_local State previous{false, 0, {}};
  previous = before;
  return &previous;
}

inline void freelocale(locale_t locale) {
  if (locale && locale->owned) delete locale;
}

#endif  // _WIN32
