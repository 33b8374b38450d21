// The widget operations that forward to the animation agent: each reaches the engine through the
// widget's agent with the element's object or the widget's animation; null widgets and the null
// pointers each operation names give 2.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/core/dmshadingmgr.h"
#include "ui/core/uiwidget_testutil.h"

namespace {

using wtest::Elem;
using wtest::NodeDesc;
using wtest::World;

// A panel P with two sub-widgets: A has element 3 and animation 7, B has element 1 and animation
// 8. The IDs differ between the widgets, so a call that went through the wrong widget's agent
// would name another handle or find nothing.
struct Agents {
  World w;
  MHandle a = nullptr, b = nullptr;
  QVAE_Object object = nullptr;  // the engine object of A's element 3
  Agents() {
    // The rectangle is put in the engine before Build, which creates the elements' objects.
    w.engine->modelRects[1] = {0, 0, 40, 40};
    NodeDesc p;
    p.name = "P";
    p.panel = true;
    NodeDesc sa;
    sa.name = "A";
    sa.elements = {Elem(3, 1, 1, true)};
    sa.anims = {7};
    NodeDesc sb;
    sb.name = "B";
    sb.elements = {Elem(1, 2, 1, true)};
    sb.anims = {8};
    p.children = {sa, sb};
    w.Build(p);
    a = w.W("A");
    b = w.W("B");
    // Looked up through the widget and element calls, not through UIWT_GetObjectHandle, so the
    // tests can compare that function with an independent answer.
    object = UIET_GetQVAEObject(UIWT_GetElementByID(a, 3));
  }
  // The engine handle of one of a widget's animations.
  MHandle Anim(MHandle widget, MDWord id) {
    // Goes to the agent directly, giving the handle that the recorded engine calls are expected to
    // carry.
    return (MHandle)UIAA_GetAnimHandle(UIWT_GetAnimAgent(widget), id);
  }
};

// Each table row runs one forwarding call and then inspects the newest entry the engine recorded
// in the expected slot. The rows share one stage and run in order.
TEST(WidgetAgentTest, EachOperationReachesTheEngineThroughTheAgent) {
  Agents t;
  ASSERT_NE(t.object, nullptr);
  EXPECT_EQ(UIWT_GetObjectHandle(t.a, 3), t.object);
  EXPECT_EQ(UIWT_GetObjectHandle(t.a, 9), nullptr);
  QVUW_OBJMatrix m = {};
  MByte camera[64] = {};
  // Starts at a value other than the expected 0, so the check after the loop shows that the call
  // wrote it.
  MDWord status = 99;
  // Animation 7 on A's element 3 at time 250; both the direct call and the 0x1050 message use this
  // request.
  UIAA_AnimMatrixRequest pose = {7, t.a, 3, 250};
  MFloat matrix[16] = {};
  UIAA_RenderBufferRequest shot = {t.a, {0, 0, 40, 40}, {0, 0, 0, 255}};
  MByte pixels[40 * 40 * 4] = {};
  MBITMAP bmp = {};
  bmp.width = bmp.height = 40;
  // 40 pixels of 4 bytes make a row of 160 bytes, and 40 rows fill the 6400 bytes of pixels.
  bmp.pitch[0] = 160;
  bmp.plane[0] = pixels;
  const MInt32 program = 5;
  // The engine call each makes: its slot, the property, and the handle it names.
  struct {
    const char *what;
    std::function<MRESULT()> run;
    int slot;
    MDWord prop;
    // Null means that the row checks no handle, as for the bitmap rendering.
    MHandle handle;
  } cases[] = {
      {"offset of the element's matrix", [&] { return UIWT_OffsetElemMatrix(t.a, 3, &m); }, 23,
       0x102E, t.object},
      {"use type", [&] { return UIWT_SetElemntUseType(t.a, 3, 1); }, 23, 0x103D, t.object},
      {"camera", [&] { return UIWT_GetObjCamera(t.a, 3, camera); }, 24, 0x2004, t.object},
      {"shader program", [&] { return UIWT_SetAttachGLSL(t.a, 3, &program); }, 23,
       DMSHADING_PROP_PROGRAM, t.object},
      {"animation state", [&] { return UIWT_GetAnimationStatus(t.a, 7, &status); }, 26, 0x1004,
       t.Anim(t.a, 7)},
      {"animation pose", [&] { return UIWT_GetAnimationMatrix(t.a, &pose, matrix); }, 41, 0,
       t.Anim(t.a, 7)},
      {"pose by message",
       [&] { return UIWT_SendMessage(t.a, 0x1050, (QVUI_MsgParam)&pose, (QVUI_MsgParam)matrix); },
       41, 0, t.Anim(t.a, 7)},
      {"render to a bitmap", [&] { return UIWT_RenderToBuffer(t.a, &shot, &bmp); }, 62, 0, nullptr},
  };
  for (const auto &c : cases) {
    // Slots are shared between rows (three use 23, two use 41) and building the stage may have
    // used them too, so only the growth in the count says anything about this row.
    const size_t before = t.w.engine->Calls(c.slot).size();
    EXPECT_EQ(c.run(), 0u) << c.what;
    const std::vector<qvtest::EngineCall> calls = t.w.engine->Calls(c.slot);
    // Exactly one more call is required. The assertion also stops the test before back() is used
    // on an empty list.
    ASSERT_EQ(calls.size(), before + 1) << c.what;
    EXPECT_EQ(calls.back().prop, c.prop) << c.what;
    if (c.handle) {
      ASSERT_FALSE(calls.back().handles.empty()) << c.what;
      EXPECT_EQ(calls.back().handles[0], c.handle) << c.what;
    }
  }
  EXPECT_EQ(status, 0u);
  // The camera offset is the agent's to refuse.
  EXPECT_EQ(UIWT_OffsetCamera(t.a, 3, camera), 3u);
}

// Binds A's element once to B's animation and once to A's own, then undoes both, checking each
// time which animation handle the engine was given.
TEST(WidgetAgentTest, BindingsGoThroughTheNamedWidgetsAgent) {
  Agents t;
  // A's element on B's animation 8, through B's agent; then on A's own animation 7.
  UIWT_AnimBindParam on8 = {t.b, 8, 0, 0, 1, nullptr, nullptr, 0};
  // The widget argument supplies the element (A's 3), and the record supplies the animation (B's
  // 8).
  UIAA_BindItem *item = UIWT_BindAnimation(t.a, 3, &on8);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->pAgent, UIWT_GetAnimAgent(t.b));
  EXPECT_EQ(item->hObject, t.object);
  qvtest::EngineCall bind = t.w.engine->Calls(13).back();
  // The bind call names the animation first and the object second.
  EXPECT_EQ(bind.handles[0], t.Anim(t.b, 8));
  EXPECT_EQ(bind.handles[1], t.object);
  // A null widget in the record selects A's own agent, where animation 7 lives.
  UIWT_AnimBindParam on7 = {nullptr, 7, 0, 0, 1, nullptr, nullptr, 0};
  UIAA_BindItem *own = UIWT_BindAnimation(t.a, 3, &on7);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->pAgent, UIWT_GetAnimAgent(t.a));
  EXPECT_EQ(UIWT_BindAnimation(t.a, 9, &on7), nullptr);  // no such element
  // Unbinding a binding goes to the agent recorded in it, whichever widget is named.
  EXPECT_EQ(UIWT_UnbindAnimation(t.a, item), 0u);
  // Although A was passed, the unbind call names B's animation, which shows that the binding's own
  // agent was used.
  EXPECT_EQ(t.w.engine->Calls(14).back().handles[0], t.Anim(t.b, 8));
  // The group comes from the binding itself, so the ID, element, track and group together describe
  // the one made above.
  EXPECT_EQ(UIWT_UnbindAnimationByID(t.a, 7, 3, 0, own->dwGroup), 0u);
  EXPECT_EQ(t.w.engine->Calls(14).back().handles[0], t.Anim(t.a, 7));
  // One engine call for each of the two unbinds and no others.
  EXPECT_EQ(t.w.engine->Calls(14).size(), 2u);
}

