// The application's image and string services.
#include "ui/core/uiapp_resources.h"

#include <string.h>

#include "qvui/qverror.h"
#include "ui/core/uiapp.h"

namespace {

// The image source a test gave one application.
MHandle s_sourceApp = MNull;
UIAPP_TestImageSource s_source;

const UIAPP_TestImageSource *Source(MHandle app) {
  return app && app == s_sourceApp ? &s_source : MNull;
}

}  // namespace

MRESULT UIAPP_LoadString(MHandle app, const QVUI_UID *uid, MDWord textID, MWChar *buffer,
                         MInt32 capacity) {
  (void)uid;
  if (!app) return MERR_INVALID_PARAM;
  const UIAPP_Context *a = (const UIAPP_Context *)app;
  if (a->fnLoadString && buffer && capacity > 0 &&
      a->fnLoadString(a->hUserData, textID, buffer, capacity) == 0)
    return 0;
  if (!UIAPP_GetUISystem(app)) return MERR_BAD_STATE;
  // The UI libraries' string files come with the UI system's subsystems.
  return MERR_INVALID_PARAM;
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
  return MERR_INVALID_PARAM;
}

MRESULT UIAPP_UnlockBitmap(MHandle app, const QVUI_UID *uid, MBITMAP *bitmap) {
  (void)uid;
  if (!app) return MERR_INVALID_PARAM;
  if (const UIAPP_TestImageSource *s = Source(app)) return s->Unlock(s->user, bitmap);
  if (!UIAPP_GetUISystem(app)) return MERR_BAD_STATE;
  return MERR_INVALID_PARAM;
}

MVoid UIAPP_TestSetImageSource(MHandle app, const UIAPP_TestImageSource *source) {
  s_sourceApp = source ? app : MNull;
  if (source) s_source = *source;
}
