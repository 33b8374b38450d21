// The panel manager: the panel array and the active panel, capture and focus, the engine hit
// test, the panels' draw order, the per-frame task and the tree-wide texture passes.
//
// Sends reach handlers that may load, unload and destroy panels and widgets, which moves the
// array: no entry pointer is held across a send, and the widgets a walk still has to reach are
// watched (UIMSG_WatchGuard).
#include "ui/core/uipanelmgr.h"

#include <string.h>

#include "platform/qv_saturate.h"
#include "platform/ui_alloc.h"
#include "qvui/qverror.h"
#include "ui/core/uiapp.h"
#include "ui/core/uimessagemgr.h"
#include "ui/core/uipanel.h"
#include "ui/core/uiwidget.h"
#include "ui/core/dmcomanimmgr.h"
#include "ui/core/uianimagent.h"
#include "ui/core/uianimbind.h"
#include "ui/core/uielement.h"

namespace {

using Manager = UIPanelManager;

inline UIWidgetBlock *W(MHandle w) {
  return UIWT_Block(w);
}

// Gives -1 for a panel that is not in the array. The index holds only until the next send, since a
// handler may move the entries; callers look it up again afterwards.
MInt32 IndexOf(const Manager *m, MHandle panel) {
  for (MInt32 i = 0; i < m->count; i++)
    if (m->entries[i].hPanel == panel) return i;
  return -1;
}

// The active panel is not stored anywhere: it is the first visible entry from the front. With A
// hidden, B visible and C visible the answer is 1, so hiding B makes C active without any entry
// being touched. The order of the array therefore decides who is active.
MInt32 ActiveIndex(const Manager *m) {
  for (MInt32 i = 0; i < m->count; i++) {
    MHandle p = m->entries[i].hPanel;
    if (p && W(p)->lVisible) return i;
  }
  return -1;
}

// Closes the gap and clears the freed slot. With count 4 and i 1, two entries move down and slot 3
// is zeroed; for the last entry nothing moves. i must be a valid index, and every later index
// drops by one.
MVoid RemoveAt(Manager *m, MInt32 i) {
  memmove(&m->entries[i], &m->entries[i + 1], (size_t)(m->count - i - 1) * sizeof(UIPanelEntry));
  m->count--;
  memset(&m->entries[m->count], 0, sizeof(UIPanelEntry));
}

DMLINode *FindValue(DMLIList *l, MHandle v) {
  for (DMLINode *n = DMLI_Begin(l); n; n = DMLI_Next(l, n))
    if (DMLI_Value(l, n) == v) return n;
  return MNull;
}

// True for an equal order as well, the same test as the walk in UIPMGR_SetDrawOrder, so a panel
// goes below those that share its order.
MBool PanelGoesBefore(MVoid *existing, MVoid *added) {
  return W(existing)->dwDrawOrder >= W(added)->dwDrawOrder;
}

// Switches the active role from panel a to panel b (either may be null).
MRESULT Switch(Manager *m, MHandle a, MHandle b) {
  if (a == b) return 0;
  // Each handler below may destroy either panel. The guard nulls the slot of one that goes, so
  // from the first send on only watched[] is used, not a or b.
  MHandle watched[2] = {a, b};
  UIMSG_WatchGuard watch(m->msgMgr, watched, 2);
  if (a) {
    const MInt32 i = IndexOf(m, a);
    if (i < 0) return MERR_BAD_STATE;
    // The capture is cleared before anyone is told, so a handler that asks who holds it already
    // sees none. The entry is not used again after the sends, as its index may be stale by then.
    MHandle holder = m->entries[i].hCapture;
    m->entries[i].hCapture = MNull;
    m->entries[i].lMode = UIPMGR_CAPTURE_NONE;
    if (holder) UIWT_SendMessage(holder, UIMSG_ID_CAPTURE_LOST, 0, 0);
    if (watched[0]) UIWT_SendMessage(watched[0], UIMSG_ID_PANEL_ACTIVE, 0, 0);
  }
  if (b) {
    // The handlers of a may have destroyed b or taken it out of the array; it must not be told
    // that it is active then.
    if (!watched[1] || IndexOf(m, watched[1]) < 0) return MERR_BAD_STATE;
    UIWT_SendMessage(watched[1], UIMSG_ID_PANEL_ACTIVE, 1, 0);
  }
  return 0;
}

// Makes w the capture holder of the active entry with the mode: the state first, then the old
// holder hears of its loss and w of its gain.
MVoid TakeCapture(Manager *m, MInt32 active, MHandle w, MInt32 mode) {
  // active must be a fresh index: the entry is read and written in full before the first send.
  // Both callers have already ruled out that w is the present holder, so a widget does not lose
  // the capture to itself.
  MHandle previous = m->entries[active].hCapture;
  m->entries[active].hCapture = w;
  m->entries[active].lMode = mode;
  MHandle watched[1] = {w};
  UIMSG_WatchGuard watch(m->msgMgr, watched, 1);
  // The loser receives the new holder as lParam. When the capture is only released or its panel
  // stops being active, that parameter is 0.
  if (previous) UIWT_SendMessage(previous, UIMSG_ID_CAPTURE_LOST, 0, (QVUI_MsgParam)w);
  if (watched[0]) UIWT_SendMessage(watched[0], UIMSG_ID_CAPTURE, 0, 0);
}

// Every panel of the array and every widget of its tree, breadth first.
bool CollectAll(Manager *m, bool visibleOnly, UIWT_Handles *out) {
  // Gathers the handles before the caller acts on them, so later changes to the trees do not
  // disturb the walk. It stops at the first failure, and callers then drop the partial list.
  for (MInt32 i = 0; i < m->count; i++)
    if (!UIWT_CollectBreadthFirst(m->entries[i].hPanel, visibleOnly, out)) return false;
  return true;
}

// Runs for a link that leaves the list, so links must come from UTIL_MMemAlloc with the same
// context as the list, and one must not be read after its erase.
MVoid s_UIPMGR_FreeLink(DMLIList *list, MVoid *link) {
  UTIL_MMemFree(DMLI_GetApp(list), link);
}

// The first link that names the widget as its driven widget (driven) or as its owner.
DMLINode *FindLink(DMLIList *l, MHandle widget, bool driven) {
  for (DMLINode *n = DMLI_Begin(l); n; n = DMLI_Next(l, n)) {
    const UIPMGR_TouchLink *k = (const UIPMGR_TouchLink *)DMLI_Value(l, n);
    if (k && (driven ? k->hDriven : k->hOwner) == widget) return n;
  }
  return MNull;
}

}  // namespace

