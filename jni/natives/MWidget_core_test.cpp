// Widget peers on the real core: a UI library whose top panel holds a button and a panel with a
// widget of the application's own class, and one with a list, loaded for Java peers on a display
// of the host's GL driver. Each child is announced to Java, gets a peer of its tag's class and
// its native widget under the right parent; a list's items are made by their peers and handed to
// the list; destroying the panel or the context tells every peer once and leaves nothing bound.
#include <string.h>

#include <string>
#include <vector>

#include "host/gl/qvgl_window_host.h"
#include "jni/natives/MWidget.h"
#include "jni/natives/comdef.h"
#include "jni/natives/jvm_testutil.h"
#include "jni/qvjni_handle.h"
#include "qvui/qvcolor.h"
#include "qvui/qvui.h"
#include "ui/core/uiwidget.h"
#include "ui_library_dir.h"
#include "xul_writer.h"

namespace {

const QVUI_UID kUID = {{0x5EED0001u, 7, 8, 9}};
constexpr MInt32 kW = 320, kH = 240;

// Panel 1 > {button 2, panel 3 > widget 4 of class qvui.test.CustomPeer}; panel 10 > a list 11
// whose items copy its template 12 (the list has no main element, so no extent: it holds two).
bool WriteLibrary(qvtest::UIFolder &folder) {
  namespace xul = qvtest::xul;
  xul::Library lib;
  lib.resources = {"", "", "", "en"};
  std::array<uint32_t, 14> surface{};
  surface[0] = 0xFFF0005u;  // the OpenGL display surface
  surface[5] = kW;
  surface[6] = kH;
  surface[11] = 1;
  lib.surfaces = {surface};
  xul::Widget panel = xul::MakePanel(1);
  panel.classId = 2;
  panel.width = kW;
  panel.height = kH;
  xul::Widget button = xul::MakeWidget(2, "BUTTON");
  button.classId = 3;
  button.width = 40;
  button.height = 20;
  xul::Widget inner = xul::MakePanel(3);
  inner.classId = 2;
  inner.width = 100;
  inner.height = 100;
  xul::Widget custom = xul::MakeWidget(4, "qvui.test.CustomPeer");
  custom.classId = 3;
  custom.width = 10;
  custom.height = 10;
  inner.children = {custom};
  panel.children = {button, inner};
  xul::Widget listPanel = xul::MakePanel(10);
  listPanel.classId = 2;
  listPanel.width = kW;
  listPanel.height = kH;
  xul::Widget list = xul::MakePanel(11, "LISTVIEW");
  list.classId = 0x7FFFE00Au;
  list.width = 100;
  list.height = 240;
  list.hasLayout = 1;
  list.layout.w = {0, 0, 1, 0, 1, 2, 3, 4, 5, 6, 0, 0};  // linear, vertical
  xul::Cell cell;
  cell.w = {12, 1, 60, 0, 0, 0, 0};  // the template, an item length of 60
  list.layout.cells = {cell};
  xul::Widget item = xul::MakeWidget(12, "LISTITEM");
  item.classId = 3;
  item.width = 100;
  item.height = 60;
  xul::Element look;
  look.objectIndex = 1;
  look.elementId = 1;
  look.width = 100;
  look.height = 60;
  xul::Content colour;
  colour.textureId = 1;
  colour.background = 0x00FF00;
  colour.width = 100;
  colour.height = 60;
  look.contents = {colour};
  item.elements = {look};
  list.children = {item};
  listPanel.children = {list};
  lib.panels = {panel, listPanel};
  return folder.Write(kUID, "xul.xbl", xul::Build(xul::LibraryFile(lib)));
}

class PeersOnCore : public JvmTest {
 protected:
  qvtest::UIFolder folder_;
  QVGL_HostWindow *win_ = nullptr;
  jobject ctx_ = nullptr, log_ = nullptr;
  MHandle app_ = nullptr;
  MInt32 refs_ = 0, handles_ = 0, bound_ = 0;

