// The native interface of single widgets: top panels and sub-widgets, the tree, messages and
// capture, geometry, elements and their textures, animations and widget properties. A widget
// handle is the widget component's address; an element is named by its widget and element ID.
// Each function checks its arguments and hands the call to the widget, element, animation agent
// or panel manager that does the work.
#include <string.h>

#include "qvui/qverror.h"
#include "qvui/qvui.h"
#include "ui/core/ui_calls.h"
#include "ui/core/uianimagent.h"
#include "ui/core/uiapp.h"
#include "ui/core/uielement.h"
#include "ui/core/uipanelmgr.h"
#include "ui/core/uiwidget.h"

#if UINTPTR_MAX == 0xFFFFFFFFu
// QVUW_AnimSetParam accepts a matrix binding only when lSize equals sizeof this record, so its
// layout is part of the interface. The check is for 32-bit builds only, because the handle in it
// widens with the pointer size.
static_assert(sizeof(QVUW_AnimMatrixBind) == 24, "the matrix binding record is six words");
static_assert(sizeof(QVUW_TouchBindParam) == 60, "the touch binding is fifteen words");
// QVUW_SetProp tells the two touch bindings apart by size alone, here 60 and 28 bytes. If the two
// records ever grew to the same size, the full one could no longer be selected.
static_assert(sizeof(QVUW_TouchBindLiteParam) == 28, "the lite touch binding is seven words");
#endif

