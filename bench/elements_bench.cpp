// Elements with the real engine on a headless pbuffer: 100 elements (50 colour, 50 text, 64 x 32)
// drawn, loaded through the texture manager and bound to their objects, against a hand-written
// fill (or text coverage and composition) + LoadTexture + ObjectBindTexture of the same bitmaps.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "bench_gl_engine.h"
#include "bench_pairs.h"
#include "engine_package.h"
#include "host/gl/qvgl_window_host.h"
#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"
#include "qvui/qvstream.h"
#include "qvui/qvui.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/uiapp.h"
#include "ui/core/uielement.h"
#include "ui/core/uielement_testutil.h"

namespace {

// Even indexes are colour elements and odd ones are text, so an even count gives equal halves.
constexpr int kElements = 100;
constexpr MInt32 kW = 64, kH = 32;

// The fixture holds a window, an engine, one object per element and the elements themselves.
// Entries of elements, objects and items with the same index belong together, and ByHand depends
// on that.
struct Stage {
  MHandle cm = nullptr, app = nullptr, engine = nullptr;
  const QVAE_Interface *vt = nullptr;
  QVGL_HostWindow *win = nullptr;
  MStream stream = nullptr;
  std::vector<MByte> pkg;
  DMTextureMgr *tm = nullptr;
  uieltest::Widget owner;
  std::vector<MHandle> elements;
  std::vector<QVAE_Object> objects;
  std::vector<std::vector<UIEA_TextureItem>> items;
  bool ok = false;

