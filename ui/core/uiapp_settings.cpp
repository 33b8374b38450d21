// The application's accessors and the settings it keeps or hands to the engine.
#include <math.h>
#include <string.h>

#include "engine/gl/qvgl.h"
#include "platform/qv_saturate.h"
#include "qvui/qverror.h"
#include "ui/core/uiapp.h"
#include "ui/core/uimessagemgr.h"
#include "ui/core/uipaint.h"

namespace {

// Engine properties behind the settings.
constexpr MDWord kPropScreenShot = 0x100Eu;
// Each property has its own value size, which must match at the call: 4 bytes for dither and depth
// test, 1 for the stereo mode, 8 for the clear record and frame pacing, 2 for recovery.
constexpr MDWord kPropDither = 0x1031u;
constexpr MDWord kPropStereoMode = 0x1044u;
constexpr MDWord kPropClear = 0x1045u;
constexpr MDWord kPropDepthTest = 0x1046u;
constexpr MDWord kPropFramePacing = 0x2008u;
constexpr MDWord kPropRecover = 0x1006u;

inline UIAPP_Context *A(MHandle app) {
  return (UIAPP_Context *)app;
}

const QVAE_Interface *Engine(MHandle engine) {
  return *(const QVAE_Interface **)engine;
}

// A UI-unit coordinate: v / ratio truncated, or v itself for a ratio that does not divide.
MInt32 ToUi(MInt32 v, MFloat ratio) {
  // A new instance has the ratio 0, so this case is normal before a ratio is set. NaN is not equal
  // to 0 and is caught by the second test. With a ratio of 1.5 the coordinate 330 becomes 220.
  if (ratio == 0.0f || !isfinite(ratio)) return v;
  return QvFloatToInt32((MFloat)v / ratio);
}

}  // namespace

// Generated field accessors: null or 0 for a null application.
#define UIAPP_FIELD_GETTER(Type, Name, field)   \
  Type Name(MHandle app) {                      \
    return app ? (Type)A(app)->field : (Type)0; \
  }
// The value is stored as it comes, without a range check, and nothing is sent to the engine or the
// UI system. A setting that must reach the engine needs a function of its own, like
// UIAPP_SetDepthTest.
#define UIAPP_FIELD_SETTER(Type, Name, field) \
  MRESULT Name(MHandle app, Type value) {     \
    if (!app) return MERR_INVALID_PARAM;      \
    A(app)->field = value;                    \
    return 0;                                 \
  }

// The cast lets fields of different pointer types go out as plain handles.
UIAPP_FIELD_GETTER(MHandle, UIAPP_GetQVCM, qvcm)
UIAPP_FIELD_GETTER(MHandle, UIAPP_GetMsgMgr, msgMgr)
UIAPP_FIELD_GETTER(MHandle, UIAPP_GetPanelMgr, panelMgr)
UIAPP_FIELD_GETTER(TaskRunner *, UIAPP_GetTaskMgr, taskRunner)
UIAPP_FIELD_GETTER(MHandle, UIAPP_GetCurTextureMgr, textureMgr)
UIAPP_FIELD_GETTER(MHandle, UIAPP_GetResMgr, resMgr)
UIAPP_FIELD_GETTER(MHandle, UIAPP_GetTextElemMgr, textElemMgr)
UIAPP_FIELD_GETTER(MHandle, UIAPP_GetShadingMgr, shadingMgr)
UIAPP_FIELD_GETTER(MHandle, UIAPP_GetAnimMgr, animMgr)
UIAPP_FIELD_GETTER(MHandle, UIAPP_GetComAnimMgr, comAnimMgr)
UIAPP_FIELD_GETTER(MHandle, UIAPP_GetUserData, hUserData)
UIAPP_FIELD_GETTER(MHandle, UIAPP_GetUISystem, uiSystem)
UIAPP_FIELD_GETTER(MHandle, UIAPP_GetMemPool, pool)
UIAPP_FIELD_GETTER(MVoid *, UIAPP_GetMemBuffer, poolBuffer)
UIAPP_FIELD_GETTER(MInt32, UIAPP_GetVersion, creationMode)
UIAPP_FIELD_GETTER(MInt32, UIAPP_GetOpenGLConfigLen, eglAttribLength)
UIAPP_FIELD_GETTER(MInt32, UIAPP_GetAAType, aaType)
UIAPP_FIELD_GETTER(MInt32, UIAPP_GetEGLFormat, eglFormat)
UIAPP_FIELD_GETTER(MInt32, UIAPP_GetQuality, quality)
UIAPP_FIELD_GETTER(MInt32, UIAPP_GetCFType, cfType)
UIAPP_FIELD_GETTER(MInt32, UIAPP_GetSpecialPlatform, specialPlatform)
UIAPP_FIELD_GETTER(MInt32, UIAPP_GetEnableEGL, eglEnable)
UIAPP_FIELD_GETTER(QVUI_FnDrawText, UIAPP_GetFnDrawTextToBuf, fnDrawText)
UIAPP_FIELD_GETTER(QVUI_FnMeasureText, UIAPP_GetFnGetTextPXSize, fnMeasureText)
UIAPP_FIELD_GETTER(MInt32, UIAPP_GetTouchActive, touchActive)
UIAPP_FIELD_GETTER(MInt32, UIAPP_GetLogFlag, logFlag)
UIAPP_FIELD_GETTER(MInt32, UIAPP_GetDepthTest, depthTest)