namespace {

// Messages the widget properties send: attach (p2 = 1) or detach (p2 = 0) scrolling.
constexpr MDWord kMsgAttachScroll = 0x10Cu;
// Axes of the self-tracking bindings.
constexpr MDWord kAxisX = 1, kAxisY = 2;
// The kinds of a widget's XUL property: integers and text.
constexpr MDWord kPropInt = 1, kPropText = 2, kPropInt2 = 3;
// Byte offset of a property record's value (after its ID and kind) and its text's room.
constexpr size_t kPropValue = 8;
// The room includes the terminating zero, so a reader may scan at most kPropTextSize - 1
// characters before it has to stop inside the record.
constexpr size_t kPropTextSize = UIWT_PROPERTY_SIZE - kPropValue;

// Goes from the widget to its app and from there to the app's panel manager. The widget must not
// be null, so callers check it first. The result can be null, which QVUW_CaptureInput tests for.
UIPanelManager *PanelsOf(MHandle widget) {
  return (UIPanelManager *)UIAPP_GetPanelMgr(UIWT_GetApp(widget));
}

// Gives null when the widget has no such element. Callers turn that into their own code:
// MERR_UNKNOWN for visibility, MERR_BAD_STATE for texture slots and MERR_INVALID_PARAM for the
// other texture calls.
MHandle Element(MHandle widget, MDWord elementId) {
  return UIWT_GetElementByID(widget, elementId);
}

// Copies the bytes instead of reading through a cast pointer, so the caller's buffer needs no
// alignment. Four readable bytes are a precondition; QVUW_SetProp and QVUW_AnimSetParam check the
// size before they call this.
MInt32 Word(const MVoid *value) {
  MInt32 v;
  memcpy(&v, value, sizeof(v));
  return v;
}

// The two-word form of Word, with the same freedom of alignment. It reads eight bytes, so it may
// serve only properties for which PropSize demands two integers.
MVoid Words(const MVoid *value, MInt32 *a, MInt32 *b) {
  MInt32 w[2];
  memcpy(w, value, sizeof(w));
  *a = w[0];
  *b = w[1];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Widgets and the tree.

MRESULT QVUW_Create(MHandle hApp, const QVUI_UID *pUID, MDWord dwPanelID, QVUI_FnMsgProc fnProc,
                    MHandle hUserData, MHandle *phPanel) {
  // A panel must have a message procedure, while QVUW_CreateSceneNode lets a null one through.
  // pUID is not tested here and goes on to UIAPP_LoadPanel as it came.
  if (!hApp || !fnProc || !phPanel) return MERR_INVALID_PARAM;
  const UIHostPeer peer = {hUserData, fnProc};
  return UIAPP_LoadPanel(hApp, pUID, dwPanelID, &peer, phPanel);
}

// The version of the parent's tree decides how the host's procedure and user data reach the new
// widgets: as a peer handed to the loader, or set on the loaded widget afterwards.
MRESULT QVUW_CreateSceneNode(MHandle hApp, const QVUI_UID *pUID, const MDWord *pdwIDs,
                             MDWord dwCount, MHandle hParent, QVUI_FnMsgProc fnProc,
                             MHandle hUserData, MHandle *phWidget) {
  if (!hApp || !phWidget || !hParent) return MERR_INVALID_PARAM;
  switch (UIWT_GetVersion(hParent)) {
    case UIWT_VERSION_PEER: {
      // The host builds this tree: every widget made gets the host's peer.
      const UIHostPeer peer = {hUserData, fnProc};
      return UIAPP_LoadWidget(hApp, pUID, pdwIDs, dwCount, hParent, &peer, phWidget);
    }
    // In a version 0 tree the loader gets no peer. User data and procedure are set on the one
    // widget returned, not on its sub-widgets, and only after loading, so fnProc cannot see
    // messages sent during the load.
    case 0: {
      const MRESULT res = UIAPP_LoadWidget(hApp, pUID, pdwIDs, dwCount, hParent, MNull, phWidget);
      // Both tests are needed: after a failed load *phWidget may hold nothing usable, and the next
      // lines dereference it. What SetUserMsgProc returns is dropped, so the caller gets the
      // result of the load.
      if (res == 0 && *phWidget) {
        UIWT_SetUserData(*phWidget, hUserData);
        UIWT_Block(*phWidget)->vt.SetUserMsgProc(*phWidget, fnProc);
      }
      return res;
    }
    // Other versions are refused before anything is loaded, and *phWidget stays as it was.
    default:
      return MERR_INVALID_PARAM;
  }
}

// The parent link tells the two cases apart. A sub-widget is erased through its parent, which
// holds it in its list; a widget without a parent is a top panel and is unloaded by the app.
MRESULT QVUW_Destroy(MHandle hWidget) {
  if (!hWidget) return MERR_INVALID_PARAM;
  MHandle parent = UIWT_Block(hWidget)->hParent;
  if (parent) return UIWT_EraseSub(parent, hWidget);
  return UIAPP_UnloadPanel(UIWT_GetApp(hWidget), hWidget);
}

MHandle QVUW_GetParent(MHandle hWidget) {
  return hWidget ? UIWT_Block(hWidget)->hParent : MNull;
}

// The widget itself is tried first, so asking for its own ID returns the same handle even if a
// sub-widget carries that ID too.
MHandle QVUW_GetSubWidget(MHandle hWidget, MDWord dwID) {
  if (!hWidget) return MNull;
  if (UIWT_GetID(hWidget) == dwID) return hWidget;
  return UIWT_GetWidget(hWidget, dwID);
}

MHandle QVUW_GetSubByIndex(MHandle hWidget, MInt32 lIndex) {
  return UIWT_GetSubByIndex(hWidget, lIndex);
}

MInt32 QVUW_GetSubCount(MHandle hWidget) {
  return UIWT_GetSubCount(hWidget);
}

// A null handle gives 0, which a caller cannot tell from a widget whose ID is 0.
MDWord QVUW_GetID(MHandle hWidget) {
  return hWidget ? UIWT_GetID(hWidget) : 0;
}

MHandle QVUW_GetUserData(MHandle hWidget) {
  return hWidget ? UIWT_GetUserData(hWidget) : MNull;
}

MHandle QVUW_SetUserData(MHandle hWidget, MHandle hUserData) {
  return hWidget ? UIWT_SetUserData(hWidget, hUserData) : MNull;
}

MRESULT QVUW_SetEnable(MHandle hWidget, MBool bEnable) {
  if (!hWidget) return MERR_INVALID_PARAM;
  // The call goes through the widget's function table, so a widget type with its own SetEnable
  // gets to run it. Writing lEnable directly would bypass that.
  return UIWT_Block(hWidget)->vt.SetEnable(hWidget, bEnable);
}

MBool QVUW_IsEnable(MHandle hWidget) {
  return hWidget && UIWT_Block(hWidget)->lEnable ? MTRUE : MFALSE;
}

// Element ID 0 stands for the widget itself and goes through its function table. Any other ID must
// name an existing element, or the result is MERR_UNKNOWN.
MRESULT QVUW_SetVisible(MHandle hWidget, MDWord dwElementID, MBool bVisible) {
  if (!hWidget) return MERR_INVALID_PARAM;
  if (dwElementID == 0) return UIWT_Block(hWidget)->vt.SetVisible(hWidget, bVisible);
  MHandle element = Element(hWidget, dwElementID);
  if (!element) return MERR_UNKNOWN;
  return UIET_SetVisible(element, bVisible);
}

MBool QVUW_IsVisible(MHandle hWidget, MDWord dwElementID) {
  if (!hWidget) return MFALSE;
  if (dwElementID == 0) return UIWT_Block(hWidget)->lVisible ? MTRUE : MFALSE;
  MHandle element = Element(hWidget, dwElementID);
  // Only a result of exactly 1 counts as visible. A missing element reads as hidden, so MFALSE
  // does not prove that the element exists.
  return element && UIET_IsVisible(element) == 1 ? MTRUE : MFALSE;
}

MRESULT QVUW_SetActive(MHandle hWidget) {
  if (!hWidget) return MERR_INVALID_PARAM;
  return UIPMGR_SetActive(PanelsOf(hWidget), hWidget);
}

// ---------------------------------------------------------------------------------------------
// Messages and input.

MRESULT QVUW_SendMessage(MHandle hWidget, MDWord dwMsgID, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!hWidget) return MERR_INVALID_PARAM;
  return UIWT_SendMessage(hWidget, dwMsgID, p1, p2);
}

MRESULT QVUW_PostMessage(MHandle hWidget, MDWord dwMsgID, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!hWidget) return MERR_INVALID_PARAM;
  return UIWT_PostMessage(hWidget, dwMsgID, p1, p2);
}

