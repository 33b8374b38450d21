// The engine component's records: the engine object, model resources, scene objects, camera and
// light nodes, bend deformers, texture entries, render items and render units, and the internal
// functions the engine's source files share.
#ifndef QVUI_ENGINE_QVAE_ENGINE_H
#define QVUI_ENGINE_QVAE_ENGINE_H

#include "engine/gl/qvgl.h"
#include "engine/gl/qvgl_records.h"
#include "engine/gl/qvae_math.h"
#include "engine/qvae_model.h"
#include "qvui/qvae.h"

// ---------------------------------------------------------------------------------------------
// Dirty bits: which kinds of change happened since the last step.
#define QVAE_DIRTY_REFRESH 0x1u
#define QVAE_DIRTY_CREATE_OBJECT 0x2u
#define QVAE_DIRTY_DESTROY_OBJECT 0x4u
#define QVAE_DIRTY_UNBIND_CAMERA_HANDLE 0x8u
#define QVAE_DIRTY_UNBIND_CAMERA 0x10u
#define QVAE_DIRTY_BIND_OBJECT 0x20u
#define QVAE_DIRTY_UNBIND_OBJECT 0x40u
#define QVAE_DIRTY_BIND_TEXUV 0x80u
#define QVAE_DIRTY_UNBIND_TEXUV 0x100u
#define QVAE_DIRTY_BIND_TEXTURE 0x200u
#define QVAE_DIRTY_UNBIND_TEXTURE 0x400u
#define QVAE_DIRTY_BEND_BIND 0x800u
#define QVAE_DIRTY_ENGINE_PROP 0x2000u
#define QVAE_DIRTY_OBJECT_PROP 0x4000u
#define QVAE_DIRTY_ANIM_PROP 0x8000u
#define QVAE_DIRTY_SCREEN_ROTATE 0x10000u
#define QVAE_DIRTY_ANIM_OPERATE 0x20000u
#define QVAE_DIRTY_ANIM_STEP 0x40000u
#define QVAE_DIRTY_MOVE_OBJECT 0x80000u
#define QVAE_DIRTY_MOVE_OBJECT_TO 0x100000u
#define QVAE_DIRTY_MOVE_OBJECT_TO_ELEM 0x200000u

// Pending EGL command (`QVAE_EGLCommand`).
#define QVAE_EGL_NONE 0
#define QVAE_EGL_RELEASE_SURFACE 1
#define QVAE_EGL_RESTORE_SURFACE 2
#define QVAE_EGL_RECREATE 3
#define QVAE_EGL_DESTROY 4

// Render unit states.
#define QVAE_UNIT_FREE 0
#define QVAE_UNIT_READY 1
#define QVAE_UNIT_DRAWING 2
#define QVAE_UNIT_DRAWN 3
#define QVAE_RENDER_UNITS 3

#define QVAE_TEXTURES_PER_HOLDER 20
#define QVAE_BIND_TEXTURE_SLOTS 4
#define QVAE_BATCH_MAX 256

#define QVAE_FRAME_RING 25

// ---------------------------------------------------------------------------------------------
// Model resources.
typedef struct _tag_QVAE_ModelNode {
  MInt32 lModelID;
  MAnim3DModel *pModel;  // null when the read failed
  struct _tag_QVAE_ModelNode *pNext;
} QVAE_ModelNode;

typedef struct _tag_QVAE_Resource {
  MInt32 lResID;
  MStream stream;        // owned by the caller
  MDWord dwParserState;  // the package reader's word for this stream
  QVAE_ModelNode *pModels;
  struct _tag_QVAE_Resource *pNext;
} QVAE_Resource;

// ---------------------------------------------------------------------------------------------
// Textures.
typedef struct _tag_QVAE_TextureHolder {
  MInt32 lUploadedCount;
  QVAE_TextureEntry entries[QVAE_TEXTURES_PER_HOLDER];
  struct _tag_QVAE_TextureHolder *pNext;
} QVAE_TextureHolder;

// ---------------------------------------------------------------------------------------------
// Scene records.

