// The widget base class: creation, the slots, Init and Destroy, the message map and the message
// procedure, sending with bubbling, posting, blocked messages and the accessors.
#include "ui/core/uiwidget.h"

#include <stddef.h>
#include <string.h>

#include "engine/qvae_gone.h"
#include "platform/ui_alloc.h"
#include "qvui/qvcm.h"
#include "qvui/qverror.h"
#include "ui/core/ui_calls.h"
#include "ui/core/uiapp.h"
#include "ui/core/uidispframe.h"
#include "ui/core/uimessagemgr.h"
#include "ui/core/uipanelmgr.h"
#include "ui/core/uipaint.h"
#include "ui/core/dmcomanimmgr.h"
#include "ui/core/uianimagent.h"
#include "ui/core/uianimbind.h"
#include "ui/core/uielement.h"
#include "ui/core/uielement_peers.h"

#if UINTPTR_MAX == 0xFFFFFFFFu
// These sizes count four-byte words and hold only where pointers are 32 bits wide, hence the
// surrounding condition. The font info size below is checked on every target.
static_assert(sizeof(UIEventRule) == 40, "an event rule is ten words");
static_assert(sizeof(QVUW_TouchBindParam) == 60, "the touch-bind record is fifteen words");
static_assert(sizeof(QVUW_TouchBindLiteParam) == 28, "the lite touch-bind record is seven words");
static_assert(sizeof(UIWT_ComAnim) == 24, "a compound-animation record is six words");
static_assert(sizeof(UIWT_ComAnimStep) == 12, "a compound-animation step is three words");
static_assert(sizeof(UIWT_ElementRef) == 8, "an element reference is two words");
static_assert(sizeof(UIWidgetInterface) == 80, "the widget table is 20 slots");
#endif
static_assert(sizeof(QVUI_FontInfo) == 60, "the font info is 60 bytes");
// The widget's compound records are handed to the compound-animation manager as they are.
static_assert(sizeof(UIWT_ComAnimStep) == sizeof(DMCAM_ComAnimStep) &&
                  offsetof(UIWT_ComAnimStep, lOffset) == offsetof(DMCAM_ComAnimStep, lOffset),
              "a step of the widget is a step of the compound-animation manager");

