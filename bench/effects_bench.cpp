// Effect pipelines on an 8-megapixel 24-bit image through MIPCreate / MIPProcess, against memcpy
// of the same bytes (the memory-bandwidth limit) and, for blur and sharpen, against plain
// separable filters written here. Also: a fused table pair against its first table alone, and a
// sequence of 16-row bands against one call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "qvui/qvcolor.h"
#include "qvui/qvmip.h"

namespace {

// 3264 x 2448 is 7,990,272 pixels, which makes kBytes 23,970,816 at three bytes each.
constexpr int kW = 3264, kH = 2448;
constexpr size_t kBytes = size_t(kW) * kH * 3;

// One set of buffers serves all jobs: the pipelines write to g_dst, while memcpy and the reference
// filters write to g_copy.
std::vector<MByte> g_src, g_dst, g_ovl, g_mask, g_copy;

// Has to run before any pipeline or filter, since they all take pointers into these vectors. A
// second call does nothing.
void Init() {
  if (!g_src.empty()) return;
  g_src.resize(kBytes), g_dst.resize(kBytes), g_ovl.resize(kBytes), g_copy.resize(kBytes);
  g_mask.resize(size_t(kW) * kH);
  std::mt19937 rng(1);
  // A smooth picture with some texture, so that the window effects see edges and flat parts.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      MByte *p = &g_src[(size_t(y) * kW + x) * 3];
      p[0] = MByte((x / 7 + y / 5) & 255), p[1] = MByte((x * y / 4096) & 255);
      // Noise of 0 to 31 on top of a checkerboard of 128-pixel squares that adds 0 or 128. The sum
      // is at most 159, so it does not wrap.
      p[2] = MByte((rng() & 31) + ((x ^ y) & 128));
    }
  for (size_t i = 0; i < g_ovl.size(); ++i) g_ovl[i] = MByte(i * 7);
  // Mask values run from 0 to 250. A row is 13 x 251 + 1 pixels, so each row starts one value
  // further on and the pattern slants down the image.
  for (size_t i = 0; i < g_mask.size(); ++i) g_mask[i] = MByte(i % 251);
}

// Describes a packed single-plane buffer without copying it: the vector must outlive the planes
// and must not be resized meanwhile.
MIPPlanes Planes(std::vector<MByte> &v, int bpp = 3) {
  return MIPPlanes{{v.data(), 0, 0}, {kW * bpp, 0, 0}};
}

// Owns one pipeline handle and destroys it with itself. The merge flag has to match the way the
// handle was created, because RunOnce picks the call by it.
struct Pipe {
  MIPHandle h = nullptr;
  bool merge = false;
  ~Pipe() { MIPDestroy(h); }
};

std::unique_ptr<Pipe> Make(std::vector<MIPEffect> e, bool merge = false) {
  auto p = std::make_unique<Pipe>();
  const MImageInfo info{QVCOLOR_RGB888, kW, kH, nullptr}, mask{QVCOLOR_GRAY8, kW, kH, nullptr};
  // The list points into the local vector e, which lives until this function returns. The
  // parameter blocks it refers to are globals.
  MIPEffectList list{e.data(), MInt32(e.size()), 0};
  // A merge needs four image descriptions: two sources and the destination share the 24-bit
  // format, and the mask is 8-bit grey.
  const MRESULT r = merge ? MIPCreateMerge(&info, &info, &info, &mask, &list, &p->h)
                          : MIPCreate(&info, &info, &list, &p->h);
  if (r != 0) {
    std::fprintf(stderr, "MIPCreate failed: %u\n", unsigned(r));
    std::abort();
  }
  p->merge = merge;
  return p;
}

void RunOnce(Pipe &p) {
  MIPPlanes d = Planes(g_dst), s = Planes(g_src);
  if (p.merge) {
    MIPPlanes o = Planes(g_ovl), m = Planes(g_mask, 1);
    // The overlay is placed at the origin at full size, so every pixel is merged.
    MIPPlacement pl{0, 0, kW, kH, 0, 0, 0, 0};
    MIPMerge(p.h, &d, &s, &o, &m, &pl);
  } else {
    // No rectangle is given here; RunBands passes one to process part of the image.
    MIPProcess(p.h, &d, &s, nullptr);
  }
}

// The image in bands of `band` rows, the destination pointer at each output's first row.
void RunBands(Pipe &p, int band) {
  // Counts the output rows finished so far. A window effect may hold rows back until the next band
  // brings their neighbours, so the output position can lag behind the input position.
  MInt32 outBottom = 0;
  for (int top = 0; top < kH; top += band) {
    const int bottom = std::min(kH, top + band);
    MIPPlanes s{{g_src.data() + size_t(top) * kW * 3, 0, 0}, {kW * 3, 0, 0}};
    MIPPlanes d{{g_dst.data() + size_t(outBottom) * kW * 3, 0, 0}, {kW * 3, 0, 0}};
    // The rectangle goes in as the input band and comes back as the rows written. If 0 to 16 came
    // back as 0 to 15, the next band would write from row 15. An empty result leaves the position
    // as it was.
    MRECT r{0, top, kW, bottom};
    MIPProcess(p.h, &d, &s, &r);
    if (r.bottom > r.top) outBottom = r.bottom;
  }
}

