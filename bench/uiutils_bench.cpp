// UI utilities on 1080p bitmaps: copy and merge against memcpy of the same rows, the 24-bit
// colour-order swap and the 32-bit red-blue swap for OpenGL against libyuv doing the same job.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_pairs.h"
#include "qvui/qvcolor.h"
#include "qvui/qvmem.h"
#include "ui/core/uiutils.h"

#if QVUI_HAVE_LIBYUV
#include <libyuv.h>
#endif

namespace {

constexpr MInt32 W = 1920, H = 1080;

struct Image {
  std::vector<MByte> buf;
  MBITMAP bmp{};
  Image(MUInt32 id, MInt32 bpp, MInt32 pitch) {
    buf.resize((size_t)pitch * H);
    std::mt19937 rng(1);
    for (MByte &b : buf) b = (MByte)rng();
    bmp.colorId = id;
    bmp.width = W;
    bmp.height = H;
    bmp.pitch[0] = pitch;
    bmp.plane[0] = buf.data();
    (void)bpp;
  }
};

void RowCopy(const Image &s, Image &d, size_t rowBytes) {
  for (MInt32 y = 0; y < H; y++)
    memcpy(d.bmp.plane[0] + (size_t)y * d.bmp.pitch[0], s.bmp.plane[0] + (size_t)y * s.bmp.pitch[0],
           rowBytes);
  benchmark::DoNotOptimize(d.bmp.plane[0]);
}

std::vector<BenchPairJob> &Jobs() {
  static std::vector<BenchPairJob> jobs;
  if (!jobs.empty()) return jobs;
  // Sources with tight rows; targets with the rows of a wider texture block.
  static Image s32(QVCOLOR_ARGB8888, 4, W * 4), d32(QVCOLOR_ARGB8888, 4, 2048 * 4);
  static Image s24(QVCOLOR_RGB888, 3, W * 3), d24(QVCOLOR_RGB888, 3, W * 3);
  jobs.push_back({"copy ARGB 1080p", "memcpy rows", 1.25,
                  [] { UTIL_MBitmapCopy(&s32.bmp, &d32.bmp); },
                  [] { RowCopy(s32, d32, (size_t)W * 4); }});
  jobs.push_back({"merge ARGB 1080p", "memcpy rows", 1.25,
                  [] {
                    MRECT r = {0, 0, W, H};
                    UTIL_MBitmapMerge(&d32.bmp, &s32.bmp, &r);
                  },
                  [] { RowCopy(s32, d32, (size_t)W * 4); }});
  BenchPairJob swap24{"RGB2BGR2 1080p", "libyuv RAWToRGB24", 1.2,
                      [] { UTIL_RGB2BGR2(&d24.bmp, &s24.bmp); }, nullptr};
  BenchPairJob fit{"32FitForOpenGL 1080p", "libyuv ARGBToABGR", 1.2,
                   [] {
                     MBITMAP *out = nullptr;
                     UTIL_MBitmap32FitForOpenGL(&s32.bmp, &out);
                     UTIL_MBitmapFree(out);
                   },
                   nullptr};
#if QVUI_HAVE_LIBYUV
  swap24.peer = [] { libyuv::RAWToRGB24(s24.bmp.plane[0], W * 3, d24.bmp.plane[0], W * 3, W, H); };
  // The peer writes a new heap block too, as ours hands out a new bitmap.
  fit.peer = [] {
    MByte *out = (MByte *)MMemAlloc(MNull, (MDWord)W * H * 4);
    libyuv::ARGBToABGR(s32.bmp.plane[0], W * 4, out, W * 4, W, H);
    benchmark::DoNotOptimize(out);
    MMemFree(MNull, out);
  };
#endif
  jobs.push_back(swap24);
  jobs.push_back(fit);
  return jobs;
}

}  // namespace

int main(int argc, char **argv) {
  BenchRegisterPairs(Jobs());
  BenchRunRegistered(argc, argv);

  // Ratios from the same run (medians of 21 alternate runs): our time over the peer's, and the
  // goal.
  const BenchPairTable table = {24, 20, "job", 0, 2};
  BenchPairHeading(table);
  for (const BenchPairJob &j : Jobs()) {
    if (!j.peer) {
      std::printf("%-24s %-20s %10s %10s %8s %6.2f\n", j.name.c_str(), "(no libyuv)", "-", "-", "-",
                  j.goal);
      continue;
    }
    double ours, peer;
    BenchTimePair({BenchWallUs, 1, 21, 1}, j.ours, j.peer, &ours, &peer);
    BenchPairRow(table, j.name.c_str(), j.peerName.c_str(), ours, peer, j.goal);
  }
  return 0;
}
