// The scroll bar: the thumb is scaled to the share of the content that the track shows; a drag
// moves it along the track and every sibling widget that is not a scroll bar the other way.
#include <stdint.h>

#include "platform/qv_saturate.h"
#include "qvui/qverror.h"
#include "ui/controls/uibars.h"

namespace {

// Links a thumb on a track to the offset of the sibling widgets. Recompute turns the track length
// and the content length into the thumb's scale, its largest offset and the factor from thumb
// pixels to content pixels. A touch down records the point, and each drag then moves the thumb by
// the difference from the last point and shifts the siblings by the change in content offset. Init
// must have found the thumb and run Recompute before a drag has a range to move in.
constexpr MDWord kInitialDisplayLength = 500u, kDisplayLength = 1000u;

struct ScrollFields {
  MInt32 state;
  MDWord displayLength;
  MHandle thumb;
  MInt32 direction;
  // Pixels the thumb has moved from the start of the track; a drag keeps it within 0 and
  // maxThumbOffset.
  MInt32 thumbOffset;
  // Content offset already applied to the siblings, so that a drag moves them only by what has
  // changed.
  MInt32 contentOffset;
  MInt32 maxThumbOffset;
  MInt32 lastX, lastY;
  // Content length divided by track length as of the last Recompute, and 1 before it. It undoes
  // the thumb's present scaling and converts thumb pixels to content pixels.
  MFloat scale;
};

ScrollFields *F(MHandle s) {
  return UICTRL_Fields<UIWidgetBlock, ScrollFields>(s);
}

MInt32 Clamp32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (MInt32)v;
}

bool Vertical(const ScrollFields *f) {
  return f->direction == UISB_VERTICAL;
}

MRESULT Move(MHandle element, bool vertical, MInt32 d) {
  return vertical ? UIET_OffsetPos(element, 0, d) : UIET_OffsetPos(element, d, 0);
}

// Scales the thumb relative to its present size, so the old factor is cancelled first. Track 500
// and length 1000 give ratio 0.5, maximum offset 250 and scale 2. A later length of 2000 gives
// ratio 0.25, but the thumb is scaled by 0.25 * 2 = 0.5, from 250 to 125 pixels, and the maximum
// offset becomes 375.
MRESULT Recompute(MHandle s) {
  ScrollFields *f = F(s);
  if (f->direction != UISB_VERTICAL && f->direction != UISB_HORIZONTAL) return 0;
  const MRECT &r = UIWT_Block(s)->rect;
  const MInt32 track = Vertical(f) ? r.bottom - r.top : r.right - r.left;
  // A track or a content of length 0 gives no finite ratio: the thumb stays as it is.
  if (track <= 0 || f->displayLength == 0) return 0;
  const MFloat L = (MFloat)track;
  const MFloat ratio = L / (MFloat)f->displayLength;
  const MFloat along = ratio * f->scale;
  if (UIET_ScaleObject(f->thumb, Vertical(f) ? 1.0f : along, Vertical(f) ? along : 1.0f) != 0)
    return MERR_BAD_STATE;
  const MInt32 oldLength = QvFloatToInt32(L / f->scale);
  const MInt32 maxOffset = QvFloatToInt32(L * (1.0f - ratio));
  const MInt32 newLength = QvFloatToInt32(ratio * L);
  f->maxThumbOffset = maxOffset;
  // Moving by half the change in length puts the leading edge back after a scaling about the
  // centre: from 500 to 250 pixels the thumb moves by -125.
  if (Move(f->thumb, Vertical(f), (newLength - oldLength) / 2) != 0) return MERR_BAD_STATE;
  f->thumbOffset = 0;
  f->scale = 1.0f / ratio;
  return 0;
}

MRESULT s_UISB_Init(MHandle s, const UIWidgetInitParam *param) {
  const MRESULT res = VUIWT_Init(s, param);
  if (res != 0) return res;
  ScrollFields *f = F(s);
  f->state = 0;
  f->displayLength = kInitialDisplayLength;
  f->thumb = UIWT_GetElementByIndex(s, 1);
  if (!f->thumb) return MERR_BAD_STATE;
  f->thumbOffset = f->contentOffset = 0;
  f->lastX = f->lastY = 0;
  f->scale = 1.0f;
  f->direction = UICTRL_GetIntProp(s, UISB_PROP_DIRECTION);
  // Two passes run, for lengths 500 and 1000. The second cancels the first one's scale, so the
  // thumb ends at the size for 1000, while Init answers with the result of the first pass.
  const MRESULT first = Recompute(s);
  f->displayLength = kDisplayLength;
  Recompute(s);
  return first;
}

MRESULT s_UISB_Destroy(MHandle s) {
  return VUIWT_Destroy(s);
}

MRESULT UISB_OnInit(MHandle s, QVUI_MsgParam, QVUI_MsgParam) {
  if (!s) return MERR_INVALID_PARAM;
  MHandle parent = UIWT_Block(s)->hParent;
  if (!parent) return MERR_BAD_STATE;
  MRECT r = {0, 0, 0, 0};
  UIWT_GetScreenRect(s, &r);
  // The parent is cropped to the scroll bar's own screen rectangle.
  return UIWT_SetCrop(parent, &r);
}

MRESULT UISB_OnTouchDownRelease(MHandle s, QVUI_MsgParam, QVUI_MsgParam) {
  return UISB_SetState(s, 0);
}

MRESULT UISB_OnTouchDown(MHandle s, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!s) return MERR_INVALID_PARAM;
  // The point is kept as it arrives, without conversion to client coordinates, because a drag uses
  // only differences between points.
  UICTRL_UnpackPoint(p2, &F(s)->lastX, &F(s)->lastY);
  return UISB_SetState(s, 1);
}

