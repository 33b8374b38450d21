// What the rotate and transform generators share: the screen axes a choice names, turns about
// an axis through a pivot, keys taken from a turned matrix, screen points carried to an object's
// depth, point references and the screen-plane scale transform.
#ifndef QVUI_ANIMGEN_ANIMGEN_POSE_H
#define QVUI_ANIMGEN_ANIMGEN_POSE_H

#include "animgen/animgen_keyframe.h"

// The axis a choice names: 1 the screen's right vector, 2 its up vector, 3 the view direction.
// False for any other choice: such an axis turns nothing.
bool KfAxis(MInt32 choice, const AnimGenCameraInfo &c, MFloat *axis);
// The same axis turned by `tilt` degrees: right and up about the view direction, the view
// direction about the up vector.
bool KfTiltedAxis(MInt32 choice, MFloat tilt, const AnimGenCameraInfo &c, MFloat *axis);

// The turn by `deg` degrees about `axis` through `pivot`; the identity without an axis.
void KfTurn(bool hasAxis, MFloat deg, const MFloat *axis, const MFloat *pivot, Matrix_16 *out);

// Decomposes M with its angles brought next to *prev, which becomes the result.
void KfDecompose(const Matrix_16 &M, S3DMOTIONDATA *prev);

// The key of M relative to the object's own transform t0: scale ratios (or, with
// `absoluteScale`, the decomposed scale as it is), angle and translation differences. The
// angles are brought next to *prev, which becomes the decomposed transform.
void KfTurnKey(const Matrix_16 &M, const S3DMOTIONDATA &t0, bool absoluteScale, S3DMOTIONDATA *prev,
               MFloat *key);

// List `index` for one target with n >= 2 keys at frames j x E / (n - 1) (unsigned), E the last
// frame; the values are left zero. 4 no memory.
MRESULT KfSpreadList(AnimGenRecord *rec, MInt32 index, MHandle target, MInt32 n);

// The key count of a turn by the record's angle: one key a degree (the integer part of |angle|),
// but no more than the frame count (compared as unsigned) and at least 2. 4 when that many keys
// cannot be held.
MRESULT KfAngleKeys(const AnimGenRecord *rec, MInt32 *n);

// The key count of a turn spread over the frames: the frame count, but at least 2, so that a
// single frame still gets the start and the end (both at frame 0).
inline MInt32 KfFrameKeys(const AnimGenRecord *rec) {
  return rec->lFrameCount > 1 ? rec->lFrameCount : 2;
}

// The screen point (x, y) on the plane at `depth` along the view direction: the point Q on the
// view axis there, moved by the screen offsets from the default rectangle's centre, scaled by
// the ratio of the target distance to |Q - eye|.
void KfPointAtDepth(const AnimGenCameraInfo &c, MFloat depth, MFloat x, MFloat y, MFloat *out);

// The mean depth of the object's vertices placed by `world` (the target distance without any).
MFloat KfMeanDepth(const KfObject &o, const Matrix_16 &world);

// The matrix of a transform with its scale replaced by {1, 1, 1}.
void KfUnitScaleMatrix(const S3DMOTIONDATA &t, Matrix_16 *out);

// Resolves a point reference into (*px, *py): type 1 the point itself, 2 the fractions of
// `group`, 3 those of `own`; any other type (or a bound not given) leaves the point.
void KfResolvePoint(const AnimGenPointRef &ref, const AnimGenProjRect *group,
                    const AnimGenProjRect *own, MFloat *px, MFloat *py);

// Union of two bounds, the first starting as {1000, -1000, -1000, 1000}.
void KfUnite(AnimGenProjRect *all, const AnimGenProjRect &b);
constexpr AnimGenProjRect kKfNoBound = {1000.0f, -1000.0f, -1000.0f, 1000.0f};

// The scale transform of a screen-plane scale by (fx, fy) about the screen point (px, py), for
// an object whose bound has the centre (hc, vc): the translation that keeps the point fixed,
// carried to the object's depth by dividing by `inter` (target distance over mean depth), and
// the screen scale per world axis.
void KfScaleTransform(const AnimGenCameraInfo &c, MFloat inter, MFloat hc, MFloat vc, MFloat px,
                      MFloat py, MFloat fx, MFloat fy, S3DMOTIONDATA *out);

// Every bound object read through the accessors into a heap array (MMemAlloc), in list order;
// the first accessor error is returned, 4 no memory. Free with MMemFree.
MRESULT KfLoadObjects(const AnimGenRecord *rec, KfObject **out, MInt32 *count);

#endif
