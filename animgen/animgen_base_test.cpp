// The generator base through a small generator class defined here: factory and memory context,
// Destroy, the class switch, record defaults, the SetProp pattern, the object list, lazy
// generation, the fade list and the material IDs.
#include <gtest/gtest.h>

#include <vector>

#include "animgen/animgen_base.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcm.h"
#include "qvui/qvmem.h"

namespace {

// Must stay out of the class table in animgen_base.cpp, since one test uses it as an unknown ID.
constexpr MDWord kTestClass = 0x7E570001u;
// Not one of the common IDs 1, 2, 3 and 6, so the shared SetProp slot passes it on to
// TestClassProp.
constexpr MDWord kFadeProp = 7;

// Counts runs of TestBuild, which lets tests tell a reused result from a rebuilt one. SetUp resets
// it for each test.
int g_builds = 0;

// One kind-0 list per bound object (two identity keyframes), then the fade list when the fade
// flag is set. No objects: an empty result with class ID 0.
MRESULT TestBuild(AnimGenRecord *rec) {
  // Counted before anything can fail, so failed builds are included.
  ++g_builds;
  const MInt32 n = QVAG_GetObjCount(rec);
  // Success without a result is allowed: AnimGenGenerate still sets the flag, and the cleared
  // animation stands as the empty answer.
  if (n == 0) return MERR_NONE;
  MRESULT r = AnimGenAllocAnimation(rec, kTestClass, n + (rec->lFade ? 1 : 0));
  if (r != MERR_NONE) return r;
  for (MInt32 i = 0; i < n; ++i) {
    AnimGenMatrixList *l = &rec->anim.pLists[i];
    // An early return leaves the lists made so far in the record, and AnimGenGenerate clears them
    // when it sees the error.
    if ((r = AnimGenAllocList(l, i + 1, ANIMGEN_KIND_OBJECT, 1, 2, 9)) != MERR_NONE) return r;
    AnimGenListTargets(l)[0] = QVAG_GetObjID(rec, i);
    // Only the last key needs its frame written, because the array is zeroed and the first key is
    // at frame 0.
    l->plKeyFrames[1] = rec->lFrameCount - 1;
    for (int k = 0; k < 2; ++k)
      for (int j = 0; j < 3; ++j) l->pfKeyValues[9 * k + j] = 1.0f;
    // Puts the bind value into float 15, the seventh float of the second key, as a marker that
    // LazyGeneration reads back through the keyframe slot.
    l->pfKeyValues[9 + 6] = static_cast<MFloat>(QVAG_GetObjBindID(rec, i));
  }
  if (rec->lFade) {
    const MInt32 frames[2] = {0, rec->lFrameCount - 1};
    const MFloat values[2] = {-1.0f, 0.0f};
    r = AnimGenBuildFadeList(rec, &rec->anim.pLists[n], n + 1, 2, frames, values);
  }
  return r;
}

// An ID it does not know is answered with success, so the slot returns 0 for it although the
// common properties refused it. Like the common ones, it clears the flag only when the value
// changes.
MRESULT TestClassProp(AnimGenRecord *rec, MDWord id, MVoid *value, MDWord size) {
  if (id != kFadeProp) return MERR_NONE;
  if (size != 4 || !value) return MERR_INVALID_PARAM;
  const MInt32 v = *static_cast<MInt32 *>(value);
  if (v != rec->lFade) {
    rec->lFade = v;
    rec->lGenerated = 0;
  }
  return MERR_NONE;
}

MVoid FillTestSlots(AnimGenerator *t) {
  VQVAG_InitInterface<kTestClass, TestBuild, TestClassProp>(t);
}

MRESULT TestCreate(MHandle hQvcm, MVoid **out) {
  return AnimGenCreateKeyframe(hQvcm, out, FillTestSlots);
}

// A fake engine: an object handle points at one of these.
struct FakeObject {
  // Null stands for an object without a known material.
  MHandle material;
};

MRESULT FakeMaterialID(MHandle engine, MHandle object, MHandle *id) {
  if (!engine || !object) return MERR_INVALID_PARAM;
  const FakeObject *o = static_cast<const FakeObject *>(object);
  // QVAG_GetMatCount only compares with MERR_NONE, so the exact code does not matter; the object
  // is skipped.
  if (!o->material) return 12;  // an object whose material the engine does not know
  *id = o->material;
  return MERR_NONE;
}

// Only its address is used, as the engine handle.
int g_engine;

AnimGenInitInfo FakeInfo() {
  AnimGenInitInfo info{};
  info.hEngine = &g_engine;
  info.fnGetMaterialID = FakeMaterialID;
  return info;
}

// The first word of a generator object is the pointer to its table, so the handle can be read as a
// pointer to that pointer.
const AnimGenerator *Table(MHandle g) {
  return *static_cast<AnimGenerator *const *>(g);
}

// Owns the component manager and at most one generator. Tests that store a generator in gen_ leave
// its destruction to TearDown, while objects_ of the fake engine are plain members that outlive
// it.
class AnimGenBase : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QVCM_Create(nullptr, &cm_), 0u);
    g_builds = 0;
  }
  void TearDown() override {
    // Cancels a planned allocation failure that a test left armed, so that it cannot strike during
    // the cleanup.
    QvTestFailAllocation(0);
    if (gen_) {
      // The generator goes before the manager, because Destroy reads the memory context through
      // the manager.
      EXPECT_EQ(Table(gen_)->Destroy(gen_), 0u);
    }
    QVCM_Destroy(cm_);
  }
  // Creates and initialises the test generator.
  void Make() {
    ASSERT_EQ(TestCreate(cm_, &gen_), 0u);
    const AnimGenInitInfo info = FakeInfo();
    ASSERT_EQ(Table(gen_)->Init(gen_, &info), 0u);
  }
  AnimGenRecord *Rec() { return AnimGenRecordOf(gen_); }
  // v is a copy, and its address is what the slot receives. Passing another size exercises the
  // refusals without changing the value.
  MRESULT SetInt(MDWord id, MInt32 v, MDWord size = 4) {
    return Table(gen_)->SetProp(gen_, id, &v, size);
  }
  AnimGen3DAnimation *Generate() {
    AnimGen3DAnimation *a = nullptr;
    EXPECT_EQ(Table(gen_)->Get3DAnimation(gen_, &a), 0u);
    return a;
  }

  MHandle cm_ = nullptr;
  MVoid *gen_ = nullptr;
  // The first and third objects share a material, so three objects give two distinct IDs.
  FakeObject objs_[3] = {{&objs_[0]}, {&objs_[1]}, {&objs_[0]}};
};

