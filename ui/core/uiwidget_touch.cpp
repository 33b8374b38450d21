// A widget's touch bindings (trackballs of its conjoin, each driving an animation binding or the
// widget itself), its gesture handlers, trackball commands, per-frame step and event rules.
#include <string.h>

#include "qvui/qverror.h"
#include "ui/core/ui_calls.h"
#include "ui/core/uiapp.h"
#include "ui/core/uimessagemgr.h"
#include "ui/core/uipanelmgr.h"
#include "ui/core/uiwidget.h"
#include "ui/core/dmcomanimmgr.h"
#include "ui/core/uianimagent.h"
#include "ui/core/uianimbind.h"
#include "ui/core/uielement.h"

namespace {

using Conjoin = struct _tag_UITBC_CONJOIN;
using Track = struct _tag_UITB_TRACKBALL;

// The result is dereferenced at once throughout, so w must have been tested for null before this
// is called.
inline UIWidgetBlock *B(MHandle w) {
  return UIWT_Block(w);
}

// Entries of this table may be empty, so each one is tested before it is called, either in place
// or by the helpers below.
const UIControlCalls &C() {
  return g_UIControlCalls;
}

// Gives null both for a null widget and for one without a conjoin. The helpers below accept that
// null, so gesture handlers need no test of their own.
Conjoin *Conj(MHandle w) {
  return w ? (Conjoin *)B(w)->hConjoin : MNull;
}

UIPanelManager *PanelMgr(MHandle w) {
  return (UIPanelManager *)UIAPP_GetPanelMgr(B(w)->hApp);
}

// ---- The conjoin and trackball operations; an empty entry answers as for a null object.

MHandle GetBind(Conjoin *c, MInt32 type, intptr_t id) {
  return c && C().UITBC_GetBindHandle ? C().UITBC_GetBindHandle(c, type, id) : MNull;
}

Track *TrackOf(MHandle w, QVUI_MsgParam animId) {
  // The id is cut to 32 bits before it is widened, so that it equals the receiverId stored at
  // binding time whatever the upper half of the message parameter holds.
  MHandle bind = GetBind(Conj(w), UITBC_RECEIVER_ANIMBIND, (intptr_t)(MDWord)animId);
  return bind && C().UITBC_GetTrack ? C().UITBC_GetTrack(bind) : MNull;
}

MRESULT ConjoinOp(MRESULT (*fn)(Conjoin *), Conjoin *c) {
  return c && fn ? fn(c) : MERR_INVALID_PARAM;
}

// The point is packed with x in the low 16 bits and y in the high 16. Each half goes through
// MInt16 to keep its sign: 0xFFFB000A gives x = 10 and y = -5. A packed 0 stands for the point (0,
// 0).
MRESULT ConjoinXY(MRESULT (*fn)(Conjoin *, MInt32, MInt32), Conjoin *c, QVUI_MsgParam packed) {
  const MInt32 x = (MInt16)((MDWord)packed & 0xFFFFu);
  const MInt32 y = (MInt16)(((MDWord)packed >> 16) & 0xFFFFu);
  return c && fn ? fn(c, x, y) : MERR_INVALID_PARAM;
}

MRESULT TbOp(MRESULT (*fn)(Track *), Track *t) {
  return t && fn ? fn(t) : MERR_INVALID_PARAM;
}

MLong TbPos(Track *t) {
  return t && C().UITB_GetPos ? C().UITB_GetPos(t) : MERR_INVALID_PARAM;
}

// Without a trackball the step is 0, so a target worked out from an index becomes 0 as well.
MLong TbStep(Track *t) {
  return t && C().UITB_GetStep ? C().UITB_GetStep(t) : 0;
}

MRESULT TbSetPos(Track *t, MLong pos) {
  return t && C().UITB_SetPos ? C().UITB_SetPos(t, pos) : MERR_INVALID_PARAM;
}

// Products of caller-supplied numbers are formed in 64 bits and tested here before they are cast
// down to the trackball's 32-bit values.
bool Fits(int64_t v) {
  return v >= INT32_MIN && v <= INT32_MAX;
}

// Creates a trackball binding; a refused one frees the animation binding and gives 4. A binding
// that drives another widget's animation is linked to that widget, so that it goes when the
// widget goes; a link that cannot be made undoes the binding (4).
MRESULT CreateBind(MHandle w, UITBC_BINDPARAM *p, UIAnimBind *animBind) {
  MHandle bind = C().UITBC_CreateBind ? C().UITBC_CreateBind(Conj(w), p) : MNull;
  if (!bind) {
    if (animBind) UIAB_Destroy(animBind);
    return MERR_NO_MEMORY;
  }
  UIPanelManager *pm = PanelMgr(w);
  // A link is needed only when the animation belongs to another widget. A binding without
  // animation, or on w itself, is complete at this point.
  if (!animBind || animBind->widget == w || !pm) return 0;
  const MRESULT res = UIPMGR_AddTouchLink(pm, w, animBind->widget, (MDWord)p->receiverId);
  if (res == 0) return 0;
  // The conjoin's binding goes with its receiver, the animation binding.
  if (C().UITBC_DestroyBind) C().UITBC_DestroyBind(Conj(w), bind);
  return res;
}

// Callers fill in only the fields they need. The rest must read as zero, such as the clip fields
// when clipping is off.
UITBC_BINDPARAM ZeroParam() {
  UITBC_BINDPARAM p;
  memset(&p, 0, sizeof(p));
  return p;
}

}  // namespace

