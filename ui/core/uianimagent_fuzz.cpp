// Fuzz target of the animation agent, the animation binding and the compound-animation manager
// over the recording engine: fuzzed widget trees with their animation descriptions (IDs, preset
// classes, counts of bindings and curve points), engine refusals, compound records (counts,
// widgets, IDs, offsets) and sequences of operations, clock steps, frames and widget removals.
//
// Input, read byte by byte (0 past the end): widget count, then per widget {parent, element
// count, elements {ID, object index, use type, wrap}, own object index, animation count,
// descriptions}; a description is {animation ID, resource ID, preset, repeat, class selector,
// frames, rate, reference, move, zoom x2, rotate x2, angle, binding count, bindings {track,
// object index, kind, argument}, curve count, curve points {x, y} as 16-bit words, a flag that
// drops the arrays}; three engine refusals {selector, value}; compounds {owner, ID, mode,
// duration (16 bits), step count, steps {widget, animation ID, offset (16 bits, signed)}}; then
// operations until the input ends.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "platform/qv_testhooks.h"
#include "platform/ui_alloc.h"
#include "qvui/qvcm.h"
#include "qvui/qvui.h"
#include "recording_engine.h"
#include "ui/core/dmcomanimmgr.h"
#include "ui/core/uianimagent.h"
#include "ui/core/uianimbind.h"
#include "ui/core/uiapp.h"
#include "ui/core/uielement.h"
#include "ui/core/uinotifymgr.h"
#include "ui/core/uiwidget.h"

namespace {

// Turns the raw input into numbers and cannot fail: once the bytes run out, reads give 0 and the
// position stays put. An input cut off anywhere therefore still describes a complete tree and a
// complete last operation.
class Reader {
 public:
  Reader(const uint8_t *d, size_t n) : d_(d), n_(n) {}
  MDWord U8() { return i_ < n_ ? d_[i_++] : 0; }
  MDWord U16() { return U8() | (U8() << 8); }
  MInt32 S16() { return (MInt16)U16(); }
  bool More() const { return i_ < n_; }

 private:
  const uint8_t *d_;
  size_t n_, i_ = 0;
};

// A description picks one of these ten by a byte modulo the table size: byte 13 gives index 3,
// which is 0xFE0002.
constexpr MDWord kClasses[] = {0,         0xFD0002u, 0xFE0001u, 0xFE0002u, 0xFE0003u,
                               0xFE0004u, 0xFE0005u, 0xFE0009u, 0xFE1007u, 0xFFFFFFFFu};

// The instance, its recording engine and notification manager: made once.
struct World {
  MHandle cm = nullptr, app = nullptr;
  qvtest::RecordingEngine *eng = nullptr;
  UINotifyMgr *notify = nullptr;
  MDWord now = 1000;
  World() {
    QVCM_Create(nullptr, &cm);
    // The recording engine must be registered before the component is created, since the cast to
    // RecordingEngine below relies on getting that class.
    qvtest::RegisterRecordingEngine(cm);
    QVUI_AppInitParam p = {};
    QVUI_Create(cm, &app, &p);
    MVoid *obj = nullptr;
    QVCM_CreateComponent(cm, QVAE_CLASS_ENGINE, &obj);
    eng = (qvtest::RecordingEngine *)obj;
    const UINTMG_CreateParam np = {app};
    UINTMG_Create(&np, &notify);
    UIAPP_TestDisplay d = {};
    d.engine = eng;
    d.notifyMgr = notify;
    UIAPP_TestSetDisplay(app, &d);
    UIAPP_SetRatio(app, 1.5f, 2.0f);
  }
};

// Time stands still except where operation 9 adds to now, so the timing of a run comes from the
// input and not from the machine.
MDWord Clock(MVoid *user) {
  return static_cast<World *>(user)->now;
}

// Owns everything built for one input except the agents. The agents must be destroyed before it
// goes, as they work on its widgets and elements.
struct Tree {
  MHandle app;
  std::vector<UIWidget *> widgets;
  std::vector<bool> alive;
  std::vector<UIElement *> elements;
  std::vector<UIDrawOrderEntry *> orders;
  std::vector<std::vector<UIAnimInfo>> anims;
  // The descriptions point into the inner vectors of binds and curves. When the outer vector
  // grows, the inner ones are moved and keep their buffers, so those pointers hold; resizing an
  // inner vector afterwards would break them.
  std::vector<std::vector<UIAnimBindInfo>> binds;
  std::vector<std::vector<UIAnimCurvePoint>> curves;

