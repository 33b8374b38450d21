// Test helpers of the widget layer: an instance with the recording engine, trees built as the
// UI library loader builds them (through the loader entries of the call table), a message log
// per widget, a recording trackball conjoin and a scripted gesture recogniser.
#ifndef QVUI_UI_CORE_UIWIDGET_TESTUTIL_H
#define QVUI_UI_CORE_UIWIDGET_TESTUTIL_H

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/qv_testhooks.h"
#include "platform/ui_alloc.h"
#include "qvui/qverror.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/ui_calls.h"
#include "ui/core/uiapp.h"
#include "ui/core/uiapp_testutil.h"
#include "ui/core/uimessagemgr.h"
#include "ui/core/uinotifymgr.h"
#include "ui/core/uipanel.h"
#include "ui/core/uipanelmgr.h"
#include "ui/core/uiwidget.h"
#include "ui/core/uianimagent.h"
#include "ui/core/uianimbind.h"
#include "ui/core/uielement.h"

namespace wtest {

// ---- What the tests build.

struct ElementDesc {
  MDWord id;
  MDWord objIndex;
  MInt32 drawOrder = 1;
  bool main = false;
  MInt32 style = 2;
  bool textured = false;  // colour textures of the looks 1, 3, 6 and 7
};

struct NodeDesc {
  std::string name;
  MDWord id = 0;
  bool panel = false;
  MDWord drawOrder = 1;
  MRECT rect = {0, 0, 100, 100};
  MInt32 visible = 1;
  MInt32 enable = 1;
  std::vector<ElementDesc> elements;
  std::vector<UIEventRule> rules;
  std::vector<QVUW_TouchBindLiteParam> touches;
  std::vector<UIWT_ComAnim> comAnims;
  std::vector<MDWord> anims;  // animations of the model's tracks of the same numbers
  const UIP_XulLayout *layout = nullptr;
  std::vector<NodeDesc> children;
};

// One message that reached a widget's message procedure.
struct Logged {
  std::string widget;
  MDWord id;
  QVUI_MsgParam w, l;
};

class World;

// The user data of every test widget: its name, its world, and an optional reaction.
struct Peer {
  World *world;
  std::string name;
  MHandle widget = nullptr;
};

// Everything a test of the widget layer stands on. One world at a time (the call table is
// global).
class World {
 public:
  uiapptest::Instance in;
  qvtest::RecordingEngine *engine = nullptr;
  std::vector<Logged> log;
  std::map<std::string, MHandle> widgets;
  std::vector<std::unique_ptr<Peer>> peers;
  std::map<MDWord, NodeDesc> library;  // panels the loader can load, by ID
  // Reactions: called after the logging of a message that reached the named widget.
  std::map<std::string, std::function<void(MDWord, QVUI_MsgParam, QVUI_MsgParam)>> react;
  int loadedElements = 0;
  UINotifyMgr *notify = nullptr;

  explicit World(bool withEngine = true) {
    saved_ = g_UIResourceCalls;
    s_world = this;
    g_UIResourceCalls.QVUI_XulLDLoadElement = LoadElement;
    g_UIResourceCalls.QVUI_XulLDLoadPanel = LoadPanel;
    if (withEngine) {
      // The agents register their animations with the display's notification manager (on the
      // heap: it outlives the instance's pool).
      const UINTMG_CreateParam np = {nullptr};
      EXPECT_EQ(UINTMG_Create(&np, &notify), 0u);
      engine = in.WithEngine(Display());
    }
    UIAPP_SetRatio(in.app, 1.0f, 1.0f);
    const MRECT view = {0, 0, 1000, 1000};
    UIAPP_SetViewPort(in.app, &view);
    // Elements load their looks into a texture manager (the instance destroys it).
    if (withEngine) {
      const DMTM_CreateParam tp = {in.app, DMTM_MODE_EXACT, DMTM_DEFAULT_CACHE_LIMIT};
      DMTextureMgr *tm = nullptr;
      EXPECT_EQ(DMTM_Create(&tp, &tm), 0u);
      ((UIAPP_Context *)in.app)->textureMgr = tm;
    }
    // What the tests build comes from the heap, not from the instance's pool: the sanitizers
    // see a widget or element touched after it went, and what is never freed.
    pool_ = UTIL_SetAppPoolAccessor(nullptr);
  }
  // A world on an instance made by someone else, whose display that someone gives.
  World(MHandle cm, MHandle app) : in(cm, app) {
    saved_ = g_UIResourceCalls;
    s_world = this;
    g_UIResourceCalls.QVUI_XulLDLoadElement = LoadElement;
    g_UIResourceCalls.QVUI_XulLDLoadPanel = LoadPanel;
  }
  ~World() {
    if (pool_) UTIL_SetAppPoolAccessor(pool_);
    if (in.app && in.owned) QVUI_Destroy(in.app);
    if (in.owned) in.app = nullptr;
    if (notify) UINTMG_Destroy(notify);
    g_UIResourceCalls = saved_;
    s_world = nullptr;
  }
  // The model resource and scene the widgets' objects come from.
  MDWord binId = 0, sceneId = 0;
  World(const World &) = delete;
  World &operator=(const World &) = delete;

