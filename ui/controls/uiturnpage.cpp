// The turn-page control.
#include "ui/controls/uiturnpage.h"

#include <string.h>

#include "platform/qv_saturate.h"
#include "qvui/qverror.h"
#include "ui/core/uinotifymgr.h"
#include "ui/core/uiutils.h"

namespace {

// Engine animation operations.
constexpr MInt32 kOpPlay = 1;
constexpr MInt32 kOpReset = 6;
constexpr MInt32 kOpSeek = 7;
// Touch messages.
constexpr MDWord kTouchDown = 0x1300u;
constexpr MDWord kTapRelease = 0x1301u;
constexpr MDWord kLongPressRelease = 0x1304u;
constexpr MDWord kDragBegin = 0x1305u;
constexpr MDWord kDrag = 0x1306u;
constexpr MDWord kFlick = 0x1307u;
constexpr MDWord kDrop = 0x1308u;
// What a touch handler answers while the trigger mode is set.
constexpr MRESULT kTouchOff = 1;
// Share of each vertical step that goes into both the curl and the seek position.
constexpr MFloat kStepShare = 0.3f;
constexpr MFloat kSpeed = 5.0f;
// Texture slot of the second page; the first uses slot 0 of the same object.
constexpr MInt32 kBackSlot = 3;

UITP_TURNPAGE *T(MHandle tp) {
  return UICTRL_Fields<UIPanelBlock, UITP_TURNPAGE>(tp);
}

const QVAE_Interface *VT(const UITP_TURNPAGE *t) {
  // The first word of the engine object points to its function table, so the engine must be
  // non-null here; callers check it first.
  return *(const QVAE_Interface **)t->engine;
}

MRESULT SetObjProp(UITP_TURNPAGE *t, MDWord prop, MVoid *value, MInt32 size) {
  // Either handle is null until Init has made it, so a message that comes earlier gets an error
  // and makes no engine call.
  if (!t->engine || !t->object) return MERR_INVALID_PARAM;
  return VT(t)->SetObjectProp(t->engine, t->object, prop, value, size);
}

MRESULT GetObjProp(UITP_TURNPAGE *t, MDWord prop, MVoid *value, MInt32 size) {
  if (!t->engine || !t->object) return MERR_INVALID_PARAM;
  return VT(t)->GetObjectProp(t->engine, t->object, prop, value, size);
}

MRESULT Operate(UITP_TURNPAGE *t, MInt32 op, MVoid *param) {
  if (!t->engine || !t->anim) return MERR_INVALID_PARAM;
  return VT(t)->AnimationOperate(t->engine, t->anim, op, param);
}

MRESULT ShowVisibility(UITP_TURNPAGE *t) {
  return SetObjProp(t, UITP_OBJPROP_VISIBILITY, &t->visibility, 4);
}

MVoid Notify(MHandle tp, MDWord id) {
  // Goes through the control's public dispatch, so a listener may run before this returns; callers
  // put their state in order first where the listener could depend on it.
  UITP_DispatchMessage(tp, id, 0, 0);
}

// Clamps the position, adds the vertical step to the curl, bends the page and seeks the turn.
MRESULT Apply(UITP_TURNPAGE *t) {
  // Callers may push the position past either end; it is brought back into 0 to end here.
  if (t->position < 0) t->position = 0;
  if (t->position > t->end) t->position = t->end;
  MInt32 seek = QvFloatToInt32(t->position);
  // A downward step also advances the seek, an upward one does not: a step of 10 adds 3 to both
  // seek and curl, while -10 only takes 3 from the curl.
  if (t->verticalStep >= 0) seek += QvFloatToInt32(kStepShare * (MFloat)t->verticalStep);
  // The curl builds up over successive moves until Begin or Reset clears it, which is why it needs
  // limits on both sides.
  t->curl += kStepShare * (MFloat)t->verticalStep;
  if (t->curl > UITP_CURL_LIMIT) t->curl = UITP_CURL_LIMIT;
  if (t->curl < -UITP_CURL_LIMIT) t->curl = -UITP_CURL_LIMIT;
  // Checked after the fields are updated, so position and curl are kept even without an engine.
  if (!t->engine) return MERR_INVALID_PARAM;
  struct {
    MInt32 a, b;
    MFloat curl;
  } bend = {1, 3, t->curl};
  // The call below passes the size as a plain 12, so padding or a changed member would break it.
  static_assert(sizeof(bend) == 12, "the curl property is three words");
  VT(t)->SetBendDeformerProp(t->engine, UITP_BEND_ID, UITP_BENDPROP_CURL, &bend, 12);
  return Operate(t, kOpSeek, &seek);
}

// Puts the page flat at its start. The target is left alone, so a turn already chosen goes on from
// position 0.
MRESULT Reset(UITP_TURNPAGE *t) {
  t->position = 0;
  t->verticalStep = 0;
  t->curl = 0;
  return Apply(t);
}

MVoid SeekCompanion(UITP_TURNPAGE *t, MFloat time) {
  if (!t->companion.on) return;
  t->companion.time = time;
  // The engine takes whole milliseconds, while the exact time stays in the companion's fields.
  MInt32 ms = QvFloatToInt32(time);
  QVUW_AnimOperate(t->companion.widget, t->companion.animId, (MDWord)kOpSeek, &ms);
}

// The finger that started or followed the turn is done with it: its later moves and release
// do nothing until a new touch down.
MRESULT EndTurn(MHandle tp) {
  UITP_TURNPAGE *t = T(tp);
  t->idle = 1;
  t->dragMode = 0;
  t->tracking = 0;
  // The target is copied and cleared before the notice goes out, so a listener that starts a new
  // turn finds the control idle and its new target is not wiped afterwards. A turn without a
  // target ends silently.
  const MInt32 target = t->target;
  t->target = 0;
  if (target == 1) Notify(tp, UITP_NTF_FORWARD_END);
  if (target == 2) Notify(tp, UITP_NTF_BACK_END);
  return 0;
}

// Plays from the position to `to`; equal ends end the turn at once.
MRESULT PlayTo(MHandle tp, MFloat to) {
  UITP_TURNPAGE *t = T(tp);
  // Compared as whole numbers, so a position of 0.4 played to 0 is already there. The end of a
  // real playback arrives later through UITP_OnAnimationState; an empty range calls EndTurn here
  // and does not wait for that message.
  MInt32 range[2] = {QvFloatToInt32(t->position), QvFloatToInt32(to)};
  if (range[0] == range[1]) return EndTurn(tp);
  return Operate(t, kOpPlay, range);
}

MRESULT Decide(MHandle tp) {
  UITP_TURNPAGE *t = T(tp);
  ShowVisibility(t);
  // True when the last flip move went against the turn: right during a forward turn, or left
  // during a back turn. Then the position decides. Touch turns and the turn on and off messages
  // have flipDir 0 and go straight to the last line.
  if ((t->target == 1 && t->flipDir == 1) || (t->target == 2 && t->flipDir == 2)) {
    const MFloat threshold = t->landscape ? UITP_THRESHOLD_LANDSCAPE : UITP_THRESHOLD_PORTRAIT;
    if (t->position > threshold && t->position < t->end) {
      t->target = 1;
      return PlayTo(tp, t->end);
    }
    // Changing the target makes EndTurn report the way the page really went, so a forward turn
    // that falls back ends with the back notice.
    t->target = 2;
    return PlayTo(tp, 0);
  }
  return PlayTo(tp, t->target == 2 ? 0 : t->end);
}

MVoid Point(QVUI_MsgParam p, MInt32 *x, MInt32 *y) {
  UICTRL_UnpackPoint(p, x, y);
}

// A tracked touch or flip begins; the direction of an earlier flip's moves does not carry over
// (a touch turn follows its target; only a flip's own moves bring in the threshold).
MVoid Begin(UITP_TURNPAGE *t, QVUI_MsgParam point) {
  t->idle = 0;
  t->flipDir = 0;
  Point(point, &t->startX, &t->startY);
  // The last point starts at the touch point, so the first move is measured from there.
  t->lastX = t->curX = t->startX;
  t->lastY = t->curY = t->startY;
  t->position = 0;
  t->tracking = 1;
  // The property is written as four bytes, so the value needs to be a 32-bit variable.
  MInt32 one = 1;
  SetObjProp(t, UITP_OBJPROP_TOUCHED, &one, 4);
  t->verticalStep = 0;
  t->curl = 0;
}

MRESULT Release(MHandle tp) {
  UITP_TURNPAGE *t = T(tp);
  // A second release, or one that comes while the page is already playing, does nothing.
  if (!t->tracking) return 0;
  t->tracking = 0;
  // Without a drag the page has not followed the finger, so the turn starts flat from position 0.
  if (!t->dragMode) Reset(t);
  // A release that no move gave a direction to counts as a forward turn.
  if (t->target == 0) t->target = 1;
  return Decide(tp);
}

// A move of the finger (drag) or of the host (flip move); `flip` uses the flip mode's rule.
MRESULT Move(MHandle tp, QVUI_MsgParam point, bool flip) {
  UITP_TURNPAGE *t = T(tp);
  // A move needs a drag begin or flip start first. After the release tracking is 0 while dragMode
  // stays set until the turn ends, so moves during playback return 0 and not an error.
  if (!t->dragMode) return MERR_BAD_STATE;
  if (!t->tracking) return 0;
  Point(point, &t->curX, &t->curY);
  // Widened first, since two 32-bit coordinates can lie further apart than 32 bits hold.
  const int64_t dx = (int64_t)t->curX - t->lastX;
  // A move without horizontal change keeps the earlier direction, so a purely vertical last move
  // does not hide which way the flip was going.
  if (flip && dx != 0) t->flipDir = dx > 0 ? 1 : 2;
  ShowVisibility(t);
  // The factor is 4 in portrait and 2 in landscape: 10 pixels to the right give a shift of 40 or
  // 20.
  const MFloat shift = (MFloat)dx * t->dragFactor[0];
  // A drag turns back when it goes right, forward when it goes left (or on with a turn back);
  // a flip move turns back in flip mode 1 and forward otherwise, whichever way it goes.
  const bool back = flip ? t->flipMode == 1 : dx > 0;
  const bool forward = flip ? t->flipMode != 1 : dx < 0;
  if (back) {
    if (t->target == 0) {
      t->target = 2;
      // A back turn starts from the fully turned page. In portrait a first move of 10 to the right
      // then leaves the position 40 below the end.
      t->position = t->end;
      Notify(tp, UITP_NTF_BACK_BEGIN);
    }
    t->position -= shift;
  } else if (forward && !flip && t->target == 2) {
    // In a back turn, going left has a negative shift and raises the position again, without a
    // second begin notice.
    t->position -= shift;
  } else if (forward) {
    if (t->target == 0) {
      t->target = 1;
      Notify(tp, UITP_NTF_FORWARD_BEGIN);
      // Reset must come before the shift is taken off, or it would erase this first move. Going 10
      // left in portrait then gives position 40.
      Reset(t);
    }
    t->position -= shift;
    if (t->position > t->end) t->position = t->end;
  }
  // Set after the branches because Reset clears it, and before lastY moves on, which would make
  // the step 0.
  t->verticalStep = (MInt32)((int64_t)t->curY - t->lastY);
  t->lastX = t->curX;
  t->lastY = t->curY;
  return Apply(t);
}

MRESULT s_UITP_Init(MHandle tp, const UIWidgetInitParam *param) {
  MRESULT res = VUIP_Init(tp, param);
  if (res != 0) return res;
  UITP_TURNPAGE *t = T(tp);
  t->hApp = UIWT_GetApp(tp);
  MHandle element = UIWT_GetElementByIndex(tp, 0);
  if (!element) return MERR_BAD_STATE;
  QVUI_UID uid = {};
  UIET_GetUID(element, &uid);
  MRECT r = {0, 0, 0, 0};
  UIWT_GetScreenRect(tp, &r);
  // Strictly wider than high counts as landscape, so a square control takes the portrait resource
  // and factor.
  t->landscape = (int64_t)r.bottom - r.top < (int64_t)r.right - r.left ? 1 : 0;
  t->dragFactor[0] = t->dragFactor[1] = t->landscape ? 2.0f : 4.0f;
  t->end = UITP_END;
  res = t->landscape ? UIAPP_LoadUeLres(t->hApp, &uid, &t->resource)
                     : UIAPP_LoadUePres(t->hApp, &uid, &t->resource);
  if (res != 0) return res;
  t->engine = UIAPP_GetCurQVAE(t->hApp);
  if (!t->engine) return MERR_INVALID_PARAM;
  const QVAE_Interface *vt = VT(t);
  res = vt->CreateAnimation(t->engine, t->resource, 1, 1, &t->anim);
  if (res != 0) {
    // A failed call may have left something in the handle; clearing it keeps Destroy from
    // releasing an animation that was not made.
    t->anim = MNull;
    return res;
  }
  res = UINTMG_AddAnimation(UIAPP_GetNotifyMgr(t->hApp), t->anim, tp, UITP_ANIM_ID);
  if (res != 0) return res;
  // Recorded at once, because a later step may fail and Destroy must then still remove the
  // registration.
  t->registered = 1;
  res = vt->CreateObject(t->engine, t->resource, 1, 1, &t->object);
  if (res != 0) {
    t->object = MNull;
    return res;
  }
  res = vt->BendDeformerBindObj(t->engine, t->anim, UITP_BEND_ID, t->object, 1, 0);
  if (res != 0) return res;
  MByte use = 1;
  // This property is a single byte, unlike the four-byte ones set elsewhere.
  res = SetObjProp(t, UITP_OBJPROP_USE_TYPE, &use, 1);
  if (res != 0) return res;
  t->visibility = 1;
  res = ShowVisibility(t);
  if (res != 0) return res;
  t->idle = 1;
  MFloat speed = kSpeed;
  return vt->SetAnimationProp(t->engine, t->anim, UITP_ANIMPROP_SPEED, &speed, 4);
}

// Releases what Init made, in reverse, calling the engine only for what exists.
MRESULT s_UITP_Destroy(MHandle tp) {
  if (!tp) return MERR_INVALID_PARAM;
  UITP_TURNPAGE *t = T(tp);
  // Unregistered while the animation still exists, before the engine destroys it.
  if (t->registered) UINTMG_RemoveAnimation(UIAPP_GetNotifyMgr(t->hApp), t->anim);
  t->registered = 0;
  if (t->engine) {
    const QVAE_Interface *vt = VT(t);
    // The binding needs both handles, and it is undone before either of them is destroyed.
    if (t->anim && t->object)
      vt->BendDeformerUnbindObj(t->engine, t->anim, UITP_BEND_ID, t->object);
    if (t->object) vt->DestroyObject(t->engine, t->object);
    if (t->anim) vt->DestroyAnimation(t->engine, t->anim);
  }
  t->object = MNull;
  t->anim = MNull;
  return VUIP_Destroy(tp);
}

MRESULT BindPage(UITP_TURNPAGE *t, MInt32 p) {
  UITP_PAGE &page = t->pages[p];
  if (!t->engine || !page.object) return MERR_INVALID_PARAM;
  QVAE_TextureInfo info;
  memset(&info, 0, sizeof(info));
  const MRESULT res = VT(t)->GetTextureInfo(t->engine, page.texture, &info);
  if (res != 0) return res;
  const MFloat w = (MFloat)info.lWidth, h = (MFloat)info.lHeight;
  // A flipped texture swaps the vertical edges: for 100 by 200 the rectangle is 0, 0, 100, 200, or
  // 0, 200, 100, 0 when flipped.
  const MFloat rect[4] = {0, info.lFlipped ? h : 0, w, info.lFlipped ? 0 : h};
  return VT(t)->ObjectBindTexture(t->engine, page.object, page.texture, rect, page.slot);
}

MVoid UnbindPage(UITP_TURNPAGE *t, MInt32 p) {
  if (t->engine && t->pages[p].object)
    VT(t)->ObjectUnbindTexture(t->engine, t->pages[p].object, t->pages[p].slot);
}

MRESULT UITP_OnInit(MHandle tp, QVUI_MsgParam, QVUI_MsgParam) {
  UITP_TURNPAGE *t = T(tp);
  // Both pages share the one object made in Init and differ in slot. Textures sent before this
  // message could not be bound, so the pending keys are bound now.
  t->pages[0] = {t->pages[0].texture, t->object, 0};
  t->pages[1] = {t->pages[1].texture, t->object, kBackSlot};
  for (MInt32 p = 0; p < 2; p++) {
    if (!t->pending[p]) continue;
    t->pages[p].texture = t->pending[p];
    BindPage(t, p);
  }
  return 0;
}

MRESULT UITP_OnBindTexture(MHandle tp, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!p2) return MERR_INVALID_PARAM;
  UITP_TURNPAGE *t = T(tp);
  const QVAE_TextureKey *keys = (const QVAE_TextureKey *)p2;
  // Kept even if binding fails below, so keys that arrive before the object exists are used by
  // UITP_OnInit.
  t->pending[0] = keys[0];
  t->pending[1] = keys[1];
  MRESULT res = 0;
  for (MInt32 p = 0; p < 2; p++) {
    UnbindPage(t, p);
    t->pages[p].texture = keys[p];
    // A null key leaves the page unbound. Both pages are tried even when the first fails, and the
    // first error is the one returned.
    if (keys[p]) {
      const MRESULT r = BindPage(t, p);
      if (res == 0) res = r;
    }
  }
  return t->engine ? res : MERR_INVALID_PARAM;
}

