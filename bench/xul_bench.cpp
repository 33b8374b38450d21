// The UI library reader against a hand-written loop that only decodes every VLUIMSBF8 of the same
// bytes: locking (parsing) a panel tree of about 5,000 widgets and deep-copying it, with a fresh
// reader each time so that every lock parses. After the runs, a summary prints the reader's time as
// a multiple of the loop's, with the goal beside it.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "qvui/qvstream.h"
#include "ui/resources/xul_reader.h"
#include "xul_writer.h"

namespace {

using namespace qvtest::xul;

constexpr double kGoal = 3.3;

// A widget as a UI library holds many: a button with an image and a text layer, a property, and
// on every tenth an animation with its preset fields.
Widget Leaf(uint32_t id, uint32_t n) {
  Widget w = MakeWidget(id, "BUTTON");
  w.resourceId = 100000 + n;
  w.classId = 0x7FFFE001;
  w.x = (n % 8) * 120;
  w.y = (n / 8 % 16) * 60;
  w.width = 110;
  w.height = 50;
  w.drawOrder = n % 5;
  Element e;
  e.objectIndex = 1;
  e.elementId = 0x10000 + n;
  e.classId = 0x7FFF0018;
  e.flags = 0x421;
  e.width = 110;
  e.height = 50;
  Content c;
  c.textureId = 1;
  c.background = 0xFF203040;
  c.width = 128;
  c.height = 64;
  Item image;
  image.type = 2;
  image.id = 1;
  image.p = {5000 + n, 6000 + n, 100};
  Item text;
  text.type = 4;
  text.id = 20000 + n;
  text.p = {0x1F, 18, 400, 0x8, 0xFFFFFF, 0, 0};
  text.face = "DejaVu Sans";
  c.items = {image, text};
  e.contents = {c};
  w.elements = {e};
  w.properties = {{0x2001, 1, n, ""}};
  if (n % 10 == 0) {
    Animation a;
    a.resourceId = 700 + n;
    a.animationId = 1;
    a.mode = 2;
    a.preset = 1;
    a.presetClass = 0xFE0003;
    a.frameCount = 20;
    a.frameRate = 30;
    a.valueA = "1.5";
    a.referenceObject = 1;
    a.presetWords = {10, 20, 30, 40, 50};
    a.angle = "-90";
    a.rules = {{0x1300, 0, 0, 0, 0, 1}};
    a.groups = {{1, {{1, 0, 1}}}};
    w.animations = {a};
  }
  return w;
}

// Ten pages of ten lists of fifty buttons: 5,110 records.
Bytes TreeFile() {
  Widget top = MakePanel(1);
  top.resourceId = 900;
  top.width = 1280;
  top.height = 720;
  uint32_t n = 0;
  for (uint32_t page = 0; page < 10; ++page) {
    Widget p = MakePanel(100 + page);
    p.resourceId = 1000 + page;
    for (uint32_t list = 0; list < 10; ++list) {
      Widget l = MakePanel(200 + list, "LISTVIEW");
      l.resourceId = 2000 + page * 10 + list;
      l.hasLayout = 1;
      l.layout.w = {0, 0, 3, 1, 4, 4, 4, 4, 0, 0, 0, 0};
      l.layout.gridA = 8;
      l.layout.gridB = 8;
      for (uint32_t i = 0; i < 50; ++i) {
        l.children.push_back(Leaf(1000 + i, n++));
        Cell cell;
        cell.w = {1000 + i, 0, 0, 0, 0, 1, 0};
        l.layout.cells.push_back(cell);
      }
      p.children.push_back(l);
    }
    top.children.push_back(p);
  }
  Library lib;
  lib.panels = {top};
  return Build(LibraryFile(lib));
}

const Bytes &File() {
  static const Bytes b = TreeFile();
  return b;
}

// The peer: every byte as part of a VLUIMSBF8, summed.
uint32_t DecodeAll(const uint8_t *p, size_t n) {
  uint32_t sum = 0, v = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = p[i];
    v = (v << 7) | (b & 0x7Fu);
    if (!(b & 0x80u)) {
      sum += v;
      v = 0;
    }
  }
  return sum;
}

