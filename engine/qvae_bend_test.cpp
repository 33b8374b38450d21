// Bend deformers, engine side: binding and unbinding objects, the bent vertex buffer sized from
// the mesh, the override and amount properties and their fold into the current values.
#include <gtest/gtest.h>

#include <string.h>

#include "engine/qvae_bend.h"
#include "engine/qvae_step_testutil.h"
#include "qvui/qvstream.h"

using namespace qvaetest;
using namespace steptest;

namespace {

// Drives the bind, unbind and property slots on an engine loaded with a package written from
// scene_, and checks returned codes as well as the deformer's own fields. Each test calls Start
// itself rather than relying on SetUp, so that it can change scene_ before the package is written.
// Make then creates objects, and the deformer for bend 5 comes into being with them, so Deformer
// is asked only afterwards. The fold is called directly, without a frame step. Codes 2, 3 and 4
// are invalid parameter, unsupported and out of memory.
class BendTest : public ::testing::Test {
 protected:
  void Start() {
    pkg_ = WritePackage(&scene_.model, 1);
    ASSERT_FALSE(pkg_.empty());
    ASSERT_TRUE(f_.Create(true));
    stream_ = MStreamOpenFromMemoryBlock(pkg_.data(), static_cast<MInt32>(pkg_.size()));
    ASSERT_EQ(f_.vt->AttachRes(f_.e, stream_, &res_), 0u);
  }
  void TearDown() override {
    f_.Destroy();
    // The stream is still null if Start stopped at an earlier assertion.
    if (stream_) MStreamClose(stream_);
  }
  QVAE_Object Make(MInt32 id) {
    QVAE_Object o = nullptr;
    EXPECT_EQ(f_.vt->CreateObject(f_.e, res_, 1, id, &o), 0u) << id;
    return o;
  }
  // No animation and list numbers 0, so only the object side of a binding is tested.
  MRESULT Bind(QVAE_Object o, MInt32 bend = 5) {
    return f_.vt->BendDeformerBindObj(f_.e, nullptr, bend, o, 0, 0);
  }
  MRESULT Unbind(QVAE_Object o, MInt32 bend = 5) {
    return f_.vt->BendDeformerUnbindObj(f_.e, nullptr, bend, o);
  }
  // The slot takes a non-const pointer but only reads from it, which is why the cast is
  // acceptable.
  MRESULT SetProp(MDWord id, const void *v, MInt32 size) {
    return f_.vt->SetBendDeformerProp(f_.e, 5, id, const_cast<void *>(v), size);
  }
  // The lookup fails once the engine has no deformers, so a test that expects the list to be empty
  // looks at pBends instead.
  QVAE_BendDeformer *Deformer() {
    QVAE_BendDeformer *b = nullptr;
    EXPECT_EQ(QVAE_GetBendDeformerByResBendID(f_.e, 5, &b), 0u);
    return b;
  }
  Scene scene_;
  EngineFixture f_;
  std::vector<MByte> pkg_;
  MStream stream_ = nullptr;
  MInt32 res_ = 0;
};

TEST_F(BendTest, BindingKeepsOneEntryAndGivesTheObjectABufferOfItsMesh) {
  Start();
  QVAE_Object a = Make(16);
  QVAE_BendDeformer *b = Deformer();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->dwID, 1u);
  EXPECT_EQ(b->alParams[0], 7);
  // Cleared so that the exact comparison below sees only what the two bindings set.
  f_.e->dwDirty = 0;
  ASSERT_EQ(Bind(a), 0u);
  ASSERT_EQ(Bind(a), 0u);
  EXPECT_EQ(b->lBoundCount, 1);
  EXPECT_EQ(b->plBoundSerials[0], a->lSerial);
  EXPECT_EQ(f_.e->dwDirty, QVAE_DIRTY_BEND_BIND);
  EXPECT_EQ(a->pBend, b);
  ASSERT_NE(a->pBent, nullptr);
  EXPECT_EQ(a->pBent->wComponentType, 0x1406);
  EXPECT_EQ(a->pBent->lComponents, 3);
  EXPECT_EQ(a->pBent->lStride, 12);
  ASSERT_NE(a->pBent->pData, nullptr);
}

