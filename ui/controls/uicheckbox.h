// The check box (class 0x7FFFE002), which toggles on each tap, and the radio box (class
// 0x7FFFE003), a panel that keeps exactly one of its check-box items checked.
#ifndef QVUI_UI_CONTROLS_UICHECKBOX_H
#define QVUI_UI_CONTROLS_UICHECKBOX_H

#include "ui/controls/uictrl_frame.h"

#define UICB_MSG_GET_CHECK 0x2030u
#define UICB_MSG_SET_CHECK 0x2031u
#define UICB_MSG_SET_TEXT 0x2032u
#define UIRB_MSG_GET_CHECK 0x20C0u
#define UIRB_MSG_SET_CHECK 0x20C1u

#ifdef __cplusplus
extern "C" {
#endif

MRESULT UICB_CreateComponent(MHandle hQvcm, MVoid **object);
const MChar *UICB_GetText(MHandle checkBox);
MRESULT UICB_DispatchMessage(MHandle checkBox, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);
const UIEventMapEntry *UI_CheckBoxGetEventEntry(MInt32 index);
MInt32 UI_CheckBoxGetEventEntryCount(void);
MRESULT UI_CheckBoxOnEvent(MHandle checkBox, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);
// Handlers the host binding calls directly.
MRESULT UICB_OnSetText(MHandle checkBox, QVUI_MsgParam text, QVUI_MsgParam elementAndItem);
MRESULT UICB_OnSetCheck(MHandle checkBox, QVUI_MsgParam flag, QVUI_MsgParam unused);
MRESULT UICB_OnGetCheck(MHandle checkBox, QVUI_MsgParam unused, QVUI_MsgParam checked);

MRESULT UIRB_CreateComponent(MHandle hQvcm, MVoid **object);
MRESULT UIRB_DispatchMessage(MHandle radioBox, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);
const UIEventMapEntry *UI_RadioBoxGetEventEntry(MInt32 index);
MInt32 UI_RadioBoxGetEventEntryCount(void);
MRESULT UI_RadioBoxOnEvent(MHandle radioBox, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);
MRESULT UIRB_OnGetCheck(MHandle radioBox, QVUI_MsgParam id, QVUI_MsgParam unused);
MRESULT UIRB_OnSetCheck(MHandle radioBox, QVUI_MsgParam itemId, QVUI_MsgParam unused);

#ifdef __cplusplus
}
#endif

#endif