bool TouchOff(MHandle tp) {
  return T(tp)->triggerMode != 0;
}

MRESULT UITP_OnTouchDown(MHandle tp, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (TouchOff(tp)) return kTouchOff;
  // While a page is turning or playing the control is not idle, and a new touch is ignored.
  if (T(tp)->idle) Begin(T(tp), p2);
  return 0;
}

MRESULT UITP_OnDragBegin(MHandle tp, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (TouchOff(tp)) return kTouchOff;
  // Set before the touch-down code runs. If a touch down came first, Begin does not run again and
  // its start point stays.
  T(tp)->dragMode = 1;
  return UITP_OnTouchDown(tp, p1, p2);
}

MRESULT UITP_OnDrag(MHandle tp, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (TouchOff(tp)) return kTouchOff;
  return Move(tp, p2, false);
}

MRESULT UITP_OnTouchDownRelease(MHandle tp, QVUI_MsgParam, QVUI_MsgParam) {
  if (TouchOff(tp)) return kTouchOff;
  UITP_TURNPAGE *t = T(tp);
  if (t->dragMode) return Release(tp);
  // A tap without a drag returns to idle with no playback and no notice. A turn started by message
  // has tracking 0 and is left to play on.
  if (t->tracking) {
    t->idle = 1;
    t->target = 0;
    t->tracking = 0;
    t->dragMode = 0;
  }
  return 0;
}