TEST_F(BendTest, BindingIsRefusedForWhatTheRecordDoesNotAllow) {
  Start();
  QVAE_Object named = Make(16), other = Make(10);
  EXPECT_EQ(Bind(other), 2u);     // not named by the record
  EXPECT_EQ(Bind(named, 6), 2u);  // no such deformer
  EXPECT_EQ(Bind(nullptr), 2u);
  EXPECT_EQ(f_.vt->BendDeformerBindObj(nullptr, nullptr, 5, named, 0, 0), 2u);
  // It carries ID 16, which the record names, so the refusal comes from the check that the object
  // belongs to the engine.
  QVAE_ObjectRec stranger = {};
  stranger.lObjectID = 16;
  EXPECT_EQ(Bind(&stranger), 2u);  // not an object of the engine
  // The third object has the same ID as the first but a serial of its own, so it passes the name
  // check and counts as a new entry.
  QVAE_Object second = Make(17), third = Make(16);
  ASSERT_EQ(Bind(named), 0u);
  ASSERT_EQ(Bind(second), 0u);
  EXPECT_EQ(Bind(third), 2u);  // the record names two objects: the list is full
  EXPECT_EQ(third->pBend, nullptr);
  EXPECT_EQ(third->pBent, nullptr);
  EXPECT_EQ(other->pBend, nullptr);
}

TEST_F(BendTest, AFailedBufferAllocationUndoesTheBinding) {
  Start();
  QVAE_Object a = Make(16);
  // Without an animation, binding allocates nothing but the bent buffer, so the failure strikes
  // inside MakeBent.
  QvTestFailAllocation(1);
  EXPECT_EQ(Bind(a), 4u);
  QvTestFailAllocation(0);
  EXPECT_EQ(Deformer()->lBoundCount, 0);
  EXPECT_EQ(a->pBend, nullptr);
  EXPECT_EQ(a->pBent, nullptr);
}

TEST_F(BendTest, UnbindingTheLastObjectDestroysTheDeformer) {
  Start();
  QVAE_Object a = Make(16), c = Make(17);
  ASSERT_EQ(Bind(a), 0u);
  ASSERT_EQ(Bind(c), 0u);
  // An object that was never bound leaves the list as it is.
  QVAE_Object never = Make(10);
  // The deformer survives this call because two objects are still bound; with an empty list it
  // would be freed.
  ASSERT_EQ(Unbind(never), 0u);
  EXPECT_EQ(Deformer()->lBoundCount, 2);
  ASSERT_EQ(Unbind(a), 0u);
  EXPECT_EQ(Deformer()->lBoundCount, 1);
  // Removing the first entry moved the second one into slot 0.
  EXPECT_EQ(Deformer()->plBoundSerials[0], c->lSerial);
  EXPECT_EQ(a->pBend, nullptr);
  EXPECT_EQ(a->pBent, nullptr);
  ASSERT_EQ(Unbind(c), 0u);
  EXPECT_EQ(f_.e->pBends, nullptr);
  MFloat amount = 0;
  // With the list empty, the lookup itself refuses both this call and the second unbinding.
  EXPECT_EQ(f_.vt->GetBendDeformerProp(f_.e, 5, QVAE_BENDPROP_AMOUNT, &amount, 4), 2u);
  EXPECT_EQ(Unbind(c), 2u);
}

