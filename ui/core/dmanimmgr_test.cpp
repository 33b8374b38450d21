// The animation manager over the recording engine, and the application's animation
// pass-throughs: records, the engine requests, the key words copied back, the template check,
// binding by element, and the codes without engine, manager or memory.
#include "ui/core/dmanimmgr.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/qvae_anim.h"
#include "platform/qv_testhooks.h"
#include "qvui/qverror.h"
#include "recording_engine.h"
#include "ui/core/dmcomanimmgr.h"
#include "ui/core/uianimagent_testutil.h"

namespace {

using animtest::Scene;
using qvtest::Words;

// Checks the animation manager through its own functions and through the application's
// pass-throughs, against an engine double that records calls by slot number and can be given the
// result to answer with. Every test builds a fresh scene with a widget, its element 0x11 and its
// agent, then compares return codes, recorded calls or the manager's two record lists. The manager
// is the application's own, so direct calls and pass-throughs reach the same lists. The engine
// calls of the setup are cleared, so call index 0 in a test is the test's own.
struct Fixture {
  Scene s;
  UIWidget *w;
  DMAnimMgr *m;
  explicit Fixture(bool engine = true) : s(1.0f, engine) {
    w = s.Widget(1, nullptr, 0, /*bin=*/4, /*scene=*/6);
    s.Element(w, {0x11, 5});
    // ASSERT_ macros return from the function and cannot be used in a constructor, so a failure
    // here is reported and the test runs on.
    EXPECT_EQ(s.MakeAgent(w), 0u);
    m = (DMAnimMgr *)UIAPP_GetAnimMgr(s.app());
    if (s.eng) s.eng->calls.clear();
  }
  const DMAM_AnimRecord *Last(DMLIList *l) { return (const DMAM_AnimRecord *)DMLI_Back(l); }
};

TEST(AnimMgr, AnimationsByIDAndUserAnimationsAreRecorded) {
  Fixture f;
  QVAE_Animation a = nullptr;
  ASSERT_EQ(DMAM_CreateAnimationByID(f.m, f.w, 12, &a), 0u);
  // 4 and 6 are the bin and scene the widget was made with, so the request is built from the
  // widget and only 12 comes from the caller.
  EXPECT_EQ(f.s.eng->Calls(11)[0].value, Words({4, 6, 12}));
  const DMAM_AnimRecord *r = f.Last(f.m->userAnims);
  EXPECT_EQ(r->handle, (MHandle)a);
  EXPECT_EQ(r->kind, DMAM_KIND_BY_ID);
  EXPECT_EQ(r->lWord1, -1);
  EXPECT_EQ(r->lWord2, -1);

  // User animations: the class by the type byte; the list numbers come back in the keys, also
  // when the engine answers with keys of its own.
  for (MUInt8 type : {0, 1}) {
    SCOPED_TRACE((int)type);
    // With type 1 the engine hands back keys of its own, numbered 100 and 101 instead of 1 and 2.
    // These numbers reach the caller's array only if they are copied back.
    f.s.eng->replaceUserParts = type == 1;
    QVAE_UserAnimPart keys[2] = {};
    DMAM_UserAnimDesc d = {type, 300, 2, keys};
    QVAE_Animation u = nullptr;
    ASSERT_EQ(DMAM_CreateUserAnimation(f.m, &d, &u), 0u);
    const qvtest::EngineCall c = f.s.eng->Calls(53).back();
    EXPECT_EQ(c.value,
              Words({(MInt32)(type ? DMAM_CLASS_USER_CAMERA : DMAM_CLASS_USER_OBJECT), 300, 2}));
    EXPECT_EQ(animtest::First(c), (MHandle)keys);
    EXPECT_EQ(keys[0].lListNo, type ? 100 : 1);
    EXPECT_EQ(keys[1].lListNo, type ? 101 : 2);
    r = f.Last(f.m->userAnims);
    EXPECT_EQ(r->handle, (MHandle)u);
    EXPECT_EQ(r->kind, type);
    EXPECT_EQ(r->lWord1, 300);
    EXPECT_EQ(r->lWord2, 2);
  }
  EXPECT_EQ(DMLI_Size(f.m->userAnims), 3u);

  // Deleting: the record goes only when the engine agrees.
  f.s.eng->slotResults[12] = 7;
  EXPECT_EQ(DMAM_DeleteUserAnimation(f.m, a, 0), 7u);
  EXPECT_EQ(DMLI_Size(f.m->userAnims), 3u);
  f.s.eng->slotResults[12] = 0;
  EXPECT_EQ(DMAM_DeleteUserAnimation(f.m, a, 0), 0u);
  EXPECT_EQ(DMLI_Size(f.m->userAnims), 2u);

  // Operating, binding and unbinding the element's object.
  const QVAE_Animation u = (QVAE_Animation)f.Last(f.m->userAnims)->handle;
  // The caller names only widget and element; this handle is what the manager must find for them
  // and pass to the engine.
  const QVAE_Object obj = UIAA_GetObjHandle(Scene::Agent(f.w), 0x11);
  f.s.eng->calls.clear();
  EXPECT_EQ(DMAM_BindUserAnimation(f.m, u, 1, 20, f.w, 0x11), 0u);
  EXPECT_EQ(DMAM_UserAnimOperate(f.m, u, 0x207, nullptr), 2u);  // a seek needs its position
  EXPECT_EQ(DMAM_UnbindUserAnimation(f.m, u, 1, f.w, 0x11), 0u);
  const std::vector<qvtest::EngineCall> b = f.s.eng->Calls(13);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].handles[1], (MHandle)obj);
  // Track 1 and time offset 20 are the caller's; the bind itself adds -1 and 0.
  EXPECT_EQ(b[0].value, Words({1, 20, -1, 0}));
  // 0x207 & 0xFF is 7, so the bits above the low byte do not reach the engine. The call is
  // recorded although it was answered with 2.
  EXPECT_EQ(f.s.eng->Calls(15)[0].value, Words({7}));
  EXPECT_EQ(f.s.eng->Calls(14)[0].handles[1], (MHandle)obj);
}

