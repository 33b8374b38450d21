// The frame step: QVUI_DoStep over sixteen host tasks against a hand-written loop of sixteen
// indirect calls doing the same work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "qvui/qvcm.h"
#include "qvui/qvui.h"

namespace {

constexpr int kTasks = 16;
constexpr int kSteps = 10000;

volatile MDWord g_sink = 0;

MRESULT Task(MVoid *user) {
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
  QVUI_TaskFn *volatile fns = S().fns;
  MVoid **volatile users = S().users;
  for (int k = 0; k < kSteps; k++) benchmark::DoNotOptimize(HandLoop(fns, users));
}

void TimePair(double *a, double *b) {
  Ours();
  Peer();
  std::vector<double> ta, tb;
  auto once = [](void (*f)()) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  };
  for (int k = 0; k < 21; ++k) {
    ta.push_back(once(Ours));
    tb.push_back(once(Peer));
  }
  std::sort(ta.begin(), ta.end());
  std::sort(tb.begin(), tb.end());
  *a = ta[ta.size() / 2];
  *b = tb[tb.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::RegisterBenchmark("qvui/QVUI_DoStep 16 tasks x10000", [](benchmark::State &s) {
    for (auto _ : s) Ours();
  });
  benchmark::RegisterBenchmark("loop/16 indirect calls x10000", [](benchmark::State &s) {
    for (auto _ : s) Peer();
  });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  double ours, peer;
  TimePair(&ours, &peer);
  std::printf("\n%-32s %10s %10s %8s %6s\n", "job", "qvui us", "loop us", "ratio", "goal");
  std::printf("%-32s %10.0f %10.0f %8.2f %6.2f\n", "DoStep over 16 tasks x10000", ours, peer,
              ours / peer, 1.5);
  return 0;
}
