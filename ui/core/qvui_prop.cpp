// Instance properties: QVUI_SetProp and QVUI_GetProp. One table gives every property's value
// size for setting and for reading; the effects either live in the application or go to a
// manager or the current engine. Records that hold pointers are the size of their type, so a
// pointer-valued property is 4 bytes on 32-bit targets and 8 on 64-bit ones.
#include <limits.h>
#include <string.h>

#include "engine/gl/qvgl.h"
#include "qvui/qverror.h"
#include "qvui/qvui.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/uiapp.h"
#include "ui/core/uielement.h"
#include "ui/core/uimessagemgr.h"
#include "ui/core/uipaint.h"
#include "ui/core/uipanelmgr.h"

namespace {

// Size marks of the table besides byte counts.
constexpr MInt32 kNone = -1;     // the call cannot set or read the property
// The marks are negative so that none can equal a sizeof. A property marked this way may arrive
// with a null value, so its case in SetValue must not read the value.
constexpr MInt32 kAnySize = -2;  // neither the value nor its size is checked
// The list has no fixed length, so QVUI_SetProp checks a range and SetValue passes the actual size
// on.
constexpr MInt32 kEglList = -3;  // 1 to UIAPP_EGL_ATTRIB_SIZE bytes
// What get 21 gives when no hit test found an element.
constexpr MRESULT kNoHitElement = 12;
// Render modes the engine takes; any other is 0.
constexpr MInt32 kRenderModeA = 1, kRenderModeB = 2;

constexpr MInt32 kI32 = (MInt32)sizeof(MInt32);
constexpr MInt32 kPtr = (MInt32)sizeof(MVoid *);
// Stands for both text callbacks, the drawing one and the measuring one, as their pointers have
// the same size.
constexpr MInt32 kFn = (MInt32)sizeof(QVUI_FnDrawText);

// Setting and reading have separate entries because many properties work in one direction only,
// and kNone closes the other.
struct PropSizes {
  MInt32 set;
  MInt32 get;
};

// Indexed by property ID (0 is not a property).
constexpr PropSizes kProps[] = {
    /*  0 */ {kNone, kNone},
    /*  1 */ {kI32, kI32},
    /*  2 */ {kI32, kI32},
    /*  3 */ {kI32, kI32},
    /*  4 */ {kI32, kI32},
    /*  5 */ {(MInt32)sizeof(MBITMAP), kNone},
    /*  6 */ {kNone, (MInt32)sizeof(MRECT)},
    /*  7 */ {kPtr, kNone},
    /*  8 */ {(MInt32)sizeof(QVUI_ReInitEGL), kNone},
    /*  9 */ {(MInt32)sizeof(MRECT), kNone},
    /* 10 */ {kI32, kI32},
    /* 11 */ {kI32, kI32},
    /* 12 */ {kNone, kI32},
    /* 13 */ {kI32, kNone},
    /* 14 */ {kNone, kI32},
    /* 15 */ {kI32, kI32},
    /* 16 */ {kEglList, kNone},
    /* 17 */ {kI32, kI32},
    /* 18 */ {kI32, kI32},
    /* 19 */ {2 * kI32, 2 * kI32},
    /* 20 */ {(MInt32)sizeof(QVUI_ElementRef), kNone},
    /* 21 */ {kNone, (MInt32)sizeof(QVUI_ElementRef)},
    /* 22 */ {kI32, kI32},
    /* 23 */ {2 * kI32, kNone},
    /* 24 */ {kNone, kI32},
    /* 25 */ {(MInt32)sizeof(QVGL_ReadBackParam), kNone},
    /* 26 */ {kNone, kI32},
    /* 27 */ {kI32, kNone},
    /* 28 */ {(MInt32)sizeof(QVUI_ChangeScreen), kNone},
    /* 29 */ {(MInt32)sizeof(QVUI_GestureInfo), kNone},
    /* 30 */ {kI32, kI32},
    /* 31 */ {kI32, kI32},
    /* 32 */ {kI32, kI32},
    /* 33 */ {kI32, kI32},
    /* 34 */ {kFn, kFn},
    /* 35 */ {kFn, kFn},
    /* 36 */ {kAnySize, kNone},
    /* 37 */ {kNone, kI32},
    /* 38 */ {kI32, kNone},
    /* 39 */ {kNone, kI32},
};
// With rows 0 to 39 this is 40, so ID 40 and above are refused before the table is indexed. A new
// property needs its row at the position of its ID, plus a case in SetValue or GetValue for each
// direction the row opens.
constexpr MDWord kPropCount = sizeof(kProps) / sizeof(kProps[0]);

#if UINTPTR_MAX == 0xFFFFFFFFu
// These records hold pointers or handles, so the fixed sizes are only asserted where a pointer is
// 4 bytes: nine words are 36 bytes. On 64-bit targets the table follows sizeof.
static_assert(sizeof(MBITMAP) == 36, "the off-screen target is nine words");
static_assert(sizeof(QVUI_ReInitEGL) == 12, "the EGL re-creation record is three words");
static_assert(sizeof(QVUI_ElementRef) == 8, "an element reference is two words");
static_assert(sizeof(QVGL_ReadBackParam) == 20, "the read-back record is five words");
#endif
// Asserted on every target, unlike the sizes above, so these two records may not gain a member
// whose width follows the pointer size.
static_assert(sizeof(QVUI_ChangeScreen) == 24, "the change-screen record is six words");
static_assert(sizeof(QVUI_GestureInfo) == 20, "the gesture settings are five words");

UIPanelManager *Panels(MHandle app) {
  return (UIPanelManager *)UIAPP_GetPanelMgr(app);
}

UIMessageManager *Messages(MHandle app) {
  return (UIMessageManager *)UIAPP_GetMsgMgr(app);
}

// Copies the bytes because the caller's pointer is untyped and need not be aligned for an MInt32.
// Reads four bytes, so the size must have been checked before.
MInt32 Word(const MVoid *value) {
  MInt32 v;
  memcpy(&v, value, sizeof(v));
  return v;
}

// The counterpart of Word: writes exactly four bytes, which is what the table demands of the
// caller's buffer for such a property.
MVoid PutWord(MVoid *out, MInt32 v) {
  memcpy(out, &v, sizeof(v));
}

// Brings 64-bit byte totals into the 32-bit property value. A total of 3000000000 reads as
// 2147483647, where a plain cast would turn it into a negative number.
MInt32 Clamp32(MInt64 v) {
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (MInt32)v;
}

// Relies on QVUI_SetProp having matched the size with the table, as the copies below read full
// records unchecked. Only the EGL attribute list uses the size argument. Fixed-size records are
// mostly copied to a local first, which also removes any alignment demand on the caller.
MRESULT SetValue(MHandle app, MDWord id, MVoid *value, MInt32 size) {
  switch (id) {
    case QVUI_PROP_TEXTURE_CACHE:
      return UIAPP_SetTextureCacheSize(app, Word(value));
    case QVUI_PROP_BITMAP_CACHE:
      return UIAPP_SetResCacheSize(app, Word(value));
    case QVUI_PROP_LANGUAGE:
      // No result is passed on for the language, so setting it reports success whatever the
      // number.
      UIAPP_SetLanguage(app, Word(value));
      return 0;
    case QVUI_PROP_LOG_FLAG:
      return UIAPP_SetLogFlag(app, Word(value));
    case QVUI_PROP_OFFSCREEN: {
      MBITMAP bitmap;
      // The copy is shallow: the plane pointers in it still name the caller's pixels. The local
      // record itself is gone once the call returns.
      memcpy(&bitmap, value, sizeof(bitmap));
      return UIAPP_SetOffScreenBuffer(app, &bitmap);
    }
    case QVUI_PROP_NATIVE_WINDOW: {
      MHandle window;
      // The value points at the handle and is not the handle itself, so a caller passes the
      // address of its window variable.
      memcpy(&window, value, sizeof(window));
      return UIAPP_SetNativeWnd(app, window);
    }
    case QVUI_PROP_REINIT_EGL: {
      QVUI_ReInitEGL rec;
      memcpy(&rec, value, sizeof(rec));
      return UIAPP_SetReInitGLES(app, rec.hNativeWindow, rec.hDeviceContext);
    }
    case QVUI_PROP_VIEWPORT: {
      MRECT rect;
      memcpy(&rect, value, sizeof(rect));
      return UIAPP_SetViewPort(app, &rect);
    }
    case QVUI_PROP_CREATION_MODE:
      return UIAPP_SetVersion(app, Word(value));
    case QVUI_PROP_ANTIALIAS:
      return UIAPP_SetAAType(app, Word(value));
    case QVUI_PROP_COLOR_FORMAT:
      return UIAPP_SetCFType(app, Word(value));
    case QVUI_PROP_WT_TYPE:
      return UIAPP_SetWTType(app, Word(value));
    case QVUI_PROP_EGL_ATTRIBS:
      return UIAPP_SetOpenGLConfig(app, value, size);
    case QVUI_PROP_QUALITY:
      return UIAPP_SetQuality(app, Word(value));
    case QVUI_PROP_DEPTH_TEST:
      return UIAPP_SetDepthTest(app, Word(value));
    case QVUI_PROP_CLEAN_STATE: {
      MInt32 rec[2];
      memcpy(rec, value, sizeof(rec));
      return UIAPP_SetCleanState(app, rec[0], rec[1]);
    }
    case QVUI_PROP_REF_ELEMENT: {
      QVUI_ElementRef ref;
      memcpy(&ref, value, sizeof(ref));
      return UIPMGR_SetRefElement(Panels(app), ref.hWidget, ref.dwElementID);
    }
    case QVUI_PROP_EGL_FORMAT:
      return UIAPP_SetEGLFormat(app, Word(value));
    case QVUI_PROP_FPS_LIMIT: {
      MInt32 rec[2];
      memcpy(rec, value, sizeof(rec));
      return UIAPP_SetFPSLimit(app, rec[0], rec[1]);
    }
    case QVUI_PROP_SCREENSHOT:
      // Handed on at the caller's address, without the local copy other records get; the rectangle
      // and target it points to are the caller's as well.
      return UIAPP_SetScreenShot(app, value);
    case QVUI_PROP_SPECIAL_PLATFORM:
      return UIAPP_SetSpecialPlatform(app, Word(value));
    case QVUI_PROP_CHANGE_SCREEN: {
      QVUI_ChangeScreen rec;
      memcpy(&rec, value, sizeof(rec));
      // The viewport and both ratios travel in one call, so a screen change is not split over
      // several properties.
      return UIAPP_ChangeScreen(app, &rec.viewport, rec.fRatioX, rec.fRatioY);
    }
    case QVUI_PROP_GESTURE: {
      QVUI_GestureInfo info;
      memcpy(&info, value, sizeof(info));
      return UIMSG_SetGestureinfo(Messages(app), &info);
    }
    case QVUI_PROP_MSG_ROUTE:
      return UIMSG_SetRoute(Messages(app), Word(value));
    case QVUI_PROP_MSG_MATCH:
      return UIMSG_SetMatch(Messages(app), Word(value));
    case QVUI_PROP_RENDER_MODE:
      return UIAPP_SetRenderMode(app, Word(value));
    case QVUI_PROP_EGL_ENABLE:
      return UIAPP_SetEnableEGL(app, Word(value));
    case QVUI_PROP_DRAW_TEXT: {
      QVUI_FnDrawText fn;
      // The value holds the function pointer, so the caller passes the address of a pointer
      // variable. A null function is not refused here.
      memcpy(&fn, value, sizeof(fn));
      return UIAPP_SetFnDrawTextToBuf(app, fn);
    }
    case QVUI_PROP_MEASURE_TEXT: {
      QVUI_FnMeasureText fn;
      memcpy(&fn, value, sizeof(fn));
      return UIAPP_SetFnGetTextPXSize(app, fn);
    }
    case QVUI_PROP_CLEAR_BITMAPS:
      // Takes nothing from the value, which is why the table can let any pointer and size through.
      return UIAPP_CleanResourceCache(app);
    case QVUI_PROP_DITHER:
      return UIAPP_SetDither(app, Word(value));
    default:
      // A property whose row allows setting but which has no case here gets the same answer as an
      // unknown ID.
      return MERR_UNSUPPORTED;
  }
}

// Expects a buffer of exactly the table's size, as checked by QVUI_GetProp. When a case returns an
// error, the buffer may be left as it was, so callers must look at the result first.
MRESULT GetValue(MHandle app, MDWord id, MVoid *out) {
  DMTextureMgr *textures = (DMTextureMgr *)UIAPP_GetCurTextureMgr(app);
  switch (id) {
    case QVUI_PROP_TEXTURE_CACHE:
      PutWord(out, UIAPP_GetTextureCacheSize(app));
      return 0;
    case QVUI_PROP_BITMAP_CACHE:
      PutWord(out, UIAPP_GetResCacheSize(app));
      return 0;
    case QVUI_PROP_LANGUAGE:
      PutWord(out, UIAPP_GetLanguage(app));
      return 0;
    case QVUI_PROP_LOG_FLAG:
      PutWord(out, UIAPP_GetLogFlag(app));
      return 0;
    case QVUI_PROP_UPDATE_RECT:
      // The rectangle is written straight into the caller's buffer, not through a local copy, so
      // the buffer needs the alignment of an MRECT.
      return UIAPP_GetUpdateRect(app, (MRECT *)out);
    case QVUI_PROP_CREATION_MODE:
      PutWord(out, UIAPP_GetVersion(app));
      return 0;
    case QVUI_PROP_ANTIALIAS:
      PutWord(out, UIAPP_GetAAType(app));
      return 0;
    case QVUI_PROP_FRAME_RATE:
      PutWord(out, (MInt32)UIAPP_GetFrameRate(app));
      return 0;
    case QVUI_PROP_TEXTURE_BYTES:
      PutWord(out, Clamp32(UIAPP_GetUsedTexture(app)));
      return 0;
    case QVUI_PROP_WT_TYPE:
      PutWord(out, UIAPP_GetWTType(app));
      return 0;
    case QVUI_PROP_QUALITY:
      PutWord(out, UIAPP_GetQuality(app));
      return 0;
    case QVUI_PROP_DEPTH_TEST:
      PutWord(out, UIAPP_GetDepthTest(app));
      return 0;
    case QVUI_PROP_CLEAN_STATE: {
      // Zeroed first, so the caller never receives uninitialised words if the getter leaves one
      // unset.
      MInt32 rec[2] = {0, 0};
      UIAPP_GetCleanState(app, &rec[0], &rec[1]);
      memcpy(out, rec, sizeof(rec));
      return 0;
    }
    case QVUI_PROP_HIT_ELEMENT: {
      MHandle element = UIPMGR_GetHitElement(Panels(app));
      // Returns before the buffer is touched. This is a distinct code, so that a caller can tell
      // having no element from a bad argument.
      if (!element) return kNoHitElement;
      // Same record as QVUI_PROP_REF_ELEMENT takes, the parent widget and the element's ID, so a
      // hit read here can be set as the reference element.
      const QVUI_ElementRef ref = {UIET_GetParent(element), UIET_GetID(element)};
      memcpy(out, &ref, sizeof(ref));
      return 0;
    }
    case QVUI_PROP_EGL_FORMAT:
      PutWord(out, UIAPP_GetEGLFormat(app));
      return 0;
    case QVUI_PROP_TEXTURE_COUNT:
      PutWord(out, DMTM_GetOutTextureCount(textures));
      return 0;
    case QVUI_PROP_USER_TEXTURES:
      PutWord(out, Clamp32(DMTM_GetOutTextureSize(textures)));
      return 0;
    case QVUI_PROP_RENDER_MODE: {
      const MInt32 mode = UIAPP_GetRenderMode(app);
      // Setting passes any number on, but reading reports only 1 or 2: a stored 5 reads as 0.
      PutWord(out, mode == kRenderModeA || mode == kRenderModeB ? mode : 0);
      return 0;
    }
    case QVUI_PROP_MSG_ROUTE:
      PutWord(out, UIMSG_GetRoute(Messages(app)));
      return 0;
    case QVUI_PROP_MSG_MATCH:
      PutWord(out, UIMSG_GetMatch(Messages(app)));
      return 0;
    case QVUI_PROP_EGL_ENABLE:
      PutWord(out, UIAPP_GetEnableEGL(app));
      return 0;
    case QVUI_PROP_DRAW_TEXT: {
      const QVUI_FnDrawText fn = UIAPP_GetFnDrawTextToBuf(app);
      memcpy(out, &fn, sizeof(fn));
      return 0;
    }
    case QVUI_PROP_MEASURE_TEXT: {
      const QVUI_FnMeasureText fn = UIAPP_GetFnGetTextPXSize(app);
      memcpy(out, &fn, sizeof(fn));
      return 0;
    }
    case QVUI_PROP_ENGINE_BUSY: {
      UIPaint *paint = UIAPP_GetPaintMgr(app);
      // Turns idle into busy: 1 when a paint manager exists and says it is not idle. Without a
      // paint manager the answer is 0.
      PutWord(out, paint && !UIPT_GetQVAEIdle(paint) ? 1 : 0);
      return 0;
    }
    case QVUI_PROP_TOUCH_ACTIVE:
      PutWord(out, UIAPP_GetTouchActive(app));
      return 0;
    default:
      return MERR_UNSUPPORTED;
  }
}

}  // namespace

