// Object properties: what SetObjectProp and GetObjectProp read and write, by property ID.
#include <math.h>
#include <string.h>

#include "engine/qvae_anim.h"
#include "engine/qvae_bend.h"
#include "engine/qvae_engine.h"
#include "engine/qvae_node.h"
#include "engine/qvae_object.h"
#include "engine/qvae_step.h"
#include "engine/qvae_util.h"
#include "platform/qv_saturate.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

using namespace qvae;

// ---------------------------------------------------------------------------------------------
// Object properties.

// The 3D offset of a pixel offset, in UI units for screen-aligned objects.
static MRESULT s_PixelOffset(const QVAE_Engine *e, const QVAE_ObjectRec *o, MFloat x, MFloat y,
                             const S3DMOTIONDATA *t, Vector3 *out) {
  // On failure the result is returned unscaled and out must not be used.
  const MRESULT r = QVAE_ObjectOffsetByPixel(e, o, x, y, t, out);
  if (r != MERR_NONE) return r;
  // Only x and y are converted, since there is no ratio for z. A ratio of zero leaves its
  // component unconverted rather than dividing by zero.
  if (IsScreenAligned(o->byProjectionMode)) {
    if (e->fXRatio != 0.0f) out->x /= e->fXRatio;
    if (e->fYRatio != 0.0f) out->y /= e->fYRatio;
  }
  return MERR_NONE;
}

// Properties QVAE_OBJPROP_PIXEL_MOVE, _PIXEL_MOVE_WORLD and _PIXEL_MOVE_WORLD_INT: accumulate a
// pixel move and turn it into a 3D offset.
static MRESULT s_ApplyPixelMove(QVAE_Engine *e, QVAE_ObjectRec *o, MFloat x, MFloat y,
                                bool fromWorld) {
  // The transform only decides where the object is measured, and so how large a pixel is at its
  // depth: either the current world transform or base plus persistent delta.
  S3DMOTIONDATA t;
  if (fromWorld)
    t = o->world;
  else
    Matrix_9_Add(&o->base, &o->persistent, &t);
  // The 3D offset is derived again from the running total and not added step by step. A move of
  // {3, 0} followed by {2, 0} computes the offset for {5, 0}.
  const MFloat ax = o->fPixelOffsetX + x, ay = o->fPixelOffsetY + y;
  Vector3 off;
  const MRESULT r = s_PixelOffset(e, o, ax, ay, &t, &off);
  // The totals are stored only after this check, so a failed move leaves the object as it was.
  if (r != MERR_NONE) return r;
  o->fPixelOffsetX = ax;
  o->fPixelOffsetY = ay;
  // The persistent translation is replaced, because off already covers all accumulated pixels. Its
  // scale and rotation stay.
  o->persistent.fTransX = off.x;
  o->persistent.fTransY = off.y;
  o->persistent.fTransZ = off.z;
  // The world translation is rebuilt from base plus offset, so whatever else it contained is
  // dropped here.
  o->world.fTransX = o->base.fTransX + off.x;
  o->world.fTransY = o->base.fTransY + off.y;
  o->world.fTransZ = o->base.fTransZ + off.z;
  o->lTransformDirty = 1;
  return MERR_NONE;
}

static bool s_InUnit(MFloat v) {
  // A NaN fails both comparisons and is therefore refused.
  return v >= 0.0f && v <= 1.0f;
}