  MHandle app() const { return in.app; }
  // The display the world gives its instance: the engine, the notification manager, the loader.
  UIAPP_TestDisplay Display() {
    UIAPP_TestDisplay d = {};
    d.engine = engine;
    d.notifyMgr = notify;
    d.xulLoader = (MHandle)this;
    return d;
  }
  UIMessageManager *mm() const { return (UIMessageManager *)UIAPP_GetMsgMgr(in.app); }
  UIPanelManager *pm() const { return (UIPanelManager *)UIAPP_GetPanelMgr(in.app); }
  MHandle W(const std::string &name) const { return widgets.at(name); }

  // Builds a tree as the loader would; a panel root joins the panel manager when asked.
  MHandle Build(const NodeDesc &desc, MHandle parent = nullptr, bool addPanel = true) {
    MHandle w = Create(desc, parent);
    if (w && !parent && desc.panel && addPanel) {
      EXPECT_EQ(UIPMGR_AddPanel(pm(), w), 0u);
    }
    return w;
  }

  // The messages of one widget (IDs only), or of all widgets.
  std::vector<MDWord> Ids(const std::string &name = "") const {
    std::vector<MDWord> v;
    for (const Logged &l : log)
      if (name.empty() || l.widget == name) v.push_back(l.id);
    return v;
  }
  // The widgets that received a message, in order.
  std::vector<std::string> Receivers(MDWord id) const {
    std::vector<std::string> v;
    for (const Logged &l : log)
      if (l.id == id) v.push_back(l.widget);
    return v;
  }
  // Engine objects in draw order as "widget.element" names.
  std::vector<std::string> EngineOrder() const {
    std::vector<std::string> v;
    for (qvtest::RecordedObject *o : engine->order) v.push_back(NameOf((QVAE_Object)o));
    return v;
  }
  std::string NameOf(QVAE_Object o) const {
    for (auto &kv : widgets) {
      DMLIList *l = UIWT_GetElementList(kv.second);
      for (DMLINode *n = DMLI_Begin(l); n; n = DMLI_Next(l, n))
        if (UIET_GetQVAEObject(DMLI_Value(l, n)) == o)
          return kv.first + "." + std::to_string(UIET_GetID(DMLI_Value(l, n)));
    }
    return "?";
  }
  // Forgets a widget that the test destroyed (its peer stays for the log).
  void Forget(const std::string &name) { widgets.erase(name); }

  static World *Current() { return s_world; }

 private:
  UIResourceCalls saved_;
  UTIL_AppPoolFn pool_ = nullptr;
  static inline World *s_world = nullptr;

  static MInt32 LogProc(MHandle user, MDWord id, QVUI_MsgParam w, QVUI_MsgParam l) {
    Peer *p = (Peer *)user;
    p->world->log.push_back({p->name, id, w, l});
    auto it = p->world->react.find(p->name);
    if (it != p->world->react.end() && it->second) it->second(id, w, l);
    return 0;
  }

  UIWidgetInitParam *Describe(const NodeDesc &s, MHandle parent, UIPanelInitParam *pp) {
    memset(pp, 0, sizeof(*pp));
    UIWidgetInitParam &d = pp->widget;
    d.hApp = in.app;
    d.hParent = parent;
    d.hLoader = (MHandle)this;
    d.rect = s.rect;
    d.dwClassType = s.panel ? UIP_CLASS : UIWT_CLASS;
    d.lVisible = s.visible;
    d.lEnable = s.enable;
    d.lPanel = s.panel ? 1 : 0;
    d.dwClassID = d.dwClassType;
    d.dwID = s.id;
    d.lFrameFlag = 1;
    d.lDefaultFrameType = -1;
    d.dwDrawOrder = s.drawOrder;
    d.dwBinID = binId;
    d.dwSceneID = sceneId;
    snprintf(d.szClassName, sizeof(d.szClassName), "%s", s.name.c_str());
    pp->hPanelMgr = pm();
    return &d;
  }