MRESULT UITP_OnTouchLongPressRelease(MHandle tp, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  return UITP_OnTouchDownRelease(tp, p1, p2);
}

MRESULT UITP_OnDrop(MHandle tp, QVUI_MsgParam, QVUI_MsgParam) {
  if (TouchOff(tp)) return kTouchOff;
  return Release(tp);
}

MRESULT UITP_OnFlick(MHandle tp, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (TouchOff(tp)) return kTouchOff;
  UITP_TURNPAGE *t = T(tp);
  if (!t->tracking) return 0;
  MInt32 x = 0, y = 0;
  Point(p2, &x, &y);
  // Compared with the point where the touch began, not the last move, and used only if no drag has
  // chosen a target yet.
  if (x < t->startX) {
    if (t->target == 0) {
      t->target = 1;
      Notify(tp, UITP_NTF_FORWARD_BEGIN);
    }
  } else if (t->target == 0) {
    Notify(tp, UITP_NTF_BACK_BEGIN);
    t->target = 2;
  }
  return Release(tp);
}

MRESULT UITP_OnAnimationState(MHandle tp, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  UITP_TURNPAGE *t = T(tp);
  if (p1 == UIMSG_ANIM_REACHED_END) {
    // The low 16 bits carry the animation's id; the end of another animation must not end this
    // turn.
    if ((p2 & 0xFFFF) != UITP_ANIM_ID) return 0;
    return EndTurn(tp);
  }
  if (p1 != UIMSG_ANIM_STEP || t->idle || !t->companion.on || !t->engine || !t->anim) return 0;
  MInt32 played = 0;
  VT(t)->GetAnimationProp(t->engine, t->anim, UITP_ANIMPROP_PLAY_TIME, &played, 4);
  // With a companion half as long as the turn the ratio is 0.5, so 400 ms played seeks it to 200.
  // A play time of 0 is skipped.
  if (played != 0) SeekCompanion(t, (MFloat)played * t->companion.ratio);
  return 0;
}

