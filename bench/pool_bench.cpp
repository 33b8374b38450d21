// Static pool against malloc/free: steady alloc-free pairs (16 to 512 bytes) and a fragmented
// random interleaving. Prints the pool/malloc time ratio of each pair at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "qvui/qvmem.h"

namespace {

// Runs the same two workloads through a pool laid over one malloc block and through malloc itself.
// The workloads are templates over a small allocator type, so calls are resolved at compile time
// and neither side pays for dispatch. Every pool benchmark works on the one heap that main owns,
// so each has to give back what it took. The reporter collects times by benchmark name, and main
// pairs them up by rebuilding those names.
constexpr MDWord kPoolBytes = 1 << 20;

struct PoolHeap {
  PoolHeap() : buffer(static_cast<MByte *>(std::malloc(kPoolBytes))) {
    pool = MMemMgrCreate(buffer, kPoolBytes);
  }
  // The pool lives inside this buffer, so the handle is dead once the buffer is freed; the heap
  // must outlive the benchmark runs.
  ~PoolHeap() { std::free(buffer); }
  MByte *buffer;
  MHandle pool;
};

// Copied by value into the benchmarks; the copies share one pool through the handle.
struct PoolAllocator {
  MHandle pool;
  void *Alloc(MDWord n) { return MMemAllocStatic(pool, n); }
  void Free(void *p) { MMemFreeStatic(pool, p); }
};

struct MallocAllocator {
  void *Alloc(MDWord n) { return std::malloc(n); }
  void Free(void *p) { std::free(p); }
};

template <class A>
void Steady(benchmark::State &state, A a) {
  const MDWord size = MDWord(state.range(0));
  for (auto _ : state) {
    void *p = a.Alloc(size);
    // Making the pointer observable keeps the compiler from removing the malloc and free pair
    // altogether.
    benchmark::DoNotOptimize(p);
    a.Free(p);
  }
  state.SetItemsProcessed(state.iterations());
}

// A fixed random sequence over 512 slots: an empty slot is filled with a block of 16 to 512
// bytes, a full one is freed. Both allocators replay the same sequence.
struct Script {
  Script() {
    std::mt19937 rng(12345);
    ops.resize(1 << 16);
    // The braces evaluate left to right, so the slot takes the first draw and the size the second.
    // rng() % 497 is 0 to 496, giving 16 to 512 bytes.
    for (auto &op : ops) op = {MDWord(rng() % kSlots), MDWord(16 + rng() % 497)};
  }
  // With every slot full at the largest size, 512 * 512 = 262,144 bytes are requested, a quarter
  // of the pool.
  static constexpr MDWord kSlots = 512;
  struct Op {
    MDWord slot, size;
  };
  std::vector<Op> ops;
};

const Script &TheScript() {
  static const Script s;
  return s;
}

template <class A>
void Fragmented(benchmark::State &state, A a) {
  const Script &s = TheScript();
  std::vector<void *> slots(Script::kSlots, nullptr);
  size_t k = 0;
  for (auto _ : state) {
    const Script::Op &op = s.ops[k];
    // The mask wraps the index from 65535 to 0, which works only while the number of operations is
    // a power of two. Slots keep their contents across the wrap.
    k = (k + 1) & (s.ops.size() - 1);
    void *&slot = slots[op.slot];
    if (slot != nullptr) {
      a.Free(slot);
      slot = nullptr;
    } else {
      slot = a.Alloc(op.size);
      benchmark::DoNotOptimize(slot);
    }
  }
  // The library may call this function several times; blocks left behind would fill the shared
  // pool for later calls.
  for (void *p : slots) {
    if (p != nullptr) a.Free(p);
  }
  state.SetItemsProcessed(state.iterations());
}

// Keeps each run's time per iteration so that the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char **argv) {
  // Declared first because the registered benchmarks hold its pool handle.
  PoolHeap heap;
  const int sizes[] = {16, 32, 64, 128, 256, 512};
  for (int s : sizes) {
    benchmark::RegisterBenchmark("steady/pool", Steady<PoolAllocator>, PoolAllocator{heap.pool})
        ->Arg(s);
    benchmark::RegisterBenchmark("steady/malloc", Steady<MallocAllocator>, MallocAllocator{})
        ->Arg(s);
  }
  benchmark::RegisterBenchmark("fragmented/pool", Fragmented<PoolAllocator>,
                               PoolAllocator{heap.pool});
  benchmark::RegisterBenchmark("fragmented/malloc", Fragmented<MallocAllocator>, MallocAllocator{});

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\npool / malloc time ratio (below 1: the pool is faster)\n");
  auto ratio = [&](const std::string &pool, const std::string &ref) {
    auto p = reporter.times.find(pool), m = reporter.times.find(ref);
    // A pair with a side missing, as after a filter, prints nothing. Times of 20 and 40 would
    // print 0.50.
    if (p != reporter.times.end() && m != reporter.times.end() && m->second > 0) {
      std::printf("  %-22s %.2f\n", pool.c_str() + 0, p->second / m->second);
    }
  };
  for (int s : sizes) {
    // The library appends the argument to the registered name, so size 16 is found as
    // "steady/pool/16".
    ratio("steady/pool/" + std::to_string(s), "steady/malloc/" + std::to_string(s));
  }
  ratio("fragmented/pool", "fragmented/malloc");
  benchmark::Shutdown();
  return 0;
}