  void SetUp() override {
    JvmTest::SetUp();
    if (HasFatalFailure()) return;
    refs_ = QVJNI_GlobalRefCount();
    handles_ = QVJNI_HandleLiveCount();
    bound_ = QVJNI_BoundPeerCount();
    ASSERT_TRUE(WriteLibrary(folder_));
    ctx_ = NewJava(env_, "tarnwick/glintkit/MContext");
    ASSERT_EQ(CallInt(env_, ctx_, "_create"), 0);
    app_ = QVJNI_HandleObject<MVoid>(IntField(env_, ctx_, "mHandle"), kQvjniKindInstance);
    ASSERT_NE(app_, nullptr);
    ASSERT_EQ(QVUI_RegisterUIFolder(app_, folder_.Path().c_str()), 0u);
    win_ = QVGLW_CreateHostWindow(kW, kH, QVCOLOR_ARGB8888);
    ASSERT_NE(win_, nullptr);
    const MRECT view = {0, 0, kW, kH};
    ASSERT_EQ(QVUI_InitDisplayParam(app_, &kUID, 2, win_, nullptr, &view), 0u);
    log_ = NewJava(env_, "qvui/test/MessageLog");
  }
  void TearDown() override {
    if (ctx_ != nullptr) CallVoid(env_, ctx_, "_destroy");
    if (win_ != nullptr) QVGLW_DestroyHostWindow(win_);
    EXPECT_EQ(QVJNI_BoundPeerCount(), bound_);
    EXPECT_EQ(QVJNI_GlobalRefCount(), refs_);
    EXPECT_EQ(QVJNI_HandleLiveCount(), handles_);
    JvmTest::TearDown();
  }