TEST_F(AnimGenBase, FactoryBuildsOneBlockWithItsTableInside) {
  MVoid *out = nullptr;
  EXPECT_EQ(TestCreate(nullptr, &out), 2u);
  EXPECT_EQ(TestCreate(cm_, nullptr), 2u);
  EXPECT_EQ(out, nullptr);

  ASSERT_EQ(TestCreate(cm_, &gen_), 0u);
  auto *obj = static_cast<AnimGenKeyframeObject *>(gen_);
  EXPECT_EQ(obj->pVTable, &obj->vtable);
  EXPECT_EQ(obj->hQvcm, cm_);
  const AnimGenerator &t = *Table(gen_);
  const MVoid *const *slots = reinterpret_cast<const MVoid *const *>(&t);
  // Reads the table as 26 plain pointers: slots 0 to 18 must be filled by VQVAG_InitInterface, and
  // 19 to 25 must still be null from the zeroed block.
  for (int i = 0; i < 26; ++i) EXPECT_EQ(slots[i] != nullptr, i <= 18) << "slot " << i;
  // Zeroed until Init.
  EXPECT_EQ(Rec()->lFrameCount, 0);
  EXPECT_EQ(Rec()->pObjList, nullptr);

  MDWord id = 0;
  EXPECT_EQ(t.GetTypeID(gen_, &id), 0u);
  EXPECT_EQ(id, kTestClass);
  EXPECT_EQ(t.GetTypeID(gen_, nullptr), 2u);
  EXPECT_EQ(t.GetVersionInfo(gen_, nullptr), 0u);
  EXPECT_EQ(t.Destroy(nullptr), 2u);
  EXPECT_EQ(t.Init(nullptr, nullptr), 2u);
  EXPECT_EQ(t.Init(gen_, nullptr), 2u);
}

