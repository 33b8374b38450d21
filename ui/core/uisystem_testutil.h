// Test helpers of the UI system and its subsystems: stand-ins for the UI resource loaders behind
// the subsystem-4 call table (installed for the life of the object, the table restored after),
// which hand out a display profile and resource names the test sets and record what the UI
// core asks of them; and an instance whose library folders are on disk.
#ifndef QVUI_UI_CORE_UISYSTEM_TESTUTIL_H
#define QVUI_UI_CORE_UISYSTEM_TESTUTIL_H

#include <gtest/gtest.h>
#include <string.h>

#include <array>
#include <string>
#include <vector>

#include "platform/ui_alloc.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"
#include "ui/core/ui_calls.h"
#include "ui/core/uiapp_testutil.h"
#include "ui/core/uidispcore.h"
#include "ui/core/uidispdrv.h"
#include "ui/core/uidispsurface.h"
#include "ui/core/uisystem.h"
#include "ui_library_dir.h"

namespace uisystest {

// One surface of the profile: frame ID, width, height (at 0, 0, z 0, visible, the OpenGL
// surface class).
struct Surface {
  MInt32 id, width, height;
};

struct FakeXulLoader {
  MHandle app;
  bool hasUid;
  QVUI_UID uid;
  MDWord binId;
};

// The stand-in loaders. One at a time.
struct FakeResources {
  // What the loaders hand out.
  std::vector<Surface> surfaces = {{0, 320, 240}};
  MInt32 openGLFlag = 0;
  std::string image = "res.dat", package = "model.bin", code = "en";
  // Results: the XUL loader's creation, profile and names; the image file; the string file.
  MRESULT xulCreate = 0, lockDisplay = 0, getResource = 0, setRCFile = 0, setText = 0;
  // What the core asked.
  std::vector<std::string> rcFiles, textFiles, ueBases;
  std::vector<MDWord> binIds;
  std::vector<bool> xulCreateHadUid;
  int live = 0;  // loaders not destroyed yet

  FakeResources() {
    saved_ = g_UIResourceCalls;
    s_cur = this;
    UIResourceCalls &c = g_UIResourceCalls;
    c.QVUI_XulLDCreate = XulCreate;
    c.QVUI_XulLDDestroy = XulDestroy;
    c.QVUI_XulLDSetBinID = XulSetBinID;
    c.QVUI_XulLDGetResource = XulGetResource;
    c.QVUI_XulLDLockDisplay = XulLock;
    c.QVUI_XulLDUnlockDisplay = XulUnlock;
    c.UIRL_Create = RLCreate;
    c.UIRL_Destroy = Destroy;
    c.UIRL_SetRCFile = RLSetFile;
    c.UISL_Create = SLCreate;
    c.UISL_Destroy = Destroy;
    c.UISL_SetTextPacakge = SLSetFile;
    c.UIUL_Create = ULCreate;
    c.UIUL_Destroy = Destroy;
  }
  ~FakeResources() {
    g_UIResourceCalls = saved_;
    s_cur = nullptr;
  }

  static FakeResources *s_cur;

