// The animation agent and the compound-animation task with the real engine on a headless pbuffer:
// the compound task's frames over 50 compounds of 8 steps (the frame that starts every step, and a
// running frame), and operations by animation ID over the 64 animations of one widget, each
// against the AnimationOperate calls that do the same work on the engine directly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_gl_engine.h"
#include "bench_pairs.h"
#include "engine/qvae_anim.h"
#include "engine/qvae_model.h"
#include "engine_package.h"
#include "host/gl/qvgl_window_host.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"
#include "qvui/qvui.h"
#include "ui/core/dmcomanimmgr.h"
#include "ui/core/uianimagent.h"
#include "ui/core/uiapp.h"
#include "ui/core/uinotifymgr.h"
#include "ui/core/uiwidget.h"

namespace {

constexpr int kCompounds = 50, kSteps = 8, kAgentAnims = 64;

MDWord s_now = 1000;
MDWord Clock(MVoid *) {
  return s_now;
}

// An instance whose display is a real engine on a pbuffer, with a package of one track.
struct Stage {
  MHandle cm = nullptr, app = nullptr, engine = nullptr;
  const QVAE_Interface *vt = nullptr;
  QVGL_HostWindow *win = nullptr;
  MStream stream = nullptr;
  std::vector<MByte> pkg;
  UINotifyMgr *notify = nullptr;
  std::vector<UIWidget *> widgets;  // 50 of 8 animations, then one of 64
  DMCompoundAnimMgr *com = nullptr;
  std::vector<DMCAM_ComAnim *> comps;
  std::vector<QVAE_Animation> stepAnims, agentAnims;
  bool ok = false;

  Stage() {
    QvTestSetClock(Clock, nullptr);
    win = QVGLW_CreateHostWindow(64, 64, QVCOLOR_ARGB8888);
    if (!win || QVCM_Create(nullptr, &cm) != 0) return;
    QVUI_AppInitParam ip = {};
    if (QVUI_Create(cm, &app, &ip) != 0) return;
    if (!BenchStartGlEngine(cm, win, &engine, &vt)) return;
    // One track of one list, 2000 ms.
    static MInt32 frames[2] = {0, 48};
    static MFloat values[18] = {1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 100, 0, 0};
    static AnimGenMatrixList list = {1, 0, 0, nullptr, 2, frames, values, 9, nullptr};
    static AnimGen3DAnimation track = {1, 1, &list, 0, 48, 24};
    MAnim3DModel model = {};
    model.lHead = 1500;
    model.lTrackCount = 1;
    model.pTracks = &track;
    pkg = qvtest::WritePackage(&model, 1);
    if (pkg.empty()) return;
    stream = MStreamOpenFromMemoryBlock(pkg.data(), (MInt32)pkg.size());
    MInt32 res = 0;
    if (vt->AttachRes(engine, stream, &res) != 0) return;
    const UINTMG_CreateParam np = {app};
    if (UINTMG_Create(&np, &notify) != 0) return;
    UIAPP_TestDisplay d = {};
    d.engine = engine;
    d.displayType = 2;
    d.notifyMgr = notify;
    if (UIAPP_TestSetDisplay(app, &d) != 0) return;
    for (int w = 0; w <= kCompounds; w++)
      if (!Widget(w < kCompounds ? kSteps : kAgentAnims, res)) return;
    com = (DMCompoundAnimMgr *)UIAPP_GetComAnimMgr(app);
    for (int c = 0; c < kCompounds; c++) {
      DMCAM_ComAnimStep steps[kSteps];
      for (int k = 0; k < kSteps; k++) {
        steps[k] = {widgets[c], (MDWord)(k + 1), 0};
        stepAnims.push_back(UIAA_GetAnimHandle(Agent(widgets[c]), k + 1));
      }
      const DMCAM_ComAnimParam cp = {widgets[c], 1, 0, 5000, kSteps, steps};
      DMCAM_ComAnim *ca = nullptr;
      if (DMCAM_CreateComAnim(com, &cp, &ca) != 0) return;
      comps.push_back(ca);
    }
    for (int k = 0; k < kAgentAnims; k++)
      agentAnims.push_back(UIAA_GetAnimHandle(Agent(widgets.back()), k + 1));
    ok = true;
  }
  ~Stage() {
    for (UIWidget *w : widgets) {
      if (w->block.hAgent) UIAA_Destroy(Agent(w));
      DMLI_Destroy(w->block.subList);
      DMLI_Destroy(w->block.elemList);
      DMLI_Destroy(w->block.drawOrderList);
      delete w;
    }
    if (notify) UINTMG_Destroy(notify);
    if (app) QVUI_Destroy(app);
    if (engine) vt->Destroy(engine);
    if (stream) MStreamClose(stream);
    if (cm) QVCM_Destroy(cm);
    if (win) QVGLW_DestroyHostWindow(win);
    QvTestSetClock(nullptr, nullptr);
  }
  static UIAnimAgent *Agent(UIWidget *w) { return (UIAnimAgent *)w->block.hAgent; }
  // A widget record as the loader leaves it, with an agent of `anims` track animations.
  bool Widget(int anims, MInt32 res) {
    UIWidget *w = new UIWidget();
    memset(w, 0, sizeof(*w));
    w->pBlock = &w->block;
    w->block.hApp = app;
    w->block.dwID = (MDWord)widgets.size() + 1;
    w->block.dwBinID = (MDWord)res;
    w->block.dwSceneID = 1;
    w->block.subList = DMLI_Create(app);
    w->block.elemList = DMLI_Create(app);
    w->block.drawOrderList = DMLI_Create(app);
    widgets.push_back(w);
    std::vector<UIAnimInfo> infos((size_t)anims);
    for (int k = 0; k < anims; k++) {
      memset(&infos[k], 0, sizeof(UIAnimInfo));
      infos[k].dwAnimID = (MDWord)k + 1;
      infos[k].dwResID = 1;
    }
    const UIAA_CreateParam cp = {w, (MDWord)anims, infos.data()};
    UIAnimAgent *a = nullptr;
    if (UIAA_Create(&cp, &a) != 0 || !a || (int)DMLI_Size(a->anims) != anims) return false;
    w->block.hAgent = a;
    return true;
  }