  void Order(UIWidget *w, MHandle item, MInt32 isWidget) {
    // The number is the count of entries so far, so it rises through the whole tree, not per
    // widget: 0, 1, 2 and so on.
    UIDrawOrderEntry *e = new UIDrawOrderEntry{item, isWidget, (MDWord)orders.size()};
    orders.push_back(e);
    DMLI_PushBack(w->block.drawOrderList, e);
  }
  ~Tree() {
    for (UIElement *e : elements) delete e;
    for (UIWidget *w : widgets) {
      DMLI_Destroy(w->block.subList);
      DMLI_Destroy(w->block.elemList);
      DMLI_Destroy(w->block.drawOrderList);
      delete w;
    }
    // The draw order lists only refer to these entries, so they are freed once, here, after the
    // lists are gone.
    for (UIDrawOrderEntry *e : orders) delete e;
  }
};

// Any number is accepted and wraps around the widget count: with 3 widgets, 7 gives widget 1. The
// result is null for a widget that has no agent, and most operations pass that null on.
UIAnimAgent *AgentOf(const Tree &t, MDWord i) {
  return t.widgets.empty() ? nullptr : (UIAnimAgent *)t.widgets[i % t.widgets.size()]->block.hAgent;
}

void Build(Reader &r, Tree &t) {
  // One to four widgets, never none, which keeps the later modulo by the widget count from
  // dividing by zero.
  const MDWord widgets = 1 + r.U8() % 4;
  for (MDWord i = 0; i < widgets; i++) {
    UIWidget *w = new UIWidget();
    memset(w, 0, sizeof(*w));
    w->pBlock = &w->block;
    UIWidgetBlock *b = &w->block;
    b->hApp = t.app;
    b->dwID = i + 1;
    b->dwBinID = 1;
    b->dwSceneID = 1;
    b->lVisible = 1;
    b->subList = DMLI_Create(t.app);
    b->elemList = DMLI_Create(t.app);
    b->drawOrderList = DMLI_Create(t.app);
    const MDWord parent = r.U8();
    // Only an earlier widget can be the parent, so the tree has no cycles. Widget 2 with byte 1
    // goes under widget 1; with byte 7 it becomes another root.
    if (parent < i) {
      b->hParent = t.widgets[parent];
      DMLI_PushBack(t.widgets[parent]->block.subList, w);
      t.Order(t.widgets[parent], w, 1);
    }
    const MDWord elements = r.U8() % 5;
    for (MDWord k = 0; k < elements; k++) {
      UIElement *e = new UIElement();
      memset(e, 0, sizeof(*e));
      // IDs may be 0 or repeat within a widget, so lookups meet both cases.
      e->dwElemID = r.U8();
      e->dwObjID = r.U8();
      e->lUseType = (MInt32)(r.U8() % 4);
      e->lWrapType = (MInt32)(r.U8() % 4);
      e->hWidget = w;
      e->hApp = t.app;
      e->lVisible = 1;
      // An odd object index gives style 3 and an even one style 2.
      e->lStyle = 2 + (MInt32)(e->dwObjID & 1);
      e->elemInfo = {(MInt32)sizeof(QVUI_ElemInfo), w, (MInt32)e->dwElemID};
      DMLI_PushBack(b->elemList, e);
      t.Order(w, e, 0);
      t.elements.push_back(e);
    }
    // The second byte is read only when the first divides by 3: bytes 6, 9 give index 9, while 7
    // gives 0 and leaves the next byte for the animation count.
    b->dwOwnObjIndex = r.U8() % 3 == 0 ? r.U8() : 0;
    t.widgets.push_back(w);
    t.alive.push_back(true);
    // The descriptions of this widget's animations (their arrays live in the tree).
    const MDWord count = r.U8() % 7;
    t.anims.emplace_back();
    for (MDWord k = 0; k < count; k++) {
      UIAnimInfo a = {};
      // The IDs stay within 0 to 7, the same range the operations ask for, so lookups often hit.
      // Two animations of a widget may share an ID.
      a.dwAnimID = r.U8() % 8;
      a.dwResID = r.U8();
      a.lPreset = (MInt32)(r.U8() & 1);
      a.lRepeat = (MInt32)(r.U8() & 1);
      a.dwPresetClass = kClasses[r.U8() % (sizeof(kClasses) / sizeof(kClasses[0]))];
      a.dwFrameCount = r.U8();
      a.dwFrameRate = r.U8();
      a.dwRefObject = r.U8();
      a.dwMoveParam = r.U8();
      a.dwZoomParam[0] = r.U8();
      a.dwZoomParam[1] = r.U8();
      a.dwRotateParam[0] = r.U8();
      a.dwRotateParam[1] = r.U8();
      // The byte is taken as signed: 200 becomes -56 and the angle -70. The range is -160 to
      // 158.75.
      a.fRotateAngle = (MInt8)r.U8() * 1.25f;
      t.binds.emplace_back(r.U8() % 9);
      // Braces are evaluated left to right, so the bytes are read in field order.
      for (UIAnimBindInfo &bi : t.binds.back())
        bi = {r.U8(), nullptr, r.U8(), (MInt32)(r.U8() % 4), r.U8()};
      t.curves.emplace_back(r.U8() % 14);
      for (UIAnimCurvePoint &p : t.curves.back()) p = {(MInt32)r.U16(), (MInt32)r.U16()};
      a.dwBindCount = (MDWord)t.binds.back().size();
      a.pBinds = t.binds.back().empty() ? nullptr : t.binds.back().data();
      a.dwCurvePointCount = (MDWord)t.curves.back().size();
      a.pCurvePoints = t.curves.back().empty() ? nullptr : t.curves.back().data();
      // The counts stay as they were, so this yields descriptions that claim bindings or curve
      // points but have null arrays.
      if (r.U8() == 0xFF) a.pBinds = nullptr, a.pCurvePoints = nullptr;
      t.anims.back().push_back(a);
    }
  }
}

World *s_world = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  (void)argc;
  (void)argv;
  // libFuzzer calls this once before the first input. The world then serves all inputs, so each
  // run has to clear what it leaves in it.
  s_world = new World();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!s_world || !s_world->app || !s_world->eng) return 0;
  World &world = *s_world;
  QvTestSetClock(Clock, &world);
  qvtest::RecordingEngine *eng = world.eng;
  // The engine is shared between runs: old recordings and scripted results would make an input
  // behave differently after another one.
  eng->calls.clear();
  eng->textureCalls.clear();
  eng->slotResults.clear();
  eng->queuedResults.clear();
  eng->createObjectResults.clear();
  eng->createAnimResults.clear();
  eng->animOps.clear();
  eng->variableCalls.clear();
  eng->gone.clear();
  Reader r(data, size);
  Tree t;
  t.app = world.app;
  Build(r, t);
  for (int i = 0; i < 3; i++) {
    // The selector picks the table and the key: 70 sets createAnimResults[6], and 200 sets slot
    // 200 % 65 = 5. This comes before the agents are made, so that their creation already meets
    // the refusals.
    const MDWord sel = r.U8(), value = r.U8() % 8;
    if (sel < 64)
      eng->createObjectResults[(MInt32)sel] = value;
    else if (sel < 128)
      eng->createAnimResults[(MInt32)(sel - 64)] = value;
    else
      eng->slotResults[(int)(sel % 65)] = value;
  }
  // Children's agents first, as the loader makes them.
  for (size_t i = t.widgets.size(); i-- > 0;) {
    const std::vector<UIAnimInfo> &a = t.anims[i];
    UIAA_CreateParam p = {t.widgets[i], (MDWord)a.size(), a.empty() ? nullptr : a.data()};
    UIAnimAgent *agent = nullptr;
    UIAA_Create(&p, &agent);
    t.widgets[i]->block.hAgent = agent;
  }
  // A separate pass, so that each widget's agent is already stored in its block when the first
  // animation is set up.
  for (UIWidget *w : t.widgets) UIAA_InitObjInAnimation((UIAnimAgent *)w->block.hAgent);

  // The manager belongs to the application and outlives this input, while the widgets its
  // compounds refer to do not.
  DMCompoundAnimMgr *m = (DMCompoundAnimMgr *)UIAPP_GetComAnimMgr(world.app);
  std::vector<DMCAM_ComAnim *> comps;
  const MDWord ncomp = r.U8() % 5;
  for (MDWord k = 0; k < ncomp; k++) {
    const MDWord owner = r.U8() % t.widgets.size();
    DMCAM_ComAnimParam p = {t.widgets[owner], r.U8(), (MInt32)(r.U8() % 4),
                            (MInt32)r.U16(),  0,      nullptr};
    // Up to eight steps, each on any widget of the tree, not just the owner, with an offset that
    // may be negative. The array lasts for this turn of the loop only.
    std::vector<DMCAM_ComAnimStep> steps(r.U8() % 9);
    for (DMCAM_ComAnimStep &s : steps)
      s = {t.widgets[r.U8() % t.widgets.size()], r.U8() % 8, r.S16()};
    p.dwStepCount = (MDWord)steps.size();
    p.pSteps = steps.empty() ? nullptr : steps.data();
    DMCAM_ComAnim *c = nullptr;
    if (DMCAM_CreateComAnim(m, &p, &c) == 0) comps.push_back(c);
  }
  // These are owned here: each one is destroyed with its widget in operation 12 or at the end of
  // the run.
  std::vector<UIAnimBind *> bindings;
  // These are borrowed: the records belong to the agents' bind lists. Each operation below that
  // may remove records empties this vector, or a later unbind would use a freed one.
  std::vector<UIAA_BindItem *> items;

  while (r.More()) {
    // Every operation takes these three bytes and the 16-bit pos, whether it uses them or not. If
    // the input ends at the operation byte, the operands are 0.
    const MDWord op = r.U8() % 16, x = r.U8(), y = r.U8();
    UIAnimAgent *a = AgentOf(t, x);
    MInt32 pos = (MInt32)r.S16();
    switch (op) {
      case 0:
        UIAA_DoAnimation(a, y % 8, r.U8(), r.U8() & 1 ? &pos : nullptr);
        break;
      case 1: {
        MDWord st;
        MInt32 s0, s1;
        UIAA_GetAnimationStatus(a, y % 8, &st);
        UIAA_GetAnimationTime(a, y % 8, &s0, &s1);
        // Called whatever the status was, so the end is also handled for animations that are not
        // running or do not exist.
        UIAA_HandleAnimEnd(a, y % 8);
        break;
      }
      case 2: {
        UIAA_BindItem *bi = UIAA_BindAnimation(a, y % 8, UIAA_GetObjHandle(a, r.U8()), r.U8(), pos,
                                               r.U8() & 1, nullptr, nullptr, 0);
        if (bi) items.push_back(bi);
        break;
      }
      // The element byte decides between one element and the whole widget, which is chosen by 0.
      // The group to unbind comes from the input, not from g; staying below 8 lets it hit the
      // early groups as well as miss.
      case 3: {
        MDWord g = 0;
        UIAA_BindOneMatrix(a, y % 8, t.widgets[r.U8() % t.widgets.size()], r.U8(), r.U8(), pos, &g);
        UIAA_UnBindOneMatrix(a, y % 8, nullptr, r.U8(), r.U8() % 8);
        items.clear();
        break;
      }
      case 4:
        UIAA_UnBindAllAnimation(a, y % 8);
        items.clear();
        break;
      case 5: {
        MPOINT p = {pos, (MInt32)r.S16()};
        MHandle el;
        UTIL_FRECT rect;
        UIAA_HitTest(a, &p, &el);
        UIAA_Get2DObjRect(a, r.U8(), &rect);
        UIAA_Offset3DObjPos(a, r.U8(), pos, 3);
        break;
      }
      case 6: {
        // The second field runs from -1 to 5, so a negative value is tried too: byte 0 gives -1
        // and byte 13 gives 5.
        const UIAA_TextureBind tb = {r.U8(), (MInt32)(r.U8() % 7) - 1, 0, 0, pos, 1, 2,
                                     3,      (MInt32)(r.U8() & 1)};
        if (r.U8() & 1)
          UIAA_BindTexture(a, y, &tb);
        else
          UIAA_UnbindTexture(a, y, &tb);
        break;
      }
      case 7:
        // The other operations hand a null agent on; this one skips it. The objects may come from
        // another widget's agent than a.
        if (a) {
          UIAA_MoveWidgetToNext(a, UIAA_GetObjHandle(AgentOf(t, r.U8()), r.U8()));
          UIAA_MoveWidgetToPrevious(a, UIAA_GetObjHandle(AgentOf(t, r.U8()), r.U8()));
        }
        break;
      case 8:
        if (!comps.empty()) {
          const MInt32 param[2] = {pos, (MInt32)y};
          DMCAM_ComAnimOperate(m, comps[x % comps.size()], r.U8() % 9,
                               r.U8() & 1 ? param : nullptr);
        }
        break;
      case 9:
        // Time moves first, so that the manager and the bindings step at the same new moment.
        world.now += r.U16();
        DMCAM_TaskRun(m);
        for (UIAnimBind *b : bindings) UIAB_DoStep(b);
        break;
      case 10: {
        const UIAnimBindParam bp = {t.widgets[x % t.widgets.size()],
                                    y % 8,
                                    pos,
                                    (MInt32)r.S16(),
                                    (MInt32)(MInt8)r.U8(),
                                    (MInt32)(r.U8() & 1)};
        UIAnimBind *b = nullptr;
        // Only bindings that were really made are kept, to be stepped, given values and destroyed
        // later.
        if (UIAB_Create(&bp, &b) == 0) bindings.push_back(b);
        break;
      }
      case 11:
        if (!bindings.empty()) {
          UIAnimBind *b = bindings[x % bindings.size()];
          // The factor spreads the values far beyond the 16-bit input, up to about 3.18 million
          // either way, which still fits in 32 bits.
          UIAB_SetValue(b, pos * 97);
          UIAB_GetAbsPhaseIndex(b);
          UIAB_GetAbsPhaseIndexEx(b);
          UIAB_GetOffsetByIndex(b, (MInt32)(MInt8)y);
        }
        break;
      case 12: {
        // A widget goes: its bindings and compounds first, then its agent, as its Destroy does.
        const size_t i = x % t.widgets.size();
        UIWidget *w = t.widgets[i];
        // Going backwards, an erase shifts only entries already visited.
        for (size_t k = bindings.size(); k-- > 0;)
          if (bindings[k]->widget == w) {
            UIAB_Destroy(bindings[k]);
            bindings.erase(bindings.begin() + (long)k);
          }
        DMCAM_RemoveWidget(m, w);
        comps.clear();
        // Removing the widget may have destroyed compounds, so the list is rebuilt from what the
        // manager still holds instead of keeping old pointers.
        for (DMLINode *n = DMLI_Begin(m->comAnims); n; n = DMLI_Next(m->comAnims, n))
          comps.push_back((DMCAM_ComAnim *)DMLI_Value(m->comAnims, n));
        items.clear();
        if (w->block.hAgent) UIAA_Destroy((UIAnimAgent *)w->block.hAgent);
        // The widget itself stays in the tree with a null agent, so later operations can still
        // pick it, and picking it here again does not destroy the agent twice.
        w->block.hAgent = nullptr;
        break;
      }
      // Here y goes in whole, unlike the animation IDs, which are cut to 0 to 7. The sign of pos
      // also gives negative offsets and crop origins.
      case 13: {
        QVUW_OBJMatrix mx = {1, 1, 1, 0, 0, 0, (MFloat)pos, 0, 0};
        UIAA_SetObjMatrix(a, y, &mx);
        UIAA_OffsetObjMatrix(a, y, &mx);
        UIAA_ScaleObject(a, y, 0.5f, 2.0f);
        const MRECT rc = {pos, 0, 10, 10};
        UIAA_SetObjectCrop(a, y, &rc);
        UIAA_OffsetObjViewPort(a, y, pos, -pos);
        break;
      }
      case 14: {
        const UIAA_PresetAnimParam pp = {(MByte)y, pos / 100.0f, -pos / 7.0f, 1, 2, 3};
        UIAA_SetPresetAnimProp(a, y % 8, &pp);
        // The ratio may be zero or negative: pos 75 gives 1.5 and pos -100 gives -2.
        UIAA_SetAnimPlayRatio(a, y % 8, (MFloat)pos / 50.0f);
        UIAA_SetEvent(a, y % 8, pos, (MInt32)r.U8(), (MInt32)(r.U8() % 3));
        UIAA_RepeatAnimation(a, y % 8, (MInt32)(r.U8() & 1));
        break;
      }
      default: {
        const UIAA_AnimMatrixRequest req = {y % 8, t.widgets[x % t.widgets.size()], r.U8(), pos};
        MFloat pose[9];
        UIAA_GetAnimMatrix(a, &req, pose);
        // Only the newest record is unbound. It may belong to another agent than a, which
        // UIAA_UnbindAnimation allows because it works on the record's own agent.
        if (!items.empty()) UIAA_UnbindAnimation(a, items.back());
        items.clear();
        break;
      }
    }
  }
  // The same order as in operation 12: bindings, then compounds, then agents from the children up.
  // The tree frees the widgets only on return, when nothing made in this run refers to them any
  // more.
  for (UIAnimBind *b : bindings) UIAB_Destroy(b);
  for (UIWidget *w : t.widgets) DMCAM_RemoveWidget(m, w);
  for (size_t i = t.widgets.size(); i-- > 0;)
    if (t.widgets[i]->block.hAgent) UIAA_Destroy((UIAnimAgent *)t.widgets[i]->block.hAgent);
  QvTestSetClock(nullptr, nullptr);
  return 0;
}