MRESULT UIPMGR_Create(const UIPMGR_CreateParam *param, UIPanelManager **manager) {
  if (!param || !manager || !param->msgMgr) return MERR_INVALID_PARAM;
  MHandle app = param->app;
  Manager *m = (Manager *)UTIL_MMemAlloc(app, sizeof(Manager));
  if (!m) return MERR_NO_MEMORY;
  memset(m, 0, sizeof(*m));
  m->msgMgr = param->msgMgr;
  m->app = app;
  m->memContext = app;
  m->taskList = DMLI_Create(app);
  m->drawOrderList = DMLI_Create(app);
  m->touchLinks = DMLI_Create(app);
  // The three lists are checked together, and a failure of one undoes all of them before the
  // manager itself is freed. *manager is not written on that path.
  if (!m->taskList || !m->drawOrderList || !m->touchLinks) {
    DMLI_Destroy(m->taskList);
    DMLI_Destroy(m->drawOrderList);
    DMLI_Destroy(m->touchLinks);
    UTIL_MMemFree(app, m);
    return MERR_NO_MEMORY;
  }
  // Only the touch links are records owned by their list. The task and draw order lists hold plain
  // widget handles, so they get no destroy callback.
  DMLI_RegCBDestroyFnc(m->touchLinks, s_UIPMGR_FreeLink);
  UIWT_DefaultFont(&m->font);
  *manager = m;
  return 0;
}

MRESULT UIPMGR_Destroy(UIPanelManager *m) {
  if (!m) return MERR_BAD_STATE;
  // The panels first: their widgets leave the task list as they go.
  while (m->count > 0) {
    // The entry leaves the array before the panel is destroyed, so code that runs during the
    // destruction no longer finds it. The loop takes entry 0 and reads the count anew each time,
    // which holds up if that code changes the array.
    MHandle panel = m->entries[0].hPanel;
    RemoveAt(m, 0);
    DMLI_DeleteItems(m->drawOrderList, panel);
    if (panel) UIWT_CastDestroy(panel);
  }
  UTIL_MMemFree(m->memContext, m->entries);
  m->entries = MNull;
  m->capacity = 0;
  DMLI_Destroy(m->taskList);
  m->taskList = MNull;
  DMLI_Destroy(m->drawOrderList);
  m->drawOrderList = MNull;
  DMLI_Destroy(m->touchLinks);
  m->touchLinks = MNull;
  UTIL_MMemFree(m->memContext, m);
  return 0;
}

