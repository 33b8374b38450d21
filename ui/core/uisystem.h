// The UI system: the display side of an instance, made when the host binds a surface. Its
// creation registers the four frame tasks, reads the display description of the first UI
// library, builds the display pipeline (core, driver, frames), creates and initialises the
// engine, derives the screen-to-UI ratio, installs the notification manager as the engine's
// event callback and opens the first library as a subsystem. It owns the subsystems, the paint
// component, the notification manager, the display pipeline and the engine.
#ifndef QVUI_UI_CORE_UISYSTEM_H
#define QVUI_UI_CORE_UISYSTEM_H

#include "platform/dmli.h"
#include "qvui/qvui.h"
#include "ui/core/uisubsystem.h"

// Frame IDs a display profile may name.
#define UISYS_FRAME_COUNT 8
// Display types: the OpenGL ES 1 and 2 surfaces, no GL; 1 and 3 draw into a pixmap surface.
#define UISYS_DISPLAY_GLES1 0
#define UISYS_DISPLAY_GLES2 2
#define UISYS_DISPLAY_NONE 4
// Display modes: not yet built, drawn by OpenGL (the surfaces disabled), through the surfaces.
#define UISYS_MODE_NONE 0
#define UISYS_MODE_OPENGL 1
#define UISYS_MODE_SURFACES 2

struct _tag_UIPaint;
struct _tag_UINotifyMgr;

// An item of the subsystem list: the library's UID (zeros without one) and its subsystem.
typedef struct _tag_UISubSystemEntry {
  QVUI_UID uid;
  UISubSystem *sub;
} UISubSystemEntry;

typedef struct _tag_UISystem {
  DMLIList *subsystems;  // UISubSystemEntry; the first is the active library
  MInt32 firstSubsystem;
  struct _tag_UIPaint *paint;
  MHandle dispCore;
  MHandle frames[UISYS_FRAME_COUNT];  // by frame ID
  MInt32 defaultFrameType;            // -1 until the pipeline stands
  MHandle app;
  MHandle nativeWindow;
  MHandle deviceContext;
  MRECT viewport;  // screen pixels
  MInt32 displayMode;
  MInt32 displayType;
  MInt32 msgTask;
  MInt32 paintTask;
  MInt32 panelTask;
  MInt32 comAnimTask;
  struct _tag_UINotifyMgr *notifyMgr;
  MHandle engine;
  MChar xulPath[UISUB_PATH_SIZE];  // of the first library
} UISystem;

// The display-start-up parameter built by UIAPP_InitDisplay.
typedef struct _tag_UISystemParam {
  MHandle nativeWindow;
  MHandle deviceContext;
  MRECT viewport;
  MHandle app;
  MInt32 displayType;
  const QVUI_UID *uid;  // null: the first UI folder
} UISystemParam;

// The 28-byte record of the engine's ScreenRotate slot.
typedef struct _tag_UISYS_ScreenRotate {
  MRECT viewport;
  MFloat ratioX;
  MFloat ratioY;
  MInt32 reserved;
} UISYS_ScreenRotate;

// The 24-byte record of a change of screen.
typedef struct _tag_UISYS_ChangeScreen {
  MRECT viewport;
  MFloat ratioX;
  MFloat ratioY;
} UISYS_ChangeScreen;

// Creates the UI system. 0 and the system; on failure nothing of it remains (no task, no
// engine), *out is null and the code is returned: 2 null argument or a frame ID outside 0 to 7;
// 3 an anti-aliasing type, EGL format or display type out of range; 4 no memory; 5 no UI folder
// holds the UID; 0x8000000C no "xul.xbl"; the display pipeline's, engine's, GL layer's and first
// library's codes.
MRESULT QVUISystemCreate(const UISystemParam *param, UISystem **out);
// Removes the tasks, destroys the subsystems, paint component, notification manager, frames,
// display core and engine, and frees the system. Null does nothing.
MVoid QVUISystemDestroy(UISystem *sys);