TEST_F(BendTest, OverridesApplyInOrderAndStopAtABadIndex) {
  Start();
  Make(16);
  // The first record is valid; the second uses index 9, one past the last component.
  const QVAE_BendOverride recs[2] = {{1, 6, 40.0f}, {1, 9, 1.0f}};
  EXPECT_EQ(SetProp(QVAE_BENDPROP_OVERRIDE, recs, 24), 2u);
  QVAE_BendDeformer *b = Deformer();
  EXPECT_EQ(b->alOverrideFlag[6], 1);
  EXPECT_FLOAT_EQ(b->afOverride[6], 40.0f);
  // Sizes: 1 to 9 records; a size of 11 is no record.
  EXPECT_EQ(SetProp(QVAE_BENDPROP_OVERRIDE, recs, 11), 2u);
  QVAE_BendOverride ten[10] = {};
  EXPECT_EQ(SetProp(QVAE_BENDPROP_OVERRIDE, ten, 120), 2u);
  EXPECT_EQ(SetProp(0x2001, recs, 12), 3u);
  EXPECT_EQ(SetProp(QVAE_BENDPROP_OVERRIDE, nullptr, 12), 2u);
  // The fold: current := base (+) animated, the overridden component replaced.
  b->animated.fTransX = 5.0f;
  b->animated.fTransY = 3.0f;
  b->animated.fScaleY = 2.0f;
  QVAE_BendFold(f_.e);
  MFloat cur[9];
  ASSERT_EQ(f_.vt->GetBendDeformerProp(f_.e, 5, QVAE_BENDPROP_OVERRIDE, cur, 36), 0u);
  // Index 6 holds the override 40 instead of the animated 5, while index 7 takes the animated 3
  // unchanged.
  const MFloat want[9] = {1, 4, 3, 0, 0, 0, 40, 3, 0};
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(cur[i], want[i]) << i;
  // The fold leaves the animated part neutral, which is 0 for translation but 1 for scale.
  EXPECT_FLOAT_EQ(b->animated.fTransY, 0.0f);
  EXPECT_FLOAT_EQ(b->animated.fScaleY, 1.0f);
  EXPECT_EQ(f_.vt->GetBendDeformerProp(f_.e, 5, QVAE_BENDPROP_OVERRIDE, cur, 32), 2u);
  // Disabling the override lets the component follow again.
  const QVAE_BendOverride off = {0, 6, 0.0f};
  ASSERT_EQ(SetProp(QVAE_BENDPROP_OVERRIDE, &off, 12), 0u);
  QVAE_BendFold(f_.e);
  ASSERT_EQ(f_.vt->GetBendDeformerProp(f_.e, 5, QVAE_BENDPROP_OVERRIDE, cur, 36), 0u);
  // The result is 0 and not 5, because the first fold already used up the animated x.
  EXPECT_FLOAT_EQ(cur[6], 0.0f);
}

TEST_F(BendTest, TheAmountIsFixedByANonZeroValueOnly) {
  Start();
  Make(16);
  QVAE_BendDeformer *b = Deformer();
  // The two 99s show that only the first float counts.
  const MFloat fix[3] = {1.5f, 99.0f, 99.0f};
  ASSERT_EQ(SetProp(QVAE_BENDPROP_AMOUNT, fix, 12), 0u);
  b->fAnimatedAmount = 0.5f;
  QVAE_BendFold(f_.e);
  MFloat amount = 0;
  ASSERT_EQ(f_.vt->GetBendDeformerProp(f_.e, 5, QVAE_BENDPROP_AMOUNT, &amount, 4), 0u);
  EXPECT_FLOAT_EQ(amount, 1.5f);
  // The animated amount is cleared even while a fixed one hides it; otherwise the second fold
  // would start from a leftover.
  EXPECT_FLOAT_EQ(b->fAnimatedAmount, 0.0f);
  const MFloat zero[3] = {0.0f, 0.0f, 0.0f};
  ASSERT_EQ(SetProp(QVAE_BENDPROP_AMOUNT, zero, 12), 0u);
  b->fAnimatedAmount = 0.5f;
  QVAE_BendFold(f_.e);
  ASSERT_EQ(f_.vt->GetBendDeformerProp(f_.e, 5, QVAE_BENDPROP_AMOUNT, &amount, 4), 0u);
  EXPECT_FLOAT_EQ(amount, 0.75f);  // base 0.25 + animated 0.5
  // Setting takes 12 bytes and reading takes 4; each refuses the other's size.
  EXPECT_EQ(SetProp(QVAE_BENDPROP_AMOUNT, zero, 4), 2u);
  EXPECT_EQ(f_.vt->GetBendDeformerProp(f_.e, 5, QVAE_BENDPROP_AMOUNT, &amount, 12), 2u);
}

TEST_F(BendTest, AMeshWithTwoComponentsGetsABufferOfTwoComponents) {
  // Has to happen before Start, which writes the package from the scene.
  scene_.mesh.positions.lComponentCount = 2;
  Start();
  QVAE_Object a = Make(16);
  ASSERT_EQ(Bind(a), 0u);
  EXPECT_EQ(a->pBent->lComponents, 2);
  // Two components of four bytes each.
  EXPECT_EQ(a->pBent->lStride, 8);
}

}  // namespace
