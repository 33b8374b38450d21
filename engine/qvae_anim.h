// Animations of the engine: the animation record and its bindings, blend poses, easing curves,
// transition templates, user animations, preset animations over the animation generators, the
// notification codes, and the per-step player that the frame step calls.
#ifndef QVUI_ENGINE_QVAE_ANIM_H
#define QVUI_ENGINE_QVAE_ANIM_H

#include <stdint.h>

#include "engine/qvae_engine.h"
#include "animgen/animgen_types.h"
#include "qvui/qvanimgen.h"

// Classes of the animation record.
#define QVAE_ANIM_CLASS_TRACK 0xFE0000u
#define QVAE_ANIM_CLASS_PRESET_FIRST 0xFE0001u
#define QVAE_ANIM_CLASS_PRESET_LAST 0xFE1008u
#define QVAE_ANIM_CLASS_USER_FIRST 0xFF0000u

// States.
#define QVAE_ANIM_IDLE 0
#define QVAE_ANIM_PLAYING 1
#define QVAE_ANIM_PAUSED 2
#define QVAE_ANIM_STOPPED 3

// Pending notifications.
#define QVAE_PENDING_NONE 0
#define QVAE_PENDING_SEEK 1
#define QVAE_PENDING_PAUSE 2
#define QVAE_PENDING_RESUME 3
#define QVAE_PENDING_START 4
#define QVAE_PENDING_END 5
#define QVAE_PENDING_STOPPED 6
#define QVAE_PENDING_RESET 7

// AnimationOperate operations.
#define QVAE_ANIMOP_PLAY 1
#define QVAE_ANIMOP_CAPTURE_PLAY 2
#define QVAE_ANIMOP_PAUSE 3
#define QVAE_ANIMOP_STOP 4
#define QVAE_ANIMOP_RESUME 5
#define QVAE_ANIMOP_RESET 6
#define QVAE_ANIMOP_SEEK 7
#define QVAE_ANIMOP_REVERSE 8
#define QVAE_ANIMOP_CAPTURE 9

// Refusals of AnimationOperate.
#define QVAE_ERR_ANIM_IDLE 0x1001
#define QVAE_ERR_ANIM_NOT_PLAYING 0x1002
#define QVAE_ERR_ANIM_NOT_PAUSED 0x1003
#define QVAE_ERR_ANIM_NO_OPERATION 0x1005

// Notification codes (`QVAE_NotifyCode`).
#define QVAE_NOTIFY_STARTED 0x10001u
#define QVAE_NOTIFY_STOPPED 0x10002u
#define QVAE_NOTIFY_RESET 0x10003u
#define QVAE_NOTIFY_SEEKED 0x10004u
#define QVAE_NOTIFY_PAUSED 0x10005u
#define QVAE_NOTIFY_RESUMED 0x10006u

// Animation properties.
#define QVAE_ANIMPROP_DURATION 0x1003u
#define QVAE_ANIMPROP_STATE 0x1004u
#define QVAE_ANIMPROP_REVERSE 0x1005u
#define QVAE_ANIMPROP_EASING 0x1010u
#define QVAE_ANIMPROP_REF_OBJECT 0x1039u
#define QVAE_ANIMPROP_LOOP_MODE 0x103Au
#define QVAE_ANIMPROP_EASED_POSITION 0x1043u
#define QVAE_ANIMPROP_SPEED 0x104Au
#define QVAE_ANIMPROP_ROTATION 0x1050u

#define QVAE_ANIM_EVENTS 64

// Blend flags of a binding.
#define QVAE_BLEND_START 0x1u
#define QVAE_BLEND_END 0x2u

// One target bound to one keyframe list.
typedef struct _tag_QVAE_Binding {
  MInt32 lKind;
  MVoid *pTarget;
  MInt32 lTimeOffset;  // ms, added to the eased position
  S3DMOTIONDATA output;
  MInt32 lRelative;
  MUInt32 dwBlendFlags;
  S3DMOTIONDATA startPose;
  S3DMOTIONDATA endPose;
  struct _tag_QVAE_Binding *pNext;
} QVAE_Binding;

