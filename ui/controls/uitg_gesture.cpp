// Touch gesture recogniser.
//
// One recogniser serves one message manager. Raw pointer records (down, move, up, cancel) are
// rewritten as they arrive; timed gestures (single tap, touch tap, long press) come out of the
// clock ticks the message task passes through once per frame, so the recogniser keeps no queue.
// Four states: idle, pressed, dragging, long-pressed. Times are 32-bit wrapping millisecond
// stamps; coordinates are host input, so every difference, product and radius test is formed in
// 64 bits.
#include "ui/controls/uitg_gesture.h"

#include <string.h>

#include "qvui/qverror.h"
#include "qvui/qvkernel.h"
#include "ui/controls/kinetics_num.h"
#include "platform/ui_alloc.h"

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(QVUI_GestureInfo) == 20, "the gesture settings are five words");
static_assert(sizeof(UIMSG_Message) == 32, "the message record is eight words");
#endif

namespace {

using kinetics::Abs64;

enum : MUInt8 { kIdle = 0, kPressed = 1, kDragging = 2, kLongPressed = 3 };

constexpr MDWord kTouchTapDelay = 100;   // a resting press sends touch taps from here on
constexpr MDWord kLongPressDelay = 300;  // ... and a long press every this often
constexpr MDWord kSingleTapDelay = 300;  // a tap with no second one within this is single
constexpr MDWord kSampleInterval = 200;  // the speed sample is refreshed at most this often
constexpr MLong kRestTime = 500;         // a release after this much rest has speed 0
constexpr int64_t kMaxSpeed = 16000;     // units per second, either sign
constexpr int64_t kMinSpeed = 300;       // slower release speeds count as 0

}  // namespace

struct _tag_UITG_GESTURE {
  MHandle hApp;
  MUInt8 state;
  MLong tapPending;
  MDWord downTime;
  MLong downX, downY;
  MDWord lastTapTime;
  MLong lastTapX, lastTapY;
  MLong flickInterval;
  MLong doubleTouchRadius;
  MLong dragRadius;
  MLong speedCoefficient;
  MLong moveX, moveY;
  MDWord moveTime;
  MLong sampleX, sampleY;
  MDWord sampleTime;
  MLong prevX, prevY;
  MDWord prevTime;
  MLong longPressCheck;
  MLong singleTapPending;
  MLong hDirection, vDirection;
};

