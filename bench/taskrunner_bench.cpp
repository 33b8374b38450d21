// The frame step: QVUI_DoStep over sixteen host tasks against a hand-written loop of sixteen
// indirect calls doing the same work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench_pairs.h"
#include "qvui/qvcm.h"
#include "qvui/qvui.h"

namespace {

// Runs the same sixteen calls in two ways: as tasks registered with an app and stepped by
// QVUI_DoStep, and as a plain array of function pointers. Setup fills both from the same function
// and arguments, so the difference in time is the cost of the step itself. main runs the two
// through Google Benchmark, then times them as a pair for the printed ratio.
constexpr int kTasks = 16;
constexpr int kSteps = 10000;

volatile MDWord g_sink = 0;

MRESULT Task(MVoid *user) {
  // The volatile read and write keep the task body from being optimised away.
  g_sink = g_sink + (MDWord)(uintptr_t)user;
  return 0;
}

struct Setup {
  MHandle cm = nullptr, app = nullptr;
  QVUI_TaskFn fns[kTasks];
  MVoid *users[kTasks];
  Setup() {
    QVCM_Create(nullptr, &cm);
    QVUI_AppInitParam p = {};
    QVUI_Create(cm, &app, &p);
    for (int i = 0; i < kTasks; i++) {
      MInt32 h = 0;
      QVUI_RegisterTask(app, (MDWord)(i % 4), (MVoid *)(uintptr_t)(i + 1), Task, &h);
      fns[i] = Task;
      users[i] = (MVoid *)(uintptr_t)(i + 1);
    }
  }
  ~Setup() {
    QVUI_Destroy(app);
    QVCM_Destroy(cm);
  }
};

Setup &S() {
  static Setup s;
  return s;
}

void Ours() {
  for (int k = 0; k < kSteps; k++) benchmark::DoNotOptimize(QVUI_DoStep(S().app));
}

__attribute__((noinline)) MRESULT HandLoop(QVUI_TaskFn *fns, MVoid **users) {
  MRESULT last = 0;
  for (int i = 0; i < kTasks; i++) last = fns[i](users[i]);
  return last;
}

void Peer() {
  // Volatile locals force the pointers to be reloaded on each step, so the compiler cannot trace
  // them to Task and call it directly.
  QVUI_TaskFn *volatile fns = S().fns;
  MVoid **volatile users = S().users;
  for (int k = 0; k < kSteps; k++) benchmark::DoNotOptimize(HandLoop(fns, users));
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::RegisterBenchmark("qvui/QVUI_DoStep 16 tasks x10000", [](benchmark::State &s) {
    for (auto _ : s) Ours();
  });
  benchmark::RegisterBenchmark("loop/16 indirect calls x10000", [](benchmark::State &s) {
    for (auto _ : s) Peer();
  });
  BenchRunRegistered(argc, argv);
  double ours, peer;
  // One timed call is 10000 steps, so 500 us in the table means 50 ns per step.
  BenchTimePair({BenchWallUs, 1, 21, 1}, Ours, Peer, &ours, &peer);
  std::printf("\n%-32s %10s %10s %8s %6s\n", "job", "qvui us", "loop us", "ratio", "goal");
  std::printf("%-32s %10.0f %10.0f %8.2f %6.2f\n", "DoStep over 16 tasks x10000", ours, peer,
              ours / peer, 1.5);
  return 0;
}
