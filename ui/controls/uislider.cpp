// The slider bar. Element rectangles are kept in the slider's client coordinates; touch points
// arrive in screen coordinates and are converted.
#include "ui/controls/uislider.h"

#include <string.h>

#include "platform/qv_saturate.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "ui/core/uiutils.h"

namespace {

// Turns touches, keys and messages into a cursor offset in pixels, and that offset into a position
// from 0 to the range. User input moves the cursor through MoveCursor and ends in Moved, which
// derives the position, notifies and redraws the fill up to the cursor's middle. A position set by
// message goes the other way, from position to offset, and sends no notification. The cursor's
// element, its rectangle and cursorOffset must change together, since limits, hit tests and
// drawing each rely on one of them. Notification handlers may destroy the slider, so the code
// checks that it is alive before touching its fields again.
constexpr MInt32 kDefaultRange = 10;
constexpr MInt32 kDecrease = 1, kIncrease = 2;

struct SliderFields {
  MHandle fill, cursor, background, decrease, increase;
  // cursorRect follows the cursor as it moves; the other two stay as Init read them.
  MRECT fillRect, cursorRect, backgroundRect;
  MBITMAP *fillImage;  // 32-bit; null when it could not be loaded
  // With hasMask set this is the loaded mask and must stay unchanged; otherwise Redraw overwrites
  // it with the current coverage.
  MBITMAP *fillMask;   // grey: the mask image, or scratch
  MInt32 hasMask;
  MBITMAP *fillWork;  // grey: per-redraw copy of the mask image
  MInt32 range;
  MInt32 position;
  MInt32 vertical;
  // The last touch point in client coordinates; a drag measures its movement from here.
  MInt32 lastX, lastY;
  // The pixels the cursor can move: the background's width less the cursor's.
  MInt32 travel;
  double pixelsPerStep;
  MInt32 stepsPerPress;
  // Pixels from the start of the fill, where UISLB_OnInit places the cursor. It is the exact
  // state, while position is the step derived from it or set by message.
  MInt32 cursorOffset;
  // 1 moves the cursor by steps toward a tap on the background; other values make it jump there.
  MInt32 tapMode;
  MInt32 buttonPressed;
  MInt32 cursorTouched;
  MInt32 dragNotified;
  MInt32 overlay;
};

SliderFields *F(MHandle s) {
  return UICTRL_Fields<UIWidgetBlock, SliderFields>(s);
}

// Right and bottom are outside, so rectangles that share an edge never both contain a point.
bool Inside(const MRECT &r, MInt32 x, MInt32 y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Lead and Trail give a rectangle's start and end along the slider's axis, so most of the code
// needs no separate vertical case.
MInt32 Lead(const SliderFields *f, const MRECT &r) {
  return f->vertical ? r.top : r.left;
}
MInt32 Trail(const SliderFields *f, const MRECT &r) {
  return f->vertical ? r.bottom : r.right;
}
MInt32 CursorLength(const SliderFields *f) {
  return Trail(f, f->cursorRect) - Lead(f, f->cursorRect);
}

// Moves the cursor element and its rectangle along the axis.
MRESULT MoveCursor(MHandle s, MInt32 d) {
  SliderFields *f = F(s);
  const MRESULT res =
      f->vertical ? UIET_OffsetPos(f->cursor, 0, d) : UIET_OffsetPos(f->cursor, d, 0);
  // If the element cannot be moved, the rectangle is left alone too, so the two still agree.
  if (res != 0) return res;
  if (f->vertical)
    UTIL_MoveRect(&f->cursorRect, 0, d);
  else
    UTIL_MoveRect(&f->cursorRect, d, 0);
  return 0;
}

// The position of the cursor offset, within 0 .. range.
MInt32 PositionOf(const SliderFields *f) {
  // With 20 pixels per step an offset of 80 is position 4. pixelsPerStep must be above 0 here;
  // Moved checks that before it calls.
  MInt32 p = QvDoubleToInt32((double)f->cursorOffset / f->pixelsPerStep);
  if (p < 0) p = 0;
  if (p > f->range) p = f->range;
  return p;
}

MRESULT Redraw(MHandle s) {
  SliderFields *f = F(s);
  const MInt32 fw = f->fillRect.right - f->fillRect.left;
  const MInt32 fh = f->fillRect.bottom - f->fillRect.top;
  if (!f->fillMask) return MERR_BAD_STATE;
  // The fill ends under the middle of the cursor: offset 80 and a cursor of 20 pixels give c = 90.
  // In a fill 220 wide, columns 0 to 89 stay visible and 90 to 219 get coverage 255, which is
  // alpha 0.
  const MInt32 c = f->cursorOffset + CursorLength(f) / 2;
  const MRECT uncovered = f->vertical ? MRECT{0, c, fw, fh} : MRECT{c, 0, fw, fh};
  MBITMAP *coverage = f->fillMask;
  MRESULT res;
  if (!f->hasMask) {
    // The scratch bitmap still holds the last coverage, so both parts are written: 0 before the
    // cursor's middle and 255 after it.
    const MRECT covered = f->vertical ? MRECT{0, 0, fw, c} : MRECT{0, 0, c, fh};
    res = UICTRL_CoverAlpha(f->fillMask, MNull, &covered, 0, &uncovered, 255, f->fillImage);
  } else {
    // The mask image's copy, kept from one redraw to the next while its size holds.
    if (f->fillWork &&
        (f->fillWork->width != f->fillMask->width || f->fillWork->height != f->fillMask->height)) {
      UTIL_MBitmapFree(f->fillWork);
      f->fillWork = MNull;
    }
    if (!f->fillWork)
      f->fillWork = UTIL_MBitmapCreate(f->fillMask->width, f->fillMask->height, QVCOLOR_GRAY8);
    if (!f->fillWork) return MERR_NO_MEMORY;
    // The coverage goes into the copy because writing 255 into the mask itself would lose its
    // values, and the fill could not come back when the cursor moves on.
    coverage = f->fillWork;
    res = UICTRL_CoverAlpha(f->fillWork, f->fillMask, MNull, 0, &uncovered, 255, f->fillImage);
  }
  if (res != 0) return res;
  return UICTRL_UpdateBitmap(f->fill, f->fillImage, coverage);
}

// Sends a notification to the parent directly, after its trace line.
MVoid ToParent(MHandle s, MDWord msgId, const MChar *trace) {
  UI_Trace(trace, 0);
  MHandle parent = UIWT_Block(s)->hParent;
  if (parent)
    UIWT_SendMessage(parent, msgId, (QVUI_MsgParam)UIWT_GetID(s), (QVUI_MsgParam)F(s)->position);
}

// After the cursor moved: the position, its notification and the redraw.
MRESULT Moved(MHandle s) {
  SliderFields *f = F(s);
  // PositionOf divides by this value.
  if (f->pixelsPerStep <= 0) return MERR_BAD_STATE;
  f->position = PositionOf(f);
  UICTRL_Alive alive(s);
  UISLB_DispatchMessage(s, UICTRL_NTF_SLIDER_POS, (QVUI_MsgParam)UIWT_GetID(s),
                        (QVUI_MsgParam)f->position);
  // The handler may have destroyed the slider, in which case its fields are gone and 0 is returned
  // without a redraw. Otherwise Redraw reads the fields afresh and shows what the handler may have
  // set.
  return alive.alive() ? Redraw(s) : 0;
}

// One step toward b (direction 2) or back toward a (direction 1): the free room b - a, at most
// steps x pixels per step. moved tells whether the cursor moved.
MRESULT s_UISLB_ChangeCursorPosByStep(MHandle s, MInt32 a, MInt32 b, MInt32 direction, MInt32 steps,
                                      bool *moved) {
  SliderFields *f = F(s);
  // The gap is the free room on the side of the movement, so the cursor cannot leave the
  // background. With 20 pixels per step and one step, a gap of 30 moves it by 20 and a gap of 15
  // by 15.
  const MInt32 gap = b - a;
  if (gap <= 0) return 0;
  const double limit = steps * f->pixelsPerStep;
  const MInt32 move = gap >= limit ? QvDoubleToInt32(limit) : gap;
  // Less than a whole pixel is no movement: moved stays as it was, and the caller sends no
  // position.
  if (move == 0) return 0;
  const MInt32 d = direction == kDecrease ? -move : move;
  const MRESULT res = MoveCursor(s, d);
  if (res != 0) return res;
  f->cursorOffset += d;
  *moved = true;
  return 0;
}

MRESULT s_UISLB_Init(MHandle s, const UIWidgetInitParam *param) {
  MRESULT res = VUIWT_Init(s, param);
  if (res != 0) return res;
  SliderFields *f = F(s);
  f->fill = UICTRL_ElementByProp(s, UISLB_PROP_FILL, 1);
  f->cursor = UICTRL_ElementByProp(s, UISLB_PROP_CURSOR, 2);
  f->background = UICTRL_ElementByProp(s, UISLB_PROP_BACKGROUND, 0);
  if (!f->fill || !f->cursor || !f->background) return MERR_BAD_STATE;
  // The two buttons are optional: a missing one does not fail Init, and later code tests each
  // before use.
  f->decrease = UICTRL_ElementByProp(s, UISLB_PROP_DECREASE, 3);
  f->increase = UICTRL_ElementByProp(s, UISLB_PROP_INCREASE, 4);
  f->overlay = UICTRL_GetIntProp(s, UISLB_PROP_OVERLAY) != 0;
  if ((res = UIET_GetInitRect(f->fill, &f->fillRect)) != 0) return res;
  if ((res = UIET_GetInitRect(f->cursor, &f->cursorRect)) != 0) return res;
  if ((res = UIET_GetInitRect(f->background, &f->backgroundRect)) != 0) return res;
  f->range = kDefaultRange;
  f->position = f->cursorOffset = f->vertical = 0;
  f->stepsPerPress = 1;
  f->tapMode = 1;
  f->buttonPressed = f->cursorTouched = f->dragNotified = 0;
  // The vertical flag was just set to 0, so the travel is taken from the widths.
  f->travel = (f->backgroundRect.right - f->backgroundRect.left) -
              (f->cursorRect.right - f->cursorRect.left);
  f->pixelsPerStep = ((double)f->travel + kDefaultRange - 1) / kDefaultRange;
  if (f->pixelsPerStep <= 0) return MERR_BAD_STATE;
  const MHandle app = UIWT_GetApp(s);
  MUInt32 color = QVCOLOR_ARGB8888;
  if ((res = UICTRL_DisplayColor(app, &color)) != 0) return res;
  UIEA_TextureItem *item = MNull;
  if ((res = UIET_GetTextureItem(f->fill, 0, 0, &item)) != 0) return res;
  if (!item || item->dwKind != UIEA_ITEM_IMAGE || !item->u.image.dwImageID) return MERR_BAD_STATE;
  QVUI_UID uid;
  memset(&uid, 0, sizeof(uid));
  UIET_GetUID(f->fill, &uid);
  // Without its image the fill stays as it is; the redraws then answer the merge's error.
  UICTRL_CopyImage32(app, &uid, item->u.image.dwImageID, color, &f->fillImage);
  if (item->u.image.dwMaskID) {
    f->hasMask = 1;
    // A mask that cannot be loaded fails Init, unlike the fill image above.
    return UICTRL_CopyImageGray(app, &uid, item->u.image.dwMaskID, &f->fillMask);
  }
  f->hasMask = 0;
  UIEA_Texture *t = MNull;
  if ((res = UIET_GetTextureByIndex(f->fill, 0, &t)) != 0) return res;
  // The scratch coverage takes the size of the fill's first texture, not that of the element's
  // rectangle.
  f->fillMask = t ? UICTRL_GrayBitmap(t->lWidth, t->lHeight, 0) : MNull;
  return f->fillMask ? 0 : MERR_NO_MEMORY;
}

MRESULT s_UISLB_Destroy(MHandle s) {
  if (!s) return MERR_INVALID_PARAM;
  SliderFields *f = F(s);
  UTIL_MBitmapFree(f->fillImage);
  UTIL_MBitmapFree(f->fillMask);
  UTIL_MBitmapFree(f->fillWork);
  // Cleared before the base class runs its own Destroy, so no pointer to a freed bitmap remains in
  // the fields.
  f->fillImage = f->fillMask = f->fillWork = MNull;
  return VUIWT_Destroy(s);
}

MRESULT UISLB_OnInit(MHandle s, QVUI_MsgParam, QVUI_MsgParam) {
  if (!s) return MERR_INVALID_PARAM;
  SliderFields *f = F(s);
  if (!f->cursor) return MERR_BAD_STATE;
  // Lines the cursor up with the start of the fill: a fill at 12 and a cursor at 5 give a move of
  // 7. cursorOffset is not changed, which makes this place offset 0, as Redraw assumes.
  const MRESULT res = MoveCursor(s, Lead(f, f->fillRect) - Lead(f, f->cursorRect));
  if (res != 0) return res;
  return Redraw(s);
}

MRESULT UISLB_OnTouchDown(MHandle s, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!s) return MERR_INVALID_PARAM;
  SliderFields *f = F(s);
  if (!f->cursor) return MERR_BAD_STATE;
  MPOINT pt = {0, 0};
  UICTRL_UnpackPoint(p2, &pt.x, &pt.y);
  // The element rectangles are in client coordinates, so the point must be converted before the
  // hit tests.
  UIWT_ScreenToClient(s, &pt);
  f->lastX = pt.x;
  f->lastY = pt.y;
  MRESULT readErr = 0, res = 0;
  bool moved = false;
  MRECT dec = {0, 0, 0, 0}, inc = {0, 0, 0, 0};
  // An unreadable button rectangle does not stop the touch. The error is kept and returned only if
  // the cursor does not move.
  if (f->decrease && (res = UIET_GetInitRect(f->decrease, &dec)) != 0) readErr = res;
  if (f->increase && (res = UIET_GetInitRect(f->increase, &inc)) != 0) readErr = res;
  if (f->decrease && Inside(dec, pt.x, pt.y)) {
    f->buttonPressed = 1;
    if ((res = UIET_SetTexture(f->decrease, UICTRL_LOOK_PRESSED)) != 0) return res;
    // Going back, the free room runs from the start of the background to the start of the cursor;
    // the increase button uses the room after the cursor's end.
    res = s_UISLB_ChangeCursorPosByStep(s, Lead(f, f->backgroundRect), Lead(f, f->cursorRect),
                                        kDecrease, f->stepsPerPress, &moved);
    if (res != 0) return res;
  }
  if (f->increase && Inside(inc, pt.x, pt.y)) {
    f->buttonPressed = 1;
    if ((res = UIET_SetTexture(f->increase, UICTRL_LOOK_PRESSED)) != 0) return res;
    res = s_UISLB_ChangeCursorPosByStep(s, Trail(f, f->cursorRect), Trail(f, f->backgroundRect),
                                        kIncrease, f->stepsPerPress, &moved);
    if (res != 0) return res;
  }
  const MRECT &bg = f->backgroundRect;
  if (Inside(bg, pt.x, pt.y)) {
    f->buttonPressed = 0;
    const MRECT &cur = f->cursorRect;
    // A tap before or after the cursor moves it toward the tap by at most stepsPerPress steps. A
    // tap on the cursor itself moves nothing.
    if (f->tapMode == 1) {
      if (!f->vertical) {
        if (pt.x >= bg.left && pt.x < cur.left)
          res = s_UISLB_ChangeCursorPosByStep(s, bg.left, cur.left, kDecrease, f->stepsPerPress,
                                              &moved);
        else if (pt.x >= cur.right && pt.x < bg.right)
          res = s_UISLB_ChangeCursorPosByStep(s, cur.right, bg.right, kIncrease, f->stepsPerPress,
                                              &moved);
      } else {
        if (pt.y >= bg.top && pt.y < cur.top)
          res = s_UISLB_ChangeCursorPosByStep(s, bg.top, cur.top, kDecrease, f->stepsPerPress,
                                              &moved);
        else if (pt.y > cur.bottom && pt.y <= bg.bottom)
          res = s_UISLB_ChangeCursorPosByStep(s, cur.bottom, bg.bottom, kIncrease, f->stepsPerPress,
                                              &moved);
      }
      if (res != 0) return res;
    } else {
      const MInt32 len = CursorLength(f);
      const MInt32 coord = f->vertical ? pt.y : pt.x;
      const MInt32 room = (Trail(f, bg) - Lead(f, bg)) - len;
      // Centres the cursor on the touch. With a background of 220 and a cursor of 20, room is 200:
      // a touch at 100 gives offset 90, one at 215 gives 205, cut to 200, and one at 5 gives -5,
      // raised to 0. Testing for 0 last means a cursor longer than the background also ends at 0.
      MInt32 offset = coord - len / 2;
      if (offset > room) offset = room;
      if (offset < 0) offset = 0;
      if (offset == f->cursorOffset) return 0;
      const MInt32 d = offset - f->cursorOffset;
      if ((res = MoveCursor(s, d)) != 0) return res;
      f->cursorOffset += d;
      moved = true;
    }
  }
  UICTRL_Alive alive(s);
  // Tested after the movement, so a jump that brings the cursor under the finger counts as
  // touching it. The flag keeps a long press, which also arrives here, from sending the
  // notification again.
  if (Inside(f->cursorRect, pt.x, pt.y) && !f->cursorTouched) {
    ToParent(s, UICTRL_NTF_SLIDER_TOUCH, "QVUI_NTF_SBN_TOUCHSLIDER. \n");
    if (!alive.alive()) return 0;
    f->cursorTouched = 1;
  }
  if (!moved) return readErr;
  UI_Trace("OBJVFPTR()->v_lCurDist : %d. \n", f->cursorOffset);
  // Reached only when the cursor moved, and after the touch notification, so the parent hears of
  // the touch before the new position.
  return Moved(s);
}

MRESULT UISLB_OnTouchDownRelease(MHandle s, QVUI_MsgParam, QVUI_MsgParam) {
  if (!s) return MERR_INVALID_PARAM;
  SliderFields *f = F(s);
  UICTRL_Alive alive(s);
  if (f->cursorTouched) {
    // Cleared before the notification goes out, so a release that arrives while the handler runs
    // does not send it twice.
    f->cursorTouched = 0;
    ToParent(s, UICTRL_NTF_SLIDER_TOUCH_RELEASE, "QVUI_NTF_SBN_TOUCHSLIDERRELEASE. \n");
    if (!alive.alive()) return 0;
  }
  if (!f->buttonPressed) return 0;
  f->buttonPressed = 0;
  MRESULT res = 0;
  // buttonPressed does not tell which button was pressed, so both get their normal look back.
  if (f->decrease) res = UIET_SetTexture(f->decrease, UICTRL_LOOK_NORMAL);
  if (f->increase) res = UIET_SetTexture(f->increase, UICTRL_LOOK_NORMAL);
  return res;
}

MRESULT UISLB_OnTouchDrop(MHandle s, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!s) return MERR_INVALID_PARAM;
  F(s)->dragNotified = 0;
  UICTRL_Alive alive(s);
  ToParent(s, UICTRL_NTF_SLIDER_DRAG_END, "QVUI_NTF_SBN_DRAGEND. \n");
  // The parent gets the end of the drag first and the release of the cursor second. A slider
  // destroyed by the first gets no second step.
  if (alive.alive()) UISLB_OnTouchDownRelease(s, p1, p2);
  return 0;
}

