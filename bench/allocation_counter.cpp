/*
 * Counts heap allocations per thread by routing the replaced operator new forms through two
 * allocating helpers. Each helper adds to a running total when the thread has a counting scope
 * open and no pausing scope. The scope classes only move those two depths, and a count is the
 * total now minus the total at construction. Aligned blocks have a different layout from plain
 * ones, so each delete form must release memory the way its matching new form obtained it.
 */
#include "allocation_counter.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// Depths instead of flags, so an inner scope that ends does not switch off the outer one.
thread_local int g_counting = 0;
thread_local int g_paused = 0;
thread_local long g_allocations = 0;

void* counted(std::size_t size) {
  if (g_counting > 0 && g_paused == 0) ++g_allocations;
  // malloc may return null for zero bytes, which would look like a failure, so one byte is
  // requested.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

// Over-allocated and aligned by hand, the block's start kept just before the aligned address:
// the Windows C runtime has no aligned_alloc.
void* counted_aligned(std::size_t size, std::align_val_t alignment) {
  if (g_counting > 0 && g_paused == 0) ++g_allocations;
  const auto align = static_cast<std::uintptr_t>(alignment);
  // With 8-byte pointers, size 100 and alignment 64 request 172 bytes. A block at 0x1010 gives
  // start 0x1018 and aligned address 0x1040; the block's address is stored at 0x1038.
  void* block = std::malloc(size + align + sizeof(void*));
  if (!block) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(block) + sizeof(void*);
  auto* aligned = reinterpret_cast<void**>((start + align - 1) & ~(align - 1));
  aligned[-1] = block;
  return aligned;
}

void free_aligned(void* p) {
  // Deleting null must do nothing, and reading the slot before a null pointer would be invalid.
  if (p) std::free(static_cast<void**>(p)[-1]);
}

}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return counted(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return counted(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return counted_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return counted_aligned(size, alignment);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { free_aligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { free_aligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { free_aligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { free_aligned(p); }

namespace quellmark::bench {

CountedAllocations::CountedAllocations() : start_(g_allocations) { ++g_counting; }
CountedAllocations::~CountedAllocations() { --g_counting; }
long CountedAllocations::count() const { return g_allocations - start_; }

UncountedScope::UncountedScope() { ++g_paused; }
UncountedScope::~UncountedScope() { --g_paused; }

}  // namespace quellmark::bench
