// The widget functions on a recording engine: the tree, visibility, geometry, capture, widget
// properties with their sizes, the library properties a widget reads back, and the animation
// parameters.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "qvui/qverror.h"
#include "qvui/qvui.h"
#include "ui/core/uisystem_testutil.h"
#include "ui/core/uiwidget_testutil.h"

namespace {

using wtest::Elem;
using wtest::NodeDesc;
using wtest::World;

// A panel 10 at (100, 50)-(300, 150) with sub-widgets 11 (elements 1 and 2, animation 5) and 12.
NodeDesc Tree() {
  NodeDesc p;
  p.name = "P";
  p.id = 10;
  p.panel = true;
  p.rect = {100, 50, 300, 150};
  p.elements = {Elem(1, 1, 1, true)};
  NodeDesc a;
  a.name = "A";
  a.id = 11;
  a.rect = {0, 0, 50, 50};
  a.elements = {Elem(1, 2, 1, true), Elem(2, 3, 2)};
  a.anims = {5};
  NodeDesc b;
  b.name = "B";
  b.id = 12;
  b.elements = {Elem(1, 4, 1, true)};
  p.children = {a, b};
  return p;
}

TEST(WidgetInterface, TreeVisibilityAndGeometry) {
  World w;
  w.engine->modelRects[1] = {100, 50, 300, 150};  // the panel's main element
  MHandle p = w.Build(Tree());
  ASSERT_NE(p, nullptr);
  MHandle a = w.W("A"), b = w.W("B");
  EXPECT_EQ(QVUW_GetParent(a), p);
  EXPECT_EQ(QVUW_GetParent(p), nullptr);
  EXPECT_EQ(QVUW_GetSubWidget(p, 10), p);
  EXPECT_EQ(QVUW_GetSubWidget(p, 12), b);
  EXPECT_EQ(QVUW_GetSubCount(p), 2);
  EXPECT_EQ(QVUW_GetID(a), 11u);
  EXPECT_EQ(QVUW_GetID(nullptr), 0u);
  MHandle old = QVUW_GetUserData(a);
  EXPECT_EQ(QVUW_SetUserData(a, (MHandle)0x55), old);
  EXPECT_EQ(QVUW_GetUserData(a), (MHandle)0x55);
  QVUW_SetUserData(a, old);

  // Visibility of the widget and of its elements; an element it lacks gives 1 and reads 0.
  EXPECT_EQ(QVUW_SetVisible(a, 9, 0), MERR_UNKNOWN);
  EXPECT_FALSE(QVUW_IsVisible(a, 9));
  EXPECT_TRUE(QVUW_IsVisible(a, 2));
  EXPECT_EQ(QVUW_SetVisible(a, 2, 0), 0u);
  EXPECT_FALSE(QVUW_IsVisible(a, 2));
  EXPECT_TRUE(QVUW_IsVisible(a, 0));
  EXPECT_EQ(QVUW_SetVisible(a, 0, 0), 0u);
  EXPECT_FALSE(QVUW_IsVisible(a, 0));
  EXPECT_TRUE(QVUW_IsEnable(b));
  EXPECT_EQ(QVUW_SetEnable(b, 0), 0u);
  EXPECT_FALSE(QVUW_IsEnable(b));

  // The screen rectangle is the main element's; the client rectangle the same at 0, 0.
  MRECT r;
  ASSERT_EQ(QVUW_GetRect(p, &r), 0u);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.bottom, 150);
  ASSERT_EQ(QVUW_GetClientRect(p, &r), 0u);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 200);
  EXPECT_EQ(r.bottom, 100);
  EXPECT_EQ(QVUW_GetRect(p, nullptr), MERR_INVALID_PARAM);
  MPOINT pt = {10, 10};
  ASSERT_EQ(QVUW_ClientToScreen(p, &pt), 0u);
  EXPECT_EQ(pt.x, 110);
  EXPECT_EQ(pt.y, 60);
  const MInt32 size[2] = {40, 30};
  EXPECT_EQ(QVUW_SetProp(p, QVUW_PROP_RESIZE, (MVoid *)size, 8), 0u);
  QVUW_GetClientRect(p, &r);
  EXPECT_EQ(r.right, 40);
  EXPECT_EQ(r.bottom, 30);

  // Releasing a capture the widget does not hold: 1.
  EXPECT_EQ(QVUW_CaptureInput(b, 0), MERR_UNKNOWN);

  // Destroying a sub-widget removes that subtree only; destroying the panel unloads it.
  EXPECT_EQ(QVUW_Destroy(b), 0u);
  w.Forget("B");
  EXPECT_EQ(QVUW_GetSubCount(p), 1);
  EXPECT_EQ(UIAPP_GetPanel(w.app(), 10), p);
  EXPECT_EQ(QVUW_Destroy(p), 0u);
  w.Forget("P");
  w.Forget("A");
  EXPECT_EQ(UIAPP_GetPanel(w.app(), 10), nullptr);
  EXPECT_EQ(QVUW_Destroy(nullptr), MERR_INVALID_PARAM);
}

