// The list view's frame step on a headless pbuffer: a list 480 high of 80-pixel items (eight item
// widgets, the template copied by the loader) with 100, 1,000 or 10,000 items, scrolled 37
// pixels a frame back and forth over the whole list and stepped through QVUI_DoStep, with a
// host that only counts the item announcements. The peer, in the same run: the engine alone
// drawing the same nine quads (the list's background and eight items) at the same offsets.
// Besides the ratio it prints the widgets alive and the heap bytes held per item (only the
// layout's cell per item may grow with the count), the layout pass after a recycling's rebinding
// (which places only the cells with content) and the full layout pass over every cell, for each
// count.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_pairs.h"
#include "bench_summary.h"
#include "engine/qvae_prop.h"
#include "host/gl/qvgl_window_host.h"
#include "list_library.h"
#include "platform/ui_alloc.h"
#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"
#include "qvui/qvui.h"
#include "ui/controls/uilayout.h"
#include "ui/controls/uilcell.h"
#include "ui/controls/uilistview.h"
#include "ui/core/uiapp.h"
#include "ui/core/uipanel.h"

namespace {

using L = qvtest::ListLibrary;
constexpr MInt32 kStep = 37;
constexpr MInt32 kWidgets = L::kHeight / L::kItem + 2;
const QVUI_UID kUID = {{0x4C495354u, 9, 9, 9}};
constexpr MDWord kPersistentReset = 0x102Cu, kPixelMove = 0x102Bu;

size_t HeapInUse() {
  return mallinfo2().uordblks;
}

struct Stage {
  qvtest::UIFolder folder;
  QVGL_HostWindow *win = nullptr;
  MHandle cm = nullptr, app = nullptr, engine = nullptr, top = nullptr, list = nullptr;
  const QVAE_Interface *vt = nullptr;
  // The peer's quads: the background and the eight items.
  std::vector<QVAE_Object> quads;
  MInt32 count = 0, dir = -1, peerPos = 0;
  long announcements = 0;
  bool ok = false;

  static MInt32 Host(MHandle user, MDWord id, QVUI_MsgParam, QVUI_MsgParam) {
    if (id == UILV_NTF_ITEM) ((Stage *)user)->announcements++;
    return 0;
  }

