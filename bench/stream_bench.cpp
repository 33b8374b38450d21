// Memory streams against memcpy: reading and writing 1 MiB in blocks of several sizes, over a
// caller's block and over a chain of 16 KiB chunks. After the runs, a summary prints each stream
// case's time as a multiple of memcpy moving the same bytes in the same blocks.

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "qvui/qvstream.h"

namespace {

constexpr MInt32 kTotal = 1 << 20;

std::vector<MByte> Source() {
  std::vector<MByte> v(kTotal);
  for (MInt32 i = 0; i < kTotal; ++i) v[i] = static_cast<MByte>(i * 31 + (i >> 9));
  return v;
}

void Finish(benchmark::State &state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTotal);
}

void BM_Memcpy(benchmark::State &state) {
  const size_t block = static_cast<size_t>(state.range(0));
  std::vector<MByte> src = Source(), dst(kTotal);
  for (auto _ : state) {
    for (size_t at = 0; at < static_cast<size_t>(kTotal); at += block)
      memcpy(dst.data() + at, src.data() + at, block);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  Finish(state);
}

// Writes the source through the stream, block by block, from the start.
void WriteAll(MStream s, const MByte *src, MInt32 block) {
  MStreamSeek(s, MSTREAM_SEEK_BEGIN, 0);
  for (MInt32 at = 0; at < kTotal; at += block) MStreamWrite(s, src + at, block);
}

void ReadAll(MStream s, MByte *dst, MInt32 block) {
  MStreamSeek(s, MSTREAM_SEEK_BEGIN, 0);
  for (MInt32 at = 0; at < kTotal; at += block) MStreamRead(s, dst + at, block);
}

void BM_BlockWrite(benchmark::State &state) {
  const MInt32 block = static_cast<MInt32>(state.range(0));
  std::vector<MByte> src = Source(), mem(kTotal);
  MStream s = MStreamOpenFromMemoryBlock(mem.data(), kTotal);
  for (auto _ : state) {
    WriteAll(s, src.data(), block);
    benchmark::ClobberMemory();
  }
  MStreamClose(s);
  Finish(state);
}

void BM_BlockRead(benchmark::State &state) {
  const MInt32 block = static_cast<MInt32>(state.range(0));
  std::vector<MByte> mem = Source(), dst(kTotal);
  MStream s = MStreamOpenFromMemoryBlock(mem.data(), kTotal);
  for (auto _ : state) {
    ReadAll(s, dst.data(), block);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  MStreamClose(s);
  Finish(state);
}

// Overwrites a chain that already holds 1 MiB (the steady state: no allocation).
void BM_ChainWrite(benchmark::State &state) {
  const MInt32 block = static_cast<MInt32>(state.range(0));
  std::vector<MByte> src = Source();
  MStream s = MStreamOpenFromMemoryBlock(nullptr, 0);
  WriteAll(s, src.data(), kTotal);
  for (auto _ : state) {
    WriteAll(s, src.data(), block);
    benchmark::ClobberMemory();
  }
  MStreamClose(s);
  Finish(state);
}

void BM_ChainRead(benchmark::State &state) {
  const MInt32 block = static_cast<MInt32>(state.range(0));
  std::vector<MByte> src = Source(), dst(kTotal);
  MStream s = MStreamOpenFromMemoryBlock(nullptr, 0);
  WriteAll(s, src.data(), kTotal);
  for (auto _ : state) {
    ReadAll(s, dst.data(), block);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  MStreamClose(s);
  Finish(state);
}

// A new chain every time: open, write 1 MiB (64 chunk allocations), close.
void BM_ChainGrow(benchmark::State &state) {
  const MInt32 block = static_cast<MInt32>(state.range(0));
  std::vector<MByte> src = Source();
  for (auto _ : state) {
    MStream s = MStreamOpenFromMemoryBlock(nullptr, 0);
    WriteAll(s, src.data(), block);
    MStreamClose(s);
  }
  Finish(state);
}

#define BLOCKS Arg(64)->Arg(1024)->Arg(16384)->Arg(65536)
BENCHMARK(BM_Memcpy)->BLOCKS;
BENCHMARK(BM_BlockWrite)->BLOCKS;
BENCHMARK(BM_BlockRead)->BLOCKS;
BENCHMARK(BM_ChainWrite)->BLOCKS;
BENCHMARK(BM_ChainRead)->BLOCKS;
BENCHMARK(BM_ChainGrow)->BLOCKS;

// Keeps the time per iteration of every run for the summary.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    printf("\nstream time / memcpy time for the same bytes in the same blocks (1.00 = memcpy):\n");
    for (const auto &[name, t] : times_) {
      const size_t slash = name.find('/');
      if (slash == std::string::npos || name.compare(0, slash, "BM_Memcpy") == 0) continue;
      auto peer = times_.find("BM_Memcpy" + name.substr(slash));
      if (peer == times_.end() || peer->second <= 0) continue;
      printf("  %-24s %6.2fx\n", name.c_str(), t / peer->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