// Every row is run with a null widget; rows whose label is indented pass a null pointer as well,
// and are run again with a real widget to show that the pointer alone is refused.
TEST(WidgetAgentTest, NullWidgetsAndNamedNullPointers) {
  Agents t;
  UIAA_RenderBufferRequest shot = {t.a, {0, 0, 4, 4}, {0, 0, 0, 0}};
  UIAA_RenderTextureRequest tex = {};
  UIAA_AnimMatrixRequest pose = {7, t.a, 3, 0};
  MBITMAP bmp = {};
  QVAE_TextureKey key = 0;
  // The matrix, status and camera can stay uninitialised, as the calls are expected to be refused
  // before anything reads them.
  MFloat matrix[16];
  MDWord status;
  MByte camera[64];
  QVUW_OBJMatrix m = {};
  // Its pAgent is null, so the null-widget row also relies on the check coming before the binding
  // is used.
  UIAA_BindItem item = {};
  struct {
    const char *what;
    std::function<MRESULT(MHandle)> run;
  } cases[] = {
      {"render to a bitmap", [&](MHandle w) { return UIWT_RenderToBuffer(w, &shot, &bmp); }},
      {"  without request", [&](MHandle w) { return UIWT_RenderToBuffer(w, nullptr, &bmp); }},
      {"  without bitmap", [&](MHandle w) { return UIWT_RenderToBuffer(w, &shot, nullptr); }},
      {"render to a texture", [&](MHandle w) { return UIWT_RenderToTexture(w, &tex, &key); }},
      {"  without request", [&](MHandle w) { return UIWT_RenderToTexture(w, nullptr, &key); }},
      {"  without key", [&](MHandle w) { return UIWT_RenderToTexture(w, &tex, nullptr); }},
      {"shader variable", [&](MHandle w) { return UIWT_SendGLSLVariable(w, 3, 0, "u", camera); }},
      {"shader program", [&](MHandle w) { return UIWT_SetAttachGLSL(w, 3, nullptr); }},
      {"pose", [&](MHandle w) { return UIWT_GetAnimationMatrix(w, &pose, matrix); }},
      {"  without request", [&](MHandle w) { return UIWT_GetAnimationMatrix(w, nullptr, matrix); }},
      {"  without matrix", [&](MHandle w) { return UIWT_GetAnimationMatrix(w, &pose, nullptr); }},
      {"state", [&](MHandle w) { return UIWT_GetAnimationStatus(w, 7, &status); }},
      {"  without out", [&](MHandle w) { return UIWT_GetAnimationStatus(w, 7, nullptr); }},
      {"use type", [&](MHandle w) { return UIWT_SetElemntUseType(w, 3, 1); }},
      {"camera", [&](MHandle w) { return UIWT_GetObjCamera(w, 3, camera); }},
      {"  without out", [&](MHandle w) { return UIWT_GetObjCamera(w, 3, nullptr); }},
      {"camera offset", [&](MHandle w) { return UIWT_OffsetCamera(w, 3, camera); }},
      {"  without offset", [&](MHandle w) { return UIWT_OffsetCamera(w, 3, nullptr); }},
      {"matrix offset", [&](MHandle w) { return UIWT_OffsetElemMatrix(w, 3, &m); }},
      {"  without offset", [&](MHandle w) { return UIWT_OffsetElemMatrix(w, 3, nullptr); }},
      {"unbind by ID", [&](MHandle w) { return UIWT_UnbindAnimationByID(w, 7, 3, 0, 1); }},
      {"unbind", [&](MHandle w) { return UIWT_UnbindAnimation(w, &item); }},
      {"  without binding", [&](MHandle w) { return UIWT_UnbindAnimation(w, nullptr); }},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.run(nullptr), 2u) << c.what;
    // The leading space is the flag for a row with a null pointer. The shader program row passes a
    // null program without the indent, since UIWT_SetAttachGLSL tests only the widget and would
    // forward the call for A.
    if (c.what[0] == ' ') {
      EXPECT_EQ(c.run(t.a), 2u) << c.what;
    }
  }
  UIWT_AnimBindParam p = {nullptr, 7, 0, 0, 1, nullptr, nullptr, 0};
  // Functions that return a pointer report the same bad arguments with null in place of 2.
  EXPECT_EQ(UIWT_BindAnimation(nullptr, 3, &p), nullptr);
  EXPECT_EQ(UIWT_BindAnimation(t.a, 3, nullptr), nullptr);
  EXPECT_EQ(UIWT_GetObjectHandle(nullptr, 3), nullptr);
  // The message form of the pose request refuses a missing request with the same code.
  EXPECT_EQ(UIWT_SendMessage(t.a, 0x1050, 0, (QVUI_MsgParam)matrix), 2u);
}

}  // namespace
