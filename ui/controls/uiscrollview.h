// The scroll view (class 0x7FFFE008): a position indicator that shows the part of a scrolled
// content in view by cropping its one element to a range along its axis.
#ifndef QVUI_UI_CONTROLS_UISCROLLVIEW_H
#define QVUI_UI_CONTROLS_UISCROLLVIEW_H

#include "ui/controls/uictrl_frame.h"

#define UISV_MSG_GET_LENGTH 0x2010u
#define UISV_MSG_GET_RANGE 0x2011u
#define UISV_MSG_SET_RANGE 0x2012u
#define UISV_MSG_SET_PROP 0x2015u
// Property of 0x2015: the vertical flag.
#define UISV_PROP_VERTICAL 1

#ifdef __cplusplus
extern "C" {
#endif

MRESULT UISV_CreateComponent(MHandle hQvcm, MVoid **object);
const UIEventMapEntry *UI_ScrollViewGetEventEntry(MInt32 index);
MInt32 UI_ScrollViewGetEventEntryCount(void);
MRESULT UI_ScrollViewOnEvent(MHandle view, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);

#ifdef __cplusplus
}
#endif

#endif