TEST(WidgetInterface, CreatingPanelsAndSubWidgets) {
  World w;
  w.library[10] = Tree();
  MHandle panel = nullptr;
  auto proc = [](MHandle, MDWord, QVUI_MsgParam, QVUI_MsgParam) -> MInt32 { return 0; };
  EXPECT_EQ(QVUW_Create(w.app(), nullptr, 10, nullptr, nullptr, &panel), MERR_INVALID_PARAM);
  EXPECT_EQ(QVUW_Create(nullptr, nullptr, 10, proc, nullptr, &panel), MERR_INVALID_PARAM);
  ASSERT_EQ(QVUW_Create(w.app(), nullptr, 10, proc, nullptr, &panel), 0u);
  EXPECT_EQ(panel, w.W("P"));
  // A parent of a creation mode other than 0 and 2 makes nothing.
  const MDWord path[2] = {10, 11};
  MHandle sub = (MHandle)0x1;
  UIWT_Block(panel)->lVersion = 1;
  EXPECT_EQ(QVUW_CreateSceneNode(w.app(), nullptr, path, 2, panel, proc, nullptr, &sub),
            MERR_INVALID_PARAM);
  EXPECT_EQ(sub, (MHandle)0x1);
  EXPECT_EQ(QVUW_CreateSceneNode(w.app(), nullptr, path, 2, nullptr, proc, nullptr, &sub),
            MERR_INVALID_PARAM);
  // Mode 0 loads through the UI library, which needs a display.
  UIWT_Block(panel)->lVersion = 0;
  EXPECT_EQ(QVUW_CreateSceneNode(w.app(), nullptr, path, 2, panel, proc, nullptr, &sub),
            MERR_BAD_STATE);
}

// A widget with library properties: 7 an integer, 8 the text "ab", 9 of a kind without value.
struct PropWidget {
  World w;
  MHandle widget = nullptr;
  PropWidget() {
    std::vector<MByte> props(3 * UIWT_PROPERTY_SIZE, 0);
    const MDWord heads[3][3] = {{7, 1, 1234}, {8, 2, 0}, {9, 9, 0}};
    for (int i = 0; i < 3; i++) memcpy(&props[i * UIWT_PROPERTY_SIZE], heads[i], 12);
    memcpy(&props[UIWT_PROPERTY_SIZE + 8], "ab", 3);
    UIWidgetInitParam d;
    memset(&d, 0, sizeof(d));
    d.hApp = w.app();
    d.rect = {0, 0, 10, 10};
    d.dwClassType = d.dwClassID = UIWT_CLASS;
    d.lVisible = d.lEnable = 1;
    d.dwID = 3;
    d.lFrameFlag = 1;
    d.lDefaultFrameType = -1;
    d.dwPropCount = 3;
    d.pProps = props.data();
    EXPECT_EQ(UIWT_Create(w.in.cm, &d, &widget), 0u);
  }
  ~PropWidget() {
    if (widget) UIWT_Block(widget)->vt.Destroy(widget);
  }
};

