// The animation natives on the real core: a widget tree of the widget layer's test world (the
// recording engine), reached through the real core-call table.
#include <gtest/gtest.h>

#include <memory>

#include "jni/natives/MAnimation.h"
#include "jni/natives/corecalls.h"
#include "jni/natives/jvm_testutil.h"
#include "jni/qvjni_handle.h"
#include "ui/core/uiwidget_testutil.h"

namespace {

using wtest::Elem;
using wtest::NodeDesc;
using wtest::World;

// Builds panel P with child A, which has element 3 and animation 7, and a Java animation object
// whose owner carries A's handle.
class AnimationOnCore : public JvmTest {
 protected:
  std::unique_ptr<World> world_;
  MHandle a_ = nullptr;
  jint ha_ = 0;
  jobject anim_ = nullptr;
  MInt32 handles_ = 0;

  void SetUp() override {
    JvmTest::SetUp();
    if (HasFatalFailure()) return;
    // Taken before the fixture makes handles, so that TearDown can compare against it.
    handles_ = QVJNI_HandleLiveCount();
    // Null selects the real core calls.
    QVJNI_SetCoreCalls(nullptr);
    world_ = std::make_unique<World>();
    world_->engine->modelRects[1] = {0, 0, 40, 40};
    NodeDesc p;
    p.name = "P";
    p.panel = true;
    NodeDesc sa;
    sa.name = "A";
    sa.elements = {Elem(3, 1, 1, true)};
    sa.anims = {7};
    p.children = {sa};
    world_->Build(p);
    a_ = world_->W("A");
    ha_ = QVJNI_HandleIntern(a_, kQvjniKindWidget);
    jobject owner = NewJava(env_, "tarnwick/glintkit/MWidget");
    SetIntField(env_, owner, "mHandle", ha_);
    jclass c = env_->FindClass("tarnwick/glintkit/MAnimation");
    anim_ = env_->NewObject(c, env_->GetMethodID(c, "<init>", "(Ltarnwick/glintkit/MWidget;I)V"),
                            owner, 7);
    Checked(env_);
  }
  void TearDown() override {
    // A's handle is released while the widget still exists; the world goes after it. A binding
    // handle left behind by a test would fail the count below.
    QVJNI_HandleRelease(a_);
    world_.reset();
    EXPECT_EQ(QVJNI_HandleLiveCount(), handles_);
    JvmTest::TearDown();
  }
  // Animation 7 is bound to element 3 of the same widget, so A is both owner and target.
  jint Bind() {
    return CallIntA(env_, anim_, "_bind", "(IIIIZ)I", {JI(0), JI(ha_), JI(3), JI(0), JZ(false)});
  }
  jint Unbind(jint h) {
    return CallIntA(env_, anim_, "_unbind", "(IIIZI)I", {JI(0), JI(0), JI(0), JZ(false), JI(h)});
  }
};

TEST_F(AnimationOnCore, BindingIsUnboundInTheEngineOnce) {
  // The engine is already recording while the world is built, so the test measures the difference.
  const size_t unbinds = world_->engine->Calls(14).size();
  const jint h = Bind();
  ASSERT_NE(h, 0);
  EXPECT_EQ(QVJNI_AnimBindingLive(a_, 7, QVJNI_HandleObject<MVoid>(h, kQvjniKindAnimBinding)),
            MTRUE);
  EXPECT_EQ(Unbind(h), 0);
  EXPECT_EQ(world_->engine->Calls(14).size(), unbinds + 1);
  // The first unbind released the handle, so the second stops at the look-up with 2 and the engine
  // hears nothing.
  EXPECT_EQ(Unbind(h), 2);
  EXPECT_EQ(world_->engine->Calls(14).size(), unbinds + 1);
}

TEST_F(AnimationOnCore, BindingThatUnbindingAllEndedIsNotTouched) {
  const jint h = Bind();
  ASSERT_NE(h, 0);
  // The address is fetched now because the handle no longer leads to it after _unbindAll.
  MHandle binding = QVJNI_HandleObject<MVoid>(h, kQvjniKindAnimBinding);
  EXPECT_EQ(CallIntA(env_, anim_, "_unbindAll", "()I", {}), 0);
  EXPECT_EQ(QVJNI_AnimBindingLive(a_, 7, binding), MFALSE);
  EXPECT_EQ(QVJNI_HandleObject<MVoid>(h, kQvjniKindAnimBinding), nullptr);  // ended with it
  // The binding's memory is gone: the handle is refused without reading it.
  const size_t unbinds = world_->engine->Calls(14).size();
  EXPECT_EQ(Unbind(h), 2);
  EXPECT_EQ(world_->engine->Calls(14).size(), unbinds);
  EXPECT_EQ(QVJNI_HandleObject<MVoid>(h, kQvjniKindAnimBinding), nullptr);
  // An unknown animation and a null owner both answer false before a list is walked.
  EXPECT_EQ(QVJNI_AnimBindingLive(a_, 99, binding), MFALSE);
  EXPECT_EQ(QVJNI_AnimBindingLive(nullptr, 7, binding), MFALSE);
}

}  // namespace
