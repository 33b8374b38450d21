// The image generators' frame loops at 800 x 480 against memcpy of one output frame (the
// memory-bandwidth limit): page turn in 32 and 24 bits, flat (angle 0) and folded (30 degrees,
// position 0.5), and the cube at 45 degrees with its 32-bit writer and both 24-bit writers.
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

#include "qvui/qvanimgen.h"
#include "qvui/qvbitmap.h"
#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"

namespace {

// Times how fast the image generators draw one frame and sets that against copying the same number
// of bytes. Jobs() builds one shared Context on first use: source pictures, a configured Generator
// per case and a job list whose closures call Generator::Frame. main measures the jobs and a
// memcpy of the same size twice, first as Google Benchmark entries, then through TimeIt for the
// closing table. Jobs hold raw Generator pointers, so the Context has to outlive the runs.
constexpr int kW = 800, kH = 480;

// Pixels plus the MBITMAP that describes them, rows packed without padding: 801 pixels at 3 bytes
// give a pitch of 2403. bm.plane[0] points into bytes, so a copied Bitmap would still describe the
// original's pixels.
struct Bitmap {
  std::vector<MByte> bytes;
  MBITMAP bm{};
  Bitmap(MUInt32 colorId, int w, int h, int bpp, uint32_t seed) : bytes(size_t(w) * h * bpp) {
    std::mt19937 rng(seed);
    for (MByte &b : bytes) b = MByte(rng());
    bm.colorId = colorId;
    bm.width = w;
    bm.height = h;
    bm.pitch[0] = w * bpp;
    bm.plane[0] = bytes.data();
  }
};

struct Job {
  std::string name;
  size_t frameBytes;
  std::function<void()> run;
};

// Owns one generator component and the bitmap it draws into. The component is handed the address
// of out_.bm, so a Generator must stay where it was built; Context keeps them behind unique_ptr.
class Generator {
 public:
  Generator(MHandle cm, MDWord cls, MUInt32 outFormat, int bpp)
      : out_(outFormat, kW + 1, kH + 1, bpp, 1) {
    ANIMGEN_CreateComponent(cm, cls, &gen_);
    t_ = *static_cast<AnimGenerator *const *>(gen_);
    t_->Init(gen_, nullptr);
    t_->SetProp(gen_, ANIMGEN_IMGPROP_OUTPUT, &out_.bm, sizeof(MBITMAP));
  }
  ~Generator() { t_->Destroy(gen_); }
  void Add(int id, Bitmap *src, MInt32 value) {
    // The handle is only a made-up key, 0x101 for id 1, that ties the value set below to the
    // picture added under it.
    MHandle h = reinterpret_cast<MHandle>(uintptr_t(0x100 + id));
    t_->AddImage(gen_, h, &src->bm, nullptr);
    t_->SetPropEx(gen_, h, ANIMGEN_IMGPROP_IMAGE_VALUE, &value, 4);
  }
  void Set(MDWord id, const void *v, MDWord size) {
    t_->SetProp(gen_, id, const_cast<void *>(v), size);
  }
  void Frame() {
    MBITMAP *bm = nullptr;
    // The time stays at 0, like the frame number in the keys set by Jobs(), so repeated calls ask
    // for the same pose. An error aborts instead of being timed.
    if (t_->GetNewImage(gen_, 0.0f, &bm) != 0) std::abort();
    benchmark::DoNotOptimize(out_.bytes.data());
  }
  // Counts the spare column and row too: 801 x 481 x 4 = 1,541,124 bytes in 32 bits, 1,155,843 in
  // 24. The memcpy side copies this many.
  size_t FrameBytes() const { return out_.bytes.size(); }