MRESULT UIWT_BindTouch(MHandle w, QVUW_TouchBindParam *t) {
  if (!w || !t) return MERR_INVALID_PARAM;
  // A conjoin holds at most one binding for an animation id, since the id is the key by which
  // unbinding, blocking and the trackball commands find it. A second request is refused and the
  // first binding stays.
  if (!Conj(w) || GetBind(Conj(w), UITBC_RECEIVER_ANIMBIND, (intptr_t)t->dwAnimID))
    return MERR_BAD_STATE;
  UIAnimBind *animBind = MNull;
  // With UIWT_NO_ANIMATION the trackball is still created, but its receiver target stays null and
  // no link to another widget is made.
  if (t->dwAnimID != UIWT_NO_ANIMATION) {
    const UIAnimBindParam ap = {
        t->hWidget ? t->hWidget : w, t->dwAnimID, 0, t->lProportion, t->lPhaseCount, t->lReverse};
    const MRESULT res = UIAB_Create(&ap, &animBind);
    if (res != 0) return res;
  }
  UITBC_BINDPARAM p = ZeroParam();
  p.axis = t->lTrackType;
  p.startPos = t->lStartPos;
  p.outerMin = t->lDragMin;
  p.outerMax = t->lDragMax;
  p.innerMin = t->lBoundMin;
  p.innerMax = t->lBoundMax;
  p.maxSpeed = t->lMaxSpeed;
  p.minSpeed = t->lMinSpeed;
  p.deceleration = t->lDeceleration;
  if (t->lUseClip) {
    // Guards the division below; the default is written back into the caller's structure. With a
    // proportion of 1000 and 4 phases the clip step is 250, while 3 over 5 gives 0 and is raised
    // to 1.
    if (t->lPhaseCount == 0) t->lPhaseCount = 1;
    MDWord step = (MDWord)t->lProportion / (MDWord)t->lPhaseCount;
    if (step == 0) step = 1;
    p.clipStep = (MInt32)step;
    p.clipFlag = t->lUseClip;
  }
  p.receiverType = UITBC_RECEIVER_ANIMBIND;
  p.receiverId = (intptr_t)t->dwAnimID;
  p.receiverTarget = animBind;
  // CreateBind takes charge of animBind here, also when it fails, so it must not be freed again on
  // the error return.
  const MRESULT res = CreateBind(w, &p, animBind);
  if (res != 0) return res;
  // Comes last because a nonzero drag style puts the widget in the panel manager's task, which
  // should happen only once the binding exists.
  UIWT_SetDragStyle(w, UIWT_DRAG_TOUCH);
  return 0;
}

