// Preset animations against a recording generator that the engine's generator factory seam
// hands out for every preset class: the bytes each row of the parameter tables delivers, the
// creation refusals and clean-up, the accessors, and generation and binding on start.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "engine/qvae_anim_testutil.h"

using namespace animtest;

namespace {

// One property delivery. The value is copied while the call runs, so a test can compare it after
// the engine's own buffer has gone.
struct Call {
  MDWord id;
  std::vector<MByte> bytes;
};

// The recording generator: word 0 its table, word 1 the manager, then what it saw.
struct Recorder {
  // The table pointer has to stay the first member: the engine is handed a plain handle and finds
  // the generator's functions through its first word.
  const AnimGenerator *vt;
  MHandle hQvcm;
  MDWord cls;
  AnimGenInitInfo info;
  bool inited;
  // Keeping Init in the same list as the properties lets a test check what was set before it and
  // what after.
  std::vector<Call> props;  // in order; Init appears as id 0
  std::vector<std::pair<MHandle, MInt32>> added;
  int deletes, removeAlls;
  MRESULT failProp;  // the result for property failPropID
  MDWord failPropID;
  MInt32 lowerStepsTo;  // property 38 writes this back when >= 0
  AnimGen3DAnimation anim;
  // These four vectors own the memory that the animation's raw pointers refer to. RGet3D refills
  // them, so pointers from an earlier call may dangle, and all of them end with the recorder.
  std::vector<AnimGenMatrixList> lists;
  std::vector<MHandle> targets;
  std::vector<MInt32> frames;
  std::vector<MFloat> values;
  MRESULT destroyResult;
};

// The live recorders in order of creation: Factory appends and RDestroy erases. A test finds the
// generator of its first animation at index 0, and an empty list means that nothing leaked.
std::vector<Recorder *> g_made;
MRESULT g_destroyResult = 0;
bool g_noGenerator = false;

Recorder *R(MHandle h) {
  return static_cast<Recorder *>(h);
}

MRESULT RInit(MHandle h, const AnimGenInitInfo *info) {
  R(h)->info = *info;
  R(h)->inited = true;
  R(h)->props.push_back({0, {}});
  return 0;
}
MRESULT RDestroy(MHandle h) {
  // The result is read before the delete below, because it lives in the object being freed.
  const MRESULT r = R(h)->destroyResult;
  for (auto it = g_made.begin(); it != g_made.end(); ++it)
    if (*it == R(h)) {
      g_made.erase(it);
      break;
    }
  delete R(h);
  return r;
}
// Records the call first and decides the result afterwards, so a property that is made to fail
// still appears in the list.
MRESULT RSetProp(MHandle h, MDWord id, MVoid *v, MDWord size) {
  Recorder *r = R(h);
  Call c{id, {}};
  if (id == 1) {
    // The engine handle in place of a pointer.
    c.bytes.resize(sizeof(MVoid *));
    memcpy(c.bytes.data(), &v, sizeof(MVoid *));
  } else {
    // For the other properties the value is a pointer to size readable bytes, which are taken as
    // they are, without regard to type.
    c.bytes.assign(static_cast<MByte *>(v), static_cast<MByte *>(v) + size);
  }
  r->props.push_back(c);
  // The write-back goes to the caller's buffer after the bytes were copied: the record keeps the
  // count the engine sent, while the engine goes on with the lowered one.
  if (id == 38 && r->lowerStepsTo >= 0) *static_cast<MInt32 *>(v) = r->lowerStepsTo;
  return id == r->failPropID ? r->failProp : 0;
}
MRESULT RAddObj(MHandle h, MHandle o, MInt32 bind) {
  R(h)->added.push_back({o, bind});
  return 0;
}
// Removes the first entry for the object and leaves later duplicates. The call is counted and
// succeeds even when the object was not added.
MRESULT RDeleteObj(MHandle h, MHandle o) {
  auto &v = R(h)->added;
  for (auto it = v.begin(); it != v.end(); ++it)
    if (it->first == o) {
      v.erase(it);
      break;
    }
  ++R(h)->deletes;
  return 0;
}
MRESULT RRemoveAll(MHandle h) {
  R(h)->added.clear();
  ++R(h)->removeAlls;
  return 0;
}
// One kind-0 list (number 1) over every added object: translation x 0 -> 100 over frames
// 0..10, and one kind-3 list (number 2).
MRESULT RGet3D(MHandle h, AnimGen3DAnimation **pp) {
  Recorder *r = R(h);
  // The targets are rebuilt from the current additions on each call, so an object that was deleted
  // since the last call no longer appears.
  r->targets.clear();
  for (auto &p : r->added) r->targets.push_back(p.first);
  r->frames = {0, 10};
  r->values = Cat(Motion(0), Motion(100));
  r->lists.assign(2, AnimGenMatrixList{});
  AnimGenMatrixList &l = r->lists[0];
  l.lListNo = 1;
  l.lKind = ANIMGEN_KIND_OBJECT;
  l.lTargetCount = static_cast<MInt32>(r->targets.size());
  // The field is typed as 32-bit integers, but the array behind it holds whole handles. A reader
  // has to cast it back before stepping through it.
  l.plTargets = reinterpret_cast<MInt32 *>(r->targets.data());
  l.lKeyCount = 2;
  l.plKeyFrames = r->frames.data();
  l.pfKeyValues = r->values.data();
  l.lFloatsPerKey = 9;
  // The second list starts as a copy, so both lists point at the same targets, frames and values.
  r->lists[1] = l;
  r->lists[1].lListNo = 2;
  r->lists[1].lKind = ANIMGEN_KIND_OPACITY;
  r->lists[1].lFloatsPerKey = 9;  // reads the first value of each key
  r->anim = {static_cast<MInt32>(r->cls), 2, r->lists.data(), 0, 10, 0};
  *pp = &r->anim;
  return 0;
}

// Value initialisation leaves the entries that are not assigned here null. A test that drives the
// engine into another entry needs a recorder function for it first.
const AnimGenerator kTable = [] {
  AnimGenerator t = {};
  t.Init = RInit;
  t.Destroy = RDestroy;
  t.AddObj = RAddObj;
  t.DeleteObj = RDeleteObj;
  t.RemoveAllObj = RRemoveAll;
  t.SetProp = RSetProp;
  t.Get3DAnimation = RGet3D;
  return t;
}();

MRESULT Factory(MHandle hQvcm, MDWord cls, MVoid **pp) {
  // Reports success without writing the pointer, so the engine has to notice the missing generator
  // by the pointer and not by the result.
  if (g_noGenerator) return 0;
  Recorder *r = new Recorder{};
  r->vt = &kTable;
  r->hQvcm = hQvcm;
  r->cls = cls;
  // Zero would be a poor default for the next two fields: 0 is a plausible property number, and a
  // step count of 0 would be written back. These values switch both hooks off.
  r->failPropID = 0xFFFFFFFF;
  r->lowerStepsTo = -1;
  // Copied at creation, so a later change of the global does not reach recorders that already
  // exist. A test can still set the field on a single recorder.
  r->destroyResult = g_destroyResult;
  g_made.push_back(r);
  *pp = r;
  return 0;
}

// Joins the raw bytes of the arguments in order, without padding. The argument types therefore
// matter: Bytes(MInt32{3}, 0.5f, 2.0f) gives 12 bytes, and 0 and 0.0f match by their bits, but a
// double would add 8 bytes.
template <typename... T>
std::vector<MByte> Bytes(T... v) {
  std::vector<MByte> out;
  auto put = [&out](auto x) {
    const MByte *p = reinterpret_cast<const MByte *>(&x);
    out.insert(out.end(), p, p + sizeof(x));
  };
  (put(v), ...);
  return out;
}

// Puts the recording factory in place around each test and checks afterwards that no generator is
// left. Tests may leave animations behind, since the base fixture's clean-up runs before that
// check.
class PresetTest : public AnimFixture {
 protected:
  void SetUp() override {
    AnimFixture::SetUp();
    QVAE_SetGeneratorFactory(Factory);
    g_noGenerator = false;
    g_destroyResult = 0;
  }
  void TearDown() override {
    // The base clean-up has to come first: it releases the animations a test left alive, and with
    // them their recorders. Checking the list earlier would report those as leaks.
    AnimFixture::TearDown();
    QVAE_SetGeneratorFactory(nullptr);
    EXPECT_TRUE(g_made.empty()) << "every generator is destroyed";
    // Reached with entries only after the check above has failed; freeing them keeps one failure
    // from spreading to the next test.
    for (Recorder *r : g_made) delete r;
    g_made.clear();
  }
  // The frame argument packs the frame count in the high 16 bits and the rate in the low 16. The
  // default 0x000A000A is 10 frames at 10 per second, which lasts 1000 ms.
  MRESULT Create(MDWord cls, const QVAE_PresetParam *p, QVAE_Animation *a, MDWord fr = 0x000A000A) {
    return f_.vt->CreatePreSetAnimation(f_.e, cls, a, fr, p);
  }
  // The class's own property calls: everything after Init and properties 1 to 3.
  static std::vector<Call> ClassCalls(const Recorder *r) {
    std::vector<Call> out;
    size_t i = 0;
    while (i < r->props.size() && r->props[i].id != 0) ++i;
    // Steps over Init and the three common properties. If Init was not recorded, or fewer calls
    // follow it, the index passes the end and the result is empty.
    i += 4;
    for (; i < r->props.size(); ++i) out.push_back(r->props[i]);
    return out;
  }
};

// Fills the words from the front and leaves the rest zero. The length is not checked, so a list
// must not be longer than alWords.
QVAE_PresetParam Words(std::initializer_list<MInt32> w) {
  QVAE_PresetParam p = {};
  MInt32 i = 0;
  for (MInt32 v : w) p.alWords[i++] = v;
  return p;
}

TEST_F(PresetTest, CommonPropertiesAndRecord) {
  QVAE_Animation a = nullptr;
  const QVAE_PresetParam p = Words({0, 0, 0, 0, 0, 0, 0, 0, 0, 0x77, 0x88});
  // 0x0064 in the high half is 100 frames and the low half gives rate 0. The duration is then 100
  // * 1000 / 24 = 4166.67, cut to 4166.
  ASSERT_EQ(Create(ANIMGEN_CLASS_HIT, &p, &a, 0x00640000), 0u);
  ASSERT_EQ(g_made.size(), 1u);
  const Recorder *r = g_made[0];
  EXPECT_EQ(r->hQvcm, f_.cm);
  ASSERT_EQ(r->props.size(), 4u);
  EXPECT_EQ(r->props[0].id, 0u);
  EXPECT_EQ(r->props[1].id, 1u);
  EXPECT_EQ(r->props[1].bytes, Bytes(static_cast<MVoid *>(f_.e)));
  EXPECT_EQ(r->props[2].id, 2u);
  EXPECT_EQ(r->props[2].bytes, Bytes(480.0f / 800.0f));
  EXPECT_EQ(r->props[3].id, 3u);
  EXPECT_EQ(r->props[3].bytes, Bytes(MInt32{100}));
  EXPECT_EQ(a->lDuration, 4166);  // rate 0: 24 per second
  EXPECT_EQ(a->lFrameCount, 100);
  EXPECT_EQ(a->alPresetParam[9], 0x77);
  EXPECT_EQ(a->lSeek, -1);
  EXPECT_EQ(a->lRangeEnd, 4166);
  EXPECT_EQ(a->dwID, 1u);
  EXPECT_EQ(QVAE_AnimGenerator(a), g_made[0]);
  EXPECT_EQ(f_.vt->DestroyAnimation(f_.e, a), 0u);
}

TEST_F(PresetTest, CreationRefusals) {
  QVAE_Animation a = nullptr;
  const QVAE_PresetParam p = Words({0});
  // The high half is 0, so this asks for no frames at all, at a rate of 30.
  EXPECT_EQ(Create(ANIMGEN_CLASS_HIT, &p, &a, 0x0000001E), 2u);
  EXPECT_EQ(Create(0xFE0000, &p, &a), 2u);
  EXPECT_EQ(Create(0xFE1009, &p, &a), 2u);
  EXPECT_EQ(Create(ANIMGEN_CLASS_HIT, nullptr, &a), 2u);
  EXPECT_EQ(f_.vt->CreatePreSetAnimation(nullptr, ANIMGEN_CLASS_HIT, &a, 0x000A000A, &p), 2u);
  // These classes fail with 3 and not 2, and the loop checks that each failure leaves no generator
  // alive.
  for (MDWord cls : {ANIMGEN_CLASS_SHAKE, ANIMGEN_CLASS_FLY_OUT, ANIMGEN_CLASS_FLY_IN}) {
    EXPECT_EQ(Create(cls, &p, &a), 3u) << cls;
    EXPECT_TRUE(g_made.empty());  // created, initialised, released
  }
  g_noGenerator = true;
  EXPECT_EQ(Create(ANIMGEN_CLASS_ZOOM, &p, &a), 2u);
  g_noGenerator = false;
  // The pointer started as null, and none of the failures above may have stored an animation in it
  // or linked one into the engine's list.
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(f_.e->hAnimations, nullptr);
  // Through the real factory, a class without a generator leaves nothing.
  QVAE_SetGeneratorFactory(nullptr);
  EXPECT_EQ(Create(0xFE1004u, &p, &a), 2u);
  EXPECT_EQ(f_.e->hAnimations, nullptr);
}

TEST_F(PresetTest, AGeneratorErrorIsReturnedAfterRelease) {
  // The recorder fails a property only once it is told which; make the factory fail Init's
  // follower (property 3) by patching the made recorder from the factory's list.
  struct Hook {
    static MRESULT Make(MHandle q, MDWord c, MVoid **pp) {
      const MRESULT r = Factory(q, c, pp);
      // Factory has just appended the new recorder, so the last entry is the one to patch before
      // the engine sets its first property.
      g_made.back()->failPropID = 3;
      g_made.back()->failProp = 9;
      return r;
    }
  };
  QVAE_SetGeneratorFactory(Hook::Make);
  QVAE_Animation a = nullptr;
  const QVAE_PresetParam p = Words({0});
  EXPECT_EQ(Create(ANIMGEN_CLASS_ZOOM, &p, &a), 9u);
  EXPECT_EQ(a, nullptr);
  EXPECT_TRUE(g_made.empty());
  for (MInt32 n = 1; n < 4; ++n) {
    // Back to the plain factory, since the hook's property error 9 would otherwise hide the
    // allocation result checked below.
    QVAE_SetGeneratorFactory(Factory);
    QvTestFailAllocation(n);
    const MRESULT r = Create(ANIMGEN_CLASS_ZOOM, &p, &a);
    QvTestFailAllocation(0);
    // Creation may succeed if the chosen failure is not reached, so both outcomes are accepted. A
    // failure has to be 4, and the fixture's clean-up still checks for leaked generators.
    if (r == 0) {
      EXPECT_EQ(f_.vt->DestroyAnimation(f_.e, a), 0u);
    } else {
      EXPECT_EQ(r, 4u);
    }
  }
}

// Every row of the parameter tables: the class, the words, and the properties the class adds.
struct Row {
  const char *name;
  MDWord cls;
  QVAE_PresetParam param;
  std::vector<Call> want;
};

std::vector<Row> Rows(const QVAE_PresetParam *base) {
  (void)base;
  std::vector<Row> rows;
  // Word 0 is a set of flags that says which of the later words count. Here bit 0 selects word 1,
  // but that word is zero, so nothing is sent.
  rows.push_back({"move none", ANIMGEN_CLASS_MOVE_OUT, Words({0x1, 0}), {}});
  rows.push_back({"move flag without bit", ANIMGEN_CLASS_MOVE_IN, Words({0x2, 5}), {}});
  // A word 1 that names none of the engine's objects is not passed on.
  rows.push_back({"move ref", ANIMGEN_CLASS_MOVE_IN, Words({0x1, 0x1234}), {}});
  // The fade word is reduced to 0 or 1, so 5 arrives as 1, while word 3 goes through unchanged as
  // -3. Word 1 is 9, which is no engine object, and is dropped.
  rows.push_back({"zoom out all",
                  ANIMGEN_CLASS_ZOOM_OUT,
                  Words({0x7, 9, 5, -3}),
                  {{7, Bytes(1)}, {14, Bytes(-3)}}});
  rows.push_back({"zoom in fade 0", ANIMGEN_CLASS_ZOOM_IN, Words({0x2, 0, 0}), {{7, Bytes(0)}}});
  // Angles are in hundredths, so -450 becomes -4.5, and the pair of property 36 is in
  // ten-thousandths, so 5000 becomes 0.5. The kind before that pair keeps its low byte: 0x1FF
  // becomes 0xFF.
  rows.push_back({"rotate all",
                  ANIMGEN_CLASS_ROTATE,
                  Words({0x3F, 7, 8, 9, -450, 250, 0x1FF, 5000, 20000}),
                  {{8, Bytes(8)},
                   {9, Bytes(9)},
                   {10, Bytes(-4.5f)},
                   {45, Bytes(2.5f)},
                   {36, Bytes(MInt32{0xFF}, 0.5f, 2.0f)}}});
  // The pair of property 36 is read as unsigned: -1 becomes 4294967295 / 10000, not a small
  // negative number.
  rows.push_back({"rotate unsigned",
                  ANIMGEN_CLASS_ROTATE,
                  Words({0x10, 0, 0, 0, 0, 0, 3, -1, 0}),
                  {{36, Bytes(MInt32{3}, static_cast<MFloat>(0xFFFFFFFFu) / 10000.0f, 0.0f)}}});
  rows.push_back({"hit", ANIMGEN_CLASS_HIT, Words({0xFF, 1, 2, 3}), {}});
  // Word 1 is the divisor of the property 31 pair: 100 / 500 = 0.2 and 250 / 500 = 0.5. The
  // property 30 pair is divided by 10000 whatever word 1 holds.
  rows.push_back({"zoom all",
                  ANIMGEN_CLASS_ZOOM,
                  Words({0x3E, 500, -5000, 2500, 100, 250, 1}),
                  {{30, Bytes(-0.5f, 0.25f)}, {31, Bytes(0.2f, 0.5f)}, {7, Bytes(1)}}});
  // With word 1 zero the divisor falls back to 1000, which avoids a division by zero: 500 becomes
  // 0.5 and 2000 becomes 2.0.
  rows.push_back({"zoom 0x18 word 1 zero",
                  ANIMGEN_CLASS_ZOOM,
                  Words({0x18, 0, 0, 0, 500, 2000}),
                  {{31, Bytes(0.5f, 2.0f)}}});
  // Each pair needs both of its flags. 0x0A has one from 0x06 and one from 0x18, so neither
  // property is sent.
  rows.push_back({"zoom half pairs", ANIMGEN_CLASS_ZOOM, Words({0x0A, 1, 2, 3, 4, 5}), {}});
  rows.push_back({"rotate2",
                  ANIMGEN_CLASS_ROTATE2,
                  Words({0xA, 0, 10000, -20000, 1800}),
                  {{32, Bytes(1.0f, -2.0f)}, {10, Bytes(18.0f)}}});
  rows.push_back({"zoomex",
                  ANIMGEN_CLASS_ZOOMEX,
                  Words({0x1E, 0, 10000, 0, 1000, 3000}),
                  {{30, Bytes(1.0f, 0.0f)}, {31, Bytes(1.0f, 3.0f)}}});
  // The same 0x20 flag and word 6 make the zoom class above send property 7; this class leaves it
  // out.
  rows.push_back({"zoomqvpv no fade",
                  ANIMGEN_CLASS_ZOOMQVPV,
                  Words({0x26, 0, 10000, 0, 0, 0, 1}),
                  {{30, Bytes(1.0f, 0.0f)}}});
  // Twelve words, 48 bytes, go out as a single property without scaling or masking.
  QVAE_PresetParam bend = Words({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  std::vector<MByte> bendBytes(reinterpret_cast<MByte *>(&bend),
                               reinterpret_cast<MByte *>(&bend) + 48);
  rows.push_back({"bend", ANIMGEN_CLASS_DEFORMER_BEND, bend, {{33, bendBytes}}});
  // The words are packed: a group whose flag is clear takes no space. Bit 0 takes six words, bit 1
  // five, bit 2 six and bit 3 one. With 0x5 the second group therefore starts at word 7. Word 4,
  // 0x0302, splits into its low byte 2 and the next byte 3.
  rows.push_back(
      {"transform 0x5",
       ANIMGEN_CLASS_TRANSFORM,
       Words({0x5, 0x101, 5000, 10000, 0x0302, -10000, 20000, 2, 30000, 40000, -900, 66, 4500}),
       {{34, Bytes(MInt32{1}, 0.5f, 1.0f)},
        {37, Bytes(MInt32{2}, MInt32{3}, -1.0f, 2.0f)},
        {36, Bytes(MInt32{2}, 3.0f, 4.0f)},
        {10, Bytes(-9.0f)},
        {8, Bytes(66)},
        {45, Bytes(45.0f)}}});
  // With bits 1 and 3 the first group fills words 1 to 5, so the last value is read from word 6.
  // It arrives as 99, not reduced to 0 or 1 as the zoom classes do.
  rows.push_back({"transform 0xA",
                  ANIMGEN_CLASS_TRANSFORM,
                  Words({0xA, 4, 10000, 20000, 1500, 500, 99}),
                  {{35, Bytes(MInt32{4}, 1.0f, 2.0f)}, {31, Bytes(1.5f, 0.5f)}, {7, Bytes(99)}}});
  // With all four flags the groups take 6 + 5 + 6 + 1 words, so the last value sits in word 18.
  // The row also fixes the order of the calls and shows that zero values are still sent.
  rows.push_back({"transform all",
                  ANIMGEN_CLASS_TRANSFORM,
                  Words({0xF, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 42}),
                  {{34, Bytes(MInt32{1}, 0.0f, 0.0f)},
                   {37, Bytes(MInt32{0}, MInt32{0}, 0.0f, 0.0f)},
                   {35, Bytes(MInt32{2}, 0.0f, 0.0f)},
                   {31, Bytes(0.0f, 0.0f)},
                   {36, Bytes(MInt32{3}, 0.0f, 0.0f)},
                   {10, Bytes(0.0f)},
                   {8, Bytes(0)},
                   {45, Bytes(0.0f)},
                   {7, Bytes(42)}}});
  return rows;
}

TEST_F(PresetTest, ParameterTablesReachTheGeneratorByteForByte) {
  for (const Row &row : Rows(nullptr)) {
    QVAE_Animation a = nullptr;
    ASSERT_EQ(Create(row.cls, &row.param, &a), 0u) << row.name;
    ASSERT_EQ(g_made.size(), 1u);
    // The calls are copied out of the recorder, which is freed when the animation is destroyed at
    // the end of the loop.
    const std::vector<Call> got = ClassCalls(g_made[0]);
    ASSERT_EQ(got.size(), row.want.size()) << row.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].id, row.want[i].id) << row.name << " call " << i;
      EXPECT_EQ(got[i].bytes, row.want[i].bytes) << row.name << " call " << i;
    }
    EXPECT_EQ(f_.vt->DestroyAnimation(f_.e, a), 0u);
  }
}