void Memcpy() {
  std::memcpy(g_copy.data(), g_src.data(), kBytes);
  benchmark::DoNotOptimize(g_copy.data());
}

// A plain separable box blur of n x n: horizontal sums of every row, then running column sums
// down the image; edges clamped.
void SeparableBox(int n) {
  // n has to be odd: the window spans 2h + 1 pixels while the divisor is n x n. For n = 11, h is
  // 5.
  const int h = n / 2, stride = kW * 3;
  // The static buffers are allocated in the first call, which TimeIt does not time. A row sum is
  // at most 11 x 255 = 2805 for the sizes used here, so 16 bits are enough.
  static std::vector<uint16_t> rows(kBytes);
  static std::vector<uint32_t> cols(size_t(kW) * 3);
  for (int y = 0; y < kH; ++y) {
    const MByte *s = &g_src[size_t(y) * stride];
    uint16_t *o = &rows[size_t(y) * stride];
    for (int c = 0; c < 3; ++c) {
      uint32_t sum = 0;
      // The window for x = 0, where positions left of the image repeat the first pixel.
      for (int i = -h; i <= h; ++i) sum += s[3 * std::clamp(i, 0, kW - 1) + c];
      for (int x = 0; x < kW; ++x) {
        o[3 * x + c] = uint16_t(sum);
        // Slides the window by one pixel: the entering value is added and the leaving one taken
        // off. With h = 1 at x = 0, s[2] enters and the repeated s[0] leaves, which gives pixels 0
        // to 2.
        sum += s[3 * std::min(x + h + 1, kW - 1) + c] - s[3 * std::max(x - h, 0) + c];
      }
    }
  }
  // cols keeps its values between calls, so it has to be cleared before the first window is
  // summed.
  std::fill(cols.begin(), cols.end(), 0u);
  // The column window for row 0. With n = 3, row 0 counts twice and row 1 once.
  for (int j = -h; j <= h; ++j) {
    const uint16_t *r = &rows[size_t(std::clamp(j, 0, kH - 1)) * stride];
    for (int x = 0; x < stride; ++x) cols[x] += r[x];
  }
  const uint32_t area = uint32_t(n * n);
  for (int y = 0; y < kH; ++y) {
    MByte *d = &g_copy[size_t(y) * stride];
    const uint16_t *in = &rows[size_t(std::min(y + h + 1, kH - 1)) * stride];
    const uint16_t *out = &rows[size_t(std::max(y - h, 0)) * stride];
    for (int x = 0; x < stride; ++x) {
      d[x] = MByte(cols[x] / area);
      // The difference can be negative. Unsigned addition wraps modulo 2^32, so the running sum
      // still comes out right.
      cols[x] += in[x] - out[x];
    }
  }
  benchmark::DoNotOptimize(g_copy.data());
}

// A plain 3 x 3 unsharp mask through separable sums.
void SeparableSharpen() {
  static std::vector<uint16_t> rows(kBytes);
  for (int y = 0; y < kH; ++y) {
    const MByte *s = &g_src[size_t(y) * kW * 3];
    for (int x = 0; x < kW * 3; ++x) {
      // x counts bytes, so a step of 3 reaches the same channel of the neighbouring pixel. At
      // either end the pixel stands in for its missing neighbour.
      const int l = x >= 3 ? x - 3 : x, r = x + 3 < kW * 3 ? x + 3 : x;
      rows[size_t(y) * kW * 3 + x] = uint16_t(s[l] + s[x] + s[r]);
    }
  }
  for (int y = 0; y < kH; ++y) {
    const size_t up = size_t(std::max(y - 1, 0)) * kW * 3,
                 dn = size_t(std::min(y + 1, kH - 1)) * kW * 3;
    for (int x = 0; x < kW * 3; ++x) {
      const int sum = rows[up + x] + rows[size_t(y) * kW * 3 + x] + rows[dn + x];
      const int v = g_src[size_t(y) * kW * 3 + x], m = sum / 9;
      // Moves the pixel away from its local mean by three times the difference. With v = 120 and m
      // = 100 the result is 160; with v = 200 it would be 400 and is clamped to 255.
      g_copy[size_t(y) * kW * 3 + x] = MByte(std::clamp(m + 3 * (v - m), 0, 255));
    }
  }
  benchmark::DoNotOptimize(g_copy.data());
}

double TimeIt(const std::function<void()> &f, int reps = 5) {
  f();
  std::vector<double> t;
  for (int k = 0; k < reps; ++k) {
    const auto a = std::chrono::steady_clock::now();
    f();
    const auto b = std::chrono::steady_clock::now();
    t.push_back(std::chrono::duration<double, std::milli>(b - a).count());
  }
  // The fastest run: other work on a shared machine only ever slows a run down.
  return *std::min_element(t.begin(), t.end());
}

