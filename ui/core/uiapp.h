// The application object: the root of one library instance (class 0x1000). It keeps the host's
// callbacks, the instance settings and a 512 KiB pool behind the UI allocator, owns every
// manager and the UI system, and is the one place where the rest of the core reaches the host,
// the managers and the current engine.
#ifndef QVUI_UI_CORE_UIAPP_H
#define QVUI_UI_CORE_UIAPP_H

#include "platform/dmli.h"
#include "qvui/qvui.h"
#include "ui/core/dmtaskrunner.h"

#define UIAPP_CLASS 0x1000u
// Size of the pool buffer.
#define UIAPP_POOL_SIZE 0x80000u
// Run states.
#define UIAPP_STATE_RUNNING 0
#define UIAPP_STATE_SUSPENDED 1
#define UIAPP_STATE_DEEP_SUSPENDED 2
// Bytes of a UI folder path's block; a path must be shorter.
#define UIAPP_FOLDER_SIZE 256
// Bytes of the EGL attribute list field.
#define UIAPP_EGL_ATTRIB_SIZE 128
// The default language: "text_en.dat".
#define UIAPP_DEFAULT_LANGUAGE 17
// Application message: a loaded panel's OpenGL-mode flag switches the display.
#define UIAPP_MSG_SWITCH_DISPLAY 0x10Au
// Messages of the widget layer the application sends.
#define UIAPP_MSG_PANEL_ACTIVE 0x100Du
#define UIAPP_MSG_UI_ASYNC 0x100Fu

struct _tag_UIPaint;
struct _tag_UINotifyMgr;
struct _tag_DMCAM_ComAnim;
struct _tag_DMCAM_ComAnimParam;
struct _tag_DMAM_UserAnimDesc;
struct _tag_DMAM_TemplateDesc;

typedef struct _tag_UIAPP_Interface {
  /* 0 */ MRESULT (*Init)(MHandle app, const QVUI_AppInitParam *param);
  /* 1 */ MRESULT (*Destroy)(MHandle app);
  /* 2 */ MRESULT (*Reserved2)(MHandle app);
  /* 3 */ MRESULT (*GetVersionInfo)(MHandle app, MDWord *major, MDWord *minor, MDWord *build,
                                    MChar *text, MDWord size);
  /* 4 */ MRESULT (*MsgProc)(MHandle app, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);
} UIAPP_Interface;

// What the UI system holds of the display, given to an application without one by tests.
typedef struct _tag_UIAPP_TestDisplay {
  MHandle engine;
  MHandle nativeWindow;
  MHandle deviceContext;
  MInt32 displayType;
  MHandle dispCore;
  MHandle frames[8];
  MInt32 defaultFrameType;
  struct _tag_UINotifyMgr *notifyMgr;
  struct _tag_UIPaint *paint;
  MHandle xulLoader;  // the loader of every UI library
} UIAPP_TestDisplay;

// What the instance properties keep for later: the texture manager's starting limit, set before a
// display is bound, and the instance's own copies of the records the engine reads at later
// frames (the off-screen target; the read-back target and rectangle).
typedef struct _tag_UIAPP_PropState {
  MInt32 textureLimitSet;
  MInt32 textureLimit;
  MBITMAP offscreen;
  MBITMAP readBackTarget;
  MRECT readBackRect;
} UIAPP_PropState;

