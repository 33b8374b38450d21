// The page-turn loader (see uiul.h).
#include "ui/resources/uiul.h"

#include <string.h>

#include "platform/ui_alloc.h"
#include "qvui/qvae.h"
#include "qvui/qverror.h"
#include "qvui/qvstream.h"
#include "qvui/qvstring.h"

namespace {

constexpr const MChar *kPortraitEnding = ".ue";
// The longer of the two endings: its five characters make kNameSize 254 + 5 + 1 = 260. Load builds
// the name with unchecked copies, so a longer ending needs a larger kNameSize.
constexpr const MChar *kLandscapeEnding = "_l.ue";
// The base path, the longer ending and the terminator.
constexpr size_t kNameSize = UIUL_BASE_PATH_MAX + 5 + 1;

// One orientation: its stream while loaded, and the handle the component gave for it.
struct Orientation {
  MStream stream;
  MBool loaded;
  // Kept apart from the handle so that no handle value, 0 included, has to mean "none". Loaded
  // without a handle means the attach failed.
  MBool hasHandle;
  MInt32 handle;
};

struct Loader {
  MHandle app;
  MHandle component;
  Orientation portrait;
  Orientation landscape;
  MChar basePath[UIUL_BASE_PATH_MAX + 2];
};

inline Loader *L(MHandle h) {
  return static_cast<Loader *>(h);
}

// The component's table: the engine's layout (slot 4 attaches, slot 5 detaches).
inline const QVAE_Interface *Table(MHandle component) {
  return *static_cast<const QVAE_Interface *const *>(component);
}

// Detaches before closing, so the component gives up the resource while its stream is still open.
// On a zeroed orientation both tests fail, so a repeated unload does nothing.
void Unload(Loader *l, Orientation *o) {
  if (o->hasHandle && l->component) Table(l->component)->DetachRes(l->component, o->handle);
  if (o->stream) MStreamClose(o->stream);
  *o = Orientation{};
}

MRESULT Load(Loader *l, Orientation *o, const MChar *ending, MInt32 *handle) {
  if (!l || !handle) return MERR_INVALID_PARAM;
  if (o->loaded && o->hasHandle) {
    *handle = o->handle;
    return 0;
  }
  MChar name[kNameSize];
  MSCsCpy(name, l->basePath);
  MSCsCat(name, ending);
  MStream s = MStreamOpenFromFileS(name, MSTREAM_MODE_READ);
  // Until here the orientation is untouched, so a file that won't open leaves an earlier stream in
  // place.
  if (!s) return MERR_FILE_OPEN;
  if (!l->component) {
    // The orientation does not own the stream yet, so it is closed here.
    MStreamClose(s);
    return MERR_INVALID_PARAM;
  }
  // An earlier load whose attach failed: its stream goes before the new one takes its place.
  Unload(l, o);
  // Stored before the attach: if that fails, Unload still finds the stream and closes it, with no
  // handle to detach.
  o->stream = s;
  o->loaded = MTRUE;
  const MRESULT res = Table(l->component)->AttachRes(l->component, s, handle);
  if (res == 0) {
    o->hasHandle = MTRUE;
    o->handle = *handle;
  }
  return res;
}

}  // namespace

MRESULT UIUL_Create(const UIUL_CreateParam *param, MHandle *loader) {
  if (!param || !loader || !param->basePath) return MERR_INVALID_PARAM;
  if (MSCsLen(param->basePath) > UIUL_BASE_PATH_MAX) return MERR_INVALID_PARAM;
  Loader *l = static_cast<Loader *>(UTIL_MMemAlloc(param->app, sizeof(Loader)));
  if (!l) return MERR_NO_MEMORY;
  // Zeroing makes both orientations empty, so destroying a loader that never loaded detaches and
  // closes nothing.
  memset(l, 0, sizeof(*l));
  l->app = param->app;
  l->component = param->component;
  MSCsCpy(l->basePath, param->basePath);
  *loader = l;
  return 0;
}

MRESULT UIUL_Destroy(MHandle loader) {
  Loader *l = L(loader);
  if (!l) return MERR_INVALID_PARAM;
  // Calls into the component when a handle is kept, so the component must still exist here.
  Unload(l, &l->portrait);
  Unload(l, &l->landscape);
  UTIL_MMemFree(l->app, l);
  return 0;
}

MRESULT UIUL_LoadP(MHandle loader, MInt32 *handle) {
  // Null is tested before the member's address is formed; Load's own test would come too late.
  return loader ? Load(L(loader), &L(loader)->portrait, kPortraitEnding, handle)
                : MERR_INVALID_PARAM;
}

MRESULT UIUL_LoadL(MHandle loader, MInt32 *handle) {
  return loader ? Load(L(loader), &L(loader)->landscape, kLandscapeEnding, handle)
                : MERR_INVALID_PARAM;
}

MRESULT UIUL_UnloadP(MHandle loader) {
  if (!loader) return MERR_INVALID_PARAM;
  Unload(L(loader), &L(loader)->portrait);
  return 0;
}

MRESULT UIUL_UnloadL(MHandle loader) {
  if (!loader) return MERR_INVALID_PARAM;
  Unload(L(loader), &L(loader)->landscape);
  return 0;
}