TEST_F(AnimGenBase, ObjectComesFromTheComponentMemoryContext) {
  alignas(16) static MByte buffer[64 * 1024];
  MHandle pool = MMemMgrCreate(buffer, sizeof(buffer));
  ASSERT_NE(pool, nullptr);
  // Has to come before the factory call, since the context is looked up at allocation and again
  // when the object is freed.
  ASSERT_EQ(QVCM_SetGlobalData(cm_, QVCM_GLOBAL_MEMCONTEXT, &pool, QVCM_GLOBAL_PTR_SIZE), 0u);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(TestCreate(cm_, &gen_), 0u);
    const MByte *p = static_cast<const MByte *>(gen_);
    // An address inside the buffer shows that the object was taken from the pool and not from the
    // heap.
    EXPECT_TRUE(p >= buffer && p < buffer + sizeof(buffer));
    // Objects and generated data still come from the heap; Destroy frees the object in the
    // pool (freeing it to the heap would be reported by the sanitizer).
    Make();
    ASSERT_EQ(Table(gen_)->AddObj(gen_, &objs_[0], 0), 0u);
    Generate();
    EXPECT_EQ(Table(gen_)->Destroy(gen_), 0u);
    // Keeps TearDown from destroying the same generator again.
    gen_ = nullptr;
  }
  MMemMgrDestroy(pool);
}

TEST_F(AnimGenBase, FactoryReportsNoMemory) {
  MVoid *out = nullptr;
  QvTestFailAllocation(1);
  EXPECT_EQ(TestCreate(cm_, &out), 4u);
  // The factory writes its output only after everything succeeded, so the null from above is still
  // there.
  EXPECT_EQ(out, nullptr);
}

TEST_F(AnimGenBase, CreateComponentMakesTheBuiltClassesOnly) {
  // Built classes are created and report their own ID; every other ID answers as an unknown
  // one: 0 and nothing made.
  const MDWord built[] = {0xFE0001, 0xFE0002, 0xFE0003, 0xFE0004, 0xFE0005, 0xFE0006, 0xFE0007,
                          0xFE0008, 0xFE0009, 0xFE1000, 0xFE1001, 0xFE1002, 0xFE1003, 0xFE1005,
                          0xFE1006, 0xFE1007, 0xFE1008, 0xFD0001, 0xFD0002, 0xFD0003, 0xFD0004};
  // 0 is included because the end entry of the class table has that ID and must not match.
  const MDWord unknown[] = {0xFE1004, 0, kTestClass};
  for (MDWord id : built) {
    MVoid *out = nullptr;
    ASSERT_EQ(ANIMGEN_CreateComponent(cm_, id, &out), 0u) << std::hex << id;
    // The return code cannot show that a class exists, because unknown IDs also give 0. Only the
    // pointer does.
    ASSERT_NE(out, nullptr) << std::hex << id;
    MDWord type = 0;
    EXPECT_EQ(Table(out)->GetTypeID(out, &type), 0u);
    EXPECT_EQ(type, id);
    // Destroyed without Init, so each class's Destroy has to cope with a record that is still all
    // zeros.
    EXPECT_EQ(Table(out)->Destroy(out), 0u);
  }
  for (MDWord id : unknown) {
    MVoid *out = nullptr;
    EXPECT_EQ(ANIMGEN_CreateComponent(cm_, id, &out), 0u) << std::hex << id;
    EXPECT_EQ(out, nullptr) << std::hex << id;
  }
  MVoid *out = nullptr;
  EXPECT_EQ(ANIMGEN_CreateComponent(cm_, 0xFE0002, nullptr), 2u);
  EXPECT_EQ(ANIMGEN_CreateComponent(nullptr, 0xFE0002, &out), 2u);
}

