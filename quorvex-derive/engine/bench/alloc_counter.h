// Counts what the global operator new hands out in this process, so that a benchmark can report
// the bytes and allocations one derive costs. The counters only grow: a reading is a difference of
// two snapshots.
#pragma once

#include <cstddef>

namespace quorvex::bench {

struct AllocationCount {
  size_t bytes = 0;
  size_t calls = 0;
};

AllocationCount allocations_so_far();

}  // namespace quorvex::bench