UIAPP_FIELD_SETTER(MInt32, UIAPP_SetAAType, aaType)
UIAPP_FIELD_SETTER(MInt32, UIAPP_SetEGLFormat, eglFormat)
UIAPP_FIELD_SETTER(MInt32, UIAPP_SetQuality, quality)
UIAPP_FIELD_SETTER(MInt32, UIAPP_SetCFType, cfType)
UIAPP_FIELD_SETTER(MInt32, UIAPP_SetSpecialPlatform, specialPlatform)
UIAPP_FIELD_SETTER(MInt32, UIAPP_SetEnableEGL, eglEnable)
UIAPP_FIELD_SETTER(QVUI_FnDrawText, UIAPP_SetFnDrawTextToBuf, fnDrawText)
UIAPP_FIELD_SETTER(QVUI_FnMeasureText, UIAPP_SetFnGetTextPXSize, fnMeasureText)
UIAPP_FIELD_SETTER(MInt32, UIAPP_SetTouchActive, touchActive)
UIAPP_FIELD_SETTER(MInt32, UIAPP_SetLogFlag, logFlag)
UIAPP_FIELD_SETTER(MInt32, UIAPP_SetVersion, creationMode)

MInt32 UIAPP_IsAsync(MHandle app) {
  return app ? A(app)->async : MERR_INVALID_PARAM;
}

MInt32 UIAPP_GetLanguage(MHandle app) {
  // A null application gives the error code 2 in the place of the value, unlike the generated
  // getters, which give 0.
  return app ? A(app)->language : MERR_INVALID_PARAM;
}

MRESULT UIAPP_GetRatio(MHandle app, MFloat *x, MFloat *y) {
  if (!app || !x || !y) return MERR_INVALID_PARAM;
  *x = A(app)->ratioX;
  *y = A(app)->ratioY;
  return 0;
}

// Takes any value, 0 and NaN included. UIAPP_ChangeScreen checks its ratios before it calls this,
// and ToUi copes with a ratio that does not divide.
MRESULT UIAPP_SetRatio(MHandle app, MFloat x, MFloat y) {
  if (!app) return MERR_INVALID_PARAM;
  A(app)->ratioX = x;
  A(app)->ratioY = y;
  return 0;
}

MRESULT UIAPP_GetViewPort(MHandle app, MRECT *rect) {
  if (!app || !rect) return MERR_INVALID_PARAM;
  *rect = A(app)->viewport;
  return 0;
}

MRESULT UIAPP_SetViewPort(MHandle app, const MRECT *rect) {
  if (!app || !rect) return MERR_INVALID_PARAM;
  A(app)->viewport = *rect;
  return 0;
}