TEST_F(AnimGenBase, InitSetsDefaultsAndKeepsTheZoomValues) {
  ASSERT_EQ(TestCreate(cm_, &gen_), 0u);
  AnimGenRecord *r = Rec();
  // Written straight into the record before the first Init. The zoom values have to survive, while
  // the bend parameter set next to them has to be cleared.
  r->cls.afZoomCentre[0] = 0.25f;
  r->cls.afZoomFactor[1] = 3.0f;
  r->cls.abBendParam[0] = 7;
  const AnimGenInitInfo info = FakeInfo();
  ASSERT_EQ(Table(gen_)->Init(gen_, &info), 0u);
  EXPECT_EQ(r->lFrameCount, 100);
  EXPECT_EQ(r->lKeySetting, 20);
  EXPECT_EQ(r->lGenerated, 0);
  EXPECT_EQ(r->fAspect, 1.5f);
  EXPECT_EQ(r->hRefObject, nullptr);
  EXPECT_EQ(r->lDirection, 1);
  EXPECT_EQ(r->lFade, 0);
  EXPECT_EQ(r->lZoomSetting, 1);
  EXPECT_EQ(r->lAxis, 1);
  EXPECT_EQ(r->lCentre, 1);
  EXPECT_EQ(r->fAngle, 360.0f);
  EXPECT_EQ(r->fAngle2, 0.0f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r->alLatticeSize[i], 5);
    EXPECT_EQ(r->alSplineOrder[i], 4);
  }
  EXPECT_EQ(r->info.hEngine, &g_engine);
  EXPECT_EQ(r->info.fnGetMaterialID, FakeMaterialID);
  EXPECT_EQ(r->cls.afZoomCentre[0], 0.25f);
  EXPECT_EQ(r->cls.afZoomFactor[1], 3.0f);
  EXPECT_EQ(r->cls.afScaleFactor[0], 1.0f);
  EXPECT_EQ(r->cls.afScaleFactor[1], 1.0f);
  EXPECT_EQ(r->cls.abBendParam[0], 0);
  EXPECT_EQ(QVAG_Init(nullptr, &info), 2u);
  EXPECT_EQ(QVAG_Init(r, nullptr), 2u);
}

TEST_F(AnimGenBase, InitAgainReleasesObjectsAndGeneratedData) {
  Make();
  ASSERT_EQ(Table(gen_)->AddObj(gen_, &objs_[0], 0), 0u);
  ASSERT_NE(Generate(), nullptr);
  const AnimGenInitInfo info = FakeInfo();
  ASSERT_EQ(Table(gen_)->Init(gen_, &info), 0u);  // leak-checked
  // Init empties the object list as well, so objects must be added again after it.
  EXPECT_EQ(QVAG_GetObjCount(Rec()), 0);
  EXPECT_EQ(Rec()->anim.pLists, nullptr);
  EXPECT_EQ(Rec()->anim.lListCount, 0);
}

TEST_F(AnimGenBase, SetPropPattern) {
  Make();
  ASSERT_EQ(Table(gen_)->AddObj(gen_, &objs_[0], 0), 0u);
  // The rows run in order on one record and depend on each other: 50 is stored first, and the
  // refused 60 after it must leave 50 in place.
  struct Case {
    MDWord id;
    MInt32 value;
    MDWord size;
    MRESULT slot;      // what the class slot returns
    bool regenerates;  // the generated flag was cleared
  } cases[] = {
      {3, 100, 4, 0, false},  // the frame count it has
      {3, 50, 4, 0, true},
      {3, 60, 2, 2, false},  // common property, wrong size: 2, nothing
                             // stored
      {6, 20, 4, 0, false},
      {6, 21, 4, 0, true},
      {kFadeProp, 0, 4, 0, false},
      {kFadeProp, 1, 4, 0, true},
      {kFadeProp, 1, 2, 2, false},  // class property, wrong size
      {99, 5, 4, 0, false},         // unknown to both
  };
  for (const Case &c : cases) {
    // Each row starts from a valid result, so a cleared flag afterwards can only come from that
    // row's SetProp.
    Generate();
    ASSERT_EQ(Rec()->lGenerated, 1);
    EXPECT_EQ(SetInt(c.id, c.value, c.size), c.slot) << c.id << "=" << c.value;
    EXPECT_EQ(Rec()->lGenerated == 0, c.regenerates) << c.id << "=" << c.value;
  }
  EXPECT_EQ(Rec()->lFrameCount, 50);
  EXPECT_EQ(Rec()->lKeySetting, 21);

  // Aspect compares floats; the engine handle is the value pointer itself.
  Generate();
  // Equal to the value Init sets, so this first call must keep the result.
  MFloat aspect = 1.5f;
  EXPECT_EQ(Table(gen_)->SetProp(gen_, 2, &aspect, 4), 0u);
  EXPECT_EQ(Rec()->lGenerated, 1);
  aspect = 1.25f;
  EXPECT_EQ(Table(gen_)->SetProp(gen_, 2, &aspect, 4), 0u);
  EXPECT_EQ(Rec()->fAspect, 1.25f);
  EXPECT_EQ(Rec()->lGenerated, 0);
  int other_engine;
  // The size is 4 here even where a pointer is wider, because the handle travels in the value
  // argument itself and nothing is read through it.
  EXPECT_EQ(Table(gen_)->SetProp(gen_, 1, &other_engine, 4), 0u);
  EXPECT_EQ(Rec()->info.hEngine, &other_engine);

  // The record function itself.
  MInt32 v = 7;
  // The record function reports an unknown ID as 3, whereas the slot goes on to the class and
  // returned 0 for ID 99 above.
  EXPECT_EQ(QVAG_SetProp(Rec(), 42, &v, 4), 3u);
  EXPECT_EQ(QVAG_SetProp(Rec(), 3, &v, 8), 2u);
  EXPECT_EQ(QVAG_SetProp(Rec(), 3, nullptr, 4), 2u);
  EXPECT_EQ(QVAG_SetProp(nullptr, 3, &v, 4), 2u);
  // The class slot passes the common properties' refusals on.
  Generate();
  for (MDWord id : {1u, 2u, 3u, 6u}) {
    EXPECT_EQ(Table(gen_)->SetProp(gen_, id, nullptr, 4), 2u) << id;
    EXPECT_EQ(Table(gen_)->SetProp(gen_, id, &v, 8), 2u) << id;
  }
  // None of the refused calls may cost the generated result, not even those for ID 1, which clears
  // the flag without comparing when it is accepted.
  EXPECT_EQ(Rec()->lGenerated, 1);
  EXPECT_EQ(Table(gen_)->SetProp(nullptr, 3, &v, 4), 2u);
}