TEST(WidgetInterface, PropertiesAndTheirSizes) {
  PropWidget pw;
  MHandle x = pw.widget;
  ASSERT_NE(x, nullptr);
  MByte buf[64] = {0};
  struct {
    MDWord id;
    MInt32 size;
    MRESULT result;
  } const refused[] = {
      {8, 4, MERR_UNSUPPORTED},    {0, 4, MERR_UNSUPPORTED},    {20, 4, MERR_UNSUPPORTED},
      {1, 8, QVUI_ERR_PROP_SIZE},  {4, 40, QVUI_ERR_PROP_SIZE}, {9, 8, QVUI_ERR_PROP_SIZE},
      {14, 4, QVUI_ERR_PROP_SIZE}, {17, 8, QVUI_ERR_PROP_SIZE}, {1, 0, MERR_INVALID_PARAM},
      {1, -4, MERR_INVALID_PARAM},
  };
  for (const auto &c : refused)
    EXPECT_EQ(QVUW_SetProp(x, c.id, buf, c.size), c.result) << c.id << " " << c.size;
  EXPECT_EQ(QVUW_SetProp(x, 1, nullptr, 4), MERR_INVALID_PARAM);
  EXPECT_EQ(QVUW_SetProp(nullptr, 1, buf, 4), MERR_INVALID_PARAM);

  // The drag style and a blocked message travel to the widget.
  MInt32 v = 1;
  EXPECT_EQ(QVUW_SetProp(x, 1, &v, 4), 0u);
  MInt32 got = 0;
  EXPECT_EQ(QVUW_GetProp(x, 1, &got, 4), 0u);
  EXPECT_EQ(got, 1);
  EXPECT_EQ(QVUW_GetProp(x, 1, &got, 8), QVUI_ERR_PROP_SIZE);
  v = 0x1300;
  EXPECT_EQ(QVUW_SetProp(x, 12, &v, 4), 0u);
  EXPECT_TRUE(UIWT_IsMsgBlocked(x, 0x1300));
  EXPECT_EQ(QVUW_SetProp(x, 13, &v, 4), 0u);
  EXPECT_FALSE(UIWT_IsMsgBlocked(x, 0x1300));

  // Library properties: an integer, a text that needs room for its zero, a kind without value.
  EXPECT_EQ(QVUW_GetProp(x, 7, &got, 4), 0u);
  EXPECT_EQ(got, 1234);
  EXPECT_EQ(QVUW_GetProp(x, 7, &got, 2), MERR_INVALID_PARAM);
  char text[3] = {'x', 'x', 'x'};
  EXPECT_EQ(QVUW_GetProp(x, 8, text, 2), MERR_INVALID_PARAM);
  EXPECT_EQ(text[0], 'x');
  EXPECT_EQ(QVUW_GetProp(x, 8, text, 3), 0u);
  EXPECT_STREQ(text, "ab");
  got = -5;
  EXPECT_EQ(QVUW_GetProp(x, 9, &got, 4), 0u);
  EXPECT_EQ(got, -5);
  EXPECT_EQ(QVUW_GetProp(x, 77, &got, 4), MERR_INVALID_PARAM);
  EXPECT_EQ(QVUW_GetProp(x, 7, nullptr, 4), MERR_INVALID_PARAM);
}