  MHandle Create(const NodeDesc &s, MHandle parent) {
    UIPanelInitParam pp;
    UIWidgetInitParam *d = Describe(s, parent, &pp);
    std::vector<UIWT_ElementRef> refs;
    for (const ElementDesc &e : s.elements) refs.push_back({e.objIndex, &e});
    if (!refs.empty()) {
      d->dwElementCount = (MDWord)refs.size();
      d->pElements = refs.data();
    }
    if (!s.rules.empty()) {
      d->dwRuleCount = (MDWord)s.rules.size();
      d->pRules = s.rules.data();
    }
    if (!s.touches.empty()) {
      d->dwTouchCount = (MDWord)s.touches.size();
      d->pTouches = s.touches.data();
    }
    if (!s.comAnims.empty()) {
      d->dwComAnimCount = (MDWord)s.comAnims.size();
      d->pComAnims = s.comAnims.data();
    }
    std::vector<UIAnimInfo> anims;
    for (MDWord id : s.anims) {
      UIAnimInfo a = {};
      a.dwAnimID = a.dwResID = id;
      anims.push_back(a);
    }
    if (!anims.empty()) {
      d->dwAnimCount = (MDWord)anims.size();
      d->pAnims = anims.data();
    }
    d->pLayout = s.layout;
    MHandle w = nullptr;
    const MRESULT res = s.panel ? UIP_Create(in.cm, d, &w) : UIWT_Create(in.cm, d, &w);
    if (res != 0) {
      if (w) UIWT_Block(w)->vt.Destroy(w);
      return nullptr;
    }
    peers.push_back(std::make_unique<Peer>(Peer{this, s.name, w}));
    UIWT_SetUserData(w, peers.back().get());
    UIWT_Block(w)->vt.SetUserMsgProc(w, LogProc);
    widgets[s.name] = w;
    for (const NodeDesc &c : s.children) Create(c, w);
    UIWT_AutoBindAllTouch(w);
    if (parent) {
      const MRESULT r = UIWT_AddSub(parent, w);
      EXPECT_EQ(r, 0u) << s.name;
    }
    return w;
  }

  static MHandle LoadElement(MHandle loader, MHandle widget, const MVoid *record) {
    World *world = (World *)loader;
    const ElementDesc *e = (const ElementDesc *)record;
    if (!world || !e) return nullptr;
    world->loadedElements++;
    // As the loader describes an element: one without textures of its own shows its object.
    UIElementInitParam d;
    memset(&d, 0, sizeof(d));
    d.dwElemID = e->id;
    d.dwObjID = e->objIndex;
    d.lVisible = 1;
    d.hWidget = widget;
    d.dwClassID = UIET_CLASS;
    d.lStyle = e->style;
    d.lWidth = d.lHeight = 4;
    d.lFrameType = 0;
    d.hFrameTypeWidget = widget;
    d.hApp = world->in.app;
    d.lMainElement = e->main ? 1 : 0;
    d.lHasTextures = e->textured ? 1 : 0;
    d.lDrawOrder = e->drawOrder;
    static const UIElementTexture looks[4] = {
        {1, 0x0000FFu, 4, 4, 0, nullptr},
        {3, 0x808080u, 4, 4, 0, nullptr},
        {6, 0x000000u, 4, 4, 0, nullptr},
        {7, 0x00FF00u, 4, 4, 0, nullptr},
    };
    if (e->textured) {
      d.dwTextureCount = 4;
      d.pTextures = looks;
    }
    MHandle element = nullptr;
    if (UIET_Create(world->in.cm, &d, &element) != 0) {
      if (element) ((UIElement *)element)->pVTable->Destroy(element);
      return nullptr;
    }
    return element;
  }