// Accessors (null, or -1 for the integers, for a null system unless said).
MHandle QVUISystemGetQVAE(const UISystem *sys);
struct _tag_UINotifyMgr *QVUISystemGetNotifyMgr(const UISystem *sys);
struct _tag_UIPaint *QVUISystemGetPaint(const UISystem *sys);
MHandle QVUISystemGetApp(const UISystem *sys);
MHandle QVUISystemGetQVCM(const UISystem *sys);
MHandle QVUISystemGetNativeWnd(const UISystem *sys);
MHandle QVUISystemGetDeviceContext(const UISystem *sys);
MRESULT QVUISystemSetNativeWnd(UISystem *sys, MHandle window);  // 2 for null
MRESULT QVUISystemSetDeviceContext(UISystem *sys, MHandle dc);  // 2 for null
// The frame of an index 0 to 7 (the index goes to the optional out word); else null.
MHandle QVUISystemGetFrame(const UISystem *sys, MInt32 index, MInt32 *outIndex);
MInt32 QVUISystemGetDefaultFrameType(const UISystem *sys);
MInt32 QVUISystemGetSurfaceID(const UISystem *sys);  // the display type
UISubSystem *QVUISystemGetActiveSubSystem(const UISystem *sys);
MInt32 QVUISystemGetWTType(const UISystem *sys);
// 0; 2 without a UI library; -1 for a null system.
MRESULT QVUISystemSetWTType(UISystem *sys, MInt32 type);
// Sets the display mode to OpenGL; 1 (0 for null).
MInt32 QVUISystemIsOpenGLMode(UISystem *sys);
MHandle QVUISystemGetDisplayMgr(const UISystem *sys);
// The message manager is the application's: always null.
MHandle QVUISystemGetMsgMgr(const UISystem *sys);

// Surface information from the display core (its display type preset to the system's); the
// core's result. 2 for a null argument or without a core.
MRESULT QVUISystemGetDisplayInfo(const UISystem *sys, MInt32 surface, QVUI_DisplayInfo *info);

// Engine requests: 2 for a null argument or without an engine unless said.
MRESULT QVUISystemChangeScreen(UISystem *sys, const UISYS_ChangeScreen *screen);
MRESULT QVUISystemSetOffScreenBuffer(UISystem *sys, MBITMAP *bitmap);
MRESULT QVUISystemReInitializeGLES(UISystem *sys);
// Not available: 3 (2 for a null argument).
MRESULT QVUISystemGetUpdateRect(const UISystem *sys, MRECT *rect);
// Installs the notification manager as the engine's notification callback again; 0 also
// without an engine; 2 for null.
MRESULT QVUISystemRestoreAnimaitonCallback(UISystem *sys);

// Display mode switches (the application's message 0x10A); 0.
MRESULT QVUISystemSwitchDisplay(UISystem *sys, MInt32 openGL);
// Frame 0's viewport and extent. 0; 2 for null.
MRESULT QVUISystemGetViewPort(const UISystem *sys, MRECT *rect);
// Updates frame 0 in display mode 2. 0; 2 for null.
MRESULT QVUISystemRefreshDisplay(UISystem *sys);

// UI libraries by UID (null: the active one); a library is opened on first use.
UISubSystem *QVUISystemGetSubsystemByUID(UISystem *sys, const QVUI_UID *uid);
MHandle QVUISystemGetXulLoaderByUID(UISystem *sys, const QVUI_UID *uid);
// The design size; 2 when the library cannot be had.
MRESULT QVUISystemGetSurfaceSize(UISystem *sys, const QVUI_UID *uid, MInt32 *width, MInt32 *height);
// The bin ID; 2 for a null system, 5 when the library cannot be had.
MInt32 QVUISystemGetBinID(UISystem *sys, const QVUI_UID *uid);
// Every library switches its string file; 0, 2 for null, 5 for an empty list entry.
MRESULT QVUISystemSetLanguage(UISystem *sys, MInt32 language);

// The engine's log callback: writes nothing; 0.
MRESULT QVUI_PrintQvaeLog(MVoid *user, const MChar *text);

// Tests only: the function that plugs the GL layer into a synchronous instance's engine (null
// restores the real one). A recording engine has no GL fields to plug into.
typedef MRESULT (*UISYS_RegisterESFn)(MHandle engine);
MVoid UISYS_TestSetRegisterES(UISYS_RegisterESFn fn);

#endif