// A light node: one light of a model, shared by the objects that name it.
typedef struct _tag_QVAE_Node {
  MInt32 lLightID;
  MInt32 lResID;
  MInt32 lModelID;
  MAnimLight *pLight;
  S3DMOTIONDATA base;
  S3DMOTIONDATA animated;
  S3DMOTIONDATA oneShot;
  S3DMOTIONDATA world;
  Matrix_16 worldMatrix;
  MInt32 lDirty;
  struct _tag_QVAE_Node *pNext;
} QVAE_Node;

// A camera node.
struct _tag_QVAE_Camera {
  MInt32 lSerial;
  MInt32 lCameraID;
  MInt32 lResID;
  MInt32 lModelID;
  MAnimCamera *pRecord;
  MInt32 lProjectionType;  // 0 perspective, else orthographic
  MFloat fFieldOfView;     // radians
  MFloat fFar;
  MFloat fNear;
  S3DMOTIONDATA base;
  S3DMOTIONDATA animated;
  S3DMOTIONDATA oneShot;
  S3DMOTIONDATA world;
  Matrix_16 worldMatrix;
  struct _tag_QVAE_Camera *pNext;
  struct _tag_QVAE_Camera *pPrev;
  MInt32 lDirty;
  MInt32 lRefCount;  // -1: made by CreateCamera, not counted
  MFloat fConvergence;
  MFloat fEyeSeparation;
  MFloat eyeOffset[3];
  MFloat fFrustumShift;
};
typedef struct _tag_QVAE_Camera QVAE_CameraNode;

// A bend deformer (one per bend record in use).
typedef struct _tag_QVAE_BendDeformer {
  MUInt32 dwID;
  MChar szName[256];
  MInt32 alParams[3];
  MInt32 lBoundCount;
  MInt32 *plBoundSerials;  // capacity: the bend record's object count
  MAnimBend *pRecord;
  S3DMOTIONDATA base;
  S3DMOTIONDATA animated;
  S3DMOTIONDATA current;
  MFloat afOverride[9];
  MInt32 alOverrideFlag[9];
  MFloat fBaseAmount;
  MFloat fAnimatedAmount;
  MFloat fCurrentAmount;
  MInt32 lAmountOverride;
  MFloat fFixedAmount;
  QVAE_Animation hBendAnimation;
  struct _tag_QVAE_BendDeformer *pNext;
} QVAE_BendDeformer;

// A scene object.
struct _tag_QVAE_Object {
  MInt32 lSerial;
  MInt32 lObjectID;
  MInt32 lResID;
  MAnimObject *pModelObject;
  struct _tag_QVAE_Object *pNext;
  struct _tag_QVAE_Object *pPrev;
  MUInt8 byUseType;         // 2: not drawn; 1: not hit-tested
  MUInt8 byProjectionMode;  // 1 and 3: screen-aligned
  MInt32 lDepthGroup;
  MInt32 lVisible;
  MFloat fAlphaTest;  // -1: off
  QVAE_TextureSlot textures[QVAE_TEXTURE_SLOTS];
  MInt32 lUIWidth;
  MInt32 lUIHeight;
  MFloat fOffset2DX;
  MFloat fOffset2DY;
  MFloat fPixelOffsetX;
  MFloat fPixelOffsetY;
  MAnimMesh *pMesh;
  S3DMOTIONDATA base;
  S3DMOTIONDATA persistent;
  S3DMOTIONDATA oneShot;
  S3DMOTIONDATA world;
  MInt32 lTransformDirty;
  QVAE_CameraNode *pCamera;
  MInt32 lWrap;    // 0 clamp, 1 mirrored repeat, 2 repeat
  MInt32 lFilter;  // 0 nearest, 1 linear
  MAnimMaterial *pMaterial;
  MFloat colorBase[4];
  MFloat colorOffset[4];
  MFloat colorOneShot[4];
  MFloat colorCurrent[4];
  MFloat ambient[3];
  MFloat specular[3];
  MInt32 lColorDirty;
  MInt32 lLightCount;
  QVAE_Node *pLight;
  MInt32 lCropEnabled;
  MInt32 cropRect[4];
  QVAE_BendDeformer *pBend;
  QVAE_VertexBuffer *pBent;
  MInt32 lBentDraw;
  MFloat texOffset[3];
  MInt32 lProgramKey;
  MVoid *pGLSLVars;  // up to QVAE_GLSL_VARIABLES entries
  MInt32 lGLSLVarCount;
  MHandle hOwnerElement;
  QVUI_ElemInfo elemInfo;
  MFloat boundCentre[3];
  MFloat fBoundRadius;
  MFloat farthest[3];
  MInt32 lLighting;
  MInt32 lTwoSidedLighting;
};
typedef struct _tag_QVAE_Object QVAE_ObjectRec;

