// The application's image and string services.
#include "ui/core/uiapp_resources.h"

#include <string.h>

#include "qvui/qverror.h"
#include "ui/core/ui_calls.h"
#include "ui/core/uiapp.h"
#include "ui/core/uisystem.h"

namespace {

// The image source a test gave one application.
MHandle s_sourceApp = MNull;
// One slot serves the whole process: giving a second application a source takes it away from the
// first. The record holds meaning only while s_sourceApp is set.
UIAPP_TestImageSource s_source;

// The test for a null handle comes first because an empty slot is null too; without it a null
// application would match the empty slot.
const UIAPP_TestImageSource *Source(MHandle app) {
  return app && app == s_sourceApp ? &s_source : MNull;
}

// The UI library of that UID (null: the first), opened on first use; null when it cannot be.
UISubSystem *Library(MHandle app, const QVUI_UID *uid) {
  return QVUISystemGetSubsystemByUID((UISystem *)UIAPP_GetUISystem(app), uid);
}

MHandle ImageLoader(MHandle app, const QVUI_UID *uid) {
  return QVUISubSystemGetResloader(Library(app, uid));
}

}  // namespace

MRESULT UIAPP_LoadString(MHandle app, const QVUI_UID *uid, MDWord textID, MWChar *buffer,
                         MInt32 capacity) {
  (void)uid;
  if (!app) return MERR_INVALID_PARAM;
  const UIAPP_Context *a = (const UIAPP_Context *)app;
  // The host is asked only when there is a buffer with room in it. Any nonzero answer counts as
  // "not found" and falls through to the library, which then gets the same buffer.
  if (a->fnLoadString && buffer && capacity > 0 &&
      a->fnLoadString(a->hUserData, textID, buffer, capacity) == 0)
    return 0;
  // Tested before the library is looked up, so that a display not yet bound answers 5 and a
  // missing library or loader answers 2.
  if (!UIAPP_GetUISystem(app)) return MERR_BAD_STATE;
  MHandle loader = QVUISubSystemGetStrloader(Library(app, uid));
  if (!loader || !g_UIResourceCalls.UISL_LoadString) return MERR_INVALID_PARAM;
  return g_UIResourceCalls.UISL_LoadString(loader, textID, buffer, capacity);
}

MRESULT UIAPP_LockBitmap(MHandle app, const QVUI_UID *uid, ImageKey *key, MBITMAP **bitmap) {
  if (!app) return MERR_INVALID_PARAM;
  // The UID is written before either path is chosen, so the test source and the loader see the
  // same key. With a null uid the key keeps what the caller put there.
  if (key && uid) key->uid = *uid;
  // A test's image source serves this lock too: the key names the colour space it asks for.
  if (const UIAPP_TestImageSource *s = Source(app)) {
    if (!key || !bitmap) return MERR_INVALID_PARAM;
    // This lock has no mask to give, so the source is told with a null mask that none is wanted.
    return s->Lock32(s->user, key, bitmap, MNull);
  }
  if (!UIAPP_GetUISystem(app)) return MERR_BAD_STATE;
  MHandle loader = ImageLoader(app, uid);
  // A row of the call table may be empty, so it is tested before each call just like the loader.
  if (!loader || !g_UIResourceCalls.UIRL_LockBitmap) return MERR_INVALID_PARAM;
  return g_UIResourceCalls.UIRL_LockBitmap(loader, key, bitmap);
}

MRESULT UIAPP_LockBitmap32(MHandle app, const QVUI_UID *uid, ImageKey *key, MBITMAP **bitmap,
                           MBITMAP **mask) {
  if (!app) return MERR_INVALID_PARAM;
  if (key && uid) key->uid = *uid;
  if (const UIAPP_TestImageSource *s = Source(app)) {
    if (!key || !bitmap) return MERR_INVALID_PARAM;
    return s->Lock32(s->user, key, bitmap, mask);
  }
  if (!UIAPP_GetUISystem(app)) return MERR_BAD_STATE;
  MHandle loader = ImageLoader(app, uid);
  if (!loader || !g_UIResourceCalls.UIRL_LockBitmap32) return MERR_INVALID_PARAM;
  return g_UIResourceCalls.UIRL_LockBitmap32(loader, key, bitmap, mask);
}

MRESULT UIAPP_UnlockBitmap(MHandle app, const QVUI_UID *uid, MBITMAP *bitmap) {
  (void)uid;
  if (!app) return MERR_INVALID_PARAM;
  // A bitmap goes back to whoever is the source now, not to the one that locked it. A test must
  // therefore give back its bitmaps before it sets or removes a source.
  if (const UIAPP_TestImageSource *s = Source(app)) return s->Unlock(s->user, bitmap);
  if (!UIAPP_GetUISystem(app)) return MERR_BAD_STATE;
  MHandle loader = ImageLoader(app, uid);
  if (!loader || !g_UIResourceCalls.UIRL_UnlockBitmap) return MERR_INVALID_PARAM;
  return g_UIResourceCalls.UIRL_UnlockBitmap(loader, bitmap);
}

MRESULT UIAPP_GetCompressInfo(MHandle app, const QVUI_UID *uid, MDWord imageID, MInt32 *flag,
                              MByte *info) {
  if (!app || !info) return MERR_INVALID_PARAM;
  if (!UIAPP_GetUISystem(app)) return MERR_BAD_STATE;
  MHandle loader = ImageLoader(app, uid);
  if (!loader || !g_UIResourceCalls.UIRL_GetCompressInfo) return MERR_INVALID_PARAM;
  return g_UIResourceCalls.UIRL_GetCompressInfo(loader, imageID, flag, info);
}

MRESULT UIAPP_LoadUePres(MHandle app, const QVUI_UID *uid, MInt32 *handle) {
  if (!app) return MERR_INVALID_PARAM;
  MHandle loader = QVUISubSystemGetUeloader(Library(app, uid));
  // The loader is handed on untested; only the empty table row is answered here.
  if (!g_UIResourceCalls.UIUL_LoadP) return MERR_INVALID_PARAM;
  return g_UIResourceCalls.UIUL_LoadP(loader, handle);
}

MRESULT UIAPP_LoadUeLres(MHandle app, const QVUI_UID *uid, MInt32 *handle) {
  if (!app) return MERR_INVALID_PARAM;
  MHandle loader = QVUISubSystemGetUeloader(Library(app, uid));
  if (!g_UIResourceCalls.UIUL_LoadL) return MERR_INVALID_PARAM;
  return g_UIResourceCalls.UIUL_LoadL(loader, handle);
}

MVoid UIAPP_TestSetImageSource(MHandle app, const UIAPP_TestImageSource *source) {
  // A null source empties the slot whatever application is passed. The old record stays in
  // s_source, but Source no longer hands it out.
  s_sourceApp = source ? app : MNull;
  if (source) s_source = *source;
}
