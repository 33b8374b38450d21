/* The native interface of one library instance: creating and destroying it, stepping frames,
 * tasks and the asynchronous mode, and the records the host reads and writes through the QVUI_
 * functions. The instance handle is the application object's address. */
#ifndef QVUI_QVUI_H
#define QVUI_QVUI_H

#include "qvae.h"
#include "qvbitmap.h"
#include "qvtypes.h"

/* A message parameter: wide enough for a pointer. */
typedef intptr_t QVUI_MsgParam;

/* A UI library's 128-bit UID: four words; its folder name is "%08X-%08X-%08X-%08X" of them.
 * Two UIDs are equal when their 16 bytes are. */
typedef struct _tag_QVUI_UID {
  MDWord dwUID[4];
} QVUI_UID;

/* A font description: widgets, the panel manager, text items and the host's text callbacks
 * exchange it. The flags name the fields a merge applies; the face name is a zero-terminated
 * string within its 32 bytes. Defaults: flags 0, size 18, weight 400, alignment 0, colour
 * 0xFFFFFF, not italic, not underlined, face "Arial". */
typedef struct _tag_QVUI_FontInfo {
  MDWord dwFlags; /* QVUI_FONT_... */
  MInt32 lSize;   /* pixels */
  MInt32 lWeight;
  MDWord dwAlignment; /* QVUI_ALIGN_...; neither left nor right: centred, likewise vertically */
  MDWord dwColor;     /* 0x00RRGGBB */
  MInt32 lItalic;
  MInt32 lUnderline;
  MChar szFaceName[32];
} QVUI_FontInfo;

#define QVUI_FONT_SIZE 0x1u
#define QVUI_FONT_WEIGHT 0x2u
#define QVUI_FONT_ALIGNMENT 0x4u
#define QVUI_FONT_COLOR 0x8u
#define QVUI_FONT_ITALIC 0x10u
#define QVUI_FONT_UNDERLINE 0x20u
#define QVUI_FONT_FACE 0x40u

#define QVUI_ALIGN_BOTTOM 0x1u
#define QVUI_ALIGN_LEFT 0x8u
#define QVUI_ALIGN_RIGHT 0x10u
#define QVUI_ALIGN_TOP 0x20u

/* Defaults of a font description. */
#define QVUI_FONT_DEFAULT_SIZE 18
#define QVUI_FONT_DEFAULT_WEIGHT 400
#define QVUI_FONT_DEFAULT_COLOR 0xFFFFFFu
#define QVUI_FONT_DEFAULT_FACE "Arial"

/* The transform of an element: scale x, y, z; rotation x, y, z in degrees; translation x, y, z.
 * The identity is {1, 1, 1, 0, 0, 0, 0, 0, 0}. */
typedef struct _tag_QVUW_OBJMatrix {
  MFloat fScaleX, fScaleY, fScaleZ;
  MFloat fRotateX, fRotateY, fRotateZ;
  MFloat fTranslateX, fTranslateY, fTranslateZ;
} QVUW_OBJMatrix;

/* Host callbacks; the first argument is the host's user data. The message procedure receives
 * notifications and application messages; text measuring gives its size in pixels; string
 * loading fills a UTF-16 buffer of `capacity` units and answers 0 when it did; bitmap loading is
 * never called by the core. */
typedef MInt32 (*QVUI_FnMsgProc)(MHandle hUserData, MDWord dwMsgID, QVUI_MsgParam p1,
                                 QVUI_MsgParam p2);
/* Text drawing: renders one line of the zero-terminated UTF-8 text into the 8-bit coverage
 * bitmap (colour ID 0x64000000) within the rectangle {0, 0, width, height} it is given. It
 * writes every pixel of the rectangle: 255 where there is no ink, lower values where the text
 * covers the pixel, 0 at full ink. The line is placed by the font's alignment bits (left 0x8,
 * right 0x10, top 0x20, bottom 0x1; centred on an axis without either bit); the font's colour is
 * not the callback's concern (the core colours the coverage). Text that does not fit is cut.
 * It returns 0 on success; any other value is a failure that the core passes on. */
typedef MInt32 (*QVUI_FnDrawText)(MHandle hUserData, const MChar *pszText,
                                  const struct _tag_QVUI_FontInfo *pFont, MRECT *pRect,
                                  MBITMAP *pBitmap);
