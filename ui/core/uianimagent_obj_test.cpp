// The animation agent's object operations over the recording engine: the property table, ratio
// scaling of positions, crops and hit tests, texture slots and the flipped swap, draw-order
// moves of a widget tree, rendering and the shader forwards.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <vector>

#include "engine/qvae_object.h"
#include "qvui/qverror.h"
#include "recording_engine.h"
#include "ui/core/dmshadingmgr.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/uianimagent.h"
#include "ui/core/uianimagent_testutil.h"
#include "ui/core/uielement_peers.h"
#include "ui/core/uipanelmgr.h"

namespace {

using animtest::Scene;
using qvtest::BytesOf;
using qvtest::EngineCall;
using qvtest::Words;

// Gives the bytes of the floats one after the other, the form in which the engine records a
// property value. Comparisons with it are bit for bit, so expected numbers have to be exact.
std::vector<MByte> Floats(std::initializer_list<MFloat> f) {
  std::vector<MByte> out;
  for (MFloat v : f) {
    const std::vector<MByte> b = BytesOf(v);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// A widget with two elements (0x11 with an object, nothing else) and its agent.
struct One {
  // Declared first, so that it is built before the pointers below are filled from it and the
  // constructor can pass the ratio on.
  Scene s;
  UIWidget *w;
  UIElement *e;
  UIAnimAgent *a;
  explicit One(MFloat ratio = 1.0f) : s(ratio) {
    w = s.Widget(1);
    e = s.Element(w, {0x11, 5});
    // The rectangle belongs to model 5, the one the element was given. It is the starting point
    // for the screen rectangle read in the position test.
    s.eng->modelRects[5] = {30, 60, 90, 120};
    EXPECT_EQ(s.MakeAgent(w), 0u);
    a = Scene::Agent(w);
    // Making the agent calls the engine as well; dropping those records lets a test count its own
    // calls from index 0.
    s.eng->calls.clear();
  }
};

TEST(AnimAgentObjects, PropertyTableSizesAndCodes) {
  One o;
  // One buffer serves as source and destination for every row, so it has to be at least as large
  // as the largest record in the table.
  MByte buf[64] = {};
  // One row per wrapper: the engine slot it must reach (23 writes, 24 reads), the property, the
  // size in bytes and the code for an element without object. The lambdas bring the differently
  // typed functions to one signature.
  struct Row {
    const char *what;
    std::function<MRESULT(UIAnimAgent *, MDWord, MVoid *)> fn;
    int slot;
    MDWord prop;
    MInt32 size;
    MRESULT missing;
  };
  const Row rows[] = {
      {"set matrix",
       [](UIAnimAgent *a, MDWord id, MVoid *d) {
         return UIAA_SetObjMatrix(a, id, (QVUW_OBJMatrix *)d);
       },
       23, 0x102D, 36, 5},
      {"get matrix",
       [](UIAnimAgent *a, MDWord id, MVoid *d) {
         return UIAA_GetObjMatrix(a, id, (QVUW_OBJMatrix *)d);
       },
       24, 0x102D, 36, 5},
      {"offset matrix",
       [](UIAnimAgent *a, MDWord id, MVoid *d) {
         return UIAA_OffsetObjMatrix(a, id, (QVUW_OBJMatrix *)d);
       },
       23, 0x102E, 36, 5},
      {"init matrix",
       [](UIAnimAgent *a, MDWord id, MVoid *d) {
         return UIAA_GetObjInitMatrix(a, id, (QVUW_OBJMatrix *)d);
       },
       24, 0x2009, 36, 5},
      {"set mesh", [](UIAnimAgent *a, MDWord id, MVoid *d) { return UIAA_SetObjMesh(a, id, d); },
       23, 0x2002, (MInt32)sizeof(QVAE_MeshValue), 5},
      {"get mesh", [](UIAnimAgent *a, MDWord id, MVoid *d) { return UIAA_GetObjMesh(a, id, d); },
       24, 0x2002, (MInt32)sizeof(QVAE_MeshValue), 5},
      {"set material",
       [](UIAnimAgent *a, MDWord id, MVoid *d) { return UIAA_SetObjMaterial(a, id, d); }, 23,
       0x2006, (MInt32)sizeof(QVAE_MaterialValue), 5},
      {"get material",
       [](UIAnimAgent *a, MDWord id, MVoid *d) { return UIAA_GetObjMaterial(a, id, d); }, 24,
       0x2006, (MInt32)sizeof(QVAE_MaterialValue), 5},
      {"set camera",
       [](UIAnimAgent *a, MDWord id, MVoid *d) { return UIAA_SetObjCamera(a, id, d); }, 23, 0x2004,
       (MInt32)sizeof(QVAE_CameraLookAt), 5},
      {"get camera",
       [](UIAnimAgent *a, MDWord id, MVoid *d) { return UIAA_GetObjCamera(a, id, d); }, 24, 0x2004,
       (MInt32)sizeof(QVAE_CameraLookAt), 5},
      {"set camera lite",
       [](UIAnimAgent *a, MDWord id, MVoid *d) { return UIAA_SetObjCameraLite(a, id, d); }, 23,
       0x1034, 28, 12},
      {"get camera lite",
       [](UIAnimAgent *a, MDWord id, MVoid *d) { return UIAA_GetObjCameraLite(a, id, d); }, 24,
       0x1034, 28, 12},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    // Each row starts with an empty record, since the checks made by the previous row also reached
    // the engine.
    o.s.eng->calls.clear();
    EXPECT_EQ(r.fn(o.a, 0x11, buf), 0u);
    ASSERT_EQ(o.s.eng->calls.size(), 1u);
    const EngineCall &c = o.s.eng->calls[0];
    EXPECT_EQ(c.slot, r.slot);
    EXPECT_EQ(c.prop, r.prop);
    EXPECT_EQ(c.size, r.size);
    EXPECT_EQ(animtest::First(c), (MHandle)o.e->hObject);
    // The engine's answer, and the agent's codes.
    o.s.eng->slotResults[r.slot] = 7;
    // The number 7 is arbitrary; it has to come back unchanged, which shows that the wrappers do
    // not translate engine results.
    EXPECT_EQ(r.fn(o.a, 0x11, buf), 7u);
    // The set result would otherwise hold for later rows that use the same slot.
    o.s.eng->slotResults[r.slot] = 0;
    // No element has the id 0x99. The rows expect 5, apart from the camera lite pair with 12.
    EXPECT_EQ(r.fn(o.a, 0x99, buf), r.missing);
    EXPECT_EQ(r.fn(nullptr, 0x11, buf), 2u);
    EXPECT_EQ(r.fn(o.a, 0x11, nullptr), 2u);
    // The engine is taken away for a single call and put back, as the following rows and the scene
    // still need it.
    MHandle engine = o.a->engine;
    o.a->engine = nullptr;
    EXPECT_EQ(r.fn(o.a, 0x11, buf), 2u);
    o.a->engine = engine;
  }
  o.s.eng->calls.clear();
  EXPECT_EQ(UIAA_SetObjUseType(o.a, 0x11, 2), 0u);
  EXPECT_EQ(UIAA_ScaleObject(o.a, 0x11, 0.5f, 2.0f), 0u);
  ASSERT_EQ(o.s.eng->calls.size(), 2u);
  EXPECT_EQ(o.s.eng->calls[0].prop, 0x103Du);
  // The value is one byte long, not a full integer.
  EXPECT_EQ(o.s.eng->calls[0].value, std::vector<MByte>{2});
  EXPECT_EQ(o.s.eng->calls[1].prop, 0x102Eu);
  // Scaling shares the adding transform property with UIAA_OffsetObjMatrix, so the whole record of
  // nine floats is expected, with 1 for the depth.
  EXPECT_EQ(o.s.eng->calls[1].value, Floats({0.5f, 2.0f, 1.0f, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(UIAA_OffsetObjCamera(o.a, 0x11, buf), 3u);
}

TEST(AnimAgentObjects, PositionsAreScaledByTheRatio) {
  // A ratio of 1.5 gives fractions for odd input, which separates the integer properties from the
  // float ones.
  One o(1.5f);
  const MRECT crop = {10, 20, 30, 40};
  EXPECT_EQ(UIAA_SetObjectCrop(o.a, 0x11, &crop), 0u);
  EXPECT_EQ(UIAA_OffsetObjViewPort(o.a, 0x11, 10, -3), 0u);
  EXPECT_EQ(UIAA_Offset2DObjPos(o.a, 0x11, 10.0f, -3.0f), 0u);
  UTIL_FRECT r;
  EXPECT_EQ(UIAA_Get2DObjRect(o.a, 0x11, &r), 0u);
  ASSERT_EQ(o.s.eng->calls.size(), 4u);
  EXPECT_EQ(o.s.eng->calls[0].prop, 0x1013u);
  // All four edges are whole numbers after scaling, for example 30 * 1.5 = 45, so this value does
  // not depend on the rounding.
  EXPECT_EQ(o.s.eng->calls[0].value, Words({15, 30, 45, 60}));
  EXPECT_EQ(o.s.eng->calls[1].prop, 0x1014u);
  EXPECT_EQ(o.s.eng->calls[1].value, Words({15, -4}));  // truncated toward zero
  EXPECT_EQ(o.s.eng->calls[2].prop, 0x102Fu);
  EXPECT_EQ(o.s.eng->calls[2].value, Floats({15.0f, -4.5f}));
  EXPECT_EQ(o.s.eng->calls[3].prop, 0x1007u);
  // The engine rectangle, moved by the 0x102F offset, divided by the ratio.
  EXPECT_FLOAT_EQ(r.left, 45.0f / 1.5f);
  // The top of 60 was moved by -3 * 1.5 = -4.5 to 55.5, and dividing by 1.5 gives 37 in UI units.
  // The integer viewport offset does not show in this rectangle.
  EXPECT_FLOAT_EQ(r.top, 55.5f / 1.5f);
  EXPECT_FLOAT_EQ(r.right, 105.0f / 1.5f);
  EXPECT_FLOAT_EQ(r.bottom, 115.5f / 1.5f);
  // An element without object gives 5; a null rectangle 2.
  EXPECT_EQ(UIAA_SetObjectCrop(o.a, 0x99, &crop), 5u);
  EXPECT_EQ(UIAA_SetObjectCrop(o.a, 0x11, nullptr), 2u);
  EXPECT_EQ(UIAA_OffsetObjViewPort(o.a, 0x99, 1, 1), 5u);
  EXPECT_EQ(UIAA_Offset2DObjPos(nullptr, 0x11, 1, 1), 2u);
  // The null rectangle is rejected before the element is looked up.
  EXPECT_EQ(UIAA_Get2DObjRect(o.a, 0x11, nullptr), 2u);
  // Before a display gave a ratio, the axes count 1.
  UIAPP_SetRatio(o.s.app(), 0.0f, 0.0f);
  // The index below has to refer to the crop that follows, not to the calls recorded above.
  o.s.eng->calls.clear();
  EXPECT_EQ(UIAA_SetObjectCrop(o.a, 0x11, &crop), 0u);
  EXPECT_EQ(o.s.eng->calls[0].value, Words({10, 20, 30, 40}));
}

TEST(AnimAgentObjects, Offset3DGoesThroughA3DReferenceElement) {
  One o;
  UIWidget *rw = o.s.Widget(2);
  // The reference element sits in a widget of its own. Its agent is made next, because the
  // conversion needs an engine object at the reference.
  UIElement *ref = o.s.Element(rw, {0x21, 6, 0, 0, 1, /*style=*/3});
  ASSERT_EQ(o.s.MakeAgent(rw), 0u);
  UIPanelManager pm;
  // Zeroed, so that no reference element is set and the first half runs the integer path.
  memset(&pm, 0, sizeof(pm));
  o.s.inst.A()->panelMgr = &pm;
  o.s.eng->calls.clear();
  // Without reference element: an integer pixel offset.
  EXPECT_EQ(UIAA_Offset3DObjPos(o.a, 0x11, 3, -4), 0u);
  ASSERT_EQ(o.s.eng->calls.size(), 1u);
  EXPECT_EQ(o.s.eng->calls[0].prop, 0x2001u);
  // The offset arrives as two plain integers in a single call.
  EXPECT_EQ(o.s.eng->calls[0].value, Words({3, -4}));
  // A 3D reference: the pixel offset converted at the reference object, then a translation.
  pm.hRefElement = ref;
  o.s.eng->calls.clear();
  EXPECT_EQ(UIAA_Offset3DObjPos(o.a, 0x11, 3, -4), 0u);
  ASSERT_EQ(o.s.eng->calls.size(), 2u);
  EXPECT_EQ(o.s.eng->calls[0].slot, 24);
  EXPECT_EQ(o.s.eng->calls[0].prop, 0x2007u);
  EXPECT_EQ(animtest::First(o.s.eng->calls[0]), (MHandle)ref->hObject);
  // The record of the read shows what was sent in: the pixel offset and three zero words that the
  // engine replaces with the translation.
  EXPECT_EQ(o.s.eng->calls[0].value, Words({3, -4, 0, 0, 0}));
  EXPECT_EQ(o.s.eng->calls[1].prop, 0x102Eu);
  EXPECT_EQ(animtest::First(o.s.eng->calls[1]), (MHandle)o.e->hObject);
  // The recording engine answers the conversion with 6, 8 and 0 as floats. If the words were
  // converted as integers and not copied as bits, the 6 would turn up as 1086324736.
  EXPECT_EQ(o.s.eng->calls[1].value, Floats({1, 1, 1, 0, 0, 0, 6, 8, 0}));
  // The conversion's error is passed on; a 2D reference converts nothing.
  o.s.eng->slotResults[24] = 9;
  // When the conversion fails its code comes back as it is.
  EXPECT_EQ(UIAA_Offset3DObjPos(o.a, 0x11, 3, -4), 9u);
  o.s.eng->slotResults[24] = 0;
  // Any style but 3 falls back to the integer move, even though this element still has an engine
  // object.
  ref->lStyle = 2;
  o.s.eng->calls.clear();
  EXPECT_EQ(UIAA_Offset3DObjPos(o.a, 0x11, 3, -4), 0u);
  EXPECT_EQ(o.s.eng->calls[0].prop, 0x2001u);
  EXPECT_EQ(UIAA_Offset3DObjPos(o.a, 0x99, 3, -4), 5u);
  EXPECT_EQ(UIAA_Offset3DObjPos(nullptr, 0x11, 3, -4), 2u);
  // The panel manager is a local that is destroyed before the scene, so the application must not
  // keep a pointer to it.
  o.s.inst.A()->panelMgr = nullptr;
}

// Scribbles over the stack below the caller, so that a record read without being written shows.
__attribute__((noinline)) void DirtyStack() {
  // The volatile array keeps the compiler from dropping writes that nobody reads, and noinline
  // gives it a frame of its own, on the part of the stack the next call will use. A flag left
  // unset there then tends to read as 0xFF bytes, which is not zero.
  volatile MByte junk[4096];
  for (size_t i = 0; i < sizeof(junk); i++) junk[i] = 0xFF;
}

TEST(AnimAgentObjects, TexturesGoToTheirEngineSlots) {
  // A row describes one binding and what must reach the engine. An empty rect means that no
  // rectangle may be passed at all, which is not the same as one covering the texture.
  struct Case {
    const char *what;
    MInt32 slotType;
    MInt32 subRect;
    MInt32 flipped;
    MInt32 slot;               // the engine slot
    std::vector<MFloat> rect;  // empty: the whole texture
  };
  // The first five rows map whole textures, where types 0 and 4 both end in slot 0. The last three
  // pass a rectangle, and then slot 0 is expected for each type; with a flipped texture the edges
  // 2 and 4 change places.
  const Case cases[] = {
      {"type 0 whole", 0, 0, 0, 0, {}},
      {"type 1 whole", 1, 0, 0, 1, {}},
      {"type 2 whole", 2, 0, 0, 2, {}},
      {"type 3 whole", 3, 0, 0, 3, {}},
      {"type 4 whole", 4, 0, 0, 0, {}},
      {"type 2 in a shared block", 2, 1, 0, 0, {1, 2, 3, 4}},
      {"type 3 flipped", 3, 0, 1, 0, {1, 4, 3, 2}},
      {"type 0 shared and flipped", 0, 1, 1, 0, {1, 4, 3, 2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new scene for each row, so that a slot taken by one binding cannot make the next one fail.
    One o;
    const QVAE_TextureKey key = 40;
    o.s.eng->textures[key] = qvtest::TextureState{0x37000777u, 8, 8, 0, c.flipped};
    // The edges 1, 2, 3, 4 are filled in for every row. The flipped row without sub-rectangle
    // needs them too, as the flip is sent through the rectangle.
    const UIAA_TextureBind b = {key, c.slotType, 8, 8, 1, 2, 3, 4, c.subRect};
    ASSERT_EQ(UIAA_BindTexture(o.a, 0x11, &b), 0u);
    // Engine slot 18 records bindings and slot 19 records unbindings.
    const std::vector<qvtest::TextureCall> binds = o.s.eng->TextureCalls(18);
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_EQ(binds[0].object, (const MVoid *)o.e->hObject);
    EXPECT_EQ(binds[0].key, key);
    EXPECT_EQ(binds[0].bindSlot, c.slot);
    EXPECT_EQ(binds[0].hasRect, !c.rect.empty());
    const std::vector<MFloat> rect(binds[0].rect, binds[0].rect + 4);
    if (!c.rect.empty()) {
      EXPECT_EQ(rect, c.rect);
    }
    // Unbinding names the slot type only and finds the slot the binding chose.
    ASSERT_EQ(UIAA_UnbindTexture(o.a, 0x11, &b), 0u);
    // For type 2 in a shared block this is slot 0, although the type itself maps to 2. Only the
    // note taken while binding can give that answer.
    EXPECT_EQ(o.s.eng->TextureCalls(19).at(0).bindSlot, c.slot);
  }
}

TEST(AnimAgentObjects, TextureSlotConflictsAndCodes) {
  One o;
  o.s.eng->textures[1] = qvtest::TextureState{0x37000777u, 8, 8, 0, 0};
  o.s.eng->textures[2] = qvtest::TextureState{0x37000777u, 8, 8, 0, 0};
  const UIAA_TextureBind t0 = {1, 0, 8, 8, 0, 0, 8, 8, 0};
  const UIAA_TextureBind t4 = {2, 4, 8, 8, 0, 0, 8, 8, 0};
  ASSERT_EQ(UIAA_BindTexture(o.a, 0x11, &t0), 0u);
  // Types 0 and 4 both map to engine slot 0. Texture 1 is already there, so the engine refuses
  // texture 2 with 30, and the agent passes the code on.
  EXPECT_EQ(UIAA_BindTexture(o.a, 0x11, &t4), 30u);
  // A slot type never bound is unbound where its type maps.
  const UIAA_TextureBind t2 = {3, 2, 8, 8, 0, 0, 8, 8, 0};
  // Type 2 has no note on this object, so the slot comes from the mapping of the type, which is 2.
  // A note that started at 0 would send the unbinding to slot 0.
  EXPECT_EQ(UIAA_UnbindTexture(o.a, 0x11, &t2), 0u);
  EXPECT_EQ(o.s.eng->TextureCalls(19).back().bindSlot, 2);
  // One past the last valid type, which would index beyond the slot notes.
  const UIAA_TextureBind bad = {1, 5, 8, 8, 0, 0, 8, 8, 0};
  EXPECT_EQ(UIAA_BindTexture(o.a, 0x11, &bad), 2u);
  EXPECT_EQ(UIAA_BindTexture(o.a, 0x99, &t0), 5u);
  EXPECT_EQ(UIAA_BindTexture(nullptr, 0x11, &t0), 2u);
  EXPECT_EQ(UIAA_BindTexture(o.a, 0x11, nullptr), 2u);
  EXPECT_EQ(UIAA_UnbindTexture(o.a, 0x99, &t0), 5u);
  EXPECT_EQ(UIAA_UnbindTexture(nullptr, 0x11, &t0), 2u);
}

TEST(AnimAgentObjects, ARefusedTextureQueryReadsAsNotFlipped) {
  One o;
  o.s.eng->textures[1] = qvtest::TextureState{0x37000777u, 8, 8, 0, 0};
  const UIAA_TextureBind t = {1, 2, 8, 8, 1, 2, 3, 4, 0};
  // Queues a refusal for the information query that comes before the binding; the binding itself
  // is still answered normally.
  o.s.eng->queuedResults[60] = {2};
  // If the information record were not cleared, the leftover bytes could read as flipped. The
  // binding would then go to slot 0 with a rectangle, and both checks at the end would fail.
  DirtyStack();
  ASSERT_EQ(UIAA_BindTexture(o.a, 0x11, &t), 0u);
  const qvtest::TextureCall c = o.s.eng->TextureCalls(18).at(0);
  EXPECT_EQ(c.bindSlot, 2);
  EXPECT_FALSE(c.hasRect);
}

TEST(AnimAgentObjects, HitTestScalesThePointInPlace) {
  // The ratio of 2 makes the change to the caller's point easy to see: 10 and 15 become 20 and 30.
  One o(2.0f);
  o.s.eng->hitObject = o.e->hObject;
  MPOINT p = {10, 15};
  MHandle el = nullptr;
  ASSERT_EQ(UIAA_HitTest(o.a, &p, &el), 0u);
  EXPECT_EQ(p.x, 20);
  EXPECT_EQ(p.y, 30);
  // The engine saw the same scaled numbers that are now in the caller's point.
  EXPECT_EQ(o.s.eng->Calls(7)[0].value, Words({20, 30}));
  // The element is the hit object's owner element.
  EXPECT_EQ(el, (MHandle)o.e);
  // Two engine calls make up a hit: the test itself, then the read of the owner property on the
  // object found.
  EXPECT_EQ(o.s.eng->Calls(24)[0].prop, 0x1024u);
  // Nothing hit: no element; an engine error is passed on.
  o.s.eng->hitObject = nullptr;
  MPOINT q = {1000, 1000};
  // The variable still holds the element from the first hit, so a null here shows that the output
  // is cleared on each call and not only written on success.
  EXPECT_EQ(UIAA_HitTest(o.a, &q, &el), 0u);
  EXPECT_EQ(el, nullptr);
  o.s.eng->slotResults[7] = 6;
  // A failing engine call gives its own code, unlike a miss, which gives 0.
  EXPECT_EQ(UIAA_HitTest(o.a, &q, &el), 6u);
  EXPECT_EQ(UIAA_HitTest(nullptr, &q, &el), 2u);
  EXPECT_EQ(UIAA_HitTest(o.a, nullptr, &el), 2u);
}

TEST(AnimAgentObjects, MovingAWidgetKeepsItsTreeOrder) {
  Scene s;
  UIWidget *w = s.Widget(1);
  UIElement *e1 = s.Element(w, {0x11, 5});
  UIElement *e2 = s.Element(w, {0x12, 6});
  // The sub-widget is added after both elements, so it is the last entry in the draw order of its
  // parent.
  UIWidget *sub = s.Widget(2, w);
  UIElement *s1 = s.Element(sub, {0x21, 7});
  UIElement *s2 = s.Element(sub, {0x22, 8});
  UIWidget *t = s.Widget(3);
  UIElement *x = s.Element(t, {0x31, 9});
  // The agents are made in this order, which fixes the starting order of the objects in the
  // engine. The sub-widget's objects come before those of its parent, so the moves have something
  // to put right.
  for (UIWidget *v : {sub, w, t}) ASSERT_EQ(s.MakeAgent(v), 0u);
  // Reads the engine's order at the moment of the call, so it can be used again after each move.
  auto order = [&] {
    std::vector<MHandle> v;
    for (qvtest::RecordedObject *r : s.eng->order) v.push_back(r);
    return v;
  };
  // Created S1, S2 (the sub-widget's agent first), E1, E2, X.
  s.eng->calls.clear();
  ASSERT_EQ(UIAA_MoveWidgetToNext(Scene::Agent(w), x->hObject), 0u);
  std::vector<MHandle> moved;
  // Slot 39 records the moves. The value 1 asks for the place after the other object.
  for (const EngineCall &c : s.eng->Calls(39)) {
    moved.push_back(c.handles[0]);
    EXPECT_EQ(c.value, Words({1}));
  }
  // Sent from the last to the first, with the sub-widget's two objects reversed as well. As each
  // one lands directly after X, the final order is the right way round.
  EXPECT_EQ(moved, (std::vector<MHandle>{s2->hObject, s1->hObject, e2->hObject, e1->hObject}));
  EXPECT_EQ(order(),
            (std::vector<MHandle>{x->hObject, e1->hObject, e2->hObject, s1->hObject, s2->hObject}));
  // Starts from the order left by the first move, so X has to go from the front to the back while
  // the other four keep their sequence.
  ASSERT_EQ(UIAA_MoveWidgetToPrevious(Scene::Agent(w), x->hObject), 0u);
  EXPECT_EQ(order(),
            (std::vector<MHandle>{e1->hObject, e2->hObject, s1->hObject, s2->hObject, x->hObject}));
  // Single moves.
  s.eng->calls.clear();
  EXPECT_EQ(UIAA_MoveObjToNext(Scene::Agent(w), e1->hObject, x->hObject), 0u);
  EXPECT_EQ(UIAA_MoveObjToPrevious(Scene::Agent(w), e1->hObject, e2->hObject), 0u);
  // The values 1 and 0 are the only difference between the two single moves.
  EXPECT_EQ(s.eng->Calls(39)[0].value, Words({1}));
  EXPECT_EQ(s.eng->Calls(39)[1].value, Words({0}));
  EXPECT_EQ(UIAA_MoveObjToNext(Scene::Agent(w), nullptr, x->hObject), 2u);
  // Codes: a null object 2, no draw-order list 2, a list that ends early 5.
  EXPECT_EQ(UIAA_MoveWidgetToNext(Scene::Agent(w), nullptr), 2u);
  // Kept aside and put back after the check, so that the widget has its list again for the
  // following steps.
  DMLIList *list = w->block.drawOrderList;
  w->block.drawOrderList = nullptr;
  EXPECT_EQ(UIAA_MoveWidgetToNext(Scene::Agent(w), x->hObject), 2u);
  w->block.drawOrderList = list;
  // The empty entry goes to the front because moving before the object walks forwards and meets it
  // first. The call gives 5 before anything has been moved.
  DMLI_PushFront(list, nullptr);
  EXPECT_EQ(UIAA_MoveWidgetToPrevious(Scene::Agent(w), x->hObject), 5u);
  // Takes the empty entry out again, before the scene is torn down with it.
  DMLI_PopFront(list);
}

TEST(AnimAgentObjects, RenderingCollectsTheTree) {
  Scene s;
  UIWidget *w = s.Widget(1);
  UIElement *e1 = s.Element(w, {0x11, 5});
  UIWidget *sub = s.Widget(2, w);
  UIElement *s1 = s.Element(sub, {0x21, 7});
  // The sub-widget's agent is made first, yet its object is expected last in the rendering: the
  // collection follows the widget tree and not the order of creation.
  ASSERT_EQ(s.MakeAgent(sub), 0u);
  ASSERT_EQ(s.MakeAgent(w), 0u);
  UIAnimAgent *a = Scene::Agent(w);
  const UIAA_RenderBufferRequest br = {w, {1, 2, 30, 40}, {9, 8, 7, 6}};
  MBITMAP bmp = {};
  ASSERT_EQ(UIAA_RenderToBuffer(a, &br, &bmp), 0u);
  const qvtest::BitmapRequest &q = s.eng->lastBitmapRequest;
  // One object from the widget and one from its sub-widget.
  EXPECT_EQ(q.count, 2);
  EXPECT_EQ(std::vector<MInt32>(q.rect, q.rect + 4), (std::vector<MInt32>{1, 2, 30, 40}));
  EXPECT_EQ(std::vector<MByte>(q.clearColor, q.clearColor + 4), (std::vector<MByte>{9, 8, 7, 6}));
  // The request handed to the agent has no value for the mode; the 0 comes from clearing the
  // engine's record.
  EXPECT_EQ(q.mode, 0);
  EXPECT_EQ(s.eng->lastBitmap, &bmp);

  // Into a texture through the texture manager.
  DMTextureMgr *tm = nullptr;
  const DMTM_CreateParam tp = {s.app(), DMTM_MODE_SHARED, DMTM_DEFAULT_CACHE_LIMIT};
  ASSERT_EQ(DMTM_Create(&tp, &tm), 0u);
  // Rendering to a texture takes its manager from the application, so it has to be set there
  // before the call.
  s.inst.A()->textureMgr = tm;
  const MRECT rect = {0, 0, 16, 8};
  const UIAA_RenderTextureRequest tr = {w, &rect, 1, 0, 0x2601, {1, 2, 3, 4}};
  QVAE_TextureKey key = 0;
  ASSERT_EQ(UIAA_RenderToTexture(a, &tr, &key), 0u);
  EXPECT_NE(key, 0u);
  // The parent's object comes first, followed by the sub-widget's.
  EXPECT_EQ(s.eng->lastRenderObjects, (std::vector<const MVoid *>{e1->hObject, s1->hObject}));
  EXPECT_EQ(std::vector<MByte>(s.eng->lastRenderRequest.clearColor,
                               s.eng->lastRenderRequest.clearColor + 4),
            (std::vector<MByte>{1, 2, 3, 4}));

  // At most 10240 objects, without allocating.
  for (int i = 0; i < UIAA_MAX_RENDER_OBJECTS; i++) {
    UIAA_ObjItem *it = (UIAA_ObjItem *)UTIL_MMemAlloc(s.app(), sizeof(UIAA_ObjItem));
    memset(it, 0, sizeof(*it));
    // Made-up handles that stand for no real object. They are good enough here because the
    // collection copies them without looking inside.
    it->hObject = (QVAE_Object)(intptr_t)(0x1000 + i);
    it->dwElemID = 0xFFFF;
    // Added behind the one real item, so that popping from the back until one is left removes just
    // the made-up ones.
    DMLI_PushBack(a->objs, it);
  }
  ASSERT_EQ(UIAA_RenderToBuffer(a, &br, &bmp), 0u);
  // There are 10240 fakes, the real item and the sub-widget's object, 10242 in all. The result
  // stops at the limit, and the call still reports 0.
  EXPECT_EQ(s.eng->lastBitmapRequest.count, UIAA_MAX_RENDER_OBJECTS);
  // The fake objects go before the agent does.
  while (DMLI_Size(a->objs) > 1) DMLI_PopBack(a->objs);
  EXPECT_EQ(UIAA_RenderToBuffer(nullptr, &br, &bmp), 2u);
  EXPECT_EQ(UIAA_RenderToBuffer(a, nullptr, &bmp), 2u);
  // The key is the only output of this call, so a null one is refused before anything is
  // collected.
  EXPECT_EQ(UIAA_RenderToTexture(a, &tr, nullptr), 2u);
}

TEST(AnimAgentObjects, ShadersGoThroughTheShadingManager) {
  One o;
  const MInt32 program = 12;
  EXPECT_EQ(UIAA_SetAttachGLSL(o.a, 0x11, &program), 0u);
  const EngineCall c = o.s.eng->Calls(23).at(0);
  EXPECT_EQ(c.prop, 0x1035u);
  // The program number is sent as one integer word to the element's object.
  EXPECT_EQ(c.value, Words({12}));
  EXPECT_EQ(animtest::First(c), (MHandle)o.e->hObject);
  const MFloat values[2] = {1, 2};
  const DMShading_Uniform u = {0, 2, 1, values};
  // The variable does not travel as an object property but through a call of its own, which the
  // engine records in another list.
  EXPECT_EQ(UIAA_SendGLSLVariable(o.a, 0x11, DMSHADING_UNIFORM, "tint", &u), 0u);
  EXPECT_EQ(o.s.eng->variableCalls.at(0).object, (const MVoid *)o.e->hObject);
  EXPECT_EQ(o.s.eng->variableCalls.at(0).name, "tint");
  // An element without object reaches the manager with none.
  o.s.eng->calls.clear();
  UIAA_SetAttachGLSL(o.a, 0x99, &program);
  // The agent does not stop an unknown element: the call reaches the engine with a null object.
  // For a variable the shading manager refuses the null object with 2, as the next check shows.
  EXPECT_EQ(animtest::First(o.s.eng->Calls(23).at(0)), nullptr);
  EXPECT_EQ(UIAA_SendGLSLVariable(o.a, 0x99, DMSHADING_UNIFORM, "tint", &u), 2u);
  EXPECT_EQ(UIAA_SendGLSLVariable(nullptr, 0x11, 0, "tint", &u), 2u);
}

TEST(AnimAgentObjects, ElementsReachTheAgentThroughTheirTable) {
  One o;
  // A copy and not a reference, because the global table is changed below and one of its members
  // is restored from here.
  const UIElementPeerCalls c = g_UIElementPeerCalls;
  EXPECT_EQ(c.UIAA_BindTexture, &UIAA_BindTexture);
  EXPECT_EQ(c.UIAA_UnbindTexture, &UIAA_UnbindTexture);
  EXPECT_EQ(c.UIAA_SetObjMatrix, &UIAA_SetObjMatrix);
  EXPECT_EQ(c.UIAA_GetObjMatrix, &UIAA_GetObjMatrix);
  EXPECT_EQ(c.UIAA_OffsetObjMatrix, &UIAA_OffsetObjMatrix);
  EXPECT_EQ(c.UIAA_GetObjInitMatrix, &UIAA_GetObjInitMatrix);
  EXPECT_EQ(c.UIAA_SetObjMesh, &UIAA_SetObjMesh);
  EXPECT_EQ(c.UIAA_GetObjMesh, &UIAA_GetObjMesh);
  EXPECT_EQ(c.UIAA_SetObjMaterial, &UIAA_SetObjMaterial);
  EXPECT_EQ(c.UIAA_GetObjMaterial, &UIAA_GetObjMaterial);
  EXPECT_EQ(c.UIAA_SetObjCameraLite, &UIAA_SetObjCameraLite);
  EXPECT_EQ(c.UIAA_GetObjCameraLite, &UIAA_GetObjCameraLite);
  EXPECT_EQ(c.UIAA_ScaleObject, &UIAA_ScaleObject);
  EXPECT_EQ(c.UIAA_OffsetObjCamera, &UIAA_OffsetObjCamera);
  // An element's transform goes through its widget's agent to its object.
  g_UIElementPeerCalls.UIWT_GetAnimAgent = UIAA_GetWidgetAgent;
  const QVUW_OBJMatrix m = {2, 2, 1, 0, 0, 0, 5, 6, 0};
  // This goes the whole way: the element asks its widget for the agent through the table, and the
  // agent looks up the element's object and writes the property.
  EXPECT_EQ(UIET_SetMatrix(o.e, &m), 0u);
  EXPECT_EQ(UIET_ScaleObject(o.e, 0.5f, 0.5f), 0u);
  // Restored before the checks that can end the test early, so that a failure does not leave the
  // changed table to other tests.
  g_UIElementPeerCalls.UIWT_GetAnimAgent = c.UIWT_GetAnimAgent;
  const std::vector<EngineCall> calls = o.s.eng->Calls(23);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].prop, 0x102Du);
  // The matrix arrives byte for byte as the caller gave it; the scaling after it goes out under
  // the adding property.
  EXPECT_EQ(calls[0].value, BytesOf(m));
  EXPECT_EQ(animtest::First(calls[0]), (MHandle)o.e->hObject);
  EXPECT_EQ(calls[1].prop, 0x102Eu);
}

TEST(AnimAgentObjects, AnElementsOpacityIsItsMaterialsFirstWord) {
  One o;
  const UIElementPeerCalls c = g_UIElementPeerCalls;
  // Without this entry the element could not get from its widget to the agent.
  g_UIElementPeerCalls.UIWT_GetAnimAgent = UIAA_GetWidgetAgent;
  // The material record is read whole (its last word a pointer) and written back with the alpha.
  EXPECT_EQ(UIET_SetAlpha(o.e, 0.25f), 0u);
  MFloat alpha = -1.0f;
  EXPECT_EQ(UIET_GetAlpha(o.e, &alpha), 0u);
  g_UIElementPeerCalls.UIWT_GetAnimAgent = c.UIWT_GetAnimAgent;
  const std::vector<EngineCall> sets = o.s.eng->Calls(23);
  // Only setting the opacity writes; reading it back adds no second write.
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].prop, 0x2006u);
  // The whole material goes back to the engine, not just the opacity. A shorter record would cut
  // off the fields read before it, the pointer at the end among them.
  ASSERT_EQ(sets[0].value.size(), sizeof(QVAE_MaterialValue));
  MFloat sent = 0;
  // The value is recorded as raw bytes, so the leading float is copied out and not read through a
  // cast pointer. 0.25 is exact in binary, which allows a plain comparison.
  memcpy(&sent, sets[0].value.data(), sizeof(sent));
  EXPECT_EQ(sent, 0.25f);
  EXPECT_EQ(alpha, 0.25f);
}

}  // namespace
