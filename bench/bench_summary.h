// One line per measured job for the summary table that scripts/run-bench.sh prints after all
// benchmark programs: job, our time, the peer and its time, and the goal for our time divided by
// the peer's (0: no goal). Times are milliseconds of process CPU time, so that other work on a
// shared machine changes both sides of a ratio alike.
#ifndef QVUI_BENCH_BENCH_SUMMARY_H
#define QVUI_BENCH_BENCH_SUMMARY_H

#include <time.h>

#include <cstdio>

// Process CPU time in milliseconds.
inline double BenchCpuMs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline void BenchSummary(const char *job, double oursMs, const char *peer, double peerMs,
                         double goal) {
  std::printf("SUMMARY\t%s\t%.3f\t%s\t%.3f\t%.2f\n", job, oursMs, peer, peerMs, goal);
}

#endif
