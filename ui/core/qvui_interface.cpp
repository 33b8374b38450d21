// The native interface of a library instance beyond its life cycle: binding the display, host
// input, the display and engine requests, text, strings, user textures and bitmaps of a UI
// library's images. Each function checks its arguments and hands the call to the part that
// does the work.
#include <math.h>
#include <string.h>

#include "platform/qv_saturate.h"
#include "platform/ui_alloc.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvui.h"
#include "ui/core/dmshadingmgr.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/uiapp.h"
#include "ui/core/uiapp_resources.h"
#include "ui/core/uiutils.h"

namespace {

DMTextureMgr *Textures(MHandle app) {
  return (DMTextureMgr *)UIAPP_GetCurTextureMgr(app);
}

// A touch coordinate in UI units: the screen coordinate (signed: a finger past the left or top
// edge is a small negative number) divided by the ratio of its axis, truncated toward zero. A
// ratio that cannot divide leaves it in screen pixels.
QVUI_MsgParam ToUi(QVUI_MsgParam screen, MFloat ratio) {
  // The cast to signed comes before the division, so the value keeps its sign: 300 at a ratio of
  // 1.5 becomes 200, and -3 at a ratio of 2 becomes -1.
  const MInt32 v = (MInt32)screen;
  // A zero ratio would divide to infinity or NaN, and an infinite one would collapse every finite
  // coordinate to 0.
  if (ratio == 0.0f || !isfinite(ratio)) return v;
  return QvFloatToInt32((MFloat)v / ratio);
}

bool IsTouch(MDWord msgId) {
  // For these three messages the two parameters are an x and a y to be scaled; the parameters of
  // other messages reach the instance unchanged.
  return msgId == QVUI_MSG_TOUCH_DOWN || msgId == QVUI_MSG_TOUCH_MOVE || msgId == QVUI_MSG_TOUCH_UP;
}

// The colour IDs a bitmap of a UI library's image can be made in.
bool IsBitmapFormat(MUInt32 colorId) {
  switch (colorId) {
    case QVCOLOR_RGB565:
    case QVCOLOR_RGB888:
    case QVCOLOR_BGR888:
    case QVCOLOR_ARGB8888:
    case QVCOLOR_GRAY8:
      return true;
    default:
      return false;
  }
}

}  // namespace

MRESULT QVUI_InitDisplayParam(MHandle hApp, const QVUI_UID *pUID, MInt32 lDisplayType,
                              MHandle hNativeWindow, MHandle hDeviceContext,
                              const MRECT *pViewport) {
  if (!hApp) return MERR_INVALID_PARAM;
  return UIAPP_InitDisplay(hApp, pUID, lDisplayType, hNativeWindow, hDeviceContext, pViewport);
}

MRESULT QVUI_InjectSysMessage(MHandle hApp, MDWord dwMsgID, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  MFloat rx = 0.0f, ry = 0.0f;
  // Both ratios start at 0, the value ToUi treats as "do not divide", so an axis whose ratio is
  // not filled in keeps its screen pixels.
  UIAPP_GetRatio(hApp, &rx, &ry);
  if (IsTouch(dwMsgID)) {
    p1 = ToUi(p1, rx);
    p2 = ToUi(p2, ry);
  }
  if (!hApp) return MERR_INVALID_PARAM;
  return UIAPP_InjectMsg(hApp, dwMsgID, p1, p2);
}

MRESULT QVUI_GetDisplayInfo(MHandle hApp, MDWord dwUnused, QVUI_DisplayInfo *pInfo) {
  (void)dwUnused;
  if (!hApp || !pInfo) return MERR_INVALID_PARAM;
  // A missing UI system is MERR_BAD_STATE here, while QVUI_GetSurfaceSize reports the same
  // condition as MERR_INVALID_PARAM.
  if (!UIAPP_GetUISystem(hApp)) return MERR_BAD_STATE;
  return UIAPP_GetDisplayInfo(hApp, pInfo);
}

MRESULT QVUI_GetSurfaceSize(MHandle hApp, const QVUI_UID *pUID, MInt32 *plWidth, MInt32 *plHeight) {
  if (!hApp || !pUID || !UIAPP_GetUISystem(hApp)) return MERR_INVALID_PARAM;
  return UIAPP_GetSurfaceSize(hApp, pUID, plWidth, plHeight);
}