MRESULT UIAPP_GetUiRect(MHandle app, MRECT *rect) {
  if (!app || !rect) return MERR_INVALID_PARAM;
  const UIAPP_Context *a = A(app);
  // Each edge is truncated by itself, so the width is the difference of two truncated edges. At a
  // ratio of 1.5 the edges 29 and 60 become 19 and 40, a width of 21, although 31 / 1.5 truncates
  // to 20.
  rect->left = ToUi(a->viewport.left, a->ratioX);
  rect->right = ToUi(a->viewport.right, a->ratioX);
  rect->top = ToUi(a->viewport.top, a->ratioY);
  rect->bottom = ToUi(a->viewport.bottom, a->ratioY);
  return 0;
}

MRESULT UIAPP_GetSyncProc(MHandle app, QVUI_SyncProcs *procs) {
  if (!app || !procs) return MERR_INVALID_PARAM;
  *procs = A(app)->syncProcs;
  return 0;
}

MInt32 UIAPP_GetOpenGLConfig(MHandle app, const MInt32 **list) {
  // When no list was set the answer is 0 and the caller's pointer is left untouched. Otherwise the
  // caller gets the instance's own array, not a copy, so a later UIAPP_SetOpenGLConfig changes
  // what it sees.
  if (!app || !list || !A(app)->eglAttribSet) return 0;
  *list = A(app)->eglAttribs;
  return 1;
}

MRESULT UIAPP_SetOpenGLConfig(MHandle app, const MVoid *list, MInt32 length) {
  // The length counts bytes, not entries: five 32-bit values are passed as 20. The upper bound
  // must be tested before the copy, which would otherwise run past the array.
  if (!app || !list || length < 1 || length > UIAPP_EGL_ATTRIB_SIZE) return MERR_INVALID_PARAM;
  UIAPP_Context *a = A(app);
  // Clearing first keeps the tail of a longer earlier list from showing behind a shorter new one.
  memset(a->eglAttribs, 0, sizeof(a->eglAttribs));
  memcpy(a->eglAttribs, list, (size_t)length);
  a->eglAttribLength = length;
  a->eglAttribSet = 1;
  return 0;
}

MBool UIAPP_CanIdle(MHandle app) {
  // The message manager's verdict: no touch in progress.
  return app ? UIMSG_CanIdle((UIMessageManager *)A(app)->msgMgr) : MTRUE;
}

MRESULT UIAPP_SetDepthTest(MHandle app, MInt32 value) {
  if (!app) return MERR_INVALID_PARAM;
  MHandle engine = UIAPP_GetCurQVAE(app);
  // Without an engine nothing is stored, so UIAPP_GetDepthTest keeps the last value that was
  // handed to one.
  if (!engine) return MERR_BAD_STATE;
  Engine(engine)->SetProp(engine, kPropDepthTest, &value, sizeof(value));
  A(app)->depthTest = value;
  return 0;
}

MRESULT UIAPP_SetCleanState(MHandle app, MInt32 mode, MInt32 value) {
  if (!app) return MERR_INVALID_PARAM;
  MHandle engine = UIAPP_GetCurQVAE(app);
  if (!engine) return MERR_BAD_STATE;
  // {clear flag (0 for mode 1, else 1), red, green, blue, alpha = the value's low byte}.
  MByte rec[8] = {0, 0, 0, 0, 0, 0, 0, (MByte)value};
  // The flag fills the first four bytes in the machine's byte order and the colour the last four.
  // Mode 1 with the value 0x12345678 gives seven zero bytes and then 0x78.
  const MInt32 flag = mode == 1 ? 0 : 1;
  memcpy(rec, &flag, 4);
  // The mode is kept as given and the value cut to its low byte, so UIAPP_GetCleanState reports
  // the same alpha the engine was sent. Both are stored before the engine answers and stay even if
  // it refuses.
  A(app)->cleanState[0] = mode;
  A(app)->cleanState[1] = value & 0xFF;
  return Engine(engine)->SetProp(engine, kPropClear, rec, sizeof(rec));
}

MRESULT UIAPP_GetCleanState(MHandle app, MInt32 *mode, MInt32 *value) {
  if (!app || !mode || !value) return MERR_INVALID_PARAM;
  *mode = A(app)->cleanState[0];
  *value = A(app)->cleanState[1];
  return 0;
}

