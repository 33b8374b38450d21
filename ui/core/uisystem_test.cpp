// The UI system on a recording engine and stand-in loaders: what display start-up builds and
// hands the engine, how each failure leaves the instance, the ratio, the frames, destruction,
// display switching and the engine requests.
#include "ui/core/uisystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/qv_testhooks.h"
#include "platform/qvcm_mgr.h"
#include "qvui/qverror.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/uidispframe.h"
#include "ui/core/uisystem_testutil.h"

namespace {

using uisystest::Display;
using uisystest::kUID;
using uisystest::Surface;

// The result of UIAPP_GetRatio is not looked at: x and y start at 0, so a call that writes nothing
// reads as ratio 0. ExpectNoDisplay relies on that when it expects 0.0f.
MFloat RatioX(MHandle app) {
  MFloat x = 0, y = 0;
  UIAPP_GetRatio(app, &x, &y);
  return x;
}
MFloat RatioY(MHandle app) {
  MFloat x = 0, y = 0;
  UIAPP_GetRatio(app, &x, &y);
  return y;
}

// Nothing of a display remains: no UI system, no task, no texture manager, no loader, the
// ratio untouched.
void ExpectNoDisplay(Display &d, const std::string &what) {
  // The checks do not stop at the first failure, and callers run this in loops over many cases, so
  // each check carries the case's name.
  EXPECT_EQ(d.Sys(), nullptr) << what;
  EXPECT_EQ(d.Tasks(), 0) << what;
  EXPECT_EQ(UIAPP_GetCurTextureMgr(d.inst.app), nullptr) << what;
  EXPECT_EQ(UIAPP_GetCurQVAE(d.inst.app), nullptr) << what;
  // FakeResources raises live for every loader it hands out and lowers it when one is destroyed.
  // Zero therefore also covers loaders made before the step that failed.
  EXPECT_EQ(d.res.live, 0) << what;
  EXPECT_EQ(RatioX(d.inst.app), 0.0f) << what;
}

TEST(UISystem, StartUpBuildsTheDisplayAndHandsTheEngineItsRecord) {
  Display d;
  ASSERT_EQ(d.Bind(2), 0u);
  UISystem *sys = d.Sys();
  ASSERT_NE(sys, nullptr);
  const std::string dir = d.Dir();
  EXPECT_STREQ(sys->xulPath, (dir + "/xul.xbl").c_str());
  EXPECT_EQ(sys->displayType, 2);
  EXPECT_EQ(sys->displayMode, UISYS_MODE_SURFACES);
  EXPECT_EQ(sys->defaultFrameType, 0);
  EXPECT_EQ(sys->firstSubsystem, 0);
  ASSERT_NE(sys->frames[0], nullptr);
  EXPECT_EQ(UIDISPFRA_GetWidth(sys->frames[0]), 320);
  // 640 x 480 pixels over a 320 x 240 frame.
  EXPECT_EQ(RatioX(d.inst.app), 2.0f);
  EXPECT_EQ(RatioY(d.inst.app), 2.0f);

  // Tasks 2, 2, 3, 2: message, panel, compound animation, then paint.
  const TaskRunner *tr = UIAPP_GetTaskMgr(d.inst.app);
  ASSERT_EQ(tr->count, 4);
  // Handles are compared by position, so this pins the order in which the runner holds the tasks
  // and not just that all four exist.
  const MInt32 order[] = {sys->msgTask, sys->panelTask, sys->comAnimTask, sys->paintTask};
  for (int i = 0; i < 4; i++) EXPECT_EQ(tr->tasks[i].handle, order[i]) << i;
  EXPECT_EQ(tr->tasks[3].priority, 3u);
  EXPECT_EQ(tr->tasks[3].userData, (MVoid *)sys->paint);

  qvtest::RecordingEngine *e = d.Engine();
  ASSERT_NE(e, nullptr);
  const QVAE_INIT_PARAM &p = e->initParam;
  EXPECT_EQ(p.hNativeWindow, (MHandle)0x1234);
  EXPECT_EQ(p.hNativeDisplay, (MHandle)0x5678);
  EXPECT_EQ(p.viewport[2], 640);
  EXPECT_EQ(p.viewport[3], 480);
  // Two pairs and a closing word make five words of 4 bytes, which is the 20 expected of
  // lAttribBytes: the length is in bytes, not in entries.
  EXPECT_EQ(e->initAttribs, (std::vector<MInt32>{0x3025, 16, 0x3040, 4, 0x3038}));
  EXPECT_EQ(p.lAttribBytes, 20);
  EXPECT_EQ(p.quality, 1);
  EXPECT_EQ(p.pixelFormat, 1);
  EXPECT_EQ(p.samples, 0);
  EXPECT_EQ(p.pixmapSurface, 0);
  EXPECT_EQ(p.lEGLEnable, 1);
  EXPECT_EQ(p.fXRatio, 2.0f);
  // The instance was made without host functions, so it is synchronous: the engine gets no
  // synchronisation record, and start-up itself plugs the GL layer in, once. The asynchronous test
  // below expects the opposite of both.
  EXPECT_FALSE(e->initHadSync);
  EXPECT_EQ(d.es.calls, 1);
  // The log callback, 0x1038 = -1 and 0x1037 = 1, then the notification manager.
  const auto cb = e->Calls(8);
  // Slot 8 installs a callback. Exactly two installs are allowed, and their order counts: the log
  // callback comes first.
  ASSERT_EQ(cb.size(), 2u);
  EXPECT_EQ(cb[0].value, qvtest::Words({0, QVAE_CALLBACK_LOG}));
  EXPECT_EQ(cb[1].value, qvtest::Words({0, QVAE_CALLBACK_NOTIFY}));
  const std::pair<MInt32, MInt32> notify(0, QVAE_CALLBACK_NOTIFY);
  // Callbacks are recorded under the pair of the call's two words. The second half of the entry is
  // the user pointer, which has to be the system's own notification manager for events to reach
  // it.
  EXPECT_EQ(e->callbacks[notify].second, (MVoid *)sys->notifyMgr);
  const auto props = e->SetProps();
  // Only the first two properties are pinned, hence "at least 2": later steps of start-up may set
  // more without breaking this test.
  ASSERT_GE(props.size(), 2u);
  EXPECT_EQ(props[0].prop, 0x1038u);
  EXPECT_EQ(props[0].value, qvtest::Words({-1}));
  EXPECT_EQ(props[1].prop, 0x1037u);
  EXPECT_EQ(props[1].value, qvtest::Words({1}));

  // The library: its package attached, its loaders' files.
  EXPECT_EQ(e->resources.size(), 1u);
  EXPECT_EQ(d.res.binIds, (std::vector<MDWord>{1}));
  EXPECT_EQ(d.res.rcFiles, (std::vector<std::string>{dir + "/res.dat"}));
  EXPECT_EQ(d.res.textFiles, (std::vector<std::string>{dir + "/text_en.dat"}));
  EXPECT_EQ(d.res.ueBases, (std::vector<std::string>{dir + "/turnpage"}));
  EXPECT_EQ(d.res.xulCreateHadUid, (std::vector<bool>{false, true}));
  EXPECT_EQ(QVUI_GetModelID(d.inst.app, &kUID), 1);

  // The texture manager: exact-size textures, 0x600000 bytes.
  const DMTextureMgr *tm = (const DMTextureMgr *)UIAPP_GetCurTextureMgr(d.inst.app);
  ASSERT_NE(tm, nullptr);
  EXPECT_EQ(DMTM_GetMode(tm), DMTM_MODE_EXACT);
  EXPECT_EQ(DMTM_GetCacheLimit(tm), 0x600000);

  // Destruction detaches the package and removes the tasks with the rest.
  QVUI_Destroy(d.inst.app);
  d.inst.app = nullptr;
  EXPECT_EQ(d.res.live, 0);
}

TEST(UISystem, DisplayTypesChooseListPixmapAndTextureMode) {
  // An empty list means that no attributes are handed over. Types 1 and 3 ask for a pixmap surface
  // instead, type 4 for neither, and the texture mode changes from shared to exact between types 1
  // and 2.
  const struct {
    MInt32 type;
    std::vector<MInt32> list;
    MUInt8 pixmap;
    MInt32 mode;
  } rows[] = {
      {0, {0x3040, 1, 0x3025, 16, 0x3038}, 0, DMTM_MODE_SHARED},
      {1, {}, 1, DMTM_MODE_SHARED},
      {2, {0x3025, 16, 0x3040, 4, 0x3038}, 0, DMTM_MODE_EXACT},
      {3, {}, 1, DMTM_MODE_EXACT},
      {4, {}, 0, DMTM_MODE_EXACT},
  };
  for (const auto &r : rows) {
    // Each row needs a fresh instance, since one that already has a display refuses a second with
    // 5.
    Display d;
    ASSERT_EQ(d.Bind(r.type), 0u) << r.type;
    EXPECT_EQ(d.Engine()->initAttribs, r.list) << r.type;
    EXPECT_EQ(d.Engine()->initParam.pixmapSurface, r.pixmap) << r.type;
    EXPECT_EQ(DMTM_GetMode((const DMTextureMgr *)UIAPP_GetCurTextureMgr(d.inst.app)), r.mode);
    QVUI_DisplayInfo info = {};
    EXPECT_EQ(QVUI_GetDisplayInfo(d.inst.app, 0, &info), 0u);
    // The display type comes from the system, which presets it, while the extent is that of the
    // profile's surface: 320 x 240, not the 640 x 480 of the viewport.
    EXPECT_EQ(info.lDisplayType, r.type);
    EXPECT_EQ(info.lRight, 320);
    EXPECT_EQ(info.lBottom, 240);
  }
}

TEST(UISystem, SettingsOfTheInstanceReachTheInitRecord) {
  const MInt32 list[3] = {0x3024, 8, 0x3038};
  // The anti-aliasing type is translated to a sample count (0 gives 0, 1 gives 2, 2 gives 4).
  // Format, quality and the EGL switch arrive unchanged.
  const struct {
    MInt32 aa, format, quality, eglEnable;
    bool ownList;
    MUInt8 samples;
  } rows[] = {{1, 0, 7, 0, false, 2}, {2, 4, 0, 1, true, 4}, {0, 2, 1, 1, false, 0}};
  for (const auto &r : rows) {
    Display d;
    // The settings have to be made before Bind, because the engine's record is filled once, during
    // start-up.
    UIAPP_SetAAType(d.inst.app, r.aa);
    UIAPP_SetEGLFormat(d.inst.app, r.format);
    UIAPP_SetQuality(d.inst.app, r.quality);
    UIAPP_SetEnableEGL(d.inst.app, r.eglEnable);
    // The size is passed in bytes: three words give 12. The instance's own list replaces the one
    // chosen by display type, which would be 20 bytes for type 2.
    if (r.ownList) UIAPP_SetOpenGLConfig(d.inst.app, list, sizeof(list));
    ASSERT_EQ(d.Bind(2), 0u);
    const QVAE_INIT_PARAM &p = d.Engine()->initParam;
    EXPECT_EQ(p.samples, r.samples);
    EXPECT_EQ(p.pixelFormat, r.format);
    EXPECT_EQ(p.quality, r.quality);
    EXPECT_EQ(p.lEGLEnable, r.eglEnable);
    if (r.ownList) {
      EXPECT_EQ(d.Engine()->initAttribs, (std::vector<MInt32>{0x3024, 8, 0x3038}));
      EXPECT_EQ(p.lAttribBytes, 12);
    } else {
      EXPECT_EQ(p.lAttribBytes, 20);
    }
  }
}

// A host's semaphore and mutex functions, each of its own identity.
MRESULT SemCreate(MHandle *h, MInt32, MInt32) {
  *h = (MHandle)1;
  return 0;
}
MRESULT SemWait(MHandle, MInt32, MInt32 *) {
  return 0;
}
MRESULT MutexCreate(MHandle *h) {
  *h = (MHandle)1;
  return 0;
}
// One template gives as many distinct functions as the table has one-argument entries, so two
// swapped pointers cannot compare equal.
template <int N>
MRESULT Handle(MHandle) {
  // Returning N also keeps the bodies different, so that merging of identical functions cannot
  // give two of them the same address.
  return N;
}

TEST(UISystem, AsynchronousInstanceHandsTheEngineTheFunctionsInItsOrder) {
  // The table is filled by position, but the checks below compare it with the engine's record
  // field by field by name. A function copied into the wrong field therefore shows up.
  const QVUI_SyncProcs host = {SemCreate,   Handle<1>, SemWait,   Handle<2>,
                               MutexCreate, Handle<3>, Handle<4>, Handle<5>};
  Display d(&host);
  ASSERT_EQ(d.Bind(2), 0u);
  const qvtest::RecordingEngine *e = d.Engine();
  ASSERT_TRUE(e->initHadSync);
  EXPECT_EQ(e->initSync.fnSemCreate, host.fnSemCreate);
  EXPECT_EQ(e->initSync.fnSemWait, host.fnSemWait);
  EXPECT_EQ(e->initSync.fnSemRelease, host.fnSemRelease);
  EXPECT_EQ(e->initSync.fnSemDestroy, host.fnSemDestroy);
  EXPECT_EQ(e->initSync.fnMutexCreate, host.fnMutexCreate);
  EXPECT_EQ(e->initSync.fnMutexLock, host.fnMutexLock);
  EXPECT_EQ(e->initSync.fnMutexUnlock, host.fnMutexUnlock);
  EXPECT_EQ(e->initSync.fnMutexDestroy, host.fnMutexDestroy);
  // The host's GL thread plugs the GL layer in.
  EXPECT_EQ(d.es.calls, 0);
}

TEST(UISystem, RatioFromFrameZero) {
  // The ratio is the viewport's extent over frame 0's, for each axis apart. Row 1: 1080 / 720 =
  // 1.5 and 1920 / 1280 = 1.5. Row 2 has an offset viewport, so the edges must be subtracted: (740
  // - 100) / 320 = 2 and (290 - 50) / 240 = 1. Without a frame 0 there is nothing to divide by and
  // both stay 1.
  const struct {
    std::vector<Surface> surfaces;
    MRECT view;
    MFloat x, y;
  } rows[] = {
      {{{0, 720, 1280}}, {0, 0, 1080, 1920}, 1.5f, 1.5f},
      {{{0, 320, 240}}, {100, 50, 740, 290}, 2.0f, 1.0f},
      // No frame 0: its extent is 0.
      {{{1, 320, 240}}, {0, 0, 640, 480}, 1.0f, 1.0f},
  };
  for (const auto &r : rows) {
    Display d;
    d.res.surfaces = r.surfaces;
    ASSERT_EQ(d.Bind(2, &kUID, r.view), 0u);
    EXPECT_EQ(RatioX(d.inst.app), r.x);
    EXPECT_EQ(RatioY(d.inst.app), r.y);
    EXPECT_EQ(d.Engine()->initParam.fYRatio, r.y);
  }
}

TEST(UISystem, EveryFrameIDHasItsSlotAndGoesOnce) {
  Display d;
  d.res.surfaces.clear();
  // Four surfaces the core can hold, with frame IDs up to 7.
  for (MInt32 id : {7, 0, 5, 3}) d.res.surfaces.push_back({id, 100 + id, 50});
  ASSERT_EQ(d.Bind(2), 0u);
  for (MInt32 id : {7, 0, 5, 3}) {
    MInt32 index = -1;
    // The index starts at -1, so a match proves that the call wrote it.
    MHandle f = UIAPP_GetFrame(d.inst.app, id, &index);
    ASSERT_NE(f, nullptr) << id;
    EXPECT_EQ(index, id);
    EXPECT_EQ(UIDISPFRA_GetWidth(f), 100 + id);
  }
  EXPECT_EQ(UIAPP_GetFrame(d.inst.app, 8, nullptr), nullptr);
  // Destroying the instance frees frames 5 and 7 too (the leak checker sees the rest).
}

TEST(UISystem, FailuresLeaveNoDisplay) {
  // Each arrange function alters one thing in an otherwise working fixture, before Bind. The codes
  // tell which step refused: settings and display types out of range give 3, bad frame IDs and
  // resource names give 2, and loader codes come back as they are.
  const struct {
    const char *what;
    MRESULT expect;
    void (*arrange)(Display &);
    MInt32 type;
  } rows[] = {
      {"display type 5", MERR_UNSUPPORTED, [](Display &) {}, 5},
      {"display type -1", MERR_UNSUPPORTED, [](Display &) {}, -1},
      {"anti-aliasing 3", MERR_UNSUPPORTED, [](Display &d) { UIAPP_SetAAType(d.inst.app, 3); }, 2},
      {"EGL format 5", MERR_UNSUPPORTED, [](Display &d) { UIAPP_SetEGLFormat(d.inst.app, 5); }, 2},
      {"no xul.xbl", QVUI_ERR_XBL_NOT_EXIST, [](Display &d) { d.folder.Remove(kUID, "xul.xbl"); },
       2},
      {"no 3D package", QVUI_ERR_3DC_NOT_EXIST,
       [](Display &d) { d.folder.Remove(kUID, "model.bin"); }, 2},
      {"frame ID 8", MERR_INVALID_PARAM,
       [](Display &d) {
         // Frame IDs index an array of 8 slots, so 8 is the first ID past its end.
         d.res.surfaces = {{8, 320, 240}};
       },
       2},
      {"frame ID -1", MERR_INVALID_PARAM,
       [](Display &d) {
         d.res.surfaces = {{-1, 32, 24}};
       },
       2},
      {"frame ID twice", MERR_INVALID_PARAM,
       [](Display &d) {
         // A slot holds one frame, so a second surface with the same ID is refused instead of
         // replacing the first.
         d.res.surfaces = {{0, 32, 24}, {0, 32, 24}};
       },
       2},
      {"XUL loader", 0x80040001u, [](Display &d) { d.res.xulCreate = 0x80040001u; }, 2},
      {"no profile", 7u, [](Display &d) { d.res.lockDisplay = 7; }, 2},
      {"image file", QVUI_ERR_RESOURCE_NOT_EXIST,
       [](Display &d) { d.res.setRCFile = QVUI_ERR_RESOURCE_NOT_EXIST; }, 2},
      {"string loader", 9u, [](Display &d) { d.res.setText = 9; }, 2},
      {"GL layer", 0x8003u, [](Display &d) { d.es.result = 0x8003; }, 2},
      {"resource name climbs up", MERR_INVALID_PARAM,
       [](Display &d) { d.res.image = "../other/res.dat"; }, 2},
      {"package name climbs up", MERR_INVALID_PARAM,
       [](Display &d) { d.res.package = "sub\\..\\..\\model.bin"; }, 2},
      {"language code names a folder", MERR_INVALID_PARAM, [](Display &d) { d.res.code = "de/x"; },
       2},
      {"language code names a drive", MERR_INVALID_PARAM, [](Display &d) { d.res.code = "c:"; }, 2},
  };
  for (const auto &r : rows) {
    Display d;
    r.arrange(d);
    EXPECT_EQ(d.Bind(r.type), r.expect) << r.what;
    ExpectNoDisplay(d, r.what);
    // The instance still answers as one without a display.
    EXPECT_EQ(QVUI_Suspend(d.inst.app, 0), MERR_BAD_STATE) << r.what;
  }
}

TEST(UISystem, EngineFailuresLeaveNoDisplay) {
  {
    Display d;
    // Init refused: the engine goes with the rest.
    struct InitFails {
      // The engine is really created and only its slot 0, Init, is made to answer 0x8012. This
      // reaches the clean-up of an engine that exists but was never initialised, which a failing
      // creator would not.
      static MRESULT Create(MHandle cm, MVoid **obj) {
        const MRESULT r = qvtest::RecordingEngineCreate(cm, obj);
        if (r == 0) ((qvtest::RecordingEngine *)*obj)->slotResults[0] = 0x8012;
        return r;
      }
    };
    // The working class is taken out first, so that the engine's class ID leads to the failing
    // creator.
    QVCM_CMgrUnregister(d.inst.cm, QVAE_CLASS_ENGINE);
    QVCM_RegisterEx(d.inst.cm, QVAE_CLASS_ENGINE, 0, 0, 0, InitFails::Create);
    EXPECT_EQ(d.Bind(2), 0x8012u);
    ExpectNoDisplay(d, "engine Init");
  }
  {
    Display d;
    d.es.result = 0x8888;  // a configuration other than asked for is success
    EXPECT_EQ(d.Bind(2), 0u);
    EXPECT_NE(d.Sys(), nullptr);
  }
}

TEST(UISystem, UnknownUIDGivesFiveAndRegistersNoTask) {
  Display d;
  const QVUI_UID other = {{9, 9, 9, 9}};
  EXPECT_EQ(d.Bind(2, &other), MERR_BAD_STATE);
  ExpectNoDisplay(d, "unknown UID");
  // The same instance then accepts a known UID, so a refused start-up does not use it up.
  EXPECT_EQ(d.Bind(2), 0u);
}

TEST(UISystem, SecondDisplayGivesFiveAndKeepsTheFirst) {
  Display d;
  ASSERT_EQ(d.Bind(2), 0u);
  UISystem *first = d.Sys();
  MHandle engine = UIAPP_GetCurQVAE(d.inst.app);
  // The second call differs from the first in display type, handles and viewport, so anything it
  // overwrote before being refused would show. The right edge must still be 640 afterwards.
  MRECT view = {0, 0, 10, 10};
  EXPECT_EQ(QVUI_InitDisplayParam(d.inst.app, &kUID, 0, nullptr, nullptr, &view), MERR_BAD_STATE);
  EXPECT_EQ(d.Sys(), first);
  EXPECT_EQ(UIAPP_GetCurQVAE(d.inst.app), engine);
  EXPECT_EQ(d.Tasks(), 4);
  MRECT now = {};
  UIAPP_GetViewPort(d.inst.app, &now);
  EXPECT_EQ(now.right, 640);
}

TEST(UISystem, NullArguments) {
  Display d;
  MRECT view = {0, 0, 64, 48};
  EXPECT_EQ(QVUI_InitDisplayParam(nullptr, &kUID, 2, nullptr, nullptr, &view), MERR_INVALID_PARAM);
  EXPECT_EQ(QVUI_InitDisplayParam(d.inst.app, &kUID, 2, nullptr, nullptr, nullptr),
            MERR_INVALID_PARAM);
  UISystem *out = (UISystem *)1;
  EXPECT_EQ(QVUISystemCreate(nullptr, &out), MERR_INVALID_PARAM);
  QVUISystemDestroy(nullptr);
  EXPECT_EQ(QVUISystemGetDefaultFrameType(nullptr), -1);
  EXPECT_EQ(QVUISystemGetSurfaceID(nullptr), -1);
  EXPECT_EQ(QVUISystemGetWTType(nullptr), -1);
  EXPECT_EQ(QVUISystemSetWTType(nullptr, 1), (MRESULT)-1);
  EXPECT_EQ(QVUISystemIsOpenGLMode(nullptr), 0);
  EXPECT_EQ(QVUISystemGetUpdateRect(nullptr, nullptr), MERR_INVALID_PARAM);
  // Unlike the refresh and language calls next to it, a display switch on a null system reports 0,
  // not 2.
  EXPECT_EQ(QVUISystemSwitchDisplay(nullptr, 1), 0u);
  EXPECT_EQ(QVUISystemRefreshDisplay(nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(QVUISystemSetLanguage(nullptr, 17), MERR_INVALID_PARAM);
  EXPECT_EQ(QVUISystemGetBinID(nullptr, &kUID), (MInt32)MERR_INVALID_PARAM);
  EXPECT_EQ(QVUISystemGetMsgMgr(nullptr), nullptr);
}

// Every allocation of display start-up fails in turn: either the start-up succeeds whole, or it
// gives its code and leaves nothing (the leak checker sees the rest).
TEST(UISystem, EachFailedAllocationOfStartUpLeavesNoDisplay) {
  int failures = 0;
  for (MInt32 n = 1; n < 2000; n++) {
    Display d;
    // The hook is armed only after the fixture is built, so n counts allocations of start-up
    // alone. It is switched off again before the checks, which may then allocate freely.
    QvTestFailAllocation(n);
    const MRESULT res = d.Bind(2);
    const MInt32 made = QvTestAllocationCount();
    QvTestFailAllocation(0);
    // Fewer than n allocations means that the failure never struck, so this run must succeed and
    // the search is over. If start-up made 50 allocations, n = 1 to 50 would each fail one and n =
    // 51 would end the loop.
    if (made < n) {
      EXPECT_EQ(res, 0u);
      break;
    }
    // Start-up may get by without a particular allocation, but then it has to be complete, with
    // all four tasks and the texture manager.
    if (res == 0) {
      EXPECT_NE(d.Sys(), nullptr) << n;
      EXPECT_EQ(d.Tasks(), 4) << n;
      EXPECT_NE(UIAPP_GetCurTextureMgr(d.inst.app), nullptr) << n;
      continue;
    }
    failures++;
    ExpectNoDisplay(d, "allocation " + std::to_string(n));
  }
  // Guards against a hook that does nothing: with a count stuck at 0 the loop would end at n = 1
  // and look like a pass.
  EXPECT_GT(failures, 0);
}

TEST(UISystem, SwitchingTheDisplayTogglesTheSurfacesOnce) {
  Display d;
  d.res.surfaces = {{0, 320, 240}, {1, 100, 100}};
  ASSERT_EQ(d.Bind(2), 0u);
  UISystem *sys = d.Sys();
  ASSERT_EQ(sys->displayMode, UISYS_MODE_SURFACES);
  const DisplayCore *core = (const DisplayCore *)sys->dispCore;
  // The index is the surface's place in the profile, not its frame ID. Visibility is asked of the
  // surface itself, so the test sees the effect and not just the mode field.
  auto visible = [&](int i) {
    return UIDISPSUR_Vt(core->surfaces[i])->IsVisible(core->surfaces[i]);
  };
  EXPECT_EQ(visible(0), 1);
  // The application's message 0x10A with a panel's OpenGL flag switches.
  ((UIAPP_Context *)d.inst.app)->pVTable->MsgProc(d.inst.app, UIAPP_MSG_SWITCH_DISPLAY, 1, 0);
  EXPECT_EQ(sys->displayMode, UISYS_MODE_OPENGL);
  EXPECT_EQ(visible(0), 0);
  EXPECT_EQ(visible(1), 0);
  // Showing a surface by hand: a second switch to OpenGL leaves it, the mode is 1 already.
  UIDISPSUR_Vt(core->surfaces[1])->SetVisible(core->surfaces[1], 1);
  // This call and the next go straight to the system, past the application's message procedure, so
  // the host's list at the end holds one message and not three.
  EXPECT_EQ(QVUISystemSwitchDisplay(sys, 1), 0u);
  EXPECT_EQ(visible(1), 1);
  EXPECT_EQ(QVUISystemSwitchDisplay(sys, 0), 0u);
  EXPECT_EQ(sys->displayMode, UISYS_MODE_SURFACES);
  EXPECT_EQ(visible(0), 1);
  // The host heard every 0x10A.
  EXPECT_EQ(d.inst.host.Messages(), (std::vector<MDWord>{UIAPP_MSG_SWITCH_DISPLAY}));
}

TEST(UISystem, ProfileWithTheOpenGLFlagStartsInOpenGLMode) {
  Display d;
  d.res.openGLFlag = 1;
  ASSERT_EQ(d.Bind(2), 0u);
  EXPECT_EQ(d.Sys()->displayMode, UISYS_MODE_OPENGL);
  MRECT r = {};
  EXPECT_EQ(QVUISystemGetViewPort(d.Sys(), &r), 0u);
  EXPECT_EQ(r.right, 320);
  EXPECT_EQ(r.bottom, 240);
  // Refreshing updates frame 0 only in surface mode. In OpenGL mode the call still reports
  // success.
  EXPECT_EQ(QVUISystemRefreshDisplay(d.Sys()), 0u);
}

TEST(UISystem, EngineRequests) {
  Display d;
  ASSERT_EQ(d.Bind(2), 0u);
  UISystem *sys = d.Sys();
  qvtest::RecordingEngine *e = d.Engine();
  const UISYS_ChangeScreen cs = {{1, 2, 3, 4}, 1.5f, 2.5f};
  EXPECT_EQ(QVUISystemChangeScreen(sys, &cs), 0u);
  ASSERT_EQ(e->Calls(56).size(), 1u);
  // The caller's record has 24 bytes (four edges and two ratios) and the engine's slot takes 28.
  // The comparison is by bytes, so the added last word must be 0.
  UISYS_ScreenRotate rec = {{1, 2, 3, 4}, 1.5f, 2.5f, 0};
  EXPECT_EQ(e->Calls(56)[0].value, qvtest::BytesOf(rec));
  EXPECT_EQ(QVUISystemChangeScreen(sys, nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(QVUISystemReInitializeGLES(sys), 0u);
  EXPECT_EQ(e->SetProps().back().prop, 0x1029u);
  // Reinitialising hands over the window and device context kept from Bind, in this order, as one
  // property value.
  MHandle pair[2] = {(MHandle)0x1234, (MHandle)0x5678};
  EXPECT_EQ(e->SetProps().back().value, qvtest::BytesOf(pair));
  MRECT r;
  EXPECT_EQ(QVUISystemGetUpdateRect(sys, &r), MERR_UNSUPPORTED);
  // Start-up already made two slot 8 calls. Clearing the record leaves just the one that restoring
  // makes.
  e->calls.clear();
  EXPECT_EQ(QVUI_RestoreAnimaitonCallback(d.inst.app), 0u);
  ASSERT_EQ(e->Calls(8).size(), 1u);
  EXPECT_EQ(e->Calls(8)[0].value, qvtest::Words({0, QVAE_CALLBACK_NOTIFY}));
  EXPECT_EQ(QVUI_PrintQvaeLog(nullptr, "x"), 0u);
}

}  // namespace