 private:
  Bitmap out_;
  MHandle gen_ = nullptr;
  const AnimGenerator *t_ = nullptr;
};

struct Context {
  MHandle cm = nullptr;
  std::vector<std::unique_ptr<Bitmap>> pictures;
  std::vector<std::unique_ptr<Generator>> gens;
  std::vector<Job> jobs;
  ~Context() {
    // Generators were created from cm, so they are destroyed while it still exists; the pictures,
    // being members, go after this body.
    gens.clear();
    QVCM_Destroy(cm);
  }
};

Context &Jobs() {
  static Context c;
  if (!c.jobs.empty()) return c;
  QVCM_Create(nullptr, &c.cm);
  // Outputs are 801 x 481: the default target leaves the last column and row alone, so the
  // page and the faces are 800 x 480. The pictures have the output's size.
  c.pictures.emplace_back(new Bitmap(QVCOLOR_RGB888, kW + 1, kH + 1, 3, 3));
  c.pictures.emplace_back(new Bitmap(QVCOLOR_RGB888, kW + 1, kH + 1, 3, 4));
  struct Turn {
    const char *name;
    MUInt32 format;
    int bpp;
    MInt32 angle;
    float position;
  } turns[] = {{"page turn 32-bit angle 0", QVCOLOR_ARGB8888, 4, 0, 0.5f},
               {"page turn 32-bit 30 deg pos 0.5", QVCOLOR_ARGB8888, 4, 30, 0.5f},
               {"page turn 24-bit angle 0", QVCOLOR_RGB888, 3, 0, 0.5f},
               {"page turn 24-bit 30 deg pos 0.5", QVCOLOR_RGB888, 3, 30, 0.5f}};
  for (const Turn &t : turns) {
    c.gens.emplace_back(new Generator(c.cm, ANIMGEN_CLASS_IMAGE_TURNPAGE, t.format, t.bpp));
    Generator *g = c.gens.back().get();
    g->Add(1, c.pictures[0].get(), 0);
    uint8_t key[12];
    const MDWord frame = 0;
    // The key is packed by hand: frame number at byte 0, angle at 4, position at 8.
    memcpy(key, &frame, 4);
    memcpy(key + 4, &t.angle, 4);
    memcpy(key + 8, &t.position, 4);
    g->Set(ANIMGEN_IMGPROP_TURNPAGE_KEY, key, 12);
    // The closure copies the plain pointer, which stays valid while gens grows, since only the
    // unique_ptrs move.
    c.jobs.push_back(Job{t.name, g->FrameBytes(), [g] { g->Frame(); }});
  }
  struct Cube {
    const char *name;
    MUInt32 format;
    int bpp;
    MInt32 smoothing;
  } cubes[] = {{"cube 32-bit 45 deg", QVCOLOR_ARGB8888, 4, 0},
               {"cube 24-bit nearest 45 deg", QVCOLOR_RGB888, 3, 0},
               {"cube 24-bit smoothing 45 deg", QVCOLOR_RGB888, 3, 1}};
  for (const Cube &k : cubes) {
    c.gens.emplace_back(new Generator(c.cm, ANIMGEN_CLASS_IMAGE_CUBE, k.format, k.bpp));
    Generator *g = c.gens.back().get();
    g->Add(1, c.pictures[0].get(), 0);
    g->Add(2, c.pictures[1].get(), 1);
    g->Set(ANIMGEN_IMGPROP_CLASS_SETTING, &k.smoothing, 4);
    uint8_t key[8];
    const MDWord frame = 0;
    const MInt32 angle = 45;
    memcpy(key, &frame, 4);
    memcpy(key + 4, &angle, 4);
    g->Set(ANIMGEN_IMGPROP_CUBE_KEY, key, 8);
    c.jobs.push_back(Job{k.name, g->FrameBytes(), [g] { g->Frame(); }});
  }
  return c;
}

std::vector<MByte> g_copySrc, g_copyDst;
void Memcpy(size_t n) {
  // The buffers only grow, and assign() touches their pages before the copy; a smaller n copies
  // just the front part.
  if (g_copySrc.size() < n) {
    g_copySrc.assign(n, 1);
    g_copyDst.assign(n, 0);
  }
  std::memcpy(g_copyDst.data(), g_copySrc.data(), n);
  benchmark::DoNotOptimize(g_copyDst.data());
}

double TimeIt(const std::function<void()> &f) {
  f();  // warm up
  std::vector<double> t;
  for (int k = 0; k < 15; ++k) {
    const auto a = std::chrono::steady_clock::now();
    f();
    const auto b = std::chrono::steady_clock::now();
    t.push_back(std::chrono::duration<double, std::micro>(b - a).count());
  }
  std::sort(t.begin(), t.end());
  // With 15 sorted samples this is t[7], the median, so a few disturbed runs do not shift the
  // result.
  return t[t.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  Context &c = Jobs();
  for (const Job &j : c.jobs) {
    // Holding a reference to j works because the job list is static and no longer grows here.
    benchmark::RegisterBenchmark(("qvui/" + j.name).c_str(), [&j](benchmark::State &s) {
      for (auto _ : s) j.run();
      s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(j.frameBytes));
    });
    benchmark::RegisterBenchmark(("memcpy/" + j.name).c_str(), [&j](benchmark::State &s) {
      for (auto _ : s) Memcpy(j.frameBytes);
      s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(j.frameBytes));
    });
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // Frames per second and the ratio to memcpy of one frame, from the same run (median of 15).
  std::printf("\n%-34s %10s %10s %10s %9s %s\n", "job (800x480)", "us/frame", "frames/s",
              "memcpy us", "/memcpy", "goal");
  for (const Job &j : c.jobs) {
    const double ours = TimeIt(j.run);
    const size_t n = j.frameBytes;
    const double mc = TimeIt([n] { Memcpy(n); });
    const bool goal = j.name == "page turn 24-bit angle 0";
    std::printf("%-34s %10.1f %10.0f %10.1f %9.2f %s\n", j.name.c_str(), ours, 1e6 / ours, mc,
                ours / mc, goal ? (ours / mc <= 1.5 ? "<= 1.5 met" : "<= 1.5 MISSED") : "");
  }
  return 0;
}
