// The UI library loader building trees through the real widget, panel and element classes on a
// recording engine. Recording subclasses (under the fixture's class IDs, and under the element's
// class ID before the real element) keep every description they are initialised with, and each
// word is checked against the writer's tree: the fixture library with every record kind,
// deferred children, version-2 announcements, templates and arrays, paths at their bound, and
// every allocation failed in turn.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dmli.h"
#include "platform/qv_testhooks.h"
#include "platform/ui_alloc.h"
#include "qvui/qvcm.h"
#include "qvui/qverror.h"
#include "recording_engine.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/ui_calls.h"
#include "ui/core/ui_message.h"
#include "ui/core/uiapp.h"
#include "ui/core/uidispcore.h"
#include "ui/core/uidispdrv.h"
#include "ui/core/uidispframe.h"
#include "ui/core/uidispsurface.h"
#include "ui/core/uipaint.h"
#include "ui/core/uielement.h"
#include "ui/core/uinotifymgr.h"
#include "ui/core/uipanel.h"
#include "ui/core/uipanelmgr.h"
#include "ui/core/uiwidget.h"
#include "ui/resources/xul_loader.h"
#include "xul_fixtures.h"
#include "xul_writer.h"

namespace {

using namespace qvtest::xul;

// The recording classes of the fixtures.
constexpr MDWord kRecPanel = 0x7E000002u;
constexpr MDWord kRecWidget = 0x7E000003u;
constexpr MDWord kBinId = 77;

// ---------------------------------------------------------------------------------------------
// What the recording classes saw.

struct SeenWidget {
  MHandle widget;
  bool panel;
  UIPanelInitParam d;  // the widget part, and for panels the panel words
  std::vector<UIAnimInfo> anims;
  std::vector<std::vector<UIAnimBindInfo>> binds;
  std::vector<std::vector<UIAnimCurvePoint>> curves;
  std::vector<UIEventRule> rules;
  std::vector<UIWT_ElementRef> elements;
  std::vector<UIElementProperty> props;
  std::vector<QVUW_TouchBindLiteParam> touches;
  std::vector<MDWord> objIds;
  std::vector<UIWT_ComAnim> comAnims;
  std::vector<std::vector<UIWT_ComAnimStep>> steps;
  std::vector<MDWord> layout;  // the sixteen words, or nothing
};

struct SeenElement {
  MHandle element;
  UIElementInitParam d;
  std::vector<UIElementTexture> textures;
  std::vector<std::vector<UIEA_TextureItem>> items;
  std::vector<UIElementProperty> props;
};

std::vector<SeenWidget> g_widgets;
std::vector<SeenElement> g_elements;
MRESULT (*g_elementInit)(MHandle, const MVoid *) = nullptr;

template <typename T>
std::vector<T> Copy(const T *p, MDWord n) {
  return p ? std::vector<T>(p, p + n) : std::vector<T>();
}

void Record(MHandle w, const UIWidgetInitParam *p, bool panel) {
  SeenWidget s;
  s.widget = w;
  s.panel = panel;
  memset(&s.d, 0, sizeof(s.d));
  if (panel)
    s.d = *reinterpret_cast<const UIPanelInitParam *>(p);
  else
    s.d.widget = *p;
  s.anims = Copy(p->pAnims, p->dwAnimCount);
  for (const UIAnimInfo &a : s.anims) {
    s.binds.push_back(Copy(a.pBinds, a.dwBindCount));
    s.curves.push_back(Copy(a.pCurvePoints, a.dwCurvePointCount));
  }
  s.rules = Copy(p->pRules, p->dwRuleCount);
  s.elements = Copy(p->pElements, p->dwElementCount);
  s.props = Copy(static_cast<const UIElementProperty *>(p->pProps), p->dwPropCount);
  s.touches = Copy(p->pTouches, p->dwTouchCount);
  s.objIds = Copy(p->pObjIDs, p->dwObjIDCount);
  s.comAnims = Copy(p->pComAnims, p->dwComAnimCount);
  for (const UIWT_ComAnim &c : s.comAnims) s.steps.push_back(Copy(c.pSteps, c.dwStepCount));
  if (p->pLayout) s.layout = Copy(static_cast<const MDWord *>(p->pLayout), 16);
  g_widgets.push_back(s);
}

// The allocations made inside the widget layer's Init operations, as spans (first, last] of the
// allocation counter.
std::vector<std::pair<MInt32, MInt32>> g_initSpans;
int g_initDepth = 0;
MInt32 g_spanStart = 0;
struct InitSpan {
  InitSpan() {
    if (g_initDepth++ == 0) g_spanStart = QvTestAllocationCount();
  }
  ~InitSpan() {
    if (--g_initDepth == 0) g_initSpans.push_back({g_spanStart, QvTestAllocationCount()});
  }
};
// Within those, the allocations of an element's making up to its Init (its description and its
// component), which are the loader's again.
std::vector<std::pair<MInt32, MInt32>> g_elementSpans;
MInt32 g_elementStart = -1;
void EndElementSpan() {
  if (g_elementStart >= 0) g_elementSpans.push_back({g_elementStart, QvTestAllocationCount()});
  g_elementStart = -1;
}
MHandle SpannedLoadElement(MHandle loader, MHandle widget, const MVoid *record) {
  g_elementStart = QvTestAllocationCount();
  MHandle e = QVUI_XulLDLoadElement(loader, widget, record);
  EndElementSpan();
  return e;
}
bool In(const std::vector<std::pair<MInt32, MInt32>> &spans, MInt32 n) {
  for (const auto &s : spans)
    if (n > s.first && n <= s.second) return true;
  return false;
}

MRESULT RecWidgetInit(MHandle w, const UIWidgetInitParam *p) {
  InitSpan span;
  Record(w, p, p->lPanel != 0);
  return VUIWT_Init(w, p);
}
MRESULT RecPanelInit(MHandle w, const UIWidgetInitParam *p) {
  InitSpan span;
  Record(w, p, p->lPanel != 0);
  return VUIP_Init(w, p);
}
MRESULT RecElementInit(MHandle e, const MVoid *param) {
  EndElementSpan();
  const UIElementInitParam *p = static_cast<const UIElementInitParam *>(param);
  SeenElement s;
  s.element = e;
  s.d = *p;
  s.textures = Copy(p->pTextures, p->dwTextureCount);
  for (const UIElementTexture &t : s.textures) s.items.push_back(Copy(t.pItems, t.dwItemCount));
  s.props = Copy(p->pProps, p->dwPropCount);
  g_elements.push_back(s);
  return g_elementInit(e, param);
}

MRESULT RecWidgetCreate(MHandle cm, MVoid **object) {
  const MRESULT res = UIWT_CreateDefault(cm, object);
  if (res == 0) UIWT_Block(*object)->vt.Init = RecWidgetInit;
  return res;
}
MRESULT RecPanelCreate(MHandle cm, MVoid **object) {
  const MRESULT res = UIP_CreateDefault(cm, object);
  if (res == 0) UIWT_Block(*object)->vt.Init = RecPanelInit;
  return res;
}
MRESULT RecElementCreate(MHandle cm, MVoid **object) {
  const MRESULT res = UIET_CreateComponent(cm, object);
  if (res == 0) {
    UIElement *e = static_cast<UIElement *>(*object);
    g_elementInit = e->vt.Init;
    e->vt.Init = RecElementInit;
  }
  return res;
}

// Messages that reached a host peer: the ID, the first parameter and, for the create message,
// its record.
struct HostLog {
  struct Entry {
    MDWord id;
    QVUI_MsgParam w;
    XulCreateRecord rec;
  };
  std::vector<Entry> entries;
  std::vector<Entry> Creates() const {
    std::vector<Entry> v;
    for (const Entry &e : entries)
      if (e.id == UIMSG_ID_CREATE_CHILD) v.push_back(e);
    return v;
  }
};
MInt32 HostProc(MHandle user, MDWord id, QVUI_MsgParam w, QVUI_MsgParam l) {
  HostLog::Entry e = {id, w, {}};
  if (id == UIMSG_ID_CREATE_CHILD && l) e.rec = *reinterpret_cast<const XulCreateRecord *>(l);
  static_cast<HostLog *>(user)->entries.push_back(e);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// An instance with the recording engine, a display, a texture manager and the recording classes.

class Env {
 public:
  MHandle cm = nullptr, app = nullptr;
  MVoid *engine = nullptr;
  UINotifyMgr *notify = nullptr;
  // The recording classes go under their own IDs and under the given ones (a panel class, which
  // may also create widget records, or a widget class).
  explicit Env(MInt32 version = 0, const std::vector<std::pair<MDWord, bool>> &classes = {}) {
    g_widgets.clear();
    g_elements.clear();
    EXPECT_EQ(QVCM_Create(nullptr, &cm), 0u);
    qvtest::RegisterRecordingEngine(cm);
    // Before the instance registers the real element and classes: the first registration wins.
    QVCM_RegisterEx(cm, UIET_CLASS, 0, 0, 3, RecElementCreate);
    QVCM_RegisterEx(cm, kRecPanel, 0, 0, 3, RecPanelCreate);
    QVCM_RegisterEx(cm, kRecWidget, 0, 0, 3, RecWidgetCreate);
    for (const auto &c : classes)
      QVCM_RegisterEx(cm, c.first, 0, 0, 3, c.second ? RecPanelCreate : RecWidgetCreate);
    const QVUI_AppInitParam p = {};
    EXPECT_EQ(QVUI_Create(cm, &app, &p), 0u);
    const UINTMG_CreateParam np = {nullptr};
    EXPECT_EQ(UINTMG_Create(&np, &notify), 0u);
    EXPECT_EQ(QVCM_CreateComponent(cm, QVAE_CLASS_ENGINE, &engine), 0u);
    UIAPP_TestDisplay d = {};
    d.engine = engine;
    d.notifyMgr = notify;
    EXPECT_EQ(UIAPP_TestSetDisplay(app, &d), 0u);
    UIAPP_SetRatio(app, 1.0f, 1.0f);
    const MRECT view = {0, 0, 1000, 1000};
    UIAPP_SetViewPort(app, &view);
    const DMTM_CreateParam tp = {app, DMTM_MODE_EXACT, DMTM_DEFAULT_CACHE_LIMIT};
    DMTextureMgr *tm = nullptr;
    EXPECT_EQ(DMTM_Create(&tp, &tm), 0u);
    reinterpret_cast<UIAPP_Context *>(app)->textureMgr = tm;
    UIAPP_SetVersion(app, version);
  }
  ~Env() {
    QVUI_Destroy(app);
    if (engine) (*static_cast<const QVAE_Interface *const *>(engine))->Destroy(engine);
    UINTMG_Destroy(notify);
    QVCM_Destroy(cm);
  }
  MHandle pm() const { return UIAPP_GetPanelMgr(app); }
};

// A loader over a library's bytes, with a UID and a bin ID.
struct Loader {
  Bytes data;
  MStream stream = nullptr;
  MHandle l = nullptr;
  QVUI_UID uid = {{0x1111, 0x2222, 0x3333, 0x4444}};
  Loader(MHandle app, const Library &lib) : data(Build(LibraryFile(lib))) {
    stream = MStreamOpenFromMemoryBlock(data.data(), MInt32(data.size()));
    const XulLoaderParam p = {app, stream, 0, &uid};
    EXPECT_EQ(QVUI_XulLDCreate(&p, &l), 0u);
    QVUI_XulLDSetBinID(l, kBinId);
  }
  ~Loader() {
    QVUI_XulLDDestroy(l);
    MStreamClose(stream);
  }
};

void Destroy(MHandle w) {
  if (w) UIWT_Block(w)->vt.Destroy(w);
}

// Serves the UI allocator from the heap meanwhile, so that the leak checker sees every block of
// what is loaded (and an injected failure is not rescued by the heap behind the pool).
class HeapOnly {
 public:
  HeapOnly() : saved_(UTIL_SetAppPoolAccessor(nullptr)) {}
  ~HeapOnly() { UTIL_SetAppPoolAccessor(saved_); }

 private:
  UTIL_AppPoolFn saved_;
};

// Every widget and panel of a tree on the recording classes.
void Remap(Widget &w) {
  w.classId = w.panel ? kRecPanel : kRecWidget;
  for (Widget &c : w.children) Remap(c);
}
// The class IDs of a library's records: a class that any panel record names is a panel class.
void Classes(const Widget &w, std::map<MDWord, bool> *out) {
  (*out)[w.classId] = (*out)[w.classId] || w.panel;
  for (const Widget &c : w.children) Classes(c, out);
}
std::vector<std::pair<MDWord, bool>> ClassesOf(const Library &lib) {
  std::map<MDWord, bool> m;
  for (const Widget &p : lib.panels) Classes(p, &m);
  return std::vector<std::pair<MDWord, bool>>(m.begin(), m.end());
}

Library Remapped(Library lib) {
  for (Widget &p : lib.panels) Remap(p);
  return lib;
}

// ---------------------------------------------------------------------------------------------
// Checks of a description against the writer's tree.

std::vector<MDWord> PathOf(const UIWidgetInitParam &d) {
  XulPath p;
  memcpy(&p, d.levelInfo, sizeof(p));
  EXPECT_EQ(p.uid[0], 0x1111u);
  EXPECT_EQ(p.uid[3], 0x4444u);
  return std::vector<MDWord>(p.ids, p.ids + p.length);
}

void ExpectProps(const std::vector<UIElementProperty> &got, const std::vector<Property> &want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].dwPropID, want[i].id);
    EXPECT_EQ(got[i].dwType, want[i].type);
    if (want[i].type == 2) {
      EXPECT_STREQ(got[i].value.szValue, want[i].text.c_str());
    } else if (want[i].type == 1 || want[i].type == 3) {
      EXPECT_EQ(MDWord(got[i].value.lValue), want[i].value);
    }
  }
}