MRESULT UISLB_OnTouchDrag(MHandle s, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!s) return MERR_INVALID_PARAM;
  SliderFields *f = F(s);
  if (!f->cursor) return MERR_BAD_STATE;
  MPOINT pt = {0, 0};
  UICTRL_UnpackPoint(p2, &pt.x, &pt.y);
  UIWT_ScreenToClient(s, &pt);
  // Only a drag that began on the cursor is announced, and only once, until a drop or flick clears
  // dragNotified. The movement below does not depend on it.
  if (f->cursorTouched && !f->dragNotified) {
    f->dragNotified = 1;
    UICTRL_Alive alive(s);
    ToParent(s, UICTRL_NTF_SLIDER_DRAG_BEGIN, "QVUI_NTF_SBN_DRAGBEGIN. \n");
    if (!alive.alive()) return 0;
  }
  const MInt32 d = f->vertical ? pt.y - f->lastY : pt.x - f->lastX;
  const MInt32 lead = Lead(f, f->cursorRect) + d, trail = Trail(f, f->cursorRect) + d;
  // A movement that would cross the end is left out whole, not shortened. With a background from 0
  // to 220 and a cursor from 190 to 210, a d of 15 would end at 225, so the cursor stays at 190.
  // The touch point is still taken over, so dragging back moves the cursor at once.
  if (lead < Lead(f, f->backgroundRect) || trail > Trail(f, f->backgroundRect)) {
    f->lastX = pt.x;
    f->lastY = pt.y;
    return 0;
  }
  MRESULT res = MoveCursor(s, d);
  if (res != 0) return res;
  f->cursorOffset += d;
  f->lastX = pt.x;
  f->lastY = pt.y;
  return Moved(s);
}