TEST_F(PresetTest, MultiStepTransform) {
  const MInt32 w1[3] = {1, 2, 3}, w2[3] = {4, 5, 6}, sx[3] = {500, 1000, 2000},
               sy[3] = {1500, 0, 1}, ang[3] = {-100, 200, 0};
  QVAE_PresetMultiStep m = {3, w1, w2, 7, 10000, 20000, sx, sy, 8, 30000, 0, 55, ang, 66};
  QVAE_Animation a = nullptr;
  // This class takes a different structure through the same parameter pointer, so the class number
  // alone tells how the memory is read. A mismatched pair would be misread.
  ASSERT_EQ(Create(ANIMGEN_CLASS_TRANSFORM_EX, reinterpret_cast<const QVAE_PresetParam *>(&m), &a),
            0u);
  std::vector<Call> got = ClassCalls(g_made[0]);
  // The step count goes first, then one property 39 for each step, built from the same index of
  // every array. Step 0 is 1 and 4, scales 500 / 1000 and 1500 / 1000, and angle -100 / 100 =
  // -1.0.
  const std::vector<Call> want = {
      {38, Bytes(3)},
      {39, Bytes(1, 4, 0.5f, 1.5f, -1.0f)},
      {39, Bytes(2, 5, 1.0f, 0.0f, 2.0f)},
      {39, Bytes(3, 6, 2.0f, 0.001f, 0.0f)},
      {35, Bytes(MInt32{7}, 1.0f, 2.0f)},
      {36, Bytes(MInt32{8}, 3.0f, 0.0f)},
      {8, Bytes(55)},
      {7, Bytes(66)},
  };
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].id, want[i].id) << i;
    EXPECT_EQ(got[i].bytes, want[i].bytes) << i;
  }
  EXPECT_EQ(f_.vt->DestroyAnimation(f_.e, a), 0u);

  // Without the optional arrays, and a generator that lowers the count to 1.
  struct Hook {
    static MRESULT Make(MHandle q, MDWord c, MVoid **pp) {
      const MRESULT r = Factory(q, c, pp);
      g_made.back()->lowerStepsTo = 1;
      return r;
    }
  };
  QVAE_SetGeneratorFactory(Hook::Make);
  QVAE_PresetMultiStep m2 = {3, w1, w2, 7, 0, 0, nullptr, nullptr, 8, 0, 0, 55, nullptr, 66};
  ASSERT_EQ(Create(ANIMGEN_CLASS_TRANSFORM_EX, reinterpret_cast<const QVAE_PresetParam *>(&m2), &a),
            0u);
  got = ClassCalls(g_made[0]);
  // The calls are the count, a single step, because the generator lowered 3 to 1, and property 7.
  // Without the arrays, properties 35, 36 and 8 are left out, and the step carries scales of 1 and
  // an angle of 0.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].bytes, Bytes(1, 4, 1.0f, 1.0f, 0.0f));
  EXPECT_EQ(got[2].id, 7u);
  EXPECT_EQ(f_.vt->DestroyAnimation(f_.e, a), 0u);
  QVAE_PresetMultiStep none = m2;
  none.lSteps = 0;
  EXPECT_EQ(
      Create(ANIMGEN_CLASS_TRANSFORM_EX, reinterpret_cast<const QVAE_PresetParam *>(&none), &a),
      2u);
}

