#include "support/heap_counter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace vorna::test::heap {

thread_local bool counting = false;

namespace {
std::atomic<long> gCalls{0};
}  // namespace

long calls() { return gCalls.load(); }
void reset() { gCalls = 0; }

}  // namespace vorna::test::heap

namespace {

void counted() {
  if (vorna::test::heap::counting) vorna::test::heap::gCalls.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void* operator new(std::size_t n) {
  counted();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  counted();
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept {
  if (p) counted();
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

// The C allocator too (a plug-in module calls it), where no sanitizer owns it.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* malloc(size_t n) {
  counted();
  return __libc_malloc(n);
}
void* calloc(size_t a, size_t b) {
  counted();
  return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
  counted();
  return __libc_realloc(p, n);
}
void free(void* p) {
  if (p) counted();
  __libc_free(p);
}
}
#endif
