// Line conversion hot paths: 1920 x 1080 through the direct converters (one call per line, as
// the codec factory converts strips) and the alpha compositor, against libyuv doing the same job
// (default build and its portable C path) and memcpy of the destination bytes. Goal: within 2x
// of libyuv's C path.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "imaging/mdutils_internal.h"
#include "qvui/qvcolor.h"
#include "qvui/qvcolorconv.h"

#if QVUI_HAVE_LIBYUV
#include <libyuv.h>
#endif

namespace {

constexpr int W = 1920, H = 1080;

// dstBytes is the size of one output frame; it feeds the throughput figure and sets the size of
// the memcpy run. An empty peer means there is no libyuv counterpart, and the ratios then print as
// 0.00.
struct Job {
  std::string name;
  size_t dstBytes;
  std::function<void()> ours, peer;
};

// Shared buffers by slot: 0 source, 1 destination, 2 and 3 the compositor's two layers, 7 the
// palette. The seed depends only on the slot, so the content is the same in every run. Growing a
// slot refills it and may move it, so code that keeps a pointer relies on later requests for that
// slot being no larger.
std::vector<MByte> &Buffer(int id, size_t n) {
  static std::vector<MByte> b[8];
  if (b[id].size() < n) {
    std::mt19937 rng(unsigned(id) + 1);
    b[id].resize(n);
    for (MByte &v : b[id]) v = MByte(rng());
  }
  return b[id];
}

// Bytes per pixel of the packed formats used here. Anything not listed counts as 4, which is what
// format 37 relies on.
int Bytes(unsigned old) {
  switch (old) {
    case QVOLDCOLOR_R8G8B8:
    case QVOLDCOLOR_B8G8R8:
      return 3;
    case QVOLDCOLOR_R5G6B5:
      return 2;
    case QVOLDCOLOR_INDEX8:
    case QVOLDCOLOR_GRAY8:
      return 1;
    default:
      return 4;
  }
}

// A direct front-end handle over the whole frame.
std::function<void()> Convert(unsigned s, unsigned d) {
  // Source and destination use the same full-frame rectangle, so the job is pure conversion
  // without scaling.
  const MRECT r{0, 0, W, H};
  MPixel sp{}, dp{};
  sp.colorId = s;
  dp.colorId = d;
  MCCHandle h = MCC_Init(nullptr, nullptr, &r, &dp, &r, &sp, 0, 0);
  if (h == nullptr) std::abort();
  // 1024 bytes are 256 entries of 4 bytes. The palette is set whatever the source format is.
  MCC_SetPalette(h, Buffer(7, 1024).data(), nullptr);
  MByte *src = Buffer(0, size_t(W) * H * 4).data(), *dst = Buffer(1, size_t(W) * H * 4).data();
  // Lines are packed without padding. For 37 to 5 the pitches are 7680 and 3840 bytes.
  const MInt32 sp3[3] = {W * Bytes(s), 0, 0}, dp3[3] = {W * Bytes(d), 0, 0};
  return [=] {
    // The plane arrays are made anew in each call, because whatever the closure captured by value
    // is const inside it.
    MByte *splanes[3] = {src, nullptr, nullptr}, *dplanes[3] = {dst, nullptr, nullptr};
    MCC_Process(h, dplanes, &r, dp3, nullptr, splanes, sp3);
  };
}

// Builds the list on the first call and returns the same vector afterwards. The benchmarks in main
// keep references to its entries, so nothing may be added once they are registered.
std::vector<Job> &Jobs() {
  static std::vector<Job> jobs;
  if (!jobs.empty()) return jobs;
  MByte *src = Buffer(0, size_t(W) * H * 4).data(), *dst = Buffer(1, size_t(W) * H * 4).data();
  (void)src;
  (void)dst;
  struct Row {
    unsigned s, d;
    const char *name;
  } rows[] = {{25, 5, "25->5 index8 to RGB565"}, {25, 37, "25->37 index8 to BGRA"},
              {2, 37, "2->37 BGR24 to BGRA"},    {37, 5, "37->5 BGRA to RGB565"},
              {1, 2, "1->2 RGB24 to BGR24"},     {29, 37, "29->37 grey to BGRA"},
              {37, 2, "37->2 BGRA to BGR24"}};
  for (const Row &r : rows) {
    Job j{r.name, size_t(W) * H * Bytes(r.d), Convert(r.s, r.d), nullptr};
#if QVUI_HAVE_LIBYUV
    const int sb = Bytes(r.s) * W, db = Bytes(r.d) * W;
    // libyuv names formats by word order: its RGB24 is B, G, R in memory and its RAW is R, G, B.
    // That is why the 1 to 2 job below pairs with RAWToRGB24. The two index8 jobs get no peer.
    if (r.s == 2 && r.d == 37) j.peer = [=] { libyuv::RGB24ToARGB(src, sb, dst, db, W, H); };
    if (r.s == 37 && r.d == 5) j.peer = [=] { libyuv::ARGBToRGB565(src, sb, dst, db, W, H); };
    if (r.s == 1 && r.d == 2) j.peer = [=] { libyuv::RAWToRGB24(src, sb, dst, db, W, H); };
    if (r.s == 29 && r.d == 37) j.peer = [=] { libyuv::J400ToARGB(src, sb, dst, db, W, H); };
    if (r.s == 37 && r.d == 2) j.peer = [=] { libyuv::ARGBToRGB24(src, sb, dst, db, W, H); };
#endif
    jobs.push_back(j);
  }
  {
    // Alpha compositing over 24-bit lines, a quarter of the pixels transparent and a quarter
    // opaque.
    MByte *over = Buffer(2, size_t(W) * H * 4).data();
    // Of every four pixels the first gets alpha 0, the second 255, and the other two keep their
    // random value, so the compositor meets all three cases side by side.
    for (size_t i = 0; i < size_t(W) * H; ++i)
      over[4 * i + 3] = MByte(i % 4 == 0 ? 0 : i % 4 == 1 ? 255 : over[4 * i + 3]);
    MByte *under = Buffer(3, size_t(W) * H * 3).data();
    // The lower layer is also where the result goes, so repeated runs composite onto the output of
    // the run before.
    jobs.push_back(Job{
        "s_MergerBuffer BGRA over BGR24", size_t(W) * H * 3,
        [=] { s_MergerBuffer(W, H, under, QVCOLOR_RGB888, W * 3, over, QVCOLOR_ARGB8888, W * 4); },
        nullptr});
  }
  return jobs;
}

std::vector<MByte> g_copySrc, g_copyDst;
// The buffers grow on demand. TimeIt's first, untimed call pays for that, so the timed runs see
// only the copy.
void Memcpy(size_t n) {
  if (g_copySrc.size() < n) {
    g_copySrc.assign(n, 1);
    g_copyDst.assign(n, 0);
  }
  std::memcpy(g_copyDst.data(), g_copySrc.data(), n);
  benchmark::DoNotOptimize(g_copyDst.data());
}

// A mask of 1 leaves libyuv without its SIMD flags, so it takes the C path; -1 enables all that
// the CPU has. The setting is global to the process, so each user of the C path puts it back
// afterwards.
void SetCpu(bool portable) {
#if QVUI_HAVE_LIBYUV
  libyuv::MaskCpuFlags(portable ? 1 : -1);
#else
  (void)portable;
#endif
}

// Runs f once untimed to warm caches and lazy buffers, then takes the middle of seven sorted
// times, t[3], in microseconds. A single slow run does not move the result.
double TimeIt(const std::function<void()> &f) {
  f();
  std::vector<double> t;
  for (int k = 0; k < 7; ++k) {
    const auto a = std::chrono::steady_clock::now();
    f();
    const auto b = std::chrono::steady_clock::now();
    t.push_back(std::chrono::duration<double, std::micro>(b - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<Job> &jobs = Jobs();
  for (const Job &j : jobs) {
    // The closure runs only after this loop has ended. Its reference stays good because j is an
    // entry of the static vector.
    benchmark::RegisterBenchmark(("qvui/" + j.name).c_str(), [&j](benchmark::State &s) {
      for (auto _ : s) j.ours();
      s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(j.dstBytes));
    });
    if (j.peer) {
      benchmark::RegisterBenchmark(("libyuv-C/" + j.name).c_str(), [&j](benchmark::State &s) {
        SetCpu(true);
        for (auto _ : s) j.peer();
        SetCpu(false);
        s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(j.dstBytes));
      });
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // Ratios from the same run (median of 7): our time divided by the peer's; goal /libyuvC <= 2.
  std::printf("\n%-34s %9s %9s %10s %9s %9s %9s %9s\n", "job", "qvui us", "libyuv us", "libyuvC us",
              "memcpy us", "/libyuv", "/libyuvC", "/memcpy");
  for (const Job &j : jobs) {
    // Each job is timed up to four ways in a row. With 300 us for ours and 200 us for the C path,
    // the /libyuvC column shows 1.50.
    const double ours = TimeIt(j.ours);
    double peer = 0, peerC = 0;
    if (j.peer) {
      SetCpu(false);
      peer = TimeIt(j.peer);
      SetCpu(true);
      peerC = TimeIt(j.peer);
      SetCpu(false);
    }
    const size_t n = j.dstBytes;
    const double mc = TimeIt([n] { Memcpy(n); });
    std::printf("%-34s %9.0f %9.0f %10.0f %9.0f %9.2f %9.2f %9.2f\n", j.name.c_str(), ours, peer,
                peerC, mc, peer > 0 ? ours / peer : 0.0, peerC > 0 ? ours / peerC : 0.0, ours / mc);
  }
  return 0;
}