TEST_F(AnimGenBase, ObjectList) {
  Make();
  const AnimGenerator &t = *Table(gen_);
  AnimGenRecord *r = Rec();
  EXPECT_EQ(t.AddObj(gen_, nullptr, 0), 2u);
  EXPECT_EQ(t.AddObj(nullptr, &objs_[0], 0), 2u);
  EXPECT_EQ(t.DeleteObj(gen_, nullptr), 2u);
  EXPECT_EQ(t.RemoveAllObj(nullptr), 2u);

  // Deleting from an empty list keeps the result.
  Generate();
  // QVAG_DeleteObj returns before clearing the flag when the list is empty. With objects in the
  // list it clears the flag even if the handle is not found, as checked further down.
  EXPECT_EQ(t.DeleteObj(gen_, &objs_[0]), 0u);
  EXPECT_EQ(r->lGenerated, 1);

  EXPECT_EQ(t.AddObj(gen_, &objs_[0], 5), 0u);
  EXPECT_EQ(t.AddObj(gen_, &objs_[1], 6), 0u);
  Generate();
  EXPECT_EQ(t.AddObj(gen_, &objs_[0], 9), 0u);  // already bound: first bind value stays
  EXPECT_EQ(r->lGenerated, 0);
  EXPECT_EQ(QVAG_GetObjCount(r), 2);
  EXPECT_EQ(QVAG_GetObjID(r, 0), &objs_[0]);
  EXPECT_EQ(QVAG_GetObjID(r, 1), &objs_[1]);
  EXPECT_EQ(QVAG_GetObjBindID(r, 0), 5);
  EXPECT_EQ(QVAG_GetObjBindID(r, 1), 6);
  // Covers a negative index, the first one past the two nodes, and one far beyond the end.
  for (MInt32 bad : {-1, 2, 1000}) {
    EXPECT_EQ(QVAG_GetObjID(r, bad), nullptr);
    EXPECT_EQ(QVAG_GetObjBindID(r, bad), 0);
  }
  EXPECT_EQ(QVAG_GetObjCount(nullptr), -1);
  EXPECT_EQ(QVAG_GetObjID(nullptr, 0), nullptr);

  // 1 means that nothing changed: here the value is already 6, and below the object is not bound
  // or the record is null.
  EXPECT_EQ(QVAG_SetObjBind(r, &objs_[1], 6), 1u);
  EXPECT_EQ(QVAG_SetObjBind(r, &objs_[1], 8), 0u);
  EXPECT_EQ(QVAG_SetObjBind(r, &objs_[2], 8), 1u);
  EXPECT_EQ(QVAG_SetObjBind(nullptr, &objs_[1], 8), 1u);
  EXPECT_EQ(QVAG_GetObjBindID(r, 1), 8);
  // The binds are 5 and 8 at this point, so one real change is enough for 0. The repeated call
  // finds both at 8 and gives 1.
  EXPECT_EQ(QVAG_SetAllObjBind(r, 8), 0u);  // the first object changes
  EXPECT_EQ(QVAG_SetAllObjBind(r, 8), 1u);
  EXPECT_EQ(QVAG_SetAllObjBind(nullptr, 8), 1u);

  // The old form of adding leaves the flag alone for an object that is bound already.
  Generate();
  EXPECT_EQ(QVAG_AddObjOld(r, &objs_[0], 3), 0u);
  EXPECT_EQ(r->lGenerated, 1);
  EXPECT_EQ(QVAG_AddObjOld(r, &objs_[2], 3), 0u);
  EXPECT_EQ(r->lGenerated, 0);
  EXPECT_EQ(QVAG_GetObjBindID(r, 2), 3);

  // Deleting the middle one keeps the order; deleting an unbound one still clears the flag.
  EXPECT_EQ(t.DeleteObj(gen_, &objs_[1]), 0u);
  EXPECT_EQ(QVAG_GetObjID(r, 0), &objs_[0]);
  EXPECT_EQ(QVAG_GetObjID(r, 1), &objs_[2]);
  Generate();
  int stranger;
  EXPECT_EQ(t.DeleteObj(gen_, &stranger), 0u);
  EXPECT_EQ(r->lGenerated, 0);
  EXPECT_EQ(QVAG_GetObjCount(r), 2);

  Generate();
  EXPECT_EQ(t.RemoveAllObj(gen_), 0u);
  EXPECT_EQ(QVAG_GetObjCount(r), 0);
  EXPECT_EQ(r->lGenerated, 0);
  // The record function accepts null, while the slot tested at the top refuses a null generator
  // with 2.
  EXPECT_EQ(QVAG_RemoveAllObj(nullptr), 0u);
}