void BM_DecodeVarints(benchmark::State &state) {
  const Bytes &b = File();
  for (auto _ : state) benchmark::DoNotOptimize(DecodeAll(b.data(), b.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * b.size());
}

// A fresh reader locks (parses) the tree and hands out a deep copy of it; false on a failure.
bool LockAndCopy(MStream s) {
  const XulReaderParam param = {nullptr, 0};
  const MDWord path[] = {1};
  XulReader *r = nullptr;
  if (QVUI_XulRCreate(&param, &r) != 0) return false;
  XulPanelRecord *panel = nullptr;
  XulWidgetRecord *copy = nullptr;
  MDWord count = 0, scene = 0;
  MPOINT position;
  const bool ok = QVUI_XulRLoad(r, s) == 0 && QVUI_XulRLock(r, 1, &panel) == 0 &&
                  QVUI_XulRLockWidget(r, 1, path, &copy, &count, &position, &scene) == 0;
  benchmark::DoNotOptimize(copy);
  QVUI_XulRUnlockWidget(r, &copy);
  QVUI_XulRUnload(r);
  QVUI_XulRDestroy(r);
  return ok;
}

void BM_LockAndCopy(benchmark::State &state) {
  Bytes b = File();
  MStream s = MStreamOpenFromMemoryBlock(b.data(), static_cast<MInt32>(b.size()));
  for (auto _ : state)
    if (!LockAndCopy(s)) state.SkipWithError("lock failed");
  MStreamClose(s);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * b.size());
}

// Both, one right after the other, many times: a busy machine only ever adds time, so the
// fastest of each is the closest to its own cost ("ratio"); the median of the ratios of the
// pairs is kept as well ("median").
void BM_Paired(benchmark::State &state) {
  Bytes b = File();
  MStream s = MStreamOpenFromMemoryBlock(b.data(), static_cast<MInt32>(b.size()));
  std::vector<double> ratios;
  double fastestPeer = 1e9, fastestOurs = 1e9;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(DecodeAll(b.data(), b.size()));
    const auto t1 = std::chrono::steady_clock::now();
    if (!LockAndCopy(s)) state.SkipWithError("lock failed");
    const auto t2 = std::chrono::steady_clock::now();
    const double peer = std::chrono::duration<double>(t1 - t0).count();
    const double ours = std::chrono::duration<double>(t2 - t1).count();
    fastestPeer = std::min(fastestPeer, peer);
    fastestOurs = std::min(fastestOurs, ours);
    ratios.push_back(ours / peer);
  }
  MStreamClose(s);
  std::sort(ratios.begin(), ratios.end());
  if (ratios.empty()) return;
  state.counters["ratio"] = fastestOurs / fastestPeer;
  state.counters["median"] = ratios[ratios.size() / 2];
}

void BM_LockOnly(benchmark::State &state) {
  Bytes b = File();
  MStream s = MStreamOpenFromMemoryBlock(b.data(), static_cast<MInt32>(b.size()));
  const XulReaderParam param = {nullptr, 0};
  for (auto _ : state) {
    XulReader *r = nullptr;
    QVUI_XulRCreate(&param, &r);
    QVUI_XulRLoad(r, s);
    XulPanelRecord *panel = nullptr;
    QVUI_XulRLock(r, 1, &panel);
    QVUI_XulRUnload(r);
    QVUI_XulRDestroy(r);
  }
  MStreamClose(s);
}
void BM_CopyOnly(benchmark::State &state) {
  Bytes b = File();
  MStream s = MStreamOpenFromMemoryBlock(b.data(), static_cast<MInt32>(b.size()));
  const XulReaderParam param = {nullptr, 0};
  XulReader *r = nullptr;
  QVUI_XulRCreate(&param, &r);
  QVUI_XulRLoad(r, s);
  const MDWord path[] = {1};
  for (auto _ : state) {
    XulWidgetRecord *copy = nullptr;
    MDWord count = 0, scene = 0;
    MPOINT position;
    QVUI_XulRLockWidget(r, 1, path, &copy, &count, &position, &scene);
    QVUI_XulRUnlockWidget(r, &copy);
  }
  QVUI_XulRDestroy(r);
  MStreamClose(s);
}
BENCHMARK(BM_DecodeVarints);
BENCHMARK(BM_LockAndCopy);
BENCHMARK(BM_LockOnly);
BENCHMARK(BM_CopyOnly);
BENCHMARK(BM_Paired)->MinTime(1.0);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
      auto ratio = r.counters.find("ratio"), median = r.counters.find("median");
      if (ratio != r.counters.end()) paired_ = ratio->second.value;
      if (median != r.counters.end()) median_ = median->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatio() {
    printf("\nfile: %zu bytes, 5,110 records\n", File().size());
    if (paired_ > 0)
      printf(
          "lock and deep copy / VLUIMSBF8 decode loop: %.2fx (goal <= %.1fx; fastest of each,"
          " %.2fx median of pairs)\n",
          paired_, kGoal, median_);
    const double peer = times_["BM_DecodeVarints"];
    if (peer > 0)
      printf("  lock %.2fx, deep copy of the cached tree %.2fx (separate runs)\n",
             times_["BM_LockOnly"] / peer, times_["BM_CopyOnly"] / peer);
  }

 private:
  std::map<std::string, double> times_;
  double paired_ = 0;
  double median_ = 0;
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio();
  benchmark::Shutdown();
  return 0;
}