// Loads a panel through the resource call table, adds it at the front and, if it is visible, makes
// it active. *panel is set only at the very end; a return of 0 with a null panel means that the
// loader gave none or that a handler destroyed it during the switch.
MRESULT UIPMGR_LoadPanel(UIPanelManager *m, const MVoid *uid, MDWord panelId,
                         const UIHostPeer *peer, MHandle *panel) {
  if (!m || !panel) return MERR_BAD_STATE;
  *panel = MNull;
  MHandle loader = UIAPP_GetXulloader(m->app, uid);
  MHandle p = MNull;
  const MRESULT res = g_UIResourceCalls.QVUI_XulLDLoadPanel
                          ? g_UIResourceCalls.QVUI_XulLDLoadPanel(loader, panelId, m, &p, peer)
                          : MERR_INVALID_PARAM;
  if (res != 0) return res;
  if (!p) return 0;
  UIMSG_InjectMessage(m->msgMgr, UIMSG_ID_OPENGL_MODE, (QVUI_MsgParam)UIP_IsOpenGLMode(p), 0);
  UIWT_PostMessage(p, UIMSG_ID_INIT, 0, 0);
  // Must be read before the panel is added: AddPanel puts it at the front, where a visible panel
  // would already count as the active one and Switch would have nothing to do.
  MHandle old = UIPMGR_GetActivePanel(m);
  MRESULT r = UIPMGR_AddPanel(m, p);
  if (r != 0) {
    // Not in the array, so nobody else would ever destroy it.
    UIWT_CastDestroy(p);
    return r;
  }
  // A hidden panel does not change who is active, so no one is told.
  if (W(p)->lVisible) {
    MHandle watched[1] = {p};
    UIMSG_WatchGuard watch(m->msgMgr, watched, 1);
    r = Switch(m, old, p);
    if (r != 0) return r;
    if (!watched[0]) return 0;
  }
  *panel = p;
  return 0;
}

// Puts the panel at the front of the array and into the draw order list. It sends nothing: a
// visible panel becomes active by its position alone, and telling the panels is left to the
// caller, as in UIPMGR_LoadPanel.
MRESULT UIPMGR_AddPanel(UIPanelManager *m, MHandle panel) {
  if (!m) return MERR_BAD_STATE;
  if (!panel) return MERR_INVALID_PARAM;
  if (m->count == m->capacity) {
    // Capacity goes 0, 10, 20, 40.
    const MInt32 cap = m->capacity ? m->capacity * 2 : UIPMGR_FIRST_CAPACITY;
    const MDWord bytes = (MDWord)cap * (MDWord)sizeof(UIPanelEntry);
    // Dividing the byte count back by the entry size shows whether the multiplication wrapped; a
    // wrapped size would allocate too little for the copy below.
    if (cap <= m->capacity || bytes / sizeof(UIPanelEntry) != (MDWord)cap) return MERR_NO_MEMORY;
    // The new array is filled before the old one is freed, so running out of memory leaves the
    // manager as it was.
    UIPanelEntry *e = (UIPanelEntry *)UTIL_MMemAlloc(m->memContext, bytes);
    if (!e) return MERR_NO_MEMORY;
    memset(e, 0, bytes);
    if (m->count) memcpy(e, m->entries, (size_t)m->count * sizeof(UIPanelEntry));
    UTIL_MMemFree(m->memContext, m->entries);
    m->entries = e;
    m->capacity = cap;
  }
  // Done before the array is touched: if the list cannot take the panel, no entry has to be taken
  // back.
  if (!DMLI_InsertByCondition(m->drawOrderList, panel, PanelGoesBefore)) return MERR_NO_MEMORY;
  memmove(&m->entries[1], &m->entries[0], (size_t)m->count * sizeof(UIPanelEntry));
  m->entries[0].hPanel = panel;
  m->entries[0].hCapture = MNull;
  m->entries[0].lMode = UIPMGR_CAPTURE_NONE;
  m->count++;
  return 0;
}

