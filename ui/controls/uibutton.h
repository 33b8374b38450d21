// The button (class 0x7FFFE001): four looks switched on all its elements, presses and releases
// reported to the application, and a text shown by one of its elements.
#ifndef QVUI_UI_CONTROLS_UIBUTTON_H
#define QVUI_UI_CONTROLS_UIBUTTON_H

#include "ui/controls/uictrl_frame.h"

// Class messages.
#define UIBT_MSG_GET_STATE 0x2000u
#define UIBT_MSG_SET_STATE 0x2001u
#define UIBT_MSG_SET_TEXT 0x2002u
#define UIBT_MSG_GET_TEXT 0x2003u
#define UIBT_MSG_GET_TEXT_LEN 0x2004u
// XUL property: the element ID of the text element.
#define UIBT_PROP_TEXT_ELEMENT 0x8800000Au
// States.
#define UIBT_STATE_NORMAL 0
#define UIBT_STATE_PUSHED 1
#define UIBT_STATE_DISABLED 2
#define UIBT_STATE_FOCUSED 3

#ifdef __cplusplus
extern "C" {
#endif

MRESULT UIBT_CreateComponent(MHandle hQvcm, MVoid **object);
MRESULT UIBT_SetUserMsgProc(MHandle button, QVUI_FnMsgProc proc);
// The UTF-8 text, valid until the next set-text or the button's destruction; null for none.
const MChar *UIBT_GetText(MHandle button);
MRESULT UIBT_SetButtonState(MHandle button, MInt32 state);
MInt32 UIBT_GetButtonState(MHandle button);  // -1 for null
MRESULT UIBT_DispatchMessage(MHandle button, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);

const UIEventMapEntry *UI_ButtonGetEventEntry(MInt32 index);
MInt32 UI_ButtonGetEventEntryCount(void);
MRESULT UI_ButtonOnEvent(MHandle button, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);

// Handlers the host binding calls directly (button, p1, p2).
MRESULT UIBT_OnGetButtonState(MHandle button, QVUI_MsgParam p1, QVUI_MsgParam p2);
MRESULT UIBT_OnSetButtonState(MHandle button, QVUI_MsgParam p1, QVUI_MsgParam p2);
MRESULT UIBT_OnSetText(MHandle button, QVUI_MsgParam p1, QVUI_MsgParam p2);

#ifdef __cplusplus
}
#endif

#endif