TEST(AnimMgr, TransitionTemplates) {
  Fixture f;
  QVAE_TemplateKey keys[2] = {};
  DMAM_TemplateDesc d = {1, 40, 2, keys};
  QVAE_TransitionTemplate t = nullptr;
  ASSERT_EQ(DMAM_CreateTransitionTemplate(f.m, &d, &t), 0u);
  EXPECT_EQ(f.s.eng->Calls(51)[0].value, Words({1, 40, 2}));
  const DMAM_AnimRecord *r = f.Last(f.m->templates);
  EXPECT_EQ(r->handle, (MHandle)t);
  EXPECT_EQ(r->kind, 1);
  EXPECT_EQ(r->lWord1, 40);
  EXPECT_EQ(r->lWord2, 2);
  // Without keys the engine is not asked.
  f.s.eng->calls.clear();
  DMAM_TemplateDesc none = {0, 40, 2, nullptr};
  EXPECT_EQ(DMAM_CreateTransitionTemplate(f.m, &none, &t), 2u);
  EXPECT_TRUE(f.s.eng->calls.empty());
  f.s.eng->slotResults[51] = 3;
  EXPECT_EQ(DMAM_CreateTransitionTemplate(f.m, &d, &t), 3u);
  f.s.eng->slotResults[51] = 0;
  EXPECT_EQ(DMLI_Size(f.m->templates), 1u);
  // The handle is read from the record, not from t, which was also the out argument of the failed
  // calls. The record is gone once this returns, so r must not be used afterwards.
  EXPECT_EQ(DMAM_DeleteTransitionTemplate(f.m, (QVAE_TransitionTemplate)r->handle, 0), 0u);
  EXPECT_EQ(DMLI_Size(f.m->templates), 0u);
}