typedef struct _tag_UIAPP_Context {
  const UIAPP_Interface *pVTable;  // points to vt
  MHandle hQvcm;
  UIAPP_Interface vt;
  QVUI_FnMsgProc fnMsgProc;
  QVUI_FnDrawText fnDrawText;
  QVUI_FnMeasureText fnMeasureText;
  QVUI_FnLoadString fnLoadString;
  QVUI_FnLogger fnLogger;
  MHandle hUserData;
  QVUI_SyncProcs syncProcs;  // host order
  MUInt8 runState;
  MHandle qvcm;
  MHandle uiSystem;
  TaskRunner *taskRunner;
  MRECT viewport;
  MInt32 logFlag;
  MInt32 language;
  DMLIList *uiFolders;
  MHandle msgMgr;
  MHandle textureMgr;
  MHandle shadingMgr;
  MHandle panelMgr;
  MHandle resMgr;
  MHandle textElemMgr;
  MHandle animMgr;
  MHandle comAnimMgr;
  MInt32 creationMode;
  MInt32 aaType;
  MInt32 eglAttribs[UIAPP_EGL_ATTRIB_SIZE / 4];
  MInt32 eglAttribLength;
  MInt32 eglAttribSet;
  MInt32 quality;
  MInt32 depthTest;
  MInt32 cleanState[2];  // clear mode and clear colour
  MInt32 cfType;
  MInt32 async;
  DMLIList *activeTBC;
  MInt32 eglFormat;
  MFloat ratioX;
  MFloat ratioY;
  MInt32 specialPlatform;
  MVoid *poolBuffer;
  MInt32 eglEnable;
  MInt32 touchActive;
  MHandle pool;
  UIAPP_TestDisplay *testDisplay;  // tests only: the display of an application without UI system
  UIAPP_PropState props;
} UIAPP_Context;

// Create function of UIAPP_CLASS: a zeroed object from the heap. 2 null argument, 4 no memory.
MRESULT UIAPP_CreateComponent(MHandle hQvcm, MVoid **object);
// Fills the table and stores the component manager.
MVoid VUIAPP_InitInterface(UIAPP_Context *app, MHandle hQvcm);
MRESULT VUIAPP_Init(MHandle app, const QVUI_AppInitParam *param);
MRESULT VUIAPP_Destroy(MHandle app);
MRESULT VUIAPP_MsgProc(MHandle app, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);

// Life cycle.
MRESULT UIAPP_DoStep(MHandle app);
MRESULT UIAPP_StateControl(MHandle app, MInt32 state);
// Binds the display: the UI system for the library of that UID (null: the first UI folder) on
// the window, then the texture manager. 2 for a null application or viewport; 5 when a display
// is bound already (the first stays); the UI system's or texture manager's code.
MRESULT UIAPP_InitDisplay(MHandle app, const QVUI_UID *uid, MInt32 displayType,
                          MHandle nativeWindow, MHandle deviceContext, const MRECT *viewport);

// Accessors (null or 0 for a null application unless said).
MHandle UIAPP_GetQVCM(MHandle app);
MHandle UIAPP_GetMsgMgr(MHandle app);
MHandle UIAPP_GetPanelMgr(MHandle app);
TaskRunner *UIAPP_GetTaskMgr(MHandle app);
MHandle UIAPP_GetCurTextureMgr(MHandle app);
MHandle UIAPP_GetResMgr(MHandle app);
MHandle UIAPP_GetTextElemMgr(MHandle app);
MHandle UIAPP_GetShadingMgr(MHandle app);
MHandle UIAPP_GetAnimMgr(MHandle app);
MHandle UIAPP_GetComAnimMgr(MHandle app);
MHandle UIAPP_GetUserData(MHandle app);
MHandle UIAPP_GetUISystem(MHandle app);
MHandle UIAPP_GetMemPool(MHandle app);
MVoid *UIAPP_GetMemBuffer(MHandle app);
MInt32 UIAPP_IsAsync(MHandle app);      // 1 or 0; 2 for null
MInt32 UIAPP_GetLanguage(MHandle app);  // 2 for null
MInt32 UIAPP_GetVersion(MHandle app);   // the creation mode
MRESULT UIAPP_GetRatio(MHandle app, MFloat *x, MFloat *y);
MRESULT UIAPP_GetViewPort(MHandle app, MRECT *rect);
// The viewport in UI units: left and right divided by ratio x, top and bottom by ratio y
// (truncated). A ratio of 0 or not finite leaves that axis in screen pixels.
MRESULT UIAPP_GetUiRect(MHandle app, MRECT *rect);
MRESULT UIAPP_GetSyncProc(MHandle app, QVUI_SyncProcs *procs);
// 1 and the list when one was set (property 16), else 0.
MInt32 UIAPP_GetOpenGLConfig(MHandle app, const MInt32 **list);
MInt32 UIAPP_GetOpenGLConfigLen(MHandle app);
// 1 when the message manager may let the frame loop idle (no touch or timed gesture pending);
// 1 without a message manager.
MBool UIAPP_CanIdle(MHandle app);

