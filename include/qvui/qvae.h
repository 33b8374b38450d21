/* The 3D animation engine component (class 0xFE0001): its operation table, the record its Init
 * takes, the synchronisation functions of the asynchronous mode and the records of its texture
 * operations. Hosts and the UI reach the engine only through the table in word 0 of the object
 * that QVCM_CreateComponent returns. */
#ifndef QVUI_QVAE_H
#define QVUI_QVAE_H

#include "qvbitmap.h"
#include "qvstream.h"
#include "qvtypes.h"

/* The engine's class ID. */
#define QVAE_CLASS_ENGINE 0xFE0001u

/* Handles of scene objects, camera nodes, animations and transition templates. */
typedef struct _tag_QVAE_Object *QVAE_Object;
typedef struct _tag_QVAE_Camera *QVAE_Camera;
typedef struct _tag_QVAE_Animation *QVAE_Animation;
typedef struct _tag_QVAE_TransitionTemplate *QVAE_TransitionTemplate;

/* Records of the animation, preset and off-screen operations. */
struct _tag_QVAE_BlendPoses;
struct _tag_QVAE_PresetParam;
struct _tag_QVAE_PredictRequest;
struct _tag_QVAE_TemplateDesc;
struct _tag_QVAE_UserAnimDesc;
struct _tag_QVAE_ScreenInfo;
struct _tag_QVAE_RenderRequest;
struct _tag_QVAE_BitmapRequest;
struct _tag_QVAE_ProgramSources;
struct _tag_QVAE_GLSLValue;

/* A texture key: handed out from a counter (1, 2, 3, ...), never reused; 0 is no texture. */
typedef MUInt32 QVAE_TextureKey;

/* The element an object draws (object property 0x101C): size of the record, owner widget,
 * element ID. */
typedef struct _tag_QVUI_ElemInfo {
  MInt32 lSize;
  MHandle hWidget;
  MInt32 lElemID;
} QVUI_ElemInfo;

/* Output of GetTextureInfo. */
typedef struct _tag_QVAE_TextureInfo {
  MInt32 lKey;
  MInt32 lGLName;
  MInt32 lColorID;
  MInt32 lUseCount;
  MInt32 lWidth;
  MInt32 lHeight;
  MInt32 lFlipped;
} QVAE_TextureInfo;

/* Input of LoadTextureByOGLID: a GL texture made elsewhere. */
typedef struct _tag_QVAE_OGLTexture {
  MInt32 lWidth;
  MInt32 lHeight;
  MInt32 lGLName;
  MInt32 lFlipped;
} QVAE_OGLTexture;

/* The synchronisation functions of the asynchronous mode; each returns 0 for success. */
typedef MRESULT (*QVAE_SemCreateProc)(MHandle *phSem, MInt32 initial, MInt32 maximum);
typedef MRESULT (*QVAE_SemWaitProc)(MHandle hSem, MInt32 timeoutMs, MInt32 *pOutcome);
typedef MRESULT (*QVAE_HandleProc)(MHandle handle);
typedef MRESULT (*QVAE_MutexCreateProc)(MHandle *phMutex);

typedef struct _tag_QVAE_SYNC_PROCS {
  QVAE_SemCreateProc fnSemCreate;
  QVAE_SemWaitProc fnSemWait;
  QVAE_HandleProc fnSemRelease;
  QVAE_HandleProc fnSemDestroy;
  QVAE_MutexCreateProc fnMutexCreate;
  QVAE_HandleProc fnMutexLock;
  QVAE_HandleProc fnMutexUnlock;
  QVAE_HandleProc fnMutexDestroy;
} QVAE_SYNC_PROCS;

/* The argument of Init; not kept after the call. */
typedef struct _tag_QVAE_INIT_PARAM {
  MHandle hNativeWindow;
  MHandle hNativeDisplay;
  MInt32 viewport[4];        /* left, top, right, bottom; bottom > top */
  const MByte *pClearColor;  /* R, G, B, A; null: 00 00 00 FF */
  const MInt32 *pAttribList; /* EGL attribute list, or null */
  MInt32 lAttribBytes;
  MUInt8 quality;
  const QVAE_SYNC_PROCS *pSyncProcs; /* null: synchronous mode */
  MFloat fXRatio;
  MFloat fYRatio;
  MUInt8 pixelFormat;
  MUInt8 pixmapSurface;
  MUInt8 samples;
  MInt32 lEGLEnable; /* 0: the host owns the EGL context */
} QVAE_INIT_PARAM;