void ExpectAnimations(const SeenWidget &s, const Widget &w) {
  ASSERT_EQ(s.anims.size(), w.animations.size());
  std::vector<UIEventRule> rules;
  for (size_t i = 0; i < s.anims.size(); ++i) {
    const UIAnimInfo &a = s.anims[i];
    const Animation &x = w.animations[i];
    EXPECT_EQ(a.dwAnimID, x.animationId);
    EXPECT_EQ(a.dwResID, x.resourceId);
    EXPECT_EQ(a.lPreset, MInt32(x.preset));
    EXPECT_EQ(a.lRepeat, x.mode == 2 ? 1 : 0);
    const bool p = x.preset != 0;
    EXPECT_EQ(a.dwPresetClass, p ? x.presetClass : 0);
    EXPECT_EQ(a.dwFrameCount, p ? x.frameCount : 0);
    EXPECT_EQ(a.dwFrameRate, p ? x.frameRate : 0);
    EXPECT_EQ(a.dwRefObject, p ? x.referenceObject : 0);
    EXPECT_EQ(a.dwMoveParam, p ? x.presetWords[0] : 0);
    EXPECT_EQ(a.dwZoomParam[0], p ? x.presetWords[1] : 0);
    EXPECT_EQ(a.dwZoomParam[1], p ? x.presetWords[2] : 0);
    EXPECT_EQ(a.dwRotateParam[0], p ? x.presetWords[3] : 0);
    EXPECT_EQ(a.dwRotateParam[1], p ? x.presetWords[4] : 0);
    EXPECT_FLOAT_EQ(a.fRotateAngle, p ? std::stof(x.angle) : 0.0f);
    std::vector<UIAnimBindInfo> binds;
    for (const Group &g : x.groups)
      for (const auto &item : g.items)
        binds.push_back({g.track, nullptr, item[0], MInt32(item[2]), 0});
    ASSERT_EQ(s.binds[i].size(), binds.size());
    for (size_t k = 0; k < binds.size(); ++k) {
      EXPECT_EQ(s.binds[i][k].dwTrack, binds[k].dwTrack);
      EXPECT_EQ(s.binds[i][k].hObject, nullptr);
      EXPECT_EQ(s.binds[i][k].dwObjIndex, binds[k].dwObjIndex);
      EXPECT_EQ(s.binds[i][k].lKind, binds[k].lKind);
      EXPECT_EQ(s.binds[i][k].dwArgument, 0u);
    }
    ASSERT_EQ(s.curves[i].size(), x.curve.size());
    for (size_t k = 0; k < x.curve.size(); ++k) {
      EXPECT_EQ(MDWord(s.curves[i][k].x), x.curve[k][0]);
      EXPECT_EQ(MDWord(s.curves[i][k].y), std::min<uint32_t>(x.curve[k][1], 1000));
    }
    for (const auto &r : x.rules)
      rules.push_back({r[0], x.animationId, r[5], x.mode == 2, r[1], r[3], r[2], r[4], 0, 0});
    for (const auto &e : x.events)
      rules.push_back({e[1], x.animationId, e[2], 0, 0, 0, 0, 0, 1, e[0]});
  }
  ASSERT_EQ(s.rules.size(), rules.size());
  for (size_t i = 0; i < rules.size(); ++i)
    EXPECT_EQ(0, memcmp(&s.rules[i], &rules[i], sizeof(UIEventRule))) << "rule " << i;
}