MRESULT UISB_OnTouchDrag(MHandle s, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!s) return MERR_INVALID_PARAM;
  ScrollFields *f = F(s);
  const bool vertical = Vertical(f);
  MInt32 x = 0, y = 0;
  UICTRL_UnpackPoint(p2, &x, &y);
  MInt32 delta = vertical ? y - f->lastY : x - f->lastX;
  if (delta == 0) return 0;
  const MInt32 old = f->thumbOffset;
  MInt32 offset = old + delta;
  // The movement is cut together with the offset, so the thumb stops exactly at the end. From 10,
  // a delta of -15 becomes -10; from 370 with a maximum of 375, a delta of 10 becomes 5.
  if (offset < 0) {
    offset = 0;
    delta = -old;
  } else if (offset > f->maxThumbOffset) {
    delta -= offset - f->maxThumbOffset;
    offset = f->maxThumbOffset;
  }
  if (Move(f->thumb, vertical, delta) != 0) return MERR_BAD_STATE;
  f->thumbOffset = offset;
  // A content far longer than the track makes the factor large: the products saturate.
  const MInt32 content = Clamp32((int64_t)QvFloatToInt32(f->scale) * offset);
  MHandle parent = UIWT_Block(s)->hParent;
  if (!parent) return MERR_BAD_STATE;
  // The siblings move against the thumb. With factor 4, a thumb offset of 10 means content 40 and
  // a shift of -40; going on to 15 means content 60 and a shift of 40 - 60 = -20.
  const MInt32 shift = Clamp32((int64_t)f->contentOffset - content);
  const MInt32 n = UIWT_GetSubCount(parent);
  for (MInt32 i = 0; i < n; i++) {
    MHandle child = UIWT_GetSubByIndex(parent, i);
    if (!child) return MERR_BAD_STATE;
    MDWord type = 0;
    UIWT_Block(child)->vt.GetTypeID(child, &type);
    // This check also skips the scroll bar itself, which is among the parent's children.
    if (type == UICTRL_CLASS_SCROLLBAR) continue;
    if (vertical)
      UIWT_OffsetPos(child, 0, shift);
    else
      UIWT_OffsetPos(child, shift, 0);
  }
  f->contentOffset = content;
  f->lastX = x;
  f->lastY = y;
  return 0;
}

MRESULT UISB_OnSetDisplayLength(MHandle s, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!s) return MERR_INVALID_PARAM;
  // Recompute divides by the length, so 0 is refused before it is stored.
  if ((MDWord)p2 == 0) return MERR_INVALID_PARAM;
  F(s)->displayLength = (MDWord)p2;
  Recompute(s);
  return 0;
}

constexpr UIEventMapEntry kScrollMap[] = {
    {UIMSG_ID_INIT, UISB_OnInit},
    {UIMSG_ID_CAPTURE_LOST, UISB_OnTouchDownRelease},
    {UIMSG_ID_GESTURE_TOUCH_DOWN, UISB_OnTouchDown},
    {UIMSG_ID_GESTURE_RELEASE, UISB_OnTouchDownRelease},
    {UIMSG_ID_GESTURE_LONG_PRESS_RELEASE, UISB_OnTouchDownRelease},
    {UIMSG_ID_GESTURE_DRAG, UISB_OnTouchDrag},
    {UISB_MSG_SET_DISPLAY_LENGTH, UISB_OnSetDisplayLength},
    {0, MNull},
};
constexpr MInt32 kScrollMapCount = (MInt32)(sizeof(kScrollMap) / sizeof(kScrollMap[0])) - 1;
static_assert(kScrollMapCount == 7, "the scroll bar's map has 7 entries");

}  // namespace

MRESULT UISB_CreateComponent(MHandle hQvcm, MVoid **object) {
  const MRESULT res = UICTRL_Create<UIWidgetBlock, ScrollFields>(hQvcm, 0, object);
  if (res != 0) return res;
  UIWidgetInterface &vt = UIWT_Block(*object)->vt;
  vt.Init = s_UISB_Init;
  vt.Destroy = s_UISB_Destroy;
  vt.OnEvent = UI_ScrollbarOnEvent;
  // Recompute divides by scale, so it has a usable value from creation on, not only after Init.
  F(*object)->scale = 1.0f;
  return 0;
}

// State 1 is pressed, 2 is disabled and other values look normal. A hidden bar only records the
// state. If the look cannot be set, the old state stays, so the same call can be tried again.
MRESULT UISB_SetState(MHandle s, MInt32 state) {
  if (!s) return MERR_INVALID_PARAM;
  ScrollFields *f = F(s);
  if (f->state == state) return 0;
  if (UIWT_RepresentIsVisible(s)) {
    const MRESULT res = UICTRL_SetLook(s, state == 1   ? UICTRL_LOOK_PRESSED
                                          : state == 2 ? UICTRL_LOOK_DISABLED
                                                       : UICTRL_LOOK_NORMAL);
    if (res != 0) return res;
  }
  f->state = state;
  return 0;
}

const UIEventMapEntry *UI_ScrollbarGetEventEntry(MInt32 index) {
  return index >= 0 && index < kScrollMapCount ? &kScrollMap[index] : MNull;
}

MInt32 UI_ScrollbarGetEventEntryCount(void) {
  return kScrollMapCount;
}

MRESULT UI_ScrollbarOnEvent(MHandle s, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  return UIWT_MapOnEvent(kScrollMap, kScrollMapCount, UI_WidgetOnEvent, s, msgId, p1, p2);
}
