// The widget layer's message paths against hand-written equivalents: a drag gesture dispatched
// to a widget 20 levels deep and bubbling to the top panel (against 20 direct calls up a parent
// chain), and 10,000 posted messages delivered by the message task (against a ring buffer with
// a direct call per record). The equivalents do the handlers' work and nothing else: no message
// map, no user procedure or event rules, no time stamps and no tracking of widgets that a handler
// destroys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "qvui/qvcm.h"
#include "qvui/qvui.h"
#include "ui/core/uiapp.h"
#include "ui/core/uimessagemgr.h"
#include "ui/core/uipanel.h"
#include "ui/core/uipanelmgr.h"
#include "ui/core/uiwidget.h"

namespace {

constexpr int kLevels = 20;
constexpr int kDrags = 1000;
constexpr int kPosts = 10000;

volatile MDWord g_sink = 0;

// The instance: a panel and a chain of 19 widgets below it, the deepest holding the capture.
struct Setup {
  MHandle cm = nullptr, app = nullptr;
  MHandle chain[kLevels] = {};
  Setup() {
    QVCM_Create(nullptr, &cm);
    QVUI_AppInitParam p = {};
    QVUI_Create(cm, &app, &p);
    for (int i = 0; i < kLevels; i++) {
      UIPanelInitParam d;
      memset(&d, 0, sizeof(d));
      d.widget.hApp = app;
      d.widget.hParent = i ? chain[i - 1] : nullptr;
      d.widget.dwClassID = i ? UIWT_CLASS : UIP_CLASS;
      d.widget.lPanel = i ? 0 : 1;
      d.widget.lVisible = d.widget.lEnable = 1;
      d.widget.lFrameFlag = 1;
      d.widget.dwID = (MDWord)i;
      d.widget.dwDrawOrder = 1;
      d.hPanelMgr = UIAPP_GetPanelMgr(app);
      UIWT_Create(cm, &d.widget, &chain[i]);
      if (i)
        UIWT_AddSub(chain[i - 1], chain[i]);
      else
        UIPMGR_AddPanel((UIPanelManager *)UIAPP_GetPanelMgr(app), chain[0]);
    }
    UIMSG_MsgTaskRun(Mgr());  // the 0x1000 posts
    UIPMGR_SetCapture((UIPanelManager *)UIAPP_GetPanelMgr(app), chain[kLevels - 1], 1);
  }
  ~Setup() {
    QVUI_Destroy(app);
    QVCM_Destroy(cm);
  }
  UIMessageManager *Mgr() const { return (UIMessageManager *)UIAPP_GetMsgMgr(app); }
};

Setup &S() {
  static Setup s;
  return s;
}

void OurDrag() {
  UIMSG_Message rec;
  memset(&rec, 0, sizeof(rec));
  for (int k = 0; k < kDrags; k++) {
    rec.dwMsgID = UIMSG_ID_GESTURE_DRAG;
    rec.lParam = k;
    benchmark::DoNotOptimize(UIMSG_DispatchMessage(S().Mgr(), &rec));
  }
}

// The hand-written equivalent: a chain of nodes, each with a handler, called up the parents.
struct Node {
  Node *parent;
  MRESULT (*handle)(Node *, MDWord, QVUI_MsgParam, QVUI_MsgParam);
};

__attribute__((noinline)) MRESULT HandleDrag(Node *, MDWord id, QVUI_MsgParam, QVUI_MsgParam l) {
  if (id != UIMSG_ID_GESTURE_DRAG) return 3;
  g_sink = g_sink + (MDWord)l;
  return 3;
}

Node g_nodes[kLevels];

__attribute__((noinline)) MRESULT Bubble(Node *n, MDWord id, QVUI_MsgParam w, QVUI_MsgParam l) {
  MRESULT r = 3;
  for (; n; n = n->parent) r = n->handle(n, id, w, l);
  return r;
}

void PeerDrag() {
  Node *volatile deepest = &g_nodes[kLevels - 1];
  for (int k = 0; k < kDrags; k++)
    benchmark::DoNotOptimize(Bubble(deepest, UIMSG_ID_GESTURE_DRAG, 0, k));
}

void OurPosts() {
  MHandle target = S().chain[kLevels - 1];
  for (int k = 0; k < kPosts; k++) UIWT_PostMessage(target, 0x4000, k, 0);
  UIMSG_MsgTaskRun(S().Mgr());
}

struct Record {
  Node *target;
  MDWord id;
  QVUI_MsgParam w, l;
};

Record g_ring[kPosts];

void PeerPosts() {
  size_t head = 0, tail = 0;
  Node *volatile target = &g_nodes[kLevels - 1];
  for (int k = 0; k < kPosts; k++) g_ring[tail++ % kPosts] = {target, 0x4000, k, 0};
  while (head != tail) {
    const Record r = g_ring[head++ % kPosts];
    benchmark::DoNotOptimize(r.target->handle(r.target, r.id, r.w, r.l));
  }
}

double Median(void (*f)()) {
  std::vector<double> t;
  for (int k = 0; k < 21; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    t.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  for (int i = 0; i < kLevels; i++) g_nodes[i] = {i ? &g_nodes[i - 1] : nullptr, HandleDrag};
  benchmark::RegisterBenchmark("qvui/drag through 20 levels x1000", [](benchmark::State &s) {
    for (auto _ : s) OurDrag();
  });
  benchmark::RegisterBenchmark("direct/20 calls up a chain x1000", [](benchmark::State &s) {
    for (auto _ : s) PeerDrag();
  });
  benchmark::RegisterBenchmark("qvui/10000 posted messages", [](benchmark::State &s) {
    for (auto _ : s) OurPosts();
  });
  benchmark::RegisterBenchmark("ring/10000 records", [](benchmark::State &s) {
    for (auto _ : s) PeerPosts();
  });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  OurDrag();
  PeerDrag();
  OurPosts();
  PeerPosts();
  const double od = Median(OurDrag), pd = Median(PeerDrag);
  const double op = Median(OurPosts), pp = Median(PeerPosts);
  std::printf("\n%-34s %10s %10s %8s %6s\n", "job", "qvui us", "hand us", "ratio", "goal");
  std::printf("%-34s %10.0f %10.0f %8.2f %6.1f\n", "drag through 20 levels x1000", od, pd, od / pd,
              20.0);
  std::printf("%-34s %10.0f %10.0f %8.2f %6.1f\n", "10000 posted messages", op, pp, op / pp, 20.0);
  return 0;
}
