// Test helpers of the animation agent, the animation binding and the compound-animation manager:
// an instance whose display is the recording engine with a notification manager, and widget
// trees built as plain records the way the loader leaves them (lists filled, no Init run), so
// that the agent meets widgets and elements without the widget layer's start-up.
#ifndef QVUI_UI_CORE_UIANIMAGENT_TESTUTIL_H
#define QVUI_UI_CORE_UIANIMAGENT_TESTUTIL_H

#include <gtest/gtest.h>
#include <string.h>

#include <deque>
#include <memory>
#include <vector>

#include "platform/ui_alloc.h"
#include "qvui/qvmem.h"
#include "ui/core/uianimagent.h"
#include "ui/core/uiapp_testutil.h"
#include "ui/core/uielement.h"
#include "ui/core/uinotifymgr.h"
#include "ui/core/uiwidget.h"

namespace animtest {

// The free units of the application's pool: equal before and after an operation means it left
// no pool block behind (heap blocks are the leak checker's).
inline MDWord PoolFreeUnits(MHandle app) {
  const MDWord *h = (const MDWord *)UIAPP_GetMemPool(app);
  if (!h) return 0;
  MDWord free = h[1], idx = h[2], cnt = h[3];
  const MByte *units = (const MByte *)h + 16;
  while (cnt) {
    free += cnt;
    const MDWord *b = (const MDWord *)(units + 32 * (size_t)idx);
    idx = b[2];
    cnt = b[3];
  }
  return free;
}

// Options of a test element.
struct ElementDesc {
  MDWord id;
  MDWord objIndex;
  MInt32 useType = 0;
  MInt32 wrap = 0;
  MInt32 visible = 1;
  MInt32 style = 2;
};

class Scene {
 public:
  explicit Scene(MFloat ratio = 1.0f, bool withEngine = true) {
    const UINTMG_CreateParam np = {inst.app};
    EXPECT_EQ(UINTMG_Create(&np, &notify), 0u);
    if (withEngine) {
      UIAPP_TestDisplay d = {};
      d.notifyMgr = notify;
      eng = inst.WithEngine(d);
    }
    UIAPP_SetRatio(inst.app, ratio, ratio);
  }
  ~Scene() {
    HeapOnly(false);
    // Agents first, children before their parents; then the records.
    for (auto it = widgets_.rbegin(); it != widgets_.rend(); ++it) DestroyAgent(*it);
    for (UIElement *e : elements_) UTIL_MMemFree(app(), e);
    for (auto it = widgets_.rbegin(); it != widgets_.rend(); ++it) FreeWidget(*it);
    UINTMG_Destroy(notify);
  }
  Scene(const Scene &) = delete;
  Scene &operator=(const Scene &) = delete;

  MHandle app() const { return inst.app; }
  // Turns the application's pool off (on again): every block then comes from the heap, where a
  // failed allocation is not taken over by the other allocator and the leak checker sees what is
  // left. Blocks go back to where they came from either way.
  void HeapOnly(bool on) {
    if (on) {
      pool_ = inst.A()->pool;
      inst.A()->pool = nullptr;
    } else if (pool_) {
      inst.A()->pool = pool_;
    }
  }

  // A widget record under the parent (null for a top one).
  UIWidget *Widget(MDWord id, UIWidget *parent = nullptr, MDWord ownObj = 0, MDWord bin = 1,
                   MDWord scene = 2) {
    UIWidget *w = (UIWidget *)UTIL_MMemAlloc(app(), sizeof(UIWidget));
    memset(w, 0, sizeof(*w));
    w->pBlock = &w->block;
    UIWidgetBlock *b = &w->block;
    b->hApp = app();
    b->hParent = parent;
    b->dwID = id;
    b->dwBinID = bin;
    b->dwSceneID = scene;
    b->dwOwnObjIndex = ownObj;
    b->lVisible = 1;
    b->lEnable = 1;
    b->subList = DMLI_Create(app());
    b->elemList = DMLI_Create(app());
    b->drawOrderList = DMLI_Create(app());
    if (parent) {
      DMLI_PushBack(parent->block.subList, w);
      AddOrder(parent, w, 1);
    }
    widgets_.push_back(w);
    return w;
  }
  // An element record of the widget, appended to its element and draw-order lists.
  UIElement *Element(UIWidget *w, const ElementDesc &s) {
    UIElement *e = (UIElement *)UTIL_MMemAlloc(app(), sizeof(UIElement));
    memset(e, 0, sizeof(*e));
    e->dwElemID = s.id;
    e->dwObjID = s.objIndex;
    e->hWidget = w;
    e->hApp = app();
    e->elemInfo.lSize = (MInt32)sizeof(QVUI_ElemInfo);
    e->elemInfo.hWidget = w;
    e->elemInfo.lElemID = (MInt32)s.id;
    e->lUseType = s.useType;
    e->lWrapType = s.wrap;
    e->lVisible = s.visible;
    e->lStyle = s.style;
    DMLI_PushBack(w->block.elemList, e);
    AddOrder(w, e, 0);
    elements_.push_back(e);
    return e;
  }
  // Makes the widget's agent from the descriptions and keeps it in the widget.
  MRESULT MakeAgent(UIWidget *w, const std::vector<UIAnimInfo> &anims = {}) {
    UIAA_CreateParam p = {w, (MDWord)anims.size(), anims.empty() ? nullptr : anims.data()};
    UIAnimAgent *a = nullptr;
    const MRESULT r = UIAA_Create(&p, &a);
    w->block.hAgent = a;
    return r;
  }
  static UIAnimAgent *Agent(const UIWidget *w) { return (UIAnimAgent *)w->block.hAgent; }
  void DestroyAgent(UIWidget *w) {
    if (w->block.hAgent) UIAA_Destroy(Agent(w));
    w->block.hAgent = nullptr;
  }
  // Frees a widget record that is not used any more (its agent must be gone).
  void Forget(UIWidget *w) {
    for (size_t i = 0; i < widgets_.size(); i++)
      if (widgets_[i] == w) widgets_.erase(widgets_.begin() + (long)i);
    FreeWidget(w);
  }

  uiapptest::Instance inst;
  qvtest::RecordingEngine *eng = nullptr;
  UINotifyMgr *notify = nullptr;

 private:
  void AddOrder(UIWidget *w, MHandle item, MInt32 isWidget) {
    orders_.push_back(UIDrawOrderEntry{item, isWidget, (MDWord)orders_.size() + 1});
    DMLI_PushBack(w->block.drawOrderList, &orders_.back());
  }
  void FreeWidget(UIWidget *w) {
    DMLI_Destroy(w->block.subList);
    DMLI_Destroy(w->block.elemList);
    DMLI_Destroy(w->block.drawOrderList);
    UTIL_MMemFree(app(), w);
  }
  std::vector<UIWidget *> widgets_;
  std::vector<UIElement *> elements_;
  std::deque<UIDrawOrderEntry> orders_;
  MHandle pool_ = nullptr;
};

// A track animation description.
inline UIAnimInfo Track(MDWord animId, MDWord resId, MInt32 repeat = 0) {
  UIAnimInfo i = {};
  i.dwAnimID = animId;
  i.dwResID = resId;
  i.lRepeat = repeat;
  return i;
}

// The handle a recorded call names first (its object or animation).
inline MHandle First(const qvtest::EngineCall &c) {
  return c.handles.empty() ? nullptr : c.handles[0];
}

}  // namespace animtest

#endif