// Taking the capture needs no earlier state, but releasing it works only for the widget that holds
// it.
MRESULT QVUW_CaptureInput(MHandle hWidget, MBool bCapture) {
  if (!hWidget) return MERR_INVALID_PARAM;
  UIPanelManager *panels = PanelsOf(hWidget);
  if (!panels) return MERR_INVALID_PARAM;
  if (bCapture) return UIPMGR_SetCapture(panels, hWidget, 1);
  // Without this test a widget could drop a capture that belongs to another one. Releasing twice
  // therefore gives MERR_UNKNOWN the second time, unless the widget has captured again in between.
  if (UIPMGR_GetCapturedPanel(panels) != hWidget) return MERR_UNKNOWN;
  return UIPMGR_ReleaseCapture(panels);
}

MBool QVUW_HitTest(MHandle hWidget, MInt32 x, MInt32 y, MDWord *pdwElementID) {
  if (!hWidget) return MFALSE;
  return UIWT_HitTestElement(hWidget, x, y, MNull, pdwElementID);
}

// ---------------------------------------------------------------------------------------------
// Geometry.

MRESULT QVUW_GetRect(MHandle hWidget, MRECT *pRect) {
  if (!hWidget || !pRect) return MERR_INVALID_PARAM;
  return UIWT_GetScreenRect(hWidget, pRect);
}

MRESULT QVUW_SetRect(MHandle hWidget, const MRECT *pRect) {
  if (!hWidget || !pRect) return MERR_INVALID_PARAM;
  return UIWT_SetScreenRect(hWidget, pRect);
}

// The rectangle is in screen coordinates, position included, exactly as for QVUW_SetRect. It is
// not the zero-based kind that QVUW_GetClientRect returns.
MRESULT QVUW_SetClientRect(MHandle hWidget, const MRECT *pRect) {
  return QVUW_SetRect(hWidget, pRect);
}

// Moves the screen rectangle to the origin and so keeps only its size: {10, 20, 110, 70} becomes
// {0, 0, 100, 50}.
MRESULT QVUW_GetClientRect(MHandle hWidget, MRECT *pRect) {
  if (!hWidget || !pRect) return MERR_INVALID_PARAM;
  // Starting from zeros matters because the result of the next call is not looked at: if it writes
  // nothing, the caller gets an empty rectangle and 0.
  MRECT r = {0, 0, 0, 0};
  UIWT_GetScreenRect(hWidget, &r);
  pRect->left = 0;
  pRect->top = 0;
  pRect->right = r.right - r.left;
  pRect->bottom = r.bottom - r.top;
  return 0;
}

MRESULT QVUW_ClientToScreen(MHandle hWidget, MPOINT *pPoint) {
  if (!hWidget || !pPoint) return MERR_INVALID_PARAM;
  return UIWT_ClientToScreen(hWidget, pPoint);
}

