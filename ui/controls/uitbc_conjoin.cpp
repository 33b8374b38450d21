// Trackball conjoin.
//
// Every walk over the items (the fan-outs and the frame step) counts itself in lWalks. A bind
// destroyed while a walk runs (from a receiver's message handler) is only marked and skipped; a
// conjoin destroyed then is only marked, and the walks stop. The outermost walk, as it returns,
// unlinks the marked items or frees the conjoin.
//
// The conjoin stands in the application's list of active conjoins exactly while one of its
// trackballs moves: a drag begin, a flick, a drop and the offsets add it when a trackball is not
// static afterwards, and each frame step sets it from the trackballs' state, so content moved
// without a drag keeps the main loop awake too.
#include "ui/controls/uitbc_conjoin.h"

#include <string.h>

#include "platform/ui_alloc.h"
#include "qvui/qverror.h"
#include "ui/core/ui_message.h"
#include "ui/core/uiapp.h"
#include "ui/core/uiwidget.h"

namespace {

UITBC_BINDITEM *I(MHandle item) {
  return (UITBC_BINDITEM *)item;
}

MVoid DestroyItem(DMLIList *list, MVoid *value) {
  UITBC_BINDITEM *item = (UITBC_BINDITEM *)value;
  if (!item) return;
  MHandle app = DMLI_GetApp(list);
  UITB_Destroy(item->pTrack);
  UITBR_Destroy(item->pReceiver);
  UTIL_MMemFree(app, item);
}

MVoid FreeConjoin(UITBC_CONJOIN *c) {
  DMLI_Destroy(c->items);
  UTIL_MMemFree(c->hApp, c->pNotices);
  UTIL_MMemFree(c->hApp, c);
}

// Unlinks the items marked during the walks.
MVoid Purge(UITBC_CONJOIN *c) {
  DMLINode *n = DMLI_Begin(c->items);
  while (n && c->lRemovals > 0) {
    DMLINode *next = DMLI_Next(c->items, n);
    UITBC_BINDITEM *item = (UITBC_BINDITEM *)DMLI_Value(c->items, n);
    if (item && item->lRemoved) {
      DMLI_Erase(c->items, n);
      c->lRemovals--;
    }
    n = next;
  }
  c->lRemovals = 0;
}

// Counts a walk for its lifetime.
class Walk {
 public:
  explicit Walk(UITBC_CONJOIN *c) : c_(c) { c_->lWalks++; }
  ~Walk() {
    if (--c_->lWalks != 0) return;
    if (c_->lDestroyed)
      FreeConjoin(c_);
    else if (c_->lRemovals)
      Purge(c_);
  }
  Walk(const Walk &) = delete;
  Walk &operator=(const Walk &) = delete;

 private:
  UITBC_CONJOIN *c_;
};

// The next item still bound, from the node n on.
DMLINode *Live(UITBC_CONJOIN *c, DMLINode *n) {
  while (n) {
    UITBC_BINDITEM *item = (UITBC_BINDITEM *)DMLI_Value(c->items, n);
    if (item && !item->lRemoved) return n;
    n = DMLI_Next(c->items, n);
  }
  return MNull;
}

#define UITBC_FOR_EACH(c, n, item)                                           \
  for (DMLINode *n = Live(c, DMLI_Begin((c)->items)); n && !(c)->lDestroyed; \
       n = Live(c, DMLI_Next((c)->items, n)))                                \
    if (UITBC_BINDITEM *item = (UITBC_BINDITEM *)DMLI_Value((c)->items, n))

// True while the walk may go on with this item.
bool Alive(const UITBC_CONJOIN *c, const UITBC_BINDITEM *item) {
  return !c->lDestroyed && !item->lRemoved;
}

bool AnyMoving(UITBC_CONJOIN *c) {
  UITBC_FOR_EACH(c, n, item) {
    if (item->pTrack && !UITB_IsStatic(item->pTrack)) return true;
  }
  return false;
}

// Lists the conjoin in the application while a trackball moves; with update set also takes it
// off when none does.
MVoid Activate(UITBC_CONJOIN *c, bool update) {
  if (c->lDestroyed) return;
  const bool moving = AnyMoving(c);
  if (moving || update) UIAPP_ActiveTBC(c->hApp, c, moving ? 1 : 0);
}

// The value of the item's axis; false for another axis.
bool AxisValue(const UITBC_BINDITEM *item, MInt32 x, MInt32 y, MInt32 *v) {
  if (item->lAxis == UITBC_AXIS_X) {
    *v = x;
    return true;
  }
  if (item->lAxis == UITBC_AXIS_Y) {
    *v = y;
    return true;
  }
  return false;
}

MVoid PostNotice(UITBC_CONJOIN *c, UITBC_BINDITEM *item, MLong index, MLong span) {
  item->notice.lStepIndex = index;
  item->notice.lReceiverID = UITBR_GetID(item->pReceiver);
  item->notice.lStepSpan = span;
  // The message carries a copy that lives with the conjoin, so it stays valid until delivered
  // even when the item goes first; the owner's queued messages go when the owner goes.
  UITBC_NOTICE *copy = &c->pNotices[c->lNextNotice];
  c->lNextNotice = (c->lNextNotice + 1) % UITBC_NOTICE_RING;
  *copy = item->notice;
  UIWT_PostMessage(c->hOwner, UIMSG_ID_CLIP_STEP, 0, (QVUI_MsgParam)copy);
}

}  // namespace