// Acts by posting a touch down at one end of the background, so a key follows the same path and
// the same tap mode as a finger. Keys 2 and 3 use the start and keys 1 and 4 the end.
MRESULT UISLB_OnKeyDown(MHandle s, QVUI_MsgParam p1, QVUI_MsgParam) {
  if (!s) return MERR_INVALID_PARAM;
  const MRECT &bg = F(s)->backgroundRect;
  MPOINT pt = {0, 0};
  MRESULT result = 0;
  switch (p1) {
    case 2:
    case 3:
      pt = {bg.left, bg.top};
      break;
    case 1:
    case 4:
      // The last pixel inside the background, because Inside leaves out the right and bottom
      // edges.
      pt = {bg.right - 1, bg.bottom - 1};
      break;
    default:
      result = MERR_UNSUPPORTED;
  }
  UIWT_ClientToScreen(s, &pt);
  // y goes into the high 16 bits and x into the low 16: x 300 and y 20 give 20 * 65536 + 300 =
  // 1311020. The mask keeps the sign bits of a negative x out of y.
  const QVUI_MsgParam packed =
      (QVUI_MsgParam)(MInt32)(((MDWord)pt.y << 16) | ((MDWord)pt.x & 0xFFFFu));
  UIWT_PostMessage(s, UIMSG_ID_GESTURE_TOUCH_DOWN, 0, packed);
  return result;
}