MRESULT UIPMGR_UnloadPanel(UIPanelManager *m, MHandle panel) {
  if (!m || !panel) return MERR_BAD_STATE;
  const MInt32 i = IndexOf(m, panel);
  if (i < 0) return MERR_BAD_STATE;
  // The panel leaves both the array and the draw order list before it is destroyed, so neither
  // names it while its tree comes down.
  RemoveAt(m, i);
  DMLI_DeleteItems(m->drawOrderList, panel);
  UIWT_CastDestroy(panel);
  return 0;
}

// Searches panels only, hidden ones included. If two share an ID, the one nearer the front wins.
MHandle UIPMGR_GetPanel(UIPanelManager *m, MDWord id) {
  if (!m) return MNull;
  for (MInt32 i = 0; i < m->count; i++)
    if (m->entries[i].hPanel && W(m->entries[i].hPanel)->dwID == id) return m->entries[i].hPanel;
  return MNull;
}

MHandle UIPMGR_GetActivePanel(UIPanelManager *m) {
  if (!m) return MNull;
  const MInt32 i = ActiveIndex(m);
  return i < 0 ? MNull : m->entries[i].hPanel;
}

// Takes any widget and activates the panel at the top of its tree. Only the array order changes;
// the draw order list is left alone, so being active and being drawn on top are separate matters.
MRESULT UIPMGR_SetActive(UIPanelManager *m, MHandle widget) {
  if (!m || !widget) return MERR_INVALID_PARAM;
  MHandle top = UIWT_GetTopPanel(widget);
  // Read before the panel is shown and moved, since both steps can change which entry is the first
  // visible one.
  MHandle active = UIPMGR_GetActivePanel(m);
  if (active == top) return 0;
  if (!W(top)->lVisible) W(top)->vt.SetVisible(top, 1);
  const MInt32 i = IndexOf(m, top);
  if (i < 0) return MERR_BAD_STATE;
  // Moves the entry to the front with its capture state, keeping the order of the others: with i
  // 2, A B C D becomes C A B D.
  const UIPanelEntry e = m->entries[i];
  memmove(&m->entries[1], &m->entries[0], (size_t)i * sizeof(UIPanelEntry));
  m->entries[0] = e;
  Switch(m, active, top);
  return 0;
}

// Looks only in the active panel's tree, hidden widgets included. The search is breadth first, so
// of two widgets with the same ID the one closer to the root is found.
MHandle UIPMGR_GetWidget(UIPanelManager *m, MDWord id) {
  MHandle active = UIPMGR_GetActivePanel(m);
  if (!active) return MNull;
  UIWT_Handles tree(m->memContext);
  UIWT_CollectBreadthFirst(active, false, &tree);
  for (MInt32 i = 0; i < tree.Size(); i++)
    if (W(tree[i])->dwID == id) return tree[i];
  return MNull;
}

MRESULT UIPMGR_BroadCast(UIPanelManager *m, MInt32 visibleOnly, MDWord msgId, QVUI_MsgParam wParam,
                         QVUI_MsgParam lParam) {
  if (!m) return MERR_INVALID_PARAM;
  UIWT_Handles all(m->memContext);
  if (!CollectAll(m, visibleOnly != 0, &all)) return MERR_NO_MEMORY;
  // The receivers are fixed before the first send: a widget created by a handler does not get this
  // message, and one that is destroyed has its slot nulled and is skipped.
  UIMSG_WatchGuard watch(m->msgMgr, all.Data(), all.Size());
  for (MInt32 i = 0; i < all.Size(); i++)
    if (all[i]) UIWT_SendMessage(all[i], msgId, wParam, lParam);
  // Success is 12 here, not 0, so callers must not test this result for zero.
  return UIPMGR_BROADCAST_DONE;
}

// Hidden panels and widgets are included. The handles are collected first, so a shortage of memory
// is reported before any widget has been changed.
MRESULT UIPMGR_UnloadTexture(UIPanelManager *m) {
  if (!m) return MERR_INVALID_PARAM;
  UIWT_Handles all(m->memContext);
  if (!CollectAll(m, false, &all)) return MERR_NO_MEMORY;
  for (MInt32 i = 0; i < all.Size(); i++) UIWT_UnloadTexture(all[i]);
  return 0;
}