// Through the UI system (null, -1 or 5 before a display is bound).
MHandle UIAPP_GetQVAE(MHandle app);
MHandle UIAPP_GetCurQVAE(MHandle app);
struct _tag_UINotifyMgr *UIAPP_GetNotifyMgr(MHandle app);
struct _tag_UIPaint *UIAPP_GetPaintMgr(MHandle app);
// The frame of an index 0 to 7 (null otherwise); the index goes to the optional out word.
MHandle UIAPP_GetFrame(MHandle app, MInt32 index, MInt32 *outIndex);
MHandle UIAPP_GetDispManager(MHandle app);
// Surface 0's information and the display type. 2 for null arguments, 5 without a display.
MRESULT UIAPP_GetDisplayInfo(MHandle app, QVUI_DisplayInfo *info);
MInt32 UIAPP_GetDefaultFrameType(MHandle app);
MInt32 UIAPP_GetSurfaceID(MHandle app);  // the display type
MHandle UIAPP_GetNativeWnd(MHandle app);
MHandle UIAPP_GetDeviceContext(MHandle app);
// The XUL loader of the UI library with that UID (16 bytes; null for the first library).
MHandle UIAPP_GetXulloader(MHandle app, const MVoid *uid);
// A UI library's design size (2 for a null application or no such library, 5 without a UI
// system) and the bin ID of its 3D package (2 without a UI system, 5 no such library).
MRESULT UIAPP_GetSurfaceSize(MHandle app, const QVUI_UID *uid, MInt32 *width, MInt32 *height);
MInt32 UIAPP_GetBinID(MHandle app, const QVUI_UID *uid);
// Display and engine settings of the instance properties (5 or 2 before a display is bound, as
// each says).
MRESULT UIAPP_SetOffScreenBuffer(MHandle app, const MBITMAP *bitmap);  // 2 without an engine
MRESULT UIAPP_SetNativeWnd(MHandle app, MHandle window);               // 2 without a UI system
// Keeps a non-null window and device context for the next EGL re-creation; 0.
MRESULT UIAPP_SetReInitGLES(MHandle app, MHandle window, MHandle deviceContext);
// New viewport and ratio, stored, then the engine's ScreenRotate (2 without an engine). 5
// without a UI system; 2 for a ratio that is not finite and above 0.
MRESULT UIAPP_ChangeScreen(MHandle app, const MRECT *viewport, MFloat ratioX, MFloat ratioY);
MRESULT UIAPP_GetUpdateRect(MHandle app, MRECT *rect);  // 5 without a UI system, else 3
MRESULT UIAPP_SetWTType(MHandle app, MInt32 type);      // -1 without a UI system
MInt32 UIAPP_GetWTType(MHandle app);                    // -1 without a UI system or library
// The texture cache limit: the texture manager's, or the starting limit it will get.
MRESULT UIAPP_SetTextureCacheSize(MHandle app, MInt32 limit);
MInt32 UIAPP_GetTextureCacheSize(MHandle app);
// Bytes held by texture blocks (0 without a texture manager).
MInt64 UIAPP_GetUsedTexture(MHandle app);

