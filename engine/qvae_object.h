// Value records of the object properties that carry pointers, and the geometric routines behind
// the object properties (also used by animation prediction).
#ifndef QVUI_ENGINE_QVAE_OBJECT_H
#define QVUI_ENGINE_QVAE_OBJECT_H

#include "engine/qvae_engine.h"

// Object property 0x2004: camera by look-at.
typedef struct _tag_QVAE_CameraLookAt {
  MFloat fFieldOfView;  // degrees
  MFloat fFar;
  MFloat fNear;
  MFloat eye[3];
  MFloat target[3];
  MFloat up[3];
  MAnimCamera *pRecord;
} QVAE_CameraLookAt;

// Object property 0x2006 (`_tag_obj_material_`).
typedef struct _tag_obj_material_ {
  MFloat fOpacity;
  MFloat ambient[3];
  MFloat diffuse[3];
  MFloat specular[3];
  MAnimMaterial *pRecord;
} QVAE_MaterialValue;

// Object property 0x2002: {mesh, 4}.
typedef struct _tag_QVAE_MeshValue {
  MAnimMesh *pMesh;
  MInt32 lWord;
} QVAE_MeshValue;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(QVAE_CameraLookAt) == 52, "look-at record");
static_assert(sizeof(QVAE_MaterialValue) == 44, "material record");
static_assert(sizeof(QVAE_MeshValue) == 8, "mesh record");
static_assert(sizeof(QVUI_ElemInfo) == 12, "element info");
static_assert(sizeof(QVAE_TextureInfo) == 28, "texture info");
static_assert(sizeof(QVAE_OGLTexture) == 16, "GL texture record");
static_assert(sizeof(QVAE_SYNC_PROCS) == 32, "synchronisation functions");
static_assert(sizeof(QVAE_Interface) == 65 * 4, "operation table");
#endif
static_assert(sizeof(QVAE_Interface) == 65 * sizeof(void (*)()), "operation table has 65 slots");

// The number of positions a mesh's data lets us read (0 for a mesh without usable positions),
// and position i (model space).
MInt32 QVAE_MeshVertexCount(const MAnimMesh *mesh);
Vector3 QVAE_MeshVertex(const MAnimMesh *mesh, MInt32 i);

// The screen rectangle {left, top, right, bottom} of an object drawn with the given transform.
MRESULT QVAE_GetCircumRect(const QVAE_Engine *e, const QVAE_ObjectRec *o,
                           const S3DMOTIONDATA *transform, MFloat rect[4]);
// The 3D offset that moves the object drawn with the given transform by a pixel offset.
MRESULT QVAE_ObjectOffsetByPixel(const QVAE_Engine *e, const QVAE_ObjectRec *o, MFloat px,
                                 MFloat py, const S3DMOTIONDATA *transform, Vector3 *out);

#endif