TEST(AnimMgr, CodesWithoutAgentEngineOrMemory) {
  Fixture f;
  QVAE_Animation a;
  QVAE_TransitionTemplate t;
  QVAE_TemplateKey keys[1] = {};
  QVAE_UserAnimPart parts[1] = {};
  DMAM_TemplateDesc td = {0, 40, 1, keys};
  DMAM_UserAnimDesc ud = {0, 30, 1, parts};
  UIWidget *bare = f.s.Widget(2);
  struct Code {
    const char *what;
    MRESULT got, want;
  };
  // The calls run while the array is filled, in the order written; the loop then reports each
  // wrong code by name.
  const Code codes[] = {
      {"by ID null manager", DMAM_CreateAnimationByID(nullptr, f.w, 1, &a), 2},
      {"by ID null out", DMAM_CreateAnimationByID(f.m, f.w, 1, nullptr), 2},
      {"by ID without agent", DMAM_CreateAnimationByID(f.m, bare, 1, &a), 5},
      {"user null keys",
       [&] {
         DMAM_UserAnimDesc d = {0, 30, 1, nullptr};
         return DMAM_CreateUserAnimation(f.m, &d, &a);
       }(),
       2},
      {"operate null", DMAM_UserAnimOperate(f.m, nullptr, 1, nullptr), 2},
      {"template null out", DMAM_CreateTransitionTemplate(f.m, &td, nullptr), 2},
      {"destroy null", DMAM_Destroy(nullptr), 2},
  };
  for (const Code &c : codes) EXPECT_EQ(c.got, c.want) << c.what;
  // A record that cannot be made gives 4, although the engine made the animation.
  f.s.HeapOnly(true);
  QvTestFailAllocation(1);
  EXPECT_EQ(DMAM_CreateAnimationByID(f.m, f.w, 1, &a), 4u);
  // Armed again before each call, so that each one meets a failed allocation of its own.
  QvTestFailAllocation(1);
  EXPECT_EQ(DMAM_CreateUserAnimation(f.m, &ud, &a), 4u);
  QvTestFailAllocation(1);
  EXPECT_EQ(DMAM_CreateTransitionTemplate(f.m, &td, &t), 4u);
  QvTestFailAllocation(0);
  f.s.HeapOnly(false);
  EXPECT_EQ(DMLI_Size(f.m->userAnims) + DMLI_Size(f.m->templates), 0u);
  // Creating the manager: every allocation failed in turn.
  f.s.HeapOnly(true);
  const DMAM_CreateParam p = {f.s.app()};
  // n moves the failure one allocation further each round. Once n is past the last allocation that
  // creation makes, creation succeeds and the loop ends; the bound of 6 keeps it finite.
  for (MInt32 n = 1; n < 6; n++) {
    DMAnimMgr *m = nullptr;
    QvTestFailAllocation(n);
    const MRESULT r = DMAM_Create(&p, &m);
    QvTestFailAllocation(0);
    if (r == 0) {
      DMAM_Destroy(m);
      break;
    }
    EXPECT_EQ(r, 4u);
    EXPECT_EQ(m, nullptr);
  }
  f.s.HeapOnly(false);
}

TEST(AnimMgr, WithoutEngine) {
  Fixture f(/*engine=*/false);
  QVAE_Animation a;
  QVAE_TransitionTemplate t;
  QVAE_TemplateKey keys[1] = {};
  QVAE_UserAnimPart parts[1] = {};
  DMAM_TemplateDesc td = {0, 40, 1, keys};
  DMAM_UserAnimDesc ud = {0, 30, 1, parts};
  EXPECT_EQ(DMAM_CreateAnimationByID(f.m, f.w, 1, &a), 2u);
  EXPECT_EQ(DMAM_CreateUserAnimation(f.m, &ud, &a), 2u);
  // The missing engine gives 5 here, but 2 in the other functions.
  EXPECT_EQ(DMAM_CreateTransitionTemplate(f.m, &td, &t), 5u);
  // The addresses of locals serve as non-null handles, so the 2 comes from the missing engine and
  // not from a null argument.
  EXPECT_EQ(DMAM_DeleteUserAnimation(f.m, (QVAE_Animation)&a, 0), 2u);
  EXPECT_EQ(DMAM_DeleteTransitionTemplate(f.m, (QVAE_TransitionTemplate)&t, 0), 2u);
  EXPECT_EQ(DMAM_BindUserAnimation(f.m, (QVAE_Animation)&a, 1, 0, f.w, 0x11), 2u);
  EXPECT_EQ(DMAM_UnbindUserAnimation(f.m, (QVAE_Animation)&a, 1, f.w, 0x11), 2u);
  EXPECT_EQ(DMAM_UserAnimOperate(f.m, (QVAE_Animation)&a, 1, nullptr), 2u);
}

