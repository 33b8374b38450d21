// Shared by the animation and preset tests: a model package with a camera, a light, two objects
// and keyframe tracks, written with the project's writer; a controllable clock; a recorder of
// notifications.
#ifndef QVUI_ENGINE_QVAE_ANIM_TESTUTIL_H
#define QVUI_ENGINE_QVAE_ANIM_TESTUTIL_H

#include <gtest/gtest.h>

#include <vector>

#include "engine/qvae_anim.h"
#include "engine/qvae_engine_testutil.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvstream.h"

namespace animtest {

// Gives animation tests an engine whose content and time are fully controlled. FixtureTracks
// describes the keyframes, Model turns them into the pointer-linked records the writer takes, and
// AnimFixture writes those to memory, attaches the bytes and creates objects 10 and 11. The
// engine's clock is g_now, read through TestClock, so time stands still until a test or StepAt
// assigns it. Notifications travel through Record into notes_. The clock hook outlives a single
// fixture object, so SetUp installs it and TearDown takes it out again.
inline MDWord g_now = 0;
inline MDWord TestClock(MVoid *) {
  return g_now;
}

// One keyframe list of the fixture's tracks.
struct ListDef {
  MInt32 number;
  MInt32 kind;
  std::vector<MInt32> frames;
  std::vector<MFloat> values;  // frames.size() x floats
  MInt32 floats;
};

struct TrackDef {
  MInt32 id;
  MInt32 start, end, fps;
  std::vector<ListDef> lists;
};

// Nine floats in the order of S3DMOTIONDATA: scale first, three zeros, then translation.
// Motion(200) is therefore unit scale with x moved by 200.
inline std::vector<MFloat> Motion(MFloat tx, MFloat ty = 0, MFloat s = 1) {
  return {s, s, s, 0, 0, 0, tx, ty, 0};
}
// The values of b land behind those of a, so two nine-float motions give 18 floats with the second
// key starting at index 9. Taking a by value leaves the caller's list unchanged.
inline std::vector<MFloat> Cat(std::vector<MFloat> a, const std::vector<MFloat> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Tracks: 1 (20 frames at 10 per second, 2000 ms) with one list of each kind; 2 (a single
// frame: 0 ms); 3 (rate 0); 4 (40 frames, 4000 ms); 5 (100 frames at 50 per second, 2000 ms);
// 6 (10 frames, 1000 ms).
inline std::vector<TrackDef> FixtureTracks() {
  const std::vector<MFloat> tx = Cat(Motion(0), Motion(200));
  std::vector<TrackDef> t;
  t.push_back({1,
               0,
               20,
               10,
               {
                   {1, ANIMGEN_KIND_OBJECT, {0, 20}, tx, 9},
                   {2, ANIMGEN_KIND_OPACITY, {5}, {0.5f}, 1},
                   {3, ANIMGEN_KIND_CAMERA, {0, 20}, Cat(Motion(0, 0), Motion(0, 100)), 9},
                   {4, ANIMGEN_KIND_VERTICES, {0}, {0, 0, 0}, 3},
                   {5, ANIMGEN_KIND_TEXCOORD, {0, 20}, {0, 0, 0, 1, 2, 3}, 3},
                   {6, ANIMGEN_KIND_LIGHT, {0, 20}, tx, 9},
                   {7, ANIMGEN_KIND_COLOR, {0, 20}, {0, 0, 0, 0.4f, 0.2f, 0.1f}, 3},
                   {8, ANIMGEN_KIND_BEND, {0, 20}, tx, 9},
               }});
  // Start and end are both frame 5, not 0, and the only key sits on that same frame.
  t.push_back({2, 5, 5, 10, {{1, ANIMGEN_KIND_OBJECT, {5}, Motion(7), 9}}});
  t.push_back({3, 0, 20, 0, {{1, ANIMGEN_KIND_OBJECT, {0, 20}, tx, 9}}});
  t.push_back({4, 0, 40, 10, {{1, ANIMGEN_KIND_OBJECT, {0, 40}, Cat(Motion(0), Motion(400)), 9}}});
  t.push_back(
      {5, 0, 100, 50, {{1, ANIMGEN_KIND_OBJECT, {0, 100}, Cat(Motion(0), Motion(100)), 9}}});
  t.push_back({6, 0, 10, 10, {{1, ANIMGEN_KIND_OBJECT, {0, 10}, Cat(Motion(0), Motion(100)), 9}}});
  return t;
}

// The fixture model: objects 10 (camera 1, light 7) and 11 (camera 1, no light); a 200 x 100
// rectangle mesh.
struct Model {
  MAnimCamera cam = {};
  MAnimLight light = {};
  MAnimMesh mesh = {};
  float positions[12] = {-100, -50, 0, 100, -50, 0, 100, 50, 0, -100, 50, 0};
  // The two triangles share the diagonal from corner 0 to corner 2, so four vertices are enough.
  MUInt16 indices[6] = {0, 1, 2, 0, 2, 3};
  MAnimMaterial mat = {};
  MAnimObject objs[2] = {};
  MInt32 lightIdx[1] = {0};
  // The list records point into the vectors held here, so defs must not be changed once the
  // constructor has run.
  std::vector<TrackDef> defs = FixtureTracks();
  // One slot per track, with the same index as in defs. Six tracks leave two slots unused; a ninth
  // track would write past the end.
  std::vector<AnimGenMatrixList> lists[8];
  std::vector<AnimGen3DAnimation> tracks;
  // Its pointers lead to the other members, so this Model must outlive every use of the record,
  // and a copied Model would still point into the one it was copied from.
  MAnim3DModel model = {};

  Model() {
    cam.lCameraID = 1;
    cam.fFieldOfView = 0.9272952f;
    cam.fFar = 5000;
    cam.fNear = 1;
    cam.transform = S3DMOTIONDATA{1, 1000, 1, 90, 0, 0, 0, 0, 1000};
    light.lLightID = 7;
    light.transform = S3DMOTIONDATA{1, 1, 1, 0, 0, 0, 0, 0, 500};
    mesh.lVertexCount = 4;
    mesh.lTriangleCount = 2;
    mesh.indices = {0x1403, 3, 2, {indices}};
    mesh.positions = {0x1406, 3, 12, {positions}};
    mat.lMaterialID = 1;
    mat.fOpacity = 1.0f;
    for (int i = 0; i < 2; ++i) {
      objs[i].lObjectID = 10 + i;
      objs[i].transform = S3DMOTIONDATA{1, 1, 1, 0, 0, 0, 0, 0, 0};
      objs[i].lDesignWidth = 480;
      objs[i].lDesignHeight = 800;
    }
    // The entry 0 is a position in pLights, not the light's ID 7. Object 11 keeps the null pointer
    // and zero count of its initializer.
    objs[0].plLightIndices = lightIdx;
    objs[0].lLightCount = 1;
    for (size_t i = 0; i < defs.size(); ++i) {
      // This has to be a reference: the record keeps pointers into d's vectors, and a copy would
      // be destroyed at the end of each pass.
      for (ListDef &d : defs[i].lists) {
        AnimGenMatrixList l = {};
        l.lListNo = d.number;
        l.lKind = d.kind;
        l.lKeyCount = static_cast<MInt32>(d.frames.size());
        l.plKeyFrames = d.frames.data();
        l.pfKeyValues = d.values.data();
        l.lFloatsPerKey = d.floats;
        lists[i].push_back(l);
      }
      // The data pointer is taken after the inner loop because push_back may move the array.
      AnimGen3DAnimation a = {defs[i].id,      static_cast<MInt32>(lists[i].size()),
                              lists[i].data(), defs[i].start,
                              defs[i].end,     defs[i].fps};
      tracks.push_back(a);
    }
    model.lHead = 1500;
    model.lCameraCount = 1;
    model.pCameras = &cam;
    model.lLightCount = 1;
    model.pLights = &light;
    model.lMeshCount = 1;
    model.pMeshes = &mesh;
    model.lObjectCount = 2;
    model.pObjects = objs;
    model.lMaterialCount = 1;
    model.pMaterials = &mat;
    model.lTrackCount = static_cast<MInt32>(tracks.size());
    model.pTracks = tracks.data();
  }
};

struct Note {
  QVAE_Animation anim;
  MDWord code;
  MInt32 a1, a2;
  bool operator==(const Note &o) const {
    return anim == o.anim && code == o.code && a1 == o.a1 && a2 == o.a2;
  }
};
// Used by GoogleTest when a comparison fails. The code prints in hexadecimal and std::dec switches
// back for the arguments; the animation handle is left out, so two notes can print alike and still
// be unequal.
inline std::ostream &operator<<(std::ostream &os, const Note &n) {
  return os << "{" << std::hex << n.code << std::dec << ", " << n.a1 << ", " << n.a2 << "}";
}

// The user pointer must be the vector given to SetCallback, which therefore has to live as long as
// the callback can fire.
inline MRESULT Record(MVoid *user, QVAE_Animation a, MDWord code, MInt32 a1, MInt32 a2) {
  static_cast<std::vector<Note> *>(user)->push_back({a, code, a1, a2});
  return 0;
}

// An engine with the fixture package attached, objects 10 and 11, the test clock and the
// notification recorder.
class AnimFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000;
    // Installed before the engine is created, so a clock read during creation already gives 1000.
    QvTestSetClock(TestClock, nullptr);
    Model m;
    pkg_ = qvaetest::WritePackage(&m.model, 1);
    ASSERT_FALSE(pkg_.empty());
    ASSERT_TRUE(f_.Create(true, 480, 800, 1.0f));
    // pkg_ is a member so that the bytes stay in place while the stream is open.
    stream_ = MStreamOpenFromMemoryBlock(pkg_.data(), static_cast<MInt32>(pkg_.size()));
    ASSERT_EQ(f_.vt->AttachRes(f_.e, stream_, &res_), 0u);
    ASSERT_EQ(f_.vt->CreateObject(f_.e, res_, 1, 10, &o10_), 0u);
    ASSERT_EQ(f_.vt->CreateObject(f_.e, res_, 1, 11, &o11_), 0u);
    ASSERT_EQ(f_.vt->SetCallback(f_.e, 0, QVAE_CALLBACK_NOTIFY,
                                 reinterpret_cast<QVAE_CallbackProc>(Record), &notes_),
              0u);
  }
  void TearDown() override {
    // The engine goes before the stream attached to it, and the clock hook stays until both are
    // gone.
    f_.Destroy();
    MStreamClose(stream_);
    QvTestSetClock(nullptr, nullptr);
  }
  QVAE_Animation Track(MInt32 id) {
    QVAE_Animation a = nullptr;
    EXPECT_EQ(f_.vt->CreateAnimation(f_.e, res_, 1, id, &a), 0u);
    return a;
  }
  // One engine step at the given time; the one-shot deltas are folded away as the frame step
  // would, after the values have been read through Shot().
  void StepAt(MDWord t) {
    g_now = t;
    // The deltas are reset before the step, not after it, so that they can be read once StepAt
    // returns and hold the result of this step alone.
    for (QVAE_ObjectRec *o = f_.e->pObjectHead; o; o = o->pNext) {
      Matrix_9_Reset(&o->oneShot);
      for (int k = 0; k < 4; ++k) o->colorOneShot[k] = 0;
      for (int k = 0; k < 3; ++k) o->texOffset[k] = 0;
    }
    for (QVAE_CameraNode *c = f_.e->pCameras; c; c = c->pNext) Matrix_9_Reset(&c->oneShot);
    for (QVAE_Node *n = f_.e->pLights; n; n = n->pNext) Matrix_9_Reset(&n->oneShot);
    ASSERT_EQ(s_Anim_Step(f_.e, t), 0u);
  }
  MInt32 Eased(QVAE_Animation a) {
    // Starting at -1 tells a call that wrote nothing from a real position 0; State uses 0xFF in
    // the same way.
    MInt32 v = -1;
    EXPECT_EQ(f_.vt->GetAnimationProp(f_.e, a, QVAE_ANIMPROP_EASED_POSITION, &v, 4), 0u);
    return v;
  }
  MUInt8 State(QVAE_Animation a) {
    MUInt8 v = 0xFF;
    EXPECT_EQ(f_.vt->GetAnimationProp(f_.e, a, QVAE_ANIMPROP_STATE, &v, 1), 0u);
    return v;
  }
  MRESULT Op(QVAE_Animation a, MInt32 op, MVoid *p = nullptr) {
    return f_.vt->AnimationOperate(f_.e, a, op, p);
  }

  qvaetest::EngineFixture f_;
  std::vector<MByte> pkg_;
  MStream stream_ = nullptr;
  MInt32 res_ = 0;
  QVAE_Object o10_ = nullptr, o11_ = nullptr;
  std::vector<Note> notes_;
};

}  // namespace animtest

#endif