typedef struct _tag_QVAE_RenderUnit {
  QVAE_RenderItem *pItems;
  MUInt8 byState;
  MUInt32 dwSequence;
  MInt32 lItemCount;
  MInt32 lCapacity;
} QVAE_RenderUnit;

typedef struct _tag_QVAE_FramePacing {
  MInt32 lMode;
  MUInt32 adwRing[QVAE_FRAME_RING];
  MInt32 lIndex;
  MUInt32 dwSum;
  MUInt32 dwTarget;
  MUInt32 dwLastSleep;
} QVAE_FramePacing;

typedef struct _tag_QVAE_NotifySlot {
  QVAE_NotifyProc fn;
  MVoid *pUser;
} QVAE_NotifySlot;

// ---------------------------------------------------------------------------------------------
// The engine object.
typedef struct _tag_QVAE_Engine {
  const QVAE_Interface *pVTable;  // points at vtable below
  MHandle hQvcm;
  QVAE_GLCreateInfo *pCreateInfo;
  MFloat fXRatio;
  MFloat fYRatio;
  MInt32 viewport[4];  // left, top, right, bottom
  QVAE_Resource *pResources;
  MInt32 lLastResID;
  QVAE_ObjectRec *pObjectHead;
  QVAE_ObjectRec *pObjectTail;
  MInt32 lRenderItemCount;
  MInt32 lObjectSerial;
  QVAE_Animation hAnimations;
  MInt32 lActiveAnimations;
  QVAE_TransitionTemplate hTemplates;
  QVAE_CameraNode *pCameras;
  MInt32 lCameraSerial;
  QVAE_Node *pLights;
  QVAE_BendDeformer *pBends;
  MInt32 lProp1038;
  MUInt32 dwFrameTime;
  MUInt32 dwDirty;
  MInt32 lCulling;
  // Pending GL jobs of the asynchronous mode.
  MVoid *pGLSLSources;
  MInt32 *plGLSLKey;
  MChar *pGLSLLog;
  MBITMAP *pRenderBitmap;
  MVoid *pRenderBitmapRequest;
  MInt32 lClearCount;
  const MByte *pClearColor;
  QVAE_RenderUnit units[QVAE_RENDER_UNITS];
  MInt32 lNextUnit;
  QVAE_ObjectRec *pLookupCache;
  QVAE_RenderItem *pItems;
  MInt32 lItemCapacity;
  // Textures.
  QVAE_TextureHolder *pHolders;
  MUInt32 dwLastTextureKey;
  MInt32 lHolderCount;
  MInt32 lTextureCount;
  MUInt32 dwTextureBytes;
  MInt32 lSynchronous;
  MUInt8 byEGLCommand;
  QVAE_FramePacing pacing;
  QVGL_FBO *pCompositeFBOs;  // three records, created on first use
  QVAE_LogProc fnLog;
  MVoid *pLogUser;
  QVAE_TextureEventProc fnTextureEvent;
  MVoid *pTextureEventUser;
  QVAE_NotifySlot notify[QVAE_NOTIFY_SLOTS];
  MInt32 lNotifyCount;
  MVoid *pPostDrawUser;
  MRESULT (*fnPostDraw)(MVoid *pUser, MInt32 a, MInt32 b);
  MUInt32 dwTimedHookStart;
  MRESULT (*fnTimedHook)(MVoid *pUser, MUInt32 elapsed, MFloat f);
  MInt32 lTimedHookEnabled;
  MVoid *pTimedHookUser;
  // GL layer.
  QVGL_Context *hGL;
  QVGL_PROCS gl;
  // Synchronisation.
  QVAE_SemCreateProc fnSemCreate;
  QVAE_SemWaitProc fnSemWait;
  QVAE_HandleProc fnSemRelease;
  QVAE_HandleProc fnSemDestroy;
  MHandle hSemFrameReady;
  MHandle hSemJobDone;
  MHandle hSemEGLDone;
  MHandle hSemGLCreated;
  QVAE_MutexCreateProc fnMutexCreate;
  QVAE_HandleProc fnMutexLock;
  QVAE_HandleProc fnMutexUnlock;
  QVAE_HandleProc fnMutexDestroy;
  MHandle hMutexGLLoop;
  MHandle hMutexGLState;
  MInt32 lFramesDrawn;
  QVGL_FBO *pBitmapFBO;
  // Stereo.
  MUInt8 byStereoMode;
  QVGL_FBO *pLeftEyeFBO;
  QVGL_FBO *pRightEyeFBO;
  MInt32 lStereoProgram;
  MFloat fStereoSeparation;
  MFloat fStereoShift;
  MFloat fStereoDepthBias;
  QVAE_Interface vtable;
  // The memory context the object came from (global data 0x80000001 at creation); kept so the
  // object goes back to the same context whatever happens to the component manager.
  MMemContext hMemContext;
  // The one package parser shared by all resources; exists while a resource is attached.
  MAnimParser *pParser;
  // The render loop's state (qvae_renderloop.h): 0 not started, 1 running, 2 ended; under the
  // GL-state mutex.
  MInt32 lLoopState;
} QVAE_Engine;