MRESULT QVUW_ScreenToClient(MHandle hWidget, MPOINT *pPoint) {
  if (!hWidget || !pPoint) return MERR_INVALID_PARAM;
  return UIWT_ScreenToClient(hWidget, pPoint);
}

// ---------------------------------------------------------------------------------------------
// Elements, textures and shaders.

MRESULT QVUW_SetElemMatrix(MHandle hWidget, MDWord dwElementID, const QVUW_OBJMatrix *pMatrix) {
  // A null widget or matrix is a silent no-op with result 0, unlike the MERR_INVALID_PARAM of most
  // calls here.
  if (!hWidget || !pMatrix) return 0;
  return UIWT_SetElemMatrix(hWidget, dwElementID, pMatrix);
}

MRESULT QVUW_GetElemMatrix(MHandle hWidget, MDWord dwElementID, QVUW_OBJMatrix *pMatrix) {
  // With a null widget the result is 0 as well and *pMatrix is left unwritten, so callers should
  // initialise it.
  if (!hWidget || !pMatrix) return 0;
  return UIWT_GetElemMatrix(hWidget, dwElementID, pMatrix);
}

MRESULT QVUW_TransformElemMatrix(MHandle hWidget, MDWord dwElementID,
                                 const QVUW_OBJMatrix *pOffset) {
  if (!hWidget) return MERR_INVALID_PARAM;
  return UIWT_OffsetElemMatrix(hWidget, dwElementID, pOffset);
}

MRESULT QVUW_GetObjCamera(MHandle hWidget, MDWord dwElementID, MVoid *pCamera) {
  if (!hWidget) return MERR_INVALID_PARAM;
  return UIWT_GetObjCamera(hWidget, dwElementID, pCamera);
}

MRESULT QVUW_SendGLSLVariable(MHandle hWidget, MDWord dwElementID, MInt32 lKind,
                              const MChar *pszName, const MVoid *pValue) {
  if (!hWidget) return MERR_INVALID_PARAM;
  return UIWT_SendGLSLVariable(hWidget, dwElementID, lKind, pszName, pValue);
}

MRESULT QVUW_SetAttachGLSL(MHandle hWidget, MDWord dwElementID, const MInt32 *plProgram) {
  if (!hWidget) return MERR_INVALID_PARAM;
  return UIWT_SetAttachGLSL(hWidget, dwElementID, plProgram);
}

MRESULT QVUW_UpdateTexture(MHandle hWidget, MDWord dwElementID, MInt32 lTextureIndex,
                           const MVoid *pUpdate) {
  if (!hWidget || !pUpdate) return MERR_INVALID_PARAM;
  MHandle element = Element(hWidget, dwElementID);
  if (!element) return MERR_INVALID_PARAM;
  // pUpdate is untyped in the interface but must point to a UIEA_TextureUpdate. The cast is
  // unchecked; only null is refused above.
  return UIET_UpdateTexture(element, lTextureIndex, (const UIEA_TextureUpdate *)pUpdate);
}

MRESULT QVUW_GetFontinfo(MHandle hWidget, MDWord dwElementID, MDWord dwTextureID,
                         QVUI_FontInfo *pFont) {
  // The conditional keeps a null widget away from the lookup, so one test covers both a bad handle
  // and a missing element. The texture functions below use the same pattern.
  MHandle element = hWidget ? Element(hWidget, dwElementID) : MNull;
  if (!element) return MERR_INVALID_PARAM;
  return UIET_GetFontinfo(element, dwTextureID, pFont);
}

MRESULT QVUW_SetTexture(MHandle hWidget, MDWord dwElementID, MDWord dwTextureID) {
  // Element ID 0 is refused before the lookup. Texture ID 0 is let through to the element here,
  // whereas inserting, removing and measuring a texture refuse it.
  MHandle element = hWidget && dwElementID ? Element(hWidget, dwElementID) : MNull;
  if (!element) return MERR_INVALID_PARAM;
  // The mark is set before the texture, and it stays set even when UIET_SetTexture then fails.
  UIET_SetInitTexture(element, 1);
  return UIET_SetTexture(element, dwTextureID);
}