TEST(WidgetInterface, AnimationParameters) {
  World w;
  w.Build(Tree());
  MHandle a = w.W("A");
  MInt32 v = 0;
  // Known types that are not read give 3, so do unknown ones; the four read need 4 bytes.
  for (MDWord type : {0u, 2u, 4u, 5u, 8u, 11u})
    EXPECT_EQ(QVUW_AnimGetParam(a, 5, type, &v, 4), MERR_UNSUPPORTED) << type;
  EXPECT_EQ(QVUW_AnimGetParam(a, 5, QVUW_ANIM_LENGTH, &v, 8), MERR_INVALID_PARAM);
  EXPECT_EQ(QVUW_AnimGetParam(a, 5, QVUW_ANIM_LENGTH, &v, 0), MERR_INVALID_PARAM);
  EXPECT_EQ(QVUW_AnimGetParam(a, 5, QVUW_ANIM_LENGTH, nullptr, 4), MERR_INVALID_PARAM);
  ASSERT_EQ(QVUW_AnimGetParam(a, 5, QVUW_ANIM_LENGTH, &v, 4), 0u);
  EXPECT_EQ(v, 1000);
  MInt32 repeat = 1;
  EXPECT_EQ(QVUW_AnimSetParam(a, 5, QVUW_ANIM_REPEAT, &repeat, 4), 0u);
  v = 0;
  EXPECT_EQ(QVUW_AnimGetParam(a, 5, QVUW_ANIM_REPEAT, &v, 4), 0u);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(QVUW_AnimSetParam(a, 5, QVUW_ANIM_REPEAT, &repeat, 8), MERR_INVALID_PARAM);
  EXPECT_EQ(QVUW_AnimSetParam(a, 5, 2, &repeat, 4), MERR_UNSUPPORTED);

  // Binding one element's matrix writes the group; removing needs it.
  QVUW_AnimMatrixBind bind = {};
  bind.dwElementID = 2;
  EXPECT_EQ(QVUW_AnimSetParam(a, 5, QVUW_ANIM_BIND_MATRIX, nullptr, sizeof(bind)), MERR_BAD_STATE);
  EXPECT_EQ(QVUW_AnimSetParam(a, 5, QVUW_ANIM_BIND_MATRIX, &bind, 20 + 1), MERR_INVALID_PARAM);
  ASSERT_EQ(QVUW_AnimSetParam(a, 5, QVUW_ANIM_BIND_MATRIX, &bind, sizeof(bind)), 0u);
  EXPECT_NE(bind.dwGroup, 0u);
  QVUW_AnimMatrixBind none = bind;
  none.dwGroup = 0;
  EXPECT_EQ(QVUW_AnimSetParam(a, 5, QVUW_ANIM_UNBIND_MATRIX, &none, sizeof(none)), MERR_BAD_STATE);
  EXPECT_EQ(QVUW_AnimSetParam(a, 5, QVUW_ANIM_UNBIND_MATRIX, &bind, sizeof(bind)), 0u);
  // Removing every binding reads neither value nor size.
  EXPECT_EQ(QVUW_AnimSetParam(a, 5, QVUW_ANIM_UNBIND_ALL, nullptr, -3), 0u);
  EXPECT_EQ(QVUW_AnimOperate(a, 0, 1, nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(QVUW_AnimOperate(nullptr, 5, 1, nullptr), MERR_INVALID_PARAM);
}

// The object properties the engine got for an object, by ID: the last value of each.
MInt32 ObjectProp(World &w, QVAE_Object o, MDWord prop) {
  MInt32 v = -1;
  for (const qvtest::EngineCall &c : w.engine->Calls(23))
    if (c.prop == prop && !c.handles.empty() && c.handles[0] == (MHandle)o && c.value.size() >= 4)
      memcpy(&v, c.value.data(), 4);
  return v;
}

TEST(WidgetInterface, WhatEachPropertyDoes) {
  World w;
  w.engine->modelRects[1] = {100, 50, 300, 150};
  MHandle p = w.Build(Tree());
  ASSERT_NE(p, nullptr);
  MHandle a = w.W("A");
  // Attaching and detaching scrolling: message 0x10C to the widget with the value and 1 or 0.
  MInt32 v = 5;
  w.log.clear();
  QVUW_SetProp(p, QVUW_PROP_ATTACH_SCROLL, &v, 4);
  v = 6;
  QVUW_SetProp(p, QVUW_PROP_DETACH_SCROLL, &v, 4);
  std::vector<std::vector<QVUI_MsgParam>> scroll;
  for (const wtest::Logged &l : w.log)
    if (l.widget == "P" && l.id == 0x10Cu) scroll.push_back({l.w, l.l});
  EXPECT_EQ(scroll, (std::vector<std::vector<QVUI_MsgParam>>{{5, 1}, {6, 0}}));
  // A move by {dx, dy}, the auto-crop flag, untracking both axes.
  const MInt32 by[2] = {10, 20};
  ASSERT_EQ(QVUW_SetProp(p, QVUW_PROP_OFFSET, (MVoid *)by, 8), 0u);
  MRECT r;
  QVUW_GetRect(p, &r);
  EXPECT_EQ(r.left, 110);
  EXPECT_EQ(r.top, 70);
  v = 1;
  EXPECT_EQ(QVUW_SetProp(p, QVUW_PROP_AUTO_CROP, &v, 4), 0u);
  EXPECT_EQ(UIWT_Block(p)->lAutoCrop, 1);
  v = 0;
  EXPECT_EQ(QVUW_SetProp(p, QVUW_PROP_TRACK_SELF, &v, 4), 0u);
  // Lighting of an element: {element ID, flag}; an element the widget lacks gives 2.
  QVAE_Object o2 = UIET_GetQVAEObject(UIWT_GetElementByID(a, 2));
  const MInt32 light[2] = {2, 1};
  EXPECT_EQ(QVUW_SetProp(a, QVUW_PROP_LIGHTING, (MVoid *)light, 8), 0u);
  EXPECT_EQ(ObjectProp(w, o2, 0x200F), 1);
  EXPECT_EQ(QVUW_SetProp(a, QVUW_PROP_TWO_SIDE_LIGHTING, (MVoid *)light, 8), 0u);
  EXPECT_EQ(ObjectProp(w, o2, 0x2010), 1);
  const MInt32 missing[2] = {9, 1};
  EXPECT_EQ(QVUW_SetProp(a, QVUW_PROP_LIGHTING, (MVoid *)missing, 8), MERR_INVALID_PARAM);
}

}  // namespace

namespace {

TEST(InstancePanels, HitTestFocusAndTheLastHitElement) {
  World w;
  w.engine->modelRects[1] = {0, 0, 400, 400};  // the panel
  w.engine->modelRects[2] = {0, 0, 50, 50};    // A's main element
  w.engine->modelRects[3] = {60, 60, 90, 90};  // A's element 2
  MHandle p = w.Build(Tree());
  ASSERT_NE(p, nullptr);
  MHandle a = w.W("A");
  MHandle app = w.app();
  EXPECT_EQ(QVUI_GetActivePanel(app), p);
  // The element under the point names its widget and ID; the hit element property follows.
  QVAE_Object o2 = UIET_GetQVAEObject(UIWT_GetElementByID(a, 2));
  w.engine->hitObject = o2;
  MHandle hitWidget = nullptr;
  MDWord hitId = 0;
  ASSERT_EQ(QVUI_Hittest(app, 70, 70, &hitWidget, &hitId), 0u);
  EXPECT_EQ(hitWidget, a);
  EXPECT_EQ(hitId, 2u);
  QVUI_ElementRef ref = {};
  ASSERT_EQ(QVUI_GetProp(app, QVUI_PROP_HIT_ELEMENT, &ref, sizeof(ref)), 0u);
  EXPECT_EQ(ref.hWidget, a);
  EXPECT_EQ(ref.dwElementID, 2u);
  // Nothing under the point: null and 0 (and the hit test's own answer).
  w.engine->hitObject = nullptr;
  hitWidget = (MHandle)1;
  hitId = 1;
  QVUI_Hittest(app, 1000, 1000, &hitWidget, &hitId);
  EXPECT_EQ(hitWidget, nullptr);
  EXPECT_EQ(hitId, 0u);
  EXPECT_EQ(QVUI_Hittest(app, 0, 0, nullptr, &hitId), MERR_INVALID_PARAM);
  // Focus.
  EXPECT_EQ(QVUI_SetFocus(app, a), 0u);
  EXPECT_EQ(QVUI_GetFocus(app), a);
  EXPECT_EQ(QVUI_GetFocus(nullptr), nullptr);
  EXPECT_EQ(QVUI_SetFocus(nullptr, a), MERR_INVALID_PARAM);
  // The reference element is the panel manager's.
  QVUI_ElementRef set = {a, 2};
  EXPECT_EQ(QVUI_SetProp(app, QVUI_PROP_REF_ELEMENT, &set, sizeof(set)), 0u);
  EXPECT_EQ(UIPMGR_GetRefElement(w.pm()), UIWT_GetElementByID(a, 2));
  // Panel textures go and come back.
  EXPECT_EQ(QVUI_UnloadPanelTexture(app), 0u);
  EXPECT_EQ(QVUI_LoadPanelTexture(app), 0u);
  EXPECT_EQ(QVUI_LoadPanelTexture(nullptr), MERR_INVALID_PARAM);
  // The animation calls check their pointers first.
  EXPECT_EQ(QVUI_GetComAnimHandle(app, a, 1, nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(QVUI_CreateComAnim(app, nullptr, (MHandle *)&hitWidget), MERR_INVALID_PARAM);
  EXPECT_EQ(QVUI_CreateUserAnimation(nullptr, &set, nullptr), MERR_INVALID_PARAM);
}

}  // namespace

namespace {

// A stand-in for the library loader's widget creation: builds the named widget under the parent
// through the test world, and keeps the host peer it was given.
struct SceneNodes {
  static inline World *world = nullptr;
  static inline bool hadPeer = false;
  static inline UIHostPeer peer = {};
  static inline std::vector<MDWord> path;
  static MRESULT Load(MHandle, const MDWord *ids, MDWord length, MHandle parent, MHandle *out,
                      const UIHostPeer *p, MHandle) {
    path.assign(ids, ids + length);
    hadPeer = p != nullptr;
    if (p) peer = *p;
    NodeDesc s;
    s.name = "N" + std::to_string(ids[length - 1]);
    s.id = ids[length - 1];
    *out = world->Build(s, parent);
    return *out ? 0 : 4;
  }
};

MInt32 HostProc(MHandle, MDWord, QVUI_MsgParam, QVUI_MsgParam) {
  return 0;
}

TEST(WidgetInterface, SubWidgetsByTheParentsCreationMode) {
  uisystest::Display d;
  ASSERT_EQ(d.Bind(), 0u);
  World w(d.inst.cm, d.inst.app);
  SceneNodes::world = &w;
  const UIResourceCalls saved = g_UIResourceCalls;
  g_UIResourceCalls.QVUI_XulLDLoadWidget = SceneNodes::Load;
  NodeDesc ps;
  ps.name = "P";
  ps.id = 10;
  MHandle parent = w.Build(ps);
  ASSERT_NE(parent, nullptr);
  const MDWord ids[2] = {10, 31};
  // Mode 0: the loader builds the widget, then it gets the user data and the procedure.
  MHandle sub = nullptr;
  ASSERT_EQ(QVUW_CreateSceneNode(d.inst.app, &uisystest::kUID, ids, 2, parent, HostProc,
                                 (MHandle)0x77, &sub),
            0u);
  ASSERT_NE(sub, nullptr);
  EXPECT_FALSE(SceneNodes::hadPeer);
  EXPECT_EQ(SceneNodes::path, std::vector<MDWord>(ids, ids + 2));
  EXPECT_EQ(QVUW_GetUserData(sub), (MHandle)0x77);
  EXPECT_EQ(UIWT_Block(sub)->fnUserMsgProc, HostProc);
  EXPECT_EQ(QVUW_GetParent(sub), parent);
  // Mode 2: the host's peer goes to the loader, which hands it to every widget it makes.
  UIWT_SetVersion(parent, UIWT_VERSION_PEER);
  const MDWord ids2[2] = {10, 32};
  ASSERT_EQ(QVUW_CreateSceneNode(d.inst.app, &uisystest::kUID, ids2, 2, parent, HostProc,
                                 (MHandle)0x88, &sub),
            0u);
  EXPECT_TRUE(SceneNodes::hadPeer);
  EXPECT_EQ(SceneNodes::peer.hUserData, (MHandle)0x88);
  EXPECT_EQ(SceneNodes::peer.fnMsgProc, HostProc);
  // The parent owns what was made under it.
  EXPECT_EQ(QVUW_GetSubCount(parent), 2);
  UIWT_Block(parent)->vt.Destroy(parent);
  g_UIResourceCalls = saved;
}

}  // namespace