MRESULT UITBC_Create(MHandle *owner, UITBC_CONJOIN **conjoin) {
  if (!owner || !conjoin) return MERR_INVALID_PARAM;
  MHandle app = UIWT_GetApp(*owner);
  UITBC_CONJOIN *c = (UITBC_CONJOIN *)UTIL_MMemAlloc(app, sizeof(UITBC_CONJOIN));
  if (!c) return MERR_NO_MEMORY;
  memset(c, 0, sizeof(*c));
  c->hApp = app;
  c->hOwner = *owner;
  c->items = DMLI_Create(app);
  if (!c->items) {
    UTIL_MMemFree(app, c);
    return MERR_NO_MEMORY;
  }
  DMLI_RegCBDestroyFnc(c->items, DestroyItem);
  *conjoin = c;
  return 0;
}

MVoid UITBC_Destroy(UITBC_CONJOIN *c) {
  if (!c || c->lDestroyed) return;
  UIAPP_ActiveTBC(c->hApp, c, 0);
  if (c->lWalks) {
    c->lDestroyed = 1;
    return;
  }
  FreeConjoin(c);
}

MHandle UITBC_CreateBind(UITBC_CONJOIN *c, UITBC_BINDPARAM *p) {
  if (!c || !p || c->lDestroyed) return MNull;
  if (UITBC_GetBindHandle(c, p->receiverType, p->receiverId)) return MNull;
  p->memContext = c->hApp;
  if (!c->pNotices) {
    c->pNotices = (UITBC_NOTICE *)UTIL_MMemAlloc(c->hApp, sizeof(UITBC_NOTICE) * UITBC_NOTICE_RING);
    if (!c->pNotices) return MNull;
    memset(c->pNotices, 0, sizeof(UITBC_NOTICE) * UITBC_NOTICE_RING);
  }
  const UITB_PARAM tp = {
      c->hApp,     p->startPos, p->outerMin, p->outerMax,     p->innerMin,
      p->innerMax, p->maxSpeed, p->minSpeed, p->deceleration, {p->reserved[0], p->reserved[1]},
      p->clipStep, p->clipFlag};
  UITB_TRACKBALL *track = MNull;
  if (UITB_Create(&tp, &track) != 0) return MNull;
  const UITBR_PARAM rp = {c->hOwner, p->receiverType, p->receiverId, p->receiverTarget};
  UITBR_RECEIVER *receiver = MNull;
  if (UITBR_Create(&rp, &receiver) != 0) {
    UITB_Destroy(track);
    return MNull;
  }
  UITBC_BINDITEM *item = (UITBC_BINDITEM *)UTIL_MMemAlloc(c->hApp, sizeof(UITBC_BINDITEM));
  if (item) {
    memset(item, 0, sizeof(*item));
    item->pTrack = track;
    item->pReceiver = receiver;
    item->lAxis = p->axis;
    item->lState = UITBC_STATE_ACTIVE;
    if (DMLI_PushBack(c->items, item)) {
      item->pNode = DMLI_End(c->items);
      return item;
    }
    UTIL_MMemFree(c->hApp, item);
  }
  // The target stays with the caller, who made it.
  UITBR_Release(receiver);
  UITB_Destroy(track);
  return MNull;
}

