// Post-processing hot paths against libyuv doing the same job (its default build and its
// portable C path) and against memcpy of the destination bytes (the memory-bandwidth limit).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_summary.h"
#include "qvui/qvcolor.h"
#include "qvui/qvpostprocess.h"

#if QVUI_HAVE_LIBYUV
#include <libyuv.h>
#include <libyuv/scale_rgb.h>
#endif

namespace {

// Builds a fixed list of conversion jobs once, in Jobs(), over source images filled with random
// bytes and output images that several jobs share. Each job holds closures that capture raw image
// pointers and converter handles, so the static Context that owns both must outlive them. With
// --profile, main calls the matching closures directly. Otherwise it registers them with Google
// Benchmark, then times the whole list again through TimeIt for the ratio table. SetCpu changes
// state for the whole process, so code that selects the portable path must put the default back.
struct Plane3 {
  std::vector<MByte> buf;
  MByte *p[3] = {nullptr, nullptr, nullptr};
  MInt32 pitch[3] = {0, 0, 0};
};

Plane3 MakeI420(int w, int h) {
  Plane3 b;
  // Chroma sides round up so that an odd last column or row keeps its samples: 5 x 3 gives 3 x 2
  // chroma, 15 + 2 * 6 = 27 bytes in all.
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  b.buf.resize(size_t(w) * h + 2 * size_t(cw) * ch);
  // The plane pointers aim into the vector's heap block. Moving a Plane3 keeps them valid because
  // the block moves along; a copy would still point into the source's block.
  b.p[0] = b.buf.data();
  b.p[1] = b.p[0] + size_t(w) * h;
  b.p[2] = b.p[1] + size_t(cw) * ch;
  b.pitch[0] = w;
  b.pitch[1] = b.pitch[2] = cw;
  return b;
}
Plane3 MakeNV21(int w, int h) {
  Plane3 b;
  b.buf.resize(size_t(w) * h + size_t(w) * ((h + 1) / 2));
  b.p[0] = b.buf.data();
  b.p[2] = b.p[0] + size_t(w) * h;  // V first
  // U and V share the same interleaved rows, one byte apart, so both use the luma pitch. A row of
  // w bytes holds whole pairs only when w is even, as with the 1920 used here.
  b.p[1] = b.p[2] + 1;
  b.pitch[0] = b.pitch[1] = b.pitch[2] = w;
  return b;
}
Plane3 MakeRgb(int w, int h) {
  Plane3 b;
  b.buf.resize(size_t(w) * h * 3);
  b.p[0] = b.buf.data();
  b.pitch[0] = w * 3;
  return b;
}
void Fill(Plane3 &b) {
  // The fixed seed gives the same bytes on every run, which makes output digests comparable
  // between builds.
  std::mt19937 rng(1);
  for (MByte &v : b.buf) v = MByte(rng());
}

struct Job {
  std::string name;
  size_t dstBytes;
  // peer stays empty when libyuv is not built in, so test it before calling; ours is set for every
  // job.
  std::function<void()> ours, peer, peerC;
  const Plane3 *out = nullptr;  // where ours writes
  double goalC = 1.0;           // our time / the peer's portable C path
  double goal = 0;              // our time / the peer's default build (0: none)
};

struct Context {
  std::vector<Job> jobs;
  std::vector<MPPHandle> handles;
  // Pointers rather than values: the closures keep these addresses, and they must not move when
  // the vector grows.
  std::vector<Plane3 *> images;
  Plane3 *Keep(Plane3 p) {
    images.push_back(new Plane3(std::move(p)));
    return images.back();
  }
  ~Context() {
    for (MPPHandle h : handles) MPPDestroy(h);
    for (Plane3 *p : images) delete p;
  }
};

MPPHandle Make(Context &c, MUInt32 did, int dw, int dh, MUInt32 sid, int sw, int sh, MInt32 flags,
               MInt32 resample) {
  MImageInfo d{did, dw, dh, nullptr}, s{sid, sw, sh, nullptr};
  MPPParam p{};
  p.dwResampleMode = resample;
  p.dwFlags = flags;
  p.dwBlockMode = 256;
  MPPHandle h = nullptr;
  // A failed create ends the program, so no job can be listed with an unusable handle. The Context
  // takes ownership of the handle on the next line.
  if (MPPCreate(&d, &s, &p, &h) != 0) std::abort();
  c.handles.push_back(h);
  return h;
}

Context &Jobs() {
  static Context c;
  // Later calls get the finished list. It must not grow after this function returns, because
  // main's benchmark lambdas hold references to its elements.
  if (!c.jobs.empty()) return c;
  const int W = 1920, H = 1080;
  Plane3 *i420 = c.Keep(MakeI420(W, H));
  Fill(*i420);
  Plane3 *nv21 = c.Keep(MakeNV21(W, H));
  Fill(*nv21);
  Plane3 *bgr = c.Keep(MakeRgb(W, H));
  Fill(*bgr);
  // Outputs are shared by both sides of a job, and some by more than one job, so a buffer shows
  // only the last call that wrote it.
  Plane3 *outRgb = c.Keep(MakeRgb(W, H));
  Plane3 *outRgbSmall = c.Keep(MakeRgb(640, 360));
  Plane3 *outRgbHalf = c.Keep(MakeRgb(W / 2, H / 2));
  Plane3 *outI420 = c.Keep(MakeI420(W, H));
  // The sides are exchanged because a quarter turn makes 1920 x 1080 into 1080 x 1920.
  Plane3 *outI420Rot = c.Keep(MakeI420(H, W));
  Plane3 *tmpSmall = c.Keep(MakeI420(640, 360));
  (void)tmpSmall;

  {
    MPPHandle h = Make(c, QVCOLOR_RGB888, W, H, QVCOLOR_YUV420P, W, H, 0, 1);
    Job j{"I420->BGR24 1:1 1080p", size_t(W) * H * 3, nullptr, nullptr, nullptr};
    j.goal = 3.0;
    j.out = outRgb;
    j.ours = [=] { MPProcess(h, outRgb->p, nullptr, outRgb->pitch, i420->p, i420->pitch); };
#if QVUI_HAVE_LIBYUV
    j.peer = [=] {
      libyuv::I420ToRGB24(i420->p[0], W, i420->p[1], W / 2, i420->p[2], W / 2, outRgb->p[0], W * 3,
                          W, H);
    };
#endif
    c.jobs.push_back(j);
  }
  {
    MPPHandle h = Make(c, QVCOLOR_RGB888, 640, 360, QVCOLOR_YUV420P, W, H, 0, 2);
    Job j{"I420->BGR24 bilinear 1080p->360p", size_t(640) * 360 * 3, nullptr, nullptr, nullptr};
    j.out = outRgbSmall;
    j.ours = [=] {
      MPProcess(h, outRgbSmall->p, nullptr, outRgbSmall->pitch, i420->p, i420->pitch);
    };
#if QVUI_HAVE_LIBYUV
    // The peer needs two passes, a scale within I420 into tmpSmall and then the colour conversion,
    // while ours does both in one MPProcess call. The peer's time covers both passes.
    j.peer = [=] {
      libyuv::I420Scale(i420->p[0], W, i420->p[1], W / 2, i420->p[2], W / 2, W, H, tmpSmall->p[0],
                        640, tmpSmall->p[1], 320, tmpSmall->p[2], 320, 640, 360,
                        libyuv::kFilterBilinear);
      libyuv::I420ToRGB24(tmpSmall->p[0], 640, tmpSmall->p[1], 320, tmpSmall->p[2], 320,
                          outRgbSmall->p[0], 640 * 3, 640, 360);
    };
#endif
    c.jobs.push_back(j);
  }
  {
    MPPHandle h = Make(c, QVCOLOR_YUV420P, W, H, QVCOLOR_RGB888, W, H, 0, 1);
    // I420 takes 1.5 bytes per pixel: 2,073,600 luma plus 2 * 518,400 chroma is 3,110,400 bytes.
    Job j{"BGR24->I420 1:1 1080p", size_t(W) * H * 3 / 2, nullptr, nullptr, nullptr};
    j.goal = 3.0;
    j.out = outI420;
    j.ours = [=] { MPProcess(h, outI420->p, nullptr, outI420->pitch, bgr->p, bgr->pitch); };
#if QVUI_HAVE_LIBYUV
    j.peer = [=] {
      libyuv::RGB24ToI420(bgr->p[0], W * 3, outI420->p[0], W, outI420->p[1], W / 2, outI420->p[2],
                          W / 2, W, H);
    };
#endif
    c.jobs.push_back(j);
  }
  for (int rot : {90, 270}) {
    // The destination is given as H x W to match the turned image. The flag value is 3 for 90
    // degrees and 5 for 270, and it must agree with the libyuv rotation chosen from the same rot
    // below.
    MPPHandle h = Make(c, QVCOLOR_YUV420P, H, W, QVCOLOR_NV21, W, H, rot == 90 ? 3 : 5, 1);
    Job j{"NV21->I420 rotate " + std::to_string(rot) + " 1080p", size_t(W) * H * 3 / 2, nullptr,
          nullptr, nullptr};
    j.out = outI420Rot;
    j.ours = [=] { MPProcess(h, outI420Rot->p, nullptr, outI420Rot->pitch, nv21->p, nv21->pitch); };
#if QVUI_HAVE_LIBYUV
    j.peer = [=] {
      // NV21 is NV12 with the chroma bytes exchanged: give the U output as V and back.
      libyuv::NV12ToI420Rotate(nv21->p[0], W, nv21->p[2], W, outI420Rot->p[0], H, outI420Rot->p[2],
                               H / 2, outI420Rot->p[1], H / 2, W, H,
                               rot == 90 ? libyuv::kRotate90 : libyuv::kRotate270);
    };
#endif
    c.jobs.push_back(j);
  }
  // One value picks both our resampling mode and the peer's filter, so the two sides stay matched:
  // 2 is bilinear, 1 is nearest.
  for (MInt32 resample : {2, 1}) {
    MPPHandle h = Make(c, QVCOLOR_RGB888, W / 2, H / 2, QVCOLOR_RGB888, W, H, 0, resample);
    Job j{std::string("BGR24 halving ") + (resample == 2 ? "bilinear" : "nearest") + " 1080p",
          size_t(W / 2) * (H / 2) * 3, nullptr, nullptr, nullptr};
    j.out = outRgbHalf;
    j.ours = [=] { MPProcess(h, outRgbHalf->p, nullptr, outRgbHalf->pitch, bgr->p, bgr->pitch); };
#if QVUI_HAVE_LIBYUV
    j.peer = [=] {
      libyuv::RGBScale(bgr->p[0], W * 3, W, H, outRgbHalf->p[0], (W / 2) * 3, W / 2, H / 2,
                       resample == 2 ? libyuv::kFilterBilinear : libyuv::kFilterNone);
    };
#endif
    c.jobs.push_back(j);
  }
  return c;
}

std::vector<MByte> g_copySrc, g_copyDst;
void Memcpy(size_t n) {
  // The buffers only ever grow, so allocation happens on the first call of a larger size. TimeIt's
  // unmeasured first call absorbs that cost.
  if (g_copySrc.size() < n) {
    g_copySrc.assign(n, 1);
    g_copyDst.assign(n, 0);
  }
  std::memcpy(g_copyDst.data(), g_copySrc.data(), n);
  benchmark::DoNotOptimize(g_copyDst.data());
}

void SetCpu(bool portable) {
#if QVUI_HAVE_LIBYUV
  // A mask of 1 turns off the SIMD variants and leaves the C row functions; -1 allows whatever the
  // CPU supports.
  libyuv::MaskCpuFlags(portable ? 1 : -1);
#else
  (void)portable;
#endif
}

double TimeIt(const std::function<void()> &f) {
  f();  // warm up
  std::vector<double> t;
  for (int k = 0; k < 7; ++k) {
    const double a = BenchCpuMs();
    f();
    // BenchCpuMs counts milliseconds; the factor 1000 makes the samples microseconds.
    t.push_back((BenchCpuMs() - a) * 1000);
  }
  std::sort(t.begin(), t.end());
  // With seven sorted samples this is index 3, the middle one, so a few slow outliers do not shift
  // the result.
  return t[t.size() / 2];
}

// FNV-1a of a buffer (the output digests printed by --profile).
uint64_t Digest(const std::vector<MByte> &b) {
  uint64_t h = 1469598103934665603ull;
  for (MByte v : b) h = (h ^ v) * 1099511628211ull;
  return h;
}

}  // namespace