// The description of a widget or panel, word by word.
void ExpectWidget(const SeenWidget &s, const Widget &w, MHandle app, MHandle loader, MHandle parent,
                  const std::vector<MDWord> &path, MDWord scene, MInt32 version) {
  SCOPED_TRACE(testing::Message() << "widget " << w.id << " (" << w.tag << ")");
  const UIWidgetInitParam &d = s.d.widget;
  EXPECT_EQ(s.panel, w.panel);
  EXPECT_EQ(d.hApp, app);
  EXPECT_EQ(d.hParent, parent);
  EXPECT_EQ(d.hLoader, loader);
  EXPECT_EQ(d.rect.left, MInt32(w.x));
  EXPECT_EQ(d.rect.top, MInt32(w.y));
  EXPECT_EQ(d.rect.right, MInt32(w.x + w.width));
  EXPECT_EQ(d.rect.bottom, MInt32(w.y + w.height));
  EXPECT_EQ(d.dwClassType, w.classId);
  EXPECT_EQ(d.dwClassID, w.classId);
  EXPECT_EQ(d.lVisible, MInt32(w.visible));
  EXPECT_EQ(d.lEnable, MInt32(w.enable));
  EXPECT_EQ(d.lPanel, w.panel ? 1 : 0);
  EXPECT_EQ(d.dwID, w.id);
  ExpectAnimations(s, w);
  ASSERT_EQ(s.elements.size(), w.elements.size());
  for (size_t i = 0; i < s.elements.size(); ++i) {
    EXPECT_EQ(s.elements[i].dwWord, w.elements[i].objectIndex);
    EXPECT_NE(s.elements[i].pRecord, nullptr);
  }
  ExpectProps(s.props, w.properties);
  ASSERT_EQ(s.touches.size(), w.touches.size());
  for (size_t i = 0; i < s.touches.size(); ++i) {
    const auto &t = w.touches[i];
    const QVUW_TouchBindLiteParam want = {nullptr,      t[0],         MInt32(t[1]), MInt32(t[3]),
                                          MInt32(t[4]), MInt32(t[2]), MInt32(t[5])};
    EXPECT_EQ(0, memcmp(&s.touches[i], &want, sizeof(want)));
  }
  ASSERT_EQ(s.objIds.size(), w.objectIds.size());
  for (size_t i = 0; i < s.objIds.size(); ++i) EXPECT_EQ(s.objIds[i], w.objectIds[i][0]);
  const size_t compounds = w.panel ? w.compounds.size() : 0;
  ASSERT_EQ(s.comAnims.size(), compounds);
  for (size_t i = 0; i < compounds; ++i) {
    const Compound &c = w.compounds[i];
    EXPECT_EQ(s.comAnims[i].hWidget, nullptr);
    EXPECT_EQ(s.comAnims[i].dwID, c.id);
    EXPECT_EQ(MDWord(s.comAnims[i].lMode), c.mode);
    EXPECT_EQ(MDWord(s.comAnims[i].lDuration), c.duration);
    ASSERT_EQ(s.steps[i].size(), c.steps.size());
    for (size_t k = 0; k < c.steps.size(); ++k) {
      EXPECT_EQ(s.steps[i][k].hWidget, nullptr);
      EXPECT_EQ(s.steps[i][k].dwAnimID, c.steps[k][0]);
      EXPECT_EQ(MDWord(s.steps[i][k].lOffset), c.steps[k][1]);
    }
  }
  EXPECT_EQ(d.lFrameFlag, MInt32(w.frameFlag));
  EXPECT_EQ(d.lDefaultFrameType, MInt32(w.defaultFrameType));
  EXPECT_EQ(d.lVersion, version);
  EXPECT_EQ(d.dwWord268, w.panel ? 0 : w.word268);
  if (w.panel && w.hasLayout) {
    ASSERT_EQ(s.layout.size(), 16u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(s.layout[i], w.layout.w[i]) << "layout word " << i;
    EXPECT_EQ(s.layout[14], MDWord(w.layout.cells.size()));
  } else {
    EXPECT_TRUE(s.layout.empty());
  }
  EXPECT_EQ(d.dwReserved[0], 1u);
  EXPECT_EQ(d.dwReserved[1] | d.dwReserved[2] | d.dwReserved[3], 0u);
  EXPECT_EQ(d.dwBinID, kBinId);
  EXPECT_EQ(d.dwSceneID, scene);
  EXPECT_EQ(d.dwDrawOrder, w.drawOrder);
  EXPECT_EQ(std::string(d.szClassName), w.tag.substr(0, 255));
  EXPECT_EQ(PathOf(d), path);
  if (w.panel) {
    EXPECT_EQ(s.d.lOpenGLMode, 0);
    EXPECT_EQ(s.d.dwPanelWords[0], w.panelWords[1]);
    EXPECT_EQ(s.d.dwPanelWords[1], w.panelWords[2]);
    EXPECT_EQ(s.d.dwPanelWords[2], w.panelWords[3]);
  }
}

// The description of an element.
void ExpectElement(const SeenElement &s, const Element &e, MHandle owner, MHandle app,
                   const QVUI_UID *uid) {
  SCOPED_TRACE(testing::Message() << "element " << e.elementId);
  const UIElementInitParam &d = s.d;
  EXPECT_EQ(d.dwElemID, e.elementId);
  EXPECT_EQ(d.dwObjID, e.objectIndex);
  EXPECT_EQ(d.lVisible, MInt32(e.visible));
  EXPECT_EQ(d.hWidget, owner);
  EXPECT_EQ(d.dwClassID, UIET_CLASS);
  EXPECT_EQ(d.lStyle, (e.flags & 1) ? 3 : 2);
  EXPECT_EQ(d.lX, MInt32(e.x));
  EXPECT_EQ(d.lY, MInt32(e.y));
  EXPECT_EQ(d.lWidth, e.width ? MInt32(e.width) : 4);
  EXPECT_EQ(d.lHeight, e.height ? MInt32(e.height) : 4);
  EXPECT_EQ(d.lWrapType, MInt32(e.wrapType));
  EXPECT_EQ(d.lFrameType, 0);
  EXPECT_EQ(d.hFrameTypeWidget, owner);
  EXPECT_EQ(d.hApp, app);
  ASSERT_NE(d.pUID, nullptr);
  EXPECT_EQ(0, memcmp(d.pUID, uid, sizeof(*uid)));
  EXPECT_EQ(d.lUseType, (e.flags & 0x800) ? 1 : (e.flags & 0x8000) ? 2 : 0);
  EXPECT_EQ(d.lMainElement, (e.flags & 0x400) ? 1 : 0);
  EXPECT_EQ(d.lHasTextures, (e.flags & 0x20) ? 1 : 0);
  EXPECT_EQ(d.lDrawOrder, MInt32(e.drawOrder));
  ExpectProps(s.props, e.properties);
  ASSERT_EQ(s.textures.size(), e.contents.size());
  for (size_t t = 0; t < e.contents.size(); ++t) {
    const Content &c = e.contents[t];
    EXPECT_EQ(s.textures[t].dwTextureID, c.textureId);
    EXPECT_EQ(s.textures[t].dwBgColor, c.background);
    EXPECT_EQ(MDWord(s.textures[t].lWidth), c.width);
    EXPECT_EQ(MDWord(s.textures[t].lHeight), c.height);
    ASSERT_EQ(s.items[t].size(), c.items.size());
    for (size_t i = 0; i < c.items.size(); ++i) {
      const Item &x = c.items[i];
      const UIEA_TextureItem &g = s.items[t][i];
      EXPECT_EQ(g.dwValue, 0u);
      switch (x.type) {
        case 1:
          EXPECT_EQ(g.dwKind, MDWord(UIEA_ITEM_COLOR));
          EXPECT_EQ(g.u.dwColor, x.p[0]);
          break;
        case 2:
          EXPECT_EQ(g.dwKind, MDWord(UIEA_ITEM_IMAGE));
          EXPECT_EQ(g.u.image.dwImageID, x.p[0]);
          EXPECT_EQ(g.u.image.dwMaskID, x.p[1]);
          EXPECT_EQ(g.dwZoom, x.p[2]);
          EXPECT_EQ(g.u.image.lReflect, 0);
          break;
        case 4:
          EXPECT_EQ(g.dwKind, MDWord(UIEA_ITEM_TEXT));
          EXPECT_EQ(g.u.text.lTextGiven, 0);
          EXPECT_EQ(g.u.text.dwStringID, x.id);
          EXPECT_EQ(g.u.text.pszText, nullptr);
          EXPECT_EQ(g.u.text.font.dwFlags, x.p[0]);
          EXPECT_EQ(MDWord(g.u.text.font.lSize), x.p[1]);
          EXPECT_EQ(MDWord(g.u.text.font.lUnderline), x.p[6]);
          EXPECT_STREQ(g.u.text.font.szFaceName, x.face.c_str());
          break;
        default:
          EXPECT_EQ(g.dwKind, 0xFFFFu);
      }
    }
  }
}

// The elements described for one widget, in order.
std::vector<const SeenElement *> ElementsOf(MHandle owner) {
  std::vector<const SeenElement *> v;
  for (const SeenElement &e : g_elements)
    if (e.d.hWidget == owner) v.push_back(&e);
  return v;
}

// One expected widget of a load: its tree (already patched), parent index, path.
struct Want {
  Widget w;
  int parent;  // index into the expectations, -1 for none
  std::vector<MDWord> path;
};

// The expected descriptions of a panel's load, depth first, as the loader walks it.
void Expect(const Library &lib, const Widget &w, int parent, std::vector<MDWord> path,
            std::vector<Want> *out) {
  out->push_back({w, parent, path});
  const int self = int(out->size()) - 1;
  for (const Widget &c : w.children) {
    std::vector<MDWord> p = path;
    p.push_back(c.id);
    if (!c.load) continue;
    if (c.instanceKind == 0) {
      if (!c.deferred) Expect(lib, c, self, p, out);
      continue;
    }
    for (const auto &t : lib.templates)
      if (c.instanceKind == 1 && t.first == c.resourceId) {
        Widget copy = *FindByPath(lib, t.second.source);
        for (const Param &prm : t.second.params) ApplyPatch(copy, prm);
        Expect(lib, copy, self, p, out);
      }
    for (const auto &a : lib.arrays)
      if (c.instanceKind > 1 && a.first == c.resourceId)
        for (uint32_t k = 0; k < a.second.copies; ++k) {
          Widget copy = *FindByPath(lib, a.second.source);
          for (const Param &prm : a.second.params)
            if (prm.copyIndex == k) ApplyPatch(copy, prm);
          Expect(lib, copy, self, p, out);  // every copy carries the whole path
        }
  }
}

// ---------------------------------------------------------------------------------------------

TEST(XulLoaderTreeTest, LoadsTheFixtureThroughTheRealClasses) {
  const Library lib = RichLibrary();
  Env env(0, ClassesOf(lib));
  Loader ld(env.app, lib);
  MHandle panel = nullptr;
  ASSERT_EQ(QVUI_XulLDLoadPanel(ld.l, 10, env.pm(), &panel, nullptr), 0u);
  ASSERT_NE(panel, nullptr);
  std::vector<Want> want;
  Expect(lib, lib.panels[0], -1, {10}, &want);
  ASSERT_EQ(g_widgets.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const Want &x = want[i];
    const SeenWidget &s = g_widgets[i];
    const MHandle parent = x.parent < 0 ? nullptr : g_widgets[size_t(x.parent)].widget;
    ExpectWidget(s, x.w, env.app, ld.l, parent, x.path, 900, 0);
    const std::vector<const SeenElement *> elements = ElementsOf(s.widget);
    ASSERT_EQ(elements.size(), x.w.elements.size()) << x.w.id;
    for (size_t k = 0; k < elements.size(); ++k)
      ExpectElement(*elements[k], x.w.elements[k], s.widget, env.app, &ld.uid);
    // The tree: each widget is a sub-widget of its parent, with its elements.
    if (parent) {
      EXPECT_NE(UIWT_GetSubByID(parent, x.w.id), nullptr) << x.w.id;
    }
    EXPECT_EQ(UIWT_GetElementCount(s.widget), MInt32(x.w.elements.size()));
  }
  // The edge cases of the fixture in plain numbers: the touch record {7, 1, 4, 100, 5, 1}, the
  // curve value 5000, the element of width 0 with flags 0x21.
  const SeenWidget &top = g_widgets[0];
  ASSERT_EQ(top.touches.size(), 1u);
  const QVUW_TouchBindLiteParam touch = {nullptr, 7, 1, 100, 5, 4, 1};
  EXPECT_EQ(0, memcmp(&top.touches[0], &touch, sizeof(touch)));
  EXPECT_EQ(top.curves[0][0].y, 1000);
  const std::vector<const SeenElement *> topElements = ElementsOf(top.widget);
  ASSERT_EQ(topElements.size(), 2u);
  EXPECT_EQ(topElements[1]->d.lWidth, 4);
  EXPECT_EQ(topElements[1]->d.lStyle, 3);
  EXPECT_EQ(topElements[1]->d.lHasTextures, 1);
  // Panel 10's own children: the widget, the panel, the template's copy with the ID its parameter
  // gave it, three and two array copies; the child without the load flag is not there.
  EXPECT_EQ(UIWT_GetSubCount(panel), 8);
  EXPECT_NE(UIWT_GetSubByID(panel, 0x55), nullptr);
  EXPECT_EQ(UIWT_GetSubByID(panel, 16), nullptr);
  Destroy(panel);
}

// Through the panel manager, which finds the loader through the application.
TEST(XulLoaderTreeTest, ThePanelManagerLoadsThroughTheTable) {
  Env env;
  const Library lib = Remapped(RichLibrary());
  Loader ld(env.app, lib);
  UIAPP_TestDisplay d = {};
  d.engine = env.engine;
  d.notifyMgr = env.notify;
  d.xulLoader = ld.l;
  ASSERT_EQ(UIAPP_TestSetDisplay(env.app, &d), 0u);
  MHandle panel = nullptr;
  ASSERT_EQ(UIPMGR_LoadPanel(static_cast<UIPanelManager *>(env.pm()), nullptr, 20, nullptr, &panel),
            0u);
  EXPECT_EQ(UIWT_GetID(panel), 20u);
  EXPECT_EQ(UIWT_GetSubCount(panel), 1);
  EXPECT_EQ(UIPMGR_LoadPanel(static_cast<UIPanelManager *>(env.pm()), nullptr, 99, nullptr, &panel),
            2u);
}

// A child with the deferred flag is announced to the top panel once; loading its path creates it
// under the parent the host names. The child without the load flag is left out.
TEST(XulLoaderTreeTest, DeferredChildrenAreAnnounced) {
  Env env;
  Library lib;
  Widget top = MakePanel(1);
  top.resourceId = 5;
  Widget sub = MakePanel(2);
  Widget a = MakeWidget(10, "FIRST"), b = MakeWidget(11, "DEFERRED"), c = MakeWidget(12, "THIRD");
  Widget skipped = MakeWidget(13);
  b.deferred = 1;
  skipped.load = 0;
  sub.children = {a, b, skipped, c};
  top.children = {sub};
  lib.panels = {top};
  lib = Remapped(lib);
  Loader ld(env.app, lib);
  HostLog log;
  const UIHostPeer peer = {&log, HostProc};
  MHandle panel = nullptr;
  ASSERT_EQ(QVUI_XulLDLoadPanel(ld.l, 1, env.pm(), &panel, &peer), 0u);
  MHandle inner = UIWT_GetSubByID(panel, 2);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(UIWT_GetSubCount(inner), 2);
  EXPECT_NE(UIWT_GetSubByID(inner, 10), nullptr);
  EXPECT_NE(UIWT_GetSubByID(inner, 12), nullptr);
  const std::vector<HostLog::Entry> creates = log.Creates();
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(creates[0].w, QVUI_MsgParam(inner));
  EXPECT_EQ(creates[0].rec.path.length, 3u);
  EXPECT_EQ(std::vector<MDWord>(creates[0].rec.path.ids, creates[0].rec.path.ids + 3),
            (std::vector<MDWord>{1, 2, 11}));
  EXPECT_EQ(creates[0].rec.path.uid[1], 0x2222u);
  EXPECT_STREQ(creates[0].rec.tag, "DEFERRED");
  // The host creates it by the path it was given.
  MHandle w = nullptr;
  ASSERT_EQ(QVUI_XulLDLoadWidget(ld.l, creates[0].rec.path.ids, 3, inner, &w, nullptr, env.pm()),
            0u);
  EXPECT_EQ(UIWT_GetSubByID(inner, 11), w);
  EXPECT_EQ(PathOf(g_widgets.back().d.widget), (std::vector<MDWord>{1, 2, 11}));
  EXPECT_EQ(log.Creates().size(), 1u);
  // Bad paths.
  const MDWord none[] = {1, 2, 99};
  EXPECT_EQ(QVUI_XulLDLoadWidget(ld.l, none, 3, inner, &w, nullptr, env.pm()), 2u);
  EXPECT_EQ(w, nullptr);
  MDWord tooLong[XUL_PATH_MAX + 1] = {1};
  EXPECT_EQ(QVUI_XulLDLoadWidget(ld.l, tooLong, XUL_PATH_MAX + 1, inner, &w, nullptr, env.pm()),
            2u);
  EXPECT_EQ(QVUI_XulLDLoadWidget(ld.l, none, 0, inner, &w, nullptr, env.pm()), 2u);
  EXPECT_EQ(QVUI_XulLDLoadWidget(nullptr, none, 3, inner, &w, nullptr, env.pm()), 2u);
  EXPECT_EQ(QVUI_XulLDLoadPanel(ld.l, 1, env.pm(), nullptr, nullptr), 2u);
  EXPECT_EQ(QVUI_XulLDLoadPanel(ld.l, 42, env.pm(), &w, nullptr), 2u);
  Destroy(panel);
}

// With the application in version 2 (the host creates the peers), a top panel takes the
// application's version and announces each child to itself instead of creating it; a panel the
// host then loads under it does the same, one ID deeper.
TEST(XulLoaderTreeTest, VersionTwoPanelsAnnounceTheirChildren) {
  Env env(UIWT_VERSION_PEER);
  Library lib;
  Widget top = MakePanel(1);
  Widget sub = MakePanel(2, "SUB");
  sub.children = {MakeWidget(21), MakeWidget(22), MakeWidget(23)};
  top.children = {sub, MakeWidget(3, "LEAF")};
  lib.panels = {top};
  lib = Remapped(lib);
  Loader ld(env.app, lib);
  HostLog log;
  const UIHostPeer peer = {&log, HostProc};
  MHandle panel = nullptr;
  ASSERT_EQ(QVUI_XulLDLoadPanel(ld.l, 1, env.pm(), &panel, &peer), 0u);
  ASSERT_EQ(g_widgets.size(), 1u);
  EXPECT_EQ(g_widgets[0].d.widget.lVersion, UIWT_VERSION_PEER);
  EXPECT_EQ(UIWT_GetSubCount(panel), 0);
  std::vector<HostLog::Entry> creates = log.Creates();
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_STREQ(creates[0].rec.tag, "SUB");
  EXPECT_STREQ(creates[1].rec.tag, "LEAF");
  EXPECT_EQ(creates[1].rec.path.length, 2u);
  EXPECT_EQ(creates[1].rec.path.ids[1], 3u);
  EXPECT_EQ(creates[0].w, QVUI_MsgParam(panel));
  // The host loads the sub-panel with a peer of its own: three announcements to it.
  HostLog subLog;
  const UIHostPeer subPeer = {&subLog, HostProc};
  MHandle s = nullptr;
  ASSERT_EQ(QVUI_XulLDLoadWidget(ld.l, creates[0].rec.path.ids, 2, panel, &s, &subPeer, env.pm()),
            0u);
  EXPECT_EQ(UIWT_GetSubCount(s), 0);
  creates = subLog.Creates();
  ASSERT_EQ(creates.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(creates[i].w, QVUI_MsgParam(s));
    EXPECT_EQ(creates[i].rec.path.length, 3u);
    EXPECT_EQ(creates[i].rec.path.ids[2], MDWord(21 + i));
  }
  Destroy(panel);
}

// Children that the host made for a panel's announcements have peers of their own: when the
// panel's load then fails (for want of memory while its animations are completed), each of them
// hears 0x1001 before it goes, as any widget that leaves a tree does (what its own children
// hear bubbles up to it as well), so the host can let its peer go.
struct PeerCount {
  int destroyed = 0;
};
MInt32 CountingProc(MHandle user, MDWord id, QVUI_MsgParam, QVUI_MsgParam) {
  if (id == UIMSG_ID_DESTROY) static_cast<PeerCount *>(user)->destroyed++;
  return 0;
}
struct MakingHost {
  MHandle loader = nullptr, pm = nullptr;
  std::vector<std::unique_ptr<PeerCount>> children;
  PeerCount panel;
  // When the host has made this many children, the armFail-th allocation from then on fails.
  size_t armAfter = 0;
  MInt32 armFail = 0;
};
MInt32 MakingProc(MHandle user, MDWord id, QVUI_MsgParam w, QVUI_MsgParam l) {
  MakingHost *h = static_cast<MakingHost *>(user);
  if (id == UIMSG_ID_DESTROY) h->panel.destroyed++;
  if (id != UIMSG_ID_CREATE_CHILD || !l) return 0;
  const XulCreateRecord *r = reinterpret_cast<const XulCreateRecord *>(l);
  h->children.push_back(std::make_unique<PeerCount>());
  const UIHostPeer peer = {h->children.back().get(), CountingProc};
  MHandle child = nullptr;
  if (QVUI_XulLDLoadWidget(h->loader, r->path.ids, r->path.length, reinterpret_cast<MHandle>(w),
                           &child, &peer, h->pm) != 0)
    h->children.pop_back();
  else if (h->armFail > 0 && h->children.size() == h->armAfter)
    QvTestFailAllocation(h->armFail);
  return 0;
}

TEST(XulLoaderTreeTest, AFailedPanelTellsTheChildrenItsHostMade) {
  Env env(UIWT_VERSION_PEER);
  const Library lib = Remapped(RichLibrary());
  HeapOnly heap;
  Loader ld(env.app, lib);
  // Loads panel 10 with a host that makes each announced child, failing the k-th allocation
  // counted from the start of the load (armAfter 0) or from the host's armAfter-th child on;
  // false once no allocation failed any more.
  int checked = 0, failedAfterLast = 0;
  size_t made = 0;
  auto attempt = [&](size_t armAfter, MInt32 k) {
    MakingHost host;
    host.loader = ld.l;
    host.pm = env.pm();
    host.armAfter = armAfter;
    host.armFail = armAfter ? k : 0;
    const UIHostPeer peer = {&host, MakingProc};
    MHandle panel = nullptr;
    QvTestFailAllocation(armAfter ? 0 : k);
    const MRESULT res = QVUI_XulLDLoadPanel(ld.l, 10, env.pm(), &panel, &peer);
    const bool failed =
        k > 0 && (!armAfter || host.children.size() == armAfter) && QvTestAllocationCount() >= k;
    QvTestFailAllocation(0);
    made = host.children.size();
    if (!failed || res == 0) {
      Destroy(panel);
      return failed;
    }
    EXPECT_EQ(panel, nullptr);
    if (armAfter) {
      EXPECT_EQ(res, 4u) << "allocation " << k << " after the last child";
      failedAfterLast++;
    }
    for (const auto &c : host.children) {
      checked++;  // what their own children hear bubbles up to them as well
      EXPECT_GE(c->destroyed, 1) << "allocation " << k << (armAfter ? " after the last child" : "");
    }
    return true;
  };
  // Every allocation of the load in turn.
  for (MInt32 n = 1; attempt(0, n); ++n) {
  }
  // Which allocations of that sequence come after the host's last child can vary from load to
  // load (the texture manager's caches), so those are also failed counted from that child on.
  attempt(0, 0);
  const size_t all = made;
  ASSERT_GT(all, 0u);
  for (MInt32 k = 1; attempt(all, k); ++k) {
  }
  EXPECT_GT(failedAfterLast, 0);
  EXPECT_GT(checked, 0);
}

// A template copy whose patching failed is released (the child is left out); a child path past
// the bound of a path is not loaded, its siblings are.
TEST(XulLoaderTreeTest, TemplatesAndPathBounds) {
  Env env;
  Library lib;
  // Nineteen nested panels; the deepest holds a template instance whose source is panel 50 with a
  // child: the copy's path is full, so its child cannot be named and is left out.
  Widget chain = MakePanel(19);
  Widget t = MakeWidget(99);
  t.instanceKind = 1;
  t.resourceId = 700;
  Widget broken = MakeWidget(98);
  broken.instanceKind = 1;
  broken.resourceId = 701;
  chain.children = {t, broken, MakeWidget(97)};
  for (uint32_t id = 18; id >= 1; --id) {
    Widget up = MakePanel(id);
    up.children = {chain};
    chain = up;
  }
  Widget q = MakePanel(50);
  q.children = {MakeWidget(51)};
  lib.panels = {chain, q};
  lib.templates = {{700, {0, {50}, {}}}, {701, {0, {50, 51}, {{0, 4, 1, {0, 1, 2, 3, 4}}}}}};
  lib = Remapped(lib);
  HeapOnly heap;
  Loader ld(env.app, lib);
  MHandle panel = nullptr;
  ASSERT_EQ(QVUI_XulLDLoadPanel(ld.l, 1, env.pm(), &panel, nullptr), 0u);
  MHandle deep = panel;
  for (MDWord id = 2; id <= 19; ++id) deep = UIWT_GetSubByID(deep, id);
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(UIWT_GetSubCount(deep), 2);  // the template's copy and widget 97
  MHandle copy = UIWT_GetSubByID(deep, 50);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(UIWT_GetSubCount(copy), 0);
  EXPECT_EQ(PathOf(g_widgets[19].d.widget).size(), XUL_PATH_MAX);
  // By its path the broken template gives the failure of its patch (3: a target path longer
  // than four IDs), and its copy is released.
  MDWord brokenPath[XUL_PATH_MAX];
  for (MDWord i = 0; i < 19; ++i) brokenPath[i] = i + 1;
  brokenPath[19] = 98;
  MHandle w = nullptr;
  EXPECT_EQ(QVUI_XulLDLoadWidget(ld.l, brokenPath, XUL_PATH_MAX, deep, &w, nullptr, env.pm()), 3u);
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(UIWT_GetSubCount(deep), 2);
  Destroy(panel);
}

// The record's class decides what is created: a widget record may name the panel class and a
// panel record the widget class. A panel's Init reads the panel part of its description, which a
// widget record's description carries too (zero), so it never reads past it.
TEST(XulLoaderTreeTest, RecordsMayNameEitherClass) {
  Env env;
  Library lib;
  Widget top = MakePanel(1);
  top.classId = UIWT_CLASS;
  Widget child = MakeWidget(2);
  child.classId = UIP_CLASS;
  top.children = {child};
  lib.panels = {top};
  Loader ld(env.app, lib);
  MHandle panel = nullptr;
  ASSERT_EQ(QVUI_XulLDLoadPanel(ld.l, 1, env.pm(), &panel, nullptr), 0u);
  EXPECT_NE(UIWT_GetSubByID(panel, 2), nullptr);
  Destroy(panel);
}

// A widget record naming a class of another kind (the application, the display, the paint
// component, the layout, the engine, an element) is left out as a child that failed, and what
// the class made is gone.
TEST(XulLoaderTreeTest, RecordsNamingAnotherKindOfClassAreRefused) {
  for (const MDWord cls : {UIAPP_CLASS, UIDISP_CLASS_CORE, UIDISP_CLASS_DRIVER, UIDISP_CLASS_FRAME,
                           UIDISP_CLASS_SURFACE_GL, UIPT_CLASS, QVAE_CLASS_ENGINE, UIET_CLASS}) {
    SCOPED_TRACE(cls);
    Env env;
    Library lib;
    Widget top = MakePanel(1);
    top.classId = UIP_CLASS;
    Widget child = MakeWidget(2);
    child.classId = cls;
    top.children = {child};
    lib.panels = {top};
    Loader ld(env.app, lib);
    MHandle panel = nullptr;
    ASSERT_EQ(QVUI_XulLDLoadPanel(ld.l, 1, env.pm(), &panel, nullptr), 0u);
    EXPECT_EQ(UIWT_GetSubByID(panel, 2), nullptr);
    EXPECT_EQ(UIWT_GetSubCount(panel), 0);
    Destroy(panel);
  }
}

// A template or array whose copies hold an instance of itself would repeat until the paths ran
// out, multiplying at every level (a small file then never finished loading): that instance is
// left out, and the rest of each copy loads.
TEST(XulLoaderTreeTest, ExpansionsThatHoldThemselvesStop) {
  Env env;
  Library lib;
  Widget top = MakePanel(1);
  Widget array = MakeWidget(5);
  array.instanceKind = 2;
  array.resourceId = 600;
  Widget self = MakeWidget(6);
  self.instanceKind = 1;
  self.resourceId = 500;
  top.children = {array, self, MakeWidget(7)};
  lib.panels = {top};
  lib.arrays = {{600, {0, 3, {1}, {}}}};
  lib.templates = {{500, {0, {1}, {}}}};
  lib = Remapped(lib);
  Loader ld(env.app, lib);
  MHandle panel = nullptr;
  ASSERT_EQ(QVUI_XulLDLoadPanel(ld.l, 1, env.pm(), &panel, nullptr), 0u);
  // Three array copies and the template's copy of panel 1, and widget 7. In an array copy the
  // array is left out but the template opens once; in the template's copy the reverse.
  EXPECT_EQ(UIWT_GetSubCount(panel), 5);
  MDWord total = 0;
  std::function<void(MHandle)> count = [&](MHandle w) {
    total++;
    DMLIList *subs = UIWT_GetSubList(w);
    for (DMLINode *n = DMLI_Begin(subs); n; n = DMLI_Next(subs, n))
      count(static_cast<MHandle>(DMLI_Value(subs, n)));
  };
  count(panel);
  // The top; three array copies, each with its widget 7 and a template copy that holds a 7; the
  // template's copy with its 7 and three array copies, each holding a 7; widget 7.
  EXPECT_EQ(total, 1u + 3u * 4u + (2u + 3u * 2u) + 1u);
  Destroy(panel);
}

// The far edges of a rectangle (origin plus size, from any words of the file) stay within 32
// bits instead of wrapping.
TEST(XulLoaderTreeTest, FarEdgesAreHeldWithin32Bits) {
  Env env;
  Library lib;
  Widget top = MakePanel(1);
  Widget far = MakeWidget(2);
  far.x = 0x7FFFFFF0u;
  far.width = 0x100u;
  far.y = 0x80000000u;
  far.height = 0xFFFFFF00u;
  top.children = {far};
  lib.panels = {top};
  lib = Remapped(lib);
  Loader ld(env.app, lib);
  MHandle panel = nullptr;
  ASSERT_EQ(QVUI_XulLDLoadPanel(ld.l, 1, env.pm(), &panel, nullptr), 0u);
  ASSERT_EQ(g_widgets.size(), 2u);
  const MRECT &r = g_widgets[1].d.widget.rect;
  EXPECT_EQ(r.right, INT32_MAX);
  EXPECT_EQ(r.bottom, INT32_MIN);
  Destroy(panel);
}

// Running out of memory in the loader, the reader, a description (a half-built widget was once
// reported as success), an element's description or the widget layer's Init gives 4 with nothing
// left; only a texture that cannot be made now is survived (a later frame makes it). A first load
// warms the caches (the reader's panels, the element textures) before the allocations are counted;
// which of them lie inside an Init is taken from each failed load itself. The allocator serves from
// the heap meanwhile, so that every block is accounted for by the leak checker.
TEST(XulLoaderTreeTest, EachAllocationFailedInTurn) {
  Env env;
  struct Spanned {
    Spanned() { g_UIResourceCalls.QVUI_XulLDLoadElement = SpannedLoadElement; }
    ~Spanned() { g_UIResourceCalls.QVUI_XulLDLoadElement = QVUI_XulLDLoadElement; }
  } spanned;
  const Library lib = Remapped(RichLibrary());
  HeapOnly heap;
  Loader ld(env.app, lib);
  struct Load {
    const char *what;
    std::function<MRESULT(MHandle *)> run;
  } loads[] = {
      {"panel 10", [&](MHandle *w) { return QVUI_XulLDLoadPanel(ld.l, 10, env.pm(), w, nullptr); }},
      {"panel 20", [&](MHandle *w) { return QVUI_XulLDLoadPanel(ld.l, 20, env.pm(), w, nullptr); }},
      {"widget 10/11", [&](MHandle *w) {
         const MDWord path[] = {10, 11};
         return QVUI_XulLDLoadWidget(ld.l, path, 2, nullptr, w, nullptr, env.pm());
       }}};
  for (const Load &load : loads) {
    MHandle w = nullptr;
    ASSERT_EQ(load.run(&w), 0u) << load.what;
    Destroy(w);
    w = nullptr;
    QvTestFailAllocation(0);
    ASSERT_EQ(load.run(&w), 0u) << load.what;
    const MInt32 total = QvTestAllocationCount();
    Destroy(w);
    int own = 0;
    for (MInt32 n = 1; n <= total; ++n) {
      w = nullptr;
      g_initSpans.clear();
      g_elementSpans.clear();
      QvTestFailAllocation(n);
      const MRESULT res = load.run(&w);
      const bool failed = QvTestAllocationCount() >= n;
      QvTestFailAllocation(0);
      // Out of memory fails with 4 everywhere; inside the widget layer's Init a texture that
      // cannot be made now is left for a later frame, and the load succeeds.
      const bool textures = In(g_initSpans, n) && !In(g_elementSpans, n);
      if (failed && (res != 0 || !textures)) {
        own++;
        EXPECT_EQ(res, 4u) << load.what << ", allocation " << n;
      }
      if (res != 0) {
        EXPECT_EQ(w, nullptr) << load.what << ", allocation " << n;
      }
      Destroy(w);
    }
    EXPECT_GT(own, 0) << load.what;
  }
}

}  // namespace