MRESULT UIAPP_SetRenderMode(MHandle app, MInt32 mode) {
  if (!app) return MERR_INVALID_PARAM;
  MHandle engine = UIAPP_GetCurQVAE(app);
  if (!engine) return MERR_INVALID_PARAM;
  // Modes other than 1 and 2 are sent as 0, so 3 turns the mode off rather than reaching the
  // engine. The value must be one byte wide, as in UIAPP_GetRenderMode.
  MByte m = (MByte)(mode == 1 || mode == 2 ? mode : 0);
  return Engine(engine)->SetProp(engine, kPropStereoMode, &m, 1);
}

MInt32 UIAPP_GetRenderMode(MHandle app) {
  MHandle engine = UIAPP_GetCurQVAE(app);
  if (!engine) return 0;
  MByte m = 0;
  // A failed query reads as mode 0, because the result has no room for an error code.
  if (Engine(engine)->GetProp(engine, kPropStereoMode, &m, 1) != 0) return 0;
  return m == 1 || m == 2 ? m : 0;
}

MRESULT UIAPP_SetDither(MHandle app, MInt32 value) {
  MHandle engine = UIAPP_GetCurQVAE(app);
  // The application is looked at only to choose the code: 5 for one without an engine, 2 for null.
  // This order relies on UIAPP_GetCurQVAE answering null for a null application.
  if (!engine) return app ? MERR_BAD_STATE : MERR_INVALID_PARAM;
  return Engine(engine)->SetProp(engine, kPropDither, &value, sizeof(value));
}

MRESULT UIAPP_SetScreenShot(MHandle app, const MVoid *record20) {
  if (!app || !record20) return MERR_INVALID_PARAM;
  MHandle engine = UIAPP_GetCurQVAE(app);
  if (!engine) return MERR_BAD_STATE;
  // The engine keeps the target and reads it at every later frame: it gets the instance's own
  // copies of the target and the rectangle, so that the caller's records may go.
  QVGL_ReadBackParam rec;
  // The caller must supply at least sizeof(QVGL_ReadBackParam) readable bytes. Copying them also
  // means that the untyped record needs no alignment.
  memcpy(&rec, record20, sizeof(rec));
  UIAPP_PropState &keep = A(app)->props;
  // A null rectangle or target stays null in the record. Only the records themselves are copied:
  // memory that the target points to remains the caller's and must outlive the frames that use it.
  // There is one copy for each instance, so the next call overwrites it.
  if (rec.pRect) {
    keep.readBackRect = *rec.pRect;
    rec.pRect = &keep.readBackRect;
  }
  if (rec.pTarget) {
    keep.readBackTarget = *rec.pTarget;
    rec.pTarget = &keep.readBackTarget;
  }
  return Engine(engine)->SetProp(engine, kPropScreenShot, &rec, sizeof(rec));
}

MRESULT UIAPP_SetFPSLimit(MHandle app, MInt32 fps, MInt32 mode) {
  MHandle engine = UIAPP_GetCurQVAE(app);
  if (!engine) return app ? MERR_BAD_STATE : MERR_INVALID_PARAM;
  // The two values travel as one record, the rate first and then the mode.
  MInt32 rec[2] = {fps, mode};
  return Engine(engine)->SetProp(engine, kPropFramePacing, rec, sizeof(rec));
}

MRESULT UIAPP_RecoverOpenGL(MHandle app) {
  MHandle engine = UIAPP_GetCurQVAE(app);
  if (!engine) return app ? MERR_BAD_STATE : MERR_INVALID_PARAM;
  // The property is a bare trigger: the two bytes carry nothing, but the engine is still given a
  // value and a size.
  MByte placeholder[2] = {0, 0};
  return Engine(engine)->SetProp(engine, kPropRecover, placeholder, sizeof(placeholder));
}

MDWord UIAPP_GetFrameRate(MHandle app) {
  // The paint component is handed on untested, so a null one is left to UIPT_GetFrameRate.
  return UIPT_GetFrameRate(UIAPP_GetPaintMgr(app));
}