// Gives key up and drag begin an entry of their own in the map, which answers 0 and does nothing.
MRESULT UISLB_OnNothing(MHandle, QVUI_MsgParam, QVUI_MsgParam) {
  return 0;
}

MRESULT UISLB_OnSetProp(MHandle s, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!s) return MERR_INVALID_PARAM;
  // Both values are only stored: the cursor is not moved and nothing is redrawn. Other properties
  // are ignored and answer 0.
  if (p1 == UISLB_PROP_TAP_MODE) F(s)->tapMode = (MInt32)p2;
  if (p1 == UISLB_PROP_VERTICAL) F(s)->vertical = (MInt32)p2;
  return 0;
}

constexpr UIEventMapEntry kSliderMap[] = {
    {UIMSG_ID_INIT, UISLB_OnInit},
    {UIMSG_ID_GESTURE_TOUCH_DOWN, UISLB_OnTouchDown},
    {UIMSG_ID_GESTURE_RELEASE, UISLB_OnTouchDownRelease},
    {UIMSG_ID_GESTURE_DOUBLE_TOUCH, UISLB_OnTouchDownRelease},
    {UIMSG_ID_GESTURE_LONG_PRESS, UISLB_OnTouchDown},
    {UIMSG_ID_GESTURE_LONG_PRESS_RELEASE, UISLB_OnTouchDownRelease},
    {UIMSG_ID_GESTURE_DROP, UISLB_OnTouchDrop},
    {UIMSG_ID_GESTURE_FLICK, UISLB_OnTouchDrop},
    {UIMSG_ID_GESTURE_DRAG, UISLB_OnTouchDrag},
    {UIMSG_ID_KEY_DOWN, UISLB_OnKeyDown},
    {UIMSG_ID_KEY_UP, UISLB_OnNothing},
    {UIMSG_ID_GESTURE_DRAG_BEGIN, UISLB_OnNothing},
    {UISLB_MSG_SET_RANGE, UISLB_OnSetRange},
    {UISLB_MSG_GET_RANGE, UISLB_OnGetRange},
    {UISLB_MSG_SET_POS, UISLB_OnSetPos},
    {UISLB_MSG_GET_POS, UISLB_OnGetPos},
    {UISLB_MSG_SET_PROP, UISLB_OnSetProp},
    {0, MNull},
};
constexpr MInt32 kSliderMapCount = (MInt32)(sizeof(kSliderMap) / sizeof(kSliderMap[0])) - 1;
static_assert(kSliderMapCount == 17, "the slider's map has 17 entries");

}  // namespace