MRESULT UIPMGR_LoadTexture(UIPanelManager *m) {
  if (!m) return MERR_INVALID_PARAM;
  UIWT_Handles all(m->memContext);
  if (!CollectAll(m, false, &all)) return MERR_NO_MEMORY;
  for (MInt32 i = 0; i < all.Size(); i++) UIWT_LoadTexture(all[i]);
  return 0;
}

// Returns the widget that holds the capture within the active panel, not a panel as such. Captures
// kept in other entries do not count.
MHandle UIPMGR_GetCapturedPanel(UIPanelManager *m) {
  if (!m) return MNull;
  const MInt32 i = ActiveIndex(m);
  return i < 0 ? MNull : m->entries[i].hCapture;
}

MRESULT UIPMGR_SetCapture(UIPanelManager *m, MHandle widget, MInt32 mode) {
  if (!m || !widget || mode == UIPMGR_CAPTURE_NONE) return MERR_INVALID_PARAM;
  const MInt32 active = ActiveIndex(m);
  if (m->count == 0 || active < 0) return MERR_BAD_STATE;
  const UIPanelEntry &e = m->entries[active];
  // An exclusive capture yields only to another exclusive request. This test comes before the one
  // for the same holder, so an exclusive holder that asks for the normal mode is refused too.
  if (e.lMode == UIPMGR_CAPTURE_EXCLUSIVE && mode != UIPMGR_CAPTURE_EXCLUSIVE)
    return MERR_BAD_STATE;
  if (e.hCapture == widget) return 0;
  // Only a widget of the active panel may take the capture; for one in another panel,
  // UIPMGR_SetActive has to come first.
  if (UIWT_GetTopPanel(widget) != e.hPanel) return MERR_UNSUPPORTED;
  TakeCapture(m, active, widget, mode);
  return 0;
}

// Ends the capture whatever its mode, exclusive included. The state is cleared before the send, so
// the handler may take a new capture without having it wiped afterwards.
MRESULT UIPMGR_ReleaseCapture(UIPanelManager *m) {
  if (!m) return MERR_INVALID_PARAM;
  const MInt32 active = ActiveIndex(m);
  if (active < 0) return MERR_BAD_STATE;
  MHandle holder = m->entries[active].hCapture;
  m->entries[active].hCapture = MNull;
  m->entries[active].lMode = UIPMGR_CAPTURE_NONE;
  if (holder) UIWT_SendMessage(holder, UIMSG_ID_CAPTURE_LOST, 0, 0);
  return 0;
}

// Finds the element under the point, activates the panel of its parent widget and gives that
// widget the capture. A touch that meets no element returns the error of UIPMGR_HitElement and
// changes neither.
MRESULT UIPMGR_OnTouchDown(UIPanelManager *m, MInt32 x, MInt32 y) {
  if (!m) return MERR_INVALID_PARAM;
  MHandle element = MNull;
  const MRESULT res = UIPMGR_HitElement(m, x, y, &element);
  if (res != 0) return res;
  if (!element) return 0;
  MHandle watched[1] = {UIET_GetParent(element)};
  if (!watched[0]) return 0;
  UIMSG_WatchGuard watch(m->msgMgr, watched, 1);
  // Activation sends messages, so the widget is read back from the watched slot and the active
  // index is computed only after it.
  UIPMGR_SetActive(m, watched[0]);
  MHandle w = watched[0];
  if (!w) return 0;
  const MInt32 active = ActiveIndex(m);
  if (active < 0) return 0;
  // Nothing to do when the widget already holds the capture, or when its panel is not the active
  // one after the activation.
  if (m->entries[active].hCapture == w || m->entries[active].hPanel != UIWT_GetTopPanel(w))
    return 0;
  TakeCapture(m, active, w, UIPMGR_CAPTURE_NORMAL);
  return 0;
}

// A release with no active panel or no holder is normal and gives 0, whereas UIPMGR_ReleaseCapture
// reports a missing active panel as an error.
MRESULT UIPMGR_OnTouchDownRelease(UIPanelManager *m) {
  if (!m) return MERR_INVALID_PARAM;
  const MInt32 active = ActiveIndex(m);
  if (active < 0 || !m->entries[active].hCapture) return 0;
  return UIPMGR_ReleaseCapture(m);
}

