// The engine alone, from the bridge's wire input to the wire answer, through the C ABI the proc
// macro calls. Reports per derive the time, the bytes and calls of operator new, and the time per
// unit of size (variant, field, reference, level of nesting), the figure that shows whether the
// cost grows linearly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/corpus.h"
#include "capi/capi.h"

namespace quorvex::bench {
namespace {

// The answer's bytes as the bridge would receive them; a fault of the engine aborts the run, since
// timing a failure would measure nothing.
std::vector<uint8_t> derive(const std::vector<uint8_t>& input) {
  QuorvexBuffer answer;
  int code = quorvex_derive_error(input.data(), input.size(), &answer);
  if (code != QUORVEX_OK) {
    std::fprintf(stderr, "the engine failed with code %d\n", code);
    std::abort();
  }
  std::vector<uint8_t> bytes(answer.data, answer.data + answer.len);
  quorvex_buffer_free(answer);
  return bytes;
}

// Whether the answer is a compile error rather than the generated impls: the realistic inputs must
// expand, and a grown input that is rejected (nesting past the limit) is labelled as such, since
// its cost is that of finding the fault.
bool is_rejection(const std::vector<uint8_t>& answer) {
  constexpr std::string_view kMarker = "compile_error";
  return std::search(answer.begin(), answer.end(), kMarker.begin(), kMarker.end()) != answer.end();
}

void run(benchmark::State& state, const std::vector<uint8_t>& input, size_t units) {
  AllocationCount before = allocations_so_far();
  for (auto _ : state) {
    QuorvexBuffer answer;
    int code = quorvex_derive_error(input.data(), input.size(), &answer);
    benchmark::DoNotOptimize(code);
    quorvex_buffer_free(answer);
  }
  AllocationCount after = allocations_so_far();
  auto iterations = static_cast<double>(state.iterations());
  state.counters["alloc_bytes"] = static_cast<double>(after.bytes - before.bytes) / iterations;
  state.counters["alloc_calls"] = static_cast<double>(after.calls - before.calls) / iterations;
  state.counters["input_bytes"] = static_cast<double>(input.size());
  state.counters["per_unit"] =
      benchmark::Counter(static_cast<double>(units), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void register_realistic() {
  for (Input& input : realistic_corpus()) {
    std::vector<uint8_t> wire = wire_input(input.source);
    if (is_rejection(derive(wire))) {
      std::fprintf(stderr, "corpus input %s does not expand\n", std::string(input.name).c_str());
      std::abort();
    }
    size_t units = input.units;
    benchmark::RegisterBenchmark(
        ("derive/" + std::string(input.name)).c_str(),
        [wire, units](benchmark::State& state) { run(state, wire, units); });
  }
}

void run_growth(benchmark::State& state, const Growth& growth) {
  auto n = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> wire = wire_input(growth.make(n));
  state.SetLabel(is_rejection(derive(wire)) ? "rejected" : "expanded");
  run(state, wire, n);
  state.SetComplexityN(state.range(0));
}

void register_growth() {
  for (const Growth& growth : growth_cases()) {
    benchmark::RegisterBenchmark(("growth/" + std::string(growth.name)).c_str(),
                                 [&growth](benchmark::State& state) { run_growth(state, growth); })
        ->RangeMultiplier(10)
        ->Range(static_cast<int64_t>(growth.smallest), static_cast<int64_t>(growth.largest))
        ->Complexity(benchmark::oN)
        ->Unit(benchmark::kMicrosecond);
  }
}

// `--count NAME TIMES`: derives the realistic input NAME TIMES times and prints the allocations
// of one derive. Run under callgrind with `--toggle-collect=quorvex_derive_error`, the instructions
// counted divided by TIMES are those of one derive: a figure that a noisy machine does not move.
int count_derives(const char* name, int times) {
  for (Input& input : realistic_corpus()) {
    if (input.name != name) continue;
    std::vector<uint8_t> wire = wire_input(input.source);
    AllocationCount before = allocations_so_far();
    for (int i = 0; i < times; ++i) {
      QuorvexBuffer answer;
      if (quorvex_derive_error(wire.data(), wire.size(), &answer) != QUORVEX_OK) std::abort();
      quorvex_buffer_free(answer);
    }
    AllocationCount after = allocations_so_far();
    // The answer itself is one block of the C allocator, besides these.
    std::printf("%s: %.1f allocations, %.0f bytes per derive\n", name,
                static_cast<double>(after.calls - before.calls) / times,
                static_cast<double>(after.bytes - before.bytes) / times);
    return 0;
  }
  std::fprintf(stderr, "no corpus input is named %s\n", name);
  return 1;
}

}  // namespace
}  // namespace quorvex::bench

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--count") {
    return quorvex::bench::count_derives(argv[2], std::atoi(argv[3]));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  quorvex::bench::register_realistic();
  quorvex::bench::register_growth();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