  Stage() {
    // The window is made first because the GL engine is started on it.
    win = QVGLW_CreateHostWindow(64, 64, QVCOLOR_ARGB8888);
    if (!win || QVCM_Create(nullptr, &cm) != 0) return;
    QVUI_AppInitParam ip = {};
    // The elements draw text with the same routine that ByHand calls, so the text drawing itself
    // costs the same on both sides.
    ip.fnDrawText = uieltest::BlockText;
    if (QVUI_Create(cm, &app, &ip) != 0) return;
    if (!BenchStartGlEngine(cm, win, &engine, &vt)) return;
    // Loads the package and sets res, which CreateObject needs in the loop below.
    if (!Package()) return;
    UIAPP_TestDisplay d = {};
    d.engine = engine;
    d.displayType = 2;
    if (UIAPP_TestSetDisplay(app, &d) != 0) return;
    const DMTM_CreateParam tp = {app, DMTM_MODE_EXACT, 0x7FFFFFFF};
    if (DMTM_Create(&tp, &tm) != 0) return;
    ((UIAPP_Context *)app)->textureMgr = tm;
    uieltest::InstallFakeWidget();
    owner.engine = engine;
    for (int i = 0; i < kElements; i++) {
      // A text item is stored for the colour elements too, although they pass null for it. That
      // keeps items[i] in step with element i.
      items.push_back({uieltest::TextItem("label 12", 0xFFFFFF, 0, 16)});
      const std::vector<UIElementTexture> tex = {
          uieltest::Texture(1, 0x203040 + (MDWord)i, kW, kH, i % 2 ? &items.back() : nullptr)};
      UIElementInitParam ep = uieltest::Description(app, &owner, (MDWord)(i + 1), tex);
      MHandle el = nullptr;
      if (UIET_Create(cm, &ep, &el) != 0) return;
      QVAE_Object o = nullptr;
      // Object ids start at 10, matching the ones Package writes. The element's own id is i + 1,
      // and the owner finds the object under that id.
      if (vt->CreateObject(engine, res, 1, 10 + i, &o) != 0) return;
      owner.objects[(MDWord)(i + 1)] = o;
      UIET_SetQVAEObject(el, o);
      // Selects the texture with id 1, the only one described above, so each element starts out
      // with its texture set before anything is timed.
      if (UIET_SetTexture(el, 1) != 0) return;
      elements.push_back(el);
      objects.push_back(o);
    }
    ok = true;
  }
  ~Stage() {
    // Elements go before the app and the engine they use. The first field of an element is its
    // method table, hence the cast. The stream is closed after the engine that attached it, and
    // each handle is tested because the constructor may have stopped early.
    for (MHandle el : elements) (*(const UIViewObjInterface **)el)->Destroy(el);
    if (app) QVUI_Destroy(app);
    if (engine) vt->Destroy(engine);
    if (stream) MStreamClose(stream);
    if (cm) QVCM_Destroy(cm);
    if (win) QVGLW_DestroyHostWindow(win);
  }
  MInt32 res = 0;
  // A package of kElements quads to make the objects from.
  bool Package() {
    static MAnimCamera cam = {};
    cam.lCameraID = 1;
    cam.fFieldOfView = 1.0f;
    cam.fFar = 5000;
    cam.fNear = 1;
    cam.transform = S3DMOTIONDATA{1, 1000, 1, 90, 0, 0, 0, 0, 1000};
    // A square of 40 x 40 units centred on the origin, with the whole texture mapped onto it. The
    // six indexes split it into two triangles along one diagonal.
    static float pos[12] = {-20, -20, 0, 20, -20, 0, 20, 20, 0, -20, 20, 0};
    static float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    static MUInt16 idx[6] = {0, 1, 2, 0, 2, 3};
    // Two components per vertex, 8 bytes apart; the positions below have three components, 12
    // bytes apart.
    static MAnimDataDesc tex = {0x1406, 2, 8, {uv}};
    static MAnimMesh mesh = {};
    mesh.lVertexCount = 4;
    mesh.lTriangleCount = 2;
    mesh.indices = {0x1403, 1, 2, {idx}};
    mesh.positions = {0x1406, 3, 12, {pos}};
    mesh.lTexCoordSetCount = 1;
    mesh.pTexCoords = &tex;
    static MAnimMaterial mat = {};
    mat.lMaterialID = 1;
    mat.fOpacity = 1.0f;
    static std::vector<MAnimObject> objs(kElements);
    for (int i = 0; i < kElements; i++) {
      objs[i] = MAnimObject{};
      // Gives the ids 10 to 109, one per element. All the objects come from a model with a single
      // mesh and a single material.
      objs[i].lObjectID = 10 + i;
      objs[i].transform = S3DMOTIONDATA{1, 1, 1, 0, 0, 0, 0, 0, 0};
      objs[i].lDesignWidth = 64;
      objs[i].lDesignHeight = 64;
    }
    MAnim3DModel model = {};
    model.lHead = 1500;
    model.lCameraCount = 1;
    model.pCameras = &cam;
    model.lMeshCount = 1;
    model.pMeshes = &mesh;
    model.lObjectCount = kElements;
    model.pObjects = objs.data();
    model.lMaterialCount = 1;
    model.pMaterials = &mat;
    pkg = qvtest::WritePackage(&model, 1);
    if (pkg.empty()) return false;
    // The stream is opened on the memory of pkg, so pkg has to stay unchanged while the stream is
    // open. As a member it outlives the close in the destructor.
    stream = MStreamOpenFromMemoryBlock(pkg.data(), (MInt32)pkg.size());
    return vt->AttachRes(engine, stream, &res) == 0;
  }
  // Ours: each element lets go of its texture, then draws, loads and binds it again.
  void Elements() {
    // Unloading comes first so that the load has real work to do. Each pass ends with the textures
    // loaded again, as it began, so passes can be repeated.
    for (MHandle el : elements) {
      UIET_UnloadTexture(el);
      UIET_LoadTexture(el);
    }
  }
  // The peer: the same bitmaps filled by hand, uploaded and bound, and let go again.
  void ByHand() {
    // One pixel buffer of 8192 bytes and one cover of 2048 are reused for all 100 bitmaps, so
    // allocation is not part of the peer's cost after the first call.
    static std::vector<MByte> px((size_t)kW * kH * 4), cover((size_t)kW * kH);
    MBITMAP bmp = {QVCOLOR_ARGB8888, kW, kH, {kW * 4, 0, 0}, {px.data(), nullptr, nullptr}};
    MBITMAP cov = {QVCOLOR_GRAY8, kW, kH, {kW, 0, 0}, {cover.data(), nullptr, nullptr}};
    for (int i = 0; i < kElements; i++) {
      // The same colour as in the constructor: for i = 2 it is 0x203042, stored as bytes 0x20,
      // 0x30, 0x42 and an opaque alpha.
      const MDWord c = 0x203040 + (MDWord)i;
      if (i % 2) {
        QVUI_FontInfo font = items[(size_t)i].front().u.text.font;
        MRECT r = {0, 0, kW, kH};
        uieltest::BlockText(nullptr, "label 12", &font, &r, &cov);
        for (size_t k = 0; k < cover.size(); k++) {
          MByte *p = &px[k * 4];
          p[0] = p[1] = p[2] = 0xFF;
          // Cover 0 means full ink, so it becomes alpha 255 over the white that the text item asks
          // for; cover 255 becomes fully transparent.
          p[3] = (MByte)(255 - cover[k]);
        }
      } else {
        for (size_t k = 0; k < cover.size(); k++) {
          MByte *p = &px[k * 4];
          p[0] = (MByte)(c >> 16), p[1] = (MByte)(c >> 8), p[2] = (MByte)c, p[3] = 255;
        }
      }
      QVAE_TextureKey key = 0;
      vt->LoadTexture(engine, &bmp, &key, nullptr);
      vt->ObjectBindTexture(engine, objects[(size_t)i], key, nullptr, 0);
      // Unbound before it is deleted, so the object does not keep a key that no longer exists. It
      // also leaves nothing behind for the next pass.
      vt->ObjectUnbindTexture(engine, objects[(size_t)i], 0);
      vt->DeleteTexture(engine, key);
    }
  }
};

Stage &S() {
  static Stage s;
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  if (!S().ok) {
    std::printf("elements_bench: no GL engine on this machine\n");
    // Returns 0 so that a machine without a usable GL engine counts as skipped, not as failed.
    return 0;
  }
  benchmark::RegisterBenchmark("qvui/100 elements draw+load+bind", [](benchmark::State &s) {
    for (auto _ : s) S().Elements();
  });
  benchmark::RegisterBenchmark("by hand/100 fill+LoadTexture+bind", [](benchmark::State &s) {
    for (auto _ : s) S().ByHand();
  });
  BenchRunRegistered(argc, argv);
  double ours, peer;
  // One step already handles 100 elements, so each of the 21 runs takes a single step.
  BenchTimePair(
      {BenchCpuUs, 1, 21, 1}, [] { S().Elements(); }, [] { S().ByHand(); }, &ours, &peer);
  const BenchPairTable table = {34, 34, "job (CPU time, medians of 21)", 1, 2};
  BenchPairHeading(table);
  BenchPairRow(table, "100 elements draw+load+bind", "fill+LoadTexture+ObjectBindTexture", ours,
               peer, 1.3);
  return 0;
}