// ---------------------------------------------------------------------------------------------
// Shared internals.

// The engine behind a handle (no check beyond null).
static inline QVAE_Engine *QVAE_FromHandle(MHandle h) {
  return static_cast<QVAE_Engine *>(h);
}

// Locks and unlocks the GL-state mutex.
void QVAE_LockState(QVAE_Engine *e);
void QVAE_UnlockState(QVAE_Engine *e);
void QVAE_ReleaseFrameReady(QVAE_Engine *e);
// Waits without time-out on a semaphore; 0 when signalled.
MInt32 QVAE_WaitSemaphore(QVAE_Engine *e, MHandle sem);

// Fill the slots of the resource, node, object, object property and texture operations
// (qvae_resource.cpp, qvae_node.cpp, qvae_object.cpp, qvae_object_prop.cpp, qvae_texture.cpp).
void VQVAE_Resource_InitInterface(QVAE_Interface *vt);
void VQVAE_Node_InitInterface(QVAE_Interface *vt);
void VQVAE_Object_InitInterface(QVAE_Interface *vt);
void VQVAE_ObjectProp_InitInterface(QVAE_Interface *vt);
void VQVAE_Texture_InitInterface(QVAE_Interface *vt);

// The model of a resource (read on first use); 2 when the resource or model does not exist.
MRESULT QVAE_ReadRes(QVAE_Engine *e, MInt32 lResID, MInt32 lModelID, MAnim3DModel **ppModel);

// Engine destruction of the scene: objects, camera nodes, light nodes, bend deformers and
// resources (in that order, as Destroy needs them).
void QVAE_DestroyAllObjects(QVAE_Engine *e);
void QVAE_FreeAllCameras(QVAE_Engine *e);
void QVAE_FreeAllLights(QVAE_Engine *e);
void QVAE_DestroyAllBendDeformers(QVAE_Engine *e);
void QVAE_DetachAllResources(QVAE_Engine *e);

// Texture construction and destruction on the thread that owns GL; see qvae_texture.cpp.
// Construction returns the first upload error and reports in *pDone whether it did anything.
MRESULT QVAE_TextureConstruction(QVAE_Engine *e, MBool *pDone);
MRESULT QVAE_TextureDestruction(QVAE_Engine *e, MBool all);
// After the EGL context was re-created: the GL names the entries held died with the old context
// and are forgotten (no GL call). The keys stay, so objects keep their slots; such a texture
// draws as absent until its owner loads it again.
void QVAE_ForgetGLTextures(QVAE_Engine *e);
void QVAE_FreeTextureHolders(QVAE_Engine *e);
// Releases one texture slot's hold on its entry.
void QVAE_ReleaseTextureSlot(QVAE_TextureSlot *slot);

// Where an object's records are referenced by things that outlive it, these forget the object:
// the render units' items, the animations' bindings and preset generators, its bend deformer.
void QVAE_ForgetObject(QVAE_Engine *e, QVAE_ObjectRec *obj);

#endif
