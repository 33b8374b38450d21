// Value records of the object properties that carry pointers, and the geometric routines behind
// the object properties (also used by animation prediction).
#ifndef QVUI_ENGINE_QVAE_OBJECT_H
#define QVUI_ENGINE_QVAE_OBJECT_H

#include "engine/qvae_engine.h"

// Object property IDs (SetObjectProp and GetObjectProp).
#define QVAE_OBJPROP_VERTEX_COUNT 0x1001  // get, i32: the mesh's vertex count
#define QVAE_OBJPROP_SCREEN_RECT 0x1007   // get, 4 f32: screen rectangle of the world transform
#define QVAE_OBJPROP_VISIBLE 0x1009       // i32: visible
#define QVAE_OBJPROP_SCREEN_RECT_ROUNDED 0x100B  // get, 4 i32: the screen rectangle rounded
#define QVAE_OBJPROP_STATIC_RECT \
  0x100C  // get, 4 f32: screen rectangle of base and persistent delta
#define QVAE_OBJPROP_DRAW_POSITION 0x100D      // get, 2 i32: object count, 1-based draw position
#define QVAE_OBJPROP_OPACITY 0x100F            // f32 0..1: opacity
#define QVAE_OBJPROP_CROP 0x1013               // set, 4 i32: crop rectangle on
#define QVAE_OBJPROP_OFFSET_2D_ADD_INT 0x1014  // set, 2 i32: 2D offset +=
#define QVAE_OBJPROP_CROP_OFF 0x1015           // set, any: crop off
#define QVAE_OBJPROP_OFFSET_2D_RESET 0x1016    // set, any: 2D offset := 0
#define QVAE_OBJPROP_PIXEL_OFFSET_3D 0x101A    // get, 2 f32: 3D offset of a pixel offset {1, 1}
#define QVAE_OBJPROP_ELEM_INFO 0x101C          // set, QVUI_ElemInfo (or its first word)
#define QVAE_OBJPROP_OWNER_ELEMENT 0x1024      // pointer: owner element
#define QVAE_OBJPROP_OFFSET_2D 0x1025          // 2 f32: 2D offset (set adds)
#define QVAE_OBJPROP_PIXEL_MOVE 0x102B         // set, 2 f32: pixel move (base and persistent delta)
#define QVAE_OBJPROP_PERSISTENT_RESET 0x102C   // set, any: persistent delta and pixel offset reset
#define QVAE_OBJPROP_TRANSFORM 0x102D          // S3DMOTIONDATA: absolute transform
#define QVAE_OBJPROP_TRANSFORM_ADD 0x102E      // set, S3DMOTIONDATA: relative transform
#define QVAE_OBJPROP_PIXEL_MOVE_WORLD 0x102F   // set, 2 f32: pixel move (world transform)
#define QVAE_OBJPROP_PROJECTION_MODE 0x1030    // set, i32: projection mode
#define QVAE_OBJPROP_PIXEL_OFFSET_X 0x1032  // get, f32: x of the 3D offset of a pixel offset {1, 0}
#define QVAE_OBJPROP_TEXTURE_FILTER 0x1033  // set, i32 0 or 1: texture filter
#define QVAE_OBJPROP_CAMERA_ANGLES 0x1034   // 7 f32: camera by angles
#define QVAE_OBJPROP_PROGRAM_KEY 0x1035     // set, i32: custom program key
#define QVAE_OBJPROP_TEXTURE_WRAP 0x103B    // set, i32 0..2: texture wrap
#define QVAE_OBJPROP_USE_TYPE 0x103D        // u8 below 3: use type
#define QVAE_OBJPROP_ALPHA_TEST 0x103E      // set, f32: alpha-test threshold
#define QVAE_OBJPROP_BENT_DRAW 0x104B       // set, i32: bent draw value
#define QVAE_OBJPROP_PIXEL_MOVE_WORLD_INT 0x2001  // set, 2 i32: pixel move (world transform)
#define QVAE_OBJPROP_MESH 0x2002                  // QVAE_MeshValue
#define QVAE_OBJPROP_CAMERA_LOOK_AT 0x2004        // QVAE_CameraLookAt
#define QVAE_OBJPROP_CAMERA_NODE 0x2005           // QVAE_Camera: camera node
#define QVAE_OBJPROP_MATERIAL 0x2006              // QVAE_MaterialValue
#define QVAE_OBJPROP_PIXEL_OFFSET_3D_AT \
  0x2007                                    // get, 2 i32 in, 3 f32 out: 3D offset of a pixel offset
#define QVAE_OBJPROP_BASE_TRANSFORM 0x2009  // get, S3DMOTIONDATA: base transform
#define QVAE_OBJPROP_LIGHTING 0x200F        // i32: lighting
#define QVAE_OBJPROP_TWO_SIDED_LIGHTING 0x2010  // i32: two-sided lighting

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