// This class needs the aspect and the viewport size before Init, so its calls come in another
// order than ClassCalls expects, and the test reads the raw list. The height is sent negated, as
// -800.
TEST_F(PresetTest, ParticlesGetTheViewportBeforeInit) {
  QVAE_Animation a = nullptr;
  const QVAE_PresetParam p = Words({0});
  ASSERT_EQ(Create(ANIMGEN_CLASS_PARTICLE, &p, &a), 0u);
  const Recorder *r = g_made[0];
  ASSERT_GE(r->props.size(), 4u);
  EXPECT_EQ(r->props[0].id, 2u);
  EXPECT_EQ(r->props[1].id, 22u);
  EXPECT_EQ(r->props[1].bytes, Bytes(480));
  EXPECT_EQ(r->props[2].id, 23u);
  EXPECT_EQ(r->props[2].bytes, Bytes(-800));
  EXPECT_EQ(r->props[3].id, 0u);  // Init
  EXPECT_EQ(f_.vt->DestroyAnimation(f_.e, a), 0u);
}

TEST_F(PresetTest, Accessors) {
  QVAE_Animation a = nullptr;
  const QVAE_PresetParam p = Words({0});
  // The ratios divide the 480 by 800 viewport: 480 / 2 = 240 and 800 / 3 = 266.67, cut to 266. The
  // screen size checks below depend on these values.
  f_.e->fXRatio = 2.0f;
  f_.e->fYRatio = 3.0f;
  ASSERT_EQ(Create(ANIMGEN_CLASS_HIT, &p, &a), 0u);
  const AnimGenInitInfo &in = g_made[0]->info;
  EXPECT_EQ(in.hEngine, f_.e);
  MVoid *v = nullptr;
  EXPECT_EQ(in.fnGetNode(f_.e, o10_, &v), 0u);
  EXPECT_EQ(v, o10_->pModelObject);
  EXPECT_EQ(in.fnGetNode(nullptr, o10_, &v), 2u);
  EXPECT_EQ(in.fnGetNode(f_.e, nullptr, &v), 2u);
  // Type 3 gives the address of the fourth colour component and type 5 that of the whole array.
  // Type 4 is missing here because it is refused, as checked after the loop.
  struct {
    MInt32 type;
    MVoid *want;
  } m[] = {{0, &o10_->world},
           {1, &o10_->pCamera->world},
           {2, &o10_->pLight->world},
           {3, &o10_->colorCurrent[3]},
           {5, o10_->colorCurrent}};
  for (const auto &r : m) {
    EXPECT_EQ(in.fnGetMatrix(f_.e, o10_, r.type, &v), 0u) << r.type;
    EXPECT_EQ(v, r.want) << r.type;
  }
  EXPECT_EQ(in.fnGetMatrix(f_.e, o10_, 4, &v), 3u);
  EXPECT_EQ(in.fnGetMatrix(f_.e, o11_, 2, &v), 2u);  // no light node
  EXPECT_EQ(in.fnGetMesh(f_.e, o10_, &v), 0u);
  EXPECT_EQ(v, o10_->pMesh);
  EXPECT_EQ(in.fnGetMaterial(f_.e, o10_, &v), 0u);
  EXPECT_EQ(v, o10_->pMaterial);
  MHandle h = nullptr;
  EXPECT_EQ(in.fnGetMaterialID(f_.e, o10_->pMaterial, &h), 0u);
  EXPECT_EQ(h, o10_->pMaterial);
  // Starts at a value that neither call below should return, so the check shows that the result
  // was really written.
  MDWord d = 7;
  EXPECT_EQ(in.fnGetTexture(f_.e, o10_, &d), 0u);
  EXPECT_EQ(d, 1u);
  EXPECT_EQ(in.fnGetLight(f_.e, o10_, &d), 0u);
  EXPECT_EQ(d, 0u);
  EXPECT_EQ(in.fnGetCamera(f_.e, o10_, &v), 0u);
  EXPECT_EQ(v, o10_->pCamera->pRecord);
  MRECT rc = {};
  EXPECT_EQ(in.fnGetRenderScreenSize(f_.e, &rc), 0u);
  EXPECT_EQ(rc.right, 240);
  EXPECT_EQ(rc.bottom, 266);
  EXPECT_EQ(in.fnGetDefaultScreenSize(f_.e, o10_, &rc), 0u);
  EXPECT_EQ(rc.right, 240);
  EXPECT_EQ(in.fnGetRenderScreenSize(nullptr, &rc), 2u);
  EXPECT_EQ(f_.vt->DestroyAnimation(f_.e, a), 0u);
}