MInt32 QVUI_GetModelID(MHandle hApp, const QVUI_UID *pUID) {
  if (!hApp) return 0;
  return UIAPP_GetBinID(hApp, pUID);
}

MHandle QVUI_GetAnimationEngine(MHandle hApp) {
  return UIAPP_GetCurQVAE(hApp);
}

MRESULT QVUI_ClearScreen(MHandle hApp, MInt32 lCount, const MByte *pColor) {
  return UIAPP_ClearScreen(hApp, lCount, pColor);
}

MRESULT QVUI_Snapshot(MHandle hApp, const MRECT *pRect, MBITMAP *pBitmap) {
  return UIAPP_Snapshot(hApp, pRect, pBitmap);
}

MRESULT QVUI_BuildOpenGLSL(MHandle hApp, const MChar *const *ppPaths, MInt32 *plProgram,
                           MChar *pLog) {
  if (!hApp || !ppPaths) return MERR_INVALID_PARAM;
  // Exactly two entries are read, with no count or terminator, so the caller's array must hold at
  // least two.
  const DMShading_Paths paths = {ppPaths[0], ppPaths[1]};
  return DMShading_BuildGLSL((DMShadingMgr *)UIAPP_GetShadingMgr(hApp), &paths, plProgram, pLog);
}

MRESULT QVUI_DrawTextToBuf(MHandle hApp, const MChar *pszText, const QVUI_FontInfo *pFont,
                           MRECT *pRect, MBITMAP *pBitmap) {
  return UIAPP_DrawTextToBuf(hApp, pszText, pFont, pRect, pBitmap);
}

MRESULT QVUI_GetTextPixelSize(MHandle hApp, const MChar *pszText, const QVUI_FontInfo *pFont,
                              MInt32 *plWidth, MInt32 *plHeight) {
  return UIAPP_GetTextPXSize(hApp, pszText, pFont, plWidth, plHeight);
}

MRESULT QVUI_LoadString(MHandle hApp, const QVUI_UID *pUID, MDWord dwTextID, MWChar *pBuffer,
                        MInt32 lCapacity) {
  if (!hApp || !pBuffer || lCapacity <= 0) return MERR_INVALID_PARAM;
  return UIAPP_LoadString(hApp, pUID, dwTextID, pBuffer, lCapacity);
}

MRESULT QVUI_LoadTexture(MHandle hApp, MBITMAP *pBitmap, MDWord dwOption, MDWord *pdwTexture) {
  (void)dwOption;
  if (!hApp || !pBitmap || !pdwTexture) return MERR_INVALID_PARAM;
  // The option is ignored and a fixed 0 is passed; a caller whose option matters has to use
  // QVUI_LoadTextureEx.
  return DMTM_LoadOutTexture(Textures(hApp), pBitmap, 0, pdwTexture);
}

MRESULT QVUI_LoadTextureEx(MHandle hApp, MBITMAP *pBitmap, const MByte *pOption,
                           MDWord *pdwTexture) {
  if (!hApp || !pBitmap || !pOption || !pdwTexture) return MERR_INVALID_PARAM;
  return DMTM_LoadOutTextureEx(Textures(hApp), pBitmap, pOption, pdwTexture);
}

MRESULT QVUI_UnloadTexture(MHandle hApp, MDWord dwTexture) {
  if (!hApp) return MERR_INVALID_PARAM;
  return DMTM_UnloadOutTexture(Textures(hApp), dwTexture);
}

MBool QVUI_IsUsedTexture(MHandle hApp, MDWord dwTexture) {
  if (!hApp) return MFALSE;
  return DMTM_GetOutRefCount(Textures(hApp), dwTexture) != 0 ? MTRUE : MFALSE;
}

MInt32 QVUI_GetTextureSize(MHandle hApp) {
  // The number is the cache limit of the texture manager, not the size of one texture; a null
  // instance gives 0.
  return hApp ? DMTM_GetCacheLimit(Textures(hApp)) : 0;
}

