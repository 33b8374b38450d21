// The instance's frame step against the engine's own: a library bound on a headless pbuffer
// through QVUI_InitDisplayParam (display 320 x 240 on a 160 x 120 window), 10 or 100 objects of
// the library's package moving every frame, stepped through QVUI_DoStep (the task runner with
// the message, panel, compound-animation and paint tasks) and through the engine's DoStep of the
// same scene; and the idle step (nothing changed) against the engine's unchanged step.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench_pairs.h"
#include "engine/qvae_prop.h"
#include "engine_package.h"
#include "host/gl/qvgl_window_host.h"
#include "image_resource_writer.h"
#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"
#include "qvui/qvui.h"
#include "string_file_writer.h"
#include "ui_library_dir.h"
#include "xul_writer.h"

namespace {

constexpr int kMaxObjects = 100;
const QVUI_UID kUID = {{7, 7, 7, 7}};

struct Stage {
  qvtest::UIFolder folder;
  QVGL_HostWindow *win = nullptr;
  MHandle cm = nullptr, app = nullptr, engine = nullptr;
  const QVAE_Interface *vt = nullptr;
  std::vector<QVAE_Object> objects;
  MFloat step = 1.0f;
  bool ok = false;

  Stage() {
    if (!Library()) return;
    win = QVGLW_CreateHostWindow(160, 120, QVCOLOR_ARGB8888);
    if (!win || QVCM_Create(nullptr, &cm) != 0) return;
    QVUI_AppInitParam ip = {};
    if (QVUI_Create(cm, &app, &ip) != 0) return;
    if (QVUI_RegisterUIFolder(app, folder.Path().c_str()) != 0) return;
    const MRECT view = {0, 0, 160, 120};
    if (QVUI_InitDisplayParam(app, &kUID, 2, win, MNull, &view) != 0) return;
    engine = QVUI_GetAnimationEngine(app);
    vt = *(const QVAE_Interface **)engine;
    // No frame pacing: neither side sleeps.
    MInt32 pacing[2] = {0, 0};
    vt->SetProp(engine, QVAE_PROP_FRAME_PACING, pacing, sizeof(pacing));
    const MInt32 bin = QVUI_GetModelID(app, &kUID);
    for (int i = 0; i < kMaxObjects; i++) {
      QVAE_Object o = nullptr;
      if (vt->CreateObject(engine, bin, 1, 10 + i, &o) != 0) return;
      objects.push_back(o);
    }
    ok = true;
  }
  ~Stage() {
    for (QVAE_Object o : objects) vt->DestroyObject(engine, o);
    if (app) QVUI_Destroy(app);
    if (cm) QVCM_Destroy(cm);
    if (win) QVGLW_DestroyHostWindow(win);
  }
  // The library: a 320 x 240 display, no images or strings of note, a package of quads.
  bool Library() {
    qvtest::xul::Library lib;
    std::array<uint32_t, 14> surface{};
    surface[0] = 0xFFF0005u;
    surface[5] = 320;
    surface[6] = 240;
    surface[11] = 1;
    lib.surfaces = {surface};
    if (!folder.Write(kUID, "xul.xbl", qvtest::xul::Build(qvtest::xul::LibraryFile(lib))))
      return false;
    qvtest::ImageEntry image;
    image.id = 1;
    image.kind = 2;
    image.data = qvtest::RawData(QVCOLOR_ARGB8888, 1, 1, 4, {0, 0, 0, 255});
    if (!folder.Write(kUID, "res.dat", qvtest::WriteImageResourceFile({image}).bytes)) return false;
    if (!folder.Write(kUID, "text_en.dat", qvtest::WriteStringFile({{1, u"x"}}).bytes))
      return false;
    static MAnimCamera cam = {};
    cam.lCameraID = 1;
    cam.fFieldOfView = 1.0f;
    cam.fFar = 5000;
    cam.fNear = 1;
    cam.transform = S3DMOTIONDATA{1, 1000, 1, 90, 0, 0, 0, 0, 1000};
    static float pos[12] = {-10, -10, 0, 10, -10, 0, 10, 10, 0, -10, 10, 0};
    static MUInt16 idx[6] = {0, 1, 2, 0, 2, 3};
    static MAnimMesh mesh = {};
    mesh.lVertexCount = 4;
    mesh.lTriangleCount = 2;
    mesh.indices = {0x1403, 1, 2, {idx}};
    mesh.positions = {0x1406, 3, 12, {pos}};
    static MAnimMaterial mat = {};
    mat.lMaterialID = 1;
    mat.fOpacity = 1.0f;
    static std::vector<MAnimObject> objs(kMaxObjects);
    for (int i = 0; i < kMaxObjects; i++) {
      objs[i] = MAnimObject{};
      objs[i].lObjectID = 10 + i;
      objs[i].transform = S3DMOTIONDATA{
          1, 1, 1, 0, 0, 0, (MFloat)(i % 10) * 20 - 90, (MFloat)(i / 10) * 15 - 70, 0};
      objs[i].lDesignWidth = 320;
      objs[i].lDesignHeight = 240;
    }
    MAnim3DModel model = {};
    model.lHead = 1500;
    model.lCameraCount = 1;
    model.pCameras = &cam;
    model.lMeshCount = 1;
    model.pMeshes = &mesh;
    model.lObjectCount = kMaxObjects;
    model.pObjects = objs.data();
    model.lMaterialCount = 1;
    model.pMaterials = &mat;
    const std::vector<MByte> pkg = qvtest::WritePackage(&model, 1);
    return !pkg.empty() && folder.Write(kUID, "model.bin", qvtest::Bytes(pkg.begin(), pkg.end()));
  }
  // Moves the first n objects by a pixel, back and forth: the frame's animation.
  void Move(int n) {
    step = -step;
    const MFloat d[2] = {step, 0};
    for (int i = 0; i < n; i++)
      vt->SetObjectProp(engine, objects[(size_t)i], 0x102B, (MVoid *)d, 8);
  }
  void Show(int n) {
    for (int i = 0; i < kMaxObjects; i++) {
      MInt32 v = i < n ? 1 : 0;
      vt->SetObjectProp(engine, objects[(size_t)i], 0x1009, &v, 4);
    }
  }
  void Ours(int n) {
    Move(n);
    QVUI_DoStep(app);
  }
  void Engine(int n) {
    Move(n);
    vt->DoStep(engine);
  }
  void OursIdle() { QVUI_DoStep(app); }
  void EngineIdle() { vt->DoStep(engine); }
};

Stage &S() {
  static Stage s;
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  if (!S().ok) {
    std::printf("ui_step_bench: no GL engine on this machine\n");
    return 0;
  }
  // --idle-profile=N: N idle steps of ours, then N unchanged steps of the engine's, and nothing
  // else; for an instruction-count profiler, which shows both sides' cost per step.
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    const std::string flag = "--idle-profile=";
    if (arg.compare(0, flag.size(), flag) != 0) continue;
    const int n = std::max(1, std::atoi(arg.c_str() + flag.size()));
    S().OursIdle();
    for (int k = 0; k < n; k++) S().OursIdle();
    for (int k = 0; k < n; k++) S().EngineIdle();
    std::printf("ui_step_bench: %d idle steps of each side\n", n);
    return 0;
  }
  for (int n : {10, 100}) {
    benchmark::RegisterBenchmark(("qvui/QVUI_DoStep " + std::to_string(n) + " moving").c_str(),
                                 [n](benchmark::State &s) {
                                   S().Show(n);
                                   for (auto _ : s) S().Ours(n);
                                 });
    benchmark::RegisterBenchmark(("engine/DoStep " + std::to_string(n) + " moving").c_str(),
                                 [n](benchmark::State &s) {
                                   S().Show(n);
                                   for (auto _ : s) S().Engine(n);
                                 });
  }
  benchmark::RegisterBenchmark("qvui/QVUI_DoStep idle", [](benchmark::State &s) {
    for (auto _ : s) S().OursIdle();
  });
  benchmark::RegisterBenchmark("engine/DoStep unchanged", [](benchmark::State &s) {
    for (auto _ : s) S().EngineIdle();
  });
  BenchRunRegistered(argc, argv);
  // Medians of 21 alternating runs of 20 steps each (idle: 20000), CPU time per step.
  const BenchPairTable table = {30, 30, "job (CPU time per step)", 1, 2};
  BenchPairHeading(table);
  for (int n : {10, 100}) {
    S().Show(n);
    double ours, peer;
    BenchTimePair(
        {BenchCpuUs, 20, 21, 20}, [n] { S().Ours(n); }, [n] { S().Engine(n); }, &ours, &peer);
    const std::string job = "QVUI_DoStep, " + std::to_string(n) + " moving";
    BenchPairRow(table, job.c_str(), "engine DoStep", ours, peer, 1.1);
  }
  double ours, peer;
  S().OursIdle();
  BenchTimePair(
      {BenchCpuUs, 20000, 21, 20000}, [] { S().OursIdle(); }, [] { S().EngineIdle(); }, &ours,
      &peer);
  BenchPairRow({30, 30, "", 3, 2}, "QVUI_DoStep, idle", "engine DoStep, unchanged", ours, peer,
               1.1);
  return 0;
}