MRESULT UITBC_DestroyBind(UITBC_CONJOIN *c, MHandle h) {
  if (!c || !h) return MERR_INVALID_PARAM;
  UITBC_BINDITEM *item = I(h);
  DMLINode *found = MNull;
  for (DMLINode *n = DMLI_Begin(c->items); n; n = DMLI_Next(c->items, n))
    if (DMLI_Value(c->items, n) == item) found = n;
  if (!found || item->lRemoved) return MERR_BAD_STATE;
  if (c->lWalks) {
    item->lRemoved = 1;
    c->lRemovals++;
  } else {
    DMLI_Erase(c->items, found);
  }
  Activate(c, true);
  return 0;
}

MHandle UITBC_GetBindHandle(UITBC_CONJOIN *c, MInt32 type, intptr_t id) {
  if (!c) return MNull;
  UITBC_FOR_EACH(c, n, item) {
    if (UITBR_GetType(item->pReceiver) == type && UITBR_GetID(item->pReceiver) == id) return item;
  }
  return MNull;
}

UITB_TRACKBALL *UITBC_GetTrack(MHandle item) {
  return item ? I(item)->pTrack : MNull;
}

MInt32 UITBC_GetCount(UITBC_CONJOIN *c) {
  if (!c) return 0;
  MInt32 count = 0;
  UITBC_FOR_EACH(c, n, item) {
    (void)item;
    count++;
  }
  return count;
}

MRESULT UITBC_Block(UITBC_CONJOIN *c, MHandle h, MInt32 flag) {
  if (!c || !h) return MERR_INVALID_PARAM;
  if (flag) {
    UITB_Stop(I(h)->pTrack);
    I(h)->lState = UITBC_STATE_BLOCKED;
  } else {
    I(h)->lState = UITBC_STATE_ACTIVE;
  }
  return 0;
}

MRESULT UITBC_SetLimit(UITBC_CONJOIN *c, MHandle h, MInt32 outerMin, MInt32 outerMax,
                       MInt32 innerMin, MInt32 innerMax) {
  if (!c || !h) return MERR_INVALID_PARAM;
  return UITB_SetLimit(I(h)->pTrack, outerMin, outerMax, innerMin, innerMax);
}

MInt32 UITBC_GetPos(UITBC_CONJOIN *c, MHandle h) {
  if (!c) return 0;
  return UITB_GetPos(h ? I(h)->pTrack : MNull);
}

MInt32 UITBC_GetState(UITBC_CONJOIN *c, MHandle h) {
  if (!c) return 0;
  return UITB_GetState(h ? I(h)->pTrack : MNull);
}

MBool UITBC_IsStatic(UITBC_CONJOIN *c, MHandle h) {
  if (!c) return 1;
  return UITB_IsStatic(h ? I(h)->pTrack : MNull);
}

MInt32 UITBC_GetSpeed(UITBC_CONJOIN *c, MHandle h) {
  if (!c || !h) return 0;
  return UITB_GetSpeed(I(h)->pTrack);
}

MRESULT UITBC_Offset(UITBC_CONJOIN *c, MHandle h, MInt32 xDistance, MInt32 yDistance,
                     MInt32 duration) {
  if (!c || !h) return MERR_INVALID_PARAM;
  MInt32 d = 0;
  if (!AxisValue(I(h), xDistance, yDistance, &d)) return MERR_UNSUPPORTED;
  const MRESULT res = UITB_Offset(I(h)->pTrack, d, duration);
  Activate(c, false);
  return res;
}

MRESULT UITBC_UniformOffset(UITBC_CONJOIN *c, MHandle h, MInt32 xDistance, MInt32 xSpeed,
                            MInt32 yDistance, MInt32 ySpeed) {
  if (!c || !h) return MERR_INVALID_PARAM;
  MInt32 d = 0, v = 0;
  if (!AxisValue(I(h), xDistance, yDistance, &d)) return MERR_UNSUPPORTED;
  AxisValue(I(h), xSpeed, ySpeed, &v);
  const MRESULT res = UITB_UniformOffset(I(h)->pTrack, d, v);
  Activate(c, false);
  return res;
}

MRESULT UITBC_Uniform(UITBC_CONJOIN *c, MHandle h, MInt32 xSpeed, MInt32 ySpeed) {
  if (!c || !h) return MERR_INVALID_PARAM;
  MInt32 v = 0;
  if (!AxisValue(I(h), xSpeed, ySpeed, &v)) return MERR_UNSUPPORTED;
  const MRESULT res = UITB_Uniform(I(h)->pTrack, v);
  Activate(c, false);
  return res;
}