  jobject Call(jobject o, const char *name, const char *sig, jint i) {
    jclass c = env_->GetObjectClass(o);
    jobject v = env_->CallObjectMethod(o, env_->GetMethodID(c, name, sig), i);
    Checked(env_);
    return v;
  }
  jint CallI(jobject o, const char *name, jint i) {
    jclass c = env_->GetObjectClass(o);
    jint v = env_->CallIntMethod(o, env_->GetMethodID(c, name, "(I)I"), i);
    Checked(env_);
    return v;
  }
  std::string ClassOf(jobject o) {
    if (o == nullptr) return "<null>";
    jclass c = env_->GetObjectClass(o);
    jclass k = env_->FindClass("java/lang/Class");
    jstring s = static_cast<jstring>(
        env_->CallObjectMethod(c, env_->GetMethodID(k, "getName", "()Ljava/lang/String;")));
    Checked(env_);
    return JavaString(env_, s);
  }
  // The log's entries of one message, by index.
  std::vector<jint> Entries(jint msg) {
    std::vector<jint> v;
    const jint n = CallInt(env_, log_, "count");
    for (jint i = 0; i < n; ++i)
      if (CallI(log_, "msg", i) == msg) v.push_back(i);
    return v;
  }
  jint ParentOf(jint handle) {
    jclass c = env_->FindClass("tarnwick/glintkit/MWidget");
    jint v =
        env_->CallStaticIntMethod(c, env_->GetStaticMethodID(c, "_getParent", "(II)I"), handle, 0);
    Checked(env_);
    return v;
  }
  // A top-panel peer with the log as its listener, and its _createTopWidget result.
  jobject Top(jint *result, jint panelId = 1) {
    jobject top = NewJava(env_, "tarnwick/glintkit/MWidget");
    SetField(env_, top, "mContext", "Ltarnwick/glintkit/MContext;", ctx_);
    jclass wc = env_->FindClass("tarnwick/glintkit/MWidget");
    env_->CallVoidMethod(top,
                         env_->GetMethodID(wc, "setOnMessageListener",
                                           "(Ltarnwick/glintkit/MWidget$OnMessageListener;)V"),
                         log_);
    Checked(env_);
    jobject guid = NewJava(env_, "tarnwick/glintkit/MComDef$GUID");
    const char *fields[] = {"mData1", "mData2", "mData3", "mData4"};
    for (int i = 0; i < 4; ++i)
      SetIntField(env_, guid, fields[i], static_cast<jint>(kUID.dwUID[i]));
    const jint res = env_->CallIntMethod(
        top, env_->GetMethodID(wc, "_createTopWidget", "(ILtarnwick/glintkit/MComDef$GUID;I)I"),
        IntField(env_, ctx_, "mHandle"), guid, panelId);
    Checked(env_);
    *result = res;
    return top;
  }
};

TEST_F(PeersOnCore, ChildrenGetPeersOfTheirClassesAndEachHearsItsDestructionOnce) {
  jint res = -1;
  jobject top = Top(&res);
  ASSERT_EQ(res, 0);
  const jint topHandle = IntField(env_, top, "mHandle");
  MHandle panel = QVJNI_HandleObject<MVoid>(topHandle, kQvjniKindWidget);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(QVUW_GetSubCount(panel), 2);

  // Three announcements, each with the peer made for it; a peer is told of after its own
  // children were made.
  const std::vector<jint> created = Entries(0x1002);
  ASSERT_EQ(created.size(), 3u);
  const struct {
    const char *peerClass;
    std::vector<jint> path;
    int parent;  // index of the parent's entry, -1 the top panel
  } want[] = {
      {"tarnwick.glintkit.widget.MButton", {1, 2}, -1},
      {"qvui.test.CustomPeer", {1, 3, 4}, 2},
      {"tarnwick.glintkit.MWidget", {1, 3}, -1},
  };
  std::vector<jobject> peers;
  for (int i = 0; i < 3; ++i)
    peers.push_back(Call(log_, "p2", "(I)Ljava/lang/Object;", created[i]));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ClassOf(peers[i]), want[i].peerClass);
    const jint handle = IntField(env_, peers[i], "mHandle");
    ASSERT_NE(QVJNI_HandleObject<MVoid>(handle, kQvjniKindWidget), nullptr) << i;
    const jint parent =
        want[i].parent < 0 ? topHandle : IntField(env_, peers[want[i].parent], "mHandle");
    EXPECT_EQ(ParentOf(handle), parent) << i;
    jintArray ids = static_cast<jintArray>(Call(log_, "path", "(I)[I", created[i]));
    ASSERT_NE(ids, nullptr);
    std::vector<jint> got(env_->GetArrayLength(ids));
    env_->GetIntArrayRegion(ids, 0, static_cast<jsize>(got.size()), got.data());
    EXPECT_EQ(got, want[i].path) << i;
  }
  EXPECT_EQ(IntField(env_, top, "mHandle"), topHandle) << "the top panel's handle stays its own";
  EXPECT_EQ(QVJNI_BoundPeerCount(), bound_ + 4);

  // Unloading the panel tells each peer once and unbinds it.
  CallVoid(env_, log_, "clear");
  EXPECT_EQ(QVUW_Destroy(panel), 0u);
  EXPECT_EQ(Entries(0x1001).size(), 4u);
  EXPECT_EQ(IntField(env_, top, "mHandle"), 0);
  for (jobject p : peers) EXPECT_EQ(IntField(env_, p, "mHandle"), 0);
  EXPECT_EQ(QVJNI_BoundPeerCount(), bound_);
  EXPECT_EQ(QVJNI_HandleObject<MVoid>(topHandle, kQvjniKindWidget), nullptr);
}

TEST_F(PeersOnCore, DestroyingTheContextTellsEveryPeer) {
  jint res = -1;
  jobject top = Top(&res);
  ASSERT_EQ(res, 0);
  EXPECT_EQ(QVJNI_BoundPeerCount(), bound_ + 4);
  CallVoid(env_, log_, "clear");
  CallVoid(env_, ctx_, "_destroy");
  EXPECT_EQ(Entries(0x1001).size(), 4u);
  EXPECT_EQ(IntField(env_, top, "mHandle"), 0);
  EXPECT_EQ(QVJNI_BoundPeerCount(), bound_);
}

