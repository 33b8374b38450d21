// The button control.
#include "ui/controls/uibutton.h"

#include <string.h>

#include "qvui/qverror.h"

namespace {

struct ButtonFields {
  // Owns the text copy that UIBT_GetText lends out; s_UIBT_Destroy releases it.
  UICTRL_Text text;
  // One of the UIBT_STATE_ values. It changes only after the elements have taken the matching
  // look, so the two agree after a failed switch.
  MUInt8 state;
};

typedef UICTRL_Object<UIWidgetBlock, ButtonFields> UIButton;

ButtonFields *F(MHandle b) {
  return UICTRL_Fields<UIWidgetBlock, ButtonFields>(b);
}

MBool Enabled(MHandle b) {
  return UIWT_Block(b)->lEnable != 0;
}

// Any state without a case of its own, UIBT_STATE_NORMAL included, gets the normal look.
MDWord LookOf(MInt32 state) {
  switch (state) {
    case UIBT_STATE_PUSHED:
      return UICTRL_LOOK_PRESSED;
    case UIBT_STATE_DISABLED:
      return UICTRL_LOOK_DISABLED;
    case UIBT_STATE_FOCUSED:
      return UICTRL_LOOK_FOCUSED;
    default:
      return UICTRL_LOOK_NORMAL;
  }
}

// Runs the base Init first, then looks for a text element. A button without such an element fails
// to initialise, while an element whose first item is not text is accepted and leaves the text
// empty.
MRESULT s_UIBT_Init(MHandle b, const UIWidgetInitParam *param) {
  MRESULT res = VUIWT_Init(b, param);
  if (res != 0) return res;
  ButtonFields *f = F(b);
  f->state = UIBT_STATE_NORMAL;
  MHandle e = UICTRL_ElementByProp(b, UIBT_PROP_TEXT_ELEMENT, -1);
  if (!e) return MERR_BAD_STATE;
  UIEA_TextureItem *item = MNull;
  if (UIET_GetTextureItem(e, 0, 0, &item) != 0 || !item || item->dwKind != UIEA_ITEM_TEXT) return 0;
  QVUI_UID uid;
  memset(&uid, 0, sizeof(uid));
  UIET_GetUID(e, &uid);
  res = UICTRL_LoadText(UIWT_GetApp(b), &uid, item->u.text.dwStringID, &f->text);
  // A string that cannot be loaded leaves the button without text.
  return res == MERR_NO_MEMORY ? res : 0;
}

MRESULT s_UIBT_Destroy(MHandle b) {
  if (!b) return MERR_INVALID_PARAM;
  // The text goes first, while the widget can still supply its application handle and fields;
  // after the base Destroy neither may be used.
  UICTRL_FreeText(UIWT_GetApp(b), &F(b)->text);
  return VUIWT_Destroy(b);
}

MRESULT UIBT_OnInit(MHandle, QVUI_MsgParam, QVUI_MsgParam) {
  return 0;
}

MRESULT UIBT_OnReleaseCapture(MHandle b, QVUI_MsgParam, QVUI_MsgParam) {
  return UIBT_SetButtonState(b, UIBT_STATE_NORMAL);
}

// The application is told before the look changes. Its handler may destroy the button, so the
// state is touched only if the alive guard still holds.
MRESULT UIBT_OnSetFocus(MHandle b, QVUI_MsgParam, QVUI_MsgParam) {
  if (!b) return MERR_INVALID_PARAM;
  UICTRL_Alive alive(b);
  UIBT_DispatchMessage(b, UICTRL_NTF_GOT_FOCUS, (QVUI_MsgParam)UIWT_GetID(b), 0);
  return alive.alive() ? UIBT_SetButtonState(b, UIBT_STATE_FOCUSED) : 0;
}

MRESULT UIBT_OnKillFocus(MHandle b, QVUI_MsgParam, QVUI_MsgParam) {
  if (!b) return MERR_INVALID_PARAM;
  UICTRL_Alive alive(b);
  UIBT_DispatchMessage(b, UICTRL_NTF_LOST_FOCUS, (QVUI_MsgParam)UIWT_GetID(b), 0);
  return alive.alive() ? UIBT_SetButtonState(b, UIBT_STATE_NORMAL) : 0;
}

MRESULT UIBT_OnGetText(MHandle b, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!b || !p1) return MERR_INVALID_PARAM;
  // Besides refusing useless sizes, this keeps the subtraction below from wrapping to a huge room.
  if (p2 <= 0) return MERR_INVALID_PARAM;
  // At most the text and its NUL, cut to the caller's size and always terminated.
  const MChar *text = F(b)->text.pszText ? F(b)->text.pszText : "";
  const size_t n = strlen(text);
  // One byte is reserved for the NUL: for "Short" and a size of 3, room is 2 and the caller gets
  // "Sh"; with a size of 6 all five characters fit.
  const size_t room = (size_t)p2 - 1;
  const size_t copy = n < room ? n : room;
  memcpy((MChar *)p1, text, copy);
  ((MChar *)p1)[copy] = 0;
  return 0;
}