MRESULT UITP_OnTurnOn(MHandle tp, QVUI_MsgParam p1, QVUI_MsgParam) {
  UITP_TURNPAGE *t = T(tp);
  // A non-zero first parameter continues from the current position, while 0 starts from the
  // beginning.
  if (p1 == 0) Reset(t);
  t->target = 1;
  t->idle = 0;
  t->flipDir = 0;
  return Decide(tp);
}

MRESULT UITP_OnTurnOff(MHandle tp, QVUI_MsgParam p1, QVUI_MsgParam) {
  UITP_TURNPAGE *t = T(tp);
  if (p1 == 0) {
    // Starts from the fully turned page, the mirror image of the turn on; Apply shows it before
    // Decide plays back to 0.
    t->position = t->end;
    t->verticalStep = 0;
    t->curl = 0;
    Apply(t);
  }
  t->target = 2;
  t->idle = 0;
  t->flipDir = 0;
  return Decide(tp);
}

MRESULT UITP_OnHide(MHandle tp, QVUI_MsgParam, QVUI_MsgParam p2) {
  UITP_TURNPAGE *t = T(tp);
  // Stored as well as applied, because Move and Decide write the same value to the object again.
  t->visibility = (MInt32)p2;
  return ShowVisibility(t);
}

MRESULT UITP_OnSetRect(MHandle tp, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!p2) return MERR_INVALID_PARAM;
  UITP_TURNPAGE *t = T(tp);
  const MRECT *r = (const MRECT *)p2;
  MRECT c = {0, 0, 0, 0};
  MRESULT res = GetObjProp(t, UITP_OBJPROP_RECT, &c, 16);
  if (res != 0) return res;
  const int64_t cw = (int64_t)c.right - c.left, ch = (int64_t)c.bottom - c.top;
  // Both sizes are divisors below.
  if (cw == 0 || ch == 0) return MERR_BAD_STATE;
  // Width and height ratios go into the first and third entries: from 200 by 100 to 300 by 50 they
  // are 1.5 and 0.5.
  MFloat scale[9] = {(MFloat)((int64_t)r->right - r->left) / (MFloat)cw,
                     1.0f,
                     (MFloat)((int64_t)r->bottom - r->top) / (MFloat)ch,
                     0,
                     0,
                     0,
                     0,
                     0,
                     0};
  res = SetObjProp(t, UITP_OBJPROP_OFFSET_SCALE, scale, 36);
  if (res != 0) return res;
  // Read again because scaling changes the rectangle. The offset is current minus wanted, so a
  // left edge at 30 with 10 wanted gives 20.
  res = GetObjProp(t, UITP_OBJPROP_RECT, &c, 16);
  if (res != 0) return res;
  MInt32 offset[2] = {(MInt32)((int64_t)c.left - r->left), (MInt32)((int64_t)c.top - r->top)};
  return SetObjProp(t, UITP_OBJPROP_PIXEL_OFFSET, offset, 8);
}

