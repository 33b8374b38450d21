// Trackball receivers: the slots of each type, filled at creation.
#include "ui/controls/uitbr_receiver.h"

#include <string.h>

#include "platform/ui_alloc.h"
#include "qvui/qverror.h"
#include "ui/controls/kinetics_num.h"
#include "ui/controls/uilayout.h"
#include "ui/core/uianimbind.h"
#include "ui/core/uiwidget.h"

namespace {

// The cast holds only for type 1 receivers, whose hTarget is an animation binding; only the type 1
// slots call it.
UIAnimBind *Bind(UITBR_RECEIVER *r) {
  return (UIAnimBind *)r->hTarget;
}

MRESULT Send(UITBR_RECEIVER *r, MDWord id, QVUI_MsgParam p2) {
  return UIWT_SendMessage(r->hOwner, id, 0, p2);
}

// ---- type 1: an animation binding

MRESULT s_UITBR_AnimSetValue(UITBR_RECEIVER *r, MInt32 position) {
  // Both indices are sampled before the seek because s_UITBR_AnimPostDoStep compares them with the
  // indices it reads later. Sampled after UIAB_SetValue, they would hide the change that the seek
  // made.
  r->lPhaseIndex = UIAB_GetAbsPhaseIndexEx(Bind(r));
  r->lPlainPhaseIndex = UIAB_GetAbsPhaseIndex(Bind(r));
  return UIAB_SetValue(Bind(r), position);
}

MRESULT s_UITBR_AnimDoStep(UITBR_RECEIVER *r) {
  return UIAB_DoStep(Bind(r));
}

MVoid s_UITBR_AnimDestroy(UITBR_RECEIVER *r) {
  UIAB_Destroy(Bind(r));
  r->hTarget = MNull;
}

// The saved indices are not updated here, so a second call with no SetValue between reports the
// same change again. Each block lives on this stack frame: a handler must read it during the send
// and not keep the pointer.
MRESULT s_UITBR_AnimPostDoStep(UITBR_RECEIVER *r) {
  const MInt32 id = (MInt32)UIAB_GetAnimID(Bind(r));
  const MInt32 phase = UIAB_GetAbsPhaseIndexEx(Bind(r));
  if (phase != r->lPhaseIndex) {
    MInt32 block[3] = {phase, r->lPhaseIndex, id};
    Send(r, UITBR_MSG_PHASE, (QVUI_MsgParam)block);
  }
  const MInt32 plain = UIAB_GetAbsPhaseIndex(Bind(r));
  if (plain != r->lPlainPhaseIndex) {
    MInt32 block[3] = {plain, r->lPlainPhaseIndex, id};
    Send(r, UITBR_MSG_PLAIN_PHASE, (QVUI_MsgParam)block);
  }
  return 0;
}

MRESULT s_UITBR_AnimSendStop(UITBR_RECEIVER *r) {
  MInt32 block[3] = {UIAB_GetAbsPhaseIndexEx(Bind(r)), 0, (MInt32)UIAB_GetAnimID(Bind(r))};
  return Send(r, UITBR_MSG_STOP, (QVUI_MsgParam)block);
}

// ---- types 1 to 3: the plain messages

MRESULT s_UITBR_SendStop(UITBR_RECEIVER *r) {
  return Send(r, UITBR_MSG_STOP, 0);
}

MRESULT s_UITBR_SendBegin(UITBR_RECEIVER *r, MInt32 x, MInt32 y) {
  // The mask keeps the sign bits of a negative x out of y's half, and the unsigned cast keeps the
  // shift of a negative y defined. For x = -5, y = 10 the word is 0x000AFFFB.
  const MDWord packed = ((MDWord)y << 16) | ((MDWord)x & 0xFFFFu);
  return Send(r, UITBR_MSG_BEGIN, (QVUI_MsgParam)packed);
}

// ---- type 2: a layout

MRESULT s_UITBR_LayoutSetValue(UITBR_RECEIVER *r, MInt32 position) {
  // The position is absolute but the layout is moved by a difference: at offset -150, position
  // -200 moves it by -50. The subtraction is done in 64 bits so that it cannot overflow before
  // Sat32.
  MInt32 offset = 0;
  const MRESULT res = UILayout_GetVariableOffset(r->hTarget, &offset);
  if (res != 0) return res;
  return UILayout_OffsetVariableSide(r->hTarget, kinetics::Sat32((int64_t)position - offset));
}

MRESULT s_UITBR_LayoutDoStep(UITBR_RECEIVER *r) {
  return s_UILayout_Layout(r->hTarget);
}

// ---- type 3: a light layout, left to its owner

MRESULT s_UITBR_Nothing(UITBR_RECEIVER *) {
  // A filled slot that does nothing makes UITBR_DoStep return 0 for this type, where an empty one
  // would give MERR_INVALID_PARAM.
  return 0;
}

MRESULT s_UITBR_NothingValue(UITBR_RECEIVER *, MInt32) {
  return 0;
}

// ---- type 4: a widget

MRESULT s_UITBR_WidgetSetValue(UITBR_RECEIVER *r, MInt32 position) {
  // lLastValue starts at 0, so the first call moves the widget by the whole position; positions
  // 100 and then 130 move it by 100 and then 30.
  const MInt32 d = kinetics::Sat32((int64_t)position - r->lLastValue);
  r->lLastValue = position;
  if (r->lID == UITBR_WIDGET_AXIS_X) return UIWT_OffsetPos(r->hTarget, d, 0);
  return UIWT_OffsetPos(r->hTarget, 0, d);
}

}  // namespace

