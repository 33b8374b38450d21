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

QV_END_DECLS

#endif