TEST_F(AnimGenBase, AddObjReportsNoMemoryAndClearsTheFlag) {
  Make();
  Generate();
  QvTestFailAllocation(1);
  EXPECT_EQ(Table(gen_)->AddObj(gen_, &objs_[0], 0), 4u);
  // The flag falls although nothing was added, because QVAG_AddObj clears it before it allocates
  // the node.
  EXPECT_EQ(Rec()->lGenerated, 0);
  EXPECT_EQ(QVAG_GetObjCount(Rec()), 0);
  QvTestFailAllocation(1);
  EXPECT_EQ(QVAG_AddObjOld(Rec(), &objs_[0], 0), 4u);
  EXPECT_EQ(QVAG_GetObjCount(Rec()), 0);
}

TEST_F(AnimGenBase, LazyGeneration) {
  Make();
  const AnimGenerator &t = *Table(gen_);
  AnimGen3DAnimation *a = Generate();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->lListCount, 0);  // no objects: empty result, flag set
  EXPECT_EQ(Rec()->lGenerated, 1);

  ASSERT_EQ(t.AddObj(gen_, &objs_[0], 4), 0u);
  ASSERT_EQ(t.AddObj(gen_, &objs_[1], 0), 0u);
  a = Generate();
  // One build made the empty result and one the result for two objects. The getters below must
  // leave the count at 2.
  EXPECT_EQ(g_builds, 2);
  EXPECT_EQ(a, &Rec()->anim);
  EXPECT_EQ(a->lID, static_cast<MInt32>(kTestClass));
  EXPECT_EQ(a->lListCount, 2);
  EXPECT_EQ(a->lStartFrame, 0);
  EXPECT_EQ(a->lEndFrame, 99);
  EXPECT_EQ(a->lFramesPerSecond, 20);

  // Every getter generates only when needed.
  MInt32 n = -1;
  EXPECT_EQ(t.Get3DMatrixListCount(gen_, &n), 0u);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(t.Get3DMatrixListKeyframeCount(gen_, &n, 1), 0u);
  EXPECT_EQ(n, 2);
  // Two keys of nine floats make 18. The fill value -5 occurs nowhere in the generated data, so
  // reading 0 in keys[3] proves that zeros are copied too.
  std::vector<MFloat> keys(18, -5.0f);
  EXPECT_EQ(t.Get3DMatrixListKeyframe(gen_, keys.data(), 0), 0u);
  EXPECT_EQ(keys[0], 1.0f);
  EXPECT_EQ(keys[3], 0.0f);
  EXPECT_EQ(keys[9 + 6], 4.0f);  // bind value of the first object
  AnimGenMatrixList *l = nullptr;
  EXPECT_EQ(t.Get3DMatrixList(gen_, &l, 1), 0u);
  EXPECT_EQ(l, &a->pLists[1]);
  EXPECT_EQ(AnimGenListTargets(l)[0], &objs_[1]);
  EXPECT_EQ(l->lKind, 0);
  EXPECT_EQ(l->plKeyFrames[1], 99);
  EXPECT_EQ(g_builds, 2);

  // Bad indices and pointers.
  for (MInt32 bad : {-1, 2}) {
    // With two lists, index 2 is the first one out of range. GeneratedList rejects it after
    // generation, so the existing result is kept.
    EXPECT_EQ(t.Get3DMatrixList(gen_, &l, bad), 2u);
    EXPECT_EQ(t.Get3DMatrixListKeyframeCount(gen_, &n, bad), 2u);
    EXPECT_EQ(t.Get3DMatrixListKeyframe(gen_, keys.data(), bad), 2u);
  }
  EXPECT_EQ(t.Get3DMatrixListCount(nullptr, &n), 2u);
  EXPECT_EQ(t.Get3DMatrixListCount(gen_, nullptr), 2u);
  EXPECT_EQ(t.Get3DAnimation(nullptr, &a), 2u);
  EXPECT_EQ(t.Get3DAnimation(gen_, nullptr), 2u);
  EXPECT_EQ(t.Get3DMatrixList(gen_, nullptr, 0), 2u);

  // The same frame count keeps the result; another rebuilds with the new end frame.
  EXPECT_EQ(SetInt(3, 100), 0u);
  Generate();
  EXPECT_EQ(g_builds, 2);
  EXPECT_EQ(SetInt(3, 40), 0u);
  a = Generate();
  EXPECT_EQ(g_builds, 3);
  EXPECT_EQ(a->lEndFrame, 39);
  EXPECT_EQ(a->pLists[0].plKeyFrames[1], 39);
}

