// What the screen-space keyframe generators share: reading one bound object through the
// engine accessors (every result checked), walking its mesh vertices, and building the
// per-object keyframe lists that start as the identity transform.
#ifndef QVUI_ANIMGEN_ANIMGEN_KEYFRAME_H
#define QVUI_ANIMGEN_ANIMGEN_KEYFRAME_H

#include <cmath>
#include <cstring>

#include "animgen/animgen_base.h"
#include "animgen/animgen_types.h"

// Nine floats per transform key: scale x, y, z; rotation x, y, z; translation x, y, z.
constexpr MInt32 kKfFloats = 9;

// One bound object as a generation run sees it.
struct KfObject {
  const MAnimCamera *camera = nullptr;
  const MAnimMesh *mesh = nullptr;
  const MAnimObject *node = nullptr;  // the model object record, null when the engine gave none
  S3DMOTIONDATA worldMotion{};        // the object's own transform (accessor kind 0)
  S3DMOTIONDATA cameraMotion{};       // its camera node's transform (kind 1)
  Matrix_16 world{};
  Matrix_16 cameraMatrix{};
  AnimGenCameraInfo cam{};  // camera frame, view extents, normalized default rectangle
  MRECT defaultRect{};
  MRECT renderRect{};
};

// Asks the engine for the object's camera record, mesh, node, default and render rectangles,
// world transform and camera transform, in this order. The first accessor error ends the
// read and is returned; a missing accessor or a record the engine did not give is 2.
MRESULT KfLoadObject(const AnimGenRecord *rec, MHandle hObject, KfObject *out);

// The first three floats of every vertex, transformed by the world matrix. A mesh without
// position data or with a stride too small for three floats has no vertices.
template <typename Fn>
void KfForEachVertex(const MAnimMesh *mesh, const Matrix_16 &world, Fn fn) {
  if (!mesh || mesh->lVertexCount <= 0) return;
  const MByte *base = mesh->pInterleaved
                          ? static_cast<const MByte *>(mesh->pInterleaved) + mesh->positions.uOffset
                          : static_cast<const MByte *>(mesh->positions.pData);
  const MInt32 stride = mesh->positions.lStride & ~3;
  if (!base || stride < static_cast<MInt32>(3 * sizeof(MFloat))) return;
  for (MInt32 i = 0; i < mesh->lVertexCount; ++i) {
    MFloat p[3];
    std::memcpy(p, base + static_cast<size_t>(i) * static_cast<size_t>(stride), sizeof(p));
    TransformMatrix(&world, p);
    fn(p);
  }
}

// The number of vertices KfForEachVertex visits.
MInt32 KfVertexCount(const MAnimMesh *mesh);

// The projection of a world point through the object's camera: depth factor k = d / depth,
// offsets h and v from the target along right and up on the target plane. False for a point
// at the eye's depth, which has no projection.
struct KfProjected {
  MFloat k, h, v;
};
bool KfProject(const AnimGenCameraInfo &c, const MFloat *p, KfProjected *out);

// The identity transform {1, 1, 1, 0, 0, 0, 0, 0, 0}.
void KfIdentity(MFloat *key);

// Allocates the generated animation with listCount lists and fills list `index` for one
// target: number, kind, keyCount keys at the given frames, every key the identity. 4 no memory.
MRESULT KfAllocAnimation(AnimGenRecord *rec, MDWord classID, MInt32 listCount);
MRESULT KfObjectList(AnimGenRecord *rec, MInt32 index, MInt32 number, MInt32 kind, MHandle target,
                     MInt32 keyCount, const MInt32 *frames);

// The generated animation with one two-key identity list per bound object (frames 0 and
// frame count - 1, kind 0, numbered by position, or all `number` when it is not 0), and room
// for `extraLists` more lists after them. 4 no memory.
MRESULT KfTwoKeyObjectLists(AnimGenRecord *rec, MDWord classID, MInt32 extraLists, MInt32 number);