// The effect lists hold pointers to these values, so they are globals rather than locals. The byte
// sizes given in Jobs match: 8 for a pair and 4 for a single value.
MInt32 g_bc[2] = {30, 20}, g_hue[2] = {40, 30}, g_op[2] = {60, 0}, g_noise = 12, g_r1 = 1, g_r5 = 5,
       g_sharp = 60, g_emb[2] = {1, 0}, g_oil = 5;

struct Job {
  std::string name;
  std::vector<MIPEffect> effects;
  bool merge = false;
};

// main picks jobs by position for its ratios: 0 and 1 for the fused pair, 6 and 7 for the blurs, 8
// for sharpen, 10 for emboss. Inserting or moving an entry means changing those indexes as well.
std::vector<Job> Jobs() {
  return {
      {"brightness", {{MIP_EFFECT_BRIGHT_CONTRAST, g_bc, 8}}},
      {"brightness+negative (fused)",
       {{MIP_EFFECT_BRIGHT_CONTRAST, g_bc, 8}, {MIP_EFFECT_NEGATIVE, nullptr, 0}}},
      {"hue/saturation", {{MIP_EFFECT_HUE_SATURATION, g_hue, 8}}},
      {"grey", {{MIP_EFFECT_GREY, nullptr, 0}}},
      {"merge with a mask", {{MIP_EFFECT_MERGE, g_op, 8}}, true},
      {"noise", {{MIP_EFFECT_NOISE, &g_noise, 4}}},
      {"blur radius 1", {{MIP_EFFECT_BLUR, &g_r1, 4}}},
      {"blur radius 5", {{MIP_EFFECT_BLUR, &g_r5, 4}}},
      {"sharpen", {{MIP_EFFECT_SHARPEN, &g_sharp, 4}}},
      {"despeckle", {{MIP_EFFECT_DESPECKLE, nullptr, 0}}},
      {"emboss", {{MIP_EFFECT_EMBOSS, g_emb, 8}}},
      {"oil paint", {{MIP_EFFECT_OIL_PAINT, &g_oil, 4}}},
  };
}

}  // namespace

int main(int argc, char **argv) {
  Init();
  static std::vector<Job> jobs = Jobs();
  static std::vector<std::unique_ptr<Pipe>> pipes;
  // Pipelines are created once, outside all timing, and pipes[i] belongs to jobs[i]. Both vectors
  // are static, so the closures below need to capture only the index.
  for (Job &j : jobs) pipes.push_back(Make(j.effects, j.merge));
  for (size_t i = 0; i < jobs.size(); ++i)
    benchmark::RegisterBenchmark(("effects/" + jobs[i].name).c_str(), [i](benchmark::State &s) {
      for (auto _ : s) RunOnce(*pipes[i]);
      s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(kBytes));
    })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("memcpy/8MP RGB888", [](benchmark::State &s) {
    for (auto _ : s) Memcpy();
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(kBytes));
  })->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const double copy = TimeIt(Memcpy);
  std::printf("\n%-30s %10s %12s\n", "3264 x 2448 RGB888", "ms", "/ memcpy");
  std::vector<double> ms(jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    ms[i] = TimeIt([i] { RunOnce(*pipes[i]); }, 5);
    std::printf("%-30s %10.2f %12.2f\n", jobs[i].name.c_str(), ms[i], ms[i] / copy);
  }
  std::printf("%-30s %10.2f\n", "memcpy", copy);
  // The reference filters run on the same source image. Boxes of 3 and 11 pixels correspond to the
  // blurs of radius 1 and 5.
  const double box3 = TimeIt([] { SeparableBox(3); }, 3),
               box11 = TimeIt([] { SeparableBox(11); }, 3);
  const double sharpRef = TimeIt(SeparableSharpen);
  std::printf("\nblur radius 1 / separable 3x3 box:   %.2f (goal <= 1)\n", ms[6] / box3);
  std::printf("blur radius 5 / separable 11x11 box: %.2f (goal <= 1)\n", ms[7] / box11);
  std::printf("sharpen / separable 3x3 unsharp:     %.2f (goal <= 1)\n", ms[8] / sharpRef);
  std::printf("fused pair / brightness alone:       %.2f (goal <= 1.10)\n", ms[1] / ms[0]);
  // Brightness, sharpen, blur radius 1 and emboss. The merge job could not be listed here, since
  // RunBands calls only MIPProcess.
  for (size_t i : {size_t(0), size_t(8), size_t(6), size_t(10)}) {
    const double bands = TimeIt([i] { RunBands(*pipes[i], 16); }, 5);
    std::printf("%-22s 16-row bands / one call: %.2f (goal <= 1.15)\n", jobs[i].name.c_str(),
                bands / ms[i]);
  }
  return 0;
}