namespace {

inline UIWidgetBlock *B(MHandle w) {
  return UIWT_Block(w);
}

// Mgr and PanelMgr accept a null block and answer null, which lets VUIWT_MsgProc look up the
// manager before it has checked its widget.
UIMessageManager *Mgr(const UIWidgetBlock *b) {
  return b ? (UIMessageManager *)UIAPP_GetMsgMgr(b->hApp) : MNull;
}

UIPanelManager *PanelMgr(const UIWidgetBlock *b) {
  return b ? (UIPanelManager *)UIAPP_GetPanelMgr(b->hApp) : MNull;
}

// ---- List callbacks.

MVoid s_UIWT_FreeRecord(DMLIList *list, MVoid *value) {
  UTIL_MMemFree(DMLI_GetApp(list), value);
}

MVoid s_UIWT_DestroySub(DMLIList *list, MVoid *value) {
  (void)list;
  // Goes through the child's own table, so a class that replaced Destroy gets its version run.
  if (value) B(value)->vt.Destroy(value);
}

MVoid s_UIWT_DestroyComAnim(DMLIList *list, MVoid *value) {
  UIWT_ComAnim *c = (UIWT_ComAnim *)value;
  if (!c) return;
  // The steps are a separate allocation that just this record points to, so they go first.
  UTIL_MMemFree(DMLI_GetApp(list), c->pSteps);
  UTIL_MMemFree(DMLI_GetApp(list), c);
}

// ---- Slots.

MRESULT s_UIWT_GetTypeID(MHandle w, MDWord *type) {
  if (!w || !type) return MERR_INVALID_PARAM;
  *type = B(w)->dwClassType;
  return 0;
}

MRESULT s_UIWT_PrepareEvent(MHandle w, MDWord msgId, const UIEventRule *rule, MHandle painter) {
  (void)msgId;
  (void)painter;
  if (!w || !B(w)->hAgent) return MERR_INVALID_PARAM;
  // An event without a rule has nothing to animate and still succeeds. The result of starting the
  // animation is not passed on.
  if (!rule) return 0;
  UIAA_DoAnimation(B(w)->hAgent, rule->dwAnimID, rule->dwOperation, MNull);
  return 0;
}

MRESULT s_UIWT_CommitEvent(MHandle w) {
  return w ? 0 : MERR_INVALID_PARAM;
}

// Shared by the image and mask slots. A widget whose lFrameFlag is not 0 has no frames of its own
// and gets MERR_UNSUPPORTED even when the index or the output pointer is bad, because that test
// comes first.
MRESULT LockOwn(MHandle w, const MInt32 *index, MHandle *out, bool masks) {
  if (!w) return MERR_INVALID_PARAM;
  UIWidgetBlock *b = B(w);
  if (b->lFrameFlag) return MERR_UNSUPPORTED;
  if (!out || !index || *index < 0 || *index >= UIWT_OWN_FRAMES) return MERR_INVALID_PARAM;
  *out = masks ? b->masks[*index] : b->images[*index];
  return 0;
}

MRESULT s_UIWT_LockImage(MHandle w, const MInt32 *index, MHandle *out) {
  return LockOwn(w, index, out, false);
}

MRESULT s_UIWT_LockMask(MHandle w, const MInt32 *index, MHandle *out) {
  return LockOwn(w, index, out, true);
}

// Serves both the UnlockImage and the UnlockMask slot. Locking merely hands out a stored handle,
// so there is nothing to release.
MRESULT s_UIWT_UnlockImage(MHandle w) {
  if (!w) return MERR_INVALID_PARAM;
  return B(w)->lFrameFlag ? MERR_UNSUPPORTED : 0;
}

MInt32 s_UIWT_IsFocusable(MHandle w) {
  (void)w;
  return 1;
}

MRESULT s_UIWT_SetFontInfo(MHandle w, const QVUI_FontInfo *font) {
  if (!w) return MERR_INVALID_PARAM;
  return UIWT_MergeFont(&B(w)->font, font);
}

MRESULT s_UIWT_GetFontInfo(MHandle w, QVUI_FontInfo *font) {
  if (!w || !font) return MERR_INVALID_PARAM;
  *font = B(w)->font;
  return 0;
}

MRESULT s_UIWT_EraseBackground(MHandle w) {
  (void)w;
  return UIWT_ERASE_BACKGROUND_RESULT;
}

// A null procedure is refused, so this slot can replace the callback but not remove it.
// VUIWT_MsgProc calls it only while hUserData is set as well.
MRESULT s_UIWT_SetUserMsgProc(MHandle w, QVUI_FnMsgProc proc) {
  if (!w || !proc) return MERR_INVALID_PARAM;
  B(w)->fnUserMsgProc = proc;
  return 0;
}

// ---- The widget's message map.

constexpr UIEventMapEntry kWidgetMap[] = {
    {UIMSG_ID_SET_FOCUS, UIWT_OnSetFocus},
    {UIMSG_ID_KILL_FOCUS, UIWT_OnKillFocus},
    {UIMSG_ID_INIT, UIWT_OnInit},
    {UIMSG_ID_PRE_DESTROY, UIWT_OnPreDestroy},
    {UIMSG_ID_DESTROY, UIWT_OnDestroy},
    {UIMSG_ID_END_COMMIT, UIWT_OnEndCommit},
    {UIMSG_ID_ERASE_BACKGROUND, UIWT_OnEraseBackground},
    {UIMSG_ID_GESTURE_TOUCH_DOWN, UIWT_OnTouchDown},
    {UIMSG_ID_GESTURE_RELEASE, UIWT_OnTouchDownRelease},
    {UIMSG_ID_GESTURE_LONG_PRESS, UIWT_OnLongPressTouchDown},
    {UIMSG_ID_GESTURE_LONG_PRESS_RELEASE, UIWT_OnTouchDownRelease},
    {UIMSG_ID_KEY_DOWN, UIWT_OnKeyDown},
    {UIMSG_ID_KEY_UP, UIWT_OnKeyUp},
    {UIMSG_ID_PANEL_ACTIVE, UIWT_OnPanelActive},
    {UIMSG_ID_RESTORE_UI, UIWT_OnRestoreUI},
    {UIMSG_ID_EVENT_HANDLED, UIWT_OnEventHandled},
    {UIMSG_ID_ANIM_STATE, UIWT_OnAnimationState},
    {UIMSG_ID_SET_ELEM_OFFSET, UIWT_OnSetElemOffset},
    {UIMSG_ID_GESTURE_DRAG_BEGIN, UIWT_OnTouchDragBegin},
    {UIMSG_ID_GESTURE_DRAG, UIWT_OnTouchDrag},
    {UIMSG_ID_GESTURE_DROP, UIWT_OnTouchDrop},
    {UIMSG_ID_GESTURE_FLICK, UIWT_OnTouchFlick},
    {UIMSG_ID_GESTURE_CANCEL, UIWT_OnTouchCancel},
    {UIMSG_ID_TRACK_GOTO_INDEX, UIWT_OnTrackAnimGotoIndex},
    {UIMSG_ID_TRACK_IS_STATIC, UIWT_OnTrackAnimIsStatic},
    {UIMSG_ID_TRACK_SLOW_STOP, UIWT_OnTrackAnimSlowStop},
    {UIMSG_ID_TRACK_STOP, UIWT_OnTrackAnimStop},
    {UIMSG_ID_TRACK_AUTO, UIWT_OnTrackAnimAuto},
    {UIMSG_ID_TRACK_SET_LIMIT, UIWT_OnTrackAnimSetLimit},
    {UIMSG_ID_TRACK_GET_POS, UIWT_OnTrackAnimGetPos},
    {UIMSG_ID_TRACK_SET_POS, UIWT_OnTrackAnimSetPos},
    {UIMSG_ID_TRACK_MOVE, UIWT_OnTrackAnimMove},
    {UIMSG_ID_TRACK_SET_MODE, UIWT_OnTrackAnimSetMode},
    {UIMSG_ID_FETCH_ELEM_RECT, UIWT_OnElementFetchRect},
    {UIMSG_ID_SET_DRAW_ORDER, UIWT_OnSetDrawOrder},
    {UIMSG_ID_MOVE_TOP, UIWT_OnMoveTop},
    {UIMSG_ID_SET_FONT, UIWT_OnSetFont},
    {UIMSG_ID_GET_ANIM_MATRIX, UIWT_OnGetAnimMatrix},
    {UIMSG_ID_EVENT, UIWT_OnCommitEvent},
    {UIMSG_ID_TOUCH_TAP, UIWT_OnTouchTap},
    {UIMSG_ID_TRACK_SET_LOCUS, UIWT_OnTrackAnimSetLocus},
    {0, MNull},
};
// The count includes the closing entry; SortedMap subtracts one to leave it out.
constexpr MInt32 kWidgetMapCount = (MInt32)(sizeof(kWidgetMap) / sizeof(kWidgetMap[0]));
static_assert(kWidgetMapCount == 42, "the widget map has 42 entries with the closing one");

// The handler of the message in a map, or null; the closing entry ends the search, so ID 0 never
// matches.
UIWT_EventHandler Find(const UIEventMapEntry *map, MInt32 count, MDWord msgId) {
  for (MInt32 i = 0; i < count && map[i].dwMsgID != 0; i++)
    if (map[i].dwMsgID == msgId) return map[i].fnHandler;
  return MNull;
}

// The widget's map sorted by message ID (at compile time), for a binary search on every delivery.
struct SortedMap {
  UIEventMapEntry e[kWidgetMapCount - 1] = {};
  constexpr SortedMap() {
    for (MInt32 i = 0; i < kWidgetMapCount - 1; i++) e[i] = kWidgetMap[i];
    // Insertion sort. The strict comparison keeps entries with equal IDs in table order, so the
    // first of them wins, as in the linear search.
    for (MInt32 i = 1; i < kWidgetMapCount - 1; i++)
      for (MInt32 j = i; j > 0 && e[j - 1].dwMsgID > e[j].dwMsgID; j--) {
        const UIEventMapEntry t = e[j];
        e[j] = e[j - 1];
        e[j - 1] = t;
      }
  }
  // Narrows to the first entry whose ID is not below msgId. For an ID above all others lo ends one
  // past the last entry, so the bound is tested before e[lo] is read.
  constexpr UIWT_EventHandler Find(MDWord msgId) const {
    MInt32 lo = 0, hi = kWidgetMapCount - 1;
    while (lo < hi) {
      const MInt32 mid = (lo + hi) / 2;
      if (e[mid].dwMsgID < msgId)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo < kWidgetMapCount - 1 && e[lo].dwMsgID == msgId ? e[lo].fnHandler : MNull;
  }
};

constexpr SortedMap kSorted{};

// Copies the description's lists into the widget (Init steps 7 to 9).
MRESULT CopyRules(MHandle w, const UIWidgetInitParam *p) {
  UIWidgetBlock *b = B(w);
  b->ruleList = DMLI_Create(b->hApp);
  if (!b->ruleList) return MERR_NO_MEMORY;
  // The callback is registered before the first record goes in, so a failure halfway leaves a list
  // that can free what it already holds when VUIWT_Destroy runs.
  DMLI_RegCBDestroyFnc(b->ruleList, s_UIWT_FreeRecord);
  if (!p->pRules) return 0;
  if (!UIAPP_GetNotifyMgr(b->hApp)) return MERR_BAD_STATE;
  for (MDWord i = 0; i < p->dwRuleCount; i++) {
    UIEventRule *r = (UIEventRule *)UTIL_MMemAlloc(b->hApp, sizeof(UIEventRule));
    if (!r) return MERR_NO_MEMORY;
    *r = p->pRules[i];
    // Rules of other kinds are not kept in this list; the animation events among them are
    // registered with the agent in step 11 of VUIWT_Init.
    if (r->dwKind != UIWT_RULE_MESSAGE) {
      UTIL_MMemFree(b->hApp, r);
      continue;
    }
    if (!DMLI_PushBack(b->ruleList, r)) {
      // The record is not in the list yet, so nothing else would free it.
      UTIL_MMemFree(b->hApp, r);
      return MERR_NO_MEMORY;
    }
  }
  return 0;
}

// A list of copies of fixed-size records; the widget's handle goes into the first word of each
// copy when asked.
MRESULT CopyRecords(MHandle w, DMLIList **list, const MVoid *records, MDWord count, MDWord size,
                    bool stampWidget) {
  // A null records pointer is not checked here; VUIWT_Init calls this only with lists that are
  // present. The new list goes straight into the widget's field, so a partial copy still belongs
  // to the widget.
  MHandle app = B(w)->hApp;
  *list = DMLI_Create(app);
  if (!*list) return MERR_NO_MEMORY;
  DMLI_RegCBDestroyFnc(*list, s_UIWT_FreeRecord);
  for (MDWord i = 0; i < count; i++) {
    MByte *copy = (MByte *)UTIL_MMemAlloc(app, size);
    if (!copy) return MERR_NO_MEMORY;
    memcpy(copy, (const MByte *)records + (size_t)i * size, size);
    // The stamp overwrites the start of the copy, so a stamped record type must begin with its
    // widget handle and be at least that large.
    if (stampWidget) memcpy(copy, &w, sizeof(MHandle));
    if (!DMLI_PushBack(*list, copy)) {
      UTIL_MMemFree(app, copy);
      return MERR_NO_MEMORY;
    }
  }
  return 0;
}

// Init step 12.
MRESULT CopyComAnims(MHandle w, const UIWidgetInitParam *p) {
  // Copies each compound animation with its steps, puts the copy in the widget's list and then
  // offers it to the compound-animation manager. A description without any animations needs no
  // manager, but one that has them fails without it.
  UIWidgetBlock *b = B(w);
  b->comAnimList = DMLI_Create(b->hApp);
  if (!b->comAnimList) return MERR_NO_MEMORY;
  DMLI_RegCBDestroyFnc(b->comAnimList, s_UIWT_DestroyComAnim);
  if (!p->pComAnims) return 0;
  MHandle manager = UIAPP_GetComAnimMgr(b->hApp);
  if (!manager) return MERR_BAD_STATE;
  for (MDWord i = 0; i < p->dwComAnimCount; i++) {
    const UIWT_ComAnim &d = p->pComAnims[i];
    UIWT_ComAnim *c = (UIWT_ComAnim *)UTIL_MMemAlloc(b->hApp, sizeof(UIWT_ComAnim));
    if (!c) return MERR_NO_MEMORY;
    *c = d;
    c->hWidget = w;
    // The structure copy above also took over the caller's steps pointer. Clearing it keeps the
    // clean-up from freeing memory the widget does not own.
    c->pSteps = MNull;
    if (d.dwStepCount > 0 && d.pSteps) {
      const MDWord bytes = d.dwStepCount * (MDWord)sizeof(UIWT_ComAnimStep);
      // Catches a product that wrapped. With 12-byte steps and a 32-bit count, 357913942 steps
      // would come to 8 bytes; 8 / 12 is 0, not the count, so the record is refused.
      if (bytes / sizeof(UIWT_ComAnimStep) != d.dwStepCount) {
        UTIL_MMemFree(b->hApp, c);
        return MERR_NO_MEMORY;
      }
      c->pSteps = (UIWT_ComAnimStep *)UTIL_MMemAlloc(b->hApp, bytes);
      if (!c->pSteps) {
        UTIL_MMemFree(b->hApp, c);
        return MERR_NO_MEMORY;
      }
      for (MDWord k = 0; k < d.dwStepCount; k++) {
        c->pSteps[k] = d.pSteps[k];
        // Whatever widget the description named in a step is replaced by this one.
        c->pSteps[k].hWidget = w;
      }
    } else {
      // A count without steps is set to 0, so nobody walks a null array.
      c->dwStepCount = 0;
    }
    if (!DMLI_PushBack(b->comAnimList, c)) {
      UTIL_MMemFree(b->hApp, c->pSteps);
      UTIL_MMemFree(b->hApp, c);
      return MERR_NO_MEMORY;
    }
    const DMCAM_ComAnimParam cp = {
        w, c->dwID, c->lMode, c->lDuration, c->dwStepCount, (const DMCAM_ComAnimStep *)c->pSteps};
    // From here on the list owns c, so the failure return below must not free it.
    DMCAM_ComAnim *created = MNull;
    // A description the manager refuses is left out; running out of memory fails the widget.
    if (DMCAM_CreateComAnim((DMCompoundAnimMgr *)manager, &cp, &created) == MERR_NO_MEMORY)
      return MERR_NO_MEMORY;
  }
  return 0;
}

// Elements reach their owner widget through the element layer's call table: the widget layer
// fills its entries before main runs.
struct ElementPeers {
  ElementPeers() {
    // Runs during static initialization. The order between source files is not defined by the
    // language, so another file's static constructor cannot count on these entries being filled.
    UIElementPeerCalls &c = g_UIElementPeerCalls;
    c.UIWT_RepresentIsVisible = UIWT_RepresentIsVisible;
    c.UIWT_GetScreenViewPort = UIWT_GetScreenViewPort;
    c.UIWT_GetDefaultFrameType = UIWT_GetDefaultFrameType;
    c.UIWT_GetID = UIWT_GetID;
    c.UIWT_PostEvent = UIWT_PostEvent;
    c.UIWT_MoveElemDepthOrderUp = UIWT_MoveElemDepthOrderUp;
    c.UIWT_MoveElemDepthOrderDown = UIWT_MoveElemDepthOrderDown;
    c.UIWT_GetAnimAgent = UIWT_GetAnimAgent;
  }
};
const ElementPeers s_elementPeers;

}  // namespace

// Copies just the fields whose flag is set in from; a source with the size flag alone leaves the
// colour and the rest as they were. Flags of 0 are an error, not an empty change. The flags in the
// target are not updated.
MRESULT UIWT_MergeFont(QVUI_FontInfo *to, const QVUI_FontInfo *from) {
  if (!to || !from || from->dwFlags == 0) return MERR_INVALID_PARAM;
  const MDWord f = from->dwFlags;
  if (f & QVUI_FONT_SIZE) to->lSize = from->lSize;
  if (f & QVUI_FONT_WEIGHT) to->lWeight = from->lWeight;
  if (f & QVUI_FONT_ALIGNMENT) to->dwAlignment = from->dwAlignment;
  if (f & QVUI_FONT_COLOR) to->dwColor = from->dwColor;
  if (f & QVUI_FONT_ITALIC) to->lItalic = from->lItalic;
  if (f & QVUI_FONT_UNDERLINE) to->lUnderline = from->lUnderline;
  if (f & QVUI_FONT_FACE) {
    // Within the 32 bytes, terminated, whatever the source holds.
    const size_t len = strnlen(from->szFaceName, sizeof(to->szFaceName) - 1);
    memset(to->szFaceName, 0, sizeof(to->szFaceName));
    memcpy(to->szFaceName, from->szFaceName, len);
  }
  return 0;
}

// The flags stay 0, so the default font cannot itself serve as the source of UIWT_MergeFont. The
// pointer must not be null.
MVoid UIWT_DefaultFont(QVUI_FontInfo *font) {
  memset(font, 0, sizeof(*font));
  font->lSize = 18;
  font->lWeight = 400;
  font->dwColor = 0xFFFFFFu;
  // Six bytes are the five letters and the terminator.
  memcpy(font->szFaceName, "Arial", 6);
}

MRESULT UIWT_CreateDefault(MHandle hQvcm, MVoid **object) {
  if (!hQvcm || !object) return MERR_INVALID_PARAM;
  MHandle app = MNull;
  QVCM_GetGlobalData(hQvcm, QVCM_GLOBAL_APP, &app, QVCM_GLOBAL_PTR_SIZE);
  UIWidget *w = (UIWidget *)UTIL_MMemAlloc(app, sizeof(UIWidget));
  if (!w) return MERR_NO_MEMORY;
  // The zeroing is required: VUIWT_InitInterface fills only slots that are null, and VUIWT_Destroy
  // tells by null handles what was never made.
  memset(w, 0, sizeof(*w));
  // Set before VUIWT_InitInterface, which works on the block reached through the object's handle.
  w->pBlock = &w->block;
  w->hQvcm = hQvcm;
  VUIWT_InitInterface(hQvcm, w);
  *object = w;
  return 0;
}

// The object whose widget interface was last filled on this thread (during a creation). The
// class ID of a widget comes from a UI library, and the component manager creates any class by
// it: a class of another kind (the application, the display, the engine) would have its own table
// read as a widget's. A widget class fills its interface through VUIWT_InitInterface while it is
// created, so only an object filled so during its creation is taken.
static thread_local MHandle t_widgetInterfaceFilled = MNull;

// Creates an object of the class in the description, makes sure it is a widget, then runs its
// Init. *widget is null on a failure before that point. If Init itself fails, *widget already
// holds the partly built object, so the caller has a handle to destroy.
MRESULT UIWT_Create(MHandle hQvcm, const UIWidgetInitParam *param, MHandle *widget) {
  if (!hQvcm || !widget) return MERR_INVALID_PARAM;
  *widget = MNull;
  if (!param) return MERR_INVALID_PARAM;
  MVoid *obj = MNull;
  // Saved and put back around the creation. If the create function of X fills its interface and
  // then creates a child Y through here, the mark returns to X afterwards and X still passes its
  // own check.
  const MHandle outer = t_widgetInterfaceFilled;  // a create function may create widgets too
  t_widgetInterfaceFilled = MNull;
  const MRESULT res = QVCM_CreateComponent(hQvcm, param->dwClassID, &obj);
  const bool isWidget = obj && t_widgetInterfaceFilled == obj;
  // Restored before any of the returns below, so a failed creation cannot disturb an enclosing
  // one.
  t_widgetInterfaceFilled = outer;
  if (res != 0) return res;
  if (!obj) return MERR_INVALID_PARAM;
  if (!isWidget) {
    // Every component's table starts with Init and Destroy; the object goes through its own.
    const QVCMComponent *c = static_cast<const QVCMComponent *>(obj);
    MRESULT (*const *slots)(MHandle) = static_cast<MRESULT (*const *)(MHandle)>(c->pVTable);
    // Slot 1 is Destroy. The object is released here because the caller never receives its handle.
    if (slots && slots[1]) slots[1](obj);
    return MERR_INVALID_PARAM;
  }
  *widget = obj;
  return B(obj)->vt.Init(obj, param);
}

// Fills the slots still empty, so a derived class must put its own functions in first. The block
// has to be zeroed before that, or leftover bytes would pass for functions. Frame, image and mask
// handles stored before the call are cleared by it.
MRESULT VUIWT_InitInterface(MHandle hQvcm, MHandle object) {
  if (!hQvcm || !object) return MERR_INVALID_PARAM;
  UIWidgetBlock *b = B(object);
  UIWidgetInterface &vt = b->vt;
  if (!vt.Init) vt.Init = VUIWT_Init;
  if (!vt.Destroy) vt.Destroy = VUIWT_Destroy;
  if (!vt.GetTypeID) vt.GetTypeID = s_UIWT_GetTypeID;
  if (!vt.PrepareEvent) vt.PrepareEvent = s_UIWT_PrepareEvent;
  if (!vt.CommitEvent) vt.CommitEvent = s_UIWT_CommitEvent;
  if (!vt.LockImage) vt.LockImage = s_UIWT_LockImage;
  if (!vt.UnlockImage) vt.UnlockImage = s_UIWT_UnlockImage;
  if (!vt.LockMask) vt.LockMask = s_UIWT_LockMask;
  if (!vt.UnlockMask) vt.UnlockMask = s_UIWT_UnlockImage;
  if (!vt.MsgProc) vt.MsgProc = VUIWT_MsgProc;
  if (!vt.HitTest) vt.HitTest = s_UIWT_HitTest;
  if (!vt.IsFocusable) vt.IsFocusable = s_UIWT_IsFocusable;
  if (!vt.SetFontInfo) vt.SetFontInfo = s_UIWT_SetFontInfo;
  if (!vt.GetFontInfo) vt.GetFontInfo = s_UIWT_GetFontInfo;
  if (!vt.EraseBackground) vt.EraseBackground = s_UIWT_EraseBackground;
  if (!vt.OnEvent) vt.OnEvent = UI_WidgetOnEvent;
  if (!vt.SetVisible) vt.SetVisible = s_UIWT_SetVisible;
  if (!vt.SetEnable) vt.SetEnable = s_UIWT_SetEnable;
  if (!vt.SetUserMsgProc) vt.SetUserMsgProc = s_UIWT_SetUserMsgProc;
  // Leaves the mark that UIWT_Create compares with the object it got back.
  t_widgetInterfaceFilled = object;
  b->lFrameFlag = 0;
  b->lDefaultFrameType = 0;
  memset(b->frames, 0, sizeof(b->frames));
  memset(b->frameCompanions, 0, sizeof(b->frameCompanions));
  memset(b->frameElements, 0, sizeof(b->frameElements));
  memset(b->images, 0, sizeof(b->images));
  memset(b->masks, 0, sizeof(b->masks));
  return 0;
}

// Builds the widget from its description in a fixed order. An error returns at once without
// undoing earlier steps: what was made stays in the block, where VUIWT_Destroy finds it. The app
// and parent handles are stored before anything that can fail, as the later steps and the clean-up
// depend on them.
MRESULT VUIWT_Init(MHandle w, const UIWidgetInitParam *p) {
  if (!w || !p) return MERR_INVALID_PARAM;
  UIWidgetBlock *b = B(w);
  // 1. The description's words.
  b->rect = p->rect;
  b->dwClassType = p->dwClassType;
  b->lEnable = p->lEnable;
  b->lVisible = p->lVisible;
  b->lPanel = p->lPanel;
  b->dwID = p->dwID;
  b->lFrameFlag = p->lFrameFlag;
  b->lDefaultFrameType = p->lDefaultFrameType;
  b->hApp = p->hApp;
  b->hParent = p->hParent;
  b->hLoader = p->hLoader;
  b->dwBinID = p->dwBinID;
  b->dwSceneID = p->dwSceneID;
  b->dwDrawOrder = p->dwDrawOrder;
  b->lVersion = p->lVersion;
  b->dwDragStyle = 0;
  b->lItemIndex = -1;
  memcpy(b->szClassName, p->szClassName, sizeof(b->szClassName));
  // The copied name may fill the whole array, so the last byte is forced to end it.
  b->szClassName[sizeof(b->szClassName) - 1] = 0;
  memcpy(b->levelInfo, p->levelInfo, sizeof(b->levelInfo));
  MHandle app = b->hApp;
  // 2.
  b->blockedList = DMLI_Create(app);
  if (!b->blockedList) return MERR_NO_MEMORY;
  b->dwOwnObjIndex = p->pObjIDs && p->dwObjIDCount > 0 ? p->pObjIDs[0] : 0;
  // 3.
  UIAPP_GetUiRect(app, &b->crop);
  // 4.
  b->subList = DMLI_Create(app);
  if (!b->subList) return MERR_NO_MEMORY;
  // The sub list owns the child widgets: destroying it destroys them. The draw order list owns
  // just its own records.
  DMLI_RegCBDestroyFnc(b->subList, s_UIWT_DestroySub);
  b->drawOrderList = DMLI_Create(app);
  if (!b->drawOrderList) return MERR_NO_MEMORY;
  DMLI_RegCBDestroyFnc(b->drawOrderList, s_UIWT_FreeRecord);
  // 5.
  UIWT_DefaultFont(&b->font);
  // 6. The elements, through the loader.
  if (p->pElements || b->lFrameFlag == 0) {
    // A widget with its own frames gets this list even when the description has no elements.
    b->elemList = DMLI_Create(app);
    if (!b->elemList) return MERR_NO_MEMORY;
    DMLI_RegCBDestroyFnc(b->elemList, UIWT_DestroyElementCB);
    MHandle painter = (MHandle)UIAPP_GetPaintMgr(app);
    for (MDWord i = 0; p->pElements && i < p->dwElementCount; i++) {
      MHandle e =
          g_UIResourceCalls.QVUI_XulLDLoadElement
              ? g_UIResourceCalls.QVUI_XulLDLoadElement(b->hLoader, w, p->pElements[i].pRecord)
              : MNull;
      // Also reached when the loader entry is not installed, so a description with elements fails
      // without it.
      if (!e) return MERR_UNKNOWN;
      UIET_SetPainter(e, painter);
      const MRESULT res = UIWT_AddElement(w, e);
      // An element the widget did not accept is not in its list and must be destroyed here,
      // through its own table.
      if (res != 0) {
        ((UIElement *)e)->pVTable->Destroy(e);
        return res;
      }
      // If several elements claim to be the main one, the last stays.
      if (UIET_IsMainElement(e)) b->hMainElement = e;
    }
  }
  // 7. to 9.
  MRESULT res = CopyRules(w, p);
  if (res != 0) return res;
  if (p->pProps) {
    // Properties are copied unchanged, while the touch bindings below get this widget's handle in
    // their first word.
    res = CopyRecords(w, &b->propList, p->pProps, p->dwPropCount, UIWT_PROPERTY_SIZE, false);
    if (res != 0) return res;
  }
  if (p->pTouches) {
    res = CopyRecords(w, &b->liteBindList, p->pTouches, p->dwTouchCount,
                      sizeof(QVUW_TouchBindLiteParam), true);
    if (res != 0) return res;
  }
  // 10. The animation agent makes the engine objects and animations.
  const UIAA_CreateParam ap = {w, p->dwAnimCount, (const UIAnimInfo *)p->pAnims};
  res = UIAA_Create(&ap, &b->hAgent);
  if (res != 0) {
    // Makes sure VUIWT_Destroy does not pass on a handle left by a failed creation.
    b->hAgent = MNull;
    return res;
  }
  // 11. Animation events.
  if (UIAPP_GetNotifyMgr(app) && p->pRules) {
    for (MDWord i = 0; i < p->dwRuleCount; i++) {
      const UIEventRule &r = p->pRules[i];
      if (r.dwKind != UIWT_RULE_ANIM_EVENT) continue;
      // The first event the agent refuses ends the registration, but Init goes on and can still
      // succeed.
      if (UIAA_SetEvent(b->hAgent, r.dwAnimID, (MInt32)r.dwExtra, (MInt32)r.dwMsgID,
                        (MInt32)r.dwOperation) != 0)
        break;
    }
  }
  // 12.
  res = CopyComAnims(w, p);
  if (res != 0) return res;
  // 13.
  UIWT_SetTexture(w, b->lEnable ? UIWT_TEXTURE_ENABLED : UIWT_TEXTURE_DISABLED);
  // 14.
  if (!g_UIControlCalls.UITBC_Create) return 0;
  // UITBC_Create takes the address of a handle, so the widget is passed through a local copy. Its
  // result becomes the result of Init.
  MHandle owner = w;
  return g_UIControlCalls.UITBC_Create(&owner, (struct _tag_UITBC_CONJOIN **)&b->hConjoin);
}

// Takes the widget apart and frees it; w is invalid afterwards. It also has to work after an Init
// that stopped early, hence the tests for a missing app, agent and animation list. Handles are set
// to null as their objects go, so code called back later in the process finds null instead of a
// stale pointer.
MRESULT VUIWT_Destroy(MHandle w) {
  if (!w) return MERR_INVALID_PARAM;
  QVAE_ReportGone(w);
  UIWidgetBlock *b = B(w);
  MHandle app = b->hApp;
  // Touch bindings of other widgets that drive this one's animations go first, while its agent
  // still stands.
  if (app) UIPMGR_DropTouchLinks(PanelMgr(b), w);
  DMLI_Destroy(b->blockedList);
  b->blockedList = MNull;
  if (b->hConjoin && g_UIControlCalls.UITBC_Destroy)
    g_UIControlCalls.UITBC_Destroy((struct _tag_UITBC_CONJOIN *)b->hConjoin);
  b->hConjoin = MNull;
  DMLI_Destroy(b->elemList);
  b->elemList = MNull;
  b->hMainElement = MNull;
  // Destroys the child widgets, each running through its own Destroy, while this widget's block
  // and agent still exist.
  DMLI_Destroy(b->subList);
  b->subList = MNull;
  DMLI_Destroy(b->drawOrderList);
  b->drawOrderList = MNull;
  DMLI_Destroy(b->ruleList);
  b->ruleList = MNull;
  DMLI_Destroy(b->propList);
  b->propList = MNull;
  DMLI_Destroy(b->liteBindList);
  b->liteBindList = MNull;
  // Frames belong to the widget only when lFrameFlag is 0. Each is unlocked before it is
  // destroyed.
  if (b->lFrameFlag == 0) {
    for (MInt32 i = 0; i < UIWT_OWN_FRAMES; i++) {
      MHandle f = b->frames[i];
      if (!f) continue;
      const DisplayFrameInterface *fv = &((const DisplayFrame *)f)->block->vt;
      if (fv->Unlock) fv->Unlock(f);
      if (fv->Destroy) fv->Destroy(f);
      b->frames[i] = MNull;
    }
  }
  // The agent outlives the elements, the children and the frames, all released above.
  if (b->hAgent) UIAA_Destroy(b->hAgent);
  b->hAgent = MNull;
  // The compound animations that name this widget go with it (its own, and its steps in those
  // of other widgets): the compound task must never advance a widget that went.
  if (b->comAnimList) {
    DMCAM_RemoveWidget((DMCompoundAnimMgr *)UIAPP_GetComAnimMgr(app), w);
    DMLI_Destroy(b->comAnimList);
    b->comAnimList = MNull;
  }
  if (app) {
    // Queued messages, task entries and panel entries that name this widget are removed before the
    // memory goes; a message delivered later would otherwise reach a freed object.
    UIMSG_RemoveMsgsByTarget(Mgr(b), w);
    UIPMGR_RemoveWidgetFromTask(PanelMgr(b), w);
    UIPMGR_RemovePanel(PanelMgr(b), w);
  }
  __UTIL_OBJ_Free(((UIWidget *)w)->hQvcm, w);
  return 0;
}

// Delivers one message: the class's OnEvent slot first, then the user procedure, then the event
// rules. Gestures are turned away when the widget is not effectively enabled. If rules apply, the
// answer is 0 whatever the handler returned.
MRESULT VUIWT_MsgProc(MHandle w, MDWord msgId, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  UIWidgetBlock *b = B(w);
  UIMessageManager *mm = Mgr(b);
  // UIWT_SendMessage leaves this hint when it has already established that the widget is enabled.
  // It is read once and cleared at once, so messages sent from inside the handler do not inherit
  // it.
  const bool known = mm && w && mm->knownEnabled == w;
  if (mm) mm->knownEnabled = MNull;
  if (msgId >= UIMSG_ID_GESTURE_FIRST && msgId <= UIMSG_ID_GESTURE_LAST && !known &&
      !UIWT_RepresentIsEnable(w))
    return MERR_UNSUPPORTED;
  if (!w) return MERR_INVALID_PARAM;
  UIMSG_DeliveryGuard delivery(mm);
  // The watch sets this entry to null if the widget is destroyed during delivery. After each call
  // out, self[0] must be checked before b or w is used again.
  MHandle self[1] = {w};
  UIMSG_WatchGuard watch(mm, self, 1);
  const MRESULT result = b->vt.OnEvent(w, msgId, wParam, lParam);
  if (!self[0]) return result;  // the handler destroyed the widget
  if (b->fnUserMsgProc && b->hUserData) {
    b->fnUserMsgProc(b->hUserData, msgId, wParam, lParam);
    if (!self[0]) return result;
  }
  // Animation state messages never reach the event rules.
  if (msgId == UIMSG_ID_ANIM_STATE) return result;
  if (b->ruleList && DMLI_Size(b->ruleList) && UIWT_ApplyEventRules(w, msgId, wParam, lParam))
    return 0;
  return result;
}

// The index may run up to and including the closing entry; beyond that the answer is null.
const UIEventMapEntry *UI_WidgetGetEventEntry(MInt32 index) {
  if (index < 0 || index >= kWidgetMapCount) return MNull;
  return &kWidgetMap[index];
}

MInt32 UI_WidgetGetEventEntryCount(void) {
  return kWidgetMapCount;
}

// The default OnEvent slot. An ID without a handler, and ID 0, give MERR_UNSUPPORTED.
MRESULT UI_WidgetOnEvent(MHandle w, MDWord msgId, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  UIWT_EventHandler h = msgId ? kSorted.Find(msgId) : MNull;
  return h ? h(w, wParam, lParam) : MERR_UNSUPPORTED;
}

// Lets a class with its own map build on another OnEvent. With a match the base runs first, its
// result is dropped, and the class's handler gives the answer. Without a match the base's result
// is returned.
MRESULT UIWT_MapOnEvent(const UIEventMapEntry *map, MInt32 count,
                        MRESULT (*baseOnEvent)(MHandle, MDWord, QVUI_MsgParam, QVUI_MsgParam),
                        MHandle w, MDWord msgId, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  UIWT_EventHandler h = Find(map, count, msgId);
  if (!h) return baseOnEvent(w, msgId, wParam, lParam);
  UIMessageManager *mm = w ? Mgr(B(w)) : MNull;
  MHandle self[1] = {w};
  UIMSG_WatchGuard watch(mm, self, 1);
  baseOnEvent(w, msgId, wParam, lParam);
  if (w && !self[0]) return MERR_UNSUPPORTED;  // the base's handler destroyed the widget
  return h(w, wParam, lParam);
}

MRESULT UIWT_SendMessage(MHandle w, MDWord msgId, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  if (!w) return MERR_UNSUPPORTED;
  UIMessageManager *mm = Mgr(B(w));
  // Messages that do not bubble, and widgets without a message manager, get a single delivery to w
  // itself.
  if (!mm || !UIMSG_IfSendToParent(mm, msgId)) return B(w)->vt.MsgProc(w, msgId, wParam, lParam);
  // Up the parents until one blocks the message. A widget destroyed by its handler ends the walk
  // (its ancestors are alive only as long as it is, so it is the one to watch).
  UIMSG_DeliveryGuard delivery(mm);
  MHandle cur[1] = {w};
  UIMSG_WatchGuard watch(mm, cur, 1);
  const bool gesture = msgId >= UIMSG_ID_GESTURE_FIRST && msgId <= UIMSG_ID_GESTURE_LAST;
  // Caches the enable check along the walk. If w is found enabled at epoch 5, its parent is not
  // tested again while the epoch stays 5; a handler that changes an enable state makes the epochs
  // differ and forces a new test.
  bool enabled = false;
  MDWord epoch = 0;
  MRESULT result = MERR_UNSUPPORTED;
  while (cur[0]) {
    MHandle x = cur[0];
    // Once a widget of the walk is effectively enabled, so is every ancestor, until an enable
    // state changes.
    if (gesture && (!enabled || epoch != mm->enableEpoch)) {
      enabled = UIWT_RepresentIsEnable(x);
      epoch = mm->enableEpoch;
    }
    // For a disabled widget the hint stays null, so VUIWT_MsgProc tests it again and refuses the
    // gesture, and the walk goes on to the parent.
    mm->knownEnabled = gesture && enabled ? x : MNull;
    result = B(x)->vt.MsgProc(x, msgId, wParam, lParam);
    // Cleared here too, because a class with its own MsgProc may not have consumed it.
    mm->knownEnabled = MNull;
    // The watched entry is tested first, since x must not be touched once its widget is gone.
    // Blocking takes effect after the widget has handled the message: it stops the parents, not
    // the widget itself.
    if (!cur[0] || UIWT_IsMsgBlocked(x, msgId)) break;
    // Moves the watch to the parent as well. The result returned in the end is that of the last
    // widget reached, not of w.
    cur[0] = B(x)->hParent;
  }
  return result;
}

MRESULT UIWT_PostMessage(MHandle w, MDWord msgId, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  if (!w) return MERR_INVALID_PARAM;
  UIMessageManager *mm = Mgr(B(w));
  if (!mm) return UIWT_ERR_NO_MSGMGR;
  return UIMSG_PostMessage(mm, w, msgId, wParam, lParam);
}

// The message goes to target, with w given as its source; w also supplies the message manager.
MRESULT UIWT_PostEvent(MHandle w, MHandle target, MDWord ignored, const MVoid *data, MInt32 size) {
  if (!w) return UIWT_ERR_NO_EVENT_TARGET;
  UIMessageManager *mm = Mgr(B(w));
  if (!mm) return UIWT_ERR_NO_EVENT_TARGET;
  return UIMSG_PostEvent(mm, target, w, ignored, data, (MDWord)size);
}

// Blocking an ID twice stores it once, so a single UIWT_UnblockMsg lifts it. The ID itself is kept
// in the list's pointer value, which is why this list has no callback to free its entries.
MRESULT UIWT_BlockMsg(MHandle w, MDWord msgId) {
  if (!w) return MERR_INVALID_PARAM;
  DMLIList *l = B(w)->blockedList;
  if (!l) return MERR_BAD_STATE;
  if (UIWT_IsMsgBlocked(w, msgId)) return 0;
  return DMLI_PushBack(l, (MVoid *)(uintptr_t)msgId) ? 0 : MERR_NO_MEMORY;
}

// Unblocking an ID that was not blocked is reported as MERR_BAD_STATE.
MRESULT UIWT_UnblockMsg(MHandle w, MDWord msgId) {
  if (!w) return MERR_UNKNOWN;
  DMLIList *l = B(w)->blockedList;
  if (!l) return MERR_BAD_STATE;
  return DMLI_DeleteOne(l, (MVoid *)(uintptr_t)msgId) ? 0 : MERR_BAD_STATE;
}

MBool UIWT_IsMsgBlocked(MHandle w, MDWord msgId) {
  // A null widget counts as blocking everything.
  if (!w) return MTRUE;
  DMLIList *l = B(w)->blockedList;
  for (DMLINode *n = DMLI_Begin(l); n; n = DMLI_Next(l, n))
    if ((MDWord)(uintptr_t)DMLI_Value(l, n) == msgId) return MTRUE;
  return MFALSE;
}

MHandle UIWT_GetUserData(MHandle w) {
  return w ? B(w)->hUserData : MNull;
}

// Returns the previous value so that the caller can restore or release it; the widget does not
// free it.
MHandle UIWT_SetUserData(MHandle w, MHandle value) {
  if (!w) return MNull;
  MHandle old = B(w)->hUserData;
  B(w)->hUserData = value;
  return old;
}

MDWord UIWT_GetID(MHandle w) {
  return w ? B(w)->dwID : 0;
}

MHandle UIWT_GetApp(MHandle w) {
  return w ? B(w)->hApp : MNull;
}

MDWord UIWT_GetClassType(MHandle w) {
  return w ? B(w)->dwClassType : 0;
}

MHandle UIWT_GetMainElement(MHandle w) {
  return w ? B(w)->hMainElement : MNull;
}

UIAnimAgent *UIWT_GetAnimAgent(MHandle w) {
  return w ? B(w)->hAgent : MNull;
}

DMLIList *UIWT_GetSubList(MHandle w) {
  return w ? B(w)->subList : MNull;
}

DMLIList *UIWT_GetElementList(MHandle w) {
  return w ? B(w)->elemList : MNull;
}

MVoid *UIWT_GetLevelInfo(MHandle w) {
  return w ? B(w)->levelInfo : MNull;
}

// Copies the full array whatever the length of the name, so the buffer must hold
// UIWT_CLASS_NAME_SIZE bytes.
MRESULT UIWT_GetClassName(MHandle w, MChar *buffer) {
  if (!w || !buffer) return MERR_INVALID_PARAM;
  memcpy(buffer, B(w)->szClassName, UIWT_CLASS_NAME_SIZE);
  return 0;
}

MInt32 UIWT_GetVersion(MHandle w) {
  return w ? B(w)->lVersion : -1;
}

MRESULT UIWT_SetVersion(MHandle w, MInt32 version) {
  if (!w || (version != 0 && version != UIWT_VERSION_PEER)) return MERR_INVALID_PARAM;
  B(w)->lVersion = version;
  return 0;
}

MRESULT UIWT_SetIndex(MHandle w, MInt32 index) {
  if (!w) return MERR_INVALID_PARAM;
  B(w)->lItemIndex = index;
  return 0;
}

// A new widget answers -1 until an index is set. A null widget gives an error code, which must not
// be taken for an index.
MInt32 UIWT_GetIndex(MHandle w) {
  return w ? B(w)->lItemIndex : MERR_INVALID_PARAM;
}

MBool UIWT_IsHasWidgetFrame(MHandle w) {
  return w && B(w)->lFrameFlag == 0 ? MTRUE : MFALSE;
}

MHandle UIWT_GetWidgetFrame(MHandle w, MInt32 index) {
  if (!w || index < 0 || index >= UIWT_OWN_FRAMES) return MNull;
  return B(w)->frames[index];
}

MHandle UIWT_GetWidgetElem(MHandle w, MInt32 index) {
  if (!w || index < 0 || index >= UIWT_OWN_FRAMES) return MNull;
  return B(w)->frameElements[index];
}

// The value -1 means inherit: the nearest widget upward with another value decides, and the
// application's default applies if there is none. With -1, -1 and 2 from w upward the answer is 2.
MInt32 UIWT_GetDefaultFrameType(MHandle w) {
  if (!w) return -1;
  for (MHandle x = w; x; x = B(x)->hParent)
    if (B(x)->lDefaultFrameType != -1) return B(x)->lDefaultFrameType;
  return UIAPP_GetDefaultFrameType(B(w)->hApp);
}

// Finds the frame the widget draws into: its own, or that of the nearest ancestor with lFrameFlag
// 0, or the application's. The search stops at that ancestor even if its frame handle is still
// null. The application's frame comes without a companion.
MHandle UIWT_GetFrame(MHandle w, MInt32 index, MHandle *companion) {
  if (!w || index < 0 || index >= UIWT_OWN_FRAMES) return MNull;
  for (MHandle x = w; x; x = B(x)->hParent) {
    if (B(x)->lFrameFlag != 0) continue;
    if (companion) *companion = B(x)->frameCompanions[index];
    return B(x)->frames[index];
  }
  if (companion) *companion = MNull;
  return UIAPP_GetFrame(B(w)->hApp, index, MNull);
}

MRESULT UIWT_OnSetFocus(MHandle w, QVUI_MsgParam, QVUI_MsgParam) {
  if (!w) return MERR_INVALID_PARAM;
  return UIWT_SetTexture(w, UIWT_TEXTURE_FOCUSED);
}

MRESULT UIWT_OnKillFocus(MHandle w, QVUI_MsgParam, QVUI_MsgParam) {
  if (!w) return MERR_INVALID_PARAM;
  return UIWT_SetTexture(w, UIWT_TEXTURE_ENABLED);
}

MRESULT UIWT_OnInit(MHandle w, QVUI_MsgParam, QVUI_MsgParam) {
  return w ? 0 : MERR_INVALID_PARAM;
}

MRESULT UIWT_OnPreDestroy(MHandle w, QVUI_MsgParam, QVUI_MsgParam) {
  if (!w) return MERR_INVALID_PARAM;
  DMLIList *l = B(w)->subList;
  // Posted, not sent, and just to the direct children. Those using this same handler post to their
  // own children in turn, so the notice spreads level by level as the queue is worked off.
  for (DMLINode *n = DMLI_Begin(l); n; n = DMLI_Next(l, n))
    UIWT_PostMessage(DMLI_Value(l, n), UIMSG_ID_PRE_DESTROY, 0, 0);
  return 0;
}

MRESULT UIWT_OnDestroy(MHandle w, QVUI_MsgParam, QVUI_MsgParam) {
  return w ? 0 : MERR_INVALID_PARAM;
}

// This and the other empty handlers below answer 0, which tells the sender that the message is
// known; without a map entry the answer would be MERR_UNSUPPORTED.
MRESULT UIWT_OnEndCommit(MHandle, QVUI_MsgParam, QVUI_MsgParam) {
  return 0;
}

MRESULT UIWT_OnEraseBackground(MHandle, QVUI_MsgParam, QVUI_MsgParam) {
  return 0;
}

MRESULT UIWT_OnKeyDown(MHandle, QVUI_MsgParam, QVUI_MsgParam) {
  return 0;
}

MRESULT UIWT_OnKeyUp(MHandle, QVUI_MsgParam, QVUI_MsgParam) {
  return 0;
}

MRESULT UIWT_OnGetAnimMatrix(MHandle w, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  // Both message words carry pointers: the request to read and the floats to fill. They must stay
  // valid until the handler has run, so a sender using locals has to send and not post.
  return UIWT_GetAnimationMatrix(w, (const UIAA_AnimMatrixRequest *)wParam, (MFloat *)lParam);
}