// The last keyframe's frame: frame count - 1, never below 0, so that frames ascend.
inline MInt32 KfLastFrame(const AnimGenRecord *rec) {
  return rec->lFrameCount > 1 ? rec->lFrameCount - 1 : 0;
}

// The key values of list i.
inline MFloat *KfKey(AnimGenRecord *rec, MInt32 list, MInt32 key) {
  return rec->anim.pLists[list].pfKeyValues + static_cast<size_t>(key) * kKfFloats;
}

// A screen-plane scale: per axis, fx times the right axis component where that is not zero
// (else 1), then times fy times the up axis component where that is not zero. Components keep
// their signs, so a camera along -z with up +y gives {fx, fy, 1}.
void KfScreenScale(const MFloat *right, const MFloat *up, MFloat fx, MFloat fy, MFloat *scale);

// Union of the bound objects' projected bounds (running values start at 1000 / -1000).
// An accessor error is returned.
MRESULT KfGroupBound(const AnimGenRecord *rec, AnimGenProjRect *out);

// A target-plane shift of (sx, sy) normalized screen units, carried to the object's depth:
// ((2 sx Xs) R - (2 sy Ys) U) / (target distance / mean depth).
void KfScreenShift(const AnimGenRecord *rec, MHandle hObject, const AnimGenCameraInfo &c, MFloat sx,
                   MFloat sy, MFloat *out);

// The first three, or two, floats of a property value of the given size; false when the size
// differs or the value is null.
bool KfReadFloats(const MVoid *value, MDWord size, MFloat *out, int count);
bool KfReadInt(const MVoid *value, MDWord size, MInt32 *out);

// Property 4, the reference object: a pointer to an engine object handle (0 for the whole
// screen), sizeof(MHandle) bytes. A new handle clears the generated flag; 2 for a wrong size or
// a null value.
MRESULT KfSetRefObject(AnimGenRecord *rec, const MVoid *value, MDWord size);
// Property 7 (fade flag) and the like: an i32 that clears the flag when it changes; 2 for a
// wrong size or a null value.
MRESULT KfSetInt(AnimGenRecord *rec, MInt32 *field, const MVoid *value, MDWord size);

// The same for an f32 (compared as a float).
MRESULT KfSetFloat(AnimGenRecord *rec, MFloat *field, const MVoid *value, MDWord size);

// A value of `size` 32-bit words, those whose bit is set in floatMask f32 and the others i32,
// compared word by word (floats as floats): a different one is stored whole and clears the flag.
// 2 for another size or a null value.
MRESULT KfSetWords(AnimGenRecord *rec, MVoid *field, const MVoid *value, MDWord size,
                   MDWord wantSize, MDWord floatMask);

// Properties 30 (zoom centre) and 31 (zoom factors) of the zoom-to-point classes, two f32
// each: stored and the keyframes rebuilt even when unchanged; other IDs 0.
MRESULT AnimGenSetZoomPointProp(AnimGenRecord *rec, MDWord id, MVoid *value, MDWord size);

// The key plan of the third zoom: up to six keys {frame, pivot}. Key 0 is at frame 0; the
// pivot of key k governs the stretch from key k - 1 to key k. A pivot with both coordinates
// 0 or more is a fixed point of the zoom; one with a negative coordinate carries the group's
// centre to (-x, -y). The frames ascend within 0..frame count - 1.
constexpr MInt32 kZoomPlanMaxKeys = 6;
struct ZoomPlanKey {
  MFloat frame;
  MFloat px, py;
};
struct ZoomPlan {
  MInt32 count;
  ZoomPlanKey keys[kZoomPlanMaxKeys];
};
// group: the union of the objects' projected bounds; frameCount >= 1.
void AnimGenBuildZoomPlan(const AnimGenProjRect &group, MFloat zx, MFloat zy, MFloat fx, MFloat fy,
                          MInt32 frameCount, ZoomPlan *plan);

// A finite float for the comparisons of the generators: anything else counts as 0.
inline bool KfFinite(MFloat f) {
  return std::isfinite(f);
}

#endif
