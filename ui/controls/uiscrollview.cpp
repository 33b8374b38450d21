// The scroll view control.
#include "ui/controls/uiscrollview.h"

#include "qvui/qverror.h"
#include "ui/core/uianimagent.h"
#include "ui/core/uiutils.h"

namespace {

// Keeps a start and an end along one axis and shows them by cropping the indicator element. Init
// finds the element and reads its rectangle, which gives the answer to a length query and the
// crop's extent across the axis. A range message stores both ends, builds the crop, shifts it by
// the screen viewport's origin and passes it to the animation agent under the element's ID. The
// vertical flag picks the axis for both messages.
struct ViewFields {
  MHandle indicator;
  MRECT rect;  // the indicator's initial rectangle
  MInt32 vertical;
  // Both ends are in the same coordinates as rect, not measured from its edge: with rect.top 20, a
  // start of 50 lies 30 pixels below the top.
  MInt32 start, end;
};

ViewFields *F(MHandle v) {
  return UICTRL_Fields<UIWidgetBlock, ViewFields>(v);
}

MRESULT s_UISV_Init(MHandle v, const UIWidgetInitParam *param) {
  const MRESULT res = VUIWT_Init(v, param);
  if (res != 0) return res;
  ViewFields *f = F(v);
  f->indicator = UIWT_GetElementByIndex(v, 0);
  if (!f->indicator) return MERR_BAD_STATE;
  return UIET_GetInitRect(f->indicator, &f->rect);
}

MRESULT UISV_OnInit(MHandle, QVUI_MsgParam, QVUI_MsgParam) {
  return 0;
}

MRESULT UISV_OnGetLength(MHandle v, QVUI_MsgParam, QVUI_MsgParam) {
  if (!v) return MERR_INVALID_PARAM;
  const ViewFields *f = F(v);
  // The length itself is the return value; nothing is written through the parameters.
  return (MRESULT)(f->vertical ? f->rect.bottom - f->rect.top : f->rect.right - f->rect.left);
}

MRESULT UISV_OnGetRange(MHandle v, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!v || !p1 || !p2) return MERR_INVALID_PARAM;
  *(MInt32 *)p1 = F(v)->start;
  *(MInt32 *)p2 = F(v)->end;
  return 0;
}

MRESULT UISV_OnSetRange(MHandle v, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!v) return MERR_INVALID_PARAM;
  ViewFields *f = F(v);
  f->start = (MInt32)p1;
  f->end = (MInt32)p2;
  // For a vertical indicator {10, 0, 20, 200} and the range 50 to 90 the crop is {10, 50, 20, 90}.
  // With a viewport origin of (100, 300) it becomes {110, 350, 120, 390}.
  MRECT crop = f->vertical ? MRECT{f->rect.left, f->start, f->rect.right, f->end}
                           : MRECT{f->start, f->rect.top, f->end, f->rect.bottom};
  MPOINT origin = {0, 0};
  UIWT_GetScreenViewPort(v, &origin);
  UTIL_MoveRect(&crop, origin.x, origin.y);
  if (!f->indicator) return MERR_BAD_STATE;
  return UIAA_SetObjectCrop(UIWT_GetAnimAgent(v), UIET_GetID(f->indicator), &crop);
}

MRESULT UISV_OnDragBegin(MHandle, QVUI_MsgParam, QVUI_MsgParam) {
  return 0;
}

MRESULT UISV_OnSetProp(MHandle v, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!v) return MERR_INVALID_PARAM;
  // The new axis shows only with the next range message, since no crop is set here. Other
  // properties are ignored and still answer 0.
  if (p1 == UISV_PROP_VERTICAL) F(v)->vertical = (MInt32)p2;
  return 0;
}

constexpr UIEventMapEntry kViewMap[] = {
    {UIMSG_ID_INIT, UISV_OnInit},
    {UISV_MSG_GET_LENGTH, UISV_OnGetLength},
    {UISV_MSG_GET_RANGE, UISV_OnGetRange},
    {UISV_MSG_SET_RANGE, UISV_OnSetRange},
    {UIMSG_ID_GESTURE_DRAG_BEGIN, UISV_OnDragBegin},
    {UISV_MSG_SET_PROP, UISV_OnSetProp},
    {0, MNull},
};
constexpr MInt32 kViewMapCount = (MInt32)(sizeof(kViewMap) / sizeof(kViewMap[0])) - 1;
static_assert(kViewMapCount == 6, "the scroll view's map has 6 entries");

}  // namespace

MRESULT UISV_CreateComponent(MHandle hQvcm, MVoid **object) {
  const MRESULT res = UICTRL_Create<UIWidgetBlock, ViewFields>(hQvcm, 0, object);
  if (res != 0) return res;
  UIWidgetInterface &vt = UIWT_Block(*object)->vt;
  // Destroy is left as UICTRL_Create set it, because ViewFields holds no bitmaps to free.
  vt.Init = s_UISV_Init;
  vt.OnEvent = UI_ScrollViewOnEvent;
  return 0;
}

const UIEventMapEntry *UI_ScrollViewGetEventEntry(MInt32 index) {
  return index >= 0 && index < kViewMapCount ? &kViewMap[index] : MNull;
}

MInt32 UI_ScrollViewGetEventEntryCount(void) {
  return kViewMapCount;
}

MRESULT UI_ScrollViewOnEvent(MHandle v, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  return UIWT_MapOnEvent(kViewMap, kViewMapCount, UI_WidgetOnEvent, v, msgId, p1, p2);
}
