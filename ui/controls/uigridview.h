// The grid view (class 0x7FFFE00C, a panel): any number of items in a scrolling grid of equal
// cells, a fixed number of columns across, shown by a fixed set of item widgets that move from
// one end of the grid to the other a row at a time. The host fills each widget with its item
// (0xA070); those announcements run in a task that stops after 10 ms and goes on next frame.
#ifndef QVUI_UI_CONTROLS_UIGRIDVIEW_H
#define QVUI_UI_CONTROLS_UIGRIDVIEW_H

#include "ui/controls/uilistview.h"

#define UICTRL_CLASS_GRIDVIEW 0x7FFFE00Cu

// Class messages.
#define UIGV_MSG_SET_LOCUS 0x2060u             // p2 {locus, word, word}
#define UIGV_MSG_SET_ELASTIC_INTERVAL 0x2061u  // p2 the overshoot in pixels
#define UIGV_MSG_SET_COUNT 0x2070u
#define UIGV_MSG_SET_START_INDEX 0x2071u
#define UIGV_MSG_GET_CURSOR_POS 0x2072u
#define UIGV_MSG_GET_CURSOR_LIMIT 0x2073u
#define UIGV_MSG_GET_START_INDEX 0x2074u
#define UIGV_MSG_OFFSET 0x2075u
#define UIGV_MSG_STOP 0x2076u
#define UIGV_MSG_GET_CACHE_COUNT 0x2077u
#define UIGV_MSG_SET_CACHE_COUNT 0x2078u
#define UIGV_MSG_FETCH_ITEM 0x2079u
#define UIGV_MSG_UPDATE 0x207Au
#define UIGV_MSG_SET_PAGE 0x207Bu  // p1 page rows, p2 minimum speed
#define UIGV_MSG_LAYOUT_UNIFORM 0x207Cu
#define UIGV_MSG_FORCE_UPDATE 0x207Du
#define UIGV_MSG_SET_ITEM_FOCUS 0x207Eu
#define UIGV_MSG_GET_ITEM_FOCUS 0x207Fu

// Notifications.
#define UIGV_NTF_ITEM 0xA070u         // p1 the item widget, p2 a UIListItemInfo
#define UIGV_NTF_START_INDEX 0xA071u  // p1 the grid, p2 the new start index
#define UIGV_NTF_DRAG_BEGIN 0xA072u   // p2 the grid
#define UIGV_NTF_REST 0xA073u         // p2 the grid
#define UIGV_NTF_CREATE_ITEM 0xA074u  // p1 a UIItemCreateRecord, p2 the out widget handle

// Scroll states.
#define UIGV_SCROLL_IDLE 0
#define UIGV_SCROLL_DRAGGING 1
#define UIGV_SCROLL_FLICKING 2
#define UIGV_SCROLL_SETTLING 3
#define UIGV_SCROLL_UNIFORM 5

// The priority of the item task and the host time it spends per run.
#define UIGV_TASK_PRIORITY 3u
#define UIGV_TASK_BUDGET_MS 10u

#ifdef __cplusplus
extern "C" {
#endif

MRESULT UIGridView_CreateComponent(MHandle hQvcm, MVoid **object);
const UIEventMapEntry *UI_GridViewGetEventEntry(MInt32 index);
MInt32 UI_GridViewGetEventEntryCount(void);
MRESULT UI_GridViewOnEvent(MHandle grid, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);

// Handlers the host binding calls directly (grid, p1, p2).
MRESULT UIGV_OnSetCount(MHandle grid, QVUI_MsgParam p1, QVUI_MsgParam p2);
MRESULT UIGV_OnSetStartIndex(MHandle grid, QVUI_MsgParam p1, QVUI_MsgParam p2);
MRESULT UIGV_OnGetStartIndex(MHandle grid, QVUI_MsgParam p1, QVUI_MsgParam p2);
MRESULT UIGV_OnFetchItem(MHandle grid, QVUI_MsgParam p1, QVUI_MsgParam p2);
MRESULT UIGV_OnOffset(MHandle grid, QVUI_MsgParam p1, QVUI_MsgParam p2);
MRESULT UIGV_OnStop(MHandle grid, QVUI_MsgParam p1, QVUI_MsgParam p2);

// A sub-widget of the grid that goes: the grid no longer caches it, and no cell or focus holds it.
MVoid UIGV_ForgetItem(MHandle grid, MHandle widget);

#ifdef __cplusplus
}
#endif

#endif