// The ID is tested before the value, so an unknown ID with a null value answers MERR_UNSUPPORTED,
// while a known one answers MERR_INVALID_PARAM unless its row is kAnySize.
MRESULT QVUI_SetProp(MHandle hApp, MDWord dwPropID, MVoid *pValue, MInt32 lSize) {
  if (!hApp) return MERR_INVALID_PARAM;
  // The range test must come first, as it guards the table access to its right.
  if (dwPropID >= kPropCount || kProps[dwPropID].set == kNone) return MERR_UNSUPPORTED;
  const MInt32 want = kProps[dwPropID].set;
  if (want != kAnySize) {
    if (!pValue) return MERR_INVALID_PARAM;
    // Sizes must match exactly, so a larger buffer is refused too: 8 bytes for a one-word property
    // fail. The EGL list takes any length from 1 up to its limit.
    const bool fits =
        want == kEglList ? lSize >= 1 && lSize <= UIAPP_EGL_ATTRIB_SIZE : lSize == want;
    if (!fits) return MERR_INVALID_PARAM;
  }
  return SetValue(hApp, dwPropID, pValue, lSize);
}

// Here a null value is refused before the ID is looked at, the reverse of QVUI_SetProp.
MRESULT QVUI_GetProp(MHandle hApp, MDWord dwPropID, MVoid *pValue, MInt32 lSize) {
  if (!hApp || !pValue) return MERR_INVALID_PARAM;
  if (dwPropID >= kPropCount || kProps[dwPropID].get == kNone) return MERR_UNSUPPORTED;
  // Plain equality is enough because the reading column holds only byte counts and kNone. As kNone
  // has been turned away above, a size of -1 cannot match it.
  if (lSize != kProps[dwPropID].get) return MERR_INVALID_PARAM;
  return GetValue(hApp, dwPropID, pValue);
}
