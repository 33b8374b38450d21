// The Java value classes of the UI-object and element natives and their native records:
// MRect and MPoint, MMatrix (the element transform), MCamera (the camera state and the camera
// record), MMaterial and MMesh. Fields are read and written by name; a missing field reads as 0.
//
// The material's and the mesh's engine records, and the camera record's resource, cross into
// Java as handles marked with their kind, so that an int of another kind never reaches the
// engine as one of them. Their records are the engine's own types, pointer words included.
#ifndef QVUI_JNI_NATIVES_VALUEOBJECTS_H
#define QVUI_JNI_NATIVES_VALUEOBJECTS_H

#include <jni.h>

#include "engine/qvae_object.h"
#include "qvui/qvui.h"

// Java class paths.
#define QVJNI_CLASS_MRECT "tarnwick/utils/MRect"
#define QVJNI_CLASS_MPOINT "tarnwick/utils/MPoint"
#define QVJNI_CLASS_MMATRIX "tarnwick/glintkit/MMatrix"
#define QVJNI_CLASS_MCAMERA "tarnwick/glintkit/MCamera"
#define QVJNI_CLASS_MMATERIAL "tarnwick/glintkit/MMaterial"
#define QVJNI_CLASS_MMESH "tarnwick/glintkit/MMesh"

// The camera state an element's camera is read and set by: rotation, translation, field of view
// in degrees.
struct QVJNI_CameraState {
  MFloat fRotateX, fRotateY, fRotateZ;
  MFloat fTranslateX, fTranslateY, fTranslateZ;
  MFloat fFieldOfView;
};
static_assert(sizeof(QVJNI_CameraState) == 28, "the camera state is seven floats");

// The size word of a mesh record that the binding hands the core.
constexpr MInt32 kQvjniMeshWord = 4;

// A new object through its "()V" constructor; null when the class or constructor is missing or
// the constructor throws (no exception left pending).
jobject QVJNI_NewDefault(JNIEnv *env, const char *classPath);

// MPoint {x, y}: a new object through its field constructor (null on failure), and reading one
// (false for null or another class). MRect and MMatrix: widget_controls.h and surfacewindow.h.
jobject QVJNI_NewPoint(JNIEnv *env, const MPOINT *point);
bool QVJNI_ReadPoint(JNIEnv *env, jobject point, MPOINT *out);

// MCamera to the camera state: rotation and translation from its `matrix`, the field of view
// from radians to degrees; a camera without `matrix` leaves the state as it was.
MVoid getCameraData(JNIEnv *env, jobject camera, QVJNI_CameraState *state);
// The camera state into an MCamera: the field of view in radians, and the translation and
// rotation of its `matrix` when it has one (its scale stays).
MVoid setCameraData(JNIEnv *env, jobject camera, const QVJNI_CameraState *state);
// The engine's camera record into an MCamera: field of view (as the record holds it), clip
// planes, the resource as a handle, and position, front and up into the arrays present, each
// written only as far as it reaches (three floats at most).
MVoid setObjCameraData(JNIEnv *env, jobject camera, const QVAE_CameraLookAt *record);

// MMaterial to the material record: opacity in percent / 100, colour components / 255 (the first
// three entries of each array that has them; a null array leaves its components 0), the resource
// from `materialRes`. False, with the record unchanged, when `materialRes` is not a material's
// handle.
bool getMaterialData(JNIEnv *env, jobject material, QVAE_MaterialValue *record);
// The material record into an MMaterial: opacity × 100, shininess 1, the resource's handle, the
// colour components × 255 + 0.5 (saturated) into each array present, as far as it reaches, and
// a null name.
MVoid SetMaterialData(JNIEnv *env, jobject material, const QVAE_MaterialValue *record);

// The handle Java holds for a mesh record, and the mesh of such a handle (null for any other int).
MInt32 QVJNI_MeshHandle(const MAnimMesh *mesh);
MAnimMesh *QVJNI_MeshOf(MInt32 handle);
MInt32 QVJNI_MaterialHandle(const MAnimMaterial *material);
MAnimMaterial *QVJNI_MaterialOf(MInt32 handle);

#endif