TEST_F(AnimGenBase, FailedGenerationLeavesNoResultAndRetries) {
  Make();
  for (FakeObject &o : objs_) ASSERT_EQ(Table(gen_)->AddObj(gen_, &o, 0), 0u);
  ASSERT_EQ(SetInt(kFadeProp, 1), 0u);
  // Count the allocations of one generation, then fail each of them in turn.
  QvTestFailAllocation(0);
  Generate();
  const MInt32 allocations = QvTestAllocationCount();
  // Guards against a loop that tests too little. This build asks for 15 blocks: one list array,
  // three arrays for each of three objects, and five for the fade list (two work arrays, targets,
  // frames and values).
  ASSERT_GT(allocations, 5);
  for (MInt32 n = 1; n <= allocations; ++n) {
    // The value differs in each round and from the default 100, so SetProp clears the flag each
    // time.
    SetInt(3, 200 + n);  // forces a new generation
    QvTestFailAllocation(n);
    AnimGen3DAnimation *a = nullptr;
    // The same code is expected wherever the failure strikes, including inside QVAG_GetMatCount,
    // whose -1 AnimGenBuildFadeList turns into 4.
    EXPECT_EQ(Table(gen_)->Get3DAnimation(gen_, &a), 4u) << "allocation " << n;
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(Rec()->lGenerated, 0);
    EXPECT_EQ(Rec()->anim.pLists, nullptr);
    EXPECT_EQ(Rec()->anim.lListCount, 0);
    QvTestFailAllocation(0);
    a = Generate();
    ASSERT_NE(a, nullptr);
    // Three object lists and the fade list. The retry has to give the full result and not a
    // remainder of the failed one.
    EXPECT_EQ(a->lListCount, 4);
  }
}

TEST_F(AnimGenBase, FadeListTargetsTheDistinctMaterials) {
  Make();
  for (FakeObject &o : objs_) ASSERT_EQ(Table(gen_)->AddObj(gen_, &o, 0), 0u);
  ASSERT_EQ(SetInt(kFadeProp, 1), 0u);
  ASSERT_EQ(SetInt(3, 30), 0u);
  AnimGen3DAnimation *a = Generate();
  ASSERT_EQ(a->lListCount, 4);
  // The fade list follows the three object lists, so it has index 3 and number 4.
  const AnimGenMatrixList &f = a->pLists[3];
  EXPECT_EQ(f.lListNo, 4);
  EXPECT_EQ(f.lKind, ANIMGEN_KIND_OPACITY);
  EXPECT_EQ(f.lFloatsPerKey, 1);
  // The third object repeats the material of the first, so three objects leave two targets, in
  // order of first appearance.
  ASSERT_EQ(f.lTargetCount, 2);
  EXPECT_EQ(AnimGenListTargets(&f)[0], &objs_[0]);
  EXPECT_EQ(AnimGenListTargets(&f)[1], &objs_[1]);
  ASSERT_EQ(f.lKeyCount, 2);
  EXPECT_EQ(f.plKeyFrames[0], 0);
  // The frame count was set to 30, so the last key lies at 29.
  EXPECT_EQ(f.plKeyFrames[1], 29);
  EXPECT_EQ(f.pfKeyValues[0], -1.0f);
  EXPECT_EQ(f.pfKeyValues[1], 0.0f);
  EXPECT_EQ(f.pExtra, nullptr);
}