MRESULT UISLB_CreateComponent(MHandle hQvcm, MVoid **object) {
  const MRESULT res = UICTRL_Create<UIWidgetBlock, SliderFields>(hQvcm, 0, object);
  if (res != 0) return res;
  UIWidgetInterface &vt = UIWT_Block(*object)->vt;
  vt.Init = s_UISLB_Init;
  vt.Destroy = s_UISLB_Destroy;
  vt.OnEvent = UI_SliderbarOnEvent;
  return 0;
}

MRESULT UISLB_DispatchMessage(MHandle s, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  return UICTRL_Notify(s, msgId, p1, p2);
}

MRESULT UISLB_OnSetRange(MHandle s, QVUI_MsgParam p1, QVUI_MsgParam) {
  if (!s) return MERR_INVALID_PARAM;
  // The upper limit keeps the cast below from cutting the value, and refusing 0 keeps the division
  // valid.
  if (p1 <= 0 || p1 > INT32_MAX) return MERR_INVALID_PARAM;
  SliderFields *f = F(s);
  f->range = (MInt32)p1;
  // A travel of 200 and a range of 50 give 4 pixels per step. Cursor and position stay as they
  // are; the new step size counts from the next movement or position message.
  f->pixelsPerStep = (double)f->travel / f->range;
  return f->pixelsPerStep <= 0 ? MERR_BAD_STATE : 0;
}