// Derives all trackball ranges from a phase length, a phase count and a page count. With length
// 100, 3 phases and 3 pages the proportion is 300, the inner range -300 to 0, the outer range -400
// to 100 and the clip step 100. Positions run negative as the index grows.
MRESULT UIWT_BindTouchLite(MHandle w, QVUW_TouchBindLiteParam *t) {
  if (!w || !t) return MERR_INVALID_PARAM;
  if (!Conj(w) || GetBind(Conj(w), UITBC_RECEIVER_ANIMBIND, (intptr_t)t->dwAnimID))
    return MERR_BAD_STATE;
  // The raised values are written into the caller's structure, so a parameter block kept in the
  // widget's liteBindList stays corrected for later calls.
  if (t->lPhaseCount < 1) t->lPhaseCount = 1;
  if (t->lPhaseLength < 1) t->lPhaseLength = 1;
  if (t->lPageCount < 1) t->lPageCount = 1;
  // The ranges come from the UI library or the host: formed in 64 bits, refused when they do not
  // fit the trackball's words.
  const int64_t len = t->lPhaseLength;
  const int64_t end = (int64_t)t->lPhaseCount * len;
  const int64_t innerMin = -len * t->lPageCount;
  const int64_t outerMin = innerMin - len;
  if (!Fits(end) || !Fits(innerMin) || !Fits(outerMin)) return MERR_INVALID_PARAM;
  UIAnimBind *animBind = MNull;
  const UIAnimBindParam ap = {
      t->hWidget ? t->hWidget : w, t->dwAnimID, 0, (MInt32)end, t->lPhaseCount, t->lReverse};
  MRESULT res = UIAB_Create(&ap, &animBind);
  if (res != 0) return res;
  UITBC_BINDPARAM p = ZeroParam();
  p.axis = t->lAxis;
  p.startPos = 0;
  p.innerMin = (MInt32)innerMin;
  p.innerMax = 0;
  p.outerMin = (MInt32)outerMin;
  p.outerMax = t->lPhaseLength;
  p.maxSpeed = 10000;
  p.minSpeed = 1000;
  p.deceleration = 0;
  p.clipStep = t->lPhaseLength;
  p.clipFlag = 0;
  p.receiverType = UITBC_RECEIVER_ANIMBIND;
  p.receiverId = (intptr_t)t->dwAnimID;
  p.receiverTarget = animBind;
  res = CreateBind(w, &p, animBind);
  if (res != 0) return res;
  UIWT_SetDragStyle(w, UIWT_DRAG_TOUCH);
  return 0;
}

// Results of the single bindings are ignored: a refused entry does not stop those after it, and a
// second call leaves animations that are already bound as they are.
MRESULT UIWT_AutoBindAllTouch(MHandle w) {
  if (!w) return MERR_INVALID_PARAM;
  DMLIList *l = B(w)->liteBindList;
  for (DMLINode *n = DMLI_Begin(l); n; n = DMLI_Next(l, n))
    UIWT_BindTouchLite(w, (QVUW_TouchBindLiteParam *)DMLI_Value(l, n));
  return 0;
}

MRESULT UIWT_UnbindTouch(MHandle w, MDWord animId) {
  if (!w) return MERR_INVALID_PARAM;
  Conjoin *c = Conj(w);
  if (!c) return MERR_BAD_STATE;
  MHandle bind = GetBind(c, UITBC_RECEIVER_ANIMBIND, (intptr_t)animId);
  if (!bind) return MERR_BAD_STATE;
  // The result is not looked at, because a binding on the widget's own animation was never given a
  // link.
  UIPMGR_RemoveTouchLink(PanelMgr(w), w, animId);
  if (C().UITBC_DestroyBind) C().UITBC_DestroyBind(c, bind);
  // The count covers the whole conjoin, self-tracking bindings included. Only when none is left
  // does the style go to 0, which also takes the widget out of the task.
  if (!C().UITBC_GetCount || C().UITBC_GetCount(c) == 0) UIWT_SetDragStyle(w, 0);
  return 0;
}

// Flag 1 blocks and 0 unblocks. The binding stays in the conjoin either way and can still be found
// by its animation id.
static MRESULT BlockBind(MHandle w, MDWord animId, MInt32 flag) {
  if (!w) return MERR_INVALID_PARAM;
  Conjoin *c = Conj(w);
  if (!c) return MERR_BAD_STATE;
  MHandle bind = GetBind(c, UITBC_RECEIVER_ANIMBIND, (intptr_t)animId);
  if (!bind) return MERR_BAD_STATE;
  return C().UITBC_Block ? C().UITBC_Block(c, bind, flag) : MERR_INVALID_PARAM;
}