MRESULT QVUW_InsertTexture(MHandle hWidget, MDWord dwElementID, MDWord dwTextureID,
                           const QVAE_TextureKey *pKeys) {
  MHandle element =
      hWidget && dwElementID && dwTextureID && pKeys ? Element(hWidget, dwElementID) : MNull;
  if (!element) return MERR_INVALID_PARAM;
  return UIET_InsertTexture(element, dwTextureID, pKeys);
}

MRESULT QVUW_RemoveTexture(MHandle hWidget, MDWord dwElementID, MDWord dwTextureID) {
  MHandle element = hWidget && dwElementID && dwTextureID ? Element(hWidget, dwElementID) : MNull;
  if (!element) return MERR_INVALID_PARAM;
  return UIET_RemoveTexture(element, dwTextureID);
}

MRESULT QVUW_GetTextureSize(MHandle hWidget, MDWord dwElementID, MDWord dwTextureID,
                            MInt32 *plWidth, MInt32 *plHeight) {
  MHandle element = hWidget && dwElementID && dwTextureID ? Element(hWidget, dwElementID) : MNull;
  if (!element) return MERR_INVALID_PARAM;
  return UIET_GetTextureSize(element, dwTextureID, plWidth, plHeight);
}

MRESULT QVUW_BindTexture(MHandle hWidget, MDWord dwElementID, QVAE_TextureKey dwTexture,
                         MInt32 lSlot) {
  if (!hWidget || !dwElementID) return MERR_INVALID_PARAM;
  MHandle element = Element(hWidget, dwElementID);
  // A missing element gives MERR_BAD_STATE here, so the host can tell it from a null widget or
  // element ID 0, which give MERR_INVALID_PARAM.
  if (!element) return MERR_BAD_STATE;
  // The slot comes before the texture in this call, the reverse of this function's own parameters.
  return UIET_BindTexture(element, lSlot, dwTexture);
}