// Settings stored in the application.
MRESULT UIAPP_SetAAType(MHandle app, MInt32 value);
MInt32 UIAPP_GetAAType(MHandle app);
MRESULT UIAPP_SetEGLFormat(MHandle app, MInt32 value);
MInt32 UIAPP_GetEGLFormat(MHandle app);
MRESULT UIAPP_SetQuality(MHandle app, MInt32 value);
MInt32 UIAPP_GetQuality(MHandle app);
MRESULT UIAPP_SetCFType(MHandle app, MInt32 value);
MInt32 UIAPP_GetCFType(MHandle app);
MRESULT UIAPP_SetSpecialPlatform(MHandle app, MInt32 value);
MInt32 UIAPP_GetSpecialPlatform(MHandle app);
MRESULT UIAPP_SetEnableEGL(MHandle app, MInt32 value);
MInt32 UIAPP_GetEnableEGL(MHandle app);
MRESULT UIAPP_SetFnDrawTextToBuf(MHandle app, QVUI_FnDrawText fn);
QVUI_FnDrawText UIAPP_GetFnDrawTextToBuf(MHandle app);
MRESULT UIAPP_SetFnGetTextPXSize(MHandle app, QVUI_FnMeasureText fn);
QVUI_FnMeasureText UIAPP_GetFnGetTextPXSize(MHandle app);
MRESULT UIAPP_SetTouchActive(MHandle app, MInt32 value);
MInt32 UIAPP_GetTouchActive(MHandle app);
MRESULT UIAPP_SetLogFlag(MHandle app, MInt32 value);
MInt32 UIAPP_GetLogFlag(MHandle app);
MRESULT UIAPP_SetVersion(MHandle app, MInt32 mode);  // the creation mode
MRESULT UIAPP_SetViewPort(MHandle app, const MRECT *rect);
MRESULT UIAPP_SetRatio(MHandle app, MFloat x, MFloat y);
// Copies an EGL attribute list of 1 to 128 bytes (else 2) for the next display start-up.
MRESULT UIAPP_SetOpenGLConfig(MHandle app, const MVoid *list, MInt32 length);
MRESULT UIAPP_SetLanguage(MHandle app, MInt32 language);
// Settings forwarded to the engine (5 without one).
MRESULT UIAPP_SetDepthTest(MHandle app, MInt32 value);
MInt32 UIAPP_GetDepthTest(MHandle app);
MRESULT UIAPP_SetCleanState(MHandle app, MInt32 mode, MInt32 value);
MRESULT UIAPP_GetCleanState(MHandle app, MInt32 *mode, MInt32 *value);
MRESULT UIAPP_SetRenderMode(MHandle app, MInt32 mode);
MInt32 UIAPP_GetRenderMode(MHandle app);
MRESULT UIAPP_SetDither(MHandle app, MInt32 value);
MRESULT UIAPP_SetScreenShot(MHandle app, const MVoid *record20);
MRESULT UIAPP_SetFPSLimit(MHandle app, MInt32 fps, MInt32 mode);
MRESULT UIAPP_RecoverOpenGL(MHandle app);
MDWord UIAPP_GetFrameRate(MHandle app);

// Services.
MRESULT UIAPP_Notify(MHandle app, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);
MRESULT UIAPP_DrawTextToBuf(MHandle app, const MChar *text, const struct _tag_QVUI_FontInfo *font,
                            MRECT *rect, MBITMAP *bitmap);
MRESULT UIAPP_GetTextPXSize(MHandle app, const MChar *text, const struct _tag_QVUI_FontInfo *font,
                            MInt32 *width, MInt32 *height);
MRESULT UIAPP_RegisterUIFolder(MHandle app, const MChar *path);
MRESULT UIAPP_InjectMsg(MHandle app, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);
// Panels, through the panel manager (2 for a null application, 5 without the manager; null).
MRESULT UIAPP_LoadPanel(MHandle app, const MVoid *uid, MDWord panelId,
                        const struct _tag_UIHostPeer *peer, MHandle *panel);
// Loads the widget an ID path names under the parent from that UI library (null: the first);
// the peer, when given, goes into every widget made. 2 for a null application or no loader, 5
// without a UI system; the loader's result.
MRESULT UIAPP_LoadWidget(MHandle app, const QVUI_UID *uid, const MDWord *ids, MDWord count,
                         MHandle parent, const struct _tag_UIHostPeer *peer, MHandle *widget);
