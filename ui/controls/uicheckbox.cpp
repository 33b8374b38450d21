// The check box and the radio box.
#include "ui/controls/uicheckbox.h"

#include "qvui/qverror.h"

namespace {

// ---- Check box.

struct CheckFields {
  // Filled only by UICB_OnSetText and released by s_UICB_Destroy.
  UICTRL_Text text;
  // Kept at exactly 0 or 1, since the value is handed out by the get message.
  MInt32 checked;
};

CheckFields *CF(MHandle c) {
  return UICTRL_Fields<UIWidgetBlock, CheckFields>(c);
}

MRESULT s_UICB_Destroy(MHandle c) {
  if (!c) return MERR_INVALID_PARAM;
  // Has to come before the base Destroy, because it needs the widget's application handle and
  // fields.
  UICTRL_FreeText(UIWT_GetApp(c), &CF(c)->text);
  return VUIWT_Destroy(c);
}

MRESULT UICB_OnInit(MHandle, QVUI_MsgParam, QVUI_MsgParam) {
  return 0;
}

// Pressing changes nothing; the box toggles on release.
MRESULT UICB_OnMouseDown(MHandle, QVUI_MsgParam, QVUI_MsgParam) {
  return 0;
}

// Toggles without checking for an earlier press. The notification comes last and nothing touches
// the box after it, so a handler may destroy the box without an alive guard here.
MRESULT UICB_OnMouseUp(MHandle c, QVUI_MsgParam, QVUI_MsgParam) {
  if (!c) return MERR_INVALID_PARAM;
  const UIWidgetBlock *b = UIWT_Block(c);
  // A disabled parent disables the box too, but only the direct parent is looked at; a box without
  // a parent depends on its own flag.
  if (!b->lEnable || (b->hParent && !UIWT_Block(b->hParent)->lEnable)) return MERR_UNSUPPORTED;
  const MInt32 value = CF(c)->checked ? 0 : 1;
  // If the look cannot be switched, the old value stays and nobody is notified.
  const MRESULT res = UICTRL_SetLook(c, value ? UICTRL_LOOK_CHECKED : UICTRL_LOOK_NORMAL);
  if (res != 0) return res;
  CF(c)->checked = value;
  return UICB_DispatchMessage(c, UICTRL_NTF_CHECK_TOGGLED, (QVUI_MsgParam)UIWT_GetID(c),
                              (QVUI_MsgParam)value);
}

// Both kinds of release toggle the box, so holding it for a long press ends the same way as a
// short touch.
constexpr UIEventMapEntry kCheckMap[] = {
    {UIMSG_ID_INIT, UICB_OnInit},
    {UIMSG_ID_GESTURE_TOUCH_DOWN, UICB_OnMouseDown},
    {UIMSG_ID_GESTURE_RELEASE, UICB_OnMouseUp},
    {UIMSG_ID_GESTURE_LONG_PRESS_RELEASE, UICB_OnMouseUp},
    {UICB_MSG_GET_CHECK, UICB_OnGetCheck},
    {UICB_MSG_SET_CHECK, UICB_OnSetCheck},
    {UICB_MSG_SET_TEXT, UICB_OnSetText},
    {0, MNull},
};
// The terminator is not counted: 8 array entries give 7.
constexpr MInt32 kCheckMapCount = (MInt32)(sizeof(kCheckMap) / sizeof(kCheckMap[0])) - 1;
static_assert(kCheckMapCount == 7, "the check box's map has 7 entries");

// ---- Radio box. The selection is kept by widget ID and looked up among the radio box's own
// sub-widgets, so that an item destroyed meanwhile simply ends the selection.

struct RadioFields {
  MDWord selectedId;  // 0: none
};

RadioFields *RF(MHandle r) {
  // The base block type must match the one UIRB_CreateComponent allocates with, or the fields
  // would be looked for in the wrong place.
  return UICTRL_Fields<UIPanelBlock, RadioFields>(r);
}

// The selected item, when it is still one of the radio box's sub-widgets.
MHandle Selected(MHandle r) {
  const MDWord id = RF(r)->selectedId;
  return id ? UIWT_GetSubByID(r, id) : MNull;
}

// The panel's Init comes first; only when it succeeds does the radio box start with nothing
// selected.
MRESULT s_UIRB_Init(MHandle r, const UIWidgetInitParam *param) {
  const MRESULT res = VUIP_Init(r, param);
  if (res != 0) return res;
  RF(r)->selectedId = 0;
  return 0;
}

// The panel's Destroy: the layout description its Init converted is freed here, since the panel
// map's init message, which would free it, never runs for a radio box.
MRESULT s_UIRB_Destroy(MHandle r) {
  return VUIP_Destroy(r);
}

MRESULT UIRB_OnInit(MHandle r, QVUI_MsgParam, QVUI_MsgParam) {
  if (!r) return MERR_INVALID_PARAM;
  UIWT_BlockMsg(r, UICTRL_NTF_CHECK_TOGGLED);
  return 0;
}

MRESULT UIRB_OnMouseUp(MHandle, QVUI_MsgParam, QVUI_MsgParam) {
  return 0;
}

// Handles an item's toggle: p1 is the item's ID, p2 its new value. With 3 selected and 5 touched,
// item 5 has already checked itself and sends (5, 1); item 3 is then cleared, 5 is stored, and the
// application hears of the selection with the radio box's ID and 5.
MRESULT UIRB_OnSelItem(MHandle r, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!r) return MERR_INVALID_PARAM;
  const MDWord id = (MDWord)p1;
  MHandle item = id ? UIWT_GetSubByID(r, id) : MNull;
  // Only the radio box's own items select; anything else changes nothing.
  if (!item) return MERR_BAD_STATE;
  // The messages to the items may run code that destroys the radio box, so its fields are written
  // only while this guard holds.
  UICTRL_Alive alive(r);
  MHandle current = Selected(r);
  if (current == item) {
    // Touching the selected item has just unchecked it, so it is checked again: a touch cannot
    // leave the group empty. The selection is unchanged and no notification is sent.
    if (p2 == 0) UIWT_SendMessage(item, UICB_MSG_SET_CHECK, 1, 0);
    return 0;
  }
  // The set-check message does not notify, so clearing the old item does not lead back into this
  // handler.
  if (current) UIWT_SendMessage(current, UICB_MSG_SET_CHECK, 0, 0);
  if (!alive.alive()) return 0;
  RF(r)->selectedId = id;
  UIRB_DispatchMessage(r, UICTRL_NTF_RADIO_SELECTED, (QVUI_MsgParam)UIWT_GetID(r),
                       (QVUI_MsgParam)id);
  return 0;
}