typedef MInt32 (*QVUI_FnMeasureText)(MHandle hUserData, const MChar *pszText,
                                     const struct _tag_QVUI_FontInfo *pFont, MInt32 *plWidth,
                                     MInt32 *plHeight);
typedef MInt32 (*QVUI_FnLoadString)(MHandle hUserData, MDWord dwTextID, MWChar *pBuffer,
                                    MInt32 lCapacity);
typedef MInt32 (*QVUI_FnLoadBitmap)(MHandle hUserData, MDWord dwBitmapID, MBITMAP *pBitmap);
/* A logger: one zero-terminated line. The core never calls it. */
typedef MInt32 (*QVUI_FnLogger)(MHandle hUserData, const MChar *pszLine);

/* The host's eight synchronisation functions of the asynchronous mode, in the host's order
 * (the engine's record orders them differently). */
typedef struct _tag_QVUI_SyncProcs {
  QVAE_SemCreateProc fnSemCreate;
  QVAE_HandleProc fnSemDestroy;
  QVAE_SemWaitProc fnSemWait;
  QVAE_HandleProc fnSemRelease;
  QVAE_MutexCreateProc fnMutexCreate;
  QVAE_HandleProc fnMutexDestroy;
  QVAE_HandleProc fnMutexLock;
  QVAE_HandleProc fnMutexUnlock;
} QVUI_SyncProcs;

/* The parameter of QVUI_Create, read once. A null pSyncProcs selects the synchronous mode. */
typedef struct _tag_QVUI_AppInitParam {
  MHandle hUserData;
  QVUI_FnMsgProc fnMsgProc;
  QVUI_FnDrawText fnDrawText;
  QVUI_FnMeasureText fnMeasureText;
  QVUI_FnLoadString fnLoadString;
  QVUI_FnLoadBitmap fnLoadBitmap;
  const QVUI_SyncProcs *pSyncProcs;
} QVUI_AppInitParam;

/* A task: called once per frame step with its user data. */
typedef MRESULT (*QVUI_TaskFn)(MVoid *pUserData);

/* Results of QVUI_DoStep besides 0 (step again): */
#define QVUI_STEP_SUSPENDED 1u     /* the instance is suspended; no task ran */
#define QVUI_STEP_IDLE 0x80000001u /* nothing changed: wait for input */
#define QVUI_STEP_BUSY 0x80000002u /* the asynchronous renderer has not taken the last frame */

/* Host notifications of the paint step (p1 = p2 = 0). */
#define QVUI_NTF_PAINT_DONE 0xB006u  /* a frame was drawn */
#define QVUI_NTF_PAINT_BEGIN 0xB007u /* a paint step begins */

/* Where a display surface is on the screen: its rectangle in screen pixels, its z order, its
 * colour format (a colour ID) and the display type given when the display was bound (0 the
 * OpenGL ES 1 binding, 2 the OpenGL ES 2 binding, 4 no GL surface). */
typedef struct _tag_QVUI_DisplayInfo {
  MInt32 lLeft;
  MInt32 lTop;
  MInt32 lRight;
  MInt32 lBottom;
  MInt32 lZOrder;
  MInt32 lColorID;
  MInt32 lDisplayType;
} QVUI_DisplayInfo;

/* Instance properties (QVUI_SetProp, QVUI_GetProp). Values are 32-bit unless said; records
 * that hold pointers are the size of their type here. */