  static MRESULT LoadPanel(MHandle loader, MDWord panelId, MHandle manager, MHandle *panel,
                           const UIHostPeer *peer) {
    (void)manager;
    (void)peer;
    World *world = (World *)loader;
    if (!world || !panel) return 2;
    auto it = world->library.find(panelId);
    if (it == world->library.end()) return 2;
    *panel = world->Create(it->second, nullptr);
    return *panel ? 0 : 4;
  }
};

// A description of an element record for NodeDesc.
inline ElementDesc Elem(MDWord id, MDWord objIndex, MInt32 drawOrder = 1, bool main = false,
                        bool textured = false) {
  ElementDesc e;
  e.id = id;
  e.objIndex = objIndex;
  e.drawOrder = drawOrder;
  e.main = main;
  e.textured = textured;
  return e;
}

inline UIEventRule Rule(MDWord msg, MDWord anim, MDWord op, MDWord kind = UIWT_RULE_MESSAGE) {
  UIEventRule r = {};
  r.dwMsgID = msg;
  r.dwAnimID = anim;
  r.dwOperation = op;
  r.dwKind = kind;
  return r;
}

// ---- A recording trackball conjoin and trackball, and a scripted gesture recogniser, installed
// into the subsystem-5 call table for the lifetime of a Kinetics object (made before the World,
// since the message manager creates its recogniser when the instance starts).

struct FakeTrack {
  MLong pos = 0;
  MLong step = 0;
  MBool statik = 1;
  MLong mode = 0;
  MLong limit[4] = {0, 0, 0, 0};
};

struct FakeBind {
  UITBC_BINDPARAM p;
  MInt32 blocked = 0;
  FakeTrack track;
  // A binding goes with its receiver, as the conjoin's do: an animation binding is destroyed.
  ~FakeBind() {
    if (p.receiverType == UITBC_RECEIVER_ANIMBIND) UIAB_Destroy((UIAnimBind *)p.receiverTarget);
  }
};

struct FakeConjoin {
  MHandle owner;
  std::vector<FakeBind *> binds;
};

// A translation the scripted recogniser gives for the next record it sees.
struct Gesture {
  MDWord id;
  QVUI_MsgParam w, l;
  MLong x, y;
};

class Kinetics {
 public:
  std::vector<std::string> ops;  // conjoin and trackball operations in order
  std::vector<FakeConjoin *> conjoins;
  std::vector<Gesture> script;  // consumed from the front, one per translation
  int failCreateBind = 0;       // refuse the next n binding creations
  int liveConjoins = 0;