MRESULT UIWT_BlockBindTouch(MHandle w, MDWord animId) {
  return BlockBind(w, animId, 1);
}

MRESULT UIWT_UnblockBindTouch(MHandle w, MDWord animId) {
  return BlockBind(w, animId, 0);
}

MRESULT UIWT_TrackSelf(MHandle w, MDWord axes) {
  if (!w) return MERR_INVALID_PARAM;
  Conjoin *c = Conj(w);
  if (!c) return MERR_BAD_STATE;
  const MDWord bits[2] = {UIWT_DRAG_X, UIWT_DRAG_Y};
  for (MInt32 i = 0; i < 2; i++) {
    // The number serves both as trackball axis and as receiver id, which is how UIWT_UntrackSelf
    // finds the binding again. An axis that already has one is skipped below.
    const MInt32 axis = i + 1;
    if (!(axes & bits[i]) || GetBind(c, UITBC_RECEIVER_WIDGET, axis)) continue;
    UITBC_BINDPARAM p = ZeroParam();
    p.axis = axis;
    // Inner and outer ranges are the same here, unlike the lite binding, which leaves one phase
    // length between them at either end.
    p.outerMin = p.innerMin = -10000;
    p.outerMax = p.innerMax = 10000;
    p.maxSpeed = 5000;
    p.deceleration = 90000;
    p.receiverType = UITBC_RECEIVER_WIDGET;
    p.receiverId = axis;
    p.receiverTarget = w;
    if (!C().UITBC_CreateBind || !C().UITBC_CreateBind(c, &p)) return MERR_BAD_STATE;
  }
  UIWT_SetDragStyle(w, axes);
  return 0;
}

MRESULT UIWT_UntrackSelf(MHandle w, MDWord axis) {
  if (!w) return MERR_INVALID_PARAM;
  // Takes a single axis value, not the mask of drag bits that UIWT_TrackSelf takes.
  if (axis != UITBC_AXIS_X && axis != UITBC_AXIS_Y) return MERR_UNSUPPORTED;
  Conjoin *c = Conj(w);
  if (!c) return MERR_BAD_STATE;
  MHandle bind = GetBind(c, UITBC_RECEIVER_WIDGET, (intptr_t)axis);
  if (!bind) return MERR_BAD_STATE;
  const MRESULT res = C().UITBC_DestroyBind ? C().UITBC_DestroyBind(c, bind) : MERR_INVALID_PARAM;
  // Clears only this axis, so the other one keeps tracking. If no bit remains, the style becomes 0
  // and the widget leaves the task.
  UIWT_SetDragStyle(w, B(w)->dwDragStyle & ~(axis == UITBC_AXIS_X ? UIWT_DRAG_X : UIWT_DRAG_Y));
  return res;
}

MRESULT UIWT_SetDragStyle(MHandle w, MDWord style) {
  if (!w) return MERR_INVALID_PARAM;
  UIWidgetBlock *b = B(w);
  // Task membership follows the change between zero and nonzero. An equal style ends here, and
  // going from one nonzero style to another, such as X to X and Y, only stores the value, so the
  // widget is not added twice.
  if (b->dwDragStyle == style) return 0;
  const MDWord old = b->dwDragStyle;
  b->dwDragStyle = style;
  if (style == 0)
    UIPMGR_RemoveWidgetFromTask(PanelMgr(w), w);
  else if (old == 0)
    UIPMGR_AddWidgetToTask(PanelMgr(w), w);
  return 0;
}

MDWord UIWT_GetDragStyle(MHandle w) {
  return w ? B(w)->dwDragStyle : 0;
}

MRESULT UIWT_OnTouchDown(MHandle w, QVUI_MsgParam, QVUI_MsgParam lParam) {
  if (!w) return MERR_INVALID_PARAM;
  ConjoinXY(C().UITBC_Drag, Conj(w), lParam);
  // The conjoin's result is dropped and MERR_UNSUPPORTED is returned even after it has taken the
  // point. The other gesture handlers do the same, except the tap handler, which returns 0.
  return MERR_UNSUPPORTED;
}

