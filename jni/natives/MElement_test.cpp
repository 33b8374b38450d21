// The MElement natives on recorded element calls: texture sets in the core's slot order, the
// camera in radians and degrees, material and mesh records with their resources as kind-marked
// handles, opacity as a rounded percentage, transforms, and what a peer without an element gets.
#include <math.h>
#include <stdint.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/qvae_model.h"
#include "jni/natives/uiobjects_testutil.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

namespace {

using objtest::As;
using objtest::FakeElement;
using objtest::FakeWidget;
using objtest::FloatField;
using objtest::Ints;
using objtest::IntsOf;
using objtest::LocalFrame;
using objtest::Native;
using objtest::Peer;
using objtest::Rec;

// The signatures N casts to. A native is looked up by its name alone, so the compiler cannot check
// the choice: the type given at a call must match that native's real parameters and result.
typedef jint(I0)(JNIEnv *, jobject);
typedef jint(I1)(JNIEnv *, jobject, jint);
typedef jint(I2)(JNIEnv *, jobject, jint, jint);
typedef jint(I3)(JNIEnv *, jobject, jint, jint, jint);
typedef jint(IZ)(JNIEnv *, jobject, jboolean);
typedef jint(IObj)(JNIEnv *, jobject, jobject);
typedef void(VObj)(JNIEnv *, jobject, jobject);
typedef void(V1)(JNIEnv *, jobject, jint);
typedef jobject(Obj0)(JNIEnv *, jobject);
typedef jint(Static2)(JNIEnv *, jclass, jint, jint);

template <typename Fn>
Fn *N(const char *name) {
  // The lookup goes through the table that is registered with Java, so the tests call the same
  // function pointers Java would reach.
  return Native<Fn>(QVJNI_Natives_MElement, name);
}

constexpr float kPi = 3.1415926f;

// Distinct stand-ins for the engine's records: only their addresses cross.
MAnimMaterial g_material;
MAnimMesh g_mesh;

class ElementNatives : public objtest::RecordedTest {
 protected:
  // Both fakes get their handles on construction, before SetUp runs, so those handles are already
  // part of the count that SetUp takes.
  FakeElement element_;
  FakeWidget widget_;
  jobject peer_ = nullptr;
  // The number of live handles at the start of the test; TearDown expects to find the same number.
  MInt32 handles_ = 0;
  void SetUp() override {
    objtest::RecordedTest::SetUp();
    handles_ = QVJNI_HandleLiveCount();
    peer_ = Peer(env_, 1, element_.handle);
  }
  void TearDown() override {
    // The records' handles live as long as their records: these end with the test.
    QVJNI_HandleRelease(&g_material);
    QVJNI_HandleRelease(&g_mesh);
    // This check has to follow the two releases: a test that interned g_material or g_mesh would
    // otherwise still hold one handle more than at the start. The fakes are members and outlive
    // the check, so their handles count on both sides.
    EXPECT_EQ(QVJNI_HandleLiveCount(), handles_);
    objtest::RecordedTest::TearDown();
  }
  // Needs at least one recorded call, as back() on an empty list is undefined. Read the result
  // before the next native call or clear, which may invalidate the reference.
  const objtest::Call &Last() { return Rec().calls.back(); }
};

TEST_F(ElementNatives, TextureAndObjectCallsPassArgumentsAndResults) {
  // A value that no argument below uses, so a 7 coming back can only be the core's result passed
  // through.
  Rec().answers.result = 7;
  struct Row {
    const char *what;
    std::function<jint(JNIEnv *, jobject)> call;
    const char *fn;
    // The arguments in the order the core takes them, which can differ from Java's:
    // _bindTexture(0x55, 2) is recorded as {2, 0x55}.
    std::vector<intptr_t> args;
  };
  const Row rows[] = {
      {"bind",
       [](JNIEnv *e, jobject p) { return N<I2>("_bindTexture")(e, p, 0x55, 2); },
       "UIET_BindTexture",
       {2, 0x55}},
      {"set",
       [](JNIEnv *e, jobject p) { return N<I1>("_setTexture")(e, p, 6); },
       "UIET_SetTexture",
       {6}},
      {"unbind",
       [](JNIEnv *e, jobject p) { return N<I1>("_unbindTexture")(e, p, 4); },
       "UIET_UnbindTexture",
       {4}},
      {"remove",
       [](JNIEnv *e, jobject p) { return N<I1>("_removeTexture")(e, p, 9); },
       "UIET_RemoveTexture",
       {9}},
      {"wrap",
       [](JNIEnv *e, jobject p) { return N<I1>("_setWrapMode")(e, p, 2); },
       "UIET_SetWrapType",
       {2}},
      {"lighting",
       [](JNIEnv *e, jobject p) { return N<IZ>("setLighting")(e, p, JNI_TRUE); },
       "UIET_SetLighting",
       {1}},
      {"two sides",
       [](JNIEnv *e, jobject p) { return N<IZ>("setTwoSideLighting")(e, p, JNI_FALSE); },
       "UIET_SetTwoSideLighting",
       {0}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    Rec().calls.clear();
    EXPECT_EQ(r.call(env_, peer_), 7);
    // An ASSERT, because Last() below must have a call to look at; with the clear above it also
    // shows that one native makes exactly one core call.
    ASSERT_EQ(Rec().calls.size(), 1u);
    EXPECT_EQ(Last().fn, r.fn);
    EXPECT_EQ(Last().obj, element_.obj());
    EXPECT_EQ(Last().args, r.args);
  }
}

TEST_F(ElementNatives, InsertTextureFillsTheWordOfTheSlotInTheCoresOrder) {
  struct Row {
    jint slot;
    std::vector<QVAE_TextureKey> keys;
  };
  // Slots 0 to 2 map straight to words 0 to 2, but 3 and 4 cross over: slot 3 fills word 4 and
  // slot 4 fills word 3. A slot outside 0 to 4 is not refused: the call is still made, with no key
  // in any word.
  const Row rows[] = {
      {0, {0x77, 0, 0, 0, 0}}, {1, {0, 0x77, 0, 0, 0}}, {2, {0, 0, 0x77, 0, 0}},
      {3, {0, 0, 0, 0, 0x77}}, {4, {0, 0, 0, 0x77, 0}}, {5, {0, 0, 0, 0, 0}},
      {-1, {0, 0, 0, 0, 0}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.slot);
    EXPECT_EQ(N<I3>("_insertTexture")(env_, peer_, 0x77, 12, r.slot), 0);
    EXPECT_EQ(Last().fn, "UIET_InsertTexture");
    EXPECT_EQ(Last().args, std::vector<intptr_t>{12});
    std::vector<QVAE_TextureKey> keys(5);
    // Copies as many bytes as were recorded, so the record must not be larger than the five keys
    // reserved above.
    memcpy(keys.data(), Last().record.data(), Last().record.size());
    EXPECT_EQ(keys, r.keys);
  }
}

TEST_F(ElementNatives, CameraCrossesInRadiansOnTheJavaSideAndDegreesNatively) {
  jobject camera = N<Obj0>("_getCamera")(env_, peer_);
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(FloatField(env_, camera, "mFieldOfView"), 0.0f);
  // Set: rotation and translation from the transform, the field of view in degrees.
  jobject matrix = ObjectField(env_, camera, "matrix", "Ltarnwick/glintkit/MMatrix;");
  // The getter also has to supply the nested transform object; the rest of the test writes its
  // fields through this reference.
  ASSERT_NE(matrix, nullptr);
  const char *fields[] = {"rx", "ry", "rz", "x", "y", "z", "sx"};
  // Gives rx to rz 10 to 12, x to z 13 to 15 and sx 16, all different, so that a swapped field
  // shows up. The scale has no counterpart in the camera state.
  for (int i = 0; i < 7; i++) SetFloatField(env_, matrix, fields[i], 10.0f + i);
  SetFloatField(env_, camera, "mFieldOfView", kPi / 4);
  EXPECT_EQ(N<IObj>("_setCamera")(env_, peer_, camera), 0);
  const QVJNI_CameraState sent = As<QVJNI_CameraState>(Last().record);
  // pi / 4 radians x 180 / pi = 45 degrees.
  EXPECT_FLOAT_EQ(sent.fFieldOfView, 45.0f);
  EXPECT_EQ(sent.fRotateX, 10.0f);
  EXPECT_EQ(sent.fRotateZ, 12.0f);
  EXPECT_EQ(sent.fTranslateX, 13.0f);
  EXPECT_EQ(sent.fTranslateZ, 15.0f);
  // Get: the state into the fields; the scale stays as the new camera made it.
  Rec().answers.camera = {1, 2, 3, 4, 5, 6, 90};
  camera = N<Obj0>("_getCamera")(env_, peer_);
  ASSERT_NE(camera, nullptr);
  EXPECT_FLOAT_EQ(FloatField(env_, camera, "mFieldOfView"), kPi / 2);
  matrix = ObjectField(env_, camera, "matrix", "Ltarnwick/glintkit/MMatrix;");
  // Stops before the seventh name, sx, which is checked on its own below. The answered 1 to 6 are
  // rotation x, y, z and then translation x, y, z.
  for (int i = 0; i < 6; i++) EXPECT_EQ(FloatField(env_, matrix, fields[i]), 1.0f + i) << i;
  EXPECT_EQ(FloatField(env_, matrix, "sx"), 0.0f);
  // A camera without a transform sends an all-zero state.
  SetField(env_, camera, "matrix", "Ltarnwick/glintkit/MMatrix;", nullptr);
  EXPECT_EQ(N<IObj>("_setCamera")(env_, peer_, camera), 0);
  // The field of view goes with the transform: this camera still holds pi / 2 from the read above,
  // yet the state sent has 0 there too.
  EXPECT_EQ(Last().record, objtest::Bytes(QVJNI_CameraState{}));
  // A failed read gives null.
  Rec().answers.result = 12;
  EXPECT_EQ(N<Obj0>("_getCamera")(env_, peer_), nullptr);
}

TEST_F(ElementNatives, MaterialComponentsAndOpacityConvertAndTheResourceStaysAHandle) {
  Rec().answers.material = {
      0.25f, {1.0f, 0.0f, 0.2f}, {0.5f, 0.5f, 0.5f}, {1e30f, NAN, -1e30f}, &g_material};
  jobject m = N<Obj0>("_getMaterial")(env_, peer_);
  ASSERT_NE(m, nullptr);
  EXPECT_FLOAT_EQ(FloatField(env_, m, "mOpacityInitial"), 25.0f);
  EXPECT_EQ(FloatField(env_, m, "mShininess"), 1.0f);
  // Each component is scaled by 255: 0.2 x 255 = 51.
  EXPECT_EQ(IntsOf(env_, ObjectField(env_, m, "mAmbient", "[I")), (std::vector<jint>{255, 0, 51}));
  // 0.5 x 255 = 127.5, which rounds up to 128 rather than being cut to 127.
  EXPECT_EQ(IntsOf(env_, ObjectField(env_, m, "mDiffuse", "[I")),
            (std::vector<jint>{128, 128, 128}));
  // Components far out of range saturate; not a number is 0.
  EXPECT_EQ(IntsOf(env_, ObjectField(env_, m, "mSpecular", "[I")),
            (std::vector<jint>{INT32_MAX, 0, INT32_MIN}));
  EXPECT_EQ(ObjectField(env_, m, "mName", "Ljava/lang/String;"), nullptr);
  const jint res = IntField(env_, m, "materialRes");
  EXPECT_NE(res, 0);
  // The Java int is a handle, not a pointer; resolving it must lead back to the very record the
  // engine answered with.
  EXPECT_EQ(QVJNI_MaterialOf(res), &g_material);

  // Back: opacity / 100, the first three entries / 255 of each array, the resource's record.
  SetFloatField(env_, m, "mOpacityInitial", 50.0f);
  // Three arrays for three cases: one that is too long, whose 9s must be ignored, one with a
  // single entry, and none at all. Entries that are not there are sent as 0.
  SetField(env_, m, "mAmbient", "[I", Ints(env_, {255, 0, 51, 9, 9}));
  SetField(env_, m, "mDiffuse", "[I", Ints(env_, {255}));
  SetField(env_, m, "mSpecular", "[I", nullptr);
  // Drops the recorded read, so that the count below is that of the setter alone.
  Rec().calls.clear();
  N<VObj>("_setMaterial")(env_, peer_, m);
  ASSERT_EQ(Rec().calls.size(), 1u);
  const QVAE_MaterialValue sent = As<QVAE_MaterialValue>(Last().record);
  EXPECT_EQ(Last().record.size(), sizeof(QVAE_MaterialValue));
  EXPECT_FLOAT_EQ(sent.fOpacity, 0.5f);
  EXPECT_FLOAT_EQ(sent.ambient[0], 1.0f);
  EXPECT_FLOAT_EQ(sent.ambient[1], 0.0f);
  EXPECT_FLOAT_EQ(sent.ambient[2], 0.2f);
  EXPECT_FLOAT_EQ(sent.diffuse[0], 1.0f);
  EXPECT_EQ(sent.diffuse[1], 0.0f);
  EXPECT_EQ(sent.specular[0], 0.0f);
  EXPECT_EQ(sent.pRecord, &g_material);
}

TEST_F(ElementNatives, AMaterialOrMeshWithoutItsOwnKindOfResourceIsNotSent) {
  jobject m = NewJava(env_, "tarnwick/glintkit/MMaterial");
  jobject mesh = NewJava(env_, "tarnwick/glintkit/MMesh");
  // No resource, an element's or a widget's handle, a mesh's handle for a material and back, a
  // stale int.
  const jint meshHandle = QVJNI_MeshHandle(&g_mesh);
  // Both handles are live and name real records, so only the check of their kind can turn them
  // away.
  const jint materialHandle = QVJNI_MaterialHandle(&g_material);
  for (jint res : {0, element_.handle, widget_.handle, meshHandle, 0x12345}) {
    SetIntField(env_, m, "materialRes", res);
    N<VObj>("_setMaterial")(env_, peer_, m);
  }
  for (jint res : {0, element_.handle, widget_.handle, materialHandle}) {
    SetIntField(env_, mesh, "meshData", res);
    N<VObj>("_setMesh")(env_, peer_, mesh);
  }
  // Wrong classes and nulls.
  N<VObj>("_setMaterial")(env_, peer_, mesh);
  N<VObj>("_setMesh")(env_, peer_, m);
  N<VObj>("_setMaterial")(env_, peer_, nullptr);
  N<VObj>("_setMesh")(env_, peer_, nullptr);
  // The setters return nothing, so the empty record is the only sign that all the calls above were
  // refused.
  EXPECT_TRUE(Rec().calls.empty());
  // An object of the wrong class gives 5 while a null camera gives 2. A null transform is
  // different again: _offSetMatrix accepts it and sends zeros, as the transform test shows.
  EXPECT_EQ(N<IObj>("_setCamera")(env_, peer_, m), 5);
  EXPECT_EQ(N<IObj>("_offSetMatrix")(env_, peer_, m), 5);
  EXPECT_EQ(N<IObj>("_setCamera")(env_, peer_, nullptr), 2);
  EXPECT_TRUE(Rec().calls.empty());
}

TEST_F(ElementNatives, MeshRecordsCarryTheMeshAndTheSizeWord) {
  Rec().answers.mesh = {&g_mesh, 4};
  jobject mesh = N<Obj0>("_getMesh")(env_, peer_);
  ASSERT_NE(mesh, nullptr);
  const jint handle = IntField(env_, mesh, "meshData");
  EXPECT_EQ(QVJNI_MeshOf(handle), &g_mesh);
  // The same mesh keeps its handle.
  EXPECT_EQ(IntField(env_, N<Obj0>("_getMesh")(env_, peer_), "meshData"), handle);
  N<VObj>("_setMesh")(env_, peer_, mesh);
  const QVAE_MeshValue sent = As<QVAE_MeshValue>(Last().record);
  EXPECT_EQ(Last().record.size(), sizeof(QVAE_MeshValue));
  EXPECT_EQ(sent.pMesh, &g_mesh);
  // The test never writes this word on the Java object: the 4 was stored there by _getMesh and
  // picked up again by _setMesh.
  EXPECT_EQ(sent.lWord, 4);
  Rec().answers.result = 5;
  EXPECT_EQ(N<Obj0>("_getMesh")(env_, peer_), nullptr);
}

TEST_F(ElementNatives, OpacityIsAPercentRoundedHalfUpAndSaturated) {
  struct Row {
    float alpha;
    jint percent;
  };
  // 0.335 x 100 = 33.5 goes up to 34, while 33.3 goes down to 33. Values beyond the range of an
  // int stop at its limits, and not a number becomes 0.
  const Row rows[] = {{0.5f, 50},  {0.333f, 33},       {0.335f, 34},        {0.0f, 0},
                      {1.0f, 100}, {1e30f, INT32_MAX}, {-1e30f, INT32_MIN}, {NAN, 0}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.alpha);
    Rec().answers.alpha = r.alpha;
    EXPECT_EQ(N<I0>("_getAlpha")(env_, peer_), r.percent);
  }
  Rec().answers.result = 5;
  // A failed read gives 0 and not the core's code, so to Java it looks the same as an opacity of
  // 0.
  EXPECT_EQ(N<I0>("_getAlpha")(env_, peer_), 0);
  N<V1>("_setAlpha")(env_, peer_, 50);
  // 50 / 100 is exactly representable as a float, so plain equality is enough.
  EXPECT_EQ(As<MFloat>(Last().record), 0.5f);
}

TEST_F(ElementNatives, TransformsCrossFieldByField) {
  Rec().answers.matrix = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  jobject m = N<Obj0>("_getCurrentMatrix")(env_, peer_);
  ASSERT_NE(m, nullptr);
  // In the order of the core's record: scale, rotation, translation. The loop relies on it, as
  // field i must hold 1 + i.
  const char *fields[] = {"sx", "sy", "sz", "rx", "ry", "rz", "x", "y", "z"};
  for (int i = 0; i < 9; i++) EXPECT_EQ(FloatField(env_, m, fields[i]), 1.0f + i) << fields[i];
  // Changes one field on the Java side, so that the record sent is shown to come from the object
  // and not from the earlier answer.
  SetFloatField(env_, m, "rz", -60.0f);
  EXPECT_EQ(N<IObj>("_offSetMatrix")(env_, peer_, m), 0);
  const QVUW_OBJMatrix sent = As<QVUW_OBJMatrix>(Last().record);
  EXPECT_EQ(sent.fScaleX, 1.0f);
  EXPECT_EQ(sent.fRotateZ, -60.0f);
  EXPECT_EQ(sent.fTranslateZ, 9.0f);
  // No transform: nine zeros.
  EXPECT_EQ(N<IObj>("_offSetMatrix")(env_, peer_, nullptr), 0);
  EXPECT_EQ(Last().record, objtest::Bytes(QVUW_OBJMatrix{}));
  Rec().answers.result = 2;
  EXPECT_EQ(N<Obj0>("_getCurrentMatrix")(env_, peer_), nullptr);
}

TEST_F(ElementNatives, WithoutAnElementNothingIsCalled) {
  FakeElement gone;
  const MInt32 stale = gone.handle;
  // Ends the handle while the int stays in `stale`, giving a number that was once valid.
  QVJNI_HandleRelease(gone.obj());
  jobject camera = NewJava(env_, "tarnwick/glintkit/MCamera");
  jobject material = NewJava(env_, "tarnwick/glintkit/MMaterial");
  jobject mesh = NewJava(env_, "tarnwick/glintkit/MMesh");
  jobject matrix = NewJava(env_, "tarnwick/glintkit/MMatrix");
  struct Row {
    const char *what;
    std::function<jint(JNIEnv *, jobject)> call;
    // What the call gives without an element: 2 from the natives that return a result code, 0 from
    // the getters and from the setters that return nothing.
    jint missing;
  };
  // Gives 0 for null and 1 for an object, so that a getter's null fits the same `missing` column
  // as the codes.
  auto isNull = [](jobject o) { return o == nullptr ? 0 : 1; };
  const Row rows[] = {
      {"bind", [](JNIEnv *e, jobject p) { return N<I2>("_bindTexture")(e, p, 1, 0); }, 2},
      {"set", [](JNIEnv *e, jobject p) { return N<I1>("_setTexture")(e, p, 1); }, 2},
      {"unbind", [](JNIEnv *e, jobject p) { return N<I1>("_unbindTexture")(e, p, 1); }, 2},
      {"remove", [](JNIEnv *e, jobject p) { return N<I1>("_removeTexture")(e, p, 1); }, 2},
      {"insert", [](JNIEnv *e, jobject p) { return N<I3>("_insertTexture")(e, p, 1, 1, 1); }, 2},
      {"get camera", [isNull](JNIEnv *e, jobject p) { return isNull(N<Obj0>("_getCamera")(e, p)); },
       0},
      {"set camera", [camera](JNIEnv *e, jobject p) { return N<IObj>("_setCamera")(e, p, camera); },
       2},
      {"get material",
       [isNull](JNIEnv *e, jobject p) { return isNull(N<Obj0>("_getMaterial")(e, p)); }, 0},
      {"set material",
       [material](JNIEnv *e, jobject p) {
         // Returns nothing, so the row's 0 is a constant; what proves this row is the empty record
         // after the loops.
         N<VObj>("_setMaterial")(e, p, material);
         return 0;
       },
       0},
      {"get mesh", [isNull](JNIEnv *e, jobject p) { return isNull(N<Obj0>("_getMesh")(e, p)); }, 0},
      {"set mesh",
       [mesh](JNIEnv *e, jobject p) {
         N<VObj>("_setMesh")(e, p, mesh);
         return 0;
       },
       0},
      {"set alpha",
       [](JNIEnv *e, jobject p) {
         N<V1>("_setAlpha")(e, p, 50);
         return 0;
       },
       0},
      {"get alpha", [](JNIEnv *e, jobject p) { return N<I0>("_getAlpha")(e, p); }, 0},
      {"get matrix",
       [isNull](JNIEnv *e, jobject p) { return isNull(N<Obj0>("_getCurrentMatrix")(e, p)); }, 0},
      {"offset matrix",
       [matrix](JNIEnv *e, jobject p) { return N<IObj>("_offSetMatrix")(e, p, matrix); }, 2},
      {"wrap", [](JNIEnv *e, jobject p) { return N<I1>("_setWrapMode")(e, p, 1); }, 2},
      {"lighting", [](JNIEnv *e, jobject p) { return N<IZ>("setLighting")(e, p, JNI_TRUE); }, 2},
      {"two sides",
       [](JNIEnv *e, jobject p) { return N<IZ>("setTwoSideLighting")(e, p, JNI_TRUE); }, 2},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    // Five ways to have no element: no handle, a released one, an int that was not handed out
    // here, and live handles of a widget and a mesh.
    for (MInt32 handle : {0, stale, 0x12345, widget_.handle, QVJNI_MeshHandle(&g_mesh)}) {
      // Each round makes a new peer, 90 in all; the frame keeps their local references from piling
      // up. The objects the rows capture were made outside it and stay valid.
      LocalFrame frame(env_);
      EXPECT_EQ(r.call(env_, Peer(env_, 1, handle)), r.missing) << handle;
    }
  }
  EXPECT_TRUE(Rec().calls.empty());
}

TEST_F(ElementNatives, GetElementNamesTheWidgetsElementByHandle) {
  // A static native: it takes the widget's handle as an argument instead of reading one from a
  // peer, hence the null class below.
  Static2 *get = N<Static2>("_getElement");
  Rec().answers.element = element_.obj();
  // The element was interned before, so the int returned must be its existing handle and not a
  // second one.
  EXPECT_EQ(get(env_, nullptr, widget_.handle, 0x21), element_.handle);
  EXPECT_EQ(Last().obj, widget_.obj());
  EXPECT_EQ(Last().args, std::vector<intptr_t>{0x21});
  Rec().answers.element = nullptr;
  EXPECT_EQ(get(env_, nullptr, widget_.handle, 0x22), 0);
  // No widget, or an element given as one.
  Rec().calls.clear();
  EXPECT_EQ(get(env_, nullptr, 0, 0x21), 0);
  EXPECT_EQ(get(env_, nullptr, element_.handle, 0x21), 0);
  EXPECT_TRUE(Rec().calls.empty());
}

// The conversions write Java arrays only as far as they reach.
TEST_F(ElementNatives, ShortAndLongArraysAreWrittenAsFarAsTheyReach) {
  jobject m = NewJava(env_, "tarnwick/glintkit/MMaterial");
  // Arrays of one, five and no entries, filled with -1 so that an entry left alone can be told
  // from one written as 0.
  SetField(env_, m, "mAmbient", "[I", Ints(env_, {-1}));
  SetField(env_, m, "mDiffuse", "[I", Ints(env_, {-1, -1, -1, -1, -1}));
  SetField(env_, m, "mSpecular", "[I", Ints(env_, {}));
  const QVAE_MaterialValue record = {1.0f, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, nullptr};
  SetMaterialData(env_, m, &record);
  // JNI raises an exception when a region runs past an array's end, so none pending means the
  // lengths were respected.
  EXPECT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(IntsOf(env_, ObjectField(env_, m, "mAmbient", "[I")), std::vector<jint>{255});
  EXPECT_EQ(IntsOf(env_, ObjectField(env_, m, "mDiffuse", "[I")),
            (std::vector<jint>{0, 0, 0, -1, -1}));
  // A record without a resource gives handle 0.
  EXPECT_EQ(IntField(env_, m, "materialRes"), 0);

  jobject camera = NewJava(env_, "tarnwick/glintkit/MCamera");
  jfloatArray one = env_->NewFloatArray(1);
  // A position array with room for only one of the three components, and below it no front array
  // at all; neither may stop the other fields from being filled.
  SetField(env_, camera, "mPosition", "[F", one);
  SetField(env_, camera, "mFront", "[F", nullptr);
  QVAE_CameraLookAt look = {};
  look.fFieldOfView = 30;
  look.fNear = 1;
  look.fFar = 500;
  look.eye[0] = 7;
  look.up[2] = -1;
  setObjCameraData(env_, camera, &look);
  EXPECT_FALSE(env_->ExceptionCheck());
  jfloat p = 0;
  env_->GetFloatArrayRegion(one, 0, 1, &p);
  EXPECT_EQ(p, 7.0f);
  jfloat up[3] = {};
  // The test did not set mUp, so this reads the array the new camera brought along, which must
  // hold three entries.
  env_->GetFloatArrayRegion(static_cast<jfloatArray>(ObjectField(env_, camera, "mUp", "[F")), 0, 3,
                            up);
  EXPECT_EQ(up[2], -1.0f);
  EXPECT_EQ(FloatField(env_, camera, "mNearClipPlan"), 1.0f);
  EXPECT_EQ(FloatField(env_, camera, "mFarClipPlan"), 500.0f);
  // Copied as it stands: 30 stays 30 here, whereas _getCamera turns degrees into radians.
  EXPECT_EQ(FloatField(env_, camera, "mFieldOfView"), 30.0f);
}

template <typename T>
T *ZeroedArray(MInt32 count) {
  // Taken from MMemAlloc, not from new or the stack, because the model and its arrays are handed
  // to MAnimDestroy3DModel to be freed. Only for types that are valid with all bytes zero; null
  // when the allocation fails.
  T *p = static_cast<T *>(MMemAlloc(nullptr, sizeof(T) * count));
  if (p != nullptr) memset(p, 0, sizeof(T) * count);
  return p;
}

// Mesh, material and camera records go with their model (a package unloaded): the handles Java
// holds for them end then, so an old int reaches nothing instead of the freed record.
TEST(ModelRecordHandles, EndWhenTheirModelIsFreed) {
  const MInt32 base = QVJNI_HandleLiveCount();
  MAnim3DModel *model = ZeroedArray<MAnim3DModel>(1);
  ASSERT_NE(model, nullptr);
  // Each count must match the length of its array, since the counts are all that tells how many
  // records the model has.
  model->lMeshCount = 2;
  model->pMeshes = ZeroedArray<MAnimMesh>(2);
  model->lMaterialCount = 2;
  model->pMaterials = ZeroedArray<MAnimMaterial>(2);
  model->lCameraCount = 1;
  model->pCameras = ZeroedArray<MAnimCamera>(1);
  // The second record of the array, so that ending only the handle of the first would not pass.
  const MInt32 mesh = QVJNI_MeshHandle(&model->pMeshes[1]);
  const MInt32 material = QVJNI_MaterialHandle(&model->pMaterials[1]);
  const MInt32 camera = QVJNI_HandleIntern(&model->pCameras[0], kQvjniKindCamera);
  EXPECT_EQ(QVJNI_MeshOf(mesh), &model->pMeshes[1]);
  EXPECT_EQ(QVJNI_MaterialOf(material), &model->pMaterials[1]);
  EXPECT_EQ(QVJNI_HandleLiveCount(), base + 3);
  // Frees the records too, so from here on only the ints may be used, not the model's pointers.
  EXPECT_EQ(MAnimDestroy3DModel(nullptr, model), 0u);
  EXPECT_EQ(QVJNI_MeshOf(mesh), nullptr);
  EXPECT_EQ(QVJNI_MaterialOf(material), nullptr);
  // Asks for any kind, so the null means that the handle has ended and not that its kind did not
  // fit.
  EXPECT_EQ(QVJNI_HandleObject<MVoid>(camera, kQvjniKindAny), nullptr);
  EXPECT_EQ(QVJNI_HandleLiveCount(), base);
}

}  // namespace