#define QVUI_PROP_TEXTURE_CACHE 1     /* texture cache limit in bytes */
#define QVUI_PROP_BITMAP_CACHE 2      /* bitmap cache limit in bytes */
#define QVUI_PROP_LANGUAGE 3          /* language index, 1 to 69 (17: "text_en.dat") */
#define QVUI_PROP_LOG_FLAG 4          /* log flag */
#define QVUI_PROP_OFFSCREEN 5         /* set: an MBITMAP the engine renders into */
#define QVUI_PROP_UPDATE_RECT 6       /* get: MRECT (not available) */
#define QVUI_PROP_NATIVE_WINDOW 7     /* set: a window handle */
#define QVUI_PROP_REINIT_EGL 8        /* set: QVUI_ReInitEGL */
#define QVUI_PROP_VIEWPORT 9          /* set: MRECT in screen pixels */
#define QVUI_PROP_CREATION_MODE 10    /* 0 the whole tree, 2 children through the host */
#define QVUI_PROP_ANTIALIAS 11        /* 0 none, 1 two samples, 2 four samples */
#define QVUI_PROP_FRAME_RATE 12       /* get: frames per second */
#define QVUI_PROP_COLOR_FORMAT 13     /* set: 0, 1 or 2 */
#define QVUI_PROP_TEXTURE_BYTES 14    /* get: bytes held by texture blocks */
#define QVUI_PROP_WT_TYPE 15          /* of the active UI library */
#define QVUI_PROP_EGL_ATTRIBS 16      /* set: 1 to 128 bytes of EGL attributes */
#define QVUI_PROP_QUALITY 17          /* quality */
#define QVUI_PROP_DEPTH_TEST 18       /* depth test */
#define QVUI_PROP_CLEAN_STATE 19      /* two words: clear mode and clear value */
#define QVUI_PROP_REF_ELEMENT 20      /* set: QVUI_ElementRef */
#define QVUI_PROP_HIT_ELEMENT 21      /* get: QVUI_ElementRef of the last hit test */
#define QVUI_PROP_EGL_FORMAT 22       /* 0 to 4 */
#define QVUI_PROP_FPS_LIMIT 23        /* set: two words: frames per second, mode */
#define QVUI_PROP_TEXTURE_COUNT 24    /* get: number of user textures */
#define QVUI_PROP_SCREENSHOT 25       /* set: the engine's read-back record */
#define QVUI_PROP_USER_TEXTURES 26    /* get: bytes held by user textures */
#define QVUI_PROP_SPECIAL_PLATFORM 27 /* set */
#define QVUI_PROP_CHANGE_SCREEN 28    /* set: QVUI_ChangeScreen */
#define QVUI_PROP_GESTURE 29          /* set: five words: mask and four gesture settings */
#define QVUI_PROP_RENDER_MODE 30      /* 1 or 2; anything else means 0 */
#define QVUI_PROP_MSG_ROUTE 31        /* message route */
#define QVUI_PROP_MSG_MATCH 32        /* match flag */
#define QVUI_PROP_EGL_ENABLE 33       /* 0: the host owns EGL */
#define QVUI_PROP_DRAW_TEXT 34        /* a QVUI_FnDrawText */
#define QVUI_PROP_MEASURE_TEXT 35     /* a QVUI_FnMeasureText */
#define QVUI_PROP_CLEAR_BITMAPS 36    /* set, without a value: frees the bitmaps nothing uses */
#define QVUI_PROP_ENGINE_BUSY 37      /* get: 1 when the last engine step did work */
#define QVUI_PROP_DITHER 38           /* set */
#define QVUI_PROP_TOUCH_ACTIVE 39     /* get */

/* Property 8: the window and display to re-create EGL on (the flag is not used). */
typedef struct _tag_QVUI_ReInitEGL {
  MHandle hNativeWindow;
  MHandle hDeviceContext;
  MInt32 lFlag;
} QVUI_ReInitEGL;

/* Properties 20 and 21: an element by its widget and ID. */
typedef struct _tag_QVUI_ElementRef {
  MHandle hWidget;
  MDWord dwElementID;
} QVUI_ElementRef;

/* Property 28: the new viewport in screen pixels and screen pixels per UI unit on each axis
 * (finite and above 0). */
typedef struct _tag_QVUI_ChangeScreen {
  MRECT viewport;
  MFloat fRatioX;
  MFloat fRatioY;
} QVUI_ChangeScreen;

/* Display types of QVUI_InitDisplayParam: the OpenGL ES 1 and 2 surfaces, no GL surface; 1 and
 * 3 draw into a pixmap surface. */
#define QVUI_DISPLAY_GLES1 0
#define QVUI_DISPLAY_GLES2 2
#define QVUI_DISPLAY_NONE 4

/* Host input of QVUI_InjectSysMessage: keys, and touch with p1 = x and p2 = y in screen pixels. */
#define QVUI_MSG_KEY_DOWN 0x1108u
#define QVUI_MSG_KEY_UP 0x1109u
#define QVUI_MSG_TOUCH_DOWN 0x110Au
#define QVUI_MSG_TOUCH_MOVE 0x110Bu
#define QVUI_MSG_TOUCH_UP 0x110Cu

/* Results of the instance beyond the generic codes. */
#define QVUI_ERR_OVER_CACHE 0x80000010u /* a user texture over the cache limit */

/* Widget properties (QVUW_SetProp, QVUW_GetProp); values are 32-bit unless said. Reading gives
 * the drag style (1) or, for any other ID, the widget's property of that ID from its UI
 * library. */