TEST_F(PeersOnCore, AListsItemsAreMadeByTheirPeersAndHandedToTheList) {
  jint res = -1;
  jobject top = Top(&res, 10);
  ASSERT_EQ(res, 0);
  const std::vector<jint> created = Entries(0x1002);
  ASSERT_EQ(created.size(), 2u);  // the list, then its template
  jobject templ = Call(log_, "p2", "(I)Ljava/lang/Object;", created[0]);
  jobject list = Call(log_, "p2", "(I)Ljava/lang/Object;", created[1]);
  EXPECT_EQ(ClassOf(list), "tarnwick.glintkit.widget.MList");
  EXPECT_EQ(ClassOf(templ), "tarnwick.glintkit.widget.MButton");
  const jint listHandle = IntField(env_, list, "mHandle");
  MHandle native = QVJNI_HandleObject<MVoid>(listHandle, kQvjniKindWidget);
  ASSERT_NE(native, nullptr);
  // The list makes its items when its init message is delivered, on a step.
  for (int i = 0; i < 3; ++i) QVUI_DoStep(app_);
  const std::vector<jint> items = Entries(0xA083);
  ASSERT_FALSE(items.empty());
  for (jint i : items) {
    jobject item = Call(log_, "p2", "(I)Ljava/lang/Object;", i);
    EXPECT_EQ(ClassOf(item), "tarnwick.glintkit.widget.MButton");
    const jint handle = IntField(env_, item, "mHandle");
    EXPECT_NE(QVJNI_HandleObject<MVoid>(handle, kQvjniKindWidget), nullptr);
    EXPECT_EQ(ParentOf(handle), listHandle);
  }
  // The list holds the template and every item it was handed.
  EXPECT_EQ(QVUW_GetSubCount(native), static_cast<MInt32>(items.size()) + 1);
  EXPECT_EQ(IntField(env_, list, "mHandle"), listHandle);
  EXPECT_NE(IntField(env_, top, "mHandle"), 0);
}

// Handles of widgets and elements that have no peer (what a hit test, a parent or an element
// look-up hands Java) end when their objects go: a later native with such a handle reaches
// nothing, and no handle is left.
TEST_F(PeersOnCore, HandlesOfObjectsWithoutPeersEndWithTheirObjects) {
  MHandle panel = nullptr;
  const QVUI_FnMsgProc quiet = [](MHandle, MDWord, QVUI_MsgParam, QVUI_MsgParam) -> MInt32 {
    return 3;
  };
  ASSERT_EQ(QVUW_Create(app_, &kUID, 10, quiet, nullptr, &panel), 0u);
  for (int i = 0; i < 3; ++i) QVUI_DoStep(app_);
  MHandle list = UIWT_GetSubByID(panel, 11);
  MHandle item = UIWT_GetSubByID(list, 12);
  ASSERT_NE(item, nullptr);
  const jint itemHandle = QVJNI_HandleIntern(item, kQvjniKindWidget);  // as a hit test names it
  const jint listHandle = ParentOf(itemHandle);
  EXPECT_EQ(QVJNI_HandleObject<MVoid>(listHandle, kQvjniKindWidget), list);
  jclass ec = env_->FindClass("tarnwick/glintkit/MElement");
  const jint elementHandle = env_->CallStaticIntMethod(
      ec, env_->GetStaticMethodID(ec, "_getElement", "(II)I"), itemHandle, 1);
  Checked(env_);
  ASSERT_NE(elementHandle, 0);
  jobject element = NewJava(env_, "tarnwick/glintkit/MElement");
  SetIntField(env_, element, "mHandle", elementHandle);
  jmethodID resId = env_->GetMethodID(ec, "getResID", "()I");
  auto idOf = [&] {
    const jint id = env_->CallIntMethod(element, resId);
    Checked(env_);
    return id;
  };
  EXPECT_EQ(idOf(), 1);
  EXPECT_EQ(QVJNI_HandleLiveCount(), handles_ + 2 + 3);  // the instance, its manager and these

  EXPECT_EQ(QVUW_Destroy(panel), 0u);
  EXPECT_EQ(QVJNI_HandleLiveCount(), handles_ + 2);
  EXPECT_EQ(ParentOf(itemHandle), 0);
  EXPECT_EQ(ParentOf(listHandle), 0);
  EXPECT_EQ(idOf(), 0);
}

}  // namespace