  Kinetics() {
    saved_ = g_UIControlCalls;
    s_k = this;
    UIControlCalls &c = g_UIControlCalls;
    c.UITBC_Create = [](MHandle *owner, struct _tag_UITBC_CONJOIN **out) -> MRESULT {
      if (!out) return 2;
      FakeConjoin *f = new FakeConjoin{owner ? *owner : nullptr, {}};
      s_k->conjoins.push_back(f);
      s_k->liveConjoins++;
      *out = (struct _tag_UITBC_CONJOIN *)f;
      return 0;
    };
    c.UITBC_Destroy = [](struct _tag_UITBC_CONJOIN *cj) {
      FakeConjoin *f = (FakeConjoin *)cj;
      if (!f) return;
      for (FakeBind *b : f->binds) delete b;
      for (auto &x : s_k->conjoins) {
        if (x == f) x = nullptr;
      }
      s_k->liveConjoins--;
      delete f;
    };
    c.UITBC_CreateBind = [](struct _tag_UITBC_CONJOIN *cj, UITBC_BINDPARAM *p) -> MHandle {
      FakeConjoin *f = (FakeConjoin *)cj;
      if (!f || !p) return nullptr;
      if (s_k->failCreateBind > 0) {
        s_k->failCreateBind--;
        return nullptr;
      }
      for (FakeBind *b : f->binds) {
        if (b->p.receiverType == p->receiverType && b->p.receiverId == p->receiverId)
          return nullptr;
      }
      FakeBind *b = new FakeBind();
      b->p = *p;
      b->track.pos = p->startPos;
      b->track.step = p->clipStep;
      f->binds.push_back(b);
      s_k->ops.push_back("CreateBind " + std::to_string(p->receiverType) + "," +
                         std::to_string((long long)p->receiverId));
      return b;
    };
    c.UITBC_DestroyBind = [](struct _tag_UITBC_CONJOIN *cj, MHandle bind) -> MRESULT {
      FakeConjoin *f = (FakeConjoin *)cj;
      if (!f || !bind) return 2;
      for (size_t i = 0; i < f->binds.size(); i++) {
        if (f->binds[i] == bind) {
          delete f->binds[i];
          f->binds.erase(f->binds.begin() + i);
          return 0;
        }
      }
      return 5;
    };
    c.UITBC_GetBindHandle = [](struct _tag_UITBC_CONJOIN *cj, MInt32 type, intptr_t id) -> MHandle {
      FakeConjoin *f = (FakeConjoin *)cj;
      if (!f) return nullptr;
      for (FakeBind *b : f->binds) {
        if (b->p.receiverType == type && b->p.receiverId == id) return b;
      }
      return nullptr;
    };
    c.UITBC_GetTrack = [](MHandle bind) -> struct _tag_UITB_TRACKBALL * {
      return bind ? (struct _tag_UITB_TRACKBALL *)&((FakeBind *)bind)->track : nullptr;
    };
    c.UITBC_GetCount = [](struct _tag_UITBC_CONJOIN *cj) -> MInt32 {
      return cj ? (MInt32)((FakeConjoin *)cj)->binds.size() : 0;
    };
    c.UITBC_Block = [](struct _tag_UITBC_CONJOIN *cj, MHandle bind, MInt32 flag) -> MRESULT {
      if (!cj || !bind) return 2;
      ((FakeBind *)bind)->blocked = flag;
      s_k->ops.push_back("Block " + std::to_string(flag));
      return 0;
    };
    c.UITBC_SetLimit = [](struct _tag_UITBC_CONJOIN *cj, MHandle bind, MInt32 a, MInt32 b,
                          MInt32 cc, MInt32 d) -> MRESULT {
      if (!cj || !bind) return 2;
      s_k->ops.push_back("SetLimit " + std::to_string(a) + "," + std::to_string(b) + "," +
                         std::to_string(cc) + "," + std::to_string(d));
      return 0;
    };
    c.UITBC_DragBegin = [](struct _tag_UITBC_CONJOIN *cj, MInt32 x, MInt32 y) -> MRESULT {
      return Op(cj, "DragBegin", x, y);
    };
    c.UITBC_Drag = [](struct _tag_UITBC_CONJOIN *cj, MInt32 x, MInt32 y) -> MRESULT {
      return Op(cj, "Drag", x, y);
    };
    c.UITBC_DragEnd = [](struct _tag_UITBC_CONJOIN *cj) -> MRESULT {
      return cj ? (s_k->ops.push_back("DragEnd"), 0) : 2;
    };
    c.UITBC_TouchDrop = [](struct _tag_UITBC_CONJOIN *cj, MInt32 x, MInt32 y) -> MRESULT {
      return Op(cj, "TouchDrop", x, y);
    };
    c.UITBC_Flick = [](struct _tag_UITBC_CONJOIN *cj, MInt32 x, MInt32 y) -> MRESULT {
      return Op(cj, "Flick", x, y);
    };
    c.UITBC_DoStep = [](struct _tag_UITBC_CONJOIN *cj) -> MRESULT {
      return cj ? (s_k->ops.push_back("DoStep"), 0) : 2;
    };
    c.UITB_GetPos = [](struct _tag_UITB_TRACKBALL *t) -> MLong { return t ? T(t)->pos : 2; };
    c.UITB_IsStatic = [](struct _tag_UITB_TRACKBALL *t) -> MBool { return t ? T(t)->statik : 1; };
    c.UITB_GetStep = [](struct _tag_UITB_TRACKBALL *t) -> MLong { return t ? T(t)->step : 0; };
    c.UITB_SetPos = [](struct _tag_UITB_TRACKBALL *t, MLong pos) -> MRESULT {
      if (!t) return 2;
      T(t)->pos = pos;
      s_k->ops.push_back("SetPos " + std::to_string(pos));
      return 0;
    };
    c.UITB_SetLimit = [](struct _tag_UITB_TRACKBALL *t, MLong a, MLong b, MLong cc,
                         MLong d) -> MRESULT {
      if (!t) return 2;
      if (!(a <= cc && cc <= d && d <= b)) return 2;
      T(t)->limit[0] = a;
      T(t)->limit[1] = b;
      T(t)->limit[2] = cc;
      T(t)->limit[3] = d;
      return 0;
    };
    c.UITB_SetMode = [](struct _tag_UITB_TRACKBALL *t, MLong m) -> MRESULT {
      if (!t) return 2;
      T(t)->mode = m;
      return 0;
    };
    c.UITB_SetLocus = [](struct _tag_UITB_TRACKBALL *t, MLong m, const MLong *p) -> MRESULT {
      if (!t || m < 1 || m > 3) return 2;
      s_k->ops.push_back("SetLocus " + std::to_string(m) + "," + std::to_string(p[0]) + "," +
                         std::to_string(p[1]));
      return 0;
    };
    c.UITB_Stop = [](struct _tag_UITB_TRACKBALL *t) -> MRESULT {
      return t ? (s_k->ops.push_back("Stop"), 0) : 2;
    };
    c.UITB_SlowStop = [](struct _tag_UITB_TRACKBALL *t) -> MRESULT { return t ? 5 : 2; };
    c.UITB_UniformOffset = [](struct _tag_UITB_TRACKBALL *t, MLong d, MLong v) -> MRESULT {
      if (!t) return 2;
      s_k->ops.push_back("UniformOffset " + std::to_string(d) + "," + std::to_string(v));
      return 0;
    };
    c.UITB_Auto = [](struct _tag_UITB_TRACKBALL *t) -> MRESULT {
      return t ? (s_k->ops.push_back("Auto"), 0) : 2;
    };
    c.UITG_Create = [](MHandle *, struct _tag_UITG_GESTURE **out) -> MRESULT {
      if (!out) return 2;
      *out = (struct _tag_UITG_GESTURE *)s_k;
      return 0;
    };
    c.UITG_Destroy = [](struct _tag_UITG_GESTURE *g) -> MRESULT { return g ? 0 : 2; };
    c.UITG_SetGestureinfo = [](struct _tag_UITG_GESTURE *g, const QVUI_GestureInfo *) -> MRESULT {
      return g ? 0 : 2;
    };
    c.UITG_TranslateMouseMsg = [](struct _tag_UITG_GESTURE *g, UIMSG_Message *m) -> MBool {
      if (!g || !m || s_k->script.empty()) return 0;
      const Gesture x = s_k->script.front();
      s_k->script.erase(s_k->script.begin());
      if (x.id == 0) return 0;
      m->dwMsgID = x.id;
      m->wParam = x.w;
      m->lParam = x.l;
      m->x = x.x;
      m->y = x.y;
      return 1;
    };
    c.UITG_NeedCheckLongPress = [](struct _tag_UITG_GESTURE *) -> MBool { return 0; };
    c.UITG_NothingPending = [](const struct _tag_UITG_GESTURE *) -> MBool { return 1; };
  }
  ~Kinetics() {
    g_UIControlCalls = saved_;
    s_k = nullptr;
  }
  Kinetics(const Kinetics &) = delete;
  Kinetics &operator=(const Kinetics &) = delete;

