// The animation agent over the recording engine: the engine calls and bytes of creation,
// completion and every animation operation, refusals and allocation failures during creation,
// and the bindings with their groups.
#include "ui/core/uianimagent.h"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "engine/qvae_anim.h"
#include "platform/qv_testhooks.h"
#include "qvui/qverror.h"
#include "recording_engine.h"
#include "ui/core/uianimagent_testutil.h"

namespace {

using animtest::ElementDesc;
using animtest::Scene;
using animtest::Track;
using qvtest::BytesOf;
using qvtest::EngineCall;
using qvtest::Words;

// An expected engine call: slot, property and value bytes.
struct Expected {
  // A call passes only if slot, property and value bytes all agree; prop is 0 for the calls that
  // name no property.
  int slot;
  MDWord prop;
  std::vector<MByte> value;
};

// The recorded calls of the given slots, in order.
std::vector<EngineCall> Only(const qvtest::RecordingEngine *e, std::vector<int> slots) {
  // The recording order is kept across the chosen slots, so one list can prove how creation,
  // property and destruction calls interleave. RecordingEngine::Calls gives a single slot and
  // loses that.
  std::vector<EngineCall> out;
  for (const EngineCall &c : e->calls)
    for (int s : slots)
      if (c.slot == s) out.push_back(c);
  return out;
}

// A fatal failure here leaves only this helper, and the calling test goes on. The sizes are
// compared first because the loop indexes got by want's length.
void ExpectCalls(const std::vector<EngineCall> &got, const std::vector<Expected> &want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(got[i].slot, want[i].slot) << "call " << i;
    EXPECT_EQ(got[i].prop, want[i].prop) << "call " << i;
    EXPECT_EQ(got[i].value, want[i].value) << "call " << i << " slot " << got[i].slot;
  }
}

// Starts from zeros, so a test sets just the fields its class reads. ref may be an element ID
// (0x11 in the creation test) or an object index (8 in the completion test); 0 means no reference
// object.
UIAnimInfo Preset(MDWord animId, MDWord cls, MDWord frames, MDWord rate, MDWord ref) {
  UIAnimInfo i = {};
  i.dwAnimID = animId;
  i.lPreset = 1;
  i.dwPresetClass = cls;
  i.dwFrameCount = frames;
  i.dwFrameRate = rate;
  i.dwRefObject = ref;
  return i;
}

// The bytes of the address itself, not of what it points to, so the length follows the build's
// pointer size.
std::vector<MByte> Ptr(const MVoid *p) {
  return BytesOf(p);
}

// Fixes the whole engine conversation of one creation: for each element an object and its
// properties, then the widget's own object, then the animations in description order. Reordering
// any of these steps fails the single list compared below.
TEST(AnimAgent, CreationMakesObjectsThenAnimationsWithTheirBytes) {
  Scene s;
  UIWidget *w = s.Widget(7, nullptr, /*ownObj=*/9);
  // The two optional settings show up as a different 0x103B value (2 here, 0 for the plain
  // element) and as an extra one-byte 0x103D call that the plain element does not get.
  UIElement *e1 = s.Element(w, {0x11, 5, /*use=*/1, /*wrap=*/1});
  UIElement *e2 = s.Element(w, {0x12, 6});
  // The frame count and rate travel in one word, count in the high half: (50 << 16) | 25 =
  // 3276825.
  UIAnimInfo move = Preset(20, UIAA_PRESET_MOVE_IN, 50, 25, 0x11);
  move.dwMoveParam = 7;
  UIAnimInfo turn = Preset(21, UIAA_PRESET_PAGE_TURN, 10, 30, 0);
  UIAnimInfo rot = Preset(22, UIAA_PRESET_ROTATE, 10, 30, 0);
  rot.dwRotateParam[0] = 3;
  rot.dwRotateParam[1] = 4;
  // The angle is sent as an integer in hundredths: 45.5 * 100 = 4550, the seventh word of the
  // rotate call.
  rot.fRotateAngle = 45.5f;
  ASSERT_EQ(s.MakeAgent(w, {Track(10, 3), move, turn, rot}), 0u);
  UIAnimAgent *a = Scene::Agent(w);

  const QVAE_Object o1 = e1->hObject, o2 = e2->hObject;
  ASSERT_TRUE(o1 && o2);
  const QVAE_Object own = UIAA_FindObjInWidget(a, 9, 0);
  ASSERT_NE(own, nullptr);
  const QVAE_Animation moveAnim = UIAA_GetAnimHandle(a, 20);
  ASSERT_NE(moveAnim, nullptr);
  // Where a handle is 4 bytes, the reference object fits into the parameter's fourth word. Where
  // it is wider, that word must stay 0 and the handle follows in a property call of its own.
  const MInt32 refWord = sizeof(MHandle) == 4 ? (MInt32)(uintptr_t)o1 : 0;
  // The first two words of each creation call equal the bin ID 1 and scene ID 2 read back further
  // down; the third is the object index or track. The widget's own object gets its creation call
  // alone, with none of the element properties.
  std::vector<Expected> want = {
      {9, 0, Words({1, 2, 5})},
      {23, 0x1024, Ptr(e1)},
      {23, 0x101C, BytesOf(e1->elemInfo)},
      {23, 0x103B, Words({2})},
      {23, 0x103D, {1}},
      {23, 0x1009, Words({1})},
      {33, 0, Words({3})},
      {9, 0, Words({1, 2, 6})},
      {23, 0x1024, Ptr(e2)},
      {23, 0x101C, BytesOf(e2->elemInfo)},
      {23, 0x103B, Words({0})},
      {23, 0x1009, Words({1})},
      {33, 0, Words({3})},
      {9, 0, Words({1, 2, 9})},
      {11, 0, Words({1, 2, 3})},
      {35, 0,
       Words({(MInt32)UIAA_PRESET_MOVE_IN, (50 << 16) | 25, 7, refWord, 7, 0, 0, 0, 0, 0, 0, 0})}};
  // On 64-bit builds the reference object goes by handle right after creation.
  if (sizeof(MHandle) != 4) want.push_back({25, 0x1039, {}});
  want.push_back(
      {35, 0,
       Words({(MInt32)UIAA_PRESET_ROTATE, (10 << 16) | 30, 0xF, 0, 3, 4, 4550, 0, 0, 0, 0, 0})});
  // Slots 10 and 12 destroy objects and animations. They are filtered in though absent from the
  // expected list, which proves that creation destroys nothing along the way.
  ExpectCalls(Only(s.eng, {9, 10, 11, 12, 23, 25, 33, 35}), want);
  if (sizeof(MHandle) != 4) {
    // Handles are recorded apart from the value bytes, so the empty value in the expected list
    // says nothing about which objects were passed. The animation and its reference are checked
    // here.
    const std::vector<EngineCall> p = s.eng->Calls(25);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].handles, (std::vector<MHandle>{moveAnim, o1}));
    EXPECT_EQ(p[0].size, (MInt32)sizeof(MHandle));
  }

  // The items: elements in order, the widget's own object with the last element's ID.
  ASSERT_EQ(DMLI_Size(a->objs), 3u);
  const UIAA_ObjItem *i2 = (const UIAA_ObjItem *)DMLI_Value(a->objs, DMLI_End(a->objs));
  EXPECT_EQ(i2->dwObjIndex, 9u);
  // This item shares ID 0x12 with the second element's item. UIAA_FindObjItem takes the first
  // match, so the list order decides that the ID leads to the element's object and not to this
  // one.
  EXPECT_EQ(i2->dwElemID, 0x12u);
  EXPECT_EQ(i2->hElement, nullptr);
  EXPECT_EQ(UIAA_GetObjHandle(a, 0x11), o1);
  EXPECT_EQ(UIAA_FindElementID(a, o2), 0x12u);
  // The page turn is skipped; the others are registered with the notification manager.
  EXPECT_EQ(DMLI_Size(a->anims), 3u);
  EXPECT_EQ(UIAA_GetAnimHandle(a, 21), nullptr);
  EXPECT_EQ(DMLI_Size(s.notify->items), 3u);
  EXPECT_EQ(UIAA_GetCurrentGroupID(a), 0u);
  EXPECT_EQ(UIAA_GetBinID(a), 1u);
  EXPECT_EQ(UIAA_GetSceneID(a), 2u);

  // Destroy: the animations, then the objects; nothing stays registered.
  s.eng->calls.clear();
  s.DestroyAgent(w);
  EXPECT_EQ(s.eng->Calls(12).size(), 3u);
  EXPECT_EQ(s.eng->Calls(10).size(), 3u);
  EXPECT_TRUE(s.eng->order.empty());
  EXPECT_TRUE(s.eng->animations.empty());
  EXPECT_EQ(DMLI_Size(s.notify->items), 0u);
}