// Despite its name it takes any widget and leaves the array entries in place. It only clears
// pointers and sends nothing, as the widget is on its way out. The return value is the same on
// every path and says nothing about what was cleared.
MRESULT UIPMGR_RemovePanel(UIPanelManager *m, MHandle widget) {
  if (!m || !widget) return MERR_BAD_STATE;
  for (MInt32 i = 0; i < m->count; i++) {
    if (m->entries[i].hCapture == widget) m->entries[i].hCapture = MNull;
    MHandle p = m->entries[i].hPanel;
    // Each panel keeps a capture word of its own besides the one in its array entry, so both have
    // to be cleared.
    if (p && UIP_GetCapture(p) == widget) UIP_Block(p)->hCapture = MNull;
  }
  // The panel word of its own tree, also for a tree that already left the array.
  MHandle top = UIWT_GetTopPanel(widget);
  if (top != widget && UIP_GetCapture(top) == widget) UIP_Block(top)->hCapture = MNull;
  if (m->hFocus == widget) m->hFocus = MNull;
  return MERR_BAD_STATE;
}

// A null widget just drops the focus. While the old holder handles the loss, hFocus still names
// it; the new one is stored afterwards from the watched slot, so a widget destroyed by that
// handler leaves the focus null.
MRESULT UIPMGR_SetFocus(UIPanelManager *m, MHandle widget) {
  if (!m) return MERR_INVALID_PARAM;
  if (m->hFocus == widget) return 0;
  MHandle previous = m->hFocus;
  MHandle watched[1] = {widget};
  UIMSG_WatchGuard watch(m->msgMgr, watched, 1);
  if (previous) UIWT_SendMessage(previous, UIMSG_ID_KILL_FOCUS, 0, 0);
  m->hFocus = watched[0];
  if (watched[0]) UIWT_SendMessage(watched[0], UIMSG_ID_SET_FOCUS, 0, 0);
  return 0;
}

MHandle UIPMGR_GetFocus(UIPanelManager *m) {
  return m ? m->hFocus : MNull;
}

MRESULT UIPMGR_HitElement(UIPanelManager *m, MInt32 x, MInt32 y, MHandle *element) {
  if (!m || !element) return MERR_INVALID_PARAM;
  *element = MNull;
  MHandle engine = UIAPP_GetCurQVAE(m->app);
  if (!engine) return MERR_INVALID_PARAM;
  MFloat rx = 0, ry = 0;
  UIAPP_GetRatio(m->app, &rx, &ry);
  // Scales the point by the app's ratios into the engine's coordinates: x 100 with a ratio of 1.5
  // becomes 150.
  const MPOINT pt = {QvFloatToInt32((MFloat)x * rx), QvFloatToInt32((MFloat)y * ry)};
  // The engine handle points to an object whose first word is the pointer to its function table.
  const QVAE_Interface *vt = *(const QVAE_Interface **)engine;
  QVAE_Object hit = MNull;
  MRESULT res = vt->HitTest(engine, &pt, &hit);
  if (res != 0) return res;
  MHandle e = MNull;
  if (hit) {
    res = vt->GetObjectProp(engine, hit, UIPMGR_PROP_OBJECT_ELEMENT, &e, (MInt32)sizeof(e));
    if (res != 0) return res;
  }
  // A miss and an object that names no element are both reported as MERR_BAD_STATE. hHitElement is
  // written only on success, so after a failure it still names the previous hit.
  if (!e) return MERR_BAD_STATE;
  m->hHitElement = e;
  *element = e;
  return 0;
}

MHandle UIPMGR_GetHitElement(UIPanelManager *m) {
  return m ? m->hHitElement : MNull;
}

MRESULT UIPMGR_SetRefElement(UIPanelManager *m, MHandle widget, MDWord elementId) {
  if (!m) return MERR_INVALID_PARAM;
  // A null widget or an ID of 0 clears the reference element.
  m->hRefElement = widget && elementId ? UIWT_GetElementByID(widget, elementId) : MNull;
  return 0;
}

MHandle UIPMGR_GetRefElement(UIPanelManager *m) {
  return m ? m->hRefElement : MNull;
}

// Keeps the two remembered elements from outliving the element they name.
MVoid UIPMGR_ForgetElement(UIPanelManager *m, MHandle element) {
  if (!m || !element) return;
  if (m->hHitElement == element) m->hHitElement = MNull;
  if (m->hRefElement == element) m->hRefElement = MNull;
}