constexpr UIEventMapEntry kRadioMap[] = {
    {UIMSG_ID_INIT, UIRB_OnInit},
    {UIMSG_ID_GESTURE_RELEASE, UIRB_OnMouseUp},
    {UIRB_MSG_GET_CHECK, UIRB_OnGetCheck},
    {UIRB_MSG_SET_CHECK, UIRB_OnSetCheck},
    {UICTRL_NTF_CHECK_TOGGLED, UIRB_OnSelItem},
    {0, MNull},
};
// Six array entries less the terminator give 5.
constexpr MInt32 kRadioMapCount = (MInt32)(sizeof(kRadioMap) / sizeof(kRadioMap[0])) - 1;
static_assert(kRadioMapCount == 5, "the radio box's map has 5 entries");

}  // namespace

// ---- Check box.

MRESULT UICB_CreateComponent(MHandle hQvcm, MVoid **object) {
  const MRESULT res = UICTRL_Create<UIWidgetBlock, CheckFields>(hQvcm, 0, object);
  if (res != 0) return res;
  UIWidgetInterface &vt = UIWT_Block(*object)->vt;
  // Init is not replaced, so unlike the button a check box takes no text from its elements at
  // creation.
  vt.Destroy = s_UICB_Destroy;
  vt.OnEvent = UI_CheckBoxOnEvent;
  return 0;
}

const MChar *UICB_GetText(MHandle c) {
  return c ? CF(c)->text.pszText : MNull;
}

MRESULT UICB_DispatchMessage(MHandle c, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  return UICTRL_Notify(c, msgId, p1, p2);
}

// The value is written through the second parameter, whereas the button and the radio box use the
// first for their get messages.
MRESULT UICB_OnGetCheck(MHandle c, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!c || !p2) return MERR_INVALID_PARAM;
  *(MInt32 *)p2 = CF(c)->checked;
  return 0;
}

// Any nonzero value counts as checked. Unlike a touch, this sends no notification and works on a
// disabled box, which lets the radio box drive its items with it.
MRESULT UICB_OnSetCheck(MHandle c, QVUI_MsgParam p1, QVUI_MsgParam) {
  if (!c) return MERR_INVALID_PARAM;
  CF(c)->checked = p1 != 0 ? 1 : 0;
  return UICTRL_SetLook(c, CF(c)->checked ? UICTRL_LOOK_CHECKED : UICTRL_LOOK_NORMAL);
}