namespace {

// (y << 16) | (x & 0xFFFF) in unsigned arithmetic, carried as the sign-extended 32-bit word.
intptr_t Pack(int64_t x, int64_t y) {
  MDWord p = ((MDWord)(uint64_t)y << 16) | ((MDWord)(uint64_t)x & 0xFFFFu);
  return (intptr_t)(MInt32)p;
}

int64_t ClampSpeed(int64_t v) {
  return v > kMaxSpeed ? kMaxSpeed : v < -kMaxSpeed ? -kMaxSpeed : v;
}

// The record becomes a gesture at the down point, stamped now (touch tap, long press).
void AtDownPoint(const UITG_GESTURE *g, UIMSG_Message *m, MDWord id, MDWord now) {
  m->dwMsgID = id;
  m->x = g->downX;
  m->y = g->downY;
  m->lParam = Pack(g->downX, g->downY);
  m->dwTime = now;
}

// An up beyond the drag radius: full differences, strictly greater.
bool BeyondOnUp(const UITG_GESTURE *g, const UIMSG_Message *m) {
  return Abs64((int64_t)m->x - g->downX) > g->dragRadius ||
         Abs64((int64_t)m->y - g->downY) > g->dragRadius;
}

void Tap(UITG_GESTURE *g, UIMSG_Message *m) {
  const MDWord t = m->dwTime;
  m->dwMsgID = UIMSG_ID_GESTURE_RELEASE;
  g->tapPending = 1;
  g->singleTapPending = (MDWord)(t - g->lastTapTime) > kSingleTapDelay ? 1 : 0;
  g->lastTapTime = t;
  g->lastTapX = m->x;
  g->lastTapY = m->y;
  g->state = kIdle;
}

// A move while pressed or long-pressed: beyond the radius (16-bit differences, greater or
// equal) it begins a drag, otherwise it is a drag message without leaving the state.
void PressedMove(UITG_GESTURE *g, UIMSG_Message *m) {
  const MInt16 dx = (MInt16)(MUInt16)((MDWord)m->x - (MDWord)g->downX);
  const MInt16 dy = (MInt16)(MUInt16)((MDWord)m->y - (MDWord)g->downY);
  const MLong adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  if (adx >= g->dragRadius || ady >= g->dragRadius) {
    m->dwMsgID = UIMSG_ID_GESTURE_DRAG_BEGIN;
    m->wParam = Pack(dx, dy);
    m->lParam = Pack(m->x, m->y);
    g->moveX = m->x;
    g->moveY = m->y;
    g->moveTime = m->dwTime;
    g->state = kDragging;
  } else {
    m->dwMsgID = UIMSG_ID_GESTURE_DRAG;
  }
}

// Up while pressed, beyond the radius: a flick measured from the down.
void PressedFlick(UITG_GESTURE *g, UIMSG_Message *m) {
  const int64_t dx = (int64_t)m->x - g->downX, dy = (int64_t)m->y - g->downY;
  const MLong d = kinetics::Elapsed(g->downTime, m->dwTime);
  int64_t vx, vy;
  if (d <= 0) {
    vx = dx > 0 ? kMaxSpeed : -kMaxSpeed;
    vy = dy > 0 ? kMaxSpeed : -kMaxSpeed;
  } else {
    vx = ClampSpeed(dx * 1000 / d);
    vy = ClampSpeed(dy * 1000 / d);
  }
  m->dwMsgID = UIMSG_ID_GESTURE_FLICK;
  m->wParam = Pack(vx, vy);
  g->state = kIdle;
}

// Release speed on one axis over e milliseconds since the previous speed sample.
int64_t ReleaseSpeed(int64_t distance, MLong e) {
  int64_t v = ClampSpeed(distance * 1000 / e);
  return (v > -kMinSpeed && v < kMinSpeed) ? 0 : v;
}

// Up while dragging, held long enough or beyond the radius: a flick or a drop.
void DragRelease(UITG_GESTURE *g, UIMSG_Message *m, MLong d) {
  const MDWord t = m->dwTime;
  const int64_t sx = (int64_t)m->x - g->prevX, sy = (int64_t)m->y - g->prevY;
  const MLong e = kinetics::Elapsed(g->prevTime, t);
  if (d < g->flickInterval) {
    m->dwMsgID = UIMSG_ID_GESTURE_FLICK;
  } else {
    const int64_t dist = Abs64(sx) > Abs64(sy) ? Abs64(sx) : Abs64(sy);
    const MLong q = e / g->speedCoefficient;
    m->dwMsgID = dist > q ? UIMSG_ID_GESTURE_FLICK : UIMSG_ID_GESTURE_DROP;
  }
  if (e <= 0 || e >= kRestTime)
    m->wParam = 0;
  else
    m->wParam = Pack(ReleaseSpeed(sx, e), ReleaseSpeed(sy, e));
  g->state = kIdle;
}

MBool OnIdle(UITG_GESTURE *g, UIMSG_Message *m) {
  if (m->dwMsgID == UIMSG_ID_HOST_TOUCH_DOWN) {
    const MDWord t = m->dwTime;
    g->downTime = t;
    g->downX = m->x;
    g->downY = m->y;
    g->sampleX = g->prevX = m->x;
    g->sampleY = g->prevY = m->y;
    g->sampleTime = g->prevTime = t;
    if (g->tapPending && (MDWord)(t - g->lastTapTime) <= kSingleTapDelay &&
        Abs64((int64_t)m->x - g->lastTapX) <= g->doubleTouchRadius &&
        Abs64((int64_t)m->y - g->lastTapY) <= g->doubleTouchRadius) {
      m->dwMsgID = UIMSG_ID_GESTURE_DOUBLE_TOUCH;
      g->tapPending = 0;
      g->singleTapPending = 0;
    } else {
      m->dwMsgID = UIMSG_ID_GESTURE_TOUCH_DOWN;
    }
    g->state = kPressed;
    // The check flag belongs to the tick that follows UITG_NeedCheckLongPress; one left over
    // from a long press released within the same frame must not swallow this press's up.
    g->longPressCheck = 0;
    return 1;
  }
  if (m->dwMsgID == UIMSG_ID_NONE && g->singleTapPending) {
    const MDWord now = MGetCurTimeStamp();
    m->dwTime = now;
    if ((MDWord)(now - g->lastTapTime) > kSingleTapDelay) {
      m->dwMsgID = UIMSG_ID_GESTURE_SINGLE_TAP;
      m->x = g->lastTapX;
      m->y = g->lastTapY;
      g->singleTapPending = 0;
      g->tapPending = 0;
    }
    return 1;
  }
  return 0;
}

MBool OnPressed(UITG_GESTURE *g, UIMSG_Message *m) {
  const MDWord now = MGetCurTimeStamp();
  const MDWord id = m->dwMsgID;
  const bool move = id == UIMSG_ID_HOST_TOUCH_MOVE, up = id == UIMSG_ID_HOST_TOUCH_UP;
  const bool cancel = id == UIMSG_ID_HOST_TOUCH_CANCEL;
  bool touchTap = false;
  if (!move && !up && !cancel && (MDWord)(now - g->downTime) >= kTouchTapDelay) {
    AtDownPoint(g, m, UIMSG_ID_TOUCH_TAP, now);
    touchTap = true;
  }
  if (g->longPressCheck) {
    if (cancel) {
      m->dwMsgID = UIMSG_ID_GESTURE_CANCEL;
      g->state = kIdle;
    } else if (!move && !up && (MDWord)(now - g->downTime) >= kLongPressDelay) {
      AtDownPoint(g, m, UIMSG_ID_GESTURE_LONG_PRESS, now);
      g->state = kLongPressed;
      g->downTime = now;
    }
    g->longPressCheck = 0;
    return 1;
  }
  if (id == UIMSG_ID_HOST_TOUCH_DOWN && !touchTap) return 0;
  if (up) {
    if (BeyondOnUp(g, m))
      PressedFlick(g, m);
    else
      Tap(g, m);
  } else if (cancel) {
    m->dwMsgID = UIMSG_ID_GESTURE_CANCEL;
    g->state = kIdle;
  } else if (move) {
    PressedMove(g, m);
  }
  return 1;
}

MBool OnDragging(UITG_GESTURE *g, UIMSG_Message *m) {
  switch (m->dwMsgID) {
    case UIMSG_ID_HOST_TOUCH_MOVE: {
      const MDWord t = m->dwTime;
      m->dwMsgID = UIMSG_ID_GESTURE_DRAG;
      if (m->x > g->moveX) g->hDirection = UITG_DIRECTION_INCREASING;
      if (m->x < g->moveX) g->hDirection = UITG_DIRECTION_DECREASING;
      if (m->y > g->moveY) g->vDirection = UITG_DIRECTION_INCREASING;
      if (m->y < g->moveY) g->vDirection = UITG_DIRECTION_DECREASING;
      if ((MDWord)(t - g->sampleTime) >= kSampleInterval) {
        g->prevX = g->sampleX;
        g->prevY = g->sampleY;
        g->prevTime = g->sampleTime;
        g->sampleX = m->x;
        g->sampleY = m->y;
        g->sampleTime = t;
      }
      g->moveX = m->x;
      g->moveY = m->y;
      g->moveTime = t;
      return 1;
    }
    case UIMSG_ID_HOST_TOUCH_UP: {
      const MLong d = kinetics::Elapsed(g->downTime, m->dwTime);
      if (d != 0 && (d >= (MLong)kLongPressDelay || BeyondOnUp(g, m)))
        DragRelease(g, m, d);
      else
        Tap(g, m);
      return 1;
    }
    case UIMSG_ID_HOST_TOUCH_CANCEL:
      m->dwMsgID = UIMSG_ID_GESTURE_CANCEL;
      g->state = kIdle;
      return 1;
    default:
      return 1;
  }
}

MBool OnLongPressed(UITG_GESTURE *g, UIMSG_Message *m) {
  switch (m->dwMsgID) {
    case UIMSG_ID_HOST_TOUCH_UP:
      m->dwMsgID = UIMSG_ID_GESTURE_LONG_PRESS_RELEASE;
      g->state = kIdle;
      return 1;
    case UIMSG_ID_HOST_TOUCH_CANCEL:
      m->dwMsgID = UIMSG_ID_GESTURE_CANCEL;
      g->state = kIdle;
      return 1;
    case UIMSG_ID_HOST_TOUCH_MOVE:
      PressedMove(g, m);
      return 1;
    default: {
      // While the finger stays still: touch taps from 100 ms after the last long press, and a
      // long press again every 300 ms.
      const MDWord now = MGetCurTimeStamp();
      const MDWord held = now - g->downTime;
      if (held >= kTouchTapDelay) AtDownPoint(g, m, UIMSG_ID_TOUCH_TAP, now);
      if (held >= kLongPressDelay) {
        AtDownPoint(g, m, UIMSG_ID_GESTURE_LONG_PRESS, now);
        g->downTime = now;
      }
      return 1;
    }
  }
}

}  // namespace