MRESULT UIPMGR_SetDrawOrder(UIPanelManager *m, MHandle panel, MDWord order) {
  if (!m || !panel) return MERR_INVALID_PARAM;
  DMLIList *l = m->drawOrderList;
  if (!l) return MERR_BAD_STATE;
  if (W(panel)->dwDrawOrder == order) return 0;
  DMLINode *own = FindValue(l, panel);
  if (!own) return MERR_INVALID_PARAM;
  // Written before the walk, which skips the panel's own node. With A 1, B 3 and C 5, setting A to
  // 4 stops at C and gives B 3, A 4, C 5. With no panel at or above the order, before stays null
  // and the panel goes to the end.
  W(panel)->dwDrawOrder = order;
  DMLINode *before = MNull;
  for (DMLINode *k = DMLI_Begin(l); k && !before; k = DMLI_Next(l, k))
    if (k != own && W(DMLI_Value(l, k))->dwDrawOrder >= order) before = k;
  UIWT_ListMoveBefore(l, own, before);
  DMLINode *next = DMLI_Next(l, own), *prev = DMLI_Previous(l, own);
  // The engine has to follow the list. The panel goes just below the lowest object of the next
  // panel or, as the last one, just above the highest object of the previous one; a panel's whole
  // tree counts, not only its root. A lone panel needs no move.
  if (next) {
    QVAE_Object o = UIWT_GetSmallestDrawOrderQVAEObj(DMLI_Value(l, next));
    if (!o) return MERR_BAD_STATE;
    return UIAA_MoveWidgetToPrevious(W(panel)->hAgent, o);
  }
  if (prev) {
    QVAE_Object o = UIWT_GetLargestDrawOrderQVAEObj(DMLI_Value(l, prev));
    if (!o) return MERR_BAD_STATE;
    return UIAA_MoveWidgetToNext(W(panel)->hAgent, o);
  }
  return 0;
}

// Trades places with the neighbour above or below. A panel already at that end stays put and the
// call succeeds.
static MRESULT StepPanel(UIPanelManager *m, MHandle panel, bool up) {
  if (!m || !panel) return MERR_INVALID_PARAM;
  DMLIList *l = m->drawOrderList;
  if (!l) return MERR_BAD_STATE;
  DMLINode *own = FindValue(l, panel);
  if (!own) return MERR_INVALID_PARAM;
  DMLINode *nb = up ? DMLI_Next(l, own) : DMLI_Previous(l, own);
  if (!nb) return 0;
  MHandle other = DMLI_Value(l, nb);
  QVAE_Object o =
      up ? UIWT_GetLargestDrawOrderQVAEObj(other) : UIWT_GetSmallestDrawOrderQVAEObj(other);
  if (!o) return MERR_BAD_STATE;
  // The engine moves first, so if it refuses, the order values and the list remain as they were.
  const MRESULT res = up ? UIAA_MoveWidgetToNext(W(panel)->hAgent, o)
                         : UIAA_MoveWidgetToPrevious(W(panel)->hAgent, o);
  if (res != 0) return res;
  // The two values are swapped to keep the list ascending: moving A 3 up past B 7 leaves B 3, then
  // A 7.
  const MDWord a = W(panel)->dwDrawOrder;
  W(panel)->dwDrawOrder = W(other)->dwDrawOrder;
  W(other)->dwDrawOrder = a;
  if (up)
    UIWT_ListMoveBefore(l, own, DMLI_Next(l, nb));
  else
    UIWT_ListMoveBefore(l, own, nb);
  return 0;
}

MRESULT UIPMGR_MoveDepthOrderUp(UIPanelManager *m, MHandle panel) {
  return StepPanel(m, panel, true);
}

MRESULT UIPMGR_MoveDepthOrderDown(UIPanelManager *m, MHandle panel) {
  return StepPanel(m, panel, false);
}

// A widget is listed at most once, so it is stepped once per frame however often it asks, and one
// removal is enough.
MRESULT UIPMGR_AddWidgetToTask(UIPanelManager *m, MHandle widget) {
  if (!m) return MERR_INVALID_PARAM;
  if (FindValue(m->taskList, widget)) return 0;
  return DMLI_PushBack(m->taskList, widget) ? 0 : MERR_BAD_STATE;
}