#define QVUW_PROP_DRAG_STYLE 1       /* non-zero: stepped every frame */
#define QVUW_PROP_ATTACH_SCROLL 2    /* attaches scrolling */
#define QVUW_PROP_DETACH_SCROLL 3    /* detaches it */
#define QVUW_PROP_BIND_TOUCH 4       /* a touch binding: the full record or the lite one */
#define QVUW_PROP_UNBIND_TOUCH 5     /* animation ID of the binding */
#define QVUW_PROP_BLOCK_TOUCH 6      /* suspends a binding */
#define QVUW_PROP_UNBLOCK_TOUCH 7    /* resumes it */
#define QVUW_PROP_CROP 9             /* MRECT */
#define QVUW_PROP_OFFSET 10          /* two words: dx, dy */
#define QVUW_PROP_TRACK_SELF 11      /* axes the widget follows drags on; 0 stops both */
#define QVUW_PROP_BLOCK_MSG 12       /* a message ID that stops bubbling at the widget */
#define QVUW_PROP_UNBLOCK_MSG 13     /* lets it bubble again */
#define QVUW_PROP_RESIZE 14          /* two words: cx, cy */
#define QVUW_PROP_OFFSET_VIEWPORT 15 /* two words: dx, dy */
#define QVUW_PROP_AUTO_CROP 16       /* flag */
#define QVUW_PROP_ELEMENT_PROP 17    /* three words: element ID, kind, value */
#define QVUW_PROP_LIGHTING 18        /* two words: element ID, flag */
#define QVUW_PROP_TWO_SIDE_LIGHTING 19

/* Animation parameters (QVUW_AnimGetParam, QVUW_AnimSetParam). */
#define QVUW_ANIM_REPEAT 1        /* repeat flag */
#define QVUW_ANIM_LENGTH 3        /* get: length in ms */
#define QVUW_ANIM_BIND_MATRIX 4   /* set: QVUW_AnimMatrixBind; its group is written back */
#define QVUW_ANIM_UNBIND_MATRIX 5 /* set: QVUW_AnimMatrixBind of a binding made by 4 */
#define QVUW_ANIM_PLAYTIME 6      /* get: play position in ms */
#define QVUW_ANIM_STATUS 7        /* get */
#define QVUW_ANIM_UNBIND_ALL 8    /* set, without a value */
#define QVUW_ANIM_PLAY_RATIO 9    /* set: a float */
#define QVUW_ANIM_PRESET 10       /* set: six words of a preset's parameters */

/* The binding of one element's matrix to an animation: the owner widget (null: the widget
 * itself), the element ID, a word not read, the track and time argument given to the engine,
 * and the binding's group. */
typedef struct _tag_QVUW_AnimMatrixBind {
  MHandle hOwner;
  MDWord dwElementID;
  MDWord dwUnused;
  MInt32 lTrack;
  MInt32 lArgument;
  MDWord dwGroup;
} QVUW_AnimMatrixBind;

QV_BEGIN_DECLS

/* Registers the UI's classes, creates the application and initialises it. 0 and the handle; 2
 * for a null argument; 5 when the manager yields no object; the creation's or Init's code (the
 * handle then stays null and nothing is kept). */
QV_API MRESULT QVUI_Create(MHandle hQvcm, MHandle *phApp, const QVUI_AppInitParam *pParam);
/* Destroys the instance; 2 for null. */
QV_API MRESULT QVUI_Destroy(MHandle hApp);
/* The instance created last and not yet destroyed, or null. */
QV_API MHandle QVUI_GetApp(void);
/* 1, 2, 0 and "QVUI 2.0" (cut to the buffer); 2 for a null handle. */
QV_API MRESULT QVUI_GetVersionInfo(MHandle hApp, MDWord *pdwMajor, MDWord *pdwMinor,
                                   MDWord *pdwBuild, MChar *pszText, MDWord dwTextSize);
QV_API MRESULT QVUI_RegisterLogger(MHandle hApp, QVUI_FnLogger fnLogger);
/* Adds a UI folder (a path shorter than 256 bytes, else 2). */
QV_API MRESULT QVUI_RegisterUIFolder(MHandle hApp, const MChar *pszPath);
/* Suspends (deep: also unloads the textures) and resumes; 5 before a display is bound. */
QV_API MRESULT QVUI_Suspend(MHandle hApp, MBool bDeep);
QV_API MRESULT QVUI_Resume(MHandle hApp);
/* Marks the scene to be drawn again; the engine's answer (3). 5 without an engine. */
QV_API MRESULT QVUI_RecoverOpenGL(MHandle hApp);

