// The slider bar (class 0x7FFFE006): an integer position from 0 to a range, chosen by dragging a
// cursor along a track, by taps on the track or on two step buttons, by keys or by message. The
// fill element's alpha is redrawn on the CPU up to the middle of the cursor.
#ifndef QVUI_UI_CONTROLS_UISLIDER_H
#define QVUI_UI_CONTROLS_UISLIDER_H

#include "ui/controls/uictrl_frame.h"

#define UISLB_MSG_GET_RANGE 0x2020u
#define UISLB_MSG_SET_RANGE 0x2021u
#define UISLB_MSG_GET_POS 0x2022u
#define UISLB_MSG_SET_POS 0x2023u
#define UISLB_MSG_SET_PROP 0x2024u
// Properties of 0x2024.
#define UISLB_PROP_TAP_MODE 1
#define UISLB_PROP_VERTICAL 2
// XUL properties: element IDs and the overlay flag.
#define UISLB_PROP_BACKGROUND 0x88000002u
#define UISLB_PROP_FILL 0x88000003u
#define UISLB_PROP_CURSOR 0x88000004u
#define UISLB_PROP_OVERLAY 0x88000005u
#define UISLB_PROP_DECREASE 0x88000006u
#define UISLB_PROP_INCREASE 0x88000007u

#ifdef __cplusplus
extern "C" {
#endif

MRESULT UISLB_CreateComponent(MHandle hQvcm, MVoid **object);
MRESULT UISLB_DispatchMessage(MHandle slider, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);
const UIEventMapEntry *UI_SliderbarGetEventEntry(MInt32 index);
MInt32 UI_SliderbarGetEventEntryCount(void);
MRESULT UI_SliderbarOnEvent(MHandle slider, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);
MRESULT UISLB_OnGetRange(MHandle slider, QVUI_MsgParam p1, QVUI_MsgParam outRange);
MRESULT UISLB_OnSetRange(MHandle slider, QVUI_MsgParam range, QVUI_MsgParam p2);
MRESULT UISLB_OnGetPos(MHandle slider, QVUI_MsgParam p1, QVUI_MsgParam outPos);
MRESULT UISLB_OnSetPos(MHandle slider, QVUI_MsgParam pos, QVUI_MsgParam p2);

#ifdef __cplusplus
}
#endif

#endif