// The slots are chosen before anything is allocated, so an unknown type returns with nothing to
// free. The output pointer is written only on success.
MRESULT UITBR_Create(const UITBR_PARAM *param, UITBR_RECEIVER **receiver) {
  if (!param || !receiver) return MERR_INVALID_PARAM;
  UITBR_SLOTS s;
  memset(&s, 0, sizeof(s));
  switch (param->lType) {
    case UITBR_TYPE_ANIMBIND:
      s.SetValue = s_UITBR_AnimSetValue;
      s.DoStep = s_UITBR_AnimDoStep;
      s.Destroy = s_UITBR_AnimDestroy;
      s.PostDoStep = s_UITBR_AnimPostDoStep;
      s.SendStop = s_UITBR_AnimSendStop;
      s.SendBegin = s_UITBR_SendBegin;
      break;
    case UITBR_TYPE_LAYOUT:
      s.SetValue = s_UITBR_LayoutSetValue;
      s.DoStep = s_UITBR_LayoutDoStep;
      s.SendStop = s_UITBR_SendStop;
      s.SendBegin = s_UITBR_SendBegin;
      break;
    case UITBR_TYPE_LIGHT_LAYOUT:
      s.SetValue = s_UITBR_NothingValue;
      s.DoStep = s_UITBR_Nothing;
      s.SendStop = s_UITBR_SendStop;
      s.SendBegin = s_UITBR_SendBegin;
      break;
    case UITBR_TYPE_WIDGET:
      // With the other slots empty, a widget receiver moves in SetValue alone, sends no begin or
      // stop message, and gets MERR_INVALID_PARAM from UITBR_DoStep.
      s.SetValue = s_UITBR_WidgetSetValue;
      break;
    default:
      return MERR_UNSUPPORTED;
  }
  MHandle app = UIWT_GetApp(param->hOwner);
  UITBR_RECEIVER *r = (UITBR_RECEIVER *)UTIL_MMemAlloc(app, sizeof(UITBR_RECEIVER));
  if (!r) return MERR_NO_MEMORY;
  memset(r, 0, sizeof(*r));
  r->hApp = app;
  r->lType = param->lType;
  r->lID = param->lID;
  r->hTarget = param->hTarget;
  r->hOwner = param->hOwner;
  r->slots = s;
  *receiver = r;
  return 0;
}

MVoid UITBR_Destroy(UITBR_RECEIVER *r) {
  if (!r) return;
  // The slot runs first because it reads the record. Only type 1 fills it; for the other types the
  // target outlives the receiver.
  if (r->slots.Destroy) r->slots.Destroy(r);
  UITBR_Release(r);
}

MVoid UITBR_Release(UITBR_RECEIVER *r) {
  if (r) UTIL_MMemFree(r->hApp, r);
}

MRESULT UITBR_SetValue(UITBR_RECEIVER *r, MInt32 position) {
  if (!r) return MERR_INVALID_PARAM;
  return r->slots.SetValue ? r->slots.SetValue(r, position) : 0;
}

MRESULT UITBR_DoStep(UITBR_RECEIVER *r) {
  if (!r || !r->slots.DoStep) return MERR_INVALID_PARAM;
  return r->slots.DoStep(r);
}

MRESULT UITBR_PostDoStep(UITBR_RECEIVER *r) {
  // The slot's result is dropped, so a failed message does not reach the caller.
  if (r && r->slots.PostDoStep) r->slots.PostDoStep(r);
  return 0;
}

MRESULT UITBR_SendStopMsg(UITBR_RECEIVER *r) {
  if (r && r->slots.SendStop) r->slots.SendStop(r);
  return 0;
}

MRESULT UITBR_SendBeginMsg(UITBR_RECEIVER *r, MInt32 x, MInt32 y) {
  if (r && r->slots.SendBegin) r->slots.SendBegin(r, x, y);
  return 0;
}

intptr_t UITBR_GetID(const UITBR_RECEIVER *r) {
  return r ? r->lID : 0;
}

MInt32 UITBR_GetType(const UITBR_RECEIVER *r) {
  return r ? r->lType : MERR_INVALID_PARAM;
}

MHandle UITBR_GetRecvHandle(const UITBR_RECEIVER *r) {
  return r ? r->hTarget : MNull;
}
