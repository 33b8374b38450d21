// Animations on Mesa: a real engine on a host window with a package (the project's writer) of
// quads and a keyframe track that moves a quad 1200 units to the right over 2000 ms. Widgets'
// agents bind their quads to the track; what the frames show follows the agent's operations, an
// animation binding's value, a compound that starts a second widget at its offset, and a
// repeating animation that restarts when it reaches its end.
#include <gtest/gtest.h>
#include <math.h>

#include <deque>
#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qvcm.h"
#include "qvui/qverror.h"
#include "ui/core/dmcomanimmgr.h"
#include "ui/core/ui_calls.h"
#include "ui/core/uianimagent.h"
#include "ui/core/uianimbind.h"
#include "ui/core/uianimagent_testutil.h"
#include "ui/core/uinotifymgr.h"

#if !defined(__arm__)
#include "engine/gl/mesa/qvgl_mesa_env.h"
#include "engine/gl/qvgl_testutil.h"
#include "engine/qvae_model.h"
#include "engine/qvae_prop.h"
#include "engine_package.h"
#include "host/gl/qvgl_window_host.h"
#endif

namespace {

#if !defined(__arm__)

constexpr MInt32 kW = 64, kH = 48;
// The camera sees x in [-666.7, 666.7] and y in [-500, 500] at z = 0.
constexpr MFloat kHalfX = 2000.0f / 3.0f, kHalfY = 500.0f;
constexpr MFloat kShift = 1200.0f;  // the track's translation at its end
constexpr MInt32 kDuration = 2000;
// The quads: x from -650 to -450 (a pixel is 20.8 units, 35 ms of the track); a low one and a high
// one.
constexpr MFloat kX0 = -650, kX1 = -450;
constexpr MFloat kLowY0 = -250, kLowY1 = -100, kHighY0 = 100, kHighY1 = 250;

MDWord s_now = 0;
MDWord Clock(MVoid *) {
  return s_now;
}

// The window row of a world y, and the left edge in pixels of the quad at a track time.
MInt32 Row(MFloat y) {
  return (MInt32)((y + kHalfY) / (2 * kHalfY) * kH);
}
MFloat LeftAt(MInt32 t) {
  return (kX0 + kShift * t / kDuration + kHalfX) / (2 * kHalfX) * kW;
}

// Messages the notification manager posts, delivered after the frame as the message task would.
struct Posted {
  MHandle widget;
  MDWord id;
  QVUI_MsgParam p1, p2;
};
std::deque<Posted> s_posted;
MRESULT Post(MHandle widget, MDWord id, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  s_posted.push_back({widget, id, p1, p2});
  return 0;
}

class AgentOnMesa : public ::testing::Test {
 protected:
  void SetUp() override {
    QvTestSetClock(Clock, nullptr);
    s_now = 10000;
    saved_ = g_UIWidgetCalls;
    g_UIWidgetCalls.PostMessage = Post;
    win_ = QVGLW_CreateHostWindow(kW, kH, QVCOLOR_ARGB8888);
    ASSERT_NE(win_, nullptr);
    // Quads 10 (low) and 11 (high), white, and track 1 on list 1.
    static MAnimCamera cam = {};
    cam.lCameraID = 1;
    cam.fFieldOfView = 2.0f * atanf(0.75f);
    cam.fFar = 5000;
    cam.fNear = 1;
    cam.transform = S3DMOTIONDATA{1, 1000, 1, 90, 0, 0, 0, 0, 1000};
    meshes_.push_back(qvgltest::Mesh::Rect(kX0, kLowY0, kX1, kLowY1));
    meshes_.push_back(qvgltest::Mesh::Rect(kX0, kHighY0, kX1, kHighY1));
    std::vector<MAnimMesh> recs;
    std::vector<MAnimObject> objs;
    for (size_t i = 0; i < meshes_.size(); i++) {
      meshes_[i].Finish();
      meshes_[i].mesh.indices.lComponentCount = 1;
      meshes_[i].mesh.indices.lStride = 2;
      recs.push_back(meshes_[i].mesh);
      MAnimObject o = {};
      o.lObjectID = 10 + (MInt32)i;
      o.lMeshIndex = (MInt32)i;
      o.transform = S3DMOTIONDATA{1, 1, 1, 0, 0, 0, 0, 0, 0};
      o.lDesignWidth = kW;
      o.lDesignHeight = kH;
      objs.push_back(o);
    }
    MAnimMaterial mat = {};
    mat.lMaterialID = 1;
    mat.fOpacity = 1.0f;
    mat.afDiffuse[0] = mat.afDiffuse[1] = mat.afDiffuse[2] = 1.0f;
    static MInt32 frames[2] = {0, 48};
    static MFloat values[18] = {1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, kShift, 0, 0};
    static AnimGenMatrixList list = {};
    list.lListNo = 1;
    list.lKind = 0;
    list.lKeyCount = 2;
    list.plKeyFrames = frames;
    list.pfKeyValues = values;
    list.lFloatsPerKey = 9;
    static AnimGen3DAnimation track = {};
    track.lID = 1;
    track.lListCount = 1;
    track.pLists = &list;
    track.lStartFrame = 0;
    track.lEndFrame = 48;
    track.lFramesPerSecond = 24;  // 2000 ms
    MAnim3DModel model = {};
    model.lHead = 1500;
    model.lCameraCount = 1;
    model.pCameras = &cam;
    model.lMeshCount = (MInt32)recs.size();
    model.pMeshes = recs.data();
    model.lMaterialCount = 1;
    model.pMaterials = &mat;
    model.lObjectCount = (MInt32)objs.size();
    model.pObjects = objs.data();
    model.lTrackCount = 1;
    model.pTracks = &track;
    pkg_ = qvtest::WritePackage(&model, 1);
    ASSERT_FALSE(pkg_.empty());

    app_ = s_.app();
    MVoid *obj = nullptr;
    // The real engine (the instance's class ID names the recording one).
    ASSERT_EQ(QVAE_CreateComponent(s_.inst.cm, &obj), 0u);
    engine_ = obj;
    vt_ = *(const QVAE_Interface **)engine_;
    QVAE_INIT_PARAM p = {};
    p.hNativeWindow = win_;
    p.viewport[2] = kW;
    p.viewport[3] = kH;
    p.fXRatio = p.fYRatio = 1.0f;
    p.pixelFormat = 1;
    p.lEGLEnable = 1;
    ASSERT_EQ(vt_->Init(engine_, &p), 0u);
    const MRESULT gl = QVGL_QVAE_RegisterES(engine_);
    ASSERT_TRUE(gl == 0 || gl == QVGL_WARN_CONFIG_DIFFERS) << std::hex << gl;
    MInt32 pacing[2] = {0, 0};
    vt_->SetProp(engine_, QVAE_PROP_FRAME_PACING, pacing, sizeof(pacing));
    stream_ = MStreamOpenFromMemoryBlock(pkg_.data(), (MInt32)pkg_.size());
    MInt32 res = 0;
    ASSERT_EQ(vt_->AttachRes(engine_, stream_, &res), 0u);
    ASSERT_EQ(vt_->SetCallback(engine_, 0, QVAE_CALLBACK_NOTIFY, (QVAE_CallbackProc)UINTMG_CbNotify,
                               s_.notify),
              0u);
    UIAPP_TestDisplay d = {};
    d.engine = engine_;
    d.nativeWindow = win_;
    d.displayType = 2;
    d.notifyMgr = s_.notify;
    ASSERT_EQ(UIAPP_TestSetDisplay(app_, &d), 0u);
    UIAPP_SetRatio(app_, 1.0f, 1.0f);
    ready_ = true;
  }
  void TearDown() override {
    for (UIWidget *w : widgets_) s_.DestroyAgent(w);
    if (engine_) vt_->Destroy(engine_);
    UIAPP_TestSetDisplay(app_, nullptr);
    if (stream_) MStreamClose(stream_);
    if (win_) QVGLW_DestroyHostWindow(win_);
    g_UIWidgetCalls = saved_;
    s_posted.clear();
    QvTestSetClock(nullptr, nullptr);
  }
  // A widget whose element (model object `obj`) is bound to track 1 by its description.
  UIWidget *Animated(MDWord id, MDWord obj, MInt32 repeat = 0) {
    UIWidget *w = s_.Widget(id, nullptr, 0, /*bin=*/1, /*scene=*/1);
    s_.Element(w, {0x100 + id, obj});
    binds_.push_back({1, nullptr, obj, UIAA_BIND_OBJECT, 0});
    UIAnimInfo info = animtest::Track(1, 1, repeat);
    info.dwBindCount = 1;
    info.pBinds = &binds_.back();
    EXPECT_EQ(s_.MakeAgent(w, {info}), 0u);
    EXPECT_EQ(UIAA_InitObjInAnimation(Scene::Agent(w)), 0u);
    widgets_.push_back(w);
    return w;
  }
  // One frame at the given clock: the compound task when there is one, the engine's step and
  // draw, then the messages the frame posted.
  void Frame(MDWord now) {
    s_now = now;
    if (com_) DMCAM_TaskRun(com_);
    MInt32 one = 1;
    ASSERT_EQ(vt_->SetProp(engine_, QVAE_PROP_REFRESH, &one, 4), 0u);
    ASSERT_EQ(vt_->DoStep(engine_), 0u);
    while (!s_posted.empty()) {
      const Posted m = s_posted.front();
      s_posted.pop_front();
      // The widget's answer to "reached its end".
      if (m.id == UINTMG_MSG_ANIM_STATE && m.p1 == 0x10001)
        UIAA_HandleAnimEnd(Scene::Agent((UIWidget *)m.widget), (MDWord)m.p2);
    }
  }
  // The first lit column of a window row (-1 for none).
  static MInt32 LeftEdge(MInt32 row) {
    for (MInt32 x = 0; x < kW; x++)
      if (qvgltest::ReadPixel(x, row).r > 128) return x;
    return -1;
  }
  ::testing::AssertionResult At(MInt32 row, MInt32 t) {
    const MInt32 got = LeftEdge(row);
    const MFloat want = LeftAt(t);
    if (fabsf((MFloat)got - want) <= 1.0f) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "edge " << got << ", the pose of " << t << " ms has " << want;
  }