MRESULT UICB_OnSetText(MHandle c, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!c || !p1) return MERR_INVALID_PARAM;
  const MChar *text = (const MChar *)p1;
  // An unchanged text returns early, before the element ID is even looked at.
  if (UICTRL_SameText(&CF(c)->text, text)) return 0;
  // The second parameter packs two numbers: 0x00010002 means element 2 in the low half and 1 in
  // the high half, which goes to UICTRL_UpdateText below.
  MHandle e = UIWT_GetElementByID(c, (MDWord)p2 & 0xFFFFu);
  if (!e) return MERR_INVALID_PARAM;
  const MRESULT res = UICTRL_SetText(UIWT_GetApp(c), &CF(c)->text, text);
  if (res != 0) return res;
  return UICTRL_UpdateText(e, (MInt32)(((MDWord)p2 >> 16) & 0xFFFFu), CF(c)->text.pszText);
}

const UIEventMapEntry *UI_CheckBoxGetEventEntry(MInt32 index) {
  return index >= 0 && index < kCheckMapCount ? &kCheckMap[index] : MNull;
}

MInt32 UI_CheckBoxGetEventEntryCount(void) {
  return kCheckMapCount;
}

MRESULT UI_CheckBoxOnEvent(MHandle c, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  return UIWT_MapOnEvent(kCheckMap, kCheckMapCount, UI_WidgetOnEvent, c, msgId, p1, p2);
}

// ---- Radio box.

MRESULT UIRB_CreateComponent(MHandle hQvcm, MVoid **object) {
  const MRESULT res = UICTRL_Create<UIPanelBlock, RadioFields>(hQvcm, 1, object);
  if (res != 0) return res;
  UIWidgetInterface &vt = UIWT_Block(*object)->vt;
  vt.Init = s_UIRB_Init;
  vt.Destroy = s_UIRB_Destroy;
  vt.OnEvent = UI_RadioBoxOnEvent;
  return 0;
}

MRESULT UIRB_DispatchMessage(MHandle r, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  return UICTRL_Notify(r, msgId, p1, p2);
}

// With nothing selected, or the selected item gone, this still returns 0 but leaves the output
// unwritten, so the caller should set it beforehand.
MRESULT UIRB_OnGetCheck(MHandle r, QVUI_MsgParam p1, QVUI_MsgParam) {
  if (!r || !p1) return MERR_INVALID_PARAM;
  if (Selected(r)) *(MDWord *)p1 = RF(r)->selectedId;
  return 0;
}

// Selects by program: the items change but the application gets no notification, unlike a
// selection by touch.
MRESULT UIRB_OnSetCheck(MHandle r, QVUI_MsgParam p1, QVUI_MsgParam) {
  const MDWord id = (MDWord)p1;
  if (!r || id == 0) return MERR_INVALID_PARAM;
  MHandle item = UIWT_GetSubByID(r, id);
  // Checked before anything is cleared, so an unknown ID keeps the current selection.
  if (!item) return MERR_BAD_STATE;
  UICTRL_Alive alive(r);
  MHandle current = Selected(r);
  // The item being selected is skipped here, so selecting it again does not flash it off and on.
  if (current && current != item) UIWT_SendMessage(current, UICB_MSG_SET_CHECK, 0, 0);
  if (!alive.alive()) return 0;
  // Looked up again because clearing the old item may have destroyed this one; the earlier handle
  // could be stale.
  item = UIWT_GetSubByID(r, id);
  if (!item) return MERR_BAD_STATE;
  // Stored before the message, so code run by the item's change already sees the new selection.
  RF(r)->selectedId = id;
  UIWT_SendMessage(item, UICB_MSG_SET_CHECK, 1, 0);
  return 0;
}

const UIEventMapEntry *UI_RadioBoxGetEventEntry(MInt32 index) {
  return index >= 0 && index < kRadioMapCount ? &kRadioMap[index] : MNull;
}

MInt32 UI_RadioBoxGetEventEntryCount(void) {
  return kRadioMapCount;
}

MRESULT UI_RadioBoxOnEvent(MHandle r, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  // Messages are matched against the radio box's own map, with the plain widget handler as the
  // base; the panel's map is not consulted here.
  return UIWT_MapOnEvent(kRadioMap, kRadioMapCount, UI_WidgetOnEvent, r, msgId, p1, p2);
}