MRESULT UITP_OnSetTriggerMode(MHandle tp, QVUI_MsgParam, QVUI_MsgParam p2) {
  T(tp)->triggerMode = (MInt32)p2;
  return 0;
}

MRESULT UITP_OnFlipStart(MHandle tp, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  UITP_TURNPAGE *t = T(tp);
  t->flipMode = (MInt32)p1;
  if (t->idle) {
    Begin(t, p2);
    t->flipDir = 0;
    if (t->flipMode)
      Apply(t);
    else
      Reset(t);
    // The position is 0 here, so this takes the companion back to its start.
    SeekCompanion(t, t->position * t->companion.ratio);
  }
  // Set even when a turn is under way, since Move refuses to work without it. The trigger mode is
  // not asked: it stops touches, not flip messages.
  t->dragMode = 1;
  return 0;
}

MRESULT UITP_OnFlipRelease(MHandle tp, QVUI_MsgParam, QVUI_MsgParam) {
  return Release(tp);
}

MRESULT UITP_OnFlipMove(MHandle tp, QVUI_MsgParam, QVUI_MsgParam p2) {
  return Move(tp, p2, true);
}

MRESULT UITP_OnGetFlipMatrix(MHandle tp, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!p2) return MERR_INVALID_PARAM;
  return GetObjProp(T(tp), UITP_OBJPROP_TRANSFORM, (MVoid *)p2, 36);
}

