// Jobs measured against a peer doing the same work: registration of both sides with Google
// Benchmark, medians of alternating timings (so that both sides see the same load), and the
// ratio table printed after the benchmarks.
#ifndef QVUI_BENCH_BENCH_PAIRS_H
#define QVUI_BENCH_BENCH_PAIRS_H

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// One job: ours and the peer's way of doing the same work, and the goal for our time over the
// peer's (0: none, printed as "-"). A job without a peer is timed on our side only.
struct BenchPairJob {
  std::string name, peerName;
  double goal;
  std::function<void()> ours, peer;
};

// Wall-clock (steady) time in microseconds.
inline double BenchWallUs() {
  return std::chrono::duration<double, std::micro>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Process CPU time in microseconds: the renderer's threads count, a loaded machine's waits do not.
inline double BenchCpuUs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

// How a pair is timed: `now` is the clock in microseconds; each of `rounds` rounds times `batch`
// calls of ours, then `batch` of the peer's, and keeps the time per call; `warm` untimed calls of
// each side come first.
struct BenchPairTiming {
  double (*now)();
  int batch, rounds, warm;
};

// Medians of ours (*a) and the peer's (*b) time per call, in microseconds.
template <class Ours, class Peer>
void BenchTimePair(const BenchPairTiming &t, Ours &&ours, Peer &&peer, double *a, double *b) {
  for (int i = 0; i < t.warm; i++) ours();
  for (int i = 0; i < t.warm; i++) peer();
  auto once = [&t](auto &f) {
    const double t0 = t.now();
    for (int i = 0; i < t.batch; i++) f();
    return (t.now() - t0) / t.batch;
  };
  std::vector<double> ta, tb;
  for (int k = 0; k < t.rounds; ++k) {
    ta.push_back(once(ours));
    tb.push_back(once(peer));
  }
  std::sort(ta.begin(), ta.end());
  std::sort(tb.begin(), tb.end());
  *a = ta[ta.size() / 2];
  *b = tb[tb.size() / 2];
}

// Registers "qvui/<job>" and "<peer>/<job>" for every job (the peer only where there is one).
inline void BenchRegisterPairs(const std::vector<BenchPairJob> &jobs) {
  for (const BenchPairJob &j : jobs) {
    benchmark::RegisterBenchmark(("qvui/" + j.name).c_str(), [&j](benchmark::State &s) {
      for (auto _ : s) j.ours();
    });
    if (j.peer)
      benchmark::RegisterBenchmark((j.peerName + "/" + j.name).c_str(), [&j](benchmark::State &s) {
        for (auto _ : s) j.peer();
      });
  }
}

inline void BenchRunRegistered(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}

// The ratio table's layout: column widths of the job and peer names, the job column's heading,
// and the digits of the times and of the ratio.
struct BenchPairTable {
  int nameWidth, peerWidth;
  const char *jobHeading;
  int timeDigits, ratioDigits;
};

// Prints the heading, after a blank line.
inline void BenchPairHeading(const BenchPairTable &t) {
  std::printf("\n%-*s %-*s %10s %10s %8s %6s\n", t.nameWidth, t.jobHeading, t.peerWidth, "peer",
              "qvui us", "peer us", "ratio", "goal");
}

inline void BenchPairRow(const BenchPairTable &t, const char *job, const char *peer, double ours,
                         double peerUs, double goal) {
  std::printf("%-*s %-*s %10.*f %10.*f %8.*f ", t.nameWidth, job, t.peerWidth, peer, t.timeDigits,
              ours, t.timeDigits, peerUs, t.ratioDigits, ours / peerUs);
  if (goal > 0)
    std::printf("%6.2f\n", goal);
  else
    std::printf("%6s\n", "-");
}

// Times every job that has a peer and prints its row.
inline void BenchPairReport(const std::vector<BenchPairJob> &jobs, const BenchPairTable &table,
                            const BenchPairTiming &timing) {
  BenchPairHeading(table);
  for (const BenchPairJob &j : jobs) {
    if (!j.peer) continue;
    double ours, peer;
    BenchTimePair(timing, j.ours, j.peer, &ours, &peer);
    BenchPairRow(table, j.name.c_str(), j.peerName.c_str(), ours, peer, j.goal);
  }
}

#endif