MRESULT UITG_Create(MHandle *phApp, UITG_GESTURE **ppGesture) {
  if (!ppGesture) return MERR_INVALID_PARAM;
  MHandle app = phApp ? *phApp : MNull;
  UITG_GESTURE *g = (UITG_GESTURE *)UTIL_MMemAlloc(app, sizeof(UITG_GESTURE));
  if (!g) return MERR_NO_MEMORY;
  memset(g, 0, sizeof(*g));
  g->hApp = app;
  g->state = kIdle;
  g->flickInterval = UITG_DEFAULT_FLICK_INTERVAL;
  g->doubleTouchRadius = UITG_DEFAULT_DOUBLE_TOUCH_RADIUS;
  g->dragRadius = UITG_DEFAULT_DRAG_RADIUS;
  g->speedCoefficient = UITG_DEFAULT_SPEED_COEFFICIENT;
  *ppGesture = g;
  return MERR_NONE;
}

MRESULT UITG_Destroy(UITG_GESTURE *pGesture) {
  if (!pGesture) return MERR_INVALID_PARAM;
  UTIL_MMemFree(pGesture->hApp, pGesture);
  return MERR_NONE;
}

MRESULT UITG_SetGestureinfo(UITG_GESTURE *pGesture, const QVUI_GestureInfo *pInfo) {
  if (!pGesture || !pInfo) return MERR_INVALID_PARAM;
  const MLong mask = pInfo->lMask;
  // The release test divides by the coefficient.
  if ((mask & QVUI_GESTURE_MASK_SPEED_COEFFICIENT) && pInfo->lSpeedCoefficient <= 0)
    return MERR_INVALID_PARAM;
  if (mask & QVUI_GESTURE_MASK_FLICK_INTERVAL) pGesture->flickInterval = pInfo->lFlickInterval;
  if (mask & QVUI_GESTURE_MASK_DOUBLE_TOUCH_RADIUS)
    pGesture->doubleTouchRadius = pInfo->lDoubleTouchRadius;
  if (mask & QVUI_GESTURE_MASK_DRAG_RADIUS) pGesture->dragRadius = pInfo->lDragRadius;
  if (mask & QVUI_GESTURE_MASK_SPEED_COEFFICIENT)
    pGesture->speedCoefficient = pInfo->lSpeedCoefficient;
  return MERR_NONE;
}

