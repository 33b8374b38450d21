// The image generator base through the four classes: record defaults, the slots they share,
// the common and per-image properties, the image list, the sorted keys and their lookup, the
// common frame of GetNewImage, and clean-up when allocations fail.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "animgen/animgen_image.h"
#include "animgen/animgen_image_testkit.h"
#include "platform/qv_testhooks.h"

namespace {

using qvtest::ImageGen;
using qvtest::ImageHandle;
using qvtest::TestBitmap;

// Drives the shared image generator code through each class's function table and then looks into
// the record behind it. All but two tests loop over these four classes and branch where a class
// answers differently. InsertKey and ValueAt hide the class's key layout and lookup behind a
// single float, while Rec gives direct access to the flag and lists. A recurring pattern is to set
// lGenerated to 1, make a call and see whether the call cleared it. Results are compared as
// numbers: 0 done, 2 invalid parameter, 3 unsupported, 4 failed allocation.
constexpr MDWord kClasses[] = {ANIMGEN_CLASS_IMAGE_TENSILE, ANIMGEN_CLASS_IMAGE_TURNPAGE,
                               ANIMGEN_CLASS_IMAGE_CUBE, ANIMGEN_CLASS_IMAGE_MOVE};

// Each class's key property with a key of value v at frame f.
MRESULT InsertKey(ImageGen &g, MDWord cls, MDWord f, float v) {
  switch (cls) {
    case ANIMGEN_CLASS_IMAGE_TENSILE:
      return g.Key(ANIMGEN_IMGPROP_TENSILE_KEY, f, v, v, v);
    case ANIMGEN_CLASS_IMAGE_TURNPAGE:
      // The angle is given in whole degrees, so v is truncated for it, while the position takes v
      // as it is: 12.5 becomes angle 12 and position 12.5.
      return g.Key(ANIMGEN_IMGPROP_TURNPAGE_KEY, f, MInt32(v), v);
    case ANIMGEN_CLASS_IMAGE_CUBE:
      return g.Key(ANIMGEN_IMGPROP_CUBE_KEY, f, MInt32(v));
    default:
      return g.Key(ANIMGEN_IMGPROP_MOVE_KEY, f, v);
  }
}

AnimGenImageRecord *Rec(ImageGen &g) {
  // Works for the page turn too, although its object has an extra word, because the record lies at
  // the same offset in both object types.
  return AnimGenImageRecordOf(g.gen());
}

// The first value each class looks up at frame f.
float ValueAt(ImageGen &g, MDWord cls, float f) {
  // The lookups need at least one key, so a key must be inserted before this is called. The page
  // turn's angle comes back already limited to 0..90.
  const AnimGenImageRecord *rec = Rec(g);
  switch (cls) {
    case ANIMGEN_CLASS_IMAGE_TENSILE: {
      MFloat v[3];
      AnimGenTensileValuesAt(rec, f, v);
      return v[0];
    }
    case ANIMGEN_CLASS_IMAGE_TURNPAGE: {
      MFloat a, p;
      AnimGenTurnPageValuesAt(rec, f, &a, &p);
      return a;
    }
    case ANIMGEN_CLASS_IMAGE_CUBE:
      return float(AnimGenCubeAngleAt(rec, f));
    default:
      return AnimGenMoveValueAt(rec, f);
  }
}

// Frames of the keys in list order, read through the record's first key node (all four classes
// keep the frame first and the link last).
template <int kWords>
struct AnyKey {
  // Mirrors a class's key node, so kWords must match its number of values or next is read from the
  // wrong place. With 8-byte pointers the link lies at offset 16 for three or two words, the
  // latter after padding, and at 8 for one.
  MDWord frame;
  MDWord words[kWords];
  AnyKey *next;
};
std::vector<MDWord> KeyFrames(ImageGen &g, MDWord cls) {
  std::vector<MDWord> frames;
  const int words = cls == ANIMGEN_CLASS_IMAGE_TENSILE    ? 3
                    : cls == ANIMGEN_CLASS_IMAGE_TURNPAGE ? 2
                                                          : 1;
  const void *k = Rec(g)->pKeys;
  while (k) {
    // The frame can be read before the node type is chosen because it is the first word in each
    // class.
    frames.push_back(*static_cast<const MDWord *>(k));
    if (words == 3)
      k = static_cast<const AnyKey<3> *>(k)->next;
    else if (words == 2)
      k = static_cast<const AnyKey<2> *>(k)->next;
    else
      k = static_cast<const AnyKey<1> *>(k)->next;
  }
  return frames;
}

TEST(ImageGenBase, RecordDefaultsAfterInit) {
  for (MDWord cls : kClasses) {
    ImageGen g(cls);
    // Stops here on a failed creation, since the lines below reach through the generator.
    ASSERT_NE(g.gen(), nullptr) << std::hex << cls;
    const AnimGenImageRecord *r = Rec(g);
    EXPECT_EQ(r->lFrameCount, 100);
    EXPECT_EQ(r->lKeySetting, 20);
    EXPECT_EQ(r->lGenerated, 0);
    EXPECT_EQ(r->lClassSetting, 0);
    EXPECT_EQ(r->pOutput, nullptr);
    // All -1 marks a rectangle as not set, which the first frame replaces by its default. The
    // zeros of a fresh object would not do, because they are a valid empty rectangle.
    for (MInt32 v : {r->rcTarget.left, r->rcTarget.top, r->rcTarget.right, r->rcTarget.bottom,
                     r->rcClip.left, r->rcClip.top, r->rcClip.right, r->rcClip.bottom})
      EXPECT_EQ(v, -1);
    EXPECT_EQ(r->pImages, nullptr);
    EXPECT_EQ(r->pKeys, nullptr);
    MDWord id = 0;
    EXPECT_EQ(g.T()->GetTypeID(g.gen(), &id), 0u);
    EXPECT_EQ(id, cls);
    // The slot is not assigned by VQVAG_Image_InitInterface, so it is null because the object was
    // allocated zeroed.
    EXPECT_EQ(g.T()->GetNewVertex, nullptr);
  }
}

TEST(ImageGenBase, KeyframeSlotsAreUnsupportedAndNullGeneratorsRefused) {
  for (MDWord cls : kClasses) {
    ImageGen g(cls);
    const AnimGenerator *t = g.T();
    MHandle h = g.gen();
    MInt32 n = 0;
    MHandle obj = nullptr;
    AnimGenMatrixList *list = nullptr;
    AnimGen3DAnimation *anim = nullptr;
    MFloat buf[9];
    for (MHandle gen : {h, MHandle(nullptr)}) {
      // A live generator answers 3 and a null one 2, so these slots must check the handle before
      // they report that they do nothing.
      const MRESULT want = gen ? 3u : 2u;
      EXPECT_EQ(t->AddObj(gen, h, 0), want);
      EXPECT_EQ(t->DeleteObj(gen, h), want);
      EXPECT_EQ(t->RemoveAllObj(gen), want);
      EXPECT_EQ(t->GetNewTextureCount(gen, &n), want);
      EXPECT_EQ(t->GetNewTexture(gen, 0, &obj), want);
      EXPECT_EQ(t->GetProp(gen, 1, &n, 4), want);
      EXPECT_EQ(t->SetCallback(gen, nullptr, nullptr), want);
      EXPECT_EQ(t->GetNewObjCount(gen, &n), want);
      EXPECT_EQ(t->Get3DMatrixListCount(gen, &n), want);
      EXPECT_EQ(t->Get3DMatrixListKeyframeCount(gen, &n, 0), want);
      EXPECT_EQ(t->Get3DMatrixListKeyframe(gen, buf, 0), want);
      EXPECT_EQ(t->Get3DMatrixList(gen, &list, 0), want);
      EXPECT_EQ(t->Get3DAnimation(gen, &anim), want);
      EXPECT_EQ(t->GetNewObj(gen, 0, &obj), want);
    }
    // From here on the slots do real work, and each must refuse a null generator. GetTypeID and
    // GetNewImage also refuse a null result pointer, while GetVersionInfo accepts one.
    MDWord id;
    MBITMAP *bm;
    MRECT rc;
    EXPECT_EQ(t->Init(nullptr, nullptr), 2u);
    EXPECT_EQ(t->GetTypeID(nullptr, &id), 2u);
    EXPECT_EQ(t->GetTypeID(h, nullptr), 2u);
    EXPECT_EQ(t->GetVersionInfo(nullptr, nullptr), 2u);
    EXPECT_EQ(t->GetVersionInfo(h, nullptr), 0u);
    EXPECT_EQ(t->SetProp(nullptr, 3, &n, 4), 2u);
    EXPECT_EQ(t->AddImage(nullptr, ImageHandle(1), nullptr, nullptr), 2u);
    EXPECT_EQ(t->DeleteImage(nullptr, ImageHandle(1)), 2u);
    EXPECT_EQ(t->RemoveAllImage(nullptr), 2u);
    EXPECT_EQ(t->SetPropEx(nullptr, ImageHandle(1), 101, &n, 8), 2u);
    EXPECT_EQ(t->GetPropEx(nullptr, ImageHandle(1), 102, &rc, 16), 2u);
    EXPECT_EQ(t->GetNewImage(nullptr, 0.0f, &bm), 2u);
    EXPECT_EQ(t->GetNewImage(h, 0.0f, nullptr), 2u);
    EXPECT_EQ(t->Destroy(nullptr), 2u);
  }
}

TEST(ImageGenBase, CommonPropertiesPassTheirErrorsOn) {
  for (MDWord cls : kClasses) {
    ImageGen g(cls);
    AnimGenImageRecord *r = Rec(g);
    // 30 differs from both defaults, 100 frames and key setting 20, so the first set of each
    // property is a real change.
    MInt32 v = 30;
    // Frame count and key setting: a change clears the generated flag, the same value does not.
    r->lGenerated = 1;
    EXPECT_EQ(g.Set(ANIMGEN_IMGPROP_FRAME_COUNT, &v, 4), 0u);
    EXPECT_EQ(r->lFrameCount, 30);
    EXPECT_EQ(r->lGenerated, 0);
    r->lGenerated = 1;
    EXPECT_EQ(g.Set(ANIMGEN_IMGPROP_FRAME_COUNT, &v, 4), 0u);
    EXPECT_EQ(r->lGenerated, 1);
    EXPECT_EQ(g.Set(ANIMGEN_IMGPROP_KEY_SETTING, &v, 4), 0u);
    EXPECT_EQ(r->lKeySetting, 30);
    EXPECT_EQ(r->lGenerated, 0);
    // The output bitmap is kept by pointer; the clip is copied. Neither touches the flag.
    TestBitmap out(QVCOLOR_ARGB8888, 4, 4);
    r->lGenerated = 1;
    EXPECT_EQ(g.Output(out), 0u);
    // Compares addresses: the caller's descriptor must stay alive and in place as long as the
    // generator may draw, and later changes to it are seen by the next frame.
    EXPECT_EQ(r->pOutput, out.bm());
    EXPECT_EQ(g.SetRect(ANIMGEN_IMGPROP_CLIP, 1, 2, 3, 4), 0u);
    EXPECT_EQ(r->rcClip.left, 1);
    EXPECT_EQ(r->rcClip.bottom, 4);
    EXPECT_EQ(r->lGenerated, 1);
    // Wrong sizes and null values are the caller's error, and the class says so.
    MByte big[64] = {};
    // The last row is the odd one: AnimGenKeyProp clears keys without looking at the value, so the
    // 2 for a null pointer has to come from a check made before it is reached.
    const struct {
      MDWord id;
      const void *value;
      MDWord size;
    } bad[] = {{ANIMGEN_IMGPROP_FRAME_COUNT, &v, 2},
               {ANIMGEN_IMGPROP_KEY_SETTING, &v, 8},
               {ANIMGEN_IMGPROP_OUTPUT, out.bm(), sizeof(MBITMAP) - 4},
               {ANIMGEN_IMGPROP_CLIP, big, 12},
               {ANIMGEN_IMGPROP_FRAME_COUNT, nullptr, 4},
               {ANIMGEN_IMGPROP_CLEAR_KEYS, nullptr, 0}};
    for (const auto &b : bad) EXPECT_EQ(g.Set(b.id, b.value, b.size), 2u) << b.id;
    EXPECT_EQ(r->lFrameCount, 30);
    // SetProp moves on to the class's own properties when the common ones answer 3, so an unknown
    // ID must be turned down by both. The next line asks the common part alone.
    EXPECT_EQ(g.Set(4242, &v, 4), 3u);
    EXPECT_EQ(QVAG_SetProp_Image(r, 4242, &v, 4), 3u);
    EXPECT_EQ(QVAG_ClearGenInfo_Image(r), 0u);
  }
}

TEST(ImageGenBase, ImageListKeepsOneNodePerHandle) {
  for (MDWord cls : kClasses) {
    ImageGen g(cls);
    AnimGenImageRecord *r = Rec(g);
    TestBitmap a(QVCOLOR_RGB888, 2, 2), b(QVCOLOR_RGB888, 2, 2), m(QVCOLOR_GRAY8, 2, 2);
    EXPECT_EQ(g.Add(ImageHandle(1), a, &m), 0u);
    EXPECT_EQ(g.Add(ImageHandle(2), b), 0u);
    r->lGenerated = 1;
    // The second picture and the missing mask are ignored: the node keeps a and m. To replace a
    // picture, the image has to be deleted and added again.
    EXPECT_EQ(g.Add(ImageHandle(1), b), 0u);  // already listed: nothing changes
    EXPECT_EQ(r->lGenerated, 1);
    EXPECT_EQ(QVAG_GetImageCount(r), 2);
    EXPECT_EQ(r->pImages->pSource, a.bm());
    EXPECT_EQ(r->pImages->pMask, m.bm());
    EXPECT_EQ(QVAG_GetImageID(r, 1), ImageHandle(2));
    // Indices start at 0, so with two images both 2 and -1 are out of range and give null.
    EXPECT_EQ(QVAG_GetImageID(r, 2), nullptr);
    EXPECT_EQ(QVAG_GetImageID(r, -1), nullptr);
    EXPECT_EQ(g.T()->AddImage(g.gen(), nullptr, a.bm(), nullptr), 2u);
    EXPECT_EQ(g.T()->AddImage(g.gen(), ImageHandle(3), nullptr, nullptr), 2u);
    // The flag was still 1 before the two refused calls, so a failing AddImage can clear it
    // although the list has not changed.
    EXPECT_EQ(r->lGenerated, 0);
    EXPECT_EQ(QVAG_GetImageCount(r), 2);
    // Deleting an image that is not listed still clears the flag; an empty list does not.
    r->lGenerated = 1;
    EXPECT_EQ(g.T()->DeleteImage(g.gen(), ImageHandle(9)), 0u);
    EXPECT_EQ(r->lGenerated, 0);
    EXPECT_EQ(g.T()->DeleteImage(g.gen(), ImageHandle(1)), 0u);
    // With the first node unlinked the second moves up to index 0.
    EXPECT_EQ(QVAG_GetImageID(r, 0), ImageHandle(2));
    EXPECT_EQ(g.T()->DeleteImage(g.gen(), nullptr), 2u);
    EXPECT_EQ(g.T()->RemoveAllImage(g.gen()), 0u);
    EXPECT_EQ(QVAG_GetImageCount(r), 0);
    r->lGenerated = 1;
    // With no images there is nothing to invalidate, so the call succeeds and leaves the flag,
    // unlike the delete of an unknown handle from a filled list above.
    EXPECT_EQ(g.T()->DeleteImage(g.gen(), ImageHandle(2)), 0u);
    EXPECT_EQ(r->lGenerated, 1);
    // A null record gives -1, which keeps it apart from an empty list with 0.
    EXPECT_EQ(QVAG_GetImageCount(nullptr), -1);
  }
}

TEST(ImageGenBase, PerImagePropertiesPassTheirErrorsOn) {
  for (MDWord cls : kClasses) {
    ImageGen g(cls);
    TestBitmap a(QVCOLOR_RGB888, 2, 2);
    ASSERT_EQ(g.Add(ImageHandle(1), a), 0u);
    EXPECT_EQ(g.Position(ImageHandle(1), -5, 7), 0u);
    EXPECT_EQ(Rec(g)->pImages->lX, -5);
    EXPECT_EQ(Rec(g)->pImages->lY, 7);
    // An image that is not listed and a wrong size are refused, not reported as done.
    EXPECT_EQ(g.Position(ImageHandle(2), 1, 1), 2u);
    MInt32 xy[2] = {1, 1};
    EXPECT_EQ(g.T()->SetPropEx(g.gen(), ImageHandle(1), ANIMGEN_IMGPROP_POSITION, xy, 4), 2u);
    // The refused call had 1 in its buffer, so -5 shows that nothing was written before the size
    // check.
    EXPECT_EQ(Rec(g)->pImages->lX, -5);
    // The per-image value: cube, image move and page turn take it; the tensile does not.
    if (cls == ANIMGEN_CLASS_IMAGE_TENSILE) {
      // The answer is 3, not 2: the tensile does not know the property at all, so neither the
      // handle nor the size matters.
      EXPECT_EQ(g.Value(ImageHandle(1), 3), 3u);
    } else {
      EXPECT_EQ(g.Value(ImageHandle(1), 3), 0u);
      EXPECT_EQ(Rec(g)->pImages->lValue, 3);
      EXPECT_EQ(g.Value(ImageHandle(2), 3), 2u);
      EXPECT_EQ(g.T()->SetPropEx(g.gen(), ImageHandle(1), ANIMGEN_IMGPROP_IMAGE_VALUE, xy, 8), 2u);
    }
    // 100 lies between the known IDs 99 and 101 and is unknown to all four classes.
    EXPECT_EQ(g.T()->SetPropEx(g.gen(), ImageHandle(1), 100, xy, 4), 3u);
    // The output rectangle.
    Rec(g)->pImages->rcOutput = MRECT{1, 2, 3, 4};
    MRECT rc{};
    EXPECT_EQ(g.T()->GetPropEx(g.gen(), ImageHandle(1), ANIMGEN_IMGPROP_OUTPUT_RECT, &rc, 16), 0u);
    EXPECT_EQ(rc.left, 1);
    EXPECT_EQ(rc.bottom, 4);
    EXPECT_EQ(g.T()->GetPropEx(g.gen(), ImageHandle(1), ANIMGEN_IMGPROP_OUTPUT_RECT, &rc, 8), 2u);
    EXPECT_EQ(g.T()->GetPropEx(g.gen(), ImageHandle(2), ANIMGEN_IMGPROP_OUTPUT_RECT, &rc, 16), 2u);
    // The position can be set but not read back: this ID is unsupported here even with a buffer of
    // the size that the output rectangle takes.
    EXPECT_EQ(g.T()->GetPropEx(g.gen(), ImageHandle(1), 101, &rc, 16), 3u);
  }
}

TEST(ImageGenBase, KeysStaySortedAndOverwriteByFrame) {
  for (MDWord cls : kClasses) {
    ImageGen g(cls);
    AnimGenImageRecord *r = Rec(g);
    // The order of insertion reaches each place in the list: 10 and 5 go in at the head,
    // 0xFFFFFFF0 at the tail, and 20 passes 5 and 10 and stops before 30.
    EXPECT_EQ(InsertKey(g, cls, 30, 60), 0u);
    EXPECT_EQ(InsertKey(g, cls, 10, 40), 0u);
    EXPECT_EQ(InsertKey(g, cls, 5, 10), 0u);
    // As a signed number this frame is -16 and would land at the head.
    EXPECT_EQ(InsertKey(g, cls, 0xFFFFFFF0u, 10), 0u);  // frames compare unsigned
    EXPECT_EQ(InsertKey(g, cls, 20, 50), 0u);
    r->lGenerated = 1;
    EXPECT_EQ(InsertKey(g, cls, 30, 80), 0u);  // overwrites
    EXPECT_EQ(r->lGenerated, 0);
    EXPECT_EQ(KeyFrames(g, cls), (std::vector<MDWord>{5, 10, 20, 30, 0xFFFFFFF0u}));
    // Frame 30 lies between the keys 20 and 30, as a key's own frame counts as at or before it: 50
    // + (80 - 50) * 10 / 10 = 80. The old value would give 60.
    EXPECT_EQ(ValueAt(g, cls, 30), 80.0f);
    // Delete: the frame's key, or nothing when the frame is not there; the flag is cleared.
    MDWord f = 15;
    r->lGenerated = 1;
    // Frame 15 has no key, which still counts as success and still clears the flag.
    EXPECT_EQ(g.Set(ANIMGEN_IMGPROP_DELETE_KEY, &f, 4), 0u);
    EXPECT_EQ(r->lGenerated, 0);
    f = 0xFFFFFFF0u;
    // Takes out the last node and the next delete one from the middle, so both kinds of unlinking
    // are covered.
    EXPECT_EQ(g.Set(ANIMGEN_IMGPROP_DELETE_KEY, &f, 4), 0u);
    f = 10;
    EXPECT_EQ(g.Set(ANIMGEN_IMGPROP_DELETE_KEY, &f, 4), 0u);
    EXPECT_EQ(KeyFrames(g, cls), (std::vector<MDWord>{5, 20, 30}));
    EXPECT_EQ(g.Set(ANIMGEN_IMGPROP_DELETE_KEY, &f, 2), 2u);
    // Clear leaves the flag; deleting from no keys is refused.
    r->lGenerated = 1;
    EXPECT_EQ(g.Set(ANIMGEN_IMGPROP_CLEAR_KEYS, &f, 0), 0u);
    EXPECT_EQ(r->pKeys, nullptr);
    // Unlike insert and delete, AnimGenKeysClear does not touch the flag. Code that needs to know
    // of a cleared list must look at pKeys.
    EXPECT_EQ(r->lGenerated, 1);
    EXPECT_EQ(g.Set(ANIMGEN_IMGPROP_DELETE_KEY, &f, 4), 2u);
    // Wrong key sizes.
    MByte buf[20] = {};
    const MDWord keyProp = cls == ANIMGEN_CLASS_IMAGE_TENSILE    ? ANIMGEN_IMGPROP_TENSILE_KEY
                           : cls == ANIMGEN_CLASS_IMAGE_TURNPAGE ? ANIMGEN_IMGPROP_TURNPAGE_KEY
                           : cls == ANIMGEN_CLASS_IMAGE_CUBE     ? ANIMGEN_IMGPROP_CUBE_KEY
                                                                 : ANIMGEN_IMGPROP_MOVE_KEY;
    // Keys are 16, 12, 8 and 8 bytes long, so 20 is too long and 4, a frame without values, is too
    // short for each class.
    EXPECT_EQ(g.Set(keyProp, buf, 20), 2u);
    EXPECT_EQ(g.Set(keyProp, buf, 4), 2u);
    EXPECT_EQ(r->pKeys, nullptr);
  }
}

// The three cases of the lookup, for every class (the cube truncates to whole degrees, the page
// turn limits its angle to 0..90).
TEST(ImageGenBase, LookupInterpolatesBetweenKeys) {
  // The values wanted are whole numbers, so one table serves the cube's integer rule and the float
  // classes alike.
  struct Case {
    std::vector<std::pair<MDWord, float>> keys;
    float frame, value;
  };
  // Before the first key the value grows from 0 at frame 0: 5 * 90 / 10 = 45. Between keys it is
  // linear: 90 + 90 * 10 / 20 = 135 at frame 20. Past the last key it stays at 180. A first key at
  // frame 0 gives its value straight away for frame -3 and frame 0, since dividing by its frame is
  // impossible.
  const Case cases[] = {
      {{{10, 90}, {30, 180}}, 5, 45},
      {{{10, 90}, {30, 180}}, 20, 135},
      {{{10, 90}, {30, 180}}, 40, 180},
      {{{10, 90}, {30, 180}}, 0, 0},
      {{{10, 90}, {30, 180}}, 10, 90},
      {{{0, 60}}, -3, 60},
      {{{0, 60}}, 0, 60},
      {{{10, 40}, {20, 80}}, 12.5f, 50},
      {{{20, 40}}, 5, 10},
      {{{10, 90}}, 1000, 90},
  };
  for (MDWord cls : kClasses) {
    for (const Case &c : cases) {
      ImageGen g(cls);
      for (auto k : c.keys) ASSERT_EQ(InsertKey(g, cls, k.first, k.second), 0u);
      float want = c.value;
      // The limit is applied after interpolation: at frame 20 the page turn finds 135 and answers
      // 90.
      if (cls == ANIMGEN_CLASS_IMAGE_TURNPAGE) want = std::min(std::max(want, 0.0f), 90.0f);
      EXPECT_FLOAT_EQ(ValueAt(g, cls, c.frame), want)
          << std::hex << cls << std::dec << " frame " << c.frame;
    }
  }
}

TEST(ImageGenBase, CubeLookupTruncatesAndFloatClassesDoNot) {
  // A first key at frame 10 with value -90: frame 5 gives -45. Between keys (0, 0) and (3, 10)
  // frame 1 gives 3.333 in floats and 3 for the cube; before a key (3, 10) frame 2 gives
  // trunc(20) / 3 = 6 for the cube.
  ImageGen cube(ANIMGEN_CLASS_IMAGE_CUBE), move(ANIMGEN_CLASS_IMAGE_MOVE);
  for (ImageGen *g : {&cube, &move}) {
    const MDWord cls = g == &cube ? ANIMGEN_CLASS_IMAGE_CUBE : ANIMGEN_CLASS_IMAGE_MOVE;
    ASSERT_EQ(InsertKey(*g, cls, 10, -90), 0u);
    EXPECT_FLOAT_EQ(ValueAt(*g, cls, 5), -45);
    // The content of the value is not used for clearing, but the pointer must not be null, so an
    // address at hand is passed.
    g->Set(ANIMGEN_IMGPROP_CLEAR_KEYS, &cls, 0);
    ASSERT_EQ(InsertKey(*g, cls, 3, 10), 0u);
  }
  // 2 * 10 / 3 is 6.67, cut to 6, where the image move keeps the fraction.
  EXPECT_EQ(AnimGenCubeAngleAt(Rec(cube), 2), 6);
  EXPECT_FLOAT_EQ(AnimGenMoveValueAt(Rec(move), 2), 20.0f / 3);
  for (ImageGen *g : {&cube, &move}) {
    const MDWord cls = g == &cube ? ANIMGEN_CLASS_IMAGE_CUBE : ANIMGEN_CLASS_IMAGE_MOVE;
    // The new key goes in front of (3, 10), so frame 1 now lies between two keys and no longer
    // before the first.
    ASSERT_EQ(InsertKey(*g, cls, 0, 0), 0u);
  }
  EXPECT_EQ(AnimGenCubeAngleAt(Rec(cube), 1), 3);
  EXPECT_FLOAT_EQ(AnimGenMoveValueAt(Rec(move), 1), 10.0f / 3);
  // Extreme keys and frames saturate instead of overflowing: the frame word divides as a
  // signed number (-1 here), and the product saturates first. A NaN frame takes the last key.
  ImageGen big(ANIMGEN_CLASS_IMAGE_CUBE);
  ASSERT_EQ(big.Key(ANIMGEN_IMGPROP_CUBE_KEY, 0xFFFFFFFFu, MInt32(INT32_MIN)), 0u);
  // 1e9 is below 4294967295, the frame taken as unsigned, so this is the case before the first
  // key. The product stops at INT32_MIN, and dividing it by -1 gives 2147483648, one more than
  // fits, which ends at INT32_MAX.
  EXPECT_EQ(AnimGenCubeAngleAt(Rec(big), 1e9f), INT32_MAX);
  // A NaN is never less than or equal to a frame, so AnimGenKeysFind walks past all keys and the
  // last one's value is returned.
  EXPECT_EQ(AnimGenCubeAngleAt(Rec(big), std::numeric_limits<float>::quiet_NaN()), INT32_MIN);
  ASSERT_EQ(big.Key(ANIMGEN_IMGPROP_CUBE_KEY, 0u, MInt32(INT32_MAX)), 0u);
  // Infinity passes the new key at frame 0 and the one at the largest frame, so the answer comes
  // from the latter.
  EXPECT_EQ(AnimGenCubeAngleAt(Rec(big), std::numeric_limits<float>::infinity()), INT32_MIN);
  // Frame 0 stops at the first key, whose frame is 0, so its value is taken without a division.
  EXPECT_EQ(AnimGenCubeAngleAt(Rec(big), 0), INT32_MAX);
}

TEST(ImageGenBase, PageTurnLimitsAngleAndPosition) {
  const struct {
    MInt32 angle;
    float position, frame;
    float wantAngle, wantPosition;
  } cases[] = {
      {120, 1.5f, 10, 90, 1},  // past the tables and past the page
      {-30, -0.5f, 10, 0, 0},
      {40, 0.5f, 5, 20, 0.25f},
      {45, std::numeric_limits<float>::quiet_NaN(), 10, 45, 0},
      {40, 0.5f, -std::numeric_limits<float>::infinity(), 0, 0},
  };
  // The key is at frame 10, so frame 10 gives its values unscaled before the limits and frame 5
  // gives half of them: 40 becomes 20 and 0.5 becomes 0.25. A NaN position and a frame of minus
  // infinity both end at 0, so the drawing code gets finite numbers.
  for (const auto &c : cases) {
    ImageGen g(ANIMGEN_CLASS_IMAGE_TURNPAGE);
    ASSERT_EQ(g.Key(ANIMGEN_IMGPROP_TURNPAGE_KEY, 10u, c.angle, c.position), 0u);
    MFloat a, p;
    AnimGenTurnPageValuesAt(Rec(g), c.frame, &a, &p);
    EXPECT_EQ(a, c.wantAngle) << c.angle;
    EXPECT_EQ(p, c.wantPosition) << c.position;
  }
  // The angle is given in whole degrees and stored as a float.
  ImageGen g(ANIMGEN_CLASS_IMAGE_TURNPAGE);
  ASSERT_EQ(g.Key(ANIMGEN_IMGPROP_TURNPAGE_KEY, 0u, MInt32(45), 0.5f), 0u);
  ASSERT_EQ(g.Key(ANIMGEN_IMGPROP_TURNPAGE_KEY, 20u, MInt32(30), 0.5f), 0u);
  // Replaces the first key at frame 0. Frame 10 is then halfway from (0, 0) to (30, 0.5), which is
  // 15 and 0.25; with the old key it would be 37.5 and 0.5.
  ASSERT_EQ(g.Key(ANIMGEN_IMGPROP_TURNPAGE_KEY, 0u, MInt32(0), 0.0f), 0u);
  MFloat a, p;
  AnimGenTurnPageValuesAt(Rec(g), 10, &a, &p);
  EXPECT_EQ(a, 15.0f);
  EXPECT_EQ(p, 0.25f);
  AnimGenTurnPageValuesAt(Rec(g), 30, &a, &p);
  EXPECT_EQ(a, 30.0f);
  EXPECT_EQ(p, 0.5f);
}

TEST(ImageGenBase, FrameWithoutImagesKeysOrOutput) {
  for (MDWord cls : kClasses) {
    ImageGen g(cls);
    TestBitmap out(QVCOLOR_ARGB8888, 320, 240), src(QVCOLOR_RGB888, 320, 240);
    const auto before = out.Copy();
    // Starts as a non-null value that must not be dereferenced, so the null stored by the first
    // frame can be told from a pointer left alone.
    MBITMAP *bm = reinterpret_cast<MBITMAP *>(1);
    // No images: the output bitmap as it is (none yet).
    EXPECT_EQ(g.Frame(0, &bm), 0u);
    EXPECT_EQ(bm, nullptr);
    ASSERT_EQ(g.Output(out), 0u);
    EXPECT_EQ(g.Frame(0, &bm), 0u);
    EXPECT_EQ(bm, out.bm());
    // Images but no keys: 2, the flag untouched.
    ASSERT_EQ(g.Add(ImageHandle(1), src), 0u);
    // The tensile refuses the per-image value with 3; the image move gets mode 1 and the page turn
    // and cube 0.
    ASSERT_EQ(g.Value(ImageHandle(1), cls == ANIMGEN_CLASS_IMAGE_MOVE ? 1 : 0),
              cls == ANIMGEN_CLASS_IMAGE_TENSILE ? 3u : 0u);
    bm = nullptr;
    EXPECT_EQ(g.Frame(0, &bm), 2u);
    // On failure the caller's pointer is left as it was, so it may hold the result of an earlier
    // frame; the return value decides.
    EXPECT_EQ(bm, nullptr);
    EXPECT_EQ(Rec(g)->lGenerated, 0);
    EXPECT_EQ(out.Diff(before), "");
    // The first frame stores the default rectangles and sets the flag.
    ASSERT_EQ(InsertKey(g, cls, 0, 0), 0u);
    EXPECT_EQ(g.Frame(0, &bm), 0u) << std::hex << cls;
    EXPECT_EQ(bm, out.bm());
    EXPECT_EQ(Rec(g)->lGenerated, 1);
    const MRECT &t = Rec(g)->rcTarget, &c = Rec(g)->rcClip;
    EXPECT_EQ(t.left, 0);
    EXPECT_EQ(t.top, 0);
    // The defaults are the last column and row, 320 - 1 and 240 - 1, not the size. Once stored
    // they are no longer -1, so a later output of another size does not renew them by itself.
    EXPECT_EQ(t.right, 319);
    EXPECT_EQ(t.bottom, 239);
    EXPECT_EQ(c.right, 319);
    EXPECT_EQ(c.bottom, 239);
    // No output bitmap while images are listed: 2.
    Rec(g)->pOutput = nullptr;
    EXPECT_EQ(g.Frame(0, &bm), 2u);
  }
}

// Rectangles that would read or write outside the output are refused before any pixel, in
// every class and for both output depths.
TEST(ImageGenBase, RectanglesOutsideTheOutputAreRefused) {
  struct Rect {
    MInt32 l, t, r, b;
  };
  // The first two pass the 32 by 20 output by one column or one row, the next two start at -1, and
  // the last two have their ends swapped.
  const Rect bad[] = {{0, 0, 33, 20},  {0, 0, 32, 21},  {-1, 0, 10, 10},
                      {0, -1, 10, 10}, {12, 0, 10, 10}, {0, 12, 10, 10}};
  for (MDWord cls : kClasses) {
    for (MUInt32 fmt : {QVCOLOR_ARGB8888, QVCOLOR_RGB888}) {
      for (MDWord prop : {ANIMGEN_IMGPROP_CLIP, ANIMGEN_IMGPROP_TARGET}) {
        if (prop == ANIMGEN_IMGPROP_TARGET &&
            (cls == ANIMGEN_CLASS_IMAGE_CUBE || cls == ANIMGEN_CLASS_IMAGE_MOVE))
          continue;  // no target property
        for (const Rect &r : bad) {
          // Each case gets its own generator, as a frame may store rectangles in the record that
          // would carry over into the next one.
          ImageGen g(cls);
          TestBitmap out(fmt, 32, 20), src(QVCOLOR_RGB888, 40, 30);
          const auto before = out.Copy();
          ASSERT_EQ(g.Output(out), 0u);
          ASSERT_EQ(g.Add(ImageHandle(1), src), 0u);
          g.Value(ImageHandle(1), cls == ANIMGEN_CLASS_IMAGE_MOVE ? 1 : 0);
          ASSERT_EQ(InsertKey(g, cls, 0, 10), 0u);
          // Setting the rectangle succeeds even when it does not fit: the output can be replaced
          // afterwards, so the fit is judged when a frame is made.
          ASSERT_EQ(g.SetRect(prop, r.l, r.t, r.r, r.b), 0u);
          if (prop == ANIMGEN_IMGPROP_TARGET) {
            // A clip left at -1 would take over the bad target. A valid one of its own makes sure
            // that the target is what gets refused.
            ASSERT_EQ(g.SetRect(ANIMGEN_IMGPROP_CLIP, 0, 0, 1, 1), 0u);
          }
          EXPECT_EQ(g.Frame(1), 2u) << std::hex << cls << std::dec << " prop " << prop << " {"
                                    << r.l << "," << r.t << "," << r.r << "," << r.b << "}";
          EXPECT_EQ(out.Diff(before), "");
        }
      }
    }
  }
}

// Outputs, sources and masks whose rows do not fit their pitch, and masks smaller than their
// source, are refused before any pixel.
TEST(ImageGenBase, ShortPitchesAndSmallMasksAreRefused) {
  // The mask faults must stay last, because the page turn skips everything from kMaskPitch on.
  enum Fault { kOutPitch, kOutNegative, kSrcPitch, kMaskPitch, kMaskWidth, kMaskHeight };
  for (MDWord cls : kClasses) {
    for (MUInt32 fmt : {QVCOLOR_ARGB8888, QVCOLOR_BGR888}) {
      for (Fault fault :
           {kOutPitch, kOutNegative, kSrcPitch, kMaskPitch, kMaskWidth, kMaskHeight}) {
        // The page turn does not read masks.
        if (cls == ANIMGEN_CLASS_IMAGE_TURNPAGE && fault >= kMaskPitch) continue;
        ImageGen g(cls);
        TestBitmap out(fmt, 32, 20), src(QVCOLOR_RGB888, 32, 20);
        // One pixel less in one direction is enough for a refusal, as the mask must cover the
        // whole source.
        TestBitmap mask(QVCOLOR_GRAY8, fault == kMaskWidth ? 31 : 32,
                        fault == kMaskHeight ? 19 : 20);
        const auto before = out.Copy();
        if (fault == kOutPitch) out.bm()->pitch[0] -= 1;
        if (fault == kOutNegative) out.bm()->pitch[0] = -out.bm()->pitch[0];
        // A row of 32 pixels needs 96 bytes, so 95 is the largest pitch that is too short; for the
        // mask it is 31.
        if (fault == kSrcPitch) src.bm()->pitch[0] = 32 * 3 - 1;
        if (fault == kMaskPitch) mask.bm()->pitch[0] = 31;
        ASSERT_EQ(g.Output(out), 0u);
        ASSERT_EQ(g.Add(ImageHandle(1), src, &mask), 0u);
        g.Value(ImageHandle(1), cls == ANIMGEN_CLASS_IMAGE_MOVE ? 1 : 0);
        ASSERT_EQ(InsertKey(g, cls, 0, 10), 0u);
        EXPECT_EQ(g.Frame(1), 2u) << std::hex << cls << std::dec << " fault " << fault;
        EXPECT_EQ(out.Diff(before), "");
      }
    }
  }
}

TEST(ImageGenBase, FailedAllocationsLeaveNothingBehind) {
  for (MDWord cls : kClasses) {
    MHandle cm = nullptr;
    ASSERT_EQ(QVCM_Create(nullptr, &cm), 0u);
    MVoid *gen = nullptr;
    // The manager is created before the failure is armed, so the failure hits the generator's own
    // allocation.
    QvTestFailAllocation(1);
    EXPECT_EQ(ANIMGEN_CreateComponent(cm, cls, &gen), 4u);
    QvTestFailAllocation(0);
    EXPECT_EQ(gen, nullptr);
    QVCM_Destroy(cm);

    ImageGen g(cls);
    TestBitmap src(QVCOLOR_RGB888, 2, 2);
    QvTestFailAllocation(1);
    EXPECT_EQ(g.Add(ImageHandle(1), src), 4u);
    // Armed anew, because the failed AddImage has used up the first one.
    QvTestFailAllocation(1);
    const MRESULT keyFail =
        cls == ANIMGEN_CLASS_IMAGE_CUBE || cls == ANIMGEN_CLASS_IMAGE_MOVE ? 2u : 4u;
    EXPECT_EQ(InsertKey(g, cls, 4, 1), keyFail);
    QvTestFailAllocation(0);
    EXPECT_EQ(QVAG_GetImageCount(Rec(g)), 0);
    EXPECT_EQ(Rec(g)->pKeys, nullptr);
    // Overwriting a key allocates nothing.
    ASSERT_EQ(InsertKey(g, cls, 4, 1), 0u);
    QvTestFailAllocation(1);
    // The failure is armed but not met: AnimGenKeysInsert finds frame 4 and copies the value into
    // the existing node, keeping its link.
    EXPECT_EQ(InsertKey(g, cls, 4, 2), 0u);
    QvTestFailAllocation(0);
    ASSERT_EQ(g.Add(ImageHandle(1), src), 0u);
  }
}

TEST(ImageGenBase, InitAgainReleasesImagesAndKeys) {
  for (MDWord cls : kClasses) {
    ImageGen g(cls);
    TestBitmap src(QVCOLOR_RGB888, 2, 2);
    ASSERT_EQ(g.Add(ImageHandle(1), src), 0u);
    ASSERT_EQ(InsertKey(g, cls, 4, 1), 0u);
    // Init has to free what is listed before it resets the record; setting the two pointers to
    // null alone would lose the nodes.
    ASSERT_EQ(g.T()->Init(g.gen(), nullptr), 0u);
    EXPECT_EQ(Rec(g)->pImages, nullptr);
    EXPECT_EQ(Rec(g)->pKeys, nullptr);
  }
}

TEST(ImageGenBase, CreateComponentKnowsTheImageClasses) {
  MHandle cm = nullptr;
  ASSERT_EQ(QVCM_Create(nullptr, &cm), 0u);
  for (MDWord cls : kClasses) {
    MVoid *gen = nullptr;
    ASSERT_EQ(ANIMGEN_CreateComponent(cm, cls, &gen), 0u);
    ASSERT_NE(gen, nullptr);
    // The manager is read through the general component type, which works because it is word 1 of
    // the object, right after the table pointer.
    EXPECT_EQ(static_cast<QVCMComponent *>(gen)->hQvcm, cm);
    MDWord id = 0;
    const AnimGenerator *t = *static_cast<AnimGenerator *const *>(gen);
    EXPECT_EQ(t->GetTypeID(gen, &id), 0u);
    EXPECT_EQ(id, cls);
    // No ImageGen owns these generators, so each is destroyed by hand, and before the manager that
    // it was created with.
    EXPECT_EQ(t->Destroy(gen), 0u);
  }
  MVoid *gen = nullptr;
  // Calls two factories directly, one without a manager and one without a place for the result;
  // both are refused before an object is allocated.
  EXPECT_EQ(ANIMGEN_CreateImageCube(nullptr, &gen), 2u);
  EXPECT_EQ(ANIMGEN_CreateImageMove(cm, nullptr), 2u);
  QVCM_Destroy(cm);
}

}  // namespace
