// The texture manager with the real engine on a headless pbuffer: 200 images of 64 x 64 (32- and
// 24-bit) loaded in modes 0 and 2 against direct LoadTexture + UpdateTexture of the same bitmaps,
// and a cache hit among 100 and 1000 images against one direct upload.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_gl_engine.h"
#include "bench_pairs.h"
#include "host/gl/qvgl_window_host.h"
#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"
#include "qvui/qvui.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/uiapp.h"

namespace {

// Compares loading textures through the manager with uploading the same bitmaps straight to the
// engine. A single Stage owns the window, engine, app and source images, and both sides draw on
// it. Jobs() preloads two managers for the cache-hit cases, so main must confirm that the Stage
// came up before asking for the jobs.
constexpr MInt32 kSide = 64;
constexpr int kImages = 200;

struct Image {
  std::vector<MByte> buf;
  MBITMAP bmp{};
  Image(MUInt32 id, MInt32 bpp, uint32_t seed) {
    buf.resize((size_t)kSide * kSide * bpp);
    std::mt19937 rng(seed);
    for (MByte &b : buf) b = (MByte)rng();
    bmp.colorId = id;
    bmp.width = kSide;
    bmp.height = kSide;
    bmp.pitch[0] = kSide * bpp;
    // Points into buf's heap block, which survives the move when the images vector reallocates; a
    // copied Image would point at the original's pixels.
    bmp.plane[0] = buf.data();
  }
};

// An instance whose display is a real engine on a pbuffer.
struct Stage {
  MHandle cm = nullptr, app = nullptr, engine = nullptr;
  const QVAE_Interface *vt = nullptr;
  QVGL_HostWindow *win = nullptr;
  std::vector<Image> images;
  bool ok = false;
  // Any failed step returns with ok still false, and the destructor then releases only what was
  // created.
  Stage() {
    win = QVGLW_CreateHostWindow(64, 64, QVCOLOR_ARGB8888);
    if (!win || QVCM_Create(nullptr, &cm) != 0) return;
    QVUI_AppInitParam ip = {};
    if (QVUI_Create(cm, &app, &ip) != 0) return;
    if (!BenchStartGlEngine(cm, win, &engine, &vt)) return;
    UIAPP_TestDisplay d = {};
    d.engine = engine;
    d.displayType = 2;
    if (UIAPP_TestSetDisplay(app, &d) != 0) return;
    for (int i = 0; i < kImages; i++)
      images.emplace_back(i % 2 ? QVCOLOR_RGB888 : QVCOLOR_ARGB8888, i % 2 ? 3 : 4, i + 1);
    ok = true;
  }
  ~Stage() {
    // Teardown runs in reverse: the app goes first because its display uses the engine, and the
    // window goes last because the engine was started on it.
    if (app) QVUI_Destroy(app);
    if (engine) vt->Destroy(engine);
    if (cm) QVCM_Destroy(cm);
    if (win) QVGLW_DestroyHostWindow(win);
  }
  DMTextureMgr *Manager(MInt32 mode) {
    DMTextureMgr *tm = nullptr;
    const DMTM_CreateParam p = {app, mode, 0x7FFFFFFF};
    DMTM_Create(&p, &tm);
    return tm;
  }
  static const DMTB_ImgLabel *Label(intptr_t id) {
    static DMTB_ImgLabel ring[8];
    static int next = 0;
    // Eight slots in turn: a returned label stays intact through the next seven calls and is
    // overwritten by the eighth.
    DMTB_ImgLabel &l = ring[next++ % 8];
    memset(&l, 0, sizeof(l));
    l.lKind = DMTB_KIND_GENERATED;
    l.lUserID = id;
    return &l;
  }
  // Loads the images through the manager and lets it delete them again.
  void Managed(MInt32 mode, int count) {
    // A new manager per call starts without entries from the previous run, so repeated runs
    // measure loads rather than hits.
    DMTextureMgr *tm = Manager(mode);
    DMTB_ImgInfo info;
    for (int i = 0; i < count; i++)
      DMTM_LoadTexture(tm, Label(i + 1), &images[i % kImages].bmp, &info);
    DMTM_Destroy(tm);
  }
  // The same uploads straight into the engine.
  void Direct(int count) {
    std::vector<QVAE_TextureKey> keys((size_t)count);
    for (int i = 0; i < count; i++) {
      MBITMAP *b = &images[i % kImages].bmp;
      vt->LoadTexture(engine, b, &keys[i], nullptr);
      vt->UpdateTexture(engine, keys[i], 0, 0, b);
    }
    // Frees the textures inside the timed work, matching the manager's destruction on the other
    // side.
    for (QVAE_TextureKey k : keys) vt->DeleteTexture(engine, k);
  }
};

Stage &S() {
  static Stage s;
  return s;
}

std::vector<BenchPairJob> &Jobs() {
  static std::vector<BenchPairJob> jobs;
  static DMTextureMgr *hit100 = nullptr, *hit1000 = nullptr;
  if (!jobs.empty()) return jobs;
  jobs.push_back({"200 images, mode 0", "LoadTexture+UpdateTexture", 0,
                  [] { S().Managed(DMTM_MODE_SHARED, kImages); }, [] { S().Direct(kImages); }});
  jobs.push_back({"200 images, mode 2", "LoadTexture+UpdateTexture", 1.2,
                  [] { S().Managed(DMTM_MODE_EXACT, kImages); }, [] { S().Direct(kImages); }});
  // Hits on the image loaded last, the longest search.
  for (int n : {100, 1000}) {
    DMTextureMgr *&tm = n == 100 ? hit100 : hit1000;
    tm = S().Manager(DMTM_MODE_EXACT);
    DMTB_ImgInfo info;
    // Above 200 the bitmaps repeat but the labels do not: i = 200 loads bitmap 0 again under id
    // 201.
    for (int i = 0; i < n; i++)
      DMTM_LoadTexture(tm, Stage::Label(i + 1), &S().images[i % kImages].bmp, &info);
    jobs.push_back({"hit among " + std::to_string(n), "one direct upload", 0,
                    [tm, n] {
                      DMTB_ImgInfo out;
                      // No bitmap is passed, so the label must already be loaded; the loop above
                      // did that for id n.
                      DMTM_LoadTexture(tm, Stage::Label(n), nullptr, &out);
                      benchmark::DoNotOptimize(out.key);
                    },
                    [] { S().Direct(1); }});
  }
  return jobs;
}

}  // namespace

int main(int argc, char **argv) {
  if (!S().ok) {
    std::printf("texmgr_bench: no GL engine on this machine\n");
    // A machine without a usable engine skips the benchmark and still exits with success.
    return 0;
  }
  BenchRegisterPairs(Jobs());
  BenchRunRegistered(argc, argv);
  BenchPairReport(Jobs(), {22, 26, "job", 2, 3}, {BenchWallUs, 1, 21, 1});
  return 0;
}
