// The element natives on the real core: an element of a widget with its animation agent over the
// recording engine, whose object keeps what is set, so that each record makes the round trip
// from Java to the engine and back at the size the engine takes.
#include <vector>

#include "jni/natives/uiobjects_testutil.h"
#include "recording_engine.h"
#include "ui/core/uianimagent_testutil.h"

namespace {

using objtest::FloatField;
using objtest::Ints;
using objtest::IntsOf;
using objtest::Native;

typedef jint(I0)(JNIEnv *, jobject);
typedef jint(IObj)(JNIEnv *, jobject, jobject);
typedef void(VObj)(JNIEnv *, jobject, jobject);
typedef void(V1)(JNIEnv *, jobject, jint);
typedef jobject(Obj0)(JNIEnv *, jobject);

template <typename Fn>
Fn *N(const char *name) {
  return Native<Fn>(QVJNI_Natives_MElement, name);
}

class ElementOnTheCore : public JvmTest {
 protected:
  animtest::Scene s_;
  UIWidget *w_ = nullptr;
  UIElement *e_ = nullptr;
  MInt32 handle_ = 0;
  jobject peer_ = nullptr;
  MAnimMaterial material_ = {};
  MAnimMesh mesh_ = {};
  void SetUp() override {
    JvmTest::SetUp();
    w_ = s_.Widget(1);
    e_ = s_.Element(w_, {0x11, 5});
    e_->pVTable = &e_->vt;  // as the element's class makes it
    ASSERT_EQ(s_.MakeAgent(w_), 0u);
    handle_ = QVJNI_HandleIntern(e_, kQvjniKindElement);
    peer_ = objtest::Peer(env_, 1, handle_);
    s_.eng->calls.clear();
  }
  void TearDown() override {
    QVJNI_HandleRelease(e_);
    QVJNI_HandleRelease(&material_);
    QVJNI_HandleRelease(&mesh_);
    JvmTest::TearDown();
  }
  // The one engine property set since the last look, and its size.
  qvtest::EngineCall LastSet() {
    const std::vector<qvtest::EngineCall> sets = s_.eng->Calls(23);
    EXPECT_FALSE(sets.empty());
    s_.eng->calls.clear();
    return sets.empty() ? qvtest::EngineCall{} : sets.back();
  }
};

TEST_F(ElementOnTheCore, MaterialAndOpacityMakeTheRoundTrip) {
  jobject m = NewJava(env_, "tarnwick/glintkit/MMaterial");
  SetIntField(env_, m, "materialRes", QVJNI_MaterialHandle(&material_));
  SetFloatField(env_, m, "mOpacityInitial", 50.0f);
  SetField(env_, m, "mDiffuse", "[I", Ints(env_, {128, 0, 255}));
  N<VObj>("_setMaterial")(env_, peer_, m);
  EXPECT_EQ(LastSet().size, (MInt32)sizeof(QVAE_MaterialValue));
  jobject back = N<Obj0>("_getMaterial")(env_, peer_);
  ASSERT_NE(back, nullptr);
  EXPECT_FLOAT_EQ(FloatField(env_, back, "mOpacityInitial"), 50.0f);
  EXPECT_EQ(IntsOf(env_, ObjectField(env_, back, "mDiffuse", "[I")),
            (std::vector<jint>{128, 0, 255}));
  EXPECT_EQ(QVJNI_MaterialOf(IntField(env_, back, "materialRes")), &material_);
  // The opacity is the material's first word: the rest stays.
  N<V1>("_setAlpha")(env_, peer_, 30);
  EXPECT_EQ(N<I0>("_getAlpha")(env_, peer_), 30);
  back = N<Obj0>("_getMaterial")(env_, peer_);
  EXPECT_EQ(IntsOf(env_, ObjectField(env_, back, "mDiffuse", "[I")),
            (std::vector<jint>{128, 0, 255}));
}

TEST_F(ElementOnTheCore, MeshCameraAndTransformReachTheEngineAtItsSizes) {
  jobject mesh = NewJava(env_, "tarnwick/glintkit/MMesh");
  SetIntField(env_, mesh, "meshData", QVJNI_MeshHandle(&mesh_));
  N<VObj>("_setMesh")(env_, peer_, mesh);
  EXPECT_EQ(LastSet().size, (MInt32)sizeof(QVAE_MeshValue));
  jobject back = N<Obj0>("_getMesh")(env_, peer_);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(QVJNI_MeshOf(IntField(env_, back, "meshData")), &mesh_);

  jobject camera = NewJava(env_, "tarnwick/glintkit/MCamera");
  SetFloatField(env_, camera, "mFieldOfView", 3.1415926f / 4);
  EXPECT_EQ(N<IObj>("_setCamera")(env_, peer_, camera), 0);
  EXPECT_EQ(LastSet().size, (MInt32)sizeof(QVJNI_CameraState));
  camera = N<Obj0>("_getCamera")(env_, peer_);
  ASSERT_NE(camera, nullptr);
  EXPECT_FLOAT_EQ(FloatField(env_, camera, "mFieldOfView"), 3.1415926f / 4);

  EXPECT_EQ(N<IObj>("_offSetMatrix")(env_, peer_, nullptr), 0);
  EXPECT_EQ(LastSet().size, (MInt32)sizeof(QVUW_OBJMatrix));
}

}  // namespace