MRESULT UITBC_DragBegin(UITBC_CONJOIN *c, MInt32 xOffset, MInt32 yOffset) {
  if (!c || c->lDestroyed) return MERR_INVALID_PARAM;
  Walk walk(c);
  MRESULT res = 0;
  // Blocked items are skipped as in every fan-out, so the items after one still begin.
  UITBC_FOR_EACH(c, n, item) {
    if (item->lState == UITBC_STATE_BLOCKED) continue;
    if (!item->pTrack) {
      res = MERR_BAD_STATE;
      break;
    }
    res = UITB_DragBegin(item->pTrack);
    if (res != 0) break;
    UITBR_SendBeginMsg(item->pReceiver, xOffset, yOffset);
  }
  Activate(c, false);
  return res;
}

MRESULT UITBC_Drag(UITBC_CONJOIN *c, MInt32 x, MInt32 y) {
  if (!c || c->lDestroyed) return MERR_INVALID_PARAM;
  Walk walk(c);
  UITBC_FOR_EACH(c, n, item) {
    if (item->lState == UITBC_STATE_BLOCKED) continue;
    if (!item->pTrack) return MERR_BAD_STATE;
    MInt32 v = 0;
    if (!AxisValue(item, x, y, &v)) return MERR_UNSUPPORTED;
    const MRESULT res = UITB_Drag(item->pTrack, v);
    if (res != 0) return res;
  }
  return 0;
}

MRESULT UITBC_DragEnd(UITBC_CONJOIN *c) {
  if (!c || c->lDestroyed) return MERR_INVALID_PARAM;
  Walk walk(c);
  UITBC_FOR_EACH(c, n, item) {
    if (item->lState != UITBC_STATE_BLOCKED) UITB_DragEnd(item->pTrack);
  }
  return 0;
}

MRESULT UITBC_Flick(UITBC_CONJOIN *c, MInt32 xSpeed, MInt32 ySpeed) {
  if (!c || c->lDestroyed) return MERR_INVALID_PARAM;
  Walk walk(c);
  MRESULT res = 0;
  UITBC_FOR_EACH(c, n, item) {
    if (item->lState == UITBC_STATE_BLOCKED) continue;
    if (!item->pTrack) {
      res = MERR_BAD_STATE;
      break;
    }
    MInt32 v = 0;
    if (!AxisValue(item, xSpeed, ySpeed, &v)) {
      UITBR_SendBeginMsg(item->pReceiver, 0, 0);
      res = MERR_UNSUPPORTED;
      break;
    }
    res = UITB_Flick(item->pTrack, v);
    if (Alive(c, item)) UITBR_SendBeginMsg(item->pReceiver, 0, 0);
    if (res != 0) break;
  }
  Activate(c, false);
  return res;
}

MRESULT UITBC_TouchDrop(UITBC_CONJOIN *c, MInt32 xSpeed, MInt32 ySpeed) {
  if (!c || c->lDestroyed) return MERR_INVALID_PARAM;
  Walk walk(c);
  MRESULT res = 0;
  UITBC_FOR_EACH(c, n, item) {
    if (item->lState == UITBC_STATE_BLOCKED) continue;
    if (!item->pTrack) {
      res = MERR_BAD_STATE;
      break;
    }
    MInt32 v = 0;
    if (!AxisValue(item, xSpeed, ySpeed, &v)) {
      res = MERR_UNSUPPORTED;
      break;
    }
    res = UITB_TouchDrop(item->pTrack, v);
    if (res != 0) break;
  }
  Activate(c, false);
  return res;
}

MRESULT UITBC_DoStep(UITBC_CONJOIN *c) {
  if (!c || c->lDestroyed) return MERR_INVALID_PARAM;
  Walk walk(c);
  UITBC_FOR_EACH(c, n, item) {
    UITB_TRACKBALL *t = item->pTrack;
    if (!t) continue;
    const MBool wasStatic = UITB_IsStatic(t);
    const MLong old = UITB_GetPos(t);
    UITB_DoStep(t);
    const MLong pos = UITB_GetPos(t);
    if (!wasStatic && UITB_IsStatic(t)) {
      UITBR_SendStopMsg(item->pReceiver);
      if (!Alive(c, item)) continue;
    }
    MLong index = 0, span = 0;
    if (UITB_SpanClipIdx(t, old, pos, &index, &span)) PostNotice(c, item, index, span);
    UITBR_SetValue(item->pReceiver, pos);
    if (!Alive(c, item)) continue;
    UITBR_DoStep(item->pReceiver);
    if (!Alive(c, item)) continue;
    UITBR_PostDoStep(item->pReceiver);
  }
  Activate(c, true);
  return 0;
}