  // The frame that starts every step: each compound as a play left it.
  void StartFrame() {
    for (DMCAM_ComAnim *c : comps) {
      c->prevState = DMCAM_STATE_RESET;
      c->reqState = DMCAM_STATE_PLAYING;
      c->lChanged = 1;
    }
    DMCAM_TaskRun(com);
  }
  void DirectPlays() {
    for (QVAE_Animation a : stepAnims) vt->AnimationOperate(engine, a, QVAE_ANIMOP_PLAY, nullptr);
  }
  // A running frame: every step active and playing (the clock stands, so the frame repeats).
  void RunningFrame() { DMCAM_TaskRun(com); }
  // Operations by ID and their direct counterpart (reverse toggles a playing animation).
  void ByID() {
    UIAnimAgent *a = Agent(widgets.back());
    for (MDWord id = 1; id <= kAgentAnims; id++)
      UIAA_DoAnimation(a, id, QVAE_ANIMOP_REVERSE, nullptr);
  }
  void Direct() {
    for (QVAE_Animation a : agentAnims)
      vt->AnimationOperate(engine, a, QVAE_ANIMOP_REVERSE, nullptr);
  }
};

Stage &S() {
  static Stage s;
  return s;
}

std::vector<BenchPairJob> &Jobs() {
  static std::vector<BenchPairJob> jobs;
  if (!jobs.empty()) return jobs;
  jobs.push_back({"task: start 50 x 8", "400 AnimationOperate", 2.0, [] { S().StartFrame(); },
                  [] { S().DirectPlays(); }});
  jobs.push_back({"task: running 50 x 8", "400 AnimationOperate", 2.0, [] { S().RunningFrame(); },
                  [] { S().DirectPlays(); }});
  jobs.push_back({"DoAnimation by ID x64", "64 AnimationOperate", 2.0, [] { S().ByID(); },
                  [] { S().Direct(); }});
  return jobs;
}

}  // namespace

int main(int argc, char **argv) {
  if (!S().ok) {
    std::printf("anim_agent_bench: no GL engine on this machine\n");
    return 0;
  }
  // Every step animation plays, so that a running frame finds them playing.
  S().DirectPlays();
  S().StartFrame();
  BenchRegisterPairs(Jobs());
  BenchRunRegistered(argc, argv);
  BenchPairReport(Jobs(), {24, 22, "job", 2, 3}, {BenchWallUs, 20, 21, 1});
  return 0;
}