TEST_F(AnimGenBase, MaterialCount) {
  Make();
  AnimGenRecord *r = Rec();
  EXPECT_EQ(QVAG_GetMatCount(r, nullptr), 0);
  // A null record has an object count of -1, which is treated as no objects and not as an error.
  EXPECT_EQ(QVAG_GetMatCount(nullptr, nullptr), 0);
  FakeObject unnamed{nullptr};
  for (FakeObject &o : objs_) ASSERT_EQ(QVAG_AddObj(r, &o, 0), 0u);
  ASSERT_EQ(QVAG_AddObj(r, &unnamed, 0), 0u);
  // One place per bound object, the size QVAG_GetMatCount may need when all materials differ.
  MHandle ids[4] = {};
  EXPECT_EQ(QVAG_GetMatCount(r, nullptr), 2);
  EXPECT_EQ(QVAG_GetMatCount(r, ids), 2);
  EXPECT_EQ(ids[0], &objs_[0]);
  EXPECT_EQ(ids[1], &objs_[1]);
  // Places beyond the returned count are not written.
  EXPECT_EQ(ids[2], nullptr);
  QvTestFailAllocation(1);
  // The failed work array gives -1, which keeps it apart from the 0 for no materials.
  EXPECT_EQ(QVAG_GetMatCount(r, ids), -1);
}

TEST_F(AnimGenBase, ClearGenInfoFreesResultsButKeepsTheFlag) {
  Make();
  ASSERT_EQ(Table(gen_)->AddObj(gen_, &objs_[0], 0), 0u);
  Generate();
  AnimGenRecord *r = Rec();
  // Plays the part of a deformer's result. It comes from the null context because
  // QVAG_ClearGenInfo frees it there.
  r->cls.vertexResult.pData = MMemAlloc(nullptr, 64);
  r->cls.vertexResult.lStride = 12;
  EXPECT_EQ(QVAG_ClearGenInfo(r), 0u);  // leak-checked
  // A caller that clears the data alone would be handed the empty animation by the next getter, as
  // the flag still counts it as current.
  EXPECT_EQ(r->lGenerated, 1);
  EXPECT_EQ(r->anim.pLists, nullptr);
  EXPECT_EQ(r->anim.lID, 0);
  EXPECT_EQ(r->cls.vertexResult.pData, nullptr);
  EXPECT_EQ(r->cls.vertexResult.lStride, 0);
  // Destroy frees a vertex result and a generated track too.
  r->cls.vertexResult.pData = MMemAlloc(nullptr, 64);
  // The flag is still 1, and without this line Generate would return at once. AnimGenGenerate
  // clears the old data before it builds, so the vertex block is freed there, and the new track is
  // left for TearDown.
  r->lGenerated = 0;
  Generate();
}

TEST_F(AnimGenBase, UnsupportedSlotsAnswerThree) {
  Make();
  const AnimGenerator &t = *Table(gen_);
  // Left without a value on purpose of the check below: the slots return 3 without reading or
  // writing their arguments.
  MInt32 n;
  MHandle h;
  EXPECT_EQ(t.GetNewTextureCount(gen_, &n), 3u);
  EXPECT_EQ(t.GetNewTexture(gen_, 0, &h), 3u);
  // Property 3 can be set but not read back through the table; tests look into the record instead.
  EXPECT_EQ(t.GetProp(gen_, 3, &n, 4), 3u);
  EXPECT_EQ(t.SetCallback(gen_, nullptr, nullptr), 3u);
  EXPECT_EQ(t.GetNewObjCount(gen_, &n), 3u);
  EXPECT_EQ(t.GetNewObj(gen_, 0, &h), 3u);
}

}  // namespace
