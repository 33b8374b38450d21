// The instance's life cycle, the application object's defaults, settings, host callbacks and
// services, and state control over the recording engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/qv_testhooks.h"
#include "platform/ui_alloc.h"
#include "qvui/qverror.h"
#include "ui/core/ui_calls.h"
#include "ui/core/uiapp_testutil.h"
#include "ui/core/uiwidget.h"
#include "ui/core/uipaint.h"

using uiapptest::Host;
using uiapptest::Instance;

namespace {

// Reads the global data directly and not through UIAPP_GetAppFromQVCM, so the tests see what the
// manager really holds. A failed read and an empty entry both give null.
MHandle StoredApp(MHandle cm) {
  MHandle app = nullptr;
  return QVCM_GetGlobalData(cm, QVCM_GLOBAL_APP, &app, QVCM_GLOBAL_PTR_SIZE) == 0 ? app : nullptr;
}

// The priority is written only when the class is found, so a caller can preset a value that shows
// a missing class.
bool Registered(MHandle cm, MDWord cls, MDWord *priority = nullptr) {
  QVCMComponentInfo info;
  if (QVCM_GetComponentInfo(cm, cls, &info) != 0) return false;
  if (priority) *priority = info.dwPriority;
  return true;
}

// Checks a fresh synchronous instance without a display: default settings, the parts made at
// creation, the memory pool, the global data, the registered classes and the version query.
TEST(AppTest, CreateGivesInitsDefaults) {
  Instance in;
  ASSERT_NE(in.app, nullptr);
  const UIAPP_Context *a = in.A();
  EXPECT_EQ(UIAPP_GetLanguage(in.app), 17);
  EXPECT_EQ(UIAPP_GetLogFlag(in.app), -11);
  EXPECT_EQ(UIAPP_GetQuality(in.app), 1);
  EXPECT_EQ(UIAPP_GetEGLFormat(in.app), 1);
  EXPECT_EQ(UIAPP_GetEnableEGL(in.app), 1);
  EXPECT_EQ(UIAPP_GetAAType(in.app), 0);
  EXPECT_EQ(UIAPP_GetVersion(in.app), 0);
  EXPECT_EQ(UIAPP_GetCFType(in.app), 0);
  EXPECT_EQ(UIAPP_IsAsync(in.app), 0);
  // Both start at -1, so the zeros expected below prove that the getter wrote them.
  MFloat x = -1, y = -1;
  EXPECT_EQ(UIAPP_GetRatio(in.app, &x, &y), 0u);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  const MInt32 *list = nullptr;
  EXPECT_EQ(UIAPP_GetOpenGLConfig(in.app, &list), 0);
  EXPECT_EQ(a->runState, UIAPP_STATE_RUNNING);
  EXPECT_NE(UIAPP_GetTaskMgr(in.app), nullptr);
  EXPECT_NE(a->uiFolders, nullptr);
  EXPECT_NE(a->activeTBC, nullptr);
  EXPECT_EQ(UIAPP_GetUserData(in.app), (MHandle)&in.host);
  EXPECT_EQ(UIAPP_GetQVCM(in.app), in.cm);
  EXPECT_EQ(UIAPP_GetUISystem(in.app), nullptr);
  // The object's table pointer leads to a table inside the instance itself, which is why a test
  // can change one instance's functions without touching another's.
  EXPECT_EQ(a->pVTable, &a->vt);
  // The instance's pool: 512 KiB behind the UI allocator.
  ASSERT_NE(UIAPP_GetMemBuffer(in.app), nullptr);
  ASSERT_NE(UIAPP_GetMemPool(in.app), nullptr);
  MByte *small = (MByte *)UTIL_MMemAlloc(in.app, 100);
  MByte *buf = (MByte *)UIAPP_GetMemBuffer(in.app);
  // The block must lie inside the instance's buffer; one taken from the heap would fall outside
  // and show that the pool was passed over.
  EXPECT_TRUE(small > buf && small < buf + UIAPP_POOL_SIZE);
  UTIL_MMemFree(in.app, small);
  // Global data 0xA000 holds the handle; the instance is the one created last.
  EXPECT_EQ(StoredApp(in.cm), in.app);
  EXPECT_EQ(QVUI_GetApp(), in.app);

  // The classes, the engine at priority 0 and the rest at 3; the OpenGL surface keeps its first
  // registration.
  struct {
    MDWord cls, priority;
  } classes[] = {{0x1000, 3},     {0xFF00001, 3}, {0xF0001, 3}, {0xFF10001, 3}, {0xFFF0005, 3},
                 {0x7FFF0002, 3}, {0xFF10003, 3}, {2, 3},       {3, 3}};
  for (const auto &c : classes) {
    // 99 matches none of the expected priorities, so a class that is not found fails the second
    // check too.
    MDWord pr = 99;
    EXPECT_TRUE(Registered(in.cm, c.cls, &pr)) << std::hex << c.cls;
    EXPECT_EQ(pr, c.priority) << std::hex << c.cls;
  }
  // The test registered its recording engine first: the instance's registration was refused.
  MVoid *eng = nullptr;
  ASSERT_EQ(QVCM_CreateComponent(in.cm, QVAE_CLASS_ENGINE, &eng), 0u);
  // The manager keeps the first registration of a class, so creating an engine gives the recording
  // one. The test made this component and must destroy it.
  EXPECT_EQ(eng, qvtest::RecordingEngine::Last());
  ((qvtest::RecordingEngine *)eng)->pVTable->Destroy(eng);
  // No control class stands in for the subsystem whose table is still empty.
  EXPECT_FALSE(Registered(in.cm, 0x7FFFE001));
  EXPECT_FALSE(Registered(in.cm, 0x7FFF0022));

  MDWord major = 0, minor = 0, build = 9;
  char text[16];
  EXPECT_EQ(QVUI_GetVersionInfo(in.app, &major, &minor, &build, text, sizeof(text)), 0u);
  // One sum checks three numbers: 1, 2 and 0 give 120. The build starts at 9, and a sum with 9
  // left in it could not end in 0.
  EXPECT_EQ(major * 100 + minor * 10 + build, 120u);
  EXPECT_STREQ(text, "QVUI 2.0");
  char cut[5];
  // Five bytes hold four characters and the terminator, so the text is cut to "QVUI". The three
  // numbers may be left out with null pointers.
  EXPECT_EQ(QVUI_GetVersionInfo(in.app, nullptr, nullptr, nullptr, cut, sizeof(cut)), 0u);
  EXPECT_STREQ(cut, "QVUI");
  EXPECT_EQ(QVUI_GetVersionInfo(nullptr, &major, &minor, &build, text, 16), 2u);
}

// These eight functions differ in what they return, but the test below compares their addresses
// and not their results.
MRESULT Sem(MHandle *, MInt32, MInt32) {
  return 1;
}
MRESULT Wait(MHandle, MInt32, MInt32 *) {
  return 2;
}
MRESULT H1(MHandle) {
  return 3;
}
MRESULT H2(MHandle) {
  return 4;
}
MRESULT H3(MHandle) {
  return 5;
}
MRESULT H4(MHandle) {
  return 6;
}
MRESULT H5(MHandle) {
  return 7;
}
MRESULT Mutex(MHandle *) {
  return 8;
}

TEST(AppTest, SynchronisationFunctionsInTheHostsOrder) {
  // Five of the eight entries have the same type, so two of them swapped would still compile. Only
  // the comparison of the whole record below would notice.
  const QVUI_SyncProcs sync = {Sem, H1, Wait, H2, Mutex, H3, H4, H5};
  Instance in(&sync);
  // Handing over synchronisation functions is what makes the instance asynchronous; without them
  // the first test gets 0.
  EXPECT_EQ(UIAPP_IsAsync(in.app), 1);
  QVUI_SyncProcs got = {};
  ASSERT_EQ(UIAPP_GetSyncProc(in.app, &got), 0u);
  EXPECT_EQ(0, memcmp(&got, &sync, sizeof(sync)));
  EXPECT_EQ(UIAPP_IsAsync(nullptr), 2);
  EXPECT_EQ(UIAPP_GetLanguage(nullptr), 2);
}

// Reports success but leaves the output as it was, which creation must not take for an object.
MRESULT NoObject(MHandle, MVoid **) {
  return 0;
}

// Covers bad arguments, an application class that makes no object, and then a failure at each
// allocation in turn.
TEST(AppTest, CreateFailures) {
  MHandle cm = nullptr;
  ASSERT_EQ(QVCM_Create(nullptr, &cm), 0u);
  Host host;
  const QVUI_AppInitParam p = uiapptest::InitParam(&host);
  // Starting from a non-null handle separates two outcomes: a call refused for its arguments
  // leaves it alone, while a creation that fails later sets it to null.
  MHandle app = (MHandle)&host;
  EXPECT_EQ(QVUI_Create(cm, &app, nullptr), 2u);
  EXPECT_EQ(app, (MHandle)&host);  // not touched
  EXPECT_FALSE(Registered(cm, 0x1000));
  EXPECT_EQ(QVUI_Create(nullptr, &app, &p), 2u);
  EXPECT_EQ(QVUI_Create(cm, nullptr, &p), 2u);
  // An application class that answers without an object: 5.
  QVCM_RegisterEx(cm, UIAPP_CLASS, 0, 0, 3, NoObject);
  // The class registered just above stands, since a later registration of the same class is
  // refused. Creation therefore runs into the function without an object and answers 5, not the 0
  // that function returned.
  EXPECT_EQ(QVUI_Create(cm, &app, &p), 5u);
  EXPECT_EQ(app, nullptr);
  QVCM_Destroy(cm);

  // Every allocation failed in turn, up to the first that the creation no longer reaches. A
  // creation either fails (no handle, no instance, no global data) or is whole: every class
  // registered and the instance stored. A class registration that finds no memory fails it; a
  // block the pool cannot give comes from the heap instead.
  const MDWord classes[] = {0x1000u,     0xFF00001u,  0xF0001u,  0xFF10001u, 0xFFF0005u,
                            0x7FFF0018u, 0x7FFF0002u, 0xFE0001u, 0xFF10003u};
  MInt32 failed = 0;
  // There is no upper bound on n: the loop ends in the first round where creation makes fewer than
  // n allocations, so it adapts when creation needs more or fewer.
  for (MInt32 n = 1;; n++) {
    // Each round needs a new manager, because classes left from an earlier round would hide a
    // registration that fails in this one.
    ASSERT_EQ(QVCM_Create(nullptr, &cm), 0u);
    app = (MHandle)&host;
    QvTestFailAllocation(n);
    const MRESULT res = QVUI_Create(cm, &app, &p);
    // Round n reached its failure if at least n allocations were made. The hook is switched off
    // right after, before the checks and the clean-up allocate anything.
    const bool reached = QvTestAllocationCount() >= n;
    QvTestFailAllocation(0);
    if (res == 0) {
      EXPECT_EQ(StoredApp(cm), app) << n;
      for (MDWord id : classes) EXPECT_TRUE(Registered(cm, id)) << n << " " << std::hex << id;
      EXPECT_EQ(QVUI_Destroy(app), 0u);
    } else {
      failed++;
      // No memory: 4, or 1 where the class registry could not grow.
      EXPECT_TRUE(res == 4u || res == 1u) << "allocation " << n << ": " << res;
      EXPECT_EQ(app, nullptr) << n;
      EXPECT_EQ(QVUI_GetApp(), nullptr) << n;
      EXPECT_EQ(StoredApp(cm), nullptr) << n;
    }
    QVCM_Destroy(cm);
    if (!reached) break;
  }
  // Guards the loop itself: if the hook never failed an allocation, no round would fail and the
  // checks above would prove nothing.
  EXPECT_GT(failed, 10);
}

// Destroys the instances in the order of their creation, the case in which the older one could
// wrongly clear the entries of the newer.
TEST(AppTest, TwoInstancesOverOneManager) {
  MHandle cm = nullptr;
  ASSERT_EQ(QVCM_Create(nullptr, &cm), 0u);
  Host host;
  const QVUI_AppInitParam p = uiapptest::InitParam(&host);
  MHandle first = nullptr, second = nullptr;
  ASSERT_EQ(QVUI_Create(cm, &first, &p), 0u);
  ASSERT_EQ(QVUI_Create(cm, &second, &p), 0u);
  // The later creation replaces the earlier instance in both places: the process-wide handle and
  // the manager's global data.
  EXPECT_EQ(QVUI_GetApp(), second);
  EXPECT_EQ(StoredApp(cm), second);
  // Destroying the first hides neither the second's handle nor its global data.
  EXPECT_EQ(QVUI_Destroy(first), 0u);
  EXPECT_EQ(QVUI_GetApp(), second);
  EXPECT_EQ(StoredApp(cm), second);
  EXPECT_EQ(QVUI_Destroy(second), 0u);
  EXPECT_EQ(QVUI_GetApp(), nullptr);
  EXPECT_EQ(StoredApp(cm), nullptr);  // no later create finds a freed instance
  EXPECT_EQ(QVUI_Destroy(nullptr), 2u);
  QVCM_Destroy(cm);
}

// The call tables: an installed row takes part, an empty one answers as for a missing part.
int s_resCreated = 0, s_resDestroyed = 0;
MHandle s_resApp = nullptr;
// A nonzero value makes the next FakeResCreate fail with that code, after the call was counted.
MRESULT s_resResult = 0;
// Only its address is used, as the handle of the manager that was made.
int s_resObject;
MRESULT FakeResCreate(const UIRLMGR_CreateParam *p, MHandle *out) {
  s_resCreated++;
  s_resApp = p->app;
  // Creation asks for a limit of 0; a limit comes later through UIAPP_SetResCacheSize.
  EXPECT_EQ(p->limit, 0);
  if (s_resResult) return s_resResult;
  *out = &s_resObject;
  return 0;
}
MVoid FakeResDestroy(MHandle m) {
  EXPECT_EQ(m, (MHandle)&s_resObject);
  s_resDestroyed++;
}
// Only the presence of this function in the table matters here: it causes the class to be
// registered, and the test creates no object of that class.
MRESULT FakeButton(MHandle, MVoid **) {
  return 3;
}

// Swaps rows of the global call tables. The tables are shared by the whole process, so the copies
// taken first must be put back at the end, or later tests would run with the fakes.
TEST(AppTest, CallTablesAreEmptyUntilFilled) {
  const UIResourceCalls r0 = g_UIResourceCalls;
  const UIControlCalls c0 = g_UIControlCalls;
  const UIWidgetCalls w0 = g_UIWidgetCalls;
  const MByte zero[sizeof(UIControlCalls)] = {};
  // Comparing the whole table with zero bytes also covers control rows that are added to it later.
  EXPECT_EQ(0, memcmp(&c0, zero, sizeof(c0)));
  EXPECT_EQ(r0.UIRLMGR_Create, nullptr);
  EXPECT_EQ(r0.UIRLMGR_Destroy, nullptr);
  // The widget layer is the core's own: installed from the start.
  EXPECT_EQ(w0.SendMessage, UIWT_SendMessage);
  EXPECT_EQ(w0.PostMessage, UIWT_PostMessage);
  // With the widget layer installed, a null widget gets that layer's own codes, 3 for sending and
  // 2 for posting. With the table emptied below, both answer 5, which shows that the answer comes
  // from the missing row.
  EXPECT_EQ(UI_SendWidgetMessage(nullptr, 1, 0, 0), 3u);
  EXPECT_EQ(UI_PostWidgetMessage(nullptr, 1, 0, 0), 2u);
  g_UIWidgetCalls = {};
  EXPECT_EQ(UI_SendWidgetMessage(nullptr, 1, 0, 0), 5u);
  EXPECT_EQ(UI_PostWidgetMessage(nullptr, 1, 0, 0), 5u);
  g_UIWidgetCalls = w0;

  g_UIResourceCalls.UIRLMGR_Create = FakeResCreate;
  g_UIResourceCalls.UIRLMGR_Destroy = FakeResDestroy;
  g_UIControlCalls.UIBT_CreateComponent = FakeButton;
  {
    // The inner scope ends the instance at its closing brace, so the count of destroyed managers
    // can be checked right after it.
    Instance in;
    EXPECT_EQ(s_resCreated, 1);
    EXPECT_EQ(s_resApp, in.app);
    EXPECT_EQ(UIAPP_GetResMgr(in.app), (MHandle)&s_resObject);
    EXPECT_TRUE(Registered(in.cm, 0x7FFFE001));
    // Only one control row was filled, so the neighbouring class must stay unregistered.
    EXPECT_FALSE(Registered(in.cm, 0x7FFFE002));
  }
  EXPECT_EQ(s_resDestroyed, 1);
  // The resource manager's failure is Init's.
  s_resResult = 4;
  MHandle cm = nullptr, app = nullptr;
  ASSERT_EQ(QVCM_Create(nullptr, &cm), 0u);
  Host host;
  const QVUI_AppInitParam p = uiapptest::InitParam(&host);
  // The fake's code 4 must come through creation unchanged, and the handle must be null.
  EXPECT_EQ(QVUI_Create(cm, &app, &p), 4u);
  EXPECT_EQ(app, nullptr);
  QVCM_Destroy(cm);
  s_resResult = 0;
  g_UIResourceCalls = r0;
  g_UIControlCalls = c0;
}

// Follows each host function from the request to the recorded call, then checks that bad arguments
// and missing functions never reach the host.
TEST(AppTest, HostCallbacksSeeTheirArguments) {
  Instance in;
  Host &h = in.host;
  // An unusual result shows that the host's answer is handed back untouched.
  h.result = 77;
  EXPECT_EQ(UIAPP_Notify(in.app, 0xB006, 1, -2), 77u);
  ASSERT_EQ(h.calls.size(), 1u);
  EXPECT_EQ(h.calls[0].id, 0xB006u);
  EXPECT_EQ(h.calls[0].p1, 1);
  EXPECT_EQ(h.calls[0].p2, -2);
  // The application's message procedure forwards and answers 3.
  EXPECT_EQ(in.A()->pVTable->MsgProc(in.app, 0x10A, 1, 0), 3u);
  EXPECT_EQ(h.calls.back().id, 0x10Au);

  // The font is passed by address only, and that address is what the recorded call is compared
  // with.
  int font;
  MRECT rect = {1, 2, 3, 4};
  MBITMAP bmp = {};
  EXPECT_EQ(
      UIAPP_DrawTextToBuf(in.app, "hi", (const struct _tag_QVUI_FontInfo *)&font, &rect, &bmp),
      77u);
  EXPECT_EQ(h.calls.back().fn, "draw:hi");
  EXPECT_EQ(h.calls.back().a, (const MVoid *)&font);
  EXPECT_EQ(h.calls.back().b, (const MVoid *)&rect);
  EXPECT_EQ(h.calls.back().c, (const MVoid *)&bmp);
  MInt32 w = 0, hh = 0;
  EXPECT_EQ(UIAPP_GetTextPXSize(in.app, "abc", (const struct _tag_QVUI_FontInfo *)&font, &w, &hh),
            77u);
  EXPECT_EQ(h.calls.back().fn, "measure:abc");
  // One sum checks both sizes: a width of 12 and a height of 34 give 1234.
  EXPECT_EQ(w * 100 + hh, 1234);
  // The count is taken before the refused requests. It must still hold after them and again after
  // the functions were removed.
  const size_t before = h.calls.size();
  EXPECT_EQ(
      UIAPP_DrawTextToBuf(in.app, nullptr, (const struct _tag_QVUI_FontInfo *)&font, &rect, &bmp),
      2u);
  EXPECT_EQ(UIAPP_GetTextPXSize(in.app, "a", (const struct _tag_QVUI_FontInfo *)&font, &w, nullptr),
            2u);
  EXPECT_EQ(UIAPP_Notify(nullptr, 1, 0, 0), 2u);
  EXPECT_EQ(h.calls.size(), before);
  // Missing host functions: 3; the draw-text and measure functions can be replaced.
  UIAPP_SetFnDrawTextToBuf(in.app, nullptr);
  UIAPP_SetFnGetTextPXSize(in.app, nullptr);
  in.A()->fnMsgProc = nullptr;
  EXPECT_EQ(UIAPP_DrawTextToBuf(in.app, "a", (const struct _tag_QVUI_FontInfo *)&font, &rect, &bmp),
            3u);
  EXPECT_EQ(UIAPP_GetTextPXSize(in.app, "a", (const struct _tag_QVUI_FontInfo *)&font, &w, &hh),
            3u);
  EXPECT_EQ(UIAPP_Notify(in.app, 1, 0, 0), 3u);
  EXPECT_EQ(UIAPP_GetFnDrawTextToBuf(in.app), nullptr);
  EXPECT_EQ(h.calls.size(), before);

  // A logger is kept and never called; no line leaves the core.
  EXPECT_EQ(QVUI_RegisterLogger(in.app,
                                [](MHandle, const MChar *) -> MInt32 {
                                  // A plain ASSERT cannot be used in a function that returns a
                                  // value, so the failure is added by hand. It would also catch a
                                  // call made during the registration itself.
                                  ADD_FAILURE() << "the logger was called";
                                  return 0;
                                }),
            0u);
  EXPECT_EQ(QVUI_RegisterLogger(in.app, nullptr), 2u);
  EXPECT_EQ(UIAPP_OutputLog(in.app, 1, "x"), 0u);
  EXPECT_EQ(UIAPP_Log(in.app, 1), 0u);
  EXPECT_EQ(UIAPP_Log(in.app, 0), 2u);
}

// Exercises the state that needs no display: folders, the list of active objects, the viewport in
// UI units, the OpenGL attribute list, the language and the message entry points.
TEST(AppTest, FoldersTrackballsAndSettings) {
  Instance in;
  // 255 characters are the most that fit the block with its terminator; 256 is the first length
  // that does not.
  const std::string p255(255, 'p'), p256(256, 'q');
  EXPECT_EQ(QVUI_RegisterUIFolder(in.app, p255.c_str()), 0u);
  EXPECT_EQ(QVUI_RegisterUIFolder(in.app, p256.c_str()), 2u);  // never cut to another folder
  EXPECT_EQ(QVUI_RegisterUIFolder(in.app, "/ui"), 0u);
  EXPECT_EQ(QVUI_RegisterUIFolder(in.app, nullptr), 2u);
  DMLIList *folders = in.A()->uiFolders;
  // Of the four requests two were refused, and neither may leave an entry. The accepted ones stay
  // in the order of registration.
  ASSERT_EQ(DMLI_Size(folders), 2u);
  EXPECT_EQ(std::string((const char *)DMLI_Front(folders)), p255);
  EXPECT_EQ(std::string((const char *)DMLI_Back(folders)), "/ui");

  int a, b;
  EXPECT_EQ(UIAPP_ActiveTBC(in.app, &a, 1), 0u);
  EXPECT_EQ(UIAPP_ActiveTBC(in.app, &a, 1), 0u);  // once
  EXPECT_EQ(UIAPP_ActiveTBC(in.app, &b, 1), 0u);
  EXPECT_EQ(UIAPP_GetActiveTBCCount(in.app), 2);
  EXPECT_EQ(UIAPP_ActiveTBC(in.app, &a, 0), 0u);
  // Removing an object that is no longer listed succeeds and leaves the other one alone.
  EXPECT_EQ(UIAPP_ActiveTBC(in.app, &a, 0), 0u);
  EXPECT_EQ(UIAPP_GetActiveTBCCount(in.app), 1);
  EXPECT_EQ(UIAPP_ActiveTBC(in.app, nullptr, 1), 2u);

  // The viewport in UI units; a ratio that does not divide leaves its axis alone.
  const MRECT vp = {30, 50, 330, 550};
  UIAPP_SetViewPort(in.app, &vp);
  // Every quotient is a whole number, such as 330 / 1.5 = 220 and 330 / 0.75 = 440, so truncation
  // plays no part. The last two rows use ratios that do not divide and expect the viewport
  // unchanged.
  struct {
    MFloat rx, ry;
    MRECT ui;
  } ratios[] = {{1.5f, 2.0f, {20, 25, 220, 275}},
                {0.75f, 1.0f, {40, 50, 440, 550}},
                {0.0f, 0.0f, {30, 50, 330, 550}},
                {NAN, INFINITY, {30, 50, 330, 550}}};
  for (const auto &r : ratios) {
    UIAPP_SetRatio(in.app, r.rx, r.ry);
    MRECT ui;
    ASSERT_EQ(UIAPP_GetUiRect(in.app, &ui), 0u);
    EXPECT_TRUE(ui.left == r.ui.left && ui.top == r.ui.top && ui.right == r.ui.right &&
                ui.bottom == r.ui.bottom)
        << ui.left << "," << ui.top << "," << ui.right << "," << ui.bottom;
  }

  const MInt32 attribs[5] = {0x3025, 16, 0x3040, 4, 0x3038};
  EXPECT_EQ(UIAPP_SetOpenGLConfig(in.app, attribs, 0), 2u);
  // The array holds only 20 bytes, so the length must be refused before anything is read from it.
  EXPECT_EQ(UIAPP_SetOpenGLConfig(in.app, attribs, 129), 2u);
  EXPECT_EQ(UIAPP_SetOpenGLConfig(in.app, attribs, 20), 0u);
  const MInt32 *list = nullptr;
  EXPECT_EQ(UIAPP_GetOpenGLConfig(in.app, &list), 1);
  EXPECT_EQ(0, memcmp(list, attribs, 20));
  EXPECT_EQ(UIAPP_GetOpenGLConfigLen(in.app), 20);

  // 17 is already the language of a new instance: setting the same value again must succeed.
  EXPECT_EQ(UIAPP_SetLanguage(in.app, 17), 0u);
  EXPECT_EQ(UIAPP_SetLanguage(in.app, 3), 0u);
  EXPECT_EQ(UIAPP_GetLanguage(in.app), 3);
  EXPECT_EQ(UIAPP_SetUIAsnyc(in.app, 1), 3u);  // nothing injected
  EXPECT_EQ(UIAPP_SetUIAsnyc(nullptr, 1), 2u);
  EXPECT_EQ(UIAPP_InjectMsg(in.app, 0x110A, 1, 2), 0u);  // to the message manager
  EXPECT_EQ(UIAPP_InjectMsg(nullptr, 0x110A, 1, 2), 2u);
  EXPECT_EQ(UIAPP_SetVersion(in.app, 2), 0u);
  EXPECT_EQ(UIAPP_GetVersion(in.app), 2);
}

// Most calls answer 5 without a display, but not all of them: snapshot and clear-screen answer 2,
// and the queries have neutral values such as -1 or null.
TEST(AppTest, WithoutADisplay) {
  Instance in;
  EXPECT_EQ(QVUI_Suspend(in.app, 0), 5u);
  // The refused suspend must not have changed the state, or the instance would then refuse input.
  EXPECT_EQ(in.A()->runState, UIAPP_STATE_RUNNING);
  EXPECT_EQ(QVUI_Resume(in.app), 5u);
  EXPECT_EQ(QVUI_RecoverOpenGL(in.app), 5u);
  EXPECT_EQ(QVUI_DoCalculate(in.app, nullptr), 5u);
  EXPECT_EQ(QVUI_RefreshUI(in.app), 5u);
  EXPECT_EQ(QVUI_Run(in.app, nullptr, nullptr), 3u);
  // A synchronous instance counts as initialised even without an engine; the last test shows the
  // opposite for an asynchronous one.
  EXPECT_EQ(QVUI_Initialized(in.app), 1);
  MRECT r = {0, 0, 1, 1};
  MBITMAP bmp = {};
  EXPECT_EQ(UIAPP_Snapshot(in.app, &r, &bmp), 2u);
  EXPECT_EQ(UIAPP_ClearScreen(in.app, 1, nullptr), 2u);
  EXPECT_EQ(UIAPP_SetDepthTest(in.app, 1), 5u);
  // The refused value must not have been stored.
  EXPECT_EQ(UIAPP_GetDepthTest(in.app), 0);
  QVUI_DisplayInfo info;
  EXPECT_EQ(UIAPP_GetDisplayInfo(in.app, &info), 5u);
  EXPECT_EQ(UIAPP_GetDefaultFrameType(in.app), -1);
  EXPECT_EQ(UIAPP_GetSurfaceID(in.app), -1);
  EXPECT_EQ(UIAPP_GetFrame(in.app, 0, nullptr), nullptr);
  EXPECT_EQ(UIAPP_GetQVAE(in.app), nullptr);
  EXPECT_EQ(UIAPP_RestoreAnimaitonCallback(in.app), 0u);
  EXPECT_EQ(QVUI_Initialized(nullptr), 0);
  EXPECT_EQ(QVUI_DoStep(nullptr), 2u);
}

// State control through the seam: the engine properties of each change, in order.
TEST(AppTest, StateControlSequences) {
  Instance in;
  int window, dc;
  UIAPP_TestDisplay d = {};
  d.nativeWindow = &window;
  d.deviceContext = &dc;
  qvtest::RecordingEngine *e = in.WithEngine(d);
  // The window and the device context travel as two handles in this order, and the recorded value
  // is compared with their raw bytes.
  const MHandle pair[2] = {&window, &dc};
  const std::vector<MByte> pairBytes((const MByte *)pair, (const MByte *)pair + sizeof(pair));
  // Each row starts from the state the row before it left, so their order matters. Going from 1 to
  // 2 sends 0x1028 again, this time with the pair, and returning to 0 sends 0x1029.
  struct {
    MInt32 state;
    MDWord prop;
    bool withPair;
  } steps[] = {{1, 0x1028, false},
               {2, 0x1028, true},
               {0, 0x1029, true},
               {2, 0x1028, true},
               {0, 0x1029, true}};
  for (const auto &s : steps) {
    e->calls.clear();
    // The nonzero result shows two things: the engine's answer is passed on, and the state changes
    // even though the answer is not 0.
    e->setResults[s.prop] = 0x42;
    EXPECT_EQ(UIAPP_StateControl(in.app, s.state), 0x42u);
    EXPECT_EQ(in.A()->runState, s.state);
    ASSERT_EQ(e->SetProps().size(), 1u);
    const qvtest::EngineCall c = e->SetProps()[0];
    EXPECT_EQ(c.prop, s.prop);
    if (s.withPair) {
      EXPECT_EQ(c.value, pairBytes);
    } else {
      EXPECT_EQ(c.size, 2);
    }
  }
  // The same state twice sends nothing.
  e->calls.clear();
  // The answer is 0 and not 0x42, because the engine is not asked at all.
  EXPECT_EQ(UIAPP_StateControl(in.app, 0), 0u);
  EXPECT_TRUE(e->calls.empty());

  // While suspended no task runs and input is refused.
  int ran = 0;
  MInt32 h = 0;
  auto task = [](MVoid *u) -> MRESULT {
    ++*(int *)u;
    return 0;
  };
  ASSERT_EQ(QVUI_RegisterTask(in.app, 1, &ran, task, &h), 0u);
  EXPECT_EQ(QVUI_DoStep(in.app), 0u);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(QVUI_Suspend(in.app, 1), 0x42u);
  // A step while suspended answers 1 and runs no task, so the counter stays at 1 until the
  // instance resumes.
  EXPECT_EQ(QVUI_DoStep(in.app), 1u);
  EXPECT_EQ(UIAPP_InjectMsg(in.app, 0x110A, 0, 0), 5u);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(QVUI_Resume(in.app), 0x42u);
  EXPECT_EQ(QVUI_DoStep(in.app), 0u);
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(QVUI_UnregisterTask(in.app, h), 0u);
  // The handle is gone after the first removal, so the second is refused.
  EXPECT_EQ(QVUI_UnregisterTask(in.app, h), 2u);
  EXPECT_EQ(QVUI_RegisterTask(nullptr, 1, nullptr, task, &h), 0xFFFFFFFFu);
}

TEST(AppTest, EngineRequestsThroughTheSeam) {
  Instance in;
  qvtest::RecordingEngine *e = in.WithEngine();
  e->renderToBitmapResult = 0x33;
  const MRECT r = {10, 20, 110, 220};
  MBITMAP bmp = {};
  EXPECT_EQ(UIAPP_Snapshot(in.app, &r, &bmp), 0x33u);
  const qvtest::BitmapRequest &q = e->lastBitmapRequest;
  EXPECT_EQ(q.objects, nullptr);
  EXPECT_EQ(q.count, 0);
  // The left and top edges are checked in one number: 10 * 1000 + 20 = 10020.
  EXPECT_EQ(q.rect[0] * 1000 + q.rect[1], 10020);
  EXPECT_EQ(q.rect[3], 220);
  EXPECT_EQ(q.rect[2], 110);
  EXPECT_EQ(q.clearColor[0] | q.clearColor[1] | q.clearColor[2] | q.clearColor[3], 0);
  EXPECT_EQ(q.mode, 0);
  // The engine must receive the caller's own bitmap, not a copy, or the picture would never reach
  // the caller.
  EXPECT_EQ(e->lastBitmap, &bmp);
  EXPECT_EQ(UIAPP_Snapshot(in.app, nullptr, &bmp), 2u);

  e->calls.clear();
  e->setResults[0x1006] = 3;  // the engine has no handler: it marks the scene dirty
  EXPECT_EQ(QVUI_RecoverOpenGL(in.app), 3u);
  ASSERT_EQ(e->SetProps().size(), 1u);
  EXPECT_EQ(e->SetProps()[0].prop, 0x1006u);
  EXPECT_EQ(e->SetProps()[0].size, 2);
  EXPECT_EQ(QVUI_DoCalculate(in.app, nullptr), 0u);
  EXPECT_EQ(e->Calls(54).size(), 1u);
  EXPECT_EQ(UIAPP_ClearScreen(in.app, 2, nullptr), 0u);
  EXPECT_EQ(e->Calls(63).size(), 1u);
  EXPECT_EQ(UIAPP_SetDepthTest(in.app, 1), 0u);
  EXPECT_EQ(UIAPP_GetDepthTest(in.app), 1);
  e->calls.clear();
  EXPECT_EQ(UIAPP_SetCleanState(in.app, 1, 0x12345678), 0u);
  EXPECT_EQ(e->SetProps()[0].prop, 0x1045u);
  // Mode 1 clears the four flag bytes, the colour is zero, and only the low byte 0x78 of the value
  // is left.
  EXPECT_EQ(e->SetProps()[0].value, (std::vector<MByte>{0, 0, 0, 0, 0, 0, 0, 0x78}));
  MInt32 mode = 0, value = 0;
  UIAPP_GetCleanState(in.app, &mode, &value);
  // The stored value is cut to 0x78 too, which is 120, so the sum is 1120.
  EXPECT_EQ(mode * 1000 + value, 1000 + 0x78);
  // Refreshing needs the paint component of the display.
  EXPECT_EQ(QVUI_RefreshUI(in.app), 5u);
  UIPaint *paint = nullptr;
  const UIPT_InitParam ip = {in.app, e};
  ASSERT_EQ(UIPT_Create(in.cm, &ip, &paint), 0u);
  UIAPP_TestDisplay d = {};
  d.engine = e;
  d.paint = paint;
  // The display is set again, now with the engine and the paint component together, so that
  // refreshing finds both.
  ASSERT_EQ(UIAPP_TestSetDisplay(in.app, &d), 0u);
  e->calls.clear();
  EXPECT_EQ(QVUI_RefreshUI(in.app), 0u);
  EXPECT_EQ(e->SetProps()[0].prop, 0x100Au);
  // The test created the paint component, so it destroys it, while the instance still exists.
  paint->pVTable->Destroy(paint);
}

// All entries are null: it is the presence of the record that makes the instance asynchronous, not
// the functions in it.
QVUI_SyncProcs s_sync = {};

TEST(AppTest, AsynchronousInstance) {
  Instance in(&s_sync);
  EXPECT_EQ(QVUI_Initialized(in.app), 0);  // no engine yet
  qvtest::RecordingEngine *e = in.WithEngine();
  EXPECT_EQ(QVUI_Initialized(in.app), 1);
  // With an engine bound, the answer comes from asking it for a property of two bytes.
  EXPECT_EQ(e->Calls(22).back().prop, 0x1040u);
  EXPECT_EQ(e->Calls(22).back().size, 2);
  // Once the engine answers that query with an error, the instance no longer counts as
  // initialised.
  e->getResults[0x1040] = 5;
  EXPECT_EQ(QVUI_Initialized(in.app), 0);
}

}  // namespace