int main(int argc, char **argv) {
  Context &c = Jobs();
  // --profile=TEXT: one call of ours for each job whose name contains TEXT, its output digest
  // printed, and nothing else; for an instruction-count profiler and for comparing builds.
  for (int a = 1; a < argc; ++a) {
    const std::string flag = "--profile=";
    if (std::strncmp(argv[a], flag.c_str(), flag.size()) != 0) continue;
    // The rest of the argument is matched as a plain, case-sensitive substring: "rotate" selects
    // both rotation jobs. The first such flag decides, since the run ends after it.
    const std::string want = argv[a] + flag.size();
    for (const Job &j : c.jobs) {
      if (j.name.find(want) == std::string::npos) continue;
      j.ours();
      // The digest has to be taken before the next job runs, because that job may write the same
      // output buffer.
      std::printf("%-40s %016llx\n", j.name.c_str(),
                  static_cast<unsigned long long>(Digest(j.out->buf)));
    }
    return 0;
  }
  for (const Job &j : c.jobs) {
    benchmark::RegisterBenchmark(("qvui/" + j.name).c_str(), [&j](benchmark::State &s) {
      for (auto _ : s) j.ours();
      // Throughput counts destination bytes for every variant, which puts it on the same scale as
      // the memcpy run.
      s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(j.dstBytes));
    });
    if (j.peer) {
      benchmark::RegisterBenchmark(("libyuv/" + j.name).c_str(), [&j](benchmark::State &s) {
        SetCpu(false);
        for (auto _ : s) j.peer();
        s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(j.dstBytes));
      });
      benchmark::RegisterBenchmark(("libyuv-C/" + j.name).c_str(), [&j](benchmark::State &s) {
        SetCpu(true);
        for (auto _ : s) j.peer();
        // Restores the default build's code paths; otherwise whatever libyuv runs next would stay
        // on the C path.
        SetCpu(false);
        s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(j.dstBytes));
      });
    }
    benchmark::RegisterBenchmark(("memcpy/" + j.name).c_str(), [&j](benchmark::State &s) {
      for (auto _ : s) Memcpy(j.dstBytes);
      s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(j.dstBytes));
    });
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // Ratios from the same run (median of 7, process CPU time): time of ours divided by the peer's.
  std::printf("\n%-40s %10s %10s %10s %10s %9s %9s %9s\n", "job", "qvui us", "libyuv us",
              "libyuvC us", "memcpy us", "/libyuv", "/libyuvC", "/memcpy");
  // This pass covers every job, whatever benchmark filter was given on the command line.
  for (const Job &j : c.jobs) {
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
    // Without a peer the times stay 0 and the guards print a ratio of 0.00 instead of dividing by
    // zero. For example, 900 us against 300 us prints 3.00.
    std::printf("%-40s %10.0f %10.0f %10.0f %10.0f %9.2f %9.2f %9.2f\n", j.name.c_str(), ours, peer,
                peerC, mc, peer > 0 ? ours / peer : 0.0, peerC > 0 ? ours / peerC : 0.0, ours / mc);
    if (j.peer) {
      // The times are in microseconds here and are divided by 1000 to pass milliseconds.
      BenchSummary(j.name.c_str(), ours / 1000, "libyuv C", peerC / 1000, j.goalC);
      BenchSummary(j.name.c_str(), ours / 1000, "libyuv", peer / 1000, j.goal);
    }
  }
  return 0;
}