MRESULT QVUW_UnbindTexture(MHandle hWidget, MDWord dwElementID, MInt32 lSlot) {
  if (!hWidget || !dwElementID) return MERR_INVALID_PARAM;
  MHandle element = Element(hWidget, dwElementID);
  if (!element) return MERR_BAD_STATE;
  UIET_UnbindTexture(element, lSlot);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Animations.

MHandle QVUW_BindAnimation(MHandle hWidget, MDWord dwElementID, const MVoid *pDesc) {
  if (!hWidget || !pDesc) return MNull;
  // pDesc must point to a UIWT_AnimBindParam; the cast is unchecked. The host keeps the returned
  // handle for QVUW_UnbindAnimation.
  return UIWT_BindAnimation(hWidget, dwElementID, (const UIWT_AnimBindParam *)pDesc);
}

MRESULT QVUW_UnbindAnimation(MHandle hWidget, MHandle hBinding) {
  // Null counts as already unbound, so a host may pass on the null handle of a binding that never
  // came about.
  if (!hWidget || !hBinding) return 0;
  return UIWT_UnbindAnimation(hWidget, (UIAA_BindItem *)hBinding);
}

MRESULT QVUW_AnimOperate(MHandle hWidget, MDWord dwAnimID, MDWord dwOperation, MVoid *pParam) {
  if (!hWidget || !dwAnimID) return MERR_INVALID_PARAM;
  return UIAA_DoAnimation(UIWT_GetAnimAgent(hWidget), dwAnimID, dwOperation, pParam);
}

MRESULT QVUW_AnimGetParam(MHandle hWidget, MDWord dwAnimID, MDWord dwType, MVoid *pValue,
                          MInt32 lSize) {
  if (!hWidget || !pValue || lSize == 0) return MERR_INVALID_PARAM;
  UIAnimAgent *agent = UIWT_GetAnimAgent(hWidget);
  // Types are checked before the exact size, so an unknown type gives MERR_UNSUPPORTED for any
  // size but 0. The four served types share one 4-byte result, which is why a single size test is
  // enough below.
  const bool served = dwType == QVUW_ANIM_REPEAT || dwType == QVUW_ANIM_LENGTH ||
                      dwType == QVUW_ANIM_PLAYTIME || dwType == QVUW_ANIM_STATUS;
  if (!served) return MERR_UNSUPPORTED;
  if (lSize != (MInt32)sizeof(MInt32)) return MERR_INVALID_PARAM;
  MInt32 v = 0;
  MRESULT res;
  switch (dwType) {
    case QVUW_ANIM_REPEAT:
      res = UIAA_GetRepeatState(agent, dwAnimID, &v);
      break;
    case QVUW_ANIM_LENGTH: {
      MInt32 start = 0, end = 0;
      res = UIAA_GetAnimationTime(agent, dwAnimID, &start, &end);
      // The length is the distance between the two times: a start of 200 and an end of 1000 give
      // 800. Both begin at 0, so a failed query that writes neither gives 0.
      v = end - start;
      break;
    }
    case QVUW_ANIM_PLAYTIME:
      res = UIAA_GetAnimationPlaytime(agent, dwAnimID, &v);
      break;
    // Only QVUW_ANIM_STATUS can arrive here, since the served test has turned away other types. A
    // type added to that test needs its own case, or it would return the status.
    default: {
      MDWord status = 0;
      res = UIAA_GetAnimationStatus(agent, dwAnimID, &status);
      v = (MInt32)status;
      break;
    }
  }
  // The value is written even when res is an error, so the caller must look at the result before
  // using it.
  memcpy(pValue, &v, sizeof(v));
  return res;
}

// Size and null are checked per type, because the value differs from type to type and
// QVUW_ANIM_UNBIND_ALL takes none.
MRESULT QVUW_AnimSetParam(MHandle hWidget, MDWord dwAnimID, MDWord dwType, MVoid *pValue,
                          MInt32 lSize) {
  if (!hWidget) return MERR_INVALID_PARAM;
  UIAnimAgent *agent = UIWT_GetAnimAgent(hWidget);
  switch (dwType) {
    case QVUW_ANIM_REPEAT:
      if (lSize != (MInt32)sizeof(MInt32) || !pValue) return MERR_INVALID_PARAM;
      return UIAA_RepeatAnimation(agent, dwAnimID, Word(pValue));
    case QVUW_ANIM_BIND_MATRIX: {
      if (lSize != (MInt32)sizeof(QVUW_AnimMatrixBind)) return MERR_INVALID_PARAM;
      if (!pValue) return MERR_BAD_STATE;
      // This record is both input and output, so it is used in place and not copied. The caller's
      // buffer must be writable and aligned for it.
      QVUW_AnimMatrixBind *rec = (QVUW_AnimMatrixBind *)pValue;
      MDWord group = 0;
      const MRESULT res = UIAA_BindOneMatrix(agent, dwAnimID, rec->hOwner, rec->dwElementID,
                                             rec->lTrack, rec->lArgument, &group);
      // The group number identifies the binding, and the host must keep it in the record to undo
      // the binding later. It is stored on failure too, as 0 unless the agent set it.
      rec->dwGroup = group;
      return res;
    }
    case QVUW_ANIM_UNBIND_MATRIX: {
      if (lSize != (MInt32)sizeof(QVUW_AnimMatrixBind)) return MERR_INVALID_PARAM;
      if (!pValue) return MERR_BAD_STATE;
      QVUW_AnimMatrixBind rec;
      memcpy(&rec, pValue, sizeof(rec));
      // Group 0 marks a record that was never bound. The element ID and argument in the record
      // play no part in unbinding; owner, track and group do.
      if (rec.dwGroup == 0) return MERR_BAD_STATE;
      return UIAA_UnBindOneMatrix(agent, dwAnimID, rec.hOwner, rec.lTrack, rec.dwGroup);
    }
    case QVUW_ANIM_UNBIND_ALL:
      // pValue and lSize are ignored for this type, so null and 0 are fine.
      return UIAA_UnBindAllAnimation(agent, dwAnimID);
    case QVUW_ANIM_PLAY_RATIO: {
      if (lSize != (MInt32)sizeof(MFloat) || !pValue) return MERR_INVALID_PARAM;
      MFloat ratio;
      memcpy(&ratio, pValue, sizeof(ratio));
      return UIAA_SetAnimPlayRatio(agent, dwAnimID, ratio);
    }
    case QVUW_ANIM_PRESET: {
      if (lSize != (MInt32)sizeof(UIAA_PresetAnimParam) || !pValue) return MERR_INVALID_PARAM;
      UIAA_PresetAnimParam p;
      memcpy(&p, pValue, sizeof(p));
      return UIAA_SetPresetAnimProp(agent, dwAnimID, &p);
    }
    default:
      return MERR_UNSUPPORTED;
  }
}

// ---------------------------------------------------------------------------------------------
// Widget properties.

namespace {

// The value size of each settable widget property (0: not settable), by ID.
MInt32 PropSize(MDWord id, MInt32 given) {
  switch (id) {
    case QVUW_PROP_DRAG_STYLE:
    case QVUW_PROP_ATTACH_SCROLL:
    case QVUW_PROP_DETACH_SCROLL:
    case QVUW_PROP_UNBIND_TOUCH:
    case QVUW_PROP_BLOCK_TOUCH:
    case QVUW_PROP_UNBLOCK_TOUCH:
    case QVUW_PROP_TRACK_SELF:
    case QVUW_PROP_BLOCK_MSG:
    case QVUW_PROP_UNBLOCK_MSG:
    case QVUW_PROP_AUTO_CROP:
      return (MInt32)sizeof(MInt32);
    // Any size but the lite one yields the full size, so a wrong size fails the caller's
    // comparison. In a 32-bit build 28 returns 28 and is accepted, while 40 returns 60 and is
    // refused.
    case QVUW_PROP_BIND_TOUCH:
      // The full record or the lite one.
      return given == (MInt32)sizeof(QVUW_TouchBindLiteParam) ? given
                                                              : (MInt32)sizeof(QVUW_TouchBindParam);
    case QVUW_PROP_CROP:
      return (MInt32)sizeof(MRECT);
    case QVUW_PROP_OFFSET:
    case QVUW_PROP_RESIZE:
    case QVUW_PROP_OFFSET_VIEWPORT:
    case QVUW_PROP_LIGHTING:
    case QVUW_PROP_TWO_SIDE_LIGHTING:
      return 2 * (MInt32)sizeof(MInt32);
    case QVUW_PROP_ELEMENT_PROP:
      return (MInt32)sizeof(UIWT_ElementPropRecord);
    default:
      return 0;
  }
}

}  // namespace

MRESULT QVUW_SetProp(MHandle hWidget, MDWord dwPropID, MVoid *pValue, MInt32 lSize) {
  if (!hWidget || !pValue || lSize <= 0) return MERR_INVALID_PARAM;
  const MInt32 want = PropSize(dwPropID, lSize);
  if (want == 0) return MERR_UNSUPPORTED;
  // Past this point the buffer holds exactly the bytes its property needs, so the cases below copy
  // without further checks. The size in PropSize and the read in each case must change together.
  if (lSize != want) return QVUI_ERR_PROP_SIZE;
  MInt32 a = 0, b = 0;
  switch (dwPropID) {
    case QVUW_PROP_DRAG_STYLE:
      return UIWT_SetDragStyle(hWidget, (MDWord)Word(pValue));
    case QVUW_PROP_ATTACH_SCROLL:
      // Attaching and detaching are the same message with the property's value as first parameter;
      // only the second, 1 or 0, differs.
      return UIWT_SendMessage(hWidget, kMsgAttachScroll, Word(pValue), 1);
    case QVUW_PROP_DETACH_SCROLL:
      return UIWT_SendMessage(hWidget, kMsgAttachScroll, Word(pValue), 0);
    case QVUW_PROP_BIND_TOUCH:
      // PropSize has let through just the two record sizes, so whatever is not lite is the full
      // record.
      if (lSize == (MInt32)sizeof(QVUW_TouchBindLiteParam)) {
        QVUW_TouchBindLiteParam p;
        memcpy(&p, pValue, sizeof(p));
        return UIWT_BindTouchLite(hWidget, &p);
      } else {
        QVUW_TouchBindParam p;
        memcpy(&p, pValue, sizeof(p));
        return UIWT_BindTouch(hWidget, &p);
      }
    case QVUW_PROP_UNBIND_TOUCH:
      return UIWT_UnbindTouch(hWidget, (MDWord)Word(pValue));
    case QVUW_PROP_BLOCK_TOUCH:
      return UIWT_BlockBindTouch(hWidget, (MDWord)Word(pValue));
    case QVUW_PROP_UNBLOCK_TOUCH:
      return UIWT_UnblockBindTouch(hWidget, (MDWord)Word(pValue));
    case QVUW_PROP_CROP: {
      MRECT r;
      memcpy(&r, pValue, sizeof(r));
      return UIWT_SetCrop(hWidget, &r);
    }
    case QVUW_PROP_OFFSET:
      Words(pValue, &a, &b);
      return UIWT_OffsetPos(hWidget, a, b);
    case QVUW_PROP_TRACK_SELF:
      // A nonzero value is passed on as the axis to track. Zero ends tracking on both axes and
      // returns 0 whatever the two calls report.
      if (Word(pValue)) return UIWT_TrackSelf(hWidget, (MDWord)Word(pValue));
      UIWT_UntrackSelf(hWidget, kAxisX);
      UIWT_UntrackSelf(hWidget, kAxisY);
      return 0;
    case QVUW_PROP_BLOCK_MSG:
      return UIWT_BlockMsg(hWidget, (MDWord)Word(pValue));
    case QVUW_PROP_UNBLOCK_MSG:
      return UIWT_UnblockMsg(hWidget, (MDWord)Word(pValue));
    case QVUW_PROP_RESIZE:
      Words(pValue, &a, &b);
      return UIWT_Resize(hWidget, a, b);
    case QVUW_PROP_OFFSET_VIEWPORT:
      Words(pValue, &a, &b);
      return UIWT_offsetViewport(hWidget, a, b);
    case QVUW_PROP_AUTO_CROP:
      return UIWT_SetAutoCrop(hWidget, Word(pValue));
    case QVUW_PROP_ELEMENT_PROP: {
      UIWT_ElementPropRecord r;
      memcpy(&r, pValue, sizeof(r));
      return UIWT_SetElementProp(hWidget, &r);
    }
    case QVUW_PROP_LIGHTING:
      Words(pValue, &a, &b);
      return UIWT_SetElementLighting(hWidget, (MDWord)a, b);
    // An ID that PropSize accepts but that has no case above would end up here and change the
    // lighting, so a new property needs an entry in both places.
    default:  // QVUW_PROP_TWO_SIDE_LIGHTING
      Words(pValue, &a, &b);
      return UIWT_SetElementTwoSideLighting(hWidget, (MDWord)a, b);
  }
}

MRESULT QVUW_GetProp(MHandle hWidget, MDWord dwPropID, MVoid *pValue, MInt32 lSize) {
  if (!hWidget || !pValue || lSize <= 0) return MERR_INVALID_PARAM;
  // The drag style is answered before the library lookup, so a library property with the same ID
  // cannot be reached through this function. Its wrong size has its own code, QVUI_ERR_PROP_SIZE,
  // while the others give MERR_INVALID_PARAM.
  if (dwPropID == QVUW_PROP_DRAG_STYLE) {
    if (lSize != (MInt32)sizeof(MInt32)) return QVUI_ERR_PROP_SIZE;
    const MDWord style = UIWT_GetDragStyle(hWidget);
    memcpy(pValue, &style, sizeof(style));
    return 0;
  }
  // The widget's properties from its UI library: {ID, kind, value or text}.
  const MByte *rec = (const MByte *)UIWT_GetPropByPropID(hWidget, dwPropID);
  if (!rec) return MERR_INVALID_PARAM;
  MDWord kind;
  // The record is read as bytes: ID at 0, kind at 4, value from kPropValue, which is 8. Copying
  // avoids any need for alignment.
  memcpy(&kind, rec + sizeof(MDWord), sizeof(kind));
  if (kind == kPropInt || kind == kPropInt2) {
    if (lSize != (MInt32)sizeof(MInt32)) return MERR_INVALID_PARAM;
    memcpy(pValue, rec + kPropValue, sizeof(MInt32));
  } else if (kind == kPropText) {
    const MChar *text = (const MChar *)(rec + kPropValue);
    // The bound keeps the scan inside the record even if the text has no terminator; such a text
    // is cut at kPropTextSize - 1 characters.
    const size_t len = strnlen(text, kPropTextSize - 1);
    // The buffer must also hold the terminating zero: the text "abc" needs an lSize of at least 4,
    // and 3 is refused with nothing written. A larger buffer is accepted, unlike for integers, and
    // its rest stays untouched.
    if ((size_t)lSize < len + 1) return MERR_INVALID_PARAM;
    memcpy(pValue, text, len);
    ((MChar *)pValue)[len] = 0;
  }
  // A record of another kind also ends here, with result 0 and pValue unwritten.
  return 0;
}
