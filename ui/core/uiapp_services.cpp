// The application's services: the host callbacks, UI folders, input, tasks, the moving kinetic
// objects, redraws, snapshots, the bitmap cache and logging.
#include <stdio.h>
#include <string.h>

#include "engine/qvae_offscreen.h"
#include "platform/ui_alloc.h"
#include "qvui/qverror.h"
#include "ui/core/ui_calls.h"
#include "ui/core/uiapp.h"
#include "ui/core/uimessagemgr.h"
#include "ui/core/uipaint.h"
#include "ui/core/uipanelmgr.h"
#include "ui/core/uiutils.h"

namespace {

inline UIAPP_Context *A(MHandle app) {
  return (UIAPP_Context *)app;
}

// An engine handle points to an object whose first word is the address of its function table, so
// one read through the handle gives the table. The handle must not be null.
const QVAE_Interface *Engine(MHandle engine) {
  return *(const QVAE_Interface **)engine;
}

}  // namespace

MRESULT UIAPP_Notify(MHandle app, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!app) return MERR_INVALID_PARAM;
  const UIAPP_Context *a = A(app);
  // A missing host function answers 3, which callers can tell from the 2 of a bad argument.
  // Otherwise the host's own result is passed on unchanged.
  if (!a->fnMsgProc) return MERR_UNSUPPORTED;
  return (MRESULT)a->fnMsgProc(a->hUserData, msgId, p1, p2);
}

MRESULT UIAPP_DrawTextToBuf(MHandle app, const MChar *text, const struct _tag_QVUI_FontInfo *font,
                            MRECT *rect, MBITMAP *bitmap) {
  if (!app || !text || !font || !rect || !bitmap) return MERR_INVALID_PARAM;
  const UIAPP_Context *a = A(app);
  if (!a->fnDrawText) return MERR_UNSUPPORTED;
  return (MRESULT)a->fnDrawText(a->hUserData, text, font, rect, bitmap);
}

MRESULT UIAPP_GetTextPXSize(MHandle app, const MChar *text, const struct _tag_QVUI_FontInfo *font,
                            MInt32 *width, MInt32 *height) {
  if (!app || !text || !font || !width || !height) return MERR_INVALID_PARAM;
  const UIAPP_Context *a = A(app);
  if (!a->fnMeasureText) return MERR_UNSUPPORTED;
  return (MRESULT)a->fnMeasureText(a->hUserData, text, font, width, height);
}

MRESULT UIAPP_RegisterUIFolder(MHandle app, const MChar *path) {
  if (!app || !path) return MERR_INVALID_PARAM;
  // A path that does not fit its block is refused: cut, it would name another folder.
  const size_t len = strnlen(path, UIAPP_FOLDER_SIZE);
  // The limit keeps one byte for the terminator: in a block of 256 bytes a path of 255 characters
  // passes and one of 256 is refused. strnlen reads no further than the block size, even in a
  // longer path.
  if (len >= UIAPP_FOLDER_SIZE) return MERR_INVALID_PARAM;
  MChar *block = (MChar *)UTIL_MMemAlloc(app, UIAPP_FOLDER_SIZE);
  if (!block) return MERR_NO_MEMORY;
  // The copy below leaves out the terminator, so the zeroed block supplies it.
  memset(block, 0, UIAPP_FOLDER_SIZE);
  memcpy(block, path, len);
  // From here the list holds the block. Only a failed insertion leaves it with this function,
  // which must then free it.
  if (!DMLI_PushBack(A(app)->uiFolders, block)) {
    UTIL_MMemFree(app, block);
    return MERR_NO_MEMORY;
  }
  return 0;
}

MRESULT UIAPP_InjectMsg(MHandle app, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!app) return MERR_INVALID_PARAM;
  // Input is taken only while the application runs: a suspended instance answers 5 and the message
  // goes nowhere.
  if (A(app)->runState != UIAPP_STATE_RUNNING) return MERR_BAD_STATE;
  if (!A(app)->msgMgr) return MERR_BAD_STATE;
  return UIMSG_InjectMessage((UIMessageManager *)A(app)->msgMgr, msgId, p1, p2);
}