// Euler angles (degrees) whose Matrix_9_16 rotation has column 1 = y and column 2 = z (unit,
// orthogonal); false when no candidate reproduces both within 0.01.
static bool s_EulerFromAxes(const Vector3 &y, const Vector3 &z, MFloat out[3]) {
  // The cross product supplies the missing column 0 of the rotation.
  Vector3 x;
  Vector3CrossVector3(&y, &z, &x);
  MFloat sy = -x.z;
  // Rounding can push the value slightly past 1, for which asinf would return NaN.
  if (sy > 1.0f) sy = 1.0f;
  if (sy < -1.0f) sy = -1.0f;
  const MFloat ry0 = asinf(sy);
  // Two angles share one sine, for example 30 and 150 degrees for 0.5. Their cosines have opposite
  // signs, which leads to different x and z angles.
  const MFloat candidatesY[2] = {ry0, QVAE_PI_F - ry0};
  for (int k = 0; k < 3; ++k) {
    MFloat rx, ry, rz;
    // The first two rounds try the candidates above; the third is the fixed answer for a y
    // rotation of 90 or -90 degrees.
    if (k < 2) {
      ry = candidatesY[k];
      const MFloat cy = cosf(ry);
      // Near a zero cosine the divisions below lose their meaning, so the search moves on to the
      // third round.
      if (fabsf(cy) < 1e-6f) continue;
      // Dividing by cy keeps its sign, which puts atan2f in the right quadrant for the second
      // candidate too.
      rx = atan2f(y.z / cy, z.z / cy);
      rz = atan2f(x.y / cy, x.x / cy);
    } else {
      // Looking straight along the z axis: the rotations about x and z coincide.
      ry = sy > 0.0f ? QVAE_PI_F / 2.0f : -QVAE_PI_F / 2.0f;
      // Since only the sum or difference of the two angles matters here, z is set to 0 and x
      // carries the whole turn.
      rz = 0.0f;
      rx = sy > 0.0f ? atan2f(y.x, y.y) : atan2f(-y.x, y.y);
    }
    // Unit scale and zero translation, so the rebuilt matrix contains the rotation alone.
    S3DMOTIONDATA t{1, 1, 1, rx * kRadToDeg, ry * kRadToDeg, rz * kRadToDeg, 0, 0, 0};
    Matrix_16 m;
    Matrix_9_16(&t, &m);
    // Each candidate is proved by rebuilding its matrix and comparing both axes. This also rejects
    // input axes that are not unit length or not perpendicular, as no rotation can reproduce them.
    const MFloat d[6] = {m.m[4] - y.x, m.m[5] - y.y, m.m[6] - y.z,
                         m.m[8] - z.x, m.m[9] - z.y, m.m[10] - z.z};
    bool ok = true;
    for (MFloat v : d)
      if (fabsf(v) > 0.01f) ok = false;
    if (ok) {
      out[0] = t.fRotateX;
      out[1] = t.fRotateY;
      out[2] = t.fRotateZ;
      return true;
    }
  }
  return false;
}

// Points the object's camera from eye to target. Every check, including the search for Euler
// angles, comes before the first write to the node, so a refused call leaves the camera unchanged.
static MRESULT s_SetLookAt(QVAE_ObjectRec *o, const QVAE_CameraLookAt &v) {
  if (!v.pRecord) return MERR_INVALID_PARAM;
  QVAE_CameraNode *c = o->pCamera;
  // A missing camera is reported with a different code from a bad argument.
  if (!c || !c->pRecord) return MERR_UNKNOWN;
  // Both ends are excluded: at 0 the view has no width, and towards 180 the tangent of the half
  // angle grows without bound. NaN is refused as well.
  if (!(v.fFieldOfView > 0.0f && v.fFieldOfView < 180.0f)) return MERR_INVALID_PARAM;
  const Vector3 eye{v.eye[0], v.eye[1], v.eye[2]};
  const Vector3 target{v.target[0], v.target[1], v.target[2]};
  Vector3 up{v.up[0], v.up[1], v.up[2]};
  Vector3 fwd;
  VectorMinusVector(&target, &eye, &fwd);
  // With eye and target in the same place there is no viewing direction to normalise.
  if (GetEuclidDistance(&eye, &target) < 1e-6f) return MERR_INVALID_PARAM;
  if (up.x == 0.0f && up.y == 0.0f && up.z == 0.0f) return MERR_INVALID_PARAM;
  // The caller has to pass an up vector already perpendicular to the view direction; it is not
  // corrected here. The test runs before normalisation, so it depends on length: fwd {0, 10, 0}
  // with up {0, 0.001, 1} gives 0.01 and is refused.
  if (fabsf(VectorDotVector(&fwd, &up)) > 1e-6f) return MERR_INVALID_PARAM;
  Vector3Normalize(&fwd);
  Vector3Normalize(&up);
  // The camera looks along its negative y axis with its negative z axis up.
  const Vector3 yAxis{-fwd.x, -fwd.y, -fwd.z};
  // Together with yAxis this matches the signs with which QVAE_ObjectOffsetByPixel reads forward
  // and up back out of a camera matrix.
  const Vector3 zAxis{-up.x, -up.y, -up.z};
  MFloat rot[3];
  if (!s_EulerFromAxes(yAxis, zAxis, rot)) return MERR_INVALID_PARAM;

  // The node holds radians, while the property uses degrees in both directions.
  c->fFieldOfView = v.fFieldOfView * kDegToRad;
  c->fFar = v.fFar;
  c->fNear = v.fNear;
  c->pRecord = v.pRecord;
  S3DMOTIONDATA rest;
  // Saves the part of the world transform that neither base nor animated accounts for. It has to
  // be taken before world and base are overwritten below.
  Matrix_9_Minus(&c->world, &c->base, &rest);
  Matrix_9_Minus(&rest, &c->animated, &rest);
  c->world = S3DMOTIONDATA{1, 1, 1, rot[0], rot[1], rot[2], eye.x, eye.y, eye.z};
  // The base follows the new record, so the animated part must be worked out again against it.
  c->base = v.pRecord->transform;
  S3DMOTIONDATA anim;
  Matrix_9_Minus(&c->world, &c->base, &anim);
  // What remains after base and the saved rest becomes the animated part, so that the three
  // together still make up the new world transform.
  Matrix_9_Minus(&anim, &rest, &c->animated);
  Matrix_9_Reset(&c->oneShot);
  // QVAE_GetCircumRect reads this matrix and not the nine values, so it has to follow each change
  // to world.
  Matrix_9_16(&c->world, &c->worldMatrix);
  c->lDirty = 1;
  return MERR_NONE;
}