/* SetCallback kinds. */
#define QVAE_CALLBACK_NOTIFY 1
#define QVAE_CALLBACK_LOG 3
#define QVAE_CALLBACK_TEXTURE_EVENT 4
#define QVAE_NOTIFY_SLOTS 4

/* Callbacks. A notification gets (user data, animation, code, argument 1, argument 2); the
 * texture event (user data, source bitmap, 0) once the bitmap is no longer needed. */
typedef MRESULT (*QVAE_NotifyProc)(MVoid *pUser, QVAE_Animation hAnim, MDWord code, MInt32 arg1,
                                   MInt32 arg2);
typedef MRESULT (*QVAE_TextureEventProc)(MVoid *pUser, MBITMAP *pBitmap, MInt32 reserved);
typedef MRESULT (*QVAE_LogProc)(MVoid *pUser, const MChar *pText);
/* The callback argument of SetCallback: one of the above, cast. */
typedef void (*QVAE_CallbackProc)(void);

/* Result codes of the engine beyond the generic ones. */
#define QVAE_ERR_NO_OBJECT 50      /* GetObjectByExtraInfo: no such object */
#define QVAE_ERR_SLOT_TAKEN 30     /* ObjectBindTexture: the slot holds a texture */
#define QVAE_ERR_TEXTURE_IN_USE 31 /* DeleteTexture: objects hold the texture */
#define QVAE_ERR_NO_TEXTURE 31     /* ObjectBindTexture: no such key */