// The optional last argument of the bind operations.
typedef struct _tag_QVAE_BlendPoses {
  MUInt32 dwMode;  // low 16 bits start mode, high 16 bits end mode: 0 none, 1 keys, 2 given
  const S3DMOTIONDATA *pStartPose;
  const S3DMOTIONDATA *pEndPose;
  MInt32 lRelative;
} QVAE_BlendPoses;

typedef struct _tag_QVAE_EasingPoint {
  MInt32 x;  // per mille of time
  MInt32 y;  // per mille of progress
} QVAE_EasingPoint;

// Property 0x1010: n = 0 or 4 + 3k points.
typedef struct _tag_QVAE_EasingCurve {
  MInt32 lCount;
  const QVAE_EasingPoint *pPoints;
} QVAE_EasingCurve;

typedef struct _tag_QVAE_AnimEvent {
  MInt32 lEventID;
  MInt32 lValue;
  MInt32 lKind;  // 1: value in ms; 2: value in frames
} QVAE_AnimEvent;

// The first ten words of the preset parameter that the record keeps.
#define QVAE_PRESET_KEPT_WORDS 10
// The longest parameter (the transform preset with its four groups) has 19 words.
#define QVAE_PRESET_WORDS 19

// The parameter of CreatePreSetAnimation: word 0 the flags, then the class's words.
typedef struct _tag_QVAE_PresetParam {
  MInt32 alWords[QVAE_PRESET_WORDS];
} QVAE_PresetParam;

// The parameter of the multi-step transform preset (0xFE1008): 14 words, five of which point at
// arrays of `lSteps` words (the ones marked optional may be null).
typedef struct _tag_QVAE_PresetMultiStep {
  MInt32 lSteps;
  const MInt32 *plWord1;
  const MInt32 *plWord2;
  MInt32 lWord3;
  MInt32 lWord4;
  MInt32 lWord5;
  const MInt32 *plScaleX;  // optional
  const MInt32 *plScaleY;  // optional
  MInt32 lWord8;
  MInt32 lWord9;
  MInt32 lWord10;
  MInt32 lWord11;
  const MInt32 *plAngle;  // optional
  MInt32 lWord13;
} QVAE_PresetMultiStep;

// The animation record (handle = pointer to it).
struct _tag_QVAE_Animation {
  MUInt32 dwID;
  MInt32 lResID;
  MInt32 lModelID;
  MInt32 lTrackID;
  MInt32 lClass;
  MInt32 lGenerated;
  MVoid *pGenerator;  // AnimGenerator object (word 0 its table); presets only
  MInt32 alPresetParam[QVAE_PRESET_KEPT_WORDS];
  AnimGen3DAnimation *pTrack;
  struct _tag_QVAE_Animation *pNext;
  struct _tag_QVAE_Animation *pPrev;
  MInt32 lFrameCount;
  MInt32 lDuration;
  MUInt8 byState;
  MUInt8 byPending;
  MInt32 lSeek;
  MUInt32 dwLastTick;
  MUInt8 byReverse;
  MInt32 lPosition;
  MInt32 lEased;
  MInt32 lPrevEased;
  MUInt8 byLoopMode;
  MFloat fSpeed;
  MInt32 lListCount;
  MInt32 lBoundCount;
  QVAE_Binding **ppBindings;
  QVAE_AnimEvent events[QVAE_ANIM_EVENTS];
  MInt32 lEventCount;
  MInt32 lEasingCount;
  QVAE_EasingPoint *pEasing;
  MInt32 lRangeStart;
  MInt32 lRangeEnd;
  // Engine-private, after the record's public fields: what the last step has to report once
  // every animation has been stepped, and whether the keyframe track belongs to the record.
  MDWord dwReportCode;
  MInt32 lReportEased;
  MInt32 lReportPrev;
  MUInt8 byReportEvents;
  MUInt8 byOwnsTrack;
  // The preset's reference object (generator property 4), forgotten when the object is
  // destroyed.
  MHandle hRefObject;
};
typedef struct _tag_QVAE_Animation QVAE_AnimRec;

// A transition template.
struct _tag_QVAE_TransitionTemplate {
  MUInt32 dwID;
  MUInt8 byType;  // 0 transform, 1 opacity, 2 texture coordinates
  MInt32 lFrameCount;
  AnimGenMatrixList *pList;
  struct _tag_QVAE_TransitionTemplate *pNext;
};