  static FakeConjoin *Of(MHandle widget) { return (FakeConjoin *)UIWT_Block(widget)->hConjoin; }

 private:
  UIControlCalls saved_;
  static inline Kinetics *s_k = nullptr;
  static FakeTrack *T(struct _tag_UITB_TRACKBALL *t) { return (FakeTrack *)t; }
  static MRESULT Op(struct _tag_UITBC_CONJOIN *cj, const char *name, MInt32 x, MInt32 y) {
    if (!cj) return 2;
    s_k->ops.push_back(std::string(name) + " " + std::to_string(x) + "," + std::to_string(y));
    return 0;
  }
};

// Serves the UI allocator from the heap for its lifetime, so that an injected failure is not
// rescued by the fallback from the instance's pool to the heap. Blocks allocated meanwhile may
// be freed at any time; blocks of the pool must not be freed meanwhile.
class HeapOnly {
 public:
  HeapOnly() : saved_(UTIL_SetAppPoolAccessor(nullptr)) {}
  ~HeapOnly() { UTIL_SetAppPoolAccessor(saved_); }
  HeapOnly(const HeapOnly &) = delete;
  HeapOnly &operator=(const HeapOnly &) = delete;

 private:
  UTIL_AppPoolFn saved_;
};

// Runs the work once to count its allocations, then once with each of them failing in turn
// (the work cleans up after itself and answers whether it succeeded); at least one run must
// fail. The UI allocator serves from the heap meanwhile (HeapOnly).
template <class Work>
void EachAllocationFails(Work work) {
  HeapOnly heap;
  QvTestFailAllocation(0);
  EXPECT_TRUE(work());
  const MInt32 total = QvTestAllocationCount();
  int failed = 0;
  for (MInt32 n = 1; n <= total; n++) {
    QvTestFailAllocation(n);
    if (!work()) failed++;
    QvTestFailAllocation(0);
  }
  EXPECT_GT(failed, 0);
}

// Packs a point as the gestures do.
inline QVUI_MsgParam Pack(MInt32 x, MInt32 y) {
  return (QVUI_MsgParam)(MInt32)(((MDWord)y << 16) | ((MDWord)x & 0xFFFFu));
}

}  // namespace wtest

#endif