// Reports the capacity of the text buffer, not the length of the current text: after "Longer text"
// and then "Short" it still gives 11.
MRESULT UIBT_OnGetTextLen(MHandle b, QVUI_MsgParam p1, QVUI_MsgParam) {
  if (!b || !p1) return MERR_INVALID_PARAM;
  *(MInt32 *)p1 = F(b)->text.lCapacity;
  return 0;
}

MRESULT UIBT_OnDragBegin(MHandle, QVUI_MsgParam, QVUI_MsgParam) {
  return MERR_UNSUPPORTED;
}

MRESULT UIBT_OnTouchDown(MHandle b, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!b) return MERR_INVALID_PARAM;
  if (!Enabled(b)) return MERR_UNSUPPORTED;
  // The record lives on this stack frame, so a receiver that needs it after the notification has
  // to copy it.
  const UICTRL_PushRecord r = {b, UIWT_GetIndex(b), UIWT_GetID(b)};
  UICTRL_Alive alive(b);
  // Sent before the switch to pushed, so a receiver that reads the button now still sees its
  // previous state and look.
  UIBT_DispatchMessage(b, UICTRL_NTF_PUSHED, (QVUI_MsgParam)&r, p2);
  return alive.alive() ? UIBT_SetButtonState(b, UIBT_STATE_PUSHED) : 0;
}

// Completes a press: back to normal, then the released notification, then the command. Long-press
// releases come here too, so they also give a command.
MRESULT UIBT_OnTouchDownRelease(MHandle b, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!b) return MERR_INVALID_PARAM;
  if (!Enabled(b)) return MERR_UNSUPPORTED;
  // A release counts only after a press; this also stops a second release, or one that follows a
  // drop or cancel, from sending another command.
  if (F(b)->state != UIBT_STATE_PUSHED) return MERR_BAD_STATE;
  const MRESULT res = UIBT_SetButtonState(b, UIBT_STATE_NORMAL);
  if (res != 0) return res;
  // Read before any notification goes out, because the command still needs it and a handler may
  // destroy the button.
  const MDWord id = UIWT_GetID(b);
  // Not const: a grid view writes the item index into it.
  UICTRL_CommandRecord r = {b, UIWT_GetIndex(b)};
  UICTRL_Alive alive(b);
  UIBT_DispatchMessage(b, UICTRL_NTF_RELEASED, (QVUI_MsgParam)id, p2);
  // The command record carries the button's handle, so it is not sent once the released handler
  // has destroyed the button.
  if (!alive.alive()) return 0;
  UIBT_DispatchMessage(b, UIMSG_ID_COMMAND, (QVUI_MsgParam)&r, (QVUI_MsgParam)id);
  return 0;
}