// An engine refusal does not fail the creation: MakeAgent still answers 0, and the agent keeps
// what came before. The object pass and the animation pass end independently, so losing every
// object still leaves both animations.
TEST(AnimAgent, EngineRefusalsEndThePassAndKeepWhatWasMade) {
  struct Case {
    const char *what;
    MInt32 failObject;  // model object ID whose creation is refused (0: none)
    MDWord failProp;    // object property refused (0: none)
    MInt32 failTrack;   // track refused (0: none)
    size_t objects, anims;
  };
  // Objects are made in the order 5, 6, 9. Refusing 6 ends the pass, so 9 is not tried and one
  // object remains. Refusing a property of the first element also takes back the object just made,
  // which gives 0. Only the use type may be refused without effect.
  const Case cases[] = {
      {"second element refused: no own object", 6, 0, 0, 1, 2},
      {"own object refused", 9, 0, 0, 2, 2},
      {"element info refused", 0, 0x101C, 0, 0, 2},
      {"wrap type refused", 0, 0x103B, 0, 0, 2},
      {"use type refused: kept", 0, 0x103D, 0, 3, 2},
      {"first track refused: no animation at all", 0, 0, 3, 3, 0},
      {"second track refused", 0, 0, 4, 3, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    UIWidget *w = s.Widget(1, nullptr, 9);
    UIElement *e1 = s.Element(w, {0x11, 5, 1});
    s.Element(w, {0x12, 6});
    if (c.failObject) s.eng->createObjectResults[c.failObject] = 2;
    if (c.failProp) s.eng->objectPropResults[c.failProp] = 2;
    if (c.failTrack) s.eng->createAnimResults[c.failTrack] = 2;
    ASSERT_EQ(s.MakeAgent(w, {Track(10, 3), Track(11, 4)}), 0u);
    UIAnimAgent *a = Scene::Agent(w);
    EXPECT_EQ(DMLI_Size(a->objs), c.objects);
    EXPECT_EQ(DMLI_Size(a->anims), c.anims);
    // A refused object leaves nothing that names it.
    EXPECT_EQ(s.eng->order.size(), c.objects);
    if (c.objects == 0) {
      EXPECT_EQ(e1->hObject, nullptr);
    }
    // Operations on what was not made give 5.
    if (c.anims < 2) {
      // In both track cases animation 11 is missing: either its own track was refused, or the pass
      // ended at the track before it.
      EXPECT_EQ(UIAA_DoAnimation(a, 11, UIAA_OP_PLAY, nullptr), 5u);
    }
  }
}

// A preset refusal is handled differently from a track refusal: the item stays in the list without
// a handle and the pass goes on, so the track after it is still made. Only animations that exist
// are registered for notifications, hence 1 item there against 2 here.
TEST(AnimAgent, ARefusedPresetKeepsItsItem) {
  Scene s;
  UIWidget *w = s.Widget(1);
  s.eng->slotResults[35] = 2;
  ASSERT_EQ(s.MakeAgent(w, {Preset(5, UIAA_PRESET_ZOOM_IN, 10, 0, 0), Track(6, 1)}), 0u);
  UIAnimAgent *a = Scene::Agent(w);
  EXPECT_EQ(DMLI_Size(a->anims), 2u);
  EXPECT_EQ(UIAA_GetAnimHandle(a, 5), nullptr);
  // The same code as for an unknown ID, so a caller cannot tell an item without an animation from
  // no item at all.
  EXPECT_EQ(UIAA_DoAnimation(a, 5, UIAA_OP_PLAY, nullptr), 5u);
  EXPECT_NE(UIAA_GetAnimHandle(a, 6), nullptr);
  EXPECT_EQ(DMLI_Size(s.notify->items), 1u);
}

// A count comes from the description and decides how much memory is copied, so the size has to be
// checked before anything is read from the array.
TEST(AnimAgent, DescriptionArraysAreCopiedWithCheckedSizes) {
  Scene s;
  UIWidget *w = s.Widget(1);
  UIAnimBindInfo binds[2] = {{1, nullptr, 5, UIAA_BIND_OBJECT, 0},
                             {1, nullptr, 5, UIAA_BIND_OBJECT, 0}};
  UIAnimCurvePoint curve[4] = {{0, 0}, {300, 100}, {600, 900}, {1000, 1000}};
  // Counts whose byte sizes do not fit 32 bits end the pass; counts without arrays count 0.
  UIAnimInfo huge = Track(1, 3);
  // The entry size is a multiple of 4, so the product is a multiple of 2^32 and its low 32 bits
  // are 0. A size cut to 32 bits would look like an empty array while the count stayed huge.
  huge.dwBindCount = 0x40000000u;  // 20-byte entries: a size of 2^35
  huge.pBinds = binds;
  UIAnimInfo curves = Track(2, 3);
  // At 8 bytes a point this makes 2^32 + 8. Cut to 32 bits it would be 8, room for a single point.
  curves.dwCurvePointCount = 0x20000001u;
  curves.pCurvePoints = curve;
  UIAnimInfo none = Track(3, 3);
  none.dwBindCount = 7;
  none.dwCurvePointCount = 7;
  // The oversized description comes first and a harmless one follows, so 0 animations shows that
  // the pass ended and did not merely skip one entry. Creation itself still answers 0.
  for (const UIAnimInfo &info : {huge, curves}) {
    SCOPED_TRACE(info.dwAnimID);
    UIWidget *x = s.Widget(info.dwAnimID + 10);
    ASSERT_EQ(s.MakeAgent(x, {info, none}), 0u);
    EXPECT_EQ(DMLI_Size(Scene::Agent(x)->anims), 0u);
  }
  // The counts of 7 must be stored as 0, because completion walks the arrays by count and would
  // otherwise read through null pointers.
  ASSERT_EQ(s.MakeAgent(w, {none}), 0u);
  const UIAA_AnimItem *item = (const UIAA_AnimItem *)DMLI_Front(Scene::Agent(w)->anims);
  EXPECT_EQ(item->info.dwBindCount, 0u);
  EXPECT_EQ(item->info.dwCurvePointCount, 0u);
  EXPECT_EQ(UIAA_InitObjInAnimation(Scene::Agent(w)), 0u);
}

TEST(AnimAgent, PresetParametersByClass) {
  struct Case {
    MDWord cls;
    std::vector<MInt32> words;  // words 0 to 4 of the parameter (the reference word is 0)
  };
  // The first word is 7 for moves and zooms, 0xF for rotation and 0 for the two other classes.
  // Those two still reach the engine with empty parameters, unlike a page turn, which makes no
  // call.
  const Case cases[] = {
      {UIAA_PRESET_MOVE_OUT, {7, 0, 11, 0, 0}},
      {UIAA_PRESET_ZOOM_OUT, {7, 0, 12, 13, 0}},
      {UIAA_PRESET_ZOOM_IN, {7, 0, 12, 13, 0}},
      {UIAA_PRESET_ROTATE, {0xF, 0, 14, 15, 0}},
      {0xFE0009u, {0, 0, 0, 0, 0}},
      {0xFE1001u, {0, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cls);
    Scene s;
    UIWidget *w = s.Widget(1);
    // The rate 0x10018 has a bit above its 16. Unmasked, it would spill into the frame count and
    // turn 100 into 101; masked, the word is 0x640018.
    UIAnimInfo i = Preset(1, c.cls, 100, 0x10018, 0);
    // The parameters of every class are filled with distinct numbers at once, so a value taken
    // from the wrong class's field shows up in the words.
    i.dwMoveParam = 11;
    i.dwZoomParam[0] = 12;
    i.dwZoomParam[1] = 13;
    i.dwRotateParam[0] = 14;
    i.dwRotateParam[1] = 15;
    i.fRotateAngle = -1.0f;  // saturates to 0
    ASSERT_EQ(s.MakeAgent(w, {i}), 0u);
    const std::vector<EngineCall> p = s.eng->Calls(35);
    ASSERT_EQ(p.size(), 1u);
    std::vector<MInt32> got(7);
    memcpy(got.data(), p[0].value.data(), 7 * sizeof(MInt32));
    EXPECT_EQ((MDWord)got[0], c.cls);
    // The rate keeps its low 16 bits.
    EXPECT_EQ((MDWord)got[1], (100u << 16) | 0x18u);
    EXPECT_EQ(std::vector<MInt32>(got.begin() + 2, got.end()), c.words);
  }
}

// Completion is a separate step after creation because a binding may name an object in a
// sub-widget, which can be found only when that sub-widget's agent has made its objects. Here the
// sub-widget's agent is made first.
TEST(AnimAgent, CompletionBindsTheDescriptionOnce) {
  Scene s;
  UIWidget *w = s.Widget(1);
  s.Element(w, {0x11, 5});
  UIWidget *sub = s.Widget(2, w);
  UIElement *se = s.Element(sub, {0x21, 8});
  ASSERT_EQ(s.MakeAgent(sub), 0u);
  // The tracks 1 to 5 identify the entries in the recorded calls. Entries 1 and 2 end as object
  // bindings and entry 3 as a camera binding; 4 and 5 leave no call, and neither makes completion
  // fail.
  UIAnimBindInfo binds[] = {
      {1, nullptr, 5, UIAA_BIND_OBJECT, 100},  // this widget's object
      {2, nullptr, 8, UIAA_BIND_OBJECT, 200},  // a sub-widget's object, found at completion
      {3, nullptr, 77, UIAA_BIND_CAMERA, 300},
      {4, nullptr, 5, UIAA_BIND_WIDGET_GROUP, 400},  // skipped
      {5, nullptr, 99, UIAA_BIND_OBJECT, 500},       // no such object
  };
  UIAnimCurvePoint curve[4] = {{0, 0}, {300, 100}, {600, 900}, {1000, 1000}};
  UIAnimInfo info = Preset(3, UIAA_PRESET_ZOOM_IN, 10, 25, 0);
  info.dwRefObject = 8;  // an object index, found in the sub-widget
  info.dwBindCount = 5;
  info.pBinds = binds;
  info.dwCurvePointCount = 4;
  info.pCurvePoints = curve;
  ASSERT_EQ(s.MakeAgent(w, {info}), 0u);
  // The agent works on its own copies.
  binds[0].dwTrack = 999;
  curve[0].y = 999;
  UIAnimAgent *a = Scene::Agent(w);
  const QVAE_Animation anim = UIAA_GetAnimHandle(a, 3);
  const QVAE_Object own = UIAA_GetObjHandle(a, 0x11);
  // Drops the creation calls, so whatever is recorded from here on was sent by completion.
  s.eng->calls.clear();
  ASSERT_EQ(UIAA_InitObjInAnimation(a), 0u);

  const std::vector<EngineCall> ref = s.eng->Calls(25);
  ASSERT_EQ(ref.size(), 2u);
  EXPECT_EQ(ref[0].prop, 0x1039u);
  EXPECT_EQ(ref[0].handles, (std::vector<MHandle>{anim, se->hObject}));
  EXPECT_EQ(ref[0].size, (MInt32)sizeof(MHandle));
  EXPECT_EQ(ref[1].prop, 0x1010u);
  // The recorded value is a structure holding a pointer, not the points themselves. Reading them
  // is valid only while the agent that owns the copied curve is alive, and y = 0 shows that it is
  // the copy.
  QVAE_EasingCurve c;
  ASSERT_EQ(ref[1].value.size(), sizeof(c));
  memcpy(&c, ref[1].value.data(), sizeof(c));
  EXPECT_EQ(c.lCount, 4);
  EXPECT_EQ(c.pPoints[0].y, 0);
  EXPECT_EQ(c.pPoints[2].x, 600);

  const std::vector<EngineCall> bound = s.eng->Calls(13);
  ASSERT_EQ(bound.size(), 2u);
  EXPECT_EQ(bound[0].handles[1], own);
  EXPECT_EQ(bound[0].value, Words({1, 100, -1, 0}));  // no blend poses
  EXPECT_EQ(bound[1].handles[1], se->hObject);
  EXPECT_EQ(bound[1].value, Words({2, 200, -1, 0}));
  const std::vector<EngineCall> cam = s.eng->Calls(42);
  ASSERT_EQ(cam.size(), 1u);
  // A camera binding passes the camera's number 77 first and then the track, where an object
  // binding has the object as a handle and starts with the track.
  EXPECT_EQ(cam[0].value, Words({77, 3, 300}));

  // Bind items of the description: newest first, group -1.
  const UIAA_AnimItem *item = (const UIAA_AnimItem *)DMLI_Front(a->anims);
  // This flag is what makes the second completion below bind nothing. The camera binding succeeded
  // too but leaves no bind item, so the list holds only the two objects.
  EXPECT_EQ(item->lBound, 1);
  ASSERT_EQ(DMLI_Size(item->binds), 2u);
  const UIAA_BindItem *first = (const UIAA_BindItem *)DMLI_Front(item->binds);
  EXPECT_EQ(first->hObject, se->hObject);
  EXPECT_EQ(first->lTrack, 2);
  EXPECT_EQ(first->dwGroup, UIAA_GROUP_DESCRIPTION);
  EXPECT_EQ(first->pAgent, a);

  // A second completion binds nothing again.
  s.eng->calls.clear();
  ASSERT_EQ(UIAA_InitObjInAnimation(a), 0u);
  EXPECT_TRUE(s.eng->Calls(13).empty());
  EXPECT_TRUE(s.eng->Calls(42).empty());
  EXPECT_EQ(UIAA_InitObjInAnimation(nullptr), 2u);
}

// Follows one animation through play, seek, pause and resume on the engine. The later queries
// depend on the state these calls leave, so their order matters.
TEST(AnimAgent, AnimationOperationsAndTheirCodes) {
  Scene s;
  UIWidget *w = s.Widget(1);
  s.Element(w, {0x11, 5});
  s.eng->trackDurations[3] = 2000;
  ASSERT_EQ(s.MakeAgent(w, {Track(10, 3), Track(11, 4, /*repeat=*/1)}), 0u);
  UIAnimAgent *a = Scene::Agent(w);
  const QVAE_Animation anim = UIAA_GetAnimHandle(a, 10);
  s.eng->calls.clear();

  // The operation's low 8 bits; a seek names its position.
  EXPECT_EQ(UIAA_DoAnimation(a, 10, 0x101, nullptr), 0u);
  EXPECT_EQ(UIAA_SeekAnimation(a, 10, 600), 0u);
  EXPECT_EQ(UIAA_DoAnimation(a, 10, UIAA_OP_PAUSE, nullptr), 0u);
  EXPECT_EQ(UIAA_DoAnimation(a, 10, UIAA_OP_RESUME, nullptr), 0u);
  // The animation is already running again, so the engine refuses. Its code comes back unchanged,
  // not mapped to 2 or 5, and the refused call still counts among the five recorded.
  EXPECT_EQ(UIAA_DoAnimation(a, 10, UIAA_OP_RESUME, nullptr), 0x1003u);  // the engine's refusal
  const std::vector<EngineCall> ops = s.eng->Calls(15);
  ASSERT_EQ(ops.size(), 5u);
  EXPECT_EQ(ops[0].value, Words({1}));
  EXPECT_EQ(ops[1].value, Words({7, 600}));
  EXPECT_EQ(ops[2].value, Words({3}));
  EXPECT_EQ(animtest::First(ops[0]), anim);

  MDWord status = 9;
  EXPECT_EQ(UIAA_GetAnimationStatus(a, 10, &status), 0u);
  EXPECT_EQ(status, UIAA_STATUS_PLAYING);
  EXPECT_EQ(s.eng->Calls(26).back().size, 1);
  MInt32 t = -1, start = -1, end = -1;
  EXPECT_EQ(UIAA_GetAnimationPlaytime(a, 10, &t), 0u);
  // The position set by the seek, which pausing and resuming left alone.
  EXPECT_EQ(t, 600);
  EXPECT_EQ(UIAA_GetAnimationTime(a, 10, &start, &end), 0u);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 2000);
  start = -1;
  // Either output may be left out here, while a null status or repeat output gives 2.
  EXPECT_EQ(UIAA_GetAnimationTime(a, 10, &start, nullptr), 0u);
  EXPECT_EQ(start, 0);

  // Repeat flags and the end of an animation.
  MInt32 rep = -1;
  EXPECT_EQ(UIAA_GetRepeatState(a, 10, &rep), 0u);
  EXPECT_EQ(rep, 0);
  s.eng->calls.clear();
  // Without the repeat flag the end needs no engine call. With it, as for animation 11, the end
  // sends the play operation again.
  EXPECT_EQ(UIAA_HandleAnimEnd(a, 10), 0u);
  EXPECT_TRUE(s.eng->calls.empty());
  EXPECT_EQ(UIAA_HandleAnimEnd(a, 11), 0u);
  ASSERT_EQ(s.eng->Calls(15).size(), 1u);
  EXPECT_EQ(s.eng->Calls(15)[0].value, Words({1}));
  EXPECT_EQ(UIAA_RepeatAnimation(a, 10, 1), 0u);
  EXPECT_EQ(UIAA_GetRepeatState(a, 10, &rep), 0u);
  EXPECT_EQ(rep, 1);

  // Events, speed, preset rotation parameters, prediction.
  s.eng->calls.clear();
  EXPECT_EQ(UIAA_SetEvent(a, 10, 500, 0x77, 1), 0u);
  EXPECT_EQ(s.eng->Calls(27)[0].value, Words({500, 0x77, 1}));
  EXPECT_EQ(UIAA_SetAnimPlayRatio(a, 10, 2.0f), 0u);
  EXPECT_EQ(s.eng->Calls(25)[0].prop, 0x104Au);
  EXPECT_EQ(s.eng->Calls(25)[0].value, BytesOf(2.0f));
  // The fields are reordered and scaled: the last three go first, then 3, then the fractions in
  // ten-thousandths. 0.25 becomes 2500 and -1.0 is held at 0, so the engine gets {8, 9, 10, 3,
  // 2500, 0}.
  const UIAA_PresetAnimParam pp = {3, 0.25f, -1.0f, 8, 9, 10};
  EXPECT_EQ(UIAA_SetPresetAnimProp(a, 10, &pp), 0u);
  EXPECT_EQ(s.eng->Calls(25)[1].prop, 0x1050u);
  EXPECT_EQ(s.eng->Calls(25)[1].value, Words({8, 9, 10, 3, 2500, 0}));
  s.eng->predictPose[6] = 42.0f;
  MFloat pose[9] = {};
  // The request names the object by widget and element ID; the agent resolves it to the handle
  // checked in handles[1].
  const UIAA_AnimMatrixRequest req = {10, w, 0x11, 700};
  EXPECT_EQ(UIAA_GetAnimMatrix(a, &req, pose), 0u);
  EXPECT_EQ(pose[6], 42.0f);
  const EngineCall pc = s.eng->Calls(41)[0];
  EXPECT_EQ(pc.value, Words({700}));
  EXPECT_EQ(pc.handles[0], anim);
  EXPECT_EQ(pc.handles[1], UIAA_GetObjHandle(a, 0x11));
  EXPECT_EQ(pc.handles[3], nullptr);  // no rectangle

  // Codes: null agent 2, unknown ID 5 (2 where listed), null output 2.
  struct Code {
    const char *what;
    MRESULT got, want;
  };
  MInt32 v;
  // The calls run while this array is built, in the order listed, and the loop only compares their
  // results. The code for an unknown ID differs between functions, so callers cannot rely on a
  // single value.
  const Code codes[] = {
      {"null agent", UIAA_DoAnimation(nullptr, 10, 1, nullptr), 2},
      {"unknown", UIAA_DoAnimation(a, 99, 1, nullptr), 5},
      {"status out", UIAA_GetAnimationStatus(a, 10, nullptr), 2},
      {"status unknown", UIAA_GetAnimationStatus(a, 99, &status), 5},
      {"playtime unknown", UIAA_GetAnimationPlaytime(a, 99, &v), 5},
      {"time unknown", UIAA_GetAnimationTime(a, 99, &v, &v), 5},
      {"repeat unknown", UIAA_GetRepeatState(a, 99, &v), 2},
      {"repeat out", UIAA_GetRepeatState(a, 10, nullptr), 2},
      {"set repeat unknown", UIAA_RepeatAnimation(a, 99, 1), 2},
      {"end unknown", UIAA_HandleAnimEnd(a, 99), 5},
      {"event unknown", UIAA_SetEvent(a, 99, 1, 1, 1), 2},
      {"ratio unknown", UIAA_SetAnimPlayRatio(a, 99, 1.0f), 5},
      {"preset null", UIAA_SetPresetAnimProp(a, 10, nullptr), 2},
      {"matrix null", UIAA_GetAnimMatrix(a, nullptr, pose), 2},
      {"matrix out", UIAA_GetAnimMatrix(a, &req, nullptr), 2},
  };
  for (const Code &c : codes) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(UIAA_GetAnimHandle(nullptr, 10), nullptr);
  EXPECT_EQ(UIAA_GetNewGroupID(nullptr), 2u);
}

// UIAA_Vt reads through the engine pointer, so each path must check for an engine before using it.
// An agent can still be created, and what needs only the item list, such as the repeat state,
// keeps working.
TEST(AnimAgent, WithoutEngineEngineCallsGiveTwo) {
  Scene s(1.0f, /*withEngine=*/false);
  UIWidget *w = s.Widget(1, nullptr, 9);
  UIElement *e = s.Element(w, {0x11, 5});
  ASSERT_EQ(s.MakeAgent(w, {Preset(1, UIAA_PRESET_ZOOM_IN, 10, 0, 0), Track(2, 1)}), 0u);
  UIAnimAgent *a = Scene::Agent(w);
  // No object and no track animation; the preset item stays without animation.
  EXPECT_EQ(DMLI_Size(a->objs), 0u);
  EXPECT_EQ(e->hObject, nullptr);
  // The preset item survives without an animation, as after a refusal, while the track's item is
  // dropped.
  EXPECT_EQ(DMLI_Size(a->anims), 1u);
  EXPECT_EQ(UIAA_DoAnimation(a, 1, 1, nullptr), 5u);
  MInt32 rep;
  EXPECT_EQ(UIAA_GetRepeatState(a, 1, &rep), 0u);
  MPOINT p = {1, 1};
  MHandle el;
  EXPECT_EQ(UIAA_HitTest(a, &p, &el), 2u);
  EXPECT_EQ(UIAA_InitObjInAnimation(a), 0u);
}

// Fails the first allocation of a creation, then the second and so on, each time in a fresh scene,
// until a run needs fewer than n allocations. Running out of memory must undo everything, unlike
// an engine refusal, which keeps a partial agent.
TEST(AnimAgent, EveryAllocationFailedInTurnLeavesNothing) {
  bool failedOnce = false;
  for (MInt32 n = 1; n < 400; n++) {
    Scene s;
    UIWidget *w = s.Widget(1, nullptr, 9);
    UIElement *e1 = s.Element(w, {0x11, 5, 1, 1});
    s.Element(w, {0x12, 6});
    UIWidget *sub = s.Widget(2, w);
    s.Element(sub, {0x21, 8});
    ASSERT_EQ(s.MakeAgent(sub), 0u);
    UIAnimBindInfo binds[] = {{1, nullptr, 5, UIAA_BIND_OBJECT, 0},
                              {2, nullptr, 8, UIAA_BIND_OBJECT, 0}};
    UIAnimCurvePoint curve[4] = {{0, 0}, {300, 100}, {600, 900}, {1000, 1000}};
    UIAnimInfo info = Track(3, 3);
    info.dwBindCount = 2;
    info.pBinds = binds;
    info.dwCurvePointCount = 4;
    info.pCurvePoints = curve;
    // The sub-widget's agent is made before the failure is armed, so its object is already alive.
    // It must survive, which is why the engine's count is compared with this value and not with 0.
    const size_t objectsBefore = s.eng->order.size();
    s.HeapOnly(true);
    QvTestFailAllocation(n);
    const MRESULT r = s.MakeAgent(w, {info, Track(4, 4), Preset(5, UIAA_PRESET_ZOOM_IN, 9, 0, 0)});
    // False means that creation finished before its n-th allocation, so nothing failed and every
    // position has been tried.
    const bool reached = QvTestAllocationCount() >= n;
    QvTestFailAllocation(0);
    // A success is accepted even if an allocation did fail, but only with the complete set of 3
    // objects and 3 animations; a silently shortened agent is an error.
    if (r == 0) {
      UIAnimAgent *a = Scene::Agent(w);
      EXPECT_EQ(DMLI_Size(a->objs), 3u) << n;
      EXPECT_EQ(DMLI_Size(a->anims), 3u) << n;
      if (!reached) {
        // Guards against a hook that has no effect: without one observed failure, a clean run
        // would prove nothing.
        ASSERT_TRUE(failedOnce);
        return;
      }
      continue;
    }
    failedOnce = true;
    ASSERT_EQ(r, (MRESULT)MERR_NO_MEMORY) << n;
    EXPECT_EQ(Scene::Agent(w), nullptr);
    EXPECT_EQ(s.eng->order.size(), objectsBefore) << n;
    EXPECT_TRUE(s.eng->animations.empty()) << n;
    EXPECT_EQ(DMLI_Size(s.notify->items), 0u) << n;
    // The element outlives the failed agent, so a handle left in it would name a destroyed object.
    EXPECT_EQ(e1->hObject, nullptr) << n;
  }
  ADD_FAILURE() << "never ran through";
}

TEST(AnimAgent, BindingsTakeNewGroupsAndListNewestFirst) {
  Scene s;
  UIWidget *w = s.Widget(1);
  s.Element(w, {0x11, 5});
  s.Element(w, {0x12, 6});
  ASSERT_EQ(s.MakeAgent(w, {Track(10, 3)}), 0u);
  UIAnimAgent *a = Scene::Agent(w);
  const QVAE_Object o1 = UIAA_GetObjHandle(a, 0x11), o2 = UIAA_GetObjHandle(a, 0x12);
  S3DMOTIONDATA start = {}, end = {};

  // Options {flags, a, b, c}: 1 or 2 for the start, 0x10000 or 0x20000 for the end.
  struct Case {
    const MVoid *a, *b;
    MInt32 direct;
    MInt32 mode;
  };
  // The low half of the mode stands for the start and the high half for the end, 1 when the pose
  // is absent and 2 when given: an end alone makes 0x20000 + 1 = 0x20001. A direct binding ignores
  // both poses and the last argument, and sends -1 and 0.
  const Case cases[] = {{nullptr, nullptr, 0, 0x10001},
                        {&start, nullptr, 0, 0x10002},
                        {nullptr, &end, 0, 0x20001},
                        {&start, &end, 0, 0x20002},
                        {&start, &end, 1, -1}};
  MDWord group = 0;
  for (const Case &c : cases) {
    s.eng->calls.clear();
    UIAA_BindItem *bi = UIAA_BindAnimation(a, 10, o1, 2, 30, c.direct, c.a, c.b, 5);
    ASSERT_NE(bi, nullptr);
    // Each binding of its own takes the agent's next group number, from 1 up to 5 in this loop.
    EXPECT_EQ(bi->dwGroup, ++group);
    const EngineCall b = s.eng->Calls(13)[0];
    EXPECT_EQ(b.value, Words({2, 30, c.mode, c.direct ? 0 : 5}));
    EXPECT_EQ(b.handles, (std::vector<MHandle>{UIAA_GetAnimHandle(a, 10), o1,
                                               c.direct ? nullptr : (MHandle)c.a,
                                               c.direct ? nullptr : (MHandle)c.b}));
  }
  EXPECT_EQ(UIAA_GetCurrentGroupID(a), 5u);
  // A binding without object is made but not recorded; a refusal records nothing.
  EXPECT_EQ(UIAA_BindAnimation(a, 10, nullptr, 2, 0, 1, nullptr, nullptr, 0), nullptr);
  // An unknown animation is turned away before a group number is taken. The binding without an
  // object did use up 6, so the next group is 7.
  EXPECT_EQ(UIAA_BindAnimation(a, 99, o1, 2, 0, 1, nullptr, nullptr, 0), nullptr);
  UIAA_AnimItem *item = (UIAA_AnimItem *)DMLI_Front(a->anims);
  EXPECT_EQ(DMLI_Size(item->binds), 5u);
  EXPECT_EQ(((UIAA_BindItem *)DMLI_Front(item->binds))->dwGroup, 5u);

  // One element bound as a group, then unbound by ID.
  MDWord g = 0;
  ASSERT_EQ(UIAA_BindOneMatrix(a, 10, nullptr, 0x12, 3, 40, &g), 0u);
  EXPECT_EQ(g, 7u);  // the refused binding above took group 6
  EXPECT_EQ(((UIAA_BindItem *)DMLI_Front(item->binds))->hObject, o2);
  // Track and element match, but the group does not, so nothing is unbound and the record stays
  // for the call below.
  EXPECT_EQ(UIAA_UnbindAnimationByID(a, 10, 0x12, 3, 6), 2u);  // not that group
  s.eng->calls.clear();
  EXPECT_EQ(UIAA_UnbindAnimationByID(a, 10, 0x12, 3, g), 0u);
  EXPECT_EQ(s.eng->Calls(14)[0].handles[1], o2);
  EXPECT_EQ(s.eng->Calls(14)[0].value, Words({3}));
  EXPECT_EQ(DMLI_Size(item->binds), 5u);

  // A refused unbinding keeps the record and answers 0.
  UIAA_BindItem *newest = (UIAA_BindItem *)DMLI_Front(item->binds);
  s.eng->slotResults[14] = 5;
  // The answer is 0 although the engine refused, so only the record that stays in the list shows
  // that the binding still holds. Keeping it allows the retry below.
  EXPECT_EQ(UIAA_UnbindAnimation(a, newest), 0u);
  EXPECT_EQ(DMLI_Size(item->binds), 5u);
  s.eng->slotResults[14] = 0;
  // This time the record leaves the list, so newest must not be used afterwards.
  EXPECT_EQ(UIAA_UnbindAnimation(a, newest), 0u);
  EXPECT_EQ(DMLI_Size(item->binds), 4u);

  // Groups: a group without bindings gives 5; all bindings go at once.
  EXPECT_EQ(UIAA_UnBindOneMatrix(a, 10, nullptr, 2, 42), 5u);
  s.eng->calls.clear();
  // The group alone selects the record: it was bound on track 2, yet the engine is told the
  // caller's track 9. Groups 1, 3 and 4 remain.
  EXPECT_EQ(UIAA_UnBindOneMatrix(a, 10, nullptr, 9, 2), 0u);
  EXPECT_EQ(s.eng->Calls(14)[0].value, Words({9}));  // the given track
  EXPECT_EQ(DMLI_Size(item->binds), 3u);
  s.eng->calls.clear();
  EXPECT_EQ(UIAA_UnBindAllAnimation(a, 10), 0u);
  EXPECT_EQ(s.eng->Calls(14).size(), 3u);
  EXPECT_EQ(DMLI_Size(item->binds), 0u);

  struct Code {
    const char *what;
    MRESULT got, want;
  };
  const Code codes[] = {
      {"one matrix unknown animation", UIAA_BindOneMatrix(a, 99, nullptr, 0x11, 1, 0, &g), 5},
      {"one matrix unknown element", UIAA_BindOneMatrix(a, 10, nullptr, 0x99, 1, 0, &g), 2},
      {"one matrix tree without target", UIAA_BindOneMatrix(a, 10, nullptr, 0, 1, 0, &g), 2},
      {"by ID unknown element", UIAA_UnbindAnimationByID(a, 10, 0x99, 1, 1), 2},
      {"by ID unknown animation", UIAA_UnbindAnimationByID(a, 99, 0x11, 1, 1), 2},
      {"all unknown", UIAA_UnBindAllAnimation(a, 99), 2},
      {"group unknown", UIAA_UnBindOneMatrix(a, 99, nullptr, 1, 1), 5},
      {"unbind null", UIAA_UnbindAnimation(a, nullptr), 2},
  };
  for (const Code &c : codes) EXPECT_EQ(c.got, c.want) << c.what;
}

// Element ID 0 with a target widget binds the whole tree below it, each widget's elements before
// its sub-widgets. The top widget's own element lies outside the target and is left out.
TEST(AnimAgent, OneMatrixOfATreeBindsDepthFirst) {
  Scene s;
  UIWidget *top = s.Widget(1);
  s.Element(top, {0x11, 5});
  UIWidget *w = s.Widget(2, top);
  UIElement *a1 = s.Element(w, {0x21, 6});
  UIWidget *w1 = s.Widget(3, w);
  UIElement *b1 = s.Element(w1, {0x31, 7});
  UIWidget *w11 = s.Widget(4, w1);
  UIElement *c1 = s.Element(w11, {0x41, 8});
  UIWidget *w2 = s.Widget(5, w);
  UIElement *d1 = s.Element(w2, {0x51, 9});
  UIElement *d2 = s.Element(w2, {0x52, 10});
  // The walk reaches a widget's objects through its agent, so every widget of the tree needs one
  // before the binding.
  for (UIWidget *x : {w11, w1, w2, w}) ASSERT_EQ(s.MakeAgent(x), 0u);
  ASSERT_EQ(s.MakeAgent(top, {Track(10, 3)}), 0u);
  UIAnimAgent *a = Scene::Agent(top);
  s.eng->calls.clear();
  MDWord g = 0;
  ASSERT_EQ(UIAA_BindOneMatrix(a, 10, w, 0, 4, 0, &g), 0u);
  // Five bindings were made but only one group number was taken, so the whole tree can be unbound
  // as one group.
  EXPECT_EQ(g, 1u);
  std::vector<MHandle> objs;
  for (const EngineCall &c : s.eng->Calls(13)) objs.push_back(c.handles[1]);
  EXPECT_EQ(objs, (std::vector<MHandle>{a1->hObject, b1->hObject, c1->hObject, d1->hObject,
                                        d2->hObject}));
  // An element searched through the target's sub-widgets.
  ASSERT_EQ(UIAA_BindOneMatrix(a, 10, w, 0x41, 4, 0, &g), 0u);
  EXPECT_EQ(s.eng->Calls(13).back().handles[1], c1->hObject);
  // The first engine error stops the walk and is returned.
  s.eng->calls.clear();
  // The first two objects bind, the third is refused with 3, and the remaining two are not tried,
  // hence three calls.
  s.eng->queuedResults[13] = {0, 0, 3};
  EXPECT_EQ(UIAA_BindOneMatrix(a, 10, w, 0, 4, 0, &g), 3u);
  EXPECT_EQ(s.eng->Calls(13).size(), 3u);
  // A target without agent gives 5.
  UIWidget *bare = s.Widget(6, top);
  // With element ID 0 the missing agent is reported as 5; with a named element the same target
  // gives 2, because the element is not found.
  EXPECT_EQ(UIAA_BindOneMatrix(a, 10, bare, 0, 4, 0, &g), 5u);
  EXPECT_EQ(UIAA_BindOneMatrix(a, 10, bare, 0x11, 4, 0, &g), 2u);
}

// An object can be bound by its own widget's animations and by those of an ancestor. Both lists
// must drop it before the object goes, or a later unbinding would pass a dead handle to the
// engine.
TEST(AnimAgent, RemovingAnElementObjectForgetsItsBindings) {
  Scene s;
  UIWidget *top = s.Widget(1);
  s.Element(top, {0x11, 5});
  UIWidget *w = s.Widget(2, top);
  UIElement *e = s.Element(w, {0x21, 6});
  s.Element(w, {0x22, 7});
  ASSERT_EQ(s.MakeAgent(w, {Track(20, 4)}), 0u);
  ASSERT_EQ(s.MakeAgent(top, {Track(10, 3)}), 0u);
  UIAnimAgent *ta = Scene::Agent(top), *wa = Scene::Agent(w);
  MDWord g;
  ASSERT_EQ(UIAA_BindOneMatrix(ta, 10, w, 0x21, 1, 0, &g), 0u);
  ASSERT_NE(UIAA_BindAnimation(wa, 20, e->hObject, 1, 0, 1, nullptr, nullptr, 0), nullptr);
  // Saved because the removal clears the element's handle, and the engine is asked about the old
  // one afterwards.
  const QVAE_Object gone = e->hObject;
  ASSERT_EQ(UIAA_RemoveElementObj(wa, e), 0u);
  EXPECT_EQ(e->hObject, nullptr);
  EXPECT_EQ(s.eng->Find(gone), nullptr);
  EXPECT_EQ(UIAA_GetObjHandle(wa, 0x21), nullptr);
  EXPECT_NE(UIAA_GetObjHandle(wa, 0x22), nullptr);
  // Neither this agent nor the parent's keeps a binding that names the destroyed object.
  for (UIAnimAgent *x : {ta, wa})
    EXPECT_EQ(DMLI_Size(((UIAA_AnimItem *)DMLI_Front(x->anims))->binds), 0u);
  s.eng->calls.clear();
  // Unbinding everything succeeds with no call to the engine, since the parent's list is already
  // empty. The stale counter confirms that no call named the destroyed object.
  EXPECT_EQ(UIAA_UnBindAllAnimation(ta, 10), 0u);
  EXPECT_TRUE(s.eng->Calls(14).empty());
  EXPECT_EQ(s.eng->staleObjectCalls, 0);
  EXPECT_EQ(UIAA_RemoveElementObj(wa, e), 0u);  // nothing left to remove
  EXPECT_EQ(UIAA_RemoveElementObj(nullptr, e), 2u);
}

}  // namespace