MRESULT UISLB_OnGetRange(MHandle s, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!s || !p2) return MERR_INVALID_PARAM;
  *(MInt32 *)p2 = F(s)->range;
  return 0;
}

MRESULT UISLB_OnSetPos(MHandle s, QVUI_MsgParam p1, QVUI_MsgParam) {
  if (!s) return MERR_INVALID_PARAM;
  SliderFields *f = F(s);
  if (!f->cursor) return MERR_BAD_STATE;
  // The limits are applied before the cast, so a value too large for 32 bits becomes the range and
  // does not wrap.
  const MInt32 pos = p1 < 0 ? 0 : p1 > f->range ? f->range : (MInt32)p1;
  // The requested step is kept as it is and not worked back from the offset, which has lost the
  // fraction of a pixel.
  f->position = pos;
  const MInt32 offset = QvDoubleToInt32(pos * f->pixelsPerStep);
  // If the step falls on the same pixel, there is nothing to move or redraw, but the new position
  // is already stored.
  if (offset == f->cursorOffset) return 0;
  const MRESULT res = MoveCursor(s, offset - f->cursorOffset);
  if (res != 0) return res;
  f->cursorOffset = offset;
  return Redraw(s);
}

MRESULT UISLB_OnGetPos(MHandle s, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!s || !p2) return MERR_INVALID_PARAM;
  *(MInt32 *)p2 = F(s)->position;
  return 0;
}

const UIEventMapEntry *UI_SliderbarGetEventEntry(MInt32 index) {
  // Any index outside the 17 entries, negative ones included, gives null, so a caller never gets
  // the closing entry.
  return index >= 0 && index < kSliderMapCount ? &kSliderMap[index] : MNull;
}

MInt32 UI_SliderbarGetEventEntryCount(void) {
  return kSliderMapCount;
}

MRESULT UI_SliderbarOnEvent(MHandle s, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  return UIWT_MapOnEvent(kSliderMap, kSliderMapCount, UI_WidgetOnEvent, s, msgId, p1, p2);
}