/* One frame: 0, QVUI_STEP_IDLE, QVUI_STEP_BUSY, or QVUI_STEP_SUSPENDED; 2 for null. */
QV_API MRESULT QVUI_DoStep(MHandle hApp);
/* Steps the engine without drawing; 5 without an engine. The parameter is not used. */
QV_API MRESULT QVUI_DoCalculate(MHandle hApp, MVoid *pParam);
/* The asynchronous mode's render loop, on the host's GL thread; 3 for a synchronous instance.
 * The two words are not used. */
QV_API MRESULT QVUI_Run(MHandle hApp, MVoid *pArg1, MVoid *pArg2);
/* 1 when the instance can draw (always for a synchronous one), else 0. */
QV_API MBool QVUI_Initialized(MHandle hApp);
/* Registers a task; 0xFFFFFFFF for a null handle or no task runner, 2 for a null function or
 * handle output or a full table. */
QV_API MRESULT QVUI_RegisterTask(MHandle hApp, MDWord dwPriority, MVoid *pUserData,
                                 QVUI_TaskFn fnTask, MInt32 *plHandle);
QV_API MRESULT QVUI_UnregisterTask(MHandle hApp, MInt32 lHandle);
/* Makes the engine draw on the next step; 5 before a display is bound. */
QV_API MRESULT QVUI_RefreshUI(MHandle hApp);

/* Binds the display: the UI system for the UI library of that UID (null: the first UI folder)
 * on the window, the engine and its GL context (on the calling thread when synchronous), the
 * first library, then the texture manager. 2 for a null handle or viewport; 5 when a display is
 * bound already or no UI folder holds the UID; 3 for a display type, anti-aliasing type or EGL
 * format out of range; 0x8000000C without "xul.xbl"; the parts' codes. A failure leaves the
 * instance without display. */
QV_API MRESULT QVUI_InitDisplayParam(MHandle hApp, const QVUI_UID *pUID, MInt32 lDisplayType,
                                     MHandle hNativeWindow, MHandle hDeviceContext,
                                     const MRECT *pViewport);
/* Properties (QVUI_PROP_...): 2 for a null handle or value or a wrong size, 3 for an ID that
 * cannot be set or read; otherwise the setting's result. */
QV_API MRESULT QVUI_SetProp(MHandle hApp, MDWord dwPropID, MVoid *pValue, MInt32 lSize);
QV_API MRESULT QVUI_GetProp(MHandle hApp, MDWord dwPropID, MVoid *pValue, MInt32 lSize);

/* Host input: keys and touch (QVUI_MSG_...); touch coordinates are screen pixels, signed, and
 * reach the UI divided by the screen-to-UI ratio. 2 for null; 5 while suspended. */
QV_API MRESULT QVUI_InjectSysMessage(MHandle hApp, MDWord dwMsgID, QVUI_MsgParam p1,
                                     QVUI_MsgParam p2);

/* The display: surface 0's place and the display type (the second word is not read); a UI
 * library's design size; the bin ID of its 3D package (0 for a null handle, 2 without a
 * display, 5 for a library that cannot be opened); the engine (null before a display). */
QV_API MRESULT QVUI_GetDisplayInfo(MHandle hApp, MDWord dwUnused, QVUI_DisplayInfo *pInfo);
QV_API MRESULT QVUI_GetSurfaceSize(MHandle hApp, const QVUI_UID *pUID, MInt32 *plWidth,
                                   MInt32 *plHeight);
QV_API MInt32 QVUI_GetModelID(MHandle hApp, const QVUI_UID *pUID);
QV_API MHandle QVUI_GetAnimationEngine(MHandle hApp);
/* Clears the screen through the engine; 2 without an engine. */
QV_API MRESULT QVUI_ClearScreen(MHandle hApp, MInt32 lCount, const MByte *pColor);
/* Renders the screen rectangle into the bitmap; 2 for a null argument or without an engine. */
QV_API MRESULT QVUI_Snapshot(MHandle hApp, const MRECT *pRect, MBITMAP *pBitmap);
/* Builds a GLSL program from a vertex and a fragment shader file ({vertex path, fragment
 * path}); the program ID and the build log's buffer. 2 for a null handle or paths. */
QV_API MRESULT QVUI_BuildOpenGLSL(MHandle hApp, const MChar *const *ppPaths, MInt32 *plProgram,
                                  MChar *pLog);
