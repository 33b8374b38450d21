// The panel manager: owns the loaded panels and decides which is active, who holds the touch
// capture and the key focus, and in which order the panels are drawn. It routes a touch-down to
// the element under the finger through the engine's hit test, runs the per-frame task that steps
// the widgets that asked for it, and unloads and reloads every widget's textures on a deep
// suspend and resume.
#ifndef QVUI_UI_CORE_UIPANELMGR_H
#define QVUI_UI_CORE_UIPANELMGR_H

#include "platform/dmli.h"
#include "qvui/qvui.h"
#include "ui/core/ui_calls.h"

// Capture modes.
#define UIPMGR_CAPTURE_NONE 0
#define UIPMGR_CAPTURE_NORMAL 1
#define UIPMGR_CAPTURE_EXCLUSIVE 2
// The array's first capacity; it doubles when full.
#define UIPMGR_FIRST_CAPACITY 10
// What UIPMGR_BroadCast answers when it went through.
#define UIPMGR_BROADCAST_DONE 12u
// The engine's object property that names the element of an object.
#define UIPMGR_PROP_OBJECT_ELEMENT 0x1024u

struct _tag_UIMessageManager;

typedef struct _tag_UIPanelEntry {
  MHandle hPanel;
  MHandle hCapture;  // null when none
  MInt32 lMode;      // UIPMGR_CAPTURE_...
} UIPanelEntry;

typedef struct _tag_UIPMGR_CreateParam {
  struct _tag_UIMessageManager *msgMgr;
  MHandle app;
} UIPMGR_CreateParam;

// A touch binding by which one widget drives an animation of another: the binding goes when
// either of them goes.
typedef struct _tag_UIPMGR_TouchLink {
  MHandle hOwner;   // the widget whose conjoin holds the binding
  MHandle hDriven;  // the widget whose animation it drives
  MDWord dwAnimID;  // the binding's receiver ID
} UIPMGR_TouchLink;

typedef struct _tag_UIPanelManager {
  struct _tag_UIMessageManager *msgMgr;
  MHandle app;
  MHandle hFocus;
  UIPanelEntry *entries;
  MInt32 count;
  MInt32 capacity;
  MHandle memContext;
  QVUI_FontInfo font;
  DMLIList *taskList;  // widgets that receive the per-frame step
  MHandle hHitElement;
  MHandle hRefElement;
  DMLIList *drawOrderList;  // panels in ascending draw order
  // Beyond the fields of the record: the touch bindings that drive another widget's animation.
  DMLIList *touchLinks;  // UIPMGR_TouchLink
} UIPanelManager;

// Life.
MRESULT UIPMGR_Create(const UIPMGR_CreateParam *param, UIPanelManager **manager);
MRESULT UIPMGR_Destroy(UIPanelManager *manager);

// Panels.
MRESULT UIPMGR_LoadPanel(UIPanelManager *manager, const MVoid *uid, MDWord panelId,
                         const UIHostPeer *peer, MHandle *panel);
MRESULT UIPMGR_AddPanel(UIPanelManager *manager, MHandle panel);
MRESULT UIPMGR_UnloadPanel(UIPanelManager *manager, MHandle panel);
MHandle UIPMGR_GetPanel(UIPanelManager *manager, MDWord widgetId);
MHandle UIPMGR_GetActivePanel(UIPanelManager *manager);
MRESULT UIPMGR_SetActive(UIPanelManager *manager, MHandle widget);
MHandle UIPMGR_GetWidget(UIPanelManager *manager, MDWord widgetId);
MRESULT UIPMGR_BroadCast(UIPanelManager *manager, MInt32 visibleOnly, MDWord msgId,
                         QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIPMGR_UnloadTexture(UIPanelManager *manager);
MRESULT UIPMGR_LoadTexture(UIPanelManager *manager);

// Capture, focus and hit test.
MHandle UIPMGR_GetCapturedPanel(UIPanelManager *manager);
MRESULT UIPMGR_SetCapture(UIPanelManager *manager, MHandle widget, MInt32 mode);
MRESULT UIPMGR_ReleaseCapture(UIPanelManager *manager);
MRESULT UIPMGR_OnTouchDown(UIPanelManager *manager, MInt32 x, MInt32 y);
MRESULT UIPMGR_OnTouchDownRelease(UIPanelManager *manager);
// Clears the widget from every capture and from the focus: called when it goes. 5.
MRESULT UIPMGR_RemovePanel(UIPanelManager *manager, MHandle widget);
MRESULT UIPMGR_SetFocus(UIPanelManager *manager, MHandle widget);
MHandle UIPMGR_GetFocus(UIPanelManager *manager);
MRESULT UIPMGR_HitElement(UIPanelManager *manager, MInt32 x, MInt32 y, MHandle *element);
MHandle UIPMGR_GetHitElement(UIPanelManager *manager);
MRESULT UIPMGR_SetRefElement(UIPanelManager *manager, MHandle widget, MDWord elementId);
MHandle UIPMGR_GetRefElement(UIPanelManager *manager);
// Forgets an element that goes: it is no longer the hit or the reference element.
MVoid UIPMGR_ForgetElement(UIPanelManager *manager, MHandle element);

// Draw order of the panels.
MRESULT UIPMGR_SetDrawOrder(UIPanelManager *manager, MHandle panel, MDWord order);
MRESULT UIPMGR_MoveDepthOrderUp(UIPanelManager *manager, MHandle panel);
MRESULT UIPMGR_MoveDepthOrderDown(UIPanelManager *manager, MHandle panel);

// Touch bindings across widgets. Add: 0, 4 when memory runs out, 2 for null. Remove forgets the
// link of the owner's binding. Drop is called when a widget goes: every binding that drives one
// of its animations is unbound from its owner's conjoin, and the links it owns are forgotten
// (its conjoin goes with it).
MRESULT UIPMGR_AddTouchLink(UIPanelManager *manager, MHandle owner, MHandle driven, MDWord animId);
MVoid UIPMGR_RemoveTouchLink(UIPanelManager *manager, MHandle owner, MDWord animId);
MVoid UIPMGR_DropTouchLinks(UIPanelManager *manager, MHandle widget);

// The per-frame task.
MRESULT UIPMGR_AddWidgetToTask(UIPanelManager *manager, MHandle widget);
MRESULT UIPMGR_RemoveWidgetFromTask(UIPanelManager *manager, MHandle widget);
MRESULT UIPMGR_TaskRun(UIPanelManager *manager);

// Font.
MRESULT UIPMGR_GetFontInfo(UIPanelManager *manager, QVUI_FontInfo *font);
MRESULT UIPMGR_SetFontInfo(UIPanelManager *manager, const QVUI_FontInfo *font);
MInt32 UIPMGR_GetUISubID(UIPanelManager *manager);

#endif