MRESULT UIWT_OnTouchDownRelease(MHandle w, QVUI_MsgParam, QVUI_MsgParam) {
  if (!w) return MERR_INVALID_PARAM;
  ConjoinOp(C().UITBC_DragEnd, Conj(w));
  ConjoinXY(C().UITBC_TouchDrop, Conj(w), 0);
  return MERR_UNSUPPORTED;
}

MRESULT UIWT_OnLongPressTouchDown(MHandle w, QVUI_MsgParam, QVUI_MsgParam lParam) {
  if (!w) return MERR_INVALID_PARAM;
  // The drop at (0, 0) comes before the new point is handed over; in the opposite order it would
  // follow the press it is meant to precede.
  ConjoinXY(C().UITBC_TouchDrop, Conj(w), 0);
  ConjoinXY(C().UITBC_Drag, Conj(w), lParam);
  return MERR_UNSUPPORTED;
}

MRESULT UIWT_OnTouchDragBegin(MHandle w, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  if (!w) return MERR_INVALID_PARAM;
  // Two points arrive with this message: wParam holds the one the drag begins at, lParam the one
  // it has reached.
  ConjoinXY(C().UITBC_DragBegin, Conj(w), wParam);
  ConjoinXY(C().UITBC_Drag, Conj(w), lParam);
  return MERR_UNSUPPORTED;
}

MRESULT UIWT_OnTouchDrag(MHandle w, QVUI_MsgParam, QVUI_MsgParam lParam) {
  if (!w) return MERR_INVALID_PARAM;
  ConjoinXY(C().UITBC_Drag, Conj(w), lParam);
  return MERR_UNSUPPORTED;
}

MRESULT UIWT_OnTouchFlick(MHandle w, QVUI_MsgParam wParam, QVUI_MsgParam) {
  if (!w) return MERR_INVALID_PARAM;
  // The drag is ended before the flick is passed on, just as the drop and cancel handlers end it
  // before their drop.
  ConjoinOp(C().UITBC_DragEnd, Conj(w));
  ConjoinXY(C().UITBC_Flick, Conj(w), wParam);
  return MERR_UNSUPPORTED;
}

MRESULT UIWT_OnTouchDrop(MHandle w, QVUI_MsgParam wParam, QVUI_MsgParam) {
  if (!w) return MERR_INVALID_PARAM;
  ConjoinOp(C().UITBC_DragEnd, Conj(w));
  ConjoinXY(C().UITBC_TouchDrop, Conj(w), wParam);
  return MERR_UNSUPPORTED;
}

MRESULT UIWT_OnTouchCancel(MHandle w, QVUI_MsgParam, QVUI_MsgParam) {
  if (!w) return MERR_INVALID_PARAM;
  ConjoinOp(C().UITBC_DragEnd, Conj(w));
  ConjoinXY(C().UITBC_TouchDrop, Conj(w), 0);
  return MERR_UNSUPPORTED;
}

MRESULT UIWT_OnTouchTap(MHandle w, QVUI_MsgParam, QVUI_MsgParam lParam) {
  if (!w) return MERR_INVALID_PARAM;
  ConjoinXY(C().UITBC_TouchDrop, Conj(w), 0);
  ConjoinXY(C().UITBC_Drag, Conj(w), lParam);
  return 0;
}

MRESULT UIWT_OnTrackAnimGotoIndex(MHandle w, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  if (!w) return MERR_INVALID_PARAM;
  Track *t = TrackOf(w, wParam);
  // Stopped first, so that a motion still running does not carry on from the new position.
  TbOp(C().UITB_Stop, t);
  // Index 3 with a step of 100 gives position -300. Widening before the negation keeps the
  // smallest 32-bit index from overflowing.
  const int64_t pos = -(int64_t)(MInt32)lParam * TbStep(t);
  if (!Fits(pos)) return MERR_INVALID_PARAM;
  TbSetPos(t, (MLong)pos);
  return 0;
}

MRESULT UIWT_OnTrackAnimIsStatic(MHandle w, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  if (!w || !lParam) return MERR_INVALID_PARAM;
  // lParam is the address that receives the answer. A missing trackball counts as static, so the
  // answer is then 1.
  Track *t = TrackOf(w, wParam);
  *(MInt32 *)lParam = t && C().UITB_IsStatic ? C().UITB_IsStatic(t) : 1;
  return 0;
}