/* Text through the host's callbacks. */
QV_API MRESULT QVUI_DrawTextToBuf(MHandle hApp, const MChar *pszText, const QVUI_FontInfo *pFont,
                                  MRECT *pRect, MBITMAP *pBitmap);
QV_API MRESULT QVUI_GetTextPixelSize(MHandle hApp, const MChar *pszText, const QVUI_FontInfo *pFont,
                                     MInt32 *plWidth, MInt32 *plHeight);
/* A string of a UI library (the host's load-string function first). 2 for a null handle or
 * buffer or a capacity below 1; 5 without a display. */
QV_API MRESULT QVUI_LoadString(MHandle hApp, const QVUI_UID *pUID, MDWord dwTextID, MWChar *pBuffer,
                               MInt32 lCapacity);

/* User textures: uploads a host bitmap (the option word is not used; the Ex form hands the option
 * byte to the upload); QVUI_ERR_OVER_CACHE over the cache limit. Unloading works only on a
 * texture nothing references. */
QV_API MRESULT QVUI_LoadTexture(MHandle hApp, MBITMAP *pBitmap, MDWord dwOption,
                                MDWord *pdwTexture);
QV_API MRESULT QVUI_LoadTextureEx(MHandle hApp, MBITMAP *pBitmap, const MByte *pOption,
                                  MDWord *pdwTexture);
QV_API MRESULT QVUI_UnloadTexture(MHandle hApp, MDWord dwTexture);
QV_API MBool QVUI_IsUsedTexture(MHandle hApp, MDWord dwTexture);
/* The texture cache limit in bytes; 0 for null. */
QV_API MInt32 QVUI_GetTextureSize(MHandle hApp);
/* Fills the bitmap record with a copy of a UI library's image in the record's colour ID (0:
 * 0x37000777, written back; else one of 0x15000454, 0x16000777, 0x16001777, 0x37000777,
 * 0x64000000, else 2) and its own buffer, freed by QVUI_DestroyBitmap. */
QV_API MRESULT QVUI_CreateBitmap(MHandle hApp, const QVUI_UID *pUID, MDWord dwImageID,
                                 MBITMAP *pBitmap);
QV_API MRESULT QVUI_DestroyBitmap(MHandle hApp, MBITMAP *pBitmap);
/* Makes the instance's notification manager the engine's notification callback again. */
QV_API MRESULT QVUI_RestoreAnimaitonCallback(MHandle hApp);

/* Panels and hit testing: the widget and element ID under a point (null and 0 when none) and
 * the hit test's result; the focused widget and the active panel (null without); the textures
 * of every panel loaded again or unloaded. 2 for a null handle or output. */
QV_API MRESULT QVUI_Hittest(MHandle hApp, MInt32 x, MInt32 y, MHandle *phWidget,
                            MDWord *pdwElementID);
QV_API MHandle QVUI_GetFocus(MHandle hApp);
QV_API MRESULT QVUI_SetFocus(MHandle hApp, MHandle hWidget);
QV_API MHandle QVUI_GetActivePanel(MHandle hApp);
QV_API MRESULT QVUI_LoadPanelTexture(MHandle hApp);
QV_API MRESULT QVUI_UnloadPanelTexture(MHandle hApp);
/* Renders a widget's objects into a bitmap or a new user texture; the request's first word is
 * the widget. 2 for a null argument. */
QV_API MRESULT QVUI_RenderToBuffer(MHandle hApp, const MVoid *pRequest, MBITMAP *pBitmap);
QV_API MRESULT QVUI_RenderToTexture(MHandle hApp, const MVoid *pRequest, QVAE_TextureKey *pTexture);

/* Animations: compound animations (by description, or by widget and ID) and their operations;
 * animations of a widget's resource, user animations and transition templates. 2 for a null
 * handle or pointer argument, 5 without the manager, else the manager's result. */
QV_API MRESULT QVUI_CreateComAnim(MHandle hApp, const MVoid *pDesc, MHandle *phComAnim);
QV_API MRESULT QVUI_GetComAnimHandle(MHandle hApp, MHandle hWidget, MDWord dwID,
                                     MHandle *phComAnim);
QV_API MRESULT QVUI_ComAnimOperate(MHandle hApp, MHandle hComAnim, MDWord dwOperation,
                                   const MVoid *pParam);
