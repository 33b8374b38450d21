// Internal call tables through which the UI core reaches parts that are built after it: the UI
// resource loading (subsystem 4), the widget controls (subsystem 5) and the widget messages of
// the core's own widget layer. The part that provides the functions installs them; an empty
// entry answers as for a missing object (the callers say what that is).
#ifndef QVUI_UI_CORE_UI_CALLS_H
#define QVUI_UI_CORE_UI_CALLS_H

#include "qvui/qvcm.h"
#include "qvui/qvstream.h"
#include "qvui/qvui.h"
#include "ui/core/uiapp_resources.h"

// The parameter of the resource (bitmap cache) manager's create: the application and the byte
// limit (0: the default of 1 MiB; -1: no limit). The application gives 0.
typedef struct _tag_UIRLMGR_CreateParam {
  MHandle app;
  MInt32 limit;
} UIRLMGR_CreateParam;

// The parameters of the string loader (the package: a string file, or null for none yet) and of
// the page-turn loader (the base path of its ".ue" files and the component that attaches them).
typedef struct _tag_UISL_CreateParam {
  MHandle app;
  const MChar *packageName;
} UISL_CreateParam;

typedef struct _tag_UIUL_CreateParam {
  MHandle app;
  const MChar *basePath;
  MHandle component;
} UIUL_CreateParam;

// The parameter of the UI library loader: the application, the open "xul.xbl" (it stays the
// caller's), a word handed on to the reader, and the library's UID (copied; null: paths carry a
// zero UID).
typedef struct _tag_XulLoaderParam {
  MHandle app;
  MStream stream;
  MDWord word;
  const QVUI_UID *uid;
} XulLoaderParam;

struct _tag_DisplayProfile;

// Subsystem 4: UI resource loading. The loaders are handles; an empty entry answers as for a
// null loader (2, or 0 for the getters).
typedef struct _tag_UIResourceCalls {
  // The bitmap cache, shared by the image loaders of every library.
  MRESULT (*UIRLMGR_Create)(const UIRLMGR_CreateParam *param, MHandle *manager);
  MVoid (*UIRLMGR_Destroy)(MHandle manager);
  MRESULT (*UIRLMGR_SetCacheLimit)(MHandle manager, MInt32 limit);
  MInt32 (*UIRLMGR_GetCacheLimit)(MHandle manager);
  MRESULT (*UIRLMGR_ClearUnusedCache)(MHandle manager);

  // The string loader of a library.
  MRESULT (*UISL_Create)(const UISL_CreateParam *param, MHandle *loader);
  MRESULT (*UISL_Destroy)(MHandle loader);
  MRESULT (*UISL_SetTextPacakge)(MHandle loader, const MChar *packageName);
  MRESULT (*UISL_LoadString)(MHandle loader, MDWord textId, MWChar *buffer, MInt32 size);

  // The page-turn loader of a library: portrait (P) and landscape (L) files.
  MRESULT (*UIUL_Create)(const UIUL_CreateParam *param, MHandle *loader);
  MRESULT (*UIUL_Destroy)(MHandle loader);
  MRESULT (*UIUL_LoadP)(MHandle loader, MInt32 *handle);
  MRESULT (*UIUL_LoadL)(MHandle loader, MInt32 *handle);

  // The UI library loader: its life, the 3D package's bin ID, the resource names (image file,
  // 3D package, language code) and the display profile.
  MRESULT (*QVUI_XulLDCreate)(const XulLoaderParam *param, MHandle *loader);
  MRESULT (*QVUI_XulLDDestroy)(MHandle loader);
  MRESULT (*QVUI_XulLDSetBinID)(MHandle loader, MDWord binId);
  MRESULT(*QVUI_XulLDGetResource)
  (MHandle loader, MDWord unused, MChar *imageFile, MInt32 imageFileSize, MChar *package,
   MInt32 packageSize, MChar *language);
  MRESULT (*QVUI_XulLDLockDisplay)(MHandle loader, struct _tag_DisplayProfile **profile);
  MRESULT (*QVUI_XulLDUnlockDisplay)(MHandle loader, struct _tag_DisplayProfile **profile);
} UIResourceCalls;

// Subsystem 5: the create functions of the layout and the eleven control classes, in the order
// in which the instance registers them.
typedef struct _tag_UIControlCalls {
  QVCM_CreateFunc UILayout_CreateComponent;    // 0x7FFF0022
  QVCM_CreateFunc UIBT_CreateComponent;        // 0x7FFFE001 button
  QVCM_CreateFunc UICB_CreateComponent;        // 0x7FFFE002 check box
  QVCM_CreateFunc UIRB_CreateComponent;        // 0x7FFFE003 radio box
  QVCM_CreateFunc UIST_CreateComponent;        // 0x7FFFE004 static text
  QVCM_CreateFunc UISB_CreateComponent;        // 0x7FFFE005 scroll bar
  QVCM_CreateFunc UISLB_CreateComponent;       // 0x7FFFE006 slider bar
  QVCM_CreateFunc UILV_CreateComponent;        // 0x7FFFE00A list view
  QVCM_CreateFunc UIGridView_CreateComponent;  // 0x7FFFE00C grid view
  QVCM_CreateFunc UISV_CreateComponent;        // 0x7FFFE008 scroll view
  QVCM_CreateFunc UIPS_CreateComponent;        // 0x7FFFE00D progress bar
  QVCM_CreateFunc UITP_CreateComponent;        // 0x7FFFE012 turn page
} UIControlCalls;

// The widget layer: a message sent at once to a widget's message procedure, and a message
// queued for the message task. An empty entry answers 5.
typedef struct _tag_UIWidgetCalls {
  MRESULT (*SendMessage)(MHandle widget, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);
  MRESULT (*PostMessage)(MHandle widget, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);
} UIWidgetCalls;

extern UIResourceCalls g_UIResourceCalls;
extern UIControlCalls g_UIControlCalls;
extern UIWidgetCalls g_UIWidgetCalls;

// Sends or posts through the widget table: 5 while its entry is empty.
MRESULT UI_SendWidgetMessage(MHandle widget, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);
MRESULT UI_PostWidgetMessage(MHandle widget, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);

#endif
