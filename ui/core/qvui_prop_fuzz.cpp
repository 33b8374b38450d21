// Fuzzes the instance properties: random QVUI_SetProp and QVUI_GetProp sequences on an instance
// over the recording engine, with or without a display bound (a UI library folder with stand-in
// loaders). IDs whose values hold pointers are given valid records: the input chooses among
// them. The instance must stay destroyable and nothing may leak.
//
// Input: a flags byte (bit 0: bind a display; bits 1 to 3: the display type), then commands:
// kind (bit 0: get), property ID, size adjustment, and up to 32 value bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "engine/gl/qvgl.h"
#include "platform/ui_alloc.h"
#include "qvui/qvcm.h"
#include "qvui/qvmem.h"
#include "qvui/qvui.h"
#include "recording_engine.h"
#include "ui/core/ui_calls.h"
#include "ui/core/uiapp.h"
#include "ui/core/uidispcore.h"
#include "ui/core/uidispdrv.h"
#include "ui/core/uidispsurface.h"
#include "ui/core/uisystem.h"

namespace {

const QVUI_UID kUID = {{1, 2, 3, 4}};

// Stand-in loaders: one display surface of 320 x 240; every loader is a heap block.
MRESULT NewLoader(MHandle *out) {
  *out = MMemAlloc(nullptr, 8);
  return *out ? 0 : 4;
}
MRESULT FreeLoader(MHandle loader) {
  MMemFree(nullptr, loader);
  return 0;
}
MRESULT XulCreate(const XulLoaderParam *, MHandle *out) {
  return NewLoader(out);
}
MRESULT RLCreate(const UIRL_CreateParam *, MHandle *out) {
  return NewLoader(out);
}
MRESULT SLCreate(const UISL_CreateParam *, MHandle *out) {
  return NewLoader(out);
}
MRESULT ULCreate(const UIUL_CreateParam *, MHandle *out) {
  return NewLoader(out);
}
MRESULT Accept(MHandle, const MChar *) {
  return 0;
}
MRESULT SetBin(MHandle, MDWord) {
  return 0;
}
MRESULT Names(MHandle, MDWord, MChar *image, MInt32, MChar *package, MInt32, MChar *code) {
  strcpy(image, "res.dat");
  strcpy(package, "model.bin");
  strcpy(code, "en");
  return 0;
}
DisplaySurfaceEntry s_surface;
DisplayProfile s_profile;
MRESULT Lock(MHandle, DisplayProfile **profile) {
  memset(&s_surface, 0, sizeof(s_surface));
  s_surface.width = 320;
  s_surface.height = 240;
  s_surface.visible = 1;
  s_surface.classId = UIDISP_CLASS_SURFACE_GL;
  memset(&s_profile, 0, sizeof(s_profile));
  s_profile.driverClass = UIDISP_CLASS_DRIVER;
  s_profile.surfaceCount = 1;
  s_profile.surfaces = &s_surface;
  s_profile.width = 320;
  s_profile.height = 240;
  *profile = &s_profile;
  return 0;
}
MRESULT Unlock(MHandle, DisplayProfile **profile) {
  *profile = nullptr;
  return 0;
}
MRESULT NoGL(MHandle) {
  return 0;
}

std::string s_folder;

// Removes the UI folder when the process ends.
void RemoveFolder() {
  const std::string lib = s_folder + "/00000001-00000002-00000003-00000004";
  unlink((lib + "/xul.xbl").c_str());
  unlink((lib + "/model.bin").c_str());
  rmdir(lib.c_str());
  rmdir(s_folder.c_str());
}

// The UI folder with the library's "xul.xbl" and 3D package, made once.
const std::string &Folder() {
  std::string &path = s_folder;
  if (!path.empty()) return path;
  char tmpl[] = "/tmp/qvui_prop_fuzz_XXXXXX";
  if (!mkdtemp(tmpl)) abort();
  path = tmpl;
  const std::string lib = path + "/00000001-00000002-00000003-00000004";
  if (mkdir(lib.c_str(), 0700) != 0) abort();
  for (const char *name : {"/xul.xbl", "/model.bin"}) {
    FILE *f = fopen((lib + name).c_str(), "wb");
    if (!f) abort();
    fputs("x", f);
    fclose(f);
  }
  atexit(RemoveFolder);
  return path;
}

void Install() {
  UIResourceCalls &c = g_UIResourceCalls;
  c.QVUI_XulLDCreate = XulCreate;
  c.QVUI_XulLDDestroy = FreeLoader;
  c.QVUI_XulLDSetBinID = SetBin;
  c.QVUI_XulLDGetResource = Names;
  c.QVUI_XulLDLockDisplay = Lock;
  c.QVUI_XulLDUnlockDisplay = Unlock;
  c.UIRL_Create = RLCreate;
  c.UIRL_Destroy = FreeLoader;
  c.UIRL_SetRCFile = Accept;
  c.UISL_Create = SLCreate;
  c.UISL_Destroy = FreeLoader;
  c.UISL_SetTextPacakge = Accept;
  c.UIUL_Create = ULCreate;
  c.UIUL_Destroy = FreeLoader;
  UISYS_TestSetRegisterES(NoGL);
}

MInt32 DrawText(MHandle, const MChar *, const QVUI_FontInfo *, MRECT *, MBITMAP *) {
  return 0;
}

struct Input {
  const uint8_t *p;
  size_t n;
  uint8_t Byte() {
    if (!n) return 0;
    n--;
    return *p++;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool once = (Install(), Folder(), true);
  (void)once;
  Input in = {data, size};
  MHandle cm = nullptr, app = nullptr;
  if (QVCM_Create(nullptr, &cm) != 0) return 0;
  qvtest::RegisterRecordingEngine(cm);
  QVUI_AppInitParam ip = {};
  ip.fnDrawText = DrawText;
  if (QVUI_Create(cm, &app, &ip) != 0) {
    QVCM_Destroy(cm);
    return 0;
  }
  const uint8_t flags = in.Byte();
  if (flags & 1) {
    QVUI_RegisterUIFolder(app, Folder().c_str());
    const MRECT view = {0, 0, 640, 480};
    QVUI_InitDisplayParam(app, &kUID, (flags >> 1) & 7, (MHandle)0x10, (MHandle)0x20, &view);
  }
  // Records that pointer-valued properties may name: they outlive the calls.
  MBITMAP target = {};
  MRECT rect = {0, 0, 8, 8};
  while (in.n) {
    const uint8_t kind = in.Byte();
    const MDWord id = in.Byte() % 44;
    const int8_t adjust = (int8_t)in.Byte();
    alignas(8) uint8_t value[64] = {0};
    const size_t take = in.n < 32 ? in.n : 32;
    memcpy(value, in.p, take);
    in.p += take;
    in.n -= take;
    MInt32 lsize = 4;
    switch (id) {
      case QVUI_PROP_OFFSCREEN:
        lsize = sizeof(MBITMAP);
        memset(value + offsetof(MBITMAP, plane), 0, sizeof(target.plane));
        break;
      case QVUI_PROP_NATIVE_WINDOW:
        lsize = sizeof(MHandle);
        break;
      case QVUI_PROP_REINIT_EGL:
        lsize = sizeof(QVUI_ReInitEGL);
        break;
      case QVUI_PROP_REF_ELEMENT:
      case QVUI_PROP_HIT_ELEMENT: {
        lsize = sizeof(QVUI_ElementRef);
        QVUI_ElementRef ref = {};
        memcpy(&ref.dwElementID, value, 4);
        memcpy(value, &ref, sizeof(ref));
        break;
      }
      case QVUI_PROP_SCREENSHOT: {
        lsize = sizeof(QVGL_ReadBackParam);
        QVGL_ReadBackParam rb;
        memcpy(&rb, value, sizeof(rb));
        rb.pRect = (value[0] & 1) ? &rect : nullptr;
        rb.pTarget = (value[0] & 2) ? &target : nullptr;
        memcpy(value, &rb, sizeof(rb));
        break;
      }
      case QVUI_PROP_DRAW_TEXT:
      case QVUI_PROP_MEASURE_TEXT: {
        lsize = sizeof(QVUI_FnDrawText);
        QVUI_FnDrawText fn = (value[0] & 1) ? DrawText : nullptr;
        memset(value, 0, sizeof(value));
        if (id == QVUI_PROP_DRAW_TEXT) memcpy(value, &fn, sizeof(fn));
        break;
      }
      default:
        lsize = 4 * (1 + (value[31] & 7));
        break;
    }
    // A wrong size now and then, within the value's room (a pointer record of the wrong size is
    // refused before it is read; of the right size it holds valid pointers).
    if (adjust % 5 == 0) lsize += adjust % 17;
    if (lsize > (MInt32)sizeof(value)) lsize = sizeof(value);
    if (kind & 1)
      QVUI_GetProp(app, id, value, lsize);
    else
      QVUI_SetProp(app, id, (kind & 2) ? nullptr : value, lsize);
  }
  QVUI_Destroy(app);
  QVCM_Destroy(cm);
  return 0;
}
