// Keyframe tracks: the record shared by the tracks of 3D model packages, the animation
// generators (animgen/) and the engine's templates and user animations.
#ifndef QVUI_ENGINE_QVAE_TRACK_H
#define QVUI_ENGINE_QVAE_TRACK_H

#include <stdint.h>

#include "qvui/qvtypes.h"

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

#endif