// Dispatches on the property ID. Cases that read a value check the exact size first and then copy
// it out of p, so p needs no particular alignment.
static MRESULT s_QVAE_SetObjectProp(MHandle hEngine, QVAE_Object o, MDWord id, MVoid *p,
                                    MInt32 size) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !o || !p) return MERR_INVALID_PARAM;
  // Raised before the ID and size are checked, so a refused call leaves the flag set too.
  e->dwDirty |= QVAE_DIRTY_OBJECT_PROP;
  switch (id) {
    case QVAE_OBJPROP_VISIBLE:
      if (size != 4) return MERR_INVALID_PARAM;
      // Any non-zero value is stored as 1.
      o->lVisible = ReadValue<MInt32>(p) != 0 ? 1 : 0;
      return MERR_NONE;
    case QVAE_OBJPROP_OPACITY: {
      if (size != 4) return MERR_INVALID_PARAM;
      const MFloat v = ReadValue<MFloat>(p);
      if (!s_InUnit(v)) return MERR_INVALID_PARAM;
      // The offset moves by the same amount as the current opacity: going from 0.8 to 0.5 lowers
      // it by 0.3. This line needs the old current value, so it must come before the assignment
      // below.
      o->colorOffset[3] += v - o->colorCurrent[3];
      o->colorCurrent[3] = v;
      o->lColorDirty = 1;
      return MERR_NONE;
    }
    case QVAE_OBJPROP_CROP: {
      if (size != 16) return MERR_INVALID_PARAM;
      MInt32 r[4];
      memcpy(r, p, sizeof(r));
      // A rectangle whose second value is smaller than its fourth is taken as measured from the
      // top and is flipped against the viewport's bottom value. With 600 there, 100 and 200 become
      // 500 and 400. Other rectangles are stored as passed.
      if (r[1] < r[3]) {
        r[1] = e->viewport[3] - r[1];
        r[3] = e->viewport[3] - r[3];
      }
      memcpy(o->cropRect, r, sizeof(r));
      o->lCropEnabled = 1;
      return MERR_NONE;
    }
    case QVAE_OBJPROP_OFFSET_2D_ADD_INT: {
      if (size != 8) return MERR_INVALID_PARAM;
      MInt32 v[2];
      memcpy(v, p, sizeof(v));
      o->fOffset2DX += static_cast<MFloat>(v[0]);
      // The stored y has the opposite sign to the caller's; s_GetRect subtracts it again, so a
      // positive y passed here moves the rectangle down.
      o->fOffset2DY -= static_cast<MFloat>(v[1]);
      return MERR_NONE;
    }
    // Size and content are ignored here and in the reset cases, but p must still be non-null to
    // get past the check at the top.
    case QVAE_OBJPROP_CROP_OFF:
      o->lCropEnabled = 0;
      return MERR_NONE;
    case QVAE_OBJPROP_OFFSET_2D_RESET:
      o->fOffset2DX = o->fOffset2DY = 0.0f;
      return MERR_NONE;
    case QVAE_OBJPROP_ELEM_INFO:
      // The record's real size hands over the whole record; 4 (the size of its first word, as
      // older callers pass) copies that word only: never more than the caller's buffer holds.
      if (size != 4 && size != static_cast<MInt32>(sizeof(QVUI_ElemInfo)))
        return MERR_INVALID_PARAM;
      // With size 4 the remaining fields keep their previous values.
      memcpy(&o->elemInfo, p, static_cast<size_t>(size));
      return MERR_NONE;
    case QVAE_OBJPROP_OWNER_ELEMENT:
      // The expected size follows the platform's handle width, so it is not a fixed number.
      if (size != static_cast<MInt32>(sizeof(MHandle))) return MERR_INVALID_PARAM;
      o->hOwnerElement = ReadValue<MHandle>(p);
      return MERR_NONE;
    case QVAE_OBJPROP_OFFSET_2D: {
      if (size != 8) return MERR_INVALID_PARAM;
      MFloat v[2];
      memcpy(v, p, sizeof(v));
      o->fOffset2DX += v[0];
      o->fOffset2DY -= v[1];
      return MERR_NONE;
    }
    case QVAE_OBJPROP_PIXEL_MOVE:
    case QVAE_OBJPROP_PIXEL_MOVE_WORLD: {
      if (size != 8) return MERR_INVALID_PARAM;
      MFloat v[2];
      memcpy(v, p, sizeof(v));
      // The ID selects the transform to measure against; the accumulated pixel total is shared by
      // all the pixel move properties.
      return s_ApplyPixelMove(e, o, v[0], v[1], id == QVAE_OBJPROP_PIXEL_MOVE_WORLD);
    }
    case QVAE_OBJPROP_PIXEL_MOVE_WORLD_INT: {
      if (size != 8) return MERR_INVALID_PARAM;
      MInt32 v[2];
      memcpy(v, p, sizeof(v));
      return s_ApplyPixelMove(e, o, static_cast<MFloat>(v[0]), static_cast<MFloat>(v[1]), true);
    }
    case QVAE_OBJPROP_PERSISTENT_RESET:
      Matrix_9_Reset(&o->persistent);
      // The totals must go together with the delta. Otherwise the next pixel move would start from
      // the old total and bring the cleared offset back.
      o->fPixelOffsetX = o->fPixelOffsetY = 0.0f;
      o->lTransformDirty = 1;
      return MERR_NONE;
    case QVAE_OBJPROP_TRANSFORM: {
      // S3DMOTIONDATA is nine 4-byte floats: scale, rotation in degrees and translation.
      if (size != 36) return MERR_INVALID_PARAM;
      const S3DMOTIONDATA v = ReadValue<S3DMOTIONDATA>(p);
      // The full difference from base goes into the persistent delta, so base plus delta gives the
      // requested transform.
      Matrix_9_Minus(&v, &o->base, &o->persistent);
      o->world = v;
      o->lTransformDirty = 1;
      return MERR_NONE;
    }
    case QVAE_OBJPROP_TRANSFORM_ADD: {
      if (size != 36) return MERR_INVALID_PARAM;
      const S3DMOTIONDATA v = ReadValue<S3DMOTIONDATA>(p);
      // The same step goes into both the delta and the world transform, so anything animation has
      // added to world is kept.
      Matrix_9_Add(&o->persistent, &v, &o->persistent);
      Matrix_9_Add(&o->world, &v, &o->world);
      o->lTransformDirty = 1;
      return MERR_NONE;
    }
    case QVAE_OBJPROP_PROJECTION_MODE:
      if (size != 4) return MERR_INVALID_PARAM;
      // Only the low byte is kept: 0x102 is stored as 2.
      o->byProjectionMode = static_cast<MUInt8>(ReadValue<MInt32>(p) & 0xFF);
      return MERR_NONE;
    case QVAE_OBJPROP_TEXTURE_FILTER: {
      if (size != 4) return MERR_INVALID_PARAM;
      const MInt32 v = ReadValue<MInt32>(p);
      if (v != 0 && v != 1) return MERR_INVALID_PARAM;
      o->lFilter = v;
      return MERR_NONE;
    }
    case QVAE_OBJPROP_CAMERA_ANGLES: {
      if (size != 28) return MERR_INVALID_PARAM;
      MFloat v[7];
      memcpy(v, p, sizeof(v));
      QVAE_CameraNode *c = o->pCamera;
      // The getter applies the same condition, so screen-aligned objects can neither set nor read
      // camera angles.
      if (IsScreenAligned(o->byProjectionMode) || !c) return MERR_INVALID_PARAM;
      if (!(v[6] > 0.0f && v[6] < 180.0f)) return MERR_INVALID_PARAM;
      c->fFieldOfView = v[6] * kDegToRad;
      // The three rotations and three translations are addressed as one run of six floats. This
      // depends on the field order of S3DMOTIONDATA; inserting or moving a field there would break
      // it.
      MFloat *anim = &c->animated.fRotateX;
      MFloat *world = &c->world.fRotateX;
      const MFloat *base = &c->base.fRotateX;
      for (int k = 0; k < 6; ++k) {
        // The animated part takes the difference, so base 10 and a requested 25 store 15. Scale is
        // not touched.
        anim[k] = v[k] - base[k];
        world[k] = v[k];
      }
      Matrix_9_16(&c->world, &c->worldMatrix);
      c->lDirty = 1;
      return MERR_NONE;
    }
    case QVAE_OBJPROP_PROGRAM_KEY:
      if (size != 4) return MERR_INVALID_PARAM;
      o->lProgramKey = ReadValue<MInt32>(p);
      // Built render units point at the variable table: drop them before it goes.
      QVAE_InvalidateUnitsOfObject(e, o);
      MMemFree(nullptr, o->pGLSLVars);
      o->pGLSLVars = nullptr;
      // Pointer and count are cleared together, so no count is left describing a freed table.
      o->lGLSLVarCount = 0;
      return MERR_NONE;
    case QVAE_OBJPROP_TEXTURE_WRAP: {
      if (size != 4) return MERR_INVALID_PARAM;
      const MInt32 v = ReadValue<MInt32>(p);
      if (v < 0 || v > 2) return MERR_INVALID_PARAM;
      o->lWrap = v;
      return MERR_NONE;
    }
    case QVAE_OBJPROP_USE_TYPE: {
      if (size != 1) return MERR_INVALID_PARAM;
      const MUInt8 v = ReadValue<MUInt8>(p);
      if (v >= 3) return MERR_INVALID_PARAM;
      o->byUseType = v;
      return MERR_NONE;
    }
    case QVAE_OBJPROP_ALPHA_TEST: {
      if (size != 4) return MERR_INVALID_PARAM;
      const MFloat v = ReadValue<MFloat>(p);
      // Values outside the open range 0 to 1 are accepted but stored as -1: 0.5 is kept, while 0,
      // 1 and NaN become -1.
      o->fAlphaTest = (v > 0.0f && v < 1.0f) ? v : -1.0f;
      return MERR_NONE;
    }
    case QVAE_OBJPROP_BENT_DRAW:
      if (size != 4) return MERR_INVALID_PARAM;
      o->lBentDraw = ReadValue<MInt32>(p);
      return MERR_NONE;
    case QVAE_OBJPROP_MESH: {
      if (size != static_cast<MInt32>(sizeof(QVAE_MeshValue))) return MERR_INVALID_PARAM;
      const QVAE_MeshValue v = ReadValue<QVAE_MeshValue>(p);
      // A mesh can be replaced but not removed through this property. The record's second word is
      // not looked at.
      if (!v.pMesh) return MERR_INVALID_PARAM;
      // Only the pointer is stored, so the mesh has to stay alive for as long as the object uses
      // it.
      o->pMesh = v.pMesh;
      return MERR_NONE;
    }
    case QVAE_OBJPROP_CAMERA_LOOK_AT:
      if (size != static_cast<MInt32>(sizeof(QVAE_CameraLookAt))) return MERR_INVALID_PARAM;
      return s_SetLookAt(o, ReadValue<QVAE_CameraLookAt>(p));
    case QVAE_OBJPROP_CAMERA_NODE: {
      if (size != static_cast<MInt32>(sizeof(QVAE_Camera))) return MERR_INVALID_PARAM;
      QVAE_CameraNode *c = ReadValue<QVAE_Camera>(p);
      // The camera must belong to this engine. Null is refused, so this property cannot detach a
      // camera.
      if (!c || !CameraInEngine(e, c)) return MERR_INVALID_PARAM;
      // Setting the camera already in use returns here without touching its holds.
      if (c == o->pCamera) return MERR_NONE;
      // The new camera is held before the old one is released, so the object never gives up one
      // camera without already having a claim on the next.
      QVAE_HoldCamera(c);
      QVAE_ReleaseCamera(e, o->pCamera);
      o->pCamera = c;
      return MERR_NONE;
    }
    case QVAE_OBJPROP_MATERIAL: {
      if (size != static_cast<MInt32>(sizeof(QVAE_MaterialValue))) return MERR_INVALID_PARAM;
      const QVAE_MaterialValue v = ReadValue<QVAE_MaterialValue>(p);
      if (!v.pRecord || !s_InUnit(v.fOpacity)) return MERR_INVALID_PARAM;
      // All components are checked before the loop that writes, so a bad value cannot leave the
      // material half changed.
      for (int k = 0; k < 3; ++k)
        if (!s_InUnit(v.ambient[k]) || !s_InUnit(v.diffuse[k]) || !s_InUnit(v.specular[k]))
          return MERR_INVALID_PARAM;
      for (int k = 0; k < 3; ++k) {
        // The base colour comes from the record and the current colour from the caller; ambient
        // and specular have no such split and are stored directly.
        o->colorBase[k] = v.pRecord->afDiffuse[k];
        o->colorCurrent[k] = v.diffuse[k];
        o->ambient[k] = v.ambient[k];
        o->specular[k] = v.specular[k];
      }
      o->colorBase[3] = v.pRecord->fOpacity;
      o->colorCurrent[3] = v.fOpacity;
      for (int k = 0; k < 4; ++k) {
        // The offset is what leads from base to current: a record value of 0.8 and a requested 0.6
        // give -0.2. The one-shot part is cleared so that it adds nothing on top.
        o->colorOffset[k] = o->colorCurrent[k] - o->colorBase[k];
        o->colorOneShot[k] = 0.0f;
      }
      // The record is referenced and not copied, and the getter hands the same pointer back.
      o->pMaterial = v.pRecord;
      o->lColorDirty = 1;
      return MERR_NONE;
    }
    case QVAE_OBJPROP_LIGHTING:
      if (size != 4) return MERR_INVALID_PARAM;
      o->lLighting = ReadValue<MInt32>(p);
      return MERR_NONE;
    case QVAE_OBJPROP_TWO_SIDED_LIGHTING:
      if (size != 4) return MERR_INVALID_PARAM;
      o->lTwoSidedLighting = ReadValue<MInt32>(p);
      return MERR_NONE;
    default:
      return MERR_UNSUPPORTED;
  }
}