MRESULT UIAPP_UnloadPanel(MHandle app, MHandle panel);
MHandle UIAPP_GetPanel(MHandle app, MDWord panelId);
MHandle UIAPP_GetActivePanel(MHandle app);
// The message manager's gesture recogniser.
MHandle UIAPP_GetTouchGesture(MHandle app);
// Not supported: the message it would inject carries a text, not the integer given. 3.
MRESULT UIAPP_SetUIAsnyc(MHandle app, MInt32 value);
// 0xFFFFFFFF for a null application or no task runner, else DMTR_RegisterTask's result.
MRESULT UIAPP_RegisterTask(MHandle app, MDWord priority, MVoid *userData, QVUI_TaskFn fn,
                           MInt32 *handle);
MRESULT UIAPP_UnregisterTask(MHandle app, MInt32 handle);
// Adds (non-zero flag) or removes a moving kinetic object. 2 for a null argument.
MRESULT UIAPP_ActiveTBC(MHandle app, MHandle object, MInt32 flag);
MInt32 UIAPP_GetActiveTBCCount(MHandle app);
MRESULT UIAPP_RefreshUI(MHandle app);
// The bitmap cache (the resource manager): its byte limit (above 0), and freeing the bitmaps
// nobody holds. 2 for a null application, 5 without a resource manager; else the cache's result.
// The getter gives 0 without one.
MRESULT UIAPP_SetResCacheSize(MHandle app, MInt32 limit);
MInt32 UIAPP_GetResCacheSize(MHandle app);
MRESULT UIAPP_CleanResourceCache(MHandle app);
// Renders the screen rectangle into the bitmap (engine slot 62). 2 for null or without engine.
MRESULT UIAPP_Snapshot(MHandle app, const MRECT *rect, MBITMAP *bitmap);
MRESULT UIAPP_ClearScreen(MHandle app, MInt32 count, const MByte *color);
MRESULT UIAPP_RestoreAnimaitonCallback(MHandle app);
// The animation pass-throughs: 2 for a null application or pointer argument, 5 without the
// manager, else the animation manager's or the compound-animation manager's result.
MRESULT UIAPP_CreateComAnim(MHandle app, const struct _tag_DMCAM_ComAnimParam *desc,
                            struct _tag_DMCAM_ComAnim **comAnim);
MRESULT UIAPP_GetComAnimHandle(MHandle app, MHandle widget, MDWord id,
                               struct _tag_DMCAM_ComAnim **comAnim);
MRESULT UIAPP_ComAnimOperate(MHandle app, struct _tag_DMCAM_ComAnim *comAnim, MDWord operation,
                             const MVoid *param);
MRESULT UIAPP_CreateAnimationByID(MHandle app, MHandle widget, MInt32 resId, QVAE_Animation *anim);
MRESULT UIAPP_CreateUserAnimation(MHandle app, struct _tag_DMAM_UserAnimDesc *desc,
                                  QVAE_Animation *anim);
MRESULT UIAPP_DeleteUserAnimation(MHandle app, QVAE_Animation anim, MInt32 flag);
MRESULT UIAPP_BindUserAnimation(MHandle app, QVAE_Animation anim, MInt32 track, MInt32 argument,
                                MHandle widget, MDWord elementId);
MRESULT UIAPP_UnbindUserAnimation(MHandle app, QVAE_Animation anim, MInt32 track, MHandle widget,
                                  MDWord elementId);
MRESULT UIAPP_UsrAnimOperate(MHandle app, QVAE_Animation anim, MDWord operation, MVoid *param);
MRESULT UIAPP_CreateTransitionTemplate(MHandle app, const struct _tag_DMAM_TemplateDesc *desc,
                                       QVAE_TransitionTemplate *tmpl);
MRESULT UIAPP_DeleteTransitionTemplate(MHandle app, QVAE_TransitionTemplate tmpl, MInt32 flag);

// Logging: no line leaves the core.
MRESULT UIAPP_RegisterLogger(MHandle app, QVUI_FnLogger logger);
MRESULT UIAPP_OutputLog(MHandle app, MInt32 level, const MChar *text);
MRESULT UIAPP_Log(MHandle app, MInt32 flag);

// Tests only: gives an application without a UI system a display (null takes it away).
// 2 for a null application, 4 no memory.
MRESULT UIAPP_TestSetDisplay(MHandle app, const UIAPP_TestDisplay *display);

#endif
