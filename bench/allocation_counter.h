#pragma once

// Counts the benchmark thread's heap allocations. The global operator new of the benchmark
// executable is replaced (allocation_counter.cpp); it counts only while a CountedAllocations is
// alive on the calling thread and no UncountedScope is, so the simulated machine's own
// allocations can be left out.

namespace quellmark::bench {

class CountedAllocations {
 public:
  CountedAllocations();
  ~CountedAllocations();
  CountedAllocations(const CountedAllocations&) = delete;
  CountedAllocations& operator=(const CountedAllocations&) = delete;

  // Allocations counted on this thread since this object was made.
  long count() const;

 private:
  long start_;
};

// Pauses the count of this thread while alive; nests.
class UncountedScope {
 public:
  UncountedScope();
  ~UncountedScope();
  UncountedScope(const UncountedScope&) = delete;
  UncountedScope& operator=(const UncountedScope&) = delete;
};

}  // namespace quellmark::bench