MRESULT UITP_OnOffsetFlipMatrix(MHandle tp, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!p2) return MERR_INVALID_PARAM;
  return SetObjProp(T(tp), UITP_OBJPROP_OFFSET_SCALE, (MVoid *)p2, 36);
}

MRESULT UITP_OnGetFlipRect(MHandle tp, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!p2) return MERR_INVALID_PARAM;
  return GetObjProp(T(tp), UITP_OBJPROP_RECT, (MVoid *)p2, 16);
}

MRESULT UITP_OnFlipCancel(MHandle tp, QVUI_MsgParam, QVUI_MsgParam) {
  UITP_TURNPAGE *t = T(tp);
  // Drops the turn without an end notice, unlike EndTurn. Position and curl keep their values
  // until the next Begin or Reset.
  t->idle = 1;
  t->dragMode = 0;
  t->tracking = 0;
  t->target = 0;
  const MRESULT res = Operate(t, kOpReset, MNull);
  if (t->companion.on)
    QVUW_AnimOperate(t->companion.widget, t->companion.animId, (MDWord)kOpReset, MNull);
  return res;
}

MRESULT UITP_OnCompanionAnimationBind(MHandle tp, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  UITP_TURNPAGE *t = T(tp);
  UITP_COMPANION &c = t->companion;
  // The previous companion goes back to its start before its handle is overwritten.
  if (c.on) QVUW_AnimOperate(c.widget, c.animId, (MDWord)kOpReset, MNull);
  if (!p1 || !p2) {
    c = UITP_COMPANION{};
    return UIWT_SetDragStyle(tp, 0);
  }
  c.time = 0;
  c.widget = (MHandle)p1;
  c.animId = (MDWord)p2;
  c.on = 1;
  MDWord length = 0;
  if (QVUW_AnimGetParam(c.widget, c.animId, QVUW_ANIM_LENGTH, &length, 4) != 0) return 0;
  c.length = length;
  // Companion time per unit of turn position: one twice as long as the turn gets 2 and moves twice
  // as fast.
  c.ratio = (MFloat)length / t->end;
  return UIWT_SetDragStyle(tp, UIWT_DRAG_X);
}

