// Records shared by the animation generators, the GL layer and the engine: the transform, the
// 4x4 matrix, keyframe tracks and lists, and the in-memory 3D model with its records (camera,
// light, mesh, object, material, texture name, bend), which the engine's accessors hand to the
// generators and the GL layer draws from.
//
// They live here, in the lowest library that uses them, so the generators need no engine header.
// A transform (`S3DMOTIONDATA`) is nine floats: scale, rotation in degrees, translation.
// `Matrix_16` is a column-major 4x4 float matrix (element 4c + r is row r of column c).
#ifndef QVUI_ANIMGEN_ANIMGEN_TYPES_H
#define QVUI_ANIMGEN_ANIMGEN_TYPES_H

#include <stdint.h>

#include "qvui/qvtypes.h"

// ---- transforms and matrices ---------------------------------------------------------------
typedef struct _tag_S3DMOTIONDATA {
  MFloat fScaleX;
  MFloat fScaleY;
  MFloat fScaleZ;
  MFloat fRotateX;  // degrees
  MFloat fRotateY;  // degrees
  MFloat fRotateZ;  // degrees
  MFloat fTransX;
  MFloat fTransY;
  MFloat fTransZ;
} S3DMOTIONDATA;

typedef struct _tag_Matrix_16 {
  MFloat m[16];
} Matrix_16;

static_assert(sizeof(S3DMOTIONDATA) == 36, "S3DMOTIONDATA is nine floats");
static_assert(sizeof(Matrix_16) == 64, "Matrix_16 is sixteen floats");

// ---- keyframe tracks -----------------------------------------------------------------------
// Keyframe list kinds (what a list drives).
#define ANIMGEN_KIND_OBJECT 0       // object transform, 9 floats per key
#define ANIMGEN_KIND_CAMERA 1       // the object's camera node transform, 9
#define ANIMGEN_KIND_LIGHT 2        // the object's light node transform, 9
#define ANIMGEN_KIND_OPACITY 3      // opacity, 1
#define ANIMGEN_KIND_VERTICES 4     // vertex positions (not played)
#define ANIMGEN_KIND_COLOR 5        // diffuse red, green, blue, 3
#define ANIMGEN_KIND_BEND 6         // bend deformer transform, 9
#define ANIMGEN_KIND_BEND_AMOUNT 7  // bend deformer amount, 1
#define ANIMGEN_KIND_TEXCOORD 8     // texture coordinate offset, 3

// Floats per key that a list of the kind needs; 0 for kinds that fix no count (not played).
static inline MInt32 AnimGenFloatsPerKey(MInt32 kind) {
  switch (kind) {
    case ANIMGEN_KIND_OBJECT:
    case ANIMGEN_KIND_CAMERA:
    case ANIMGEN_KIND_LIGHT:
    case ANIMGEN_KIND_BEND:
      return 9;
    case ANIMGEN_KIND_OPACITY:
    case ANIMGEN_KIND_BEND_AMOUNT:
      return 1;
    case ANIMGEN_KIND_COLOR:
    case ANIMGEN_KIND_TEXCOORD:
      return 3;
    default:
      return 0;
  }
}

// One keyframe list (nine words).
typedef struct _tag_AnimGenMatrixList {
  MInt32 lListNo;        // list number
  MInt32 lKind;          // ANIMGEN_KIND_*
  MInt32 lTargetCount;   // N
  MInt32 *plTargets;     // N target IDs or handles
  MInt32 lKeyCount;      // K
  MInt32 *plKeyFrames;   // K frame numbers, ascending
  MFloat *pfKeyValues;   // K * F values
  MInt32 lFloatsPerKey;  // F
  MVoid *pExtra;         // a nine-word block bound to the first target, or null
} AnimGenMatrixList;

// One keyframe track (six words).
typedef struct _tag_AnimGen3DAnimation {
  MInt32 lID;  // track ID or generator class
  MInt32 lListCount;
  AnimGenMatrixList *pLists;
  MInt32 lStartFrame;
  MInt32 lEndFrame;
  MInt32 lFramesPerSecond;
} AnimGen3DAnimation;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(AnimGenMatrixList) == 36, "keyframe list is nine words");
static_assert(sizeof(AnimGen3DAnimation) == 24, "keyframe track is six words");
#endif

// ---- model records -------------------------------------------------------------------------
#define QVAE_MODEL_NAME_SIZE 512
#define MANIM_PROJECTION_NOT_INSTANTIABLE 5  // lProjectionMode of an object that cannot be made