// One key of a template description (40 bytes).
typedef struct _tag_QVAE_TemplateKey {
  MInt32 lFrame;
  MFloat afValues[9];
} QVAE_TemplateKey;

typedef struct _tag_QVAE_TemplateDesc {
  MInt32 lType;  // the low byte counts
  MInt32 lFrameCount;
  MInt32 lKeyCount;
  const QVAE_TemplateKey *pKeys;
} QVAE_TemplateDesc;

typedef struct _tag_QVAE_UserAnimPart {
  QVAE_TransitionTemplate hTemplate;
  MInt32 lStartFrame;
  MInt32 lEndFrame;
  MInt32 lListNo;  // out: the part's list number
} QVAE_UserAnimPart;

typedef struct _tag_QVAE_UserAnimDesc {
  MInt32 lClass;
  MInt32 lFrameCount;
  MInt32 lPartCount;
  QVAE_UserAnimPart *pParts;
} QVAE_UserAnimDesc;

// The request of AnimationPredict.
typedef struct _tag_QVAE_PredictRequest {
  QVAE_Animation hAnim;
  QVAE_Object hObject;
  MInt32 lTime;
} QVAE_PredictRequest;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(QVAE_Binding) == 132, "binding record");
static_assert(sizeof(QVAE_BlendPoses) == 16, "blend poses record");
static_assert(sizeof(QVAE_EasingCurve) == 8, "easing curve property is 8 bytes");
static_assert(sizeof(QVAE_AnimEvent) == 12, "event record is three words");
static_assert(sizeof(QVAE_PresetMultiStep) == 56, "multi-step parameter is 14 words");
static_assert(sizeof(QVAE_PredictRequest) == 12, "predict request is three words");
#endif
static_assert(sizeof(QVAE_TemplateKey) == 40, "template key record");

// ---------------------------------------------------------------------------------------------
// Engine-internal entry points.

// Steps every animation once with the step's time stamp: advances playing animations, performs
// seeks, reports notifications and events, applies every animation that is not idle (its
// values land in the targets' one-shot deltas) and counts them in engine->lActiveAnimations.
// Allocates nothing. 0, or 2 for a null engine.
MRESULT s_Anim_Step(QVAE_Engine *engine, MDWord now);

// The generator object of a preset animation (word 0 points at its AnimGenerator table), or null.
MVoid *QVAE_AnimGenerator(QVAE_Animation hAnim);

// Binds a bend deformer to a kind-6 (transform) and a kind-7 (amount) list of the animation;
// a list number of 0 or less skips that list. 0; 2 bad argument, no such list or a list of
// another kind; 4 no memory.
MRESULT QVAE_AnimBindBendLists(QVAE_Engine *e, QVAE_Animation hAnim, QVAE_BendDeformer *b,
                               MInt32 lTransformList, MInt32 lAmountList);
// Removes every binding of the deformer from the animation.
void QVAE_AnimUnbindBend(QVAE_Engine *e, QVAE_Animation hAnim, QVAE_BendDeformer *b);

// Removes a destroyed object (and its camera and light nodes where only it used them: the
// caller says which) from every binding and preset generator.
void QVAE_AnimForgetObject(QVAE_Engine *e, QVAE_ObjectRec *obj);
// Removes a destroyed camera node or light node from every binding.
void QVAE_AnimForgetTarget(QVAE_Engine *e, MVoid *target);

// Destroys every animation and transition template (engine destruction).
void QVAE_DestroyAllAnimations(QVAE_Engine *e);

// The easing of a position (`s_TranslateCompletion`).
MInt32 QVAE_AnimEase(const QVAE_AnimRec *a, MInt32 t);

// Fills the animation and preset slots of the table.
void VQVAE_Anim_InitInterface(QVAE_Interface *vt);

// Test seam: the factory that preset animations create their generators with (null restores
// ANIMGEN_CreateComponent). Internal; not exported.
typedef MRESULT (*QVAE_GeneratorFactory)(MHandle hQvcm, MDWord dwClassID, MVoid **ppGen);
void QVAE_SetGeneratorFactory(QVAE_GeneratorFactory fn);

#endif