static MRESULT s_GetRect(const QVAE_Engine *e, const QVAE_ObjectRec *o, const S3DMOTIONDATA *t,
                         MFloat r[4]) {
  const MRESULT res = QVAE_GetCircumRect(e, o, t, r);
  if (res != MERR_NONE) return res;
  // Both edges of an axis shift equally, so the size is unchanged. The stored y counts upwards: a
  // stored 5 turns a top of 100 into 95.
  r[0] += o->fOffset2DX;
  r[2] += o->fOffset2DX;
  r[1] -= o->fOffset2DY;
  r[3] -= o->fOffset2DY;
  return MERR_NONE;
}

// Mirrors the setter's size checks but raises no dirty flag. Where a value has to be computed
// first, p is written only after that has succeeded.
static MRESULT s_QVAE_GetObjectProp(MHandle hEngine, QVAE_Object o, MDWord id, MVoid *p,
                                    MInt32 size) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !o || !p) return MERR_INVALID_PARAM;
  switch (id) {
    case QVAE_OBJPROP_VERTEX_COUNT:
      if (size != 4) return MERR_INVALID_PARAM;
      // This is the mesh's own count, not QVAE_MeshVertexCount, so it can be non-zero for a mesh
      // whose positions cannot be read.
      WriteValue<MInt32>(p, o->pMesh ? o->pMesh->lVertexCount : 0);
      return MERR_NONE;
    case QVAE_OBJPROP_SCREEN_RECT:
    case QVAE_OBJPROP_SCREEN_RECT_ROUNDED:
    case QVAE_OBJPROP_STATIC_RECT: {
      if (size != 16) return MERR_INVALID_PARAM;
      S3DMOTIONDATA t = o->world;
      // Leaves out whatever animation has put into world, so the rectangle shows where the object
      // rests.
      if (id == QVAE_OBJPROP_STATIC_RECT) Matrix_9_Add(&o->base, &o->persistent, &t);
      MFloat r[4];
      const MRESULT res = s_GetRect(e, o, &t, r);
      // Fails, for instance, when the object has no camera or no UI size; the caller's buffer is
      // then unchanged.
      if (res != MERR_NONE) return res;
      if (id == QVAE_OBJPROP_SCREEN_RECT_ROUNDED) {
        MInt32 ir[4];
        for (int k = 0; k < 4; ++k) ir[k] = RoundHalfAway(r[k]);
        memcpy(p, ir, sizeof(ir));
      } else {
        memcpy(p, r, sizeof(r));
      }
      return MERR_NONE;
    }
    case QVAE_OBJPROP_VISIBLE:
      if (size != 4) return MERR_INVALID_PARAM;
      WriteValue<MInt32>(p, o->lVisible);
      return MERR_NONE;
    case QVAE_OBJPROP_DRAW_POSITION: {
      if (size != 8) return MERR_INVALID_PARAM;
      MInt32 v[2] = {0, 0};
      for (const QVAE_ObjectRec *q = e->pObjectHead; q; q = q->pNext) {
        ++v[0];
        // The running count at the match is the 1-based position: the third of five objects gives
        // {5, 3}. An object not in the list gives position 0.
        if (q == o) v[1] = v[0];
      }
      memcpy(p, v, sizeof(v));
      return MERR_NONE;
    }
    case QVAE_OBJPROP_OPACITY:
      if (size != 4) return MERR_INVALID_PARAM;
      WriteValue<MFloat>(p, o->colorCurrent[3]);
      return MERR_NONE;
    case QVAE_OBJPROP_PIXEL_OFFSET_3D: {
      if (size != 8) return MERR_INVALID_PARAM;
      Vector3 off;
      const MRESULT r = s_PixelOffset(e, o, 1.0f, 1.0f, &o->world, &off);
      if (r != MERR_NONE) return r;
      // Any z part of the offset is dropped, as the buffer has room for two floats only.
      const MFloat v[2] = {off.x, off.y};
      memcpy(p, v, sizeof(v));
      return MERR_NONE;
    }
    case QVAE_OBJPROP_OWNER_ELEMENT:
      if (size != static_cast<MInt32>(sizeof(MHandle))) return MERR_INVALID_PARAM;
      WriteValue<MHandle>(p, o->hOwnerElement);
      return MERR_NONE;
    case QVAE_OBJPROP_OFFSET_2D: {
      if (size != 8) return MERR_INVALID_PARAM;
      // Returned with the stored sign: after a reset, setting {3, 4} reads back {3, -4}.
      const MFloat v[2] = {o->fOffset2DX, o->fOffset2DY};
      memcpy(p, v, sizeof(v));
      return MERR_NONE;
    }
    case QVAE_OBJPROP_TRANSFORM:
      if (size != 36) return MERR_INVALID_PARAM;
      WriteValue<S3DMOTIONDATA>(p, o->world);
      return MERR_NONE;
    case QVAE_OBJPROP_PIXEL_OFFSET_X: {
      // Writes one f32: a smaller buffer is refused.
      if (size < 4) return MERR_INVALID_PARAM;
      Vector3 off;
      const MRESULT r = s_PixelOffset(e, o, 1.0f, 0.0f, &o->world, &off);
      if (r != MERR_NONE) return r;
      WriteValue<MFloat>(p, off.x);
      return MERR_NONE;
    }
    case QVAE_OBJPROP_CAMERA_ANGLES: {
      if (size != 28) return MERR_INVALID_PARAM;
      const QVAE_CameraNode *c = o->pCamera;
      if (IsScreenAligned(o->byProjectionMode) || !c) return MERR_INVALID_PARAM;
      MFloat v[7];
      // Same six-float run as in the setter, followed by the field of view converted back to
      // degrees.
      memcpy(v, &c->world.fRotateX, 6 * sizeof(MFloat));
      v[6] = c->fFieldOfView * kRadToDeg;
      memcpy(p, v, sizeof(v));
      return MERR_NONE;
    }
    case QVAE_OBJPROP_USE_TYPE:
      if (size != 1) return MERR_INVALID_PARAM;
      WriteValue<MUInt8>(p, o->byUseType);
      return MERR_NONE;
    case QVAE_OBJPROP_MESH: {
      if (size != static_cast<MInt32>(sizeof(QVAE_MeshValue))) return MERR_INVALID_PARAM;
      QVAE_MeshValue v;
      // Clearing the whole record also covers padding after lWord where pointers are 8 bytes wide.
      MMemSet(&v, 0, sizeof(v));
      v.pMesh = o->pMesh;
      v.lWord = 4;
      WriteValue(p, v);
      return MERR_NONE;
    }
    case QVAE_OBJPROP_CAMERA_LOOK_AT: {
      if (size != static_cast<MInt32>(sizeof(QVAE_CameraLookAt))) return MERR_INVALID_PARAM;
      const QVAE_CameraNode *c = o->pCamera;
      if (!c) return MERR_UNKNOWN;
      Matrix_16 m;
      // The matrix is built afresh from the nine world values and does not rely on the node's
      // stored worldMatrix.
      Matrix_9_16(&c->world, &m);
      Vector3 eye, target, up;
      Matrix_16_CameraFactor(&m, &eye, &target, &up);
      QVAE_CameraLookAt v;
      MMemSet(&v, 0, sizeof(v));
      v.fFieldOfView = c->fFieldOfView * kRadToDeg;
      v.fFar = c->fFar;
      v.fNear = c->fNear;
      const Vector3 *src[3] = {&eye, &target, &up};
      MFloat *dst[3] = {v.eye, v.target, v.up};
      for (int k = 0; k < 3; ++k) {
        dst[k][0] = src[k]->x;
        dst[k][1] = src[k]->y;
        dst[k][2] = src[k]->z;
      }
      v.pRecord = c->pRecord;
      WriteValue(p, v);
      return MERR_NONE;
    }
    case QVAE_OBJPROP_CAMERA_NODE:
      if (size != static_cast<MInt32>(sizeof(QVAE_Camera))) return MERR_INVALID_PARAM;
      // No hold is taken for the caller, so the pointer is only good while something else keeps
      // the camera. It is null for an object without one.
      WriteValue<QVAE_Camera>(p, o->pCamera);
      return MERR_NONE;
    case QVAE_OBJPROP_MATERIAL: {
      if (size != static_cast<MInt32>(sizeof(QVAE_MaterialValue))) return MERR_INVALID_PARAM;
      QVAE_MaterialValue v;
      MMemSet(&v, 0, sizeof(v));
      // Reports the object's current colours, which may differ from those in the material record
      // that pRecord points to.
      v.fOpacity = o->colorCurrent[3];
      for (int k = 0; k < 3; ++k) {
        v.ambient[k] = o->ambient[k];
        v.diffuse[k] = o->colorCurrent[k];
        v.specular[k] = o->specular[k];
      }
      v.pRecord = o->pMaterial;
      WriteValue(p, v);
      return MERR_NONE;
    }
    case QVAE_OBJPROP_PIXEL_OFFSET_3D_AT: {
      // The buffer serves both ways: 8 bytes of input followed by 12 bytes of result.
      if (size != 20) return MERR_INVALID_PARAM;
      MInt32 in[2];
      memcpy(in, p, sizeof(in));
      Vector3 off;
      const MRESULT r = s_PixelOffset(e, o, static_cast<MFloat>(in[0]), static_cast<MFloat>(in[1]),
                                      &o->world, &off);
      if (r != MERR_NONE) return r;
      const MFloat v[3] = {off.x, off.y, off.z};
      // Results start after the two input integers, which stay as the caller wrote them.
      memcpy(static_cast<MByte *>(p) + 8, v, sizeof(v));
      return MERR_NONE;
    }
    case QVAE_OBJPROP_BASE_TRANSFORM:
      if (size != 36) return MERR_INVALID_PARAM;
      // The base alone, without the persistent delta or animation that QVAE_OBJPROP_TRANSFORM
      // includes.
      WriteValue<S3DMOTIONDATA>(p, o->base);
      return MERR_NONE;
    case QVAE_OBJPROP_LIGHTING:
      if (size != 4) return MERR_INVALID_PARAM;
      WriteValue<MInt32>(p, o->lLighting);
      return MERR_NONE;
    case QVAE_OBJPROP_TWO_SIDED_LIGHTING:
      if (size != 4) return MERR_INVALID_PARAM;
      WriteValue<MInt32>(p, o->lTwoSidedLighting);
      return MERR_NONE;
    default:
      return MERR_UNSUPPORTED;
  }
}

// ---------------------------------------------------------------------------------------------

void VQVAE_ObjectProp_InitInterface(QVAE_Interface *vt) {
  // Both functions are static, so these table slots are how other code reaches them. The table
  // must be writable and non-null.
  vt->SetObjectProp = s_QVAE_SetObjectProp;
  vt->GetObjectProp = s_QVAE_GetObjectProp;
}