typedef MRESULT (*Handler)(MHandle, QVUI_MsgParam, QVUI_MsgParam);

// Every handler refuses a null control.
template <Handler h>
MRESULT Checked(MHandle tp, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  // The check comes before the handler, since the handlers read the control's fields without
  // testing it.
  return tp ? h(tp, p1, p2) : MERR_INVALID_PARAM;
}

constexpr UIEventMapEntry kTurnMap[] = {
    {UIMSG_ID_INIT, Checked<UITP_OnInit>},
    {kTouchDown, Checked<UITP_OnTouchDown>},
    {kDragBegin, Checked<UITP_OnDragBegin>},
    {kDrag, Checked<UITP_OnDrag>},
    {kTapRelease, Checked<UITP_OnTouchDownRelease>},
    {kLongPressRelease, Checked<UITP_OnTouchLongPressRelease>},
    {kDrop, Checked<UITP_OnDrop>},
    {kFlick, Checked<UITP_OnFlick>},
    {UITP_MSG_BIND_TEXTURE, Checked<UITP_OnBindTexture>},
    {UIMSG_ID_ANIM_STATE, Checked<UITP_OnAnimationState>},
    {UITP_MSG_TURN_ON, Checked<UITP_OnTurnOn>},
    {UITP_MSG_TURN_OFF, Checked<UITP_OnTurnOff>},
    {UITP_MSG_HIDE, Checked<UITP_OnHide>},
    {UITP_MSG_SET_RECT, Checked<UITP_OnSetRect>},
    {UITP_MSG_SET_TRIGGER_MODE, Checked<UITP_OnSetTriggerMode>},
    {UITP_MSG_FLIP_START, Checked<UITP_OnFlipStart>},
    {UITP_MSG_FLIP_RELEASE, Checked<UITP_OnFlipRelease>},
    {UITP_MSG_FLIP_MOVE, Checked<UITP_OnFlipMove>},
    {UITP_MSG_GET_FLIP_MATRIX, Checked<UITP_OnGetFlipMatrix>},
    {UITP_MSG_OFFSET_FLIP_MATRIX, Checked<UITP_OnOffsetFlipMatrix>},
    {UITP_MSG_GET_FLIP_RECT, Checked<UITP_OnGetFlipRect>},
    {UITP_MSG_FLIP_CANCEL, Checked<UITP_OnFlipCancel>},
    {UITP_MSG_COMPANION, Checked<UITP_OnCompanionAnimationBind>},
    {0, MNull},
};
// The closing null entry is not counted, so neither the lookup nor the dispatch below reaches it.
constexpr MInt32 kTurnMapCount = (MInt32)(sizeof(kTurnMap) / sizeof(kTurnMap[0])) - 1;
static_assert(kTurnMapCount == 23, "the turn page's map has 23 entries");

}  // namespace