TEST_F(PresetTest, StartGeneratesBindsAndPlays) {
  QVAE_Animation a = nullptr;
  const QVAE_PresetParam p = Words({0x2, 0, 0x55});
  ASSERT_EQ(Create(ANIMGEN_CLASS_MOVE_OUT, &p, &a, 0x000A000A), 0u);  // 10 frames, 1000 ms
  Recorder *r = g_made[0];
  // The first field of the poses has to reach the generator as the bind argument of AddObj.
  QVAE_BlendPoses poses = {0x10002, nullptr, nullptr, 0};
  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, a, o10_, 0, 0, &poses), 0u);
  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, a, o11_, 0, 0, nullptr), 0u);
  ASSERT_EQ(r->added.size(), 2u);
  EXPECT_EQ(r->added[0].second, 0x10002);
  EXPECT_EQ(a->lBoundCount, 2);
  EXPECT_EQ(a->lGenerated, 0);
  // Drops the calls made during creation, so whatever is recorded next comes from the start.
  r->props.clear();
  ASSERT_EQ(Op(a, QVAE_ANIMOP_PLAY), 0u);
  ASSERT_EQ(r->props.size(), 1u);
  EXPECT_EQ(r->props[0].id, 5u);  // the direction from word 2
  EXPECT_EQ(r->props[0].bytes, Bytes(0x55));
  EXPECT_EQ(a->lGenerated, 1);
  ASSERT_EQ(a->lListCount, 2);
  ASSERT_NE(a->ppBindings[0], nullptr);
  EXPECT_EQ(a->ppBindings[0]->pTarget, o10_);
  EXPECT_EQ(a->ppBindings[0]->pNext->pTarget, o11_);
  // Binding is refused while it plays.
  EXPECT_EQ(f_.vt->AnimationBindObj(f_.e, a, o10_, 0, 0, nullptr), 2u);
  // The first step fixes the start time. At 1500 the animation is 500 ms into its 1000 ms, which
  // is frame 5 of 10, so x lies halfway from 0 to 100.
  StepAt(1000);
  StepAt(1500);
  EXPECT_FLOAT_EQ(o10_->oneShot.fTransX, 50.0f);
  EXPECT_FLOAT_EQ(o11_->oneShot.fTransX, 50.0f);
  EXPECT_FLOAT_EQ(o11_->colorOneShot[3], 1.0f);  // the opacity list's first value of key 0.5
  // Destroying a bound object takes it out of the bindings and the generator.
  ASSERT_EQ(f_.vt->DestroyObject(f_.e, o11_), 0u);
  o11_ = nullptr;
  EXPECT_EQ(r->added.size(), 1u);
  EXPECT_EQ(a->lGenerated, 0);
  StepAt(1600);  // keyframes that are no longer valid are not read
  ASSERT_EQ(Op(a, QVAE_ANIMOP_STOP), 0u);
  ASSERT_EQ(f_.vt->AnimationUnbindObj(f_.e, a, o10_, 0), 0u);
  EXPECT_TRUE(r->added.empty());
  EXPECT_EQ(a->lBoundCount, 1);
  // A null object unbinds everything, through a single RemoveAll call and not one delete for each
  // object.
  EXPECT_EQ(f_.vt->AnimationUnbindObj(f_.e, a, nullptr, 0), 0u);
  EXPECT_EQ(r->removeAlls, 1);
  EXPECT_EQ(a->lBoundCount, 0);
}