  Stage() {
    // Every block from the heap, where the bytes held can be read.
    UTIL_SetAppPoolAccessor(nullptr);
    if (!qvtest::WriteListLibrary(folder, kUID)) return;
    win = QVGLW_CreateHostWindow(L::kWidth, L::kHeight, QVCOLOR_ARGB8888);
    if (!win || QVCM_Create(nullptr, &cm) != 0) return;
    QVUI_AppInitParam ip = {};
    if (QVUI_Create(cm, &app, &ip) != 0) return;
    if (QVUI_RegisterUIFolder(app, folder.Path().c_str()) != 0) return;
    const MRECT view = {0, 0, L::kWidth, L::kHeight};
    if (QVUI_InitDisplayParam(app, &kUID, 2, win, MNull, &view) != 0) return;
    engine = QVUI_GetAnimationEngine(app);
    vt = *(const QVAE_Interface **)engine;
    MInt32 pacing[2] = {0, 0};
    vt->SetProp(engine, QVAE_PROP_FRAME_PACING, pacing, sizeof(pacing));
    if (UIAPP_LoadPanel(app, &kUID, L::kTop, nullptr, &top) != 0 || !top) return;
    UIWT_SetUserData(top, (MHandle)this);
    UIWT_Block(top)->vt.SetUserMsgProc(top, Host);
    list = UIWT_GetSubByIndex(top, 0);
    if (!list) return;
    QVUI_DoStep(app);  // the list's init message: the loader copies the template
    if (UIWT_GetSubCount(list) != kWidgets) {
      std::printf("listview_bench: the list has %d item widgets\n", UIWT_GetSubCount(list));
      return;
    }
    const MInt32 bin = QVUI_GetModelID(app, &kUID);
    for (int i = 0; i <= kWidgets; i++) {
      QVAE_Object o = nullptr;
      if (vt->CreateObject(engine, bin, 1, i == 0 ? L::kListObject : L::kItemObject, &o) != 0)
        return;
      quads.push_back(o);
    }
    ShowPeer(false);
    ok = true;
  }
  ~Stage() {
    for (QVAE_Object o : quads) vt->DestroyObject(engine, o);
    if (app) QVUI_Destroy(app);
    if (cm) QVCM_Destroy(cm);
    if (win) QVGLW_DestroyHostWindow(win);
  }
  // Shows the peer's quads (the list hidden) or the list, when that changes.
  bool peerShown = true;
  void ShowPeer(bool on) {
    if (on == peerShown) return;
    peerShown = on;
    for (QVAE_Object o : quads) {
      MInt32 v = on ? 1 : 0;
      vt->SetObjectProp(engine, o, 0x1009, &v, 4);
    }
    MInt32 v = on ? 0 : 1;
    UIWT_Block(list)->vt.SetVisible(list, v);
  }
  MInt32 Pos() {
    MInt32 p = 0;
    UIWT_SendMessage(list, UILV_MSG_GET_CURSOR_POS, 0, (QVUI_MsgParam)&p);
    return p;
  }
  void Count(MInt32 n) {
    count = n;
    UILV_OnSetItemCount(list, 0, n);
    UILV_OnLayoutStop(list, 0, 0);
    UILV_OnSetStartIndex(list, 0, 0);
    QVUI_DoStep(app);
    dir = -1;
    peerPos = 0;
  }
  // The next scroll position of a sweep over the whole list, back and forth.
  static MInt32 Next(MInt32 pos, MInt32 count, MInt32 *dir) {
    const MInt32 end = L::kHeight - count * L::kItem;
    MInt32 p = pos + *dir * kStep;
    if (p < end || p > 0) {
      *dir = -*dir;
      p = pos + *dir * kStep;
    }
    return p;
  }
  // Ours: the list moves on and the instance steps.
  void Ours() {
    MInt32 d = dir;
    const MInt32 p = Pos();
    const MInt32 to = Next(p, count, &d);
    dir = d;
    UILV_OnLayoutOffset(list, 0, to - p);
    QVUI_DoStep(app);
  }
  // The peer: the eight item quads at the offsets of the items from the first in view, one
  // engine step.
  void Peer() {
    peerPos = Next(peerPos, count, &dir);
    const MInt32 first = -peerPos / L::kItem;
    for (int j = 0; j < kWidgets; j++) {
      const MFloat move[2] = {0, (MFloat)((first + j) * L::kItem + peerPos)};
      vt->SetObjectProp(engine, quads[(size_t)j + 1], kPersistentReset, nullptr, 0);
      vt->SetObjectProp(engine, quads[(size_t)j + 1], kPixelMove, (MVoid *)move, 8);
    }
    vt->DoStep(engine);
  }
  // The layout pass after a recycling: a cell set again (with what it holds) makes the next pass
  // a full layout, of the cells with content only.
  void LayoutPass() {
    MHandle layout = UIP_Block(list)->hLayout;
    UILCELL_INFO cell;
    UILayout_GetCellInfo(layout, 0, &cell);
    UILayout_SetCellInfo(layout, 0, &cell);
    ((UILAYOUT *)layout)->vt.Layout(layout);
  }
  // A full layout pass over every cell: a change of the fixed side and back, then a cell set
  // again.
  void FullPass() {
    MHandle layout = UIP_Block(list)->hLayout;
    MInt32 w = 0, h = 0;
    UILayout_GetSize(layout, &w, &h);
    s_UILayout_SetSize(layout, w + 1, h + 1);
    s_UILayout_SetSize(layout, w, h);
    LayoutPass();
  }
};

Stage &S() {
  static Stage s;
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  if (!S().ok) {
    std::printf("listview_bench: no GL engine on this machine, or the list could not be made\n");
    return 0;
  }
  // "--frames ITEMS FRAMES": only that many scrolled frames of a list of that many items, for a
  // profiler (two runs with different frame counts give the cost of one frame).
  if (argc == 4 && std::string(argv[1]) == "--frames") {
    const MInt32 n = (MInt32)std::atoi(argv[2]);
    const int frames = std::atoi(argv[3]);
    S().Count(n);
    for (int i = 0; i < frames; i++) S().Ours();
    std::printf("%d frames of %d items; announcements: %ld\n", frames, n, S().announcements);
    return 0;
  }
  const std::vector<MInt32> counts = {100, 1000, 10000};
  for (MInt32 n : counts) {
    const std::string items = std::to_string(n) + " items";
    benchmark::RegisterBenchmark(("qvui/list frame step, " + items).c_str(),
                                 [n](benchmark::State &s) {
                                   S().ShowPeer(false);
                                   S().Count(n);
                                   for (auto _ : s) S().Ours();
                                 });
    benchmark::RegisterBenchmark(("engine/9 quads at the offsets, " + items).c_str(),
                                 [n](benchmark::State &s) {
                                   S().Count(n);
                                   S().ShowPeer(true);
                                   for (auto _ : s) S().Peer();
                                   S().ShowPeer(false);
                                 });
    benchmark::RegisterBenchmark(("qvui/layout pass, " + items).c_str(), [n](benchmark::State &s) {
      S().Count(n);
      for (auto _ : s) S().LayoutPass();
    });
    benchmark::RegisterBenchmark(("qvui/full layout pass, " + items).c_str(),
                                 [n](benchmark::State &s) {
                                   S().Count(n);
                                   for (auto _ : s) S().FullPass();
                                 });
  }
  BenchRunRegistered(argc, argv);

  // Medians of 21 alternating runs of 50 frames each, CPU time per frame.
  const BenchPairTable table = {34, 26, "job (CPU time per frame)", 1, 2};
  BenchPairHeading(table);
  std::vector<double> frame(counts.size()), layout(counts.size()), full(counts.size());
  std::vector<double> perItem(counts.size());
  const size_t base = (S().Count(0), HeapInUse());
  for (size_t k = 0; k < counts.size(); k++) {
    const MInt32 n = counts[k];
    S().Count(n);
    perItem[k] = (double)(HeapInUse() - base) / n;
    double ours, peer;
    BenchTimePair(
        {BenchCpuUs, 50, 21, 50},
        [] {
          S().ShowPeer(false);  // once a batch
          S().Ours();
        },
        [] {
          S().ShowPeer(true);
          S().Peer();
        },
        &ours, &peer);
    S().ShowPeer(false);
    frame[k] = ours;
    const std::string job = "list frame step, " + std::to_string(n) + " items";
    BenchPairRow(table, job.c_str(), "engine, 9 quads", ours, peer, 1.5);
    BenchSummary(job.c_str(), ours / 1e3, "engine, 9 quads", peer / 1e3, 1.5);
    // The layout passes alone: after a rebinding, and over every cell.
    const double t0 = BenchCpuUs();
    for (int i = 0; i < 200; i++) S().LayoutPass();
    layout[k] = (BenchCpuUs() - t0) / 200;
    const double t1 = BenchCpuUs();
    for (int i = 0; i < 200; i++) S().FullPass();
    full[k] = (BenchCpuUs() - t1) / 200;
  }
  // 1,000 scrolled frames of the longest list: the heap holds what it held.
  S().Count(counts.back());
  const size_t before = HeapInUse();
  for (int i = 0; i < 1000; i++) S().Ours();
  const long held = (long)HeapInUse() - (long)before;
  std::printf("\nitem widgets alive: %d; announcements: %ld\n", UIWT_GetSubCount(S().list),
              S().announcements);
  for (size_t k = 0; k < counts.size(); k++)
    std::printf(
        "%6d items: %8.1f us a frame, layout pass %6.2f us (full %8.1f us), %6.1f heap bytes an "
        "item\n",
        counts[k], frame[k], layout[k], full[k], perItem[k]);
  std::printf("heap bytes held after 1000 frames of %d items: %+ld\n", counts.back(), held);
  std::printf(
      "the layout pass after a rebinding over 10000 cells takes %.2f times as long as over 100 "
      "(%+.2f us); the full pass %.1f times (%.1f us more); a frame of 10000 items %.2f times one "
      "of 100 (%+.1f us)\n",
      layout.back() / layout.front(), layout.back() - layout.front(), full.back() / full.front(),
      full.back() - full.front(), frame.back() / frame.front(), frame.back() - frame.front());
  return 0;
}