TEST(AnimMgr, ApplicationPassThroughs) {
  Fixture f;
  MHandle app = f.s.app();
  QVAE_Animation a = nullptr;
  ASSERT_EQ(UIAPP_CreateAnimationByID(app, f.w, 3, &a), 0u);
  EXPECT_EQ(UIAPP_UsrAnimOperate(app, a, 1, nullptr), 0u);
  EXPECT_EQ(UIAPP_BindUserAnimation(app, a, 1, 0, f.w, 0x11), 0u);
  EXPECT_EQ(UIAPP_UnbindUserAnimation(app, a, 1, f.w, 0x11), 0u);
  QVAE_UserAnimPart parts[1] = {};
  DMAM_UserAnimDesc ud = {0, 30, 1, parts};
  QVAE_Animation u = nullptr;
  EXPECT_EQ(UIAPP_CreateUserAnimation(app, &ud, &u), 0u);
  EXPECT_EQ(UIAPP_DeleteUserAnimation(app, u, 0), 0u);
  QVAE_TemplateKey keys[1] = {};
  DMAM_TemplateDesc td = {0, 40, 1, keys};
  QVAE_TransitionTemplate t = nullptr;
  EXPECT_EQ(UIAPP_CreateTransitionTemplate(app, &td, &t), 0u);
  EXPECT_EQ(UIAPP_DeleteTransitionTemplate(app, t, 0), 0u);
  // Mode 0 plays once, for 100 ms. Null steps are accepted because the count is 0.
  const DMCAM_ComAnimParam cp = {f.w, 8, 0, 100, 0, nullptr};
  DMCAM_ComAnim *c = nullptr, *h = nullptr;
  EXPECT_EQ(UIAPP_CreateComAnim(app, &cp, &c), 0u);
  EXPECT_EQ(UIAPP_GetComAnimHandle(app, f.w, 8, &h), 0u);
  EXPECT_EQ(h, c);
  EXPECT_EQ(UIAPP_ComAnimOperate(app, c, DMCAM_OP_PLAY, nullptr), 0u);
  // Play is judged by the requested state, which the first call already set to playing, so the
  // second is refused even though no frame has run.
  EXPECT_EQ(UIAPP_ComAnimOperate(app, c, DMCAM_OP_PLAY, nullptr), 5u);  // the manager's answer
  // Null arguments give 2; a missing manager 5.
  EXPECT_EQ(UIAPP_CreateAnimationByID(nullptr, f.w, 3, &a), 2u);
  EXPECT_EQ(UIAPP_CreateComAnim(app, nullptr, &c), 2u);
  EXPECT_EQ(UIAPP_GetComAnimHandle(app, f.w, 8, nullptr), 2u);
  EXPECT_EQ(UIAPP_UsrAnimOperate(app, nullptr, 1, nullptr), 2u);
  MHandle mgr = f.s.inst.A()->comAnimMgr;
  f.s.inst.A()->comAnimMgr = nullptr;
  EXPECT_EQ(UIAPP_GetComAnimHandle(app, f.w, 8, &h), 5u);
  // The compound manager itself answers 2 for a null manager, so this 5 is the pass-through's own
  // check.
  EXPECT_EQ(UIAPP_ComAnimOperate(app, c, DMCAM_OP_RESET, nullptr), 5u);
  f.s.inst.A()->comAnimMgr = mgr;
  MHandle am = f.s.inst.A()->animMgr;
  f.s.inst.A()->animMgr = nullptr;
  EXPECT_EQ(UIAPP_CreateAnimationByID(app, f.w, 3, &a), 5u);
  EXPECT_EQ(UIAPP_CreateTransitionTemplate(app, &td, &t), 5u);
  f.s.inst.A()->animMgr = am;
}

}  // namespace