TEST_F(PresetTest, HitRefusesMoreThanOneObject) {
  QVAE_Animation a = nullptr;
  const QVAE_PresetParam p = Words({0});
  ASSERT_EQ(Create(ANIMGEN_CLASS_HIT, &p, &a), 0u);
  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, a, o10_, 0, 0, nullptr), 0u);
  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, a, o11_, 0, 0, nullptr), 0u);
  // The limit is checked at the start and not while binding: both binds succeed, and removing one
  // object makes the same animation playable.
  EXPECT_EQ(Op(a, QVAE_ANIMOP_PLAY), 2u);
  ASSERT_EQ(f_.vt->AnimationUnbindObj(f_.e, a, o11_, 0), 0u);
  EXPECT_EQ(Op(a, QVAE_ANIMOP_PLAY), 0u);
}

TEST_F(PresetTest, ReferenceObjectIsAnEngineObjectAndIsForgottenWithIt) {
  // Word 1 holds a handle only where a handle is 32 bits.
  const MInt32 word = static_cast<MInt32>(reinterpret_cast<uintptr_t>(o10_));
  const QVAE_PresetParam p = Words({0x1, word});
  QVAE_Animation a = nullptr;
  ASSERT_EQ(Create(ANIMGEN_CLASS_MOVE_OUT, &p, &a), 0u);
  Recorder *r = g_made[0];
  const std::vector<Call> calls = ClassCalls(r);
  if (sizeof(MHandle) == 4) {
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].bytes, Bytes(static_cast<MHandle>(o10_)));
  } else {
    EXPECT_TRUE(calls.empty());
  }
  // 0x1039 names only the engine's own objects, or none.
  int stranger = 0;
  r->props.clear();
  EXPECT_EQ(f_.vt->SetAnimationProp(f_.e, a, QVAE_ANIMPROP_REF_OBJECT, &stranger, sizeof(MHandle)),
            2u);
  EXPECT_TRUE(r->props.empty());
  // Makes the second object the reference, in place of any the creation set. Destroying the first
  // one later must therefore send nothing.
  ASSERT_EQ(f_.vt->SetAnimationProp(f_.e, a, QVAE_ANIMPROP_REF_OBJECT, o11_, sizeof(MHandle)), 0u);
  ASSERT_EQ(r->props.size(), 1u);
  // Destroying the reference object tells the generator, once.
  r->props.clear();
  ASSERT_EQ(f_.vt->DestroyObject(f_.e, o11_), 0u);
  o11_ = nullptr;
  ASSERT_EQ(r->props.size(), 1u);
  EXPECT_EQ(r->props[0].id, 4u);
  EXPECT_EQ(r->props[0].bytes, Bytes(static_cast<MHandle>(nullptr)));
  r->props.clear();
  ASSERT_EQ(f_.vt->DestroyObject(f_.e, o10_), 0u);
  o10_ = nullptr;
  EXPECT_TRUE(r->props.empty());
  ASSERT_EQ(f_.vt->SetAnimationProp(f_.e, a, QVAE_ANIMPROP_REF_OBJECT, nullptr, sizeof(MHandle)),
            0u);
}

