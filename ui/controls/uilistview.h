// The list view (class 0x7FFFE00A, a panel): any number of items in one line along the scroll
// axis, shown by a fixed set of item widgets that it hands from the items that scroll out to the
// items that scroll in, asking the host to refill each one.
#ifndef QVUI_UI_CONTROLS_UILISTVIEW_H
#define QVUI_UI_CONTROLS_UILISTVIEW_H

#include "ui/controls/uictrl_frame.h"

#define UICTRL_CLASS_LISTVIEW 0x7FFFE00Au

// Class messages.
#define UILV_MSG_SET_START_INDEX 0x2050u
#define UILV_MSG_GET_CURSOR_POS 0x2051u
#define UILV_MSG_GET_CURSOR_LIMIT 0x2052u
#define UILV_MSG_SET_ITEM_COUNT 0x2053u
#define UILV_MSG_GET_CACHED_ITEMS 0x2054u
#define UILV_MSG_MEASURE_ITEM 0x2055u
#define UILV_MSG_IS_STATIC 0x2056u
#define UILV_MSG_FIT_START_ITEM 0x2057u
#define UILV_MSG_FETCH_ITEM 0x2058u
#define UILV_MSG_GET_START_INDEX 0x2059u
#define UILV_MSG_LAYOUT_UNIFORM 0x205Au
#define UILV_MSG_FORCE_UPDATE 0x205Bu
#define UILV_MSG_LAYOUT_OFFSET 0x205Cu
#define UILV_MSG_LAYOUT_STOP 0x205Du
#define UILV_MSG_SET_ITEM_FOCUS 0x205Eu
#define UILV_MSG_GET_ITEM_FOCUS 0x205Fu

// Notifications.
#define UILV_NTF_ITEM 0xA080u         // p1 the item widget, p2 a UIListItemInfo
#define UILV_NTF_DRAG_BEGIN 0xA081u   // p2 the list
#define UILV_NTF_DRAG_END 0xA082u     // p2 the list
#define UILV_NTF_CREATE_ITEM 0xA083u  // p1 a UIItemCreateRecord, p2 the out widget handle

// Sizes of the item create record's parts.
#define UILV_CLASS_TAG_SIZE 256

// What an item announcement tells the host.
typedef struct _tag_UIListItemInfo {
  MInt32 lItemIndex;
  MInt32 lStartIndex;
  MInt32 lCacheCount;
} UIListItemInfo;

// What the host needs to build an item widget: the list, the template's path (with the UID of
// the template's first element) and its XUL class tag.
typedef struct _tag_UIItemCreateRecord {
  MHandle hList;
  MByte path[UIWT_LEVEL_INFO_SIZE];
  MChar szClassTag[UILV_CLASS_TAG_SIZE];
} UIItemCreateRecord;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(UIListItemInfo) == 12, "the item information is three words");
static_assert(sizeof(UIItemCreateRecord) == 360, "the item create record is 360 bytes");
#endif

#ifdef __cplusplus
extern "C" {
#endif

MRESULT UILV_CreateComponent(MHandle hQvcm, MVoid **object);
const UIEventMapEntry *UI_ListViewGetEventEntry(MInt32 index);
MInt32 UI_ListViewGetEventEntryCount(void);
MRESULT UI_ListViewOnEvent(MHandle list, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);

// Handlers the host binding calls directly (list, p1, p2).
MRESULT UILV_OnSetItemCount(MHandle list, QVUI_MsgParam p1, QVUI_MsgParam p2);
MRESULT UILV_OnSetStartIndex(MHandle list, QVUI_MsgParam p1, QVUI_MsgParam p2);
MRESULT UILV_OnGetStartIndex(MHandle list, QVUI_MsgParam p1, QVUI_MsgParam p2);
MRESULT UILV_OnFetchItem(MHandle list, QVUI_MsgParam p1, QVUI_MsgParam p2);
MRESULT UILV_OnLayoutOffset(MHandle list, QVUI_MsgParam p1, QVUI_MsgParam p2);
MRESULT UILV_OnLayoutUniform(MHandle list, QVUI_MsgParam p1, QVUI_MsgParam p2);
MRESULT UILV_OnLayoutStop(MHandle list, QVUI_MsgParam p1, QVUI_MsgParam p2);
MRESULT UILV_OnForceUpdate(MHandle list, QVUI_MsgParam p1, QVUI_MsgParam p2);

// A sub-widget of the list that goes: the list no longer caches it, and no cell or focus holds it.
MVoid UILV_ForgetItem(MHandle list, MHandle widget);

#ifdef __cplusplus
}
#endif

#endif