QV_API MRESULT QVUI_CreateAnimationByID(MHandle hApp, MHandle hWidget, MInt32 lAnimID,
                                        QVAE_Animation *phAnim);
QV_API MRESULT QVUI_CreateUserAnimation(MHandle hApp, MVoid *pDesc, QVAE_Animation *phAnim);
QV_API MRESULT QVUI_DeleteUserAnimation(MHandle hApp, QVAE_Animation hAnim, MInt32 lFlag);
QV_API MRESULT QVUI_BindUserAnimation(MHandle hApp, QVAE_Animation hAnim, MInt32 lTrack,
                                      MInt32 lArgument, MHandle hWidget, MDWord dwElementID);
QV_API MRESULT QVUI_UnbindUserAnimation(MHandle hApp, QVAE_Animation hAnim, MInt32 lTrack,
                                        MHandle hWidget, MDWord dwElementID);
QV_API MRESULT QVUI_UsrAnimOperate(MHandle hApp, QVAE_Animation hAnim, MDWord dwOperation,
                                   MVoid *pParam);
QV_API MRESULT QVUI_CreateTransitionTemplate(MHandle hApp, const MVoid *pDesc,
                                             QVAE_TransitionTemplate *phTemplate);
QV_API MRESULT QVUI_DeleteTransitionTemplate(MHandle hApp, QVAE_TransitionTemplate hTemplate,
                                             MInt32 lFlag);

/* Widgets. A top panel of a UI library (null UID: the first) with the host's message procedure
 * and user data; a sub-widget by its ID path under a parent (the parent's creation mode decides
 * how the procedure and user data reach it; 2 for another mode); destroying a widget erases it
 * from its parent or unloads its panel. */
QV_API MRESULT QVUW_Create(MHandle hApp, const QVUI_UID *pUID, MDWord dwPanelID,
                           QVUI_FnMsgProc fnProc, MHandle hUserData, MHandle *phPanel);
QV_API MRESULT QVUW_CreateSceneNode(MHandle hApp, const QVUI_UID *pUID, const MDWord *pdwIDs,
                                    MDWord dwCount, MHandle hParent, QVUI_FnMsgProc fnProc,
                                    MHandle hUserData, MHandle *phWidget);
QV_API MRESULT QVUW_Destroy(MHandle hWidget);
QV_API MHandle QVUW_GetParent(MHandle hWidget);
QV_API MHandle QVUW_GetSubWidget(MHandle hWidget, MDWord dwID);
QV_API MHandle QVUW_GetSubByIndex(MHandle hWidget, MInt32 lIndex);
QV_API MInt32 QVUW_GetSubCount(MHandle hWidget);
QV_API MDWord QVUW_GetID(MHandle hWidget);
QV_API MHandle QVUW_GetUserData(MHandle hWidget);
/* Returns the previous user data. */
QV_API MHandle QVUW_SetUserData(MHandle hWidget, MHandle hUserData);
QV_API MRESULT QVUW_SetEnable(MHandle hWidget, MBool bEnable);
QV_API MBool QVUW_IsEnable(MHandle hWidget);
/* Element ID 0: the widget itself; 1 when the widget has no such element. */
QV_API MRESULT QVUW_SetVisible(MHandle hWidget, MDWord dwElementID, MBool bVisible);
QV_API MBool QVUW_IsVisible(MHandle hWidget, MDWord dwElementID);
QV_API MRESULT QVUW_SetActive(MHandle hWidget);

/* Messages: at once (bubbling where the ID does) or queued for the next step; capture of touch
 * input (release: 1 when the widget does not hold it); the element under a point. */
QV_API MRESULT QVUW_SendMessage(MHandle hWidget, MDWord dwMsgID, QVUI_MsgParam p1,
                                QVUI_MsgParam p2);
QV_API MRESULT QVUW_PostMessage(MHandle hWidget, MDWord dwMsgID, QVUI_MsgParam p1,
                                QVUI_MsgParam p2);
QV_API MRESULT QVUW_CaptureInput(MHandle hWidget, MBool bCapture);
QV_API MBool QVUW_HitTest(MHandle hWidget, MInt32 x, MInt32 y, MDWord *pdwElementID);

/* Geometry in UI coordinates: the screen rectangle, set with its sub-widgets laid again; the
 * client rectangle at 0, 0; point conversion in place. 2 for a null argument. */