MRESULT UIWT_OnTrackAnimSlowStop(MHandle w, QVUI_MsgParam wParam, QVUI_MsgParam) {
  if (!w) return MERR_INVALID_PARAM;
  return TbOp(C().UITB_SlowStop, TrackOf(w, wParam));
}

MRESULT UIWT_OnTrackAnimStop(MHandle w, QVUI_MsgParam wParam, QVUI_MsgParam) {
  if (!w) return MERR_INVALID_PARAM;
  return TbOp(C().UITB_Stop, TrackOf(w, wParam));
}

MRESULT UIWT_OnTrackAnimAuto(MHandle w, QVUI_MsgParam wParam, QVUI_MsgParam) {
  if (!w) return MERR_INVALID_PARAM;
  return TbOp(C().UITB_Auto, TrackOf(w, wParam));
}

MRESULT UIWT_OnTrackAnimSetLimit(MHandle w, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  if (!w) return MERR_INVALID_PARAM;
  // lParam is the address of four MInt32 values, handed on in the order they are stored.
  const MInt32 *l = (const MInt32 *)lParam;
  Track *t = TrackOf(w, wParam);
  if (!l || !t || !C().UITB_SetLimit) return MERR_INVALID_PARAM;
  return C().UITB_SetLimit(t, l[0], l[1], l[2], l[3]);
}

MRESULT UIWT_OnTrackAnimGetPos(MHandle w, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  if (!w || !lParam) return MERR_INVALID_PARAM;
  *(MInt32 *)lParam = TbPos(TrackOf(w, wParam));
  return 0;
}

MRESULT UIWT_OnTrackAnimMove(MHandle w, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  if (!w) return MERR_INVALID_PARAM;
  // m[0] is the time to take and m[1] the index to reach. The trackball is stopped before its
  // position is read, so the distance is measured from where it rests.
  const MInt32 *m = (const MInt32 *)lParam;
  if (!m) return MERR_INVALID_PARAM;
  Track *t = TrackOf(w, wParam);
  TbOp(C().UITB_Stop, t);
  const int64_t target = -(int64_t)m[1] * TbStep(t);
  const int64_t distance = target - TbPos(t);
  if (!Fits(target) || !Fits(distance)) return MERR_INVALID_PARAM;
  // No time to cover the distance in: the position is set at once.
  if (m[0] <= 0) {
    TbSetPos(t, (MLong)target);
    return 0;
  }
  // With a step of 100, position 0, time 500 and index 2, the target and distance are -200 and the
  // speed is -400. The distance already fits 32 bits, so the product cannot overflow, but a very
  // short time can still push the speed out of range.
  const int64_t speed = distance * 1000 / m[0];
  if (!Fits(speed)) return MERR_INVALID_PARAM;
  if (t && C().UITB_UniformOffset) C().UITB_UniformOffset(t, (MLong)distance, (MLong)speed);
  return 0;
}

MRESULT UIWT_OnTrackAnimSetPos(MHandle w, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  if (!w) return MERR_INVALID_PARAM;
  TbSetPos(TrackOf(w, wParam), (MLong)lParam);
  return 0;
}

MRESULT UIWT_OnTrackAnimSetMode(MHandle w, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  if (!w) return MERR_INVALID_PARAM;
  Track *t = TrackOf(w, wParam);
  if (t && C().UITB_SetMode) C().UITB_SetMode(t, (MLong)lParam);
  return 0;
}

MRESULT UIWT_OnTrackAnimSetLocus(MHandle w, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  if (!w) return MERR_INVALID_PARAM;
  const MLong *p = (const MLong *)lParam;
  Track *t = TrackOf(w, wParam);
  if (!p || !t || !C().UITB_SetLocus) return MERR_INVALID_PARAM;
  // The first value is passed as it is, and the address of the one after it is passed for the
  // rest.
  return C().UITB_SetLocus(t, p[0], &p[1]);
}

