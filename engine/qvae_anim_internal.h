// What the animation and preset source files share inside the engine.
#ifndef QVUI_ENGINE_QVAE_ANIM_INTERNAL_H
#define QVUI_ENGINE_QVAE_ANIM_INTERNAL_H

#include "engine/qvae_anim.h"

// `s_QVAE_BindSomethingToAnimation`: binds a target to the list at listIndex (reusing a binding
// of the same target and kind), with optional blend poses. 0; 2; 4 no memory.
MRESULT QVAE_AnimBindTarget(QVAE_AnimRec *a, MInt32 listIndex, MVoid *target, MInt32 offset,
                            const QVAE_BlendPoses *poses);
// Frees every binding and the binding heads (list count 0).
void QVAE_AnimFreeBindings(QVAE_AnimRec *a);
// Gives a new record the highest ID plus 1 and links it at the tail.
MRESULT QVAE_AnimLinkNew(QVAE_Engine *e, QVAE_AnimRec *a);
bool QVAE_AnimInEngine(const QVAE_Engine *e, const QVAE_AnimRec *a);
bool QVAE_AnimObjectInEngine(const QVAE_Engine *e, const QVAE_ObjectRec *o);

// Frees every transition template of the engine.
void QVAE_AnimFreeTemplates(QVAE_Engine *e);
// Fills the template and user-animation slots.
void VQVAE_AnimTemplate_InitInterface(QVAE_Interface *vt);

// Generates a preset's keyframes and binds the generator's lists (AnimationOperate 1, 2, 7).
MRESULT QVAE_PresetGenerate(QVAE_Engine *e, QVAE_AnimRec *a);
// Animation properties 0x1039 and 0x1050, which go to the generator.
MRESULT QVAE_PresetSetAnimationProp(QVAE_Engine *e, QVAE_AnimRec *a, MDWord propID, MVoid *pValue,
                                    MInt32 size);
// The engine handle and the ten accessors every preset generator's Init receives.
void QVAE_PresetInitInfo(QVAE_Engine *e, AnimGenInitInfo *info);
// Fills CreatePreSetAnimation.
void VQVAE_Preset_InitInterface(QVAE_Interface *vt);

// The player, shared by the animation operations (qvae_anim.cpp) and the player itself
// (qvae_anim_play.cpp).
namespace qvae_anim {

constexpr MFloat kEpsilon = 1e-6f;

inline MInt32 ListIndexByNumber(const QVAE_AnimRec *a, MInt32 number) {
  if (!a->pTrack || !a->pTrack->pLists) return -1;
  for (MInt32 i = 0; i < a->pTrack->lListCount && i < a->lListCount; ++i)
    if (a->pTrack->pLists[i].lListNo == number) return i;
  return -1;
}

inline bool IsPreset(const QVAE_AnimRec *a) {
  return a->pGenerator != nullptr;
}

// Frames between two key frames of a list: key frames come from the file as they stand, so the
// difference is formed in 64 bits.
inline MFloat KeySpan(MInt32 from, MInt32 to) {
  return static_cast<MFloat>(static_cast<MInt64>(to) - from);
}

// Unbinding: the target of one list of the given kind for an object, or for a camera node.
struct UnbindTarget {
  QVAE_ObjectRec *obj;      // null when a camera node is unbound
  QVAE_CameraNode *camera;  // set when a camera node is unbound
};

// Animation records: linking into the engine's list, freeing, IDs and binding heads.
void LinkTail(QVAE_Engine *e, QVAE_AnimRec *a);
void Unlink(QVAE_Engine *e, QVAE_AnimRec *a);
void FreeListArrays(AnimGenMatrixList *l);
MRESULT FreeRecord(QVAE_Engine *e, QVAE_AnimRec *a);
MUInt32 HighestID(const QVAE_Engine *e);
MUInt32 LastID(const QVAE_Engine *e);
// Allocates zeroed binding heads for the given number of lists; 4 no memory.
MRESULT AllocHeads(QVAE_AnimRec *a, MInt32 lists);

// Whether the record's keyframe track may be read.
bool TrackReadable(const QVAE_AnimRec *a);
bool AnimInList(const QVAE_Engine *e, const QVAE_AnimRec *a);

// Bindings.
void UnlinkBinding(QVAE_Binding **head, QVAE_Binding *b);
void FreeAllBindings(QVAE_AnimRec *a);
void FreeHeads(QVAE_AnimRec *a);
// Sets a binding's blend poses from the caller's; 2 for a list or mode that has none.
MRESULT ApplyPoses(QVAE_Binding *b, const AnimGenMatrixList *l, const QVAE_BlendPoses *p);
// `s_QVAE_UnbindSomethingFromAnimation`: list number 0 or less means all lists.
MRESULT UnbindSomething(QVAE_AnimRec *a, const UnbindTarget &t, MInt32 listNo);
// Removes every binding whose target is the given record.
void DropTarget(QVAE_AnimRec *a, const MVoid *target);

// The player.
// Applies an animation at its eased position (`s_Interpolate_Matrix_on_Animation`).
void ApplyAnimation(QVAE_AnimRec *a);
// Adds the outputs of the plain bindings into their targets' kept transforms.
void Capture(QVAE_AnimRec *a);
// Back to idle with a pending reset.
void Reset(QVAE_AnimRec *a);
// Reports what the step found for one animation; the record may be destroyed by a callback.
void Report(QVAE_Engine *e, QVAE_AnimRec *a);
// Plays one animation up to `now`.
void StepOne(QVAE_Engine *e, QVAE_AnimRec *a, MDWord now);

}  // namespace qvae_anim

#endif