QV_API MRESULT QVUW_GetRect(MHandle hWidget, MRECT *pRect);
QV_API MRESULT QVUW_SetRect(MHandle hWidget, const MRECT *pRect);
QV_API MRESULT QVUW_SetClientRect(MHandle hWidget, const MRECT *pRect);
QV_API MRESULT QVUW_GetClientRect(MHandle hWidget, MRECT *pRect);
QV_API MRESULT QVUW_ClientToScreen(MHandle hWidget, MPOINT *pPoint);
QV_API MRESULT QVUW_ScreenToClient(MHandle hWidget, MPOINT *pPoint);

/* Elements: transforms, camera, shader programs and variables; textures (the element's own
 * texture sets, user textures bound to a slot, updates). 2 for a missing element unless said
 * (binding: 5). */
QV_API MRESULT QVUW_SetElemMatrix(MHandle hWidget, MDWord dwElementID,
                                  const QVUW_OBJMatrix *pMatrix);
QV_API MRESULT QVUW_GetElemMatrix(MHandle hWidget, MDWord dwElementID, QVUW_OBJMatrix *pMatrix);
QV_API MRESULT QVUW_TransformElemMatrix(MHandle hWidget, MDWord dwElementID,
                                        const QVUW_OBJMatrix *pOffset);
QV_API MRESULT QVUW_GetObjCamera(MHandle hWidget, MDWord dwElementID, MVoid *pCamera);
QV_API MRESULT QVUW_SendGLSLVariable(MHandle hWidget, MDWord dwElementID, MInt32 lKind,
                                     const MChar *pszName, const MVoid *pValue);
QV_API MRESULT QVUW_SetAttachGLSL(MHandle hWidget, MDWord dwElementID, const MInt32 *plProgram);
QV_API MRESULT QVUW_UpdateTexture(MHandle hWidget, MDWord dwElementID, MInt32 lTextureIndex,
                                  const MVoid *pUpdate);
QV_API MRESULT QVUW_GetFontinfo(MHandle hWidget, MDWord dwElementID, MDWord dwTextureID,
                                QVUI_FontInfo *pFont);
QV_API MRESULT QVUW_SetTexture(MHandle hWidget, MDWord dwElementID, MDWord dwTextureID);
/* Five texture keys, one per slot type. */
QV_API MRESULT QVUW_InsertTexture(MHandle hWidget, MDWord dwElementID, MDWord dwTextureID,
                                  const QVAE_TextureKey *pKeys);
QV_API MRESULT QVUW_RemoveTexture(MHandle hWidget, MDWord dwElementID, MDWord dwTextureID);
QV_API MRESULT QVUW_GetTextureSize(MHandle hWidget, MDWord dwElementID, MDWord dwTextureID,
                                   MInt32 *plWidth, MInt32 *plHeight);
QV_API MRESULT QVUW_BindTexture(MHandle hWidget, MDWord dwElementID, QVAE_TextureKey dwTexture,
                                MInt32 lSlot);
QV_API MRESULT QVUW_UnbindTexture(MHandle hWidget, MDWord dwElementID, MInt32 lSlot);

/* Animations of the widget's agent: a binding of an element (the eight-word description) and
 * its removal, operations, and the parameters (QVUW_ANIM_...). */
QV_API MHandle QVUW_BindAnimation(MHandle hWidget, MDWord dwElementID, const MVoid *pDesc);
QV_API MRESULT QVUW_UnbindAnimation(MHandle hWidget, MHandle hBinding);
QV_API MRESULT QVUW_AnimOperate(MHandle hWidget, MDWord dwAnimID, MDWord dwOperation,
                                MVoid *pParam);
QV_API MRESULT QVUW_AnimGetParam(MHandle hWidget, MDWord dwAnimID, MDWord dwType, MVoid *pValue,
                                 MInt32 lSize);
QV_API MRESULT QVUW_AnimSetParam(MHandle hWidget, MDWord dwAnimID, MDWord dwType, MVoid *pValue,
                                 MInt32 lSize);

/* Widget properties (QVUW_PROP_...): 2 for a null widget or value or a size below 1, 3 for an
 * ID that cannot be set, QVUI_ERR_PROP_SIZE for a wrong size; reading a library property
 * missing from the widget gives 2. */
QV_API MRESULT QVUW_SetProp(MHandle hWidget, MDWord dwPropID, MVoid *pValue, MInt32 lSize);
QV_API MRESULT QVUW_GetProp(MHandle hWidget, MDWord dwPropID, MVoid *pValue, MInt32 lSize);

QV_END_DECLS

#endif