// Tells the application but keeps the pushed state, so the release that follows still passes the
// check in UIBT_OnTouchDownRelease. The result is unsupported even when the notification was sent.
MRESULT UIBT_OnTouchLongPress(MHandle b, QVUI_MsgParam, QVUI_MsgParam) {
  if (!b) return MERR_INVALID_PARAM;
  if (Enabled(b))
    UIBT_DispatchMessage(b, UICTRL_NTF_LONG_PRESS, (QVUI_MsgParam)UIWT_GetID(b),
                         (QVUI_MsgParam)UIWT_GetIndex(b));
  return MERR_UNSUPPORTED;
}

// Ends a press that turned into a drop or flick: the application hears of the release but gets no
// command. Unsupported is returned even after the work was done, so it does not mean that nothing
// happened.
MRESULT UIBT_OnTouchDrop(MHandle b, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!b) return MERR_INVALID_PARAM;
  if (!Enabled(b) || F(b)->state != UIBT_STATE_PUSHED) return MERR_UNSUPPORTED;
  const MRESULT res = UIBT_SetButtonState(b, UIBT_STATE_NORMAL);
  if (res != 0) return res;
  UIBT_DispatchMessage(b, UICTRL_NTF_RELEASED, (QVUI_MsgParam)UIWT_GetID(b), p2);
  return MERR_UNSUPPORTED;
}

MRESULT UIBT_OnTouchDrag(MHandle, QVUI_MsgParam, QVUI_MsgParam) {
  return MERR_UNSUPPORTED;
}

// Like a drop, but silent: the button returns to normal and the application is sent nothing.
MRESULT UIBT_OnTouchCancel(MHandle b, QVUI_MsgParam, QVUI_MsgParam) {
  if (!b) return MERR_INVALID_PARAM;
  if (!Enabled(b) || F(b)->state != UIBT_STATE_PUSHED) return MERR_UNSUPPORTED;
  const MRESULT res = UIBT_SetButtonState(b, UIBT_STATE_NORMAL);
  return res != 0 ? res : MERR_UNSUPPORTED;
}

// Several gestures share a handler: a double touch presses again like a first touch, and a flick
// ends the press like a drop. The last entry is only a terminator.
constexpr UIEventMapEntry kButtonMap[] = {
    {UIMSG_ID_INIT, UIBT_OnInit},
    {UIMSG_ID_CAPTURE_LOST, UIBT_OnReleaseCapture},
    {UIBT_MSG_GET_STATE, UIBT_OnGetButtonState},
    {UIBT_MSG_SET_STATE, UIBT_OnSetButtonState},
    {UIMSG_ID_SET_FOCUS, UIBT_OnSetFocus},
    {UIMSG_ID_KILL_FOCUS, UIBT_OnKillFocus},
    {UIBT_MSG_SET_TEXT, UIBT_OnSetText},
    {UIBT_MSG_GET_TEXT, UIBT_OnGetText},
    {UIBT_MSG_GET_TEXT_LEN, UIBT_OnGetTextLen},
    {UIMSG_ID_GESTURE_DRAG_BEGIN, UIBT_OnDragBegin},
    {UIMSG_ID_GESTURE_TOUCH_DOWN, UIBT_OnTouchDown},
    {UIMSG_ID_GESTURE_RELEASE, UIBT_OnTouchDownRelease},
    {UIMSG_ID_GESTURE_LONG_PRESS, UIBT_OnTouchLongPress},
    {UIMSG_ID_GESTURE_LONG_PRESS_RELEASE, UIBT_OnTouchDownRelease},
    {UIMSG_ID_GESTURE_DOUBLE_TOUCH, UIBT_OnTouchDown},
    {UIMSG_ID_GESTURE_DROP, UIBT_OnTouchDrop},
    {UIMSG_ID_GESTURE_FLICK, UIBT_OnTouchDrop},
    {UIMSG_ID_GESTURE_DRAG, UIBT_OnTouchDrag},
    {UIMSG_ID_GESTURE_CANCEL, UIBT_OnTouchCancel},
    {0, MNull},
};
// Subtracting one leaves the terminator out: 20 array entries give a count of 19.
constexpr MInt32 kButtonMapCount = (MInt32)(sizeof(kButtonMap) / sizeof(kButtonMap[0])) - 1;
static_assert(kButtonMapCount == 19, "the button's map has 19 entries");

}  // namespace