  using Scene = animtest::Scene;
  Scene s_{1.0f, false};
  MHandle app_ = nullptr, engine_ = nullptr;
  const QVAE_Interface *vt_ = nullptr;
  QVGL_HostWindow *win_ = nullptr;
  MStream stream_ = nullptr;
  std::vector<MByte> pkg_;
  std::deque<qvgltest::Mesh> meshes_;
  std::deque<UIAnimBindInfo> binds_;
  std::vector<UIWidget *> widgets_;
  DMCompoundAnimMgr *com_ = nullptr;
  UIWidgetCalls saved_ = {};
  bool ready_ = false;
};

TEST_F(AgentOnMesa, PlayPauseAndSeekThroughTheAgent) {
  ASSERT_TRUE(ready_);
  UIWidget *w = Animated(1, 10);
  UIAnimAgent *a = Scene::Agent(w);
  const MInt32 row = Row((kLowY0 + kLowY1) / 2);
  Frame(10000);
  EXPECT_TRUE(At(row, 0));
  ASSERT_EQ(UIAA_DoAnimation(a, 1, UIAA_OP_PLAY, nullptr), 0u);
  Frame(10000);
  EXPECT_TRUE(At(row, 0));
  Frame(10500);
  EXPECT_TRUE(At(row, 500));
  ASSERT_EQ(UIAA_DoAnimation(a, 1, UIAA_OP_PAUSE, nullptr), 0u);
  Frame(11200);
  EXPECT_TRUE(At(row, 500));
  ASSERT_EQ(UIAA_SeekAnimation(a, 1, 1500), 0u);
  Frame(11300);
  EXPECT_TRUE(At(row, 1500));
  ASSERT_EQ(UIAA_DoAnimation(a, 1, UIAA_OP_RESUME, nullptr), 0u);
  Frame(11500);
  EXPECT_TRUE(At(row, 1700));
  MDWord status = 0;
  ASSERT_EQ(UIAA_GetAnimationStatus(a, 1, &status), 0u);
  EXPECT_EQ(status, UIAA_STATUS_PLAYING);
}

TEST_F(AgentOnMesa, ABindingValueShowsItsPose) {
  ASSERT_TRUE(ready_);
  UIWidget *w = Animated(1, 10);
  const MInt32 row = Row((kLowY0 + kLowY1) / 2);
  const UIAnimBindParam bp = {w, 1, 0, 1000, 4, 0};
  UIAnimBind *b = nullptr;
  ASSERT_EQ(UIAB_Create(&bp, &b), 0u);
  struct Case {
    MInt32 value, pose;
  };
  for (const Case &c : {Case{250, 500}, Case{1250, 500}, Case{-250, 1500}, Case{0, 0}}) {
    ASSERT_EQ(UIAB_SetValue(b, c.value), 0u);
    ASSERT_EQ(UIAB_DoStep(b), 0u);
    Frame(s_now + 40);
    EXPECT_TRUE(At(row, c.pose)) << c.value;
  }
  UIAB_Destroy(b);
}

TEST_F(AgentOnMesa, ACompoundStartsTheSecondWidgetAtItsOffset) {
  ASSERT_TRUE(ready_);
  UIWidget *w1 = Animated(1, 10), *w2 = Animated(2, 11);
  com_ = (DMCompoundAnimMgr *)UIAPP_GetComAnimMgr(app_);
  const DMCAM_ComAnimStep steps[2] = {{w1, 1, 0}, {w2, 1, 600}};
  const DMCAM_ComAnimParam p = {w1, 5, 0, 3000, 2, steps};
  DMCAM_ComAnim *c = nullptr;
  ASSERT_EQ(DMCAM_CreateComAnim(com_, &p, &c), 0u);
  ASSERT_EQ(DMCAM_ComAnimOperate(com_, c, DMCAM_OP_PLAY, nullptr), 0u);
  const MInt32 low = Row((kLowY0 + kLowY1) / 2), high = Row((kHighY0 + kHighY1) / 2);
  struct Check {
    MInt32 at, first, second;
  };
  const Check checks[] = {{0, 0, 0},     {300, 300, 0},     {500, 500, 0},
                          {600, 600, 0}, {1000, 1000, 400}, {1800, 1800, 1200}};
  for (MDWord t = 0, k = 0; t <= 1800; t += 100) {
    Frame(20000 + t);
    if ((MInt32)t != checks[k].at) continue;
    EXPECT_TRUE(At(low, checks[k].first)) << t;
    EXPECT_TRUE(At(high, checks[k].second)) << t;
    k++;
  }
  DMCAM_RemoveWidget(com_, w1);
  DMCAM_RemoveWidget(com_, w2);
}

TEST_F(AgentOnMesa, ARepeatingAnimationRestartsAtItsEnd) {
  ASSERT_TRUE(ready_);
  UIWidget *once = Animated(1, 10), *again = Animated(2, 11, /*repeat=*/1);
  const MInt32 low = Row((kLowY0 + kLowY1) / 2), high = Row((kHighY0 + kHighY1) / 2);
  ASSERT_EQ(UIAA_DoAnimation(Scene::Agent(once), 1, UIAA_OP_PLAY, nullptr), 0u);
  ASSERT_EQ(UIAA_DoAnimation(Scene::Agent(again), 1, UIAA_OP_PLAY, nullptr), 0u);
  for (MDWord t = 0; t <= 2000; t += 100) Frame(30000 + t);
  EXPECT_TRUE(At(low, 2000));
  // The end restarted the repeating one: its next run begins on the next frame.
  Frame(32100);
  Frame(32400);
  EXPECT_TRUE(At(low, 2000));
  EXPECT_TRUE(At(high, 300));
}

#else

TEST(AgentOnMesa, NeedsTheHostGLDriver) {
  GTEST_SKIP() << "no GL driver under qemu";
}

#endif

}  // namespace