TEST_F(PresetTest, ReferenceObjectAndRotationProperties) {
  QVAE_Animation rot = nullptr, hit = nullptr;
  const QVAE_PresetParam p = Words({0});
  ASSERT_EQ(Create(ANIMGEN_CLASS_ROTATE, &p, &rot), 0u);
  ASSERT_EQ(Create(ANIMGEN_CLASS_HIT, &p, &hit), 0u);
  Recorder *r = g_made[0];
  r->props.clear();
  // The size must be exactly that of a handle; 3 bytes are refused even though the object itself
  // is valid.
  EXPECT_EQ(f_.vt->SetAnimationProp(f_.e, rot, QVAE_ANIMPROP_REF_OBJECT, o10_, 3), 2u);
  ASSERT_EQ(f_.vt->SetAnimationProp(f_.e, rot, QVAE_ANIMPROP_REF_OBJECT, o10_, sizeof(MHandle)),
            0u);
  ASSERT_EQ(r->props.size(), 1u);
  EXPECT_EQ(r->props[0].id, 4u);
  EXPECT_EQ(r->props[0].bytes, Bytes(static_cast<MHandle>(o10_)));
  EXPECT_EQ(f_.vt->SetAnimationProp(f_.e, hit, QVAE_ANIMPROP_REF_OBJECT, o10_, sizeof(MHandle)),
            0u);  // accepted and ignored
  // Still Init and the three common properties, so the accepted call did not reach this generator.
  EXPECT_EQ(g_made[1]->props.size(), 4u);
  r->props.clear();
  // Six words make 24 bytes, and 20 is one word short. Unlike at creation, the angle is not
  // divided by 100: its bits pass through as a float. The kind is still masked, 0x102 to 2, and
  // the pair still divided by 10000.
  const MInt32 w[6] = {1, 0x40000000, 3, 0x102, 5000, 10000};
  EXPECT_EQ(f_.vt->SetAnimationProp(f_.e, rot, QVAE_ANIMPROP_ROTATION, const_cast<MInt32 *>(w), 20),
            2u);
  ASSERT_EQ(f_.vt->SetAnimationProp(f_.e, rot, QVAE_ANIMPROP_ROTATION, const_cast<MInt32 *>(w), 24),
            0u);
  ASSERT_EQ(r->props.size(), 4u);
  EXPECT_EQ(r->props[0].id, 8u);
  EXPECT_EQ(r->props[1].id, 10u);
  EXPECT_EQ(r->props[1].bytes, Bytes(0x40000000));  // unchanged bits
  EXPECT_EQ(r->props[2].id, 45u);
  EXPECT_EQ(r->props[3].bytes, Bytes(MInt32{2}, 0.5f, 1.0f));
  // A rotation is refused by a class that has none, whereas the reference object above was
  // accepted and ignored.
  EXPECT_EQ(f_.vt->SetAnimationProp(f_.e, hit, QVAE_ANIMPROP_ROTATION, const_cast<MInt32 *>(w), 24),
            2u);
  // The generator's own result is returned by the destroy call, yet the animation is still taken
  // off the list, which leaves the other one at its head.
  g_made[0]->destroyResult = 11;
  EXPECT_EQ(f_.vt->DestroyAnimation(f_.e, rot), 11u);
  EXPECT_EQ(f_.e->hAnimations, hit);
}

}  // namespace