// The bitmap is both request and result. On entry its colour ID, width and height say what is
// wanted; on success it describes a newly allocated copy, which the caller owns and gives back
// through QVUI_DestroyBitmap.
MRESULT QVUI_CreateBitmap(MHandle hApp, const QVUI_UID *pUID, MDWord dwImageID, MBITMAP *pBitmap) {
  if (!hApp || !pBitmap) return MERR_INVALID_PARAM;
  if (pBitmap->colorId == 0) pBitmap->colorId = QVCOLOR_ARGB8888;
  if (!IsBitmapFormat(pBitmap->colorId)) return MERR_INVALID_PARAM;
  ImageKey key;
  memset(&key, 0, sizeof(key));
  key.dwImageID = dwImageID;
  key.lWidth = pBitmap->width;
  key.lHeight = pBitmap->height;
  key.dwColorID = pBitmap->colorId;
  MBITMAP *locked = MNull, *mask = MNull;
  // Four-byte formats take the 32-bit lock, which can also hand back a mask. On the other path the
  // mask stays null, hence the null test before each unlock of it.
  const bool wide = UTIL_GetPixelBytesEX(pBitmap->colorId) == 4;
  MRESULT res = wide ? UIAPP_LockBitmap32(hApp, pUID, &key, &locked, &mask)
                     : UIAPP_LockBitmap(hApp, pUID, &key, &locked);
  // Success without a bitmap is turned into an error, because everything below dereferences the
  // locked bitmap.
  if (res == 0 && !locked) res = MERR_UNKNOWN;
  if (res != 0) {
    if (locked) UIAPP_UnlockBitmap(hApp, pUID, locked);
    if (mask) UIAPP_UnlockBitmap(hApp, pUID, mask);
    return res;
  }
  // The product is taken in 64 bits: a pitch of 40000 by 60000 rows is 2400000000, which would
  // overflow a signed 32-bit integer. Such a size, like a zero or negative one, allocates nothing
  // and ends as MERR_NO_MEMORY.
  const MInt64 bytes = (MInt64)locked->pitch[0] * locked->height;
  MByte *buffer =
      bytes > 0 && bytes <= 0x7FFFFFFF ? (MByte *)UTIL_MMemAlloc(MNull, (MDWord)bytes) : MNull;
  if (!buffer) {
    UIAPP_UnlockBitmap(hApp, pUID, locked);
    if (mask) UIAPP_UnlockBitmap(hApp, pUID, mask);
    return MERR_NO_MEMORY;
  }
  // The request is already copied into the key, so it can be wiped. The result takes its format,
  // size and pitch from the locked bitmap, and the equal pitch makes the byte count above fit the
  // copy.
  memset(pBitmap, 0, sizeof(*pBitmap));
  pBitmap->colorId = locked->colorId;
  pBitmap->width = locked->width;
  pBitmap->height = locked->height;
  pBitmap->pitch[0] = locked->pitch[0];
  pBitmap->plane[0] = buffer;
  bool copied;
  if (locked->colorId == QVCOLOR_RGB888) {
    // The helpers differ: the two converters take the destination first and return 1 on success,
    // while UTIL_MBitmapCopy takes the source first and returns 0.
    copied = UTIL_RGB2BGR2(pBitmap, locked) == 1;
    pBitmap->colorId = QVCOLOR_RGB888;
  } else if (locked->colorId == QVCOLOR_GRAY8) {
    copied = UTIL_ReverseGray2(pBitmap, locked) == 1;
  } else {
    copied = UTIL_MBitmapCopy(locked, pBitmap) == 0;
  }
  // The locks are held until here because the copy reads the locked pixels.
  UIAPP_UnlockBitmap(hApp, pUID, locked);
  if (mask) UIAPP_UnlockBitmap(hApp, pUID, mask);
  if (!copied) {
    UTIL_MMemFree(MNull, buffer);
    // Clearing the pointer keeps a later QVUI_DestroyBitmap from freeing the buffer a second time.
    pBitmap->plane[0] = MNull;
    return MERR_UNKNOWN;
  }
  return 0;
}

MRESULT QVUI_DestroyBitmap(MHandle hApp, MBITMAP *pBitmap) {
  if (!hApp || !pBitmap) return MERR_INVALID_PARAM;
  if (pBitmap->plane[0]) UTIL_MMemFree(MNull, pBitmap->plane[0]);
  // Zeroing the structure makes a repeated call harmless: it finds no plane to free and returns 0.
  memset(pBitmap, 0, sizeof(*pBitmap));
  return 0;
}

MRESULT QVUI_RestoreAnimaitonCallback(MHandle hApp) {
  return UIAPP_RestoreAnimaitonCallback(hApp);
}