MRESULT UIWT_OnAnimationState(MHandle w, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  if (!w) return MERR_INVALID_PARAM;
  switch ((MInt32)wParam) {
    case UIMSG_ANIM_STEP: {
      UIMessageManager *mm = (UIMessageManager *)UIAPP_GetMsgMgr(B(w)->hApp);
      // A step can run code that destroys this widget. The guard watches the handle in self[0],
      // and w may be used after the step only if that entry is still set.
      MHandle self[1] = {w};
      UIMSG_WatchGuard watch(mm, self, 1);
      const MRESULT res = ConjoinOp(C().UITBC_DoStep, Conj(w));
      if (self[0] && B(w)->lAutoCrop) {
        // The rectangle is fetched after the step because the step may have moved the widget, and
        // the crop has to match its new place.
        MRECT r;
        UIWT_GetScreenRect(w, &r);
        UIWT_SetCrop(w, &r);
      }
      return res;
    }
    case UIMSG_ANIM_REACHED_END:
      return UIAA_HandleAnimEnd(B(w)->hAgent, (MDWord)lParam);
    case UIMSG_ANIM_RESUMED:
      return 0;
    default:
      return MERR_UNSUPPORTED;
  }
}

MRESULT UIWT_OnCommitEvent(MHandle w, QVUI_MsgParam wParam, QVUI_MsgParam) {
  if (!w || !B(w)->hAgent) return MERR_INVALID_PARAM;
  const UIEventRule *rule = (const UIEventRule *)wParam;
  if (!rule) return 0;
  // The outcome of the animation is not reported; the handler returns 0 once a rule was given.
  UIAA_DoAnimation(B(w)->hAgent, rule->dwAnimID, rule->dwOperation, MNull);
  return 0;
}

MRESULT UIWT_OnEventHandled(MHandle w, QVUI_MsgParam, QVUI_MsgParam lParam) {
  // This handler owns the record and frees it on every path, including the one for a null widget,
  // where the application has to come from QVUI_GetApp.
  UIWT_EventHandledRecord *r = (UIWT_EventHandledRecord *)lParam;
  if (!w) {
    UTIL_MMemFree(QVUI_GetApp(), r);
    return MERR_INVALID_PARAM;
  }
  MHandle app = B(w)->hApp;
  if (r && UIWT_GetElementByID(w, r->dwElementID)) {
    // The element id goes in the upper 16 bits and 1 in the lower: id 5 gives 327681. Code and
    // value are copied out first, since the record is freed before the message is sent.
    const MDWord code = r->dwElementID * 65536u + 1u;
    const MInt32 value = r->lValue;
    UTIL_MMemFree(app, r);
    UIWT_SendMessage(w, UIMSG_ID_ANIM_STATE, (QVUI_MsgParam)(MInt32)code, value);
    return 0;
  }
  UTIL_MMemFree(app, r);
  return 0;
}

// Returns MTRUE only when a command rule unloads the panel or stops the message. Rules that merely
// post an event still end in MFALSE, so one message can set off several of them.
MBool UIWT_ApplyEventRules(MHandle w, MDWord msgId, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  if (!w) return MFALSE;
  UIWidgetBlock *b = B(w);
  DMLIList *l = b->ruleList;
  for (DMLINode *n = DMLI_Begin(l); n; n = DMLI_Next(l, n)) {
    const UIEventRule *r = (const UIEventRule *)DMLI_Value(l, n);
    if (!r || r->dwMsgID != msgId) continue;
    // These two operations are decided before the parameter checks below, so they apply to a
    // command whatever its wParam and lParam. Events posted for rules earlier in the list stay
    // posted.
    if (msgId == UIMSG_ID_COMMAND) {
      if (r->dwOperation == UIWT_RULE_UNLOAD_PANEL) {
        // After the delivery in progress and its bubbling have returned: the panel holds the
        // widgets that are still handling this message.
        UIMSG_DeferUnloadPanel((UIMessageManager *)UIAPP_GetMsgMgr(b->hApp),
                               UIAPP_GetActivePanel(b->hApp));
        return MTRUE;
      }
      if (r->dwOperation == UIWT_RULE_STOP) return MTRUE;
    }
    // A parameter is compared only if the rule asks for it, and then by its low 32 bits; otherwise
    // any value matches.
    if (r->dwCheckWParam && (MDWord)wParam != r->dwWParam) continue;
    if (r->dwCheckLParam && (MDWord)lParam != r->dwLParam) continue;
    UIWT_PostEvent(w, w, 0, r, (MInt32)sizeof(UIEventRule));
  }
  return MFALSE;
}