/* The operation table (65 slots; the slot order is the interface). */
typedef struct _tag_QVAE_Interface {
  /*  0 */ MRESULT (*Init)(MHandle hEngine, const QVAE_INIT_PARAM *pParam);
  /*  1 */ MRESULT (*Destroy)(MHandle hEngine);
  /*  2 */ MRESULT (*Reserved2)(MHandle hEngine);
  /*  3 */ MRESULT (*Reserved3)(MHandle hEngine);
  /*  4 */ MRESULT (*AttachRes)(MHandle hEngine, MStream stream, MInt32 *plResID);
  /*  5 */ MRESULT (*DetachRes)(MHandle hEngine, MInt32 lResID);
  /*  6 */ MRESULT (*DoStep)(MHandle hEngine);
  /*  7 */ MRESULT (*HitTest)(MHandle hEngine, const MPOINT *pPoint, QVAE_Object *phObject);
  /*  8 */ MRESULT (*SetCallback)(MHandle hEngine, MInt32 index, MInt32 kind, QVAE_CallbackProc fn,
                                  MVoid *pUser);
  /*  9 */ MRESULT (*CreateObject)(MHandle hEngine, MInt32 lResID, MInt32 lModelID,
                                   MInt32 lObjectID, QVAE_Object *phObject);
  /* 10 */ MRESULT (*DestroyObject)(MHandle hEngine, QVAE_Object hObject);
  /* 11 */ MRESULT (*CreateAnimation)(MHandle hEngine, MInt32 lResID, MInt32 lModelID,
                                      MInt32 lTrackID, QVAE_Animation *phAnim);
  /* 12 */ MRESULT (*DestroyAnimation)(MHandle hEngine, QVAE_Animation hAnim);
  /* 13 */ MRESULT (*AnimationBindObj)(MHandle hEngine, QVAE_Animation hAnim, QVAE_Object hObject,
                                       MInt32 lListNo, MInt32 lTimeOffset,
                                       const struct _tag_QVAE_BlendPoses *pPoses);
  /* 14 */ MRESULT (*AnimationUnbindObj)(MHandle hEngine, QVAE_Animation hAnim, QVAE_Object hObject,
                                         MInt32 lListNo);
  /* 15 */ MRESULT (*AnimationOperate)(MHandle hEngine, QVAE_Animation hAnim, MInt32 operation,
                                       MVoid *pParam);
  /* 16 */ MRESULT (*LoadTexture)(MHandle hEngine, MBITMAP *pBitmap, QVAE_TextureKey *pKey,
                                  const MByte *pUploadOption);
  /* 17 */ MRESULT (*DeleteTexture)(MHandle hEngine, QVAE_TextureKey key);
  /* 18 */ MRESULT (*ObjectBindTexture)(MHandle hEngine, QVAE_Object hObject, QVAE_TextureKey key,
                                        const MFloat *pRect, MInt32 slot);
  /* 19 */ MRESULT (*ObjectUnbindTexture)(MHandle hEngine, QVAE_Object hObject, MInt32 slot);
  /* 20 */ MRESULT (*RenderToTexture)(MHandle hEngine, const struct _tag_QVAE_RenderRequest *pReq,
                                      QVAE_TextureKey *pKey);
  /* 21 */ MRESULT (*SetProp)(MHandle hEngine, MDWord propID, MVoid *pValue, MInt32 size);
  /* 22 */ MRESULT (*GetProp)(MHandle hEngine, MDWord propID, MVoid *pValue, MInt32 size);
  /* 23 */ MRESULT (*SetObjectProp)(MHandle hEngine, QVAE_Object hObject, MDWord propID,
                                    MVoid *pValue, MInt32 size);
  /* 24 */ MRESULT (*GetObjectProp)(MHandle hEngine, QVAE_Object hObject, MDWord propID,
                                    MVoid *pValue, MInt32 size);
  /* 25 */ MRESULT (*SetAnimationProp)(MHandle hEngine, QVAE_Animation hAnim, MDWord propID,
                                       MVoid *pValue, MInt32 size);
  /* 26 */ MRESULT (*GetAnimationProp)(MHandle hEngine, QVAE_Animation hAnim, MDWord propID,
                                       MVoid *pValue, MInt32 size);
  /* 27 */ MRESULT (*SetEvent)(MHandle hEngine, QVAE_Animation hAnim, MInt32 value, MInt32 eventID,
                               MInt32 kind);
  /* 28 */ MRESULT (*Reserved28)(MHandle hEngine);
  /* 29 */ MRESULT (*Reserved29)(MHandle hEngine);
  /* 30 */ MRESULT (*Reserved30)(MHandle hEngine);
  /* 31 */ MRESULT (*Reserved31)(MHandle hEngine);
  /* 32 */ MRESULT (*Reserved32)(MHandle hEngine);
  /* 33 */ MRESULT (*MoveObject)(MHandle hEngine, QVAE_Object hObject, MInt32 operation);
  /* 34 */ MRESULT (*CreateCamera)(MHandle hEngine, const struct _tag_QVAE_Camera *pTemplate,
                                   QVAE_Camera *phCamera);
  /* 35 */ MRESULT (*CreatePreSetAnimation)(MHandle hEngine, MDWord classID, QVAE_Animation *phAnim,
                                            MDWord framesAndRate,
                                            const struct _tag_QVAE_PresetParam *pParam);
  /* 36 */ MRESULT (*UpdateTexture)(MHandle hEngine, QVAE_TextureKey key, MInt32 x, MInt32 y,
                                    MBITMAP *pBitmap);
  /* 37 */ MRESULT (*GetObjectByExtraInfo)(MHandle hEngine, const QVUI_ElemInfo *pInfo,
                                           QVAE_Object *phObject);
  /* 38 */ MRESULT (*AnimationBindCameraByHandle)(MHandle hEngine, QVAE_Animation hAnim,
                                                  QVAE_Camera hCamera, MInt32 lListNo,
                                                  MInt32 lTimeOffset,
                                                  const struct _tag_QVAE_BlendPoses *pPoses);
  /* 39 */ MRESULT (*MoveObjectTo)(MHandle hEngine, QVAE_Object hObject, QVAE_Object hRef,
                                   MInt32 where);
  /* 40 */ MRESULT (*SendGLSLVariable)(MHandle hEngine, QVAE_Object hObject, MInt32 type,
                                       const MChar *pName,
                                       const struct _tag_QVAE_GLSLValue *pValue);
  /* 41 */ MRESULT (*AnimationPredict)(MHandle hEngine, const struct _tag_QVAE_PredictRequest *pReq,
                                       MFloat *pTransform, MFloat *pRect);
  /* 42 */ MRESULT (*AnimationBindCamera)(MHandle hEngine, QVAE_Animation hAnim,
                                          const MInt32 *plCameraID, MInt32 lListNo,
                                          MInt32 lTimeOffset,
                                          const struct _tag_QVAE_BlendPoses *pPoses);
  /* 43 */ MRESULT (*AnimationUnbindCamera)(MHandle hEngine, QVAE_Animation hAnim,
                                            const MInt32 *plCameraID, MInt32 lListNo);
  /* 44 */ MRESULT (*BendDeformerBindObj)(MHandle hEngine, QVAE_Animation hAnim, MInt32 lBendID,
                                          QVAE_Object hObject, MInt32 lTransformList,
                                          MInt32 lAmountList);
  /* 45 */ MRESULT (*BendDeformerUnbindObj)(MHandle hEngine, QVAE_Animation hAnim, MInt32 lBendID,
                                            QVAE_Object hObject);
  /* 46 */ MRESULT (*SetBendDeformerProp)(MHandle hEngine, MInt32 lBendID, MDWord propID,
                                          MVoid *pValue, MInt32 size);
  /* 47 */ MRESULT (*GetBendDeformerProp)(MHandle hEngine, MInt32 lBendID, MDWord propID,
                                          MVoid *pValue, MInt32 size);
  /* 48 */ MRESULT (*ObjectBindAnimTexUV)(MHandle hEngine, QVAE_Animation hAnim,
                                          QVAE_Object hObject, MInt32 lListNo);
  /* 49 */ MRESULT (*ObjectUnbindAnimTexUV)(MHandle hEngine, QVAE_Animation hAnim,
                                            QVAE_Object hObject, MInt32 lListNo);
  /* 50 */ MRESULT (*BuildGLSL)(MHandle hEngine, const struct _tag_QVAE_ProgramSources *pSources,
                                MInt32 *plProgramKey, MChar *pLog);
  /* 51 */ MRESULT (*CreateTransitionTemplate)(MHandle hEngine,
                                               const struct _tag_QVAE_TemplateDesc *pDesc,
                                               QVAE_TransitionTemplate *phTemplate);
  /* 52 */ MRESULT (*DestroyTransitionTemplate)(MHandle hEngine, QVAE_TransitionTemplate hTemplate);
  /* 53 */ MRESULT (*CreateUserAnimation)(MHandle hEngine, struct _tag_QVAE_UserAnimDesc *pDesc,
                                          QVAE_Animation *phAnim);
  /* 54 */ MRESULT (*DoStep_C)(MHandle hEngine);
  /* 55 */ MRESULT (*DoStep_R)(MHandle hEngine);
  /* 56 */ MRESULT (*ScreenRotate)(MHandle hEngine, const struct _tag_QVAE_ScreenInfo *pInfo);
  /* 57 */ MRESULT (*LoadBatchTexture)(MHandle hEngine, MBITMAP *const *ppBitmaps,
                                       const MByte *const *ppUploadOptions, MInt32 count,
                                       QVAE_TextureKey *pKeys);
  /* 58 */ MRESULT (*AnimationUnbindCameraByHandle)(MHandle hEngine, QVAE_Animation hAnim,
                                                    QVAE_Camera hCamera, MInt32 lListNo);
  /* 59 */ MRESULT (*MoveObjectToElem)(MHandle hEngine, QVAE_Object hObject,
                                       const QVUI_ElemInfo *pInfo, MInt32 where);
  /* 60 */ MRESULT (*GetTextureInfo)(MHandle hEngine, QVAE_TextureKey key, QVAE_TextureInfo *pInfo);
  /* 61 */ MRESULT (*DestroyCamera)(MHandle hEngine, QVAE_Camera hCamera);
  /* 62 */ MRESULT (*RenderToBitmap)(MHandle hEngine, const struct _tag_QVAE_BitmapRequest *pReq,
                                     MBITMAP *pBitmap);
  /* 63 */ MRESULT (*ClearScreen)(MHandle hEngine, MInt32 count, const MByte *pColor);
  /* 64 */ MRESULT (*LoadTextureByOGLID)(MHandle hEngine, const QVAE_OGLTexture *pTexture,
                                         QVAE_TextureKey *pKey);
} QVAE_Interface;

QV_BEGIN_DECLS

/* The create function of class 0xFE0001; also registers the animation generator classes. */
QV_API MRESULT QVAE_CreateComponent(MHandle hQvcm, MVoid **ppEngine);

QV_END_DECLS

#endif
