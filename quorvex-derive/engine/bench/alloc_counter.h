// Counts what the global operator new hands out in this process and what operator delete takes
// back, so that a benchmark can report the bytes and allocations one derive costs, and a test can
// tell that a derive released all it allocated. The counters only grow: a reading is a difference
// of two snapshots.
#pragma once

#include <cstddef>

namespace quorvex::bench {

struct AllocationCount {
  size_t bytes = 0;
  size_t calls = 0;
  size_t releases = 0;  // Of memory that operator new handed out: deleting null is no release.
};

AllocationCount allocations_so_far();

}  // namespace quorvex::bench
