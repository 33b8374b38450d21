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
// Allocates zeroed binding heads for the given number of lists; 4 no memory.
MRESULT QVAE_AnimAllocHeads(QVAE_AnimRec *a, MInt32 lists);
// Gives a new record the highest ID plus 1 and links it at the tail.
MRESULT QVAE_AnimLinkNew(QVAE_Engine *e, QVAE_AnimRec *a);
bool QVAE_AnimInEngine(const QVAE_Engine *e, const QVAE_AnimRec *a);
bool QVAE_AnimObjectInEngine(const QVAE_Engine *e, const QVAE_ObjectRec *o);

// Generates a preset's keyframes and binds the generator's lists (AnimationOperate 1, 2, 7).
MRESULT QVAE_PresetGenerate(QVAE_Engine *e, QVAE_AnimRec *a);
// Animation properties 0x1039 and 0x1050, which go to the generator.
MRESULT QVAE_PresetSetAnimationProp(QVAE_Engine *e, QVAE_AnimRec *a, MDWord propID, MVoid *pValue,
                                    MInt32 size);
// The engine handle and the ten accessors every preset generator's Init receives.
void QVAE_PresetInitInfo(QVAE_Engine *e, AnimGenInitInfo *info);
// Fills CreatePreSetAnimation.
void VQVAE_Preset_InitInterface(QVAE_Interface *vt);

#endif