MRESULT UITP_CreateComponent(MHandle hQvcm, MVoid **object) {
  // The control is created as a panel with these fields added; the three functions set below
  // replace the panel's own and the rest of its table stays.
  const MRESULT res = UICTRL_Create<UIPanelBlock, UITP_TURNPAGE>(hQvcm, 1, object);
  if (res != 0) return res;
  UIWidgetInterface &vt = UIWT_Block(*object)->vt;
  vt.Init = s_UITP_Init;
  vt.Destroy = s_UITP_Destroy;
  vt.OnEvent = UI_TurnpageOnEvent;
  return 0;
}

UITP_TURNPAGE *UITP_Fields(MHandle tp) {
  return T(tp);
}

const UIEventMapEntry *UI_TurnpageGetEventEntry(MInt32 index) {
  // Index 23, the closing entry, is refused like any other index out of range.
  return index >= 0 && index < kTurnMapCount ? &kTurnMap[index] : MNull;
}

MInt32 UI_TurnpageGetEventEntryCount(void) {
  return kTurnMapCount;
}

MRESULT UI_TurnpageOnEvent(MHandle tp, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  // The panel's handler is passed along with the map, so the panel's message handling stays
  // available to this control.
  return UIWT_MapOnEvent(kTurnMap, kTurnMapCount, UI_PanelOnEvent, tp, msgId, p1, p2);
}

MRESULT UITP_DispatchMessage(MHandle tp, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  return UICTRL_Notify(tp, msgId, p1, p2);
}