MRESULT UIAPP_LoadPanel(MHandle app, const MVoid *uid, MDWord panelId, const UIHostPeer *peer,
                        MHandle *panel) {
  if (!app) return MERR_INVALID_PARAM;
  return UIPMGR_LoadPanel((UIPanelManager *)A(app)->panelMgr, uid, panelId, peer, panel);
}

MRESULT UIAPP_LoadWidget(MHandle app, const QVUI_UID *uid, const MDWord *ids, MDWord count,
                         MHandle parent, const UIHostPeer *peer, MHandle *widget) {
  if (!app) return MERR_INVALID_PARAM;
  if (!A(app)->uiSystem) return MERR_BAD_STATE;
  MHandle loader = UIAPP_GetXulloader(app, uid);
  if (!loader || !g_UIResourceCalls.QVUI_XulLDLoadWidget) return MERR_INVALID_PARAM;
  // The table row takes the output widget before the peer, the reverse of this function's own
  // order, and also gets the panel manager.
  return g_UIResourceCalls.QVUI_XulLDLoadWidget(loader, ids, count, parent, widget, peer,
                                                A(app)->panelMgr);
}

MRESULT UIAPP_UnloadPanel(MHandle app, MHandle panel) {
  if (!app) return MERR_INVALID_PARAM;
  if (!A(app)->panelMgr) return MERR_BAD_STATE;
  return UIPMGR_UnloadPanel((UIPanelManager *)A(app)->panelMgr, panel);
}

MHandle UIAPP_GetPanel(MHandle app, MDWord panelId) {
  return app ? UIPMGR_GetPanel((UIPanelManager *)A(app)->panelMgr, panelId) : MNull;
}

MHandle UIAPP_GetActivePanel(MHandle app) {
  return app ? UIPMGR_GetActivePanel((UIPanelManager *)A(app)->panelMgr) : MNull;
}

MHandle UIAPP_GetTouchGesture(MHandle app) {
  return app ? (MHandle)UIMSG_GetTouchGesture((UIMessageManager *)A(app)->msgMgr) : MNull;
}

MRESULT UIAPP_SetUIAsnyc(MHandle app, MInt32 value) {
  (void)value;
  if (!app) return MERR_INVALID_PARAM;
  // Switching is not supported for any value, so nothing is stored; only a null application gets a
  // different code.
  return MERR_UNSUPPORTED;
}

MRESULT UIAPP_RegisterTask(MHandle app, MDWord priority, MVoid *userData, QVUI_TaskFn fn,
                           MInt32 *handle) {
  // Registration answers 0xFFFFFFFF both for a null application and for a missing task runner,
  // whereas UIAPP_UnregisterTask tells the two apart with 2 and 5.
  if (!app || !A(app)->taskRunner) return 0xFFFFFFFFu;
  return DMTR_RegisterTask(A(app)->taskRunner, priority, userData, fn, handle);
}

MRESULT UIAPP_UnregisterTask(MHandle app, MInt32 handle) {
  if (!app) return MERR_INVALID_PARAM;
  if (!A(app)->taskRunner) return MERR_BAD_STATE;
  return DMTR_UnregisterTask(A(app)->taskRunner, handle);
}

// Keeps the list as a set of object addresses: a nonzero flag adds the object unless it is there,
// zero removes it if it is. Repeating a call changes nothing and still answers 0, so adding one
// object twice and another once gives a count of 2.
MRESULT UIAPP_ActiveTBC(MHandle app, MHandle object, MInt32 flag) {
  if (!app || !object || !A(app)->activeTBC) return MERR_INVALID_PARAM;
  DMLIList *list = A(app)->activeTBC;
  DMLINode *node = MNull;
  // The scan stops at the first match, which is enough because an object is added only after it
  // was not found.
  for (DMLINode *n = DMLI_Begin(list); n && !node; n = DMLI_Next(list, n))
    if (DMLI_Value(list, n) == object) node = n;
  if (flag && !node) return DMLI_PushBack(list, object) ? 0 : MERR_NO_MEMORY;
  if (!flag && node) DMLI_Erase(list, node);
  return 0;
}

MInt32 UIAPP_GetActiveTBCCount(MHandle app) {
  return app ? (MInt32)DMLI_Size(A(app)->activeTBC) : 0;
}

