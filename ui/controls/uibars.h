// Two bar controls: the progress bar (class 0x7FFFE00D), whose bar image is opaque up to the
// completion, redrawn on the CPU; and the scroll bar (class 0x7FFFE005), a draggable thumb that
// moves its sibling widgets the opposite way.
#ifndef QVUI_UI_CONTROLS_UIBARS_H
#define QVUI_UI_CONTROLS_UIBARS_H

#include "ui/controls/uictrl_frame.h"

#define UIPS_MSG_SET_COMPLETION 0x2080u
// XUL properties of the progress bar: the background and the bar element IDs.
#define UIPS_PROP_BACKGROUND 0x88000002u
#define UIPS_PROP_BAR 0x88000003u

#define UISB_MSG_SET_DISPLAY_LENGTH 0x20A0u
// XUL property of the scroll bar: 1 vertical, 0 horizontal.
#define UISB_PROP_DIRECTION 0x88000001u
#define UISB_HORIZONTAL 0
#define UISB_VERTICAL 1

#ifdef __cplusplus
extern "C" {
#endif

MRESULT UIPS_CreateComponent(MHandle hQvcm, MVoid **object);
const UIEventMapEntry *UI_ProgressbarGetEventEntry(MInt32 index);
MInt32 UI_ProgressbarGetEventEntryCount(void);
MRESULT UI_ProgressbarOnEvent(MHandle bar, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);
// (progress bar, unused, percent); also called directly by the host binding.
MRESULT UIPS_OnSetCompletion(MHandle bar, QVUI_MsgParam unused, QVUI_MsgParam percent);

MRESULT UISB_CreateComponent(MHandle hQvcm, MVoid **object);
const UIEventMapEntry *UI_ScrollbarGetEventEntry(MInt32 index);
MInt32 UI_ScrollbarGetEventEntryCount(void);
MRESULT UI_ScrollbarOnEvent(MHandle bar, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);
MRESULT UISB_SetState(MHandle bar, MInt32 state);

#ifdef __cplusplus
}
#endif

#endif
