// The application's display side: binding the display (the UI system, then the texture
// manager) and the settings that go to the UI system, its libraries, the texture manager or the
// engine.
#include <math.h>
#include <string.h>

#include "qvui/qverror.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/uiapp.h"
#include "ui/core/uisystem.h"

namespace {

// The texture manager's cache limit when no other was set before the display was bound.
constexpr MInt32 kDefaultTextureLimit = 0x600000;

inline UIAPP_Context *A(MHandle app) {
  return (UIAPP_Context *)app;
}

inline UISystem *Sys(MHandle app) {
  return (UISystem *)A(app)->uiSystem;
}

inline DMTextureMgr *Textures(MHandle app) {
  return (DMTextureMgr *)A(app)->textureMgr;
}

}  // namespace

MRESULT UIAPP_InitDisplay(MHandle app, const QVUI_UID *uid, MInt32 displayType,
                          MHandle nativeWindow, MHandle deviceContext, const MRECT *viewport) {
  if (!app || !viewport) return MERR_INVALID_PARAM;
  UIAPP_Context *a = A(app);
  // A display is bound once: a second one would orphan the first with its tasks and engine.
  if (a->uiSystem) return MERR_BAD_STATE;
  const MRECT previous = a->viewport;
  const MFloat ratioX = a->ratioX, ratioY = a->ratioY;
  a->viewport = *viewport;
  const UISystemParam p = {nativeWindow, deviceContext, *viewport, app, displayType, uid};
  UISystem *sys = MNull;
  MRESULT res = QVUISystemCreate(&p, &sys);
  if (res == 0) {
    a->uiSystem = sys;
    const MInt32 limit = a->props.textureLimitSet ? a->props.textureLimit : kDefaultTextureLimit;
    const DMTM_CreateParam tp = {app, (MUInt32)displayType > 1 ? DMTM_MODE_EXACT : DMTM_MODE_SHARED,
                                 limit};
    DMTextureMgr *mgr = MNull;
    res = DMTM_Create(&tp, &mgr);
    a->textureMgr = mgr;
  }
  // A failed start-up leaves the instance as it was: no display, no tasks, no texture manager.
  if (res != 0) {
    QVUISystemDestroy((UISystem *)a->uiSystem);
    a->uiSystem = MNull;
    a->viewport = previous;
    a->ratioX = ratioX;
    a->ratioY = ratioY;
  }
  return res;
}

MRESULT UIAPP_GetSurfaceSize(MHandle app, const QVUI_UID *uid, MInt32 *width, MInt32 *height) {
  if (!app) return MERR_INVALID_PARAM;
  if (!Sys(app)) return MERR_BAD_STATE;
  return QVUISystemGetSurfaceSize(Sys(app), uid, width, height);
}

MInt32 UIAPP_GetBinID(MHandle app, const QVUI_UID *uid) {
  if (!app) return MERR_INVALID_PARAM;
  return QVUISystemGetBinID(Sys(app), uid);
}

MRESULT UIAPP_SetOffScreenBuffer(MHandle app, const MBITMAP *bitmap) {
  if (!app || !bitmap || !Sys(app) || !QVUISystemGetQVAE(Sys(app))) return MERR_INVALID_PARAM;
  // The engine reads the record at every later frame: it gets the instance's own copy.
  A(app)->props.offscreen = *bitmap;
  return QVUISystemSetOffScreenBuffer(Sys(app), &A(app)->props.offscreen);
}

MRESULT UIAPP_SetNativeWnd(MHandle app, MHandle window) {
  if (!app || !Sys(app)) return MERR_INVALID_PARAM;
  return QVUISystemSetNativeWnd(Sys(app), window);
}

MRESULT UIAPP_SetReInitGLES(MHandle app, MHandle window, MHandle deviceContext) {
  if (!app) return MERR_INVALID_PARAM;
  if (Sys(app) && window && deviceContext) {
    QVUISystemSetNativeWnd(Sys(app), window);
    QVUISystemSetDeviceContext(Sys(app), deviceContext);
  }
  return 0;
}

MRESULT UIAPP_ChangeScreen(MHandle app, const MRECT *viewport, MFloat ratioX, MFloat ratioY) {
  if (!app || !viewport) return MERR_INVALID_PARAM;
  if (!Sys(app)) return MERR_BAD_STATE;
  // Touch coordinates are divided by the ratio: it must be a finite number above 0.
  if (!(isfinite(ratioX) && ratioX > 0.0f && isfinite(ratioY) && ratioY > 0.0f))
    return MERR_INVALID_PARAM;
  UIAPP_SetRatio(app, ratioX, ratioY);
  UIAPP_SetViewPort(app, viewport);
  const UISYS_ChangeScreen screen = {*viewport, ratioX, ratioY};
  return QVUISystemChangeScreen(Sys(app), &screen);
}

MRESULT UIAPP_GetUpdateRect(MHandle app, MRECT *rect) {
  if (!app || !rect) return MERR_INVALID_PARAM;
  if (!Sys(app)) return MERR_BAD_STATE;
  return QVUISystemGetUpdateRect(Sys(app), rect);
}

MRESULT UIAPP_SetWTType(MHandle app, MInt32 type) {
  if (!app) return MERR_INVALID_PARAM;
  return QVUISystemSetWTType(Sys(app), type);
}

MInt32 UIAPP_GetWTType(MHandle app) {
  return app ? QVUISystemGetWTType(Sys(app)) : -1;
}

MRESULT UIAPP_SetTextureCacheSize(MHandle app, MInt32 limit) {
  if (!app) return MERR_INVALID_PARAM;
  if (Textures(app)) {
    DMTM_SetCacheLimit(Textures(app), limit);
  } else {
    // Kept for the texture manager that binding the display creates.
    A(app)->props.textureLimit = limit;
    A(app)->props.textureLimitSet = 1;
  }
  return 0;
}

MInt32 UIAPP_GetTextureCacheSize(MHandle app) {
  if (!app) return 0;
  if (Textures(app)) return DMTM_GetCacheLimit(Textures(app));
  return A(app)->props.textureLimitSet ? A(app)->props.textureLimit : kDefaultTextureLimit;
}

MInt64 UIAPP_GetUsedTexture(MHandle app) {
  return app ? DMTM_GetCurrentCacheSize(Textures(app)) : 0;
}