MRESULT UIAPP_RefreshUI(MHandle app) {
  if (!app) return MERR_INVALID_PARAM;
  UIPaint *paint = UIAPP_GetPaintMgr(app);
  // The paint component may be missing even when an engine is bound, so it is tested by itself.
  if (!paint) return MERR_BAD_STATE;
  return UIPT_RefreshUI(paint);
}

MRESULT UIAPP_SetResCacheSize(MHandle app, MInt32 limit) {
  if (!app) return MERR_INVALID_PARAM;
  // A missing manager and an empty table row give the same answer, since the limit cannot be set
  // in either case.
  if (!A(app)->resMgr || !g_UIResourceCalls.UIRLMGR_SetCacheLimit) return MERR_BAD_STATE;
  return g_UIResourceCalls.UIRLMGR_SetCacheLimit(A(app)->resMgr, limit);
}

MInt32 UIAPP_GetResCacheSize(MHandle app) {
  // The result has no room for an error code, so 0 also stands for a missing application, manager
  // or table row.
  if (!app || !A(app)->resMgr || !g_UIResourceCalls.UIRLMGR_GetCacheLimit) return 0;
  return g_UIResourceCalls.UIRLMGR_GetCacheLimit(A(app)->resMgr);
}

MRESULT UIAPP_CleanResourceCache(MHandle app) {
  if (!app) return MERR_INVALID_PARAM;
  if (!A(app)->resMgr || !g_UIResourceCalls.UIRLMGR_ClearUnusedCache) return MERR_BAD_STATE;
  return g_UIResourceCalls.UIRLMGR_ClearUnusedCache(A(app)->resMgr);
}

MRESULT UIAPP_Snapshot(MHandle app, const MRECT *rect, MBITMAP *bitmap) {
  if (!app || !rect || !bitmap) return MERR_INVALID_PARAM;
  MHandle engine = UIAPP_GetCurQVAE(app);
  if (!engine) return MERR_INVALID_PARAM;
  // The whole screen as it stands: no objects, the rectangle, clear colour 0, capture mode.
  QVAE_BitmapRequest req;
  // The request starts uninitialised and is filled field by field; a field added to the record
  // must be set here as well.
  req.phObjects = MNull;
  req.lObjectCount = 0;
  req.rect[0] = rect->left;
  req.rect[1] = rect->top;
  req.rect[2] = rect->right;
  req.rect[3] = rect->bottom;
  memset(req.clearColor, 0, sizeof(req.clearColor));
  req.lMode = 0;
  return Engine(engine)->RenderToBitmap(engine, &req, bitmap);
}

MRESULT UIAPP_ClearScreen(MHandle app, MInt32 count, const MByte *color) {
  MHandle engine = UIAPP_GetCurQVAE(app);
  // A missing engine answers 2 here, as in UIAPP_Snapshot, and not the 5 that most settings give.
  if (!engine) return MERR_INVALID_PARAM;
  return Engine(engine)->ClearScreen(engine, count, color);
}

MRESULT UIAPP_RegisterLogger(MHandle app, QVUI_FnLogger logger) {
  if (!app || !logger) return MERR_INVALID_PARAM;
  // The logger is only stored. The version line goes through UIAPP_OutputLog, which drops it, so
  // registering does not call the function.
  A(app)->fnLogger = logger;
  MChar line[256];
  memset(line, 0, sizeof(line));
  // The compiler fills in the date and time when it builds this source file, so they tell the age
  // of this file's object code, not of the whole library.
  snprintf(line, sizeof(line), "[QVUI2.0]QVUI Version: %s %s\r\n", __DATE__, __TIME__);
  return UIAPP_OutputLog(app, 0, line);
}

MRESULT UIAPP_OutputLog(MHandle app, MInt32 level, const MChar *text) {
  (void)app;
  (void)level;
  (void)text;
  return 0;
}

MRESULT UIAPP_Log(MHandle app, MInt32 flag) {
  // Answers 0 only for an application together with a nonzero flag, and stores nothing; the kept
  // flag is changed by UIAPP_SetLogFlag.
  return app && flag ? 0 : MERR_INVALID_PARAM;
}