 private:
  UIResourceCalls saved_;
  static MHandle New(MHandle app) {
    FakeXulLoader *l = (FakeXulLoader *)UTIL_MMemAlloc(app, sizeof(FakeXulLoader));
    if (!l) return nullptr;
    s_cur->live++;
    memset(l, 0, sizeof(*l));
    l->app = app;
    return l;
  }
  static MRESULT Destroy(MHandle loader) {
    if (!loader) return MERR_INVALID_PARAM;
    s_cur->live--;
    UTIL_MMemFree(((FakeXulLoader *)loader)->app, loader);
    return 0;
  }
  static MRESULT XulCreate(const XulLoaderParam *p, MHandle *out) {
    if (!p || !p->stream || !out) return MERR_INVALID_PARAM;
    s_cur->xulCreateHadUid.push_back(p->uid != nullptr);
    if (s_cur->xulCreate) return s_cur->xulCreate;
    FakeXulLoader *l = (FakeXulLoader *)New(p->app);
    if (!l) return MERR_NO_MEMORY;
    l->hasUid = p->uid != nullptr;
    if (p->uid) l->uid = *p->uid;
    *out = l;
    return 0;
  }
  static MRESULT XulDestroy(MHandle loader) { return Destroy(loader); }
  static MRESULT XulSetBinID(MHandle loader, MDWord id) {
    if (!loader) return MERR_INVALID_PARAM;
    ((FakeXulLoader *)loader)->binId = id;
    s_cur->binIds.push_back(id);
    return 0;
  }
  static MRESULT XulGetResource(MHandle loader, MDWord, MChar *image, MInt32, MChar *package,
                                MInt32, MChar *language) {
    if (!loader) return MERR_INVALID_PARAM;
    if (s_cur->getResource) return s_cur->getResource;
    snprintf(image, 256, "%s", s_cur->image.c_str());
    snprintf(package, 256, "%s", s_cur->package.c_str());
    snprintf(language, 256, "%s", s_cur->code.c_str());
    return 0;
  }
  static MRESULT XulLock(MHandle loader, DisplayProfile **profile) {
    if (!loader || !profile) return MERR_INVALID_PARAM;
    *profile = nullptr;
    if (s_cur->lockDisplay) return s_cur->lockDisplay;
    const size_t n = s_cur->surfaces.size();
    DisplayProfile *p = (DisplayProfile *)MMemAlloc(nullptr, sizeof(DisplayProfile));
    DisplaySurfaceEntry *e =
        (DisplaySurfaceEntry *)MMemAlloc(nullptr, (MDWord)(sizeof(DisplaySurfaceEntry) * (n + 1)));
    if (!p || !e) {
      MMemFree(nullptr, p);
      MMemFree(nullptr, e);
      return MERR_NO_MEMORY;
    }
    memset(p, 0, sizeof(*p));
    memset(e, 0, sizeof(DisplaySurfaceEntry) * (n + 1));
    for (size_t i = 0; i < n; i++) {
      e[i].type = s_cur->surfaces[i].id;
      e[i].width = s_cur->surfaces[i].width;
      e[i].height = s_cur->surfaces[i].height;
      e[i].visible = 1;
      e[i].classId = UIDISP_CLASS_SURFACE_GL;
    }
    p->reserved = s_cur->openGLFlag;
    p->driverClass = UIDISP_CLASS_DRIVER;
    p->surfaceCount = (MInt32)n;
    p->surfaces = e;
    if (n) {
      p->width = e[0].width;
      p->height = e[0].height;
    }
    *profile = p;
    return 0;
  }
  static MRESULT XulUnlock(MHandle, DisplayProfile **profile) {
    if (!profile) return MERR_INVALID_PARAM;
    if (*profile) {
      MMemFree(nullptr, (*profile)->surfaces);
      MMemFree(nullptr, *profile);
    }
    *profile = nullptr;
    return 0;
  }
  static MRESULT RLCreate(const UIRL_CreateParam *p, MHandle *out) {
    if (!p || !out) return MERR_INVALID_PARAM;
    *out = New(p->app);
    return *out ? 0 : MERR_NO_MEMORY;
  }
  static MRESULT RLSetFile(MHandle loader, const MChar *name) {
    if (!loader || !name) return MERR_INVALID_PARAM;
    s_cur->rcFiles.push_back(name);
    return s_cur->setRCFile;
  }
  static MRESULT SLCreate(const UISL_CreateParam *p, MHandle *out) {
    if (!p || !out) return MERR_INVALID_PARAM;
    *out = New(p->app);
    return *out ? 0 : MERR_NO_MEMORY;
  }
  static MRESULT SLSetFile(MHandle loader, const MChar *name) {
    if (!loader || !name) return MERR_INVALID_PARAM;
    s_cur->textFiles.push_back(name);
    return s_cur->setText;
  }
  static MRESULT ULCreate(const UIUL_CreateParam *p, MHandle *out) {
    if (!p || !out) return MERR_INVALID_PARAM;
    s_cur->ueBases.push_back(p->basePath ? p->basePath : "");
    *out = New(p->app);
    return *out ? 0 : MERR_NO_MEMORY;
  }
};

inline FakeResources *FakeResources::s_cur = nullptr;

// The GL layer's installation, as a recording engine needs it: counted, answering `result`.
struct FakeRegisterES {
  static inline int calls = 0;
  static inline MRESULT result = 0;
  static MRESULT Fn(MHandle) {
    calls++;
    return result;
  }
  FakeRegisterES() {
    calls = 0;
    result = 0;
    UISYS_TestSetRegisterES(Fn);
  }
  ~FakeRegisterES() { UISYS_TestSetRegisterES(nullptr); }
};

constexpr QVUI_UID kUID = {{1, 0xAB, 0, 0xFFFFFFFFu}};
constexpr QVUI_UID kUID2 = {{2, 3, 4, 5}};

// An instance over the recording engine with one UI folder that holds the library kUID (its
// "xul.xbl" and 3D package present), the stand-in loaders and the GL layer stand-in.
struct Display {
  FakeResources res;
  FakeRegisterES es;
  qvtest::UIFolder folder;
  uiapptest::Instance inst;
  explicit Display(const QVUI_SyncProcs *sync = nullptr) : inst(sync) {
    EXPECT_FALSE(folder.Path().empty());
    Library(kUID);
    EXPECT_EQ(QVUI_RegisterUIFolder(inst.app, folder.Path().c_str()), 0u);
  }
  void Library(const QVUI_UID &uid) {
    EXPECT_TRUE(folder.Write(uid, "xul.xbl", {1, 2, 3}));
    EXPECT_TRUE(folder.Write(uid, "model.bin", {4, 5, 6}));
  }
  std::string Dir(const QVUI_UID &uid = kUID) { return folder.Library(uid); }
  MRESULT Bind(MInt32 type = 2, const QVUI_UID *uid = &kUID, MRECT view = {0, 0, 640, 480}) {
    return QVUI_InitDisplayParam(inst.app, uid, type, (MHandle)0x1234, (MHandle)0x5678, &view);
  }
  UISystem *Sys() const { return (UISystem *)UIAPP_GetUISystem(inst.app); }
  qvtest::RecordingEngine *Engine() const {
    return (qvtest::RecordingEngine *)UIAPP_GetCurQVAE(inst.app);
  }
  MInt32 Tasks() const { return UIAPP_GetTaskMgr(inst.app)->count; }
};

}  // namespace uisystest

#endif