typedef struct _tag_MAnimCamera {
  MInt32 lCameraID;
  MChar szName[QVAE_MODEL_NAME_SIZE];
  MInt32 lProjectionType;  // 0 perspective, other orthographic
  MFloat fFieldOfView;     // radians
  MFloat fFar;
  MFloat fNear;
  S3DMOTIONDATA transform;
} MAnimCamera;

// A data descriptor. In an interleaved mesh the position, normal, extra and texture-coordinate
// descriptors hold the byte offset of their field inside each vertex instead of a pointer.
typedef struct _tag_MAnimDataDesc {
  MUInt16 wComponentType;  // GL type number
  MInt32 lComponentCount;
  MInt32 lStride;  // bytes per element
  union {
    MVoid *pData;
    uintptr_t uOffset;
  };
} MAnimDataDesc;

typedef struct _tag_MAnimMesh {
  MInt32 lVertexCount;    // V
  MInt32 lTriangleCount;  // T
  MAnimDataDesc indices;  // T * 3 u16 vertex indices
  MAnimDataDesc positions;
  MAnimDataDesc normals;
  MAnimDataDesc extra;
  MInt32 lTexCoordSetCount;
  MAnimDataDesc *pTexCoords;
  MVoid *pInterleaved;  // V * positions.lStride bytes, or null
} MAnimMesh;

typedef struct _tag_MAnimObject {
  MInt32 lObjectID;
  MChar szName[QVAE_MODEL_NAME_SIZE];
  MInt32 lProjectionMode;  // 0..3; 5 marks an object that cannot be instantiated
  MInt32 lMeshIndex;
  MInt32 lCameraIndex;
  MInt32 *plLightIndices;
  MInt32 lLightCount;
  MInt32 lMaterialIndex;
  S3DMOTIONDATA transform;
  MInt32 lDesignWidth;
  MInt32 lDesignHeight;
  MInt32 alWords[2];
} MAnimObject;

typedef struct _tag_MAnimMaterial {
  MInt32 lMaterialID;
  MChar szName[QVAE_MODEL_NAME_SIZE];
  MInt32 lWord;
  MFloat fOpacity;
  MFloat afAmbient[3];
  MFloat afDiffuse[3];
  MFloat afSpecular[3];
  MDWord adwWords[4];
  MDWord adwValues[3];
  MFloat fShininess;
} MAnimMaterial;

typedef struct _tag_MAnimLight {
  MInt32 lLightID;
  MChar szName[QVAE_MODEL_NAME_SIZE];
  MFloat afColor[3];
  MUInt8 byLightType;  // 0 point, 1 directional
  S3DMOTIONDATA transform;
} MAnimLight;

typedef struct _tag_MAnimTextureName {
  MChar szName[QVAE_MODEL_NAME_SIZE];
} MAnimTextureName;

typedef struct _tag_MAnimBend {
  MInt32 lBendID;
  MChar szName[QVAE_MODEL_NAME_SIZE];
  MInt32 alParams[3];
  MInt32 lObjectCount;
  MInt32 *plObjectIDs;
  MFloat fAmount;
  S3DMOTIONDATA transform;
} MAnimBend;

typedef struct _tag_MAnim3DModel {
  MInt32 lHead;
  MDWord adwValues1[3];
  MDWord adwValues2[3];
  MInt32 lCameraCount;
  MAnimCamera *pCameras;
  MInt32 lLightCount;
  MAnimLight *pLights;
  MInt32 lMeshCount;
  MAnimMesh *pMeshes;
  MInt32 lTrackCount;
  AnimGen3DAnimation *pTracks;
  MInt32 lObjectCount;
  MInt32 lModelWord;
  MAnimObject *pObjects;
  MInt32 lMaterialCount;
  MAnimMaterial *pMaterials;
  MInt32 lTextureCount;
  MAnimTextureName *pTextures;
  MInt32 lBendCount;
  MAnimBend *pBends;
} MAnim3DModel;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(MAnimCamera) == 568, "camera record");
static_assert(sizeof(MAnimLight) == 568, "light record");
static_assert(sizeof(MAnimBend) == 576, "bend record");
static_assert(sizeof(MAnim3DModel) == 96, "model");
static_assert(sizeof(MAnimDataDesc) == 16, "data descriptor");
static_assert(sizeof(MAnimMesh) == 84, "mesh record");
static_assert(sizeof(MAnimObject) == 592, "object record");
static_assert(sizeof(MAnimMaterial) == 592, "material record");
#endif

#endif