MRESULT UIPMGR_RemoveWidgetFromTask(UIPanelManager *m, MHandle widget) {
  if (!m) return MERR_INVALID_PARAM;
  return DMLI_DeleteItems(m->taskList, widget) ? 0 : MERR_BAD_STATE;
}

MRESULT UIPMGR_AddTouchLink(UIPanelManager *m, MHandle owner, MHandle driven, MDWord animId) {
  if (!m || !m->touchLinks || !owner || !driven) return MERR_INVALID_PARAM;
  UIPMGR_TouchLink *k = (UIPMGR_TouchLink *)UTIL_MMemAlloc(m->memContext, sizeof(UIPMGR_TouchLink));
  if (!k) return MERR_NO_MEMORY;
  k->hOwner = owner;
  k->hDriven = driven;
  k->dwAnimID = animId;
  // From here the list owns the record; it is freed by hand only when the push fails.
  if (DMLI_PushBack(m->touchLinks, k)) return 0;
  UTIL_MMemFree(m->memContext, k);
  return MERR_NO_MEMORY;
}

MVoid UIPMGR_RemoveTouchLink(UIPanelManager *m, MHandle owner, MDWord animId) {
  DMLIList *l = m ? m->touchLinks : MNull;
  for (DMLINode *n = DMLI_Begin(l); n; n = DMLI_Next(l, n)) {
    const UIPMGR_TouchLink *k = (const UIPMGR_TouchLink *)DMLI_Value(l, n);
    if (k && k->hOwner == owner && k->dwAnimID == animId) {
      // The erase invalidates n and its record, so the walk ends here. Only the first match is
      // removed.
      DMLI_Erase(l, n);
      return;
    }
  }
}

MVoid UIPMGR_DropTouchLinks(UIPanelManager *m, MHandle widget) {
  DMLIList *l = m ? m->touchLinks : MNull;
  if (!l || !widget) return;
  // The bindings of other widgets that drive this one go while it still stands: their animation
  // bindings reset its animations as they go. The link is forgotten before the unbinding.
  while (DMLINode *n = FindLink(l, widget, true)) {
    // Copied, since erasing the node frees the record. The search starts from the head after each
    // round because the unbinding may change the list, and each round removes a link, so the loop
    // ends.
    const UIPMGR_TouchLink k = *(const UIPMGR_TouchLink *)DMLI_Value(l, n);
    DMLI_Erase(l, n);
    // A widget that drives its own animation needs no unbinding, as its conjoin goes with it.
    if (k.hOwner != widget) UIWT_UnbindTouch(k.hOwner, k.dwAnimID);
  }
  while (DMLINode *n = FindLink(l, widget, false)) DMLI_Erase(l, n);
}

// The walk of the panel task, kept out of line so that the task's test for an empty list needs
// no stack frame.
__attribute__((noinline)) static MVoid StepWidgets(UIPanelManager *m) {
  // The node may be gone after the send, so it is looked up again by value, without touching the
  // widget. If B of A, B, C leaves the list during its step, C waits for the next frame. A widget
  // appended by a handler can still be reached in this one.
  for (DMLINode *n = DMLI_Begin(m->taskList); n;) {
    MHandle w = DMLI_Value(m->taskList, n);
    UIWT_SendMessage(w, UIMSG_ID_ANIM_STATE, UIMSG_ANIM_STEP, 0);
    // A widget that left the list (or went) ends the walk for this frame.
    DMLINode *still = FindValue(m->taskList, w);
    if (!still) break;
    n = DMLI_Next(m->taskList, still);
  }
}

MRESULT UIPMGR_TaskRun(UIPanelManager *m) {
  if (!m) return MERR_INVALID_PARAM;
  // Most frames no widget asked for a step.
  if (m->taskList && m->taskList->head) StepWidgets(m);
  return 0;
}

MRESULT UIPMGR_GetFontInfo(UIPanelManager *m, QVUI_FontInfo *font) {
  if (!m || !font) return MERR_INVALID_PARAM;
  *font = m->font;
  return 0;
}

// Merges into the stored font, which starts as the default set in UIPMGR_Create, and passes on the
// result of the merge.
MRESULT UIPMGR_SetFontInfo(UIPanelManager *m, const QVUI_FontInfo *font) {
  if (!m) return MERR_INVALID_PARAM;
  return UIWT_MergeFont(&m->font, font);
}

MInt32 UIPMGR_GetUISubID(UIPanelManager *m) {
  return m ? 0 : -1;
}