MBool UITG_NeedCheckLongPress(UITG_GESTURE *pGesture) {
  if (!pGesture) return 0;
  pGesture->longPressCheck = (pGesture->state == kPressed || pGesture->state == kLongPressed);
  return pGesture->longPressCheck;
}

MBool UITG_TranslateMouseMsg(UITG_GESTURE *pGesture, UIMSG_Message *pMsg) {
  if (!pGesture || !pMsg) return 0;
  switch (pGesture->state) {
    case kIdle:
      return OnIdle(pGesture, pMsg);
    case kPressed:
      return OnPressed(pGesture, pMsg);
    case kDragging:
      return OnDragging(pGesture, pMsg);
    default:
      return OnLongPressed(pGesture, pMsg);
  }
}

MBool UITG_NothingPending(const UITG_GESTURE *pGesture) {
  return !pGesture || (pGesture->state == kIdle && !pGesture->singleTapPending);
}

MRESULT UITG_GetDragDirection(UITG_GESTURE *pGesture, MLong *plHorizontal, MLong *plVertical) {
  if (!pGesture) return MERR_INVALID_PARAM;
  if (plHorizontal) *plHorizontal = pGesture->hDirection;
  if (plVertical) *plVertical = pGesture->vDirection;
  return MERR_NONE;
}