MRESULT UIBT_CreateComponent(MHandle hQvcm, MVoid **object) {
  MRESULT res = UICTRL_Create<UIWidgetBlock, ButtonFields>(hQvcm, 0, object);
  if (res != 0) return res;
  // Only these four slots are replaced; the rest of the table stays as UICTRL_Create left it.
  UIWidgetInterface &vt = UIWT_Block(*object)->vt;
  vt.Init = s_UIBT_Init;
  vt.Destroy = s_UIBT_Destroy;
  vt.OnEvent = UI_ButtonOnEvent;
  vt.SetUserMsgProc = UIBT_SetUserMsgProc;
  return 0;
}

MRESULT UIBT_SetUserMsgProc(MHandle b, QVUI_FnMsgProc proc) {
  if (!b) return MERR_INVALID_PARAM;
  UIWT_Block(b)->fnUserMsgProc = proc;
  return 0;
}

const MChar *UIBT_GetText(MHandle b) {
  return b ? F(b)->text.pszText : MNull;
}

MInt32 UIBT_GetButtonState(MHandle b) {
  return b ? F(b)->state : -1;
}

MRESULT UIBT_SetButtonState(MHandle b, MInt32 state) {
  if (!b) return MERR_INVALID_PARAM;
  // Repeating the current state is a success that redraws nothing, so a texture set directly on an
  // element survives it.
  if (F(b)->state == state) return 0;
  // The look is switched first; if that fails the old state is kept and the same request can be
  // tried again.
  const MRESULT res = UICTRL_SetLook(b, LookOf(state));
  if (res != 0) return res;
  F(b)->state = (MUInt8)state;
  return 0;
}

MRESULT UIBT_DispatchMessage(MHandle b, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  return UICTRL_Notify(b, msgId, p1, p2);
}

MRESULT UIBT_OnGetButtonState(MHandle b, QVUI_MsgParam p1, QVUI_MsgParam) {
  if (!b || !p1) return MERR_INVALID_PARAM;
  *(MInt32 *)p1 = F(b)->state;
  return 0;
}

MRESULT UIBT_OnSetButtonState(MHandle b, QVUI_MsgParam p1, QVUI_MsgParam) {
  if (!b) return MERR_INVALID_PARAM;
  // The unsigned cast turns -1 into a huge value, so one comparison refuses both ends. Focused is
  // refused as well: it is reached through the focus message, not by this one.
  if ((MDWord)p1 >= UIBT_STATE_FOCUSED) return MERR_INVALID_PARAM;
  return UIBT_SetButtonState(b, (MInt32)p1);
}

MRESULT UIBT_OnSetText(MHandle b, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!b || !p1) return MERR_INVALID_PARAM;
  // The element is found before the text is replaced, so an unknown ID leaves the old text in
  // place.
  MHandle e = UIWT_GetElementByID(b, (MDWord)p2);
  if (!e) return MERR_INVALID_PARAM;
  const MRESULT res = UICTRL_SetText(UIWT_GetApp(b), &F(b)->text, (const MChar *)p1);
  if (res != 0) return res;
  // The element is given the button's own copy, not the caller's pointer.
  return UICTRL_UpdateText(e, 0, F(b)->text.pszText);
}

const UIEventMapEntry *UI_ButtonGetEventEntry(MInt32 index) {
  // The terminator is out of reach: index 19 already gives null.
  return index >= 0 && index < kButtonMapCount ? &kButtonMap[index] : MNull;
}

MInt32 UI_ButtonGetEventEntryCount(void) {
  return kButtonMapCount;
}

MRESULT UI_ButtonOnEvent(MHandle b, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  return UIWT_MapOnEvent(kButtonMap, kButtonMapCount, UI_WidgetOnEvent, b, msgId, p1, p2);
}
