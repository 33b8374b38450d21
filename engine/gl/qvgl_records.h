// The records the engine hands to the GL layer: texture entries and the slots that name them,
// vertex buffers of bent vertices, and the render item, the per-frame draw record of one
// visible object. The GL layer reads nothing of the engine beyond these.
#ifndef QVUI_ENGINE_GL_QVGL_RECORDS_H
#define QVUI_ENGINE_GL_QVGL_RECORDS_H

#include "animgen/animgen_types.h"
#include "engine/gl/qvae_math.h"
#include "qvui/qvtypes.h"

// Texture entry states.
#define QVAE_TEX_FREE 0
#define QVAE_TEX_UPLOAD 1
#define QVAE_TEX_CAPTURE 2
#define QVAE_TEX_DELETE 3
#define QVAE_TEX_UPDATE 4
#define QVAE_TEX_LOADED 5

#define QVAE_TEXTURE_SLOTS 5
#define QVAE_GLSL_VARIABLES 16

struct _tag_QVAE_Object;

typedef struct _tag_QVAE_TextureEntry {
  MUInt32 dwKey;  // 0: free
  MUInt32 dwGLName;
  MUInt8 byState;
  MVoid *pSource;  // bitmap to upload or update, or the capture request
  MUInt32 dwColorID;
  MInt32 lUseCount;
  MInt32 lUploaded;
  MInt32 lUpdateX;
  MInt32 lUpdateY;
  MInt32 lWidth;
  MInt32 lHeight;
  MInt32 lFlipped;
  const MByte *pUploadOption;  // unpack alignment
} QVAE_TextureEntry;

typedef struct _tag_QVAE_TextureSlot {
  QVAE_TextureEntry *pEntry;
  MFloat rect[4];  // left, top, right, bottom; all 0: the whole texture
} QVAE_TextureSlot;

// A vertex buffer of bent vertices.
typedef struct _tag_QVAE_VertexBuffer {
  MUInt16 wComponentType;
  MInt32 lComponents;
  MInt32 lStride;
  MVoid *pData;
} QVAE_VertexBuffer;

// The draw record of one visible object for one frame.
typedef struct _tag_QVAE_RenderItem {
  struct _tag_QVAE_Object *pObject;  // the engine's object; never read by the GL layer
  MFloat fAlphaTest;
  MUInt8 byUseType;
  MUInt8 byProjectionMode;
  MInt32 lDepthGroup;
  QVAE_TextureSlot textures[QVAE_TEXTURE_SLOTS];
  MAnimMesh *pMesh;
  Matrix_16 model;
  MFloat fFieldOfView;
  MFloat fFar;
  MFloat fNear;
  Vector3 eye;
  Vector3 target;
  Vector3 up;
  MAnimMaterial *pMaterial;
  MFloat color[4];
  MInt32 lLightCount;
  MAnimLight *pLight;
  const Matrix_16 *pLightMatrix;
  MInt32 lWrap;
  MInt32 lFilter;
  MInt32 lUIWidth;
  MInt32 lUIHeight;
  MInt32 lOffsetX;
  MInt32 lOffsetY;
  MInt32 lCropEnabled;
  MInt32 cropRect[4];
  MInt32 lBent;
  QVAE_VertexBuffer *pBent;  // the item's own copy
  MInt32 lBentCapacity;
  MInt32 lBentDraw;
  MFloat texOffset[3];
  MInt32 lProgramKey;
  MVoid *pGLSLVars;
  MInt32 lGLSLVarCount;
  MFloat fEyeSign;
  // The camera node (an identity for the camera cache, never read) and its stereo values, as the
  // engine set them for this frame.
  const MVoid *hCamera;
  MFloat eyeOffset[3];
  MFloat fFrustumShift;
  MFloat frustum[6][4];
  MFloat fBoundRadius;
  MFloat boundCentre[3];
  MInt32 lLighting;
  MInt32 lTwoSidedLighting;
} QVAE_RenderItem;

#endif
