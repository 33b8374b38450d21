// Bend deformers of the engine: binding objects, the override properties, folding the animated
// transform and amount each step, and fetching the bent vertices from the bend generator.
#ifndef QVUI_ENGINE_QVAE_BEND_H
#define QVUI_ENGINE_QVAE_BEND_H

#include "engine/qvae_engine.h"

#define QVAE_BEND_CLASS 0xFE1006u
#define QVAE_BEND_FRAMES_AND_RATE 0x200020u  // 32 frames at 32 per second
#define QVAE_BEND_PARAM_PROP 33u
#define QVAE_BENDPROP_OVERRIDE 0x200Au
#define QVAE_BENDPROP_AMOUNT 0x200Cu

// One record of property 0x200A.
typedef struct _tag_QVAE_BendOverride {
  MInt32 lEnable;
  MInt32 lIndex;  // 0..8 in the order of S3DMOTIONDATA
  MFloat fValue;
} QVAE_BendOverride;

// The 48-byte parameter of the bend generator.
typedef struct _tag_QVAE_BendParam {
  S3DMOTIONDATA transform;
  MFloat fAmount;
  MInt32 alParams[2];
} QVAE_BendParam;
static_assert(sizeof(QVAE_BendOverride) == 12, "bend override record");
static_assert(sizeof(QVAE_BendParam) == 48, "bend parameter");

// 2 without deformers; 0 and a null deformer when none matches.
MRESULT QVAE_GetBendDeformerByResBendID(QVAE_Engine *e, MInt32 lBendID, QVAE_BendDeformer **pp);
MRESULT QVAE_GetBendDeformerByID(QVAE_Engine *e, MUInt32 dwID, QVAE_BendDeformer **pp);

// current := base (+) animated with the overrides; the amount likewise; animated := identity.
void QVAE_BendFold(QVAE_Engine *e);

// Fills the bound object's bent vertex buffer from the deformer's bend animation (created on
// first use). A failing generator call is returned.
MRESULT QVAE_BendVertices(QVAE_Engine *e, QVAE_ObjectRec *obj);

// The deformer made for a bend record ID, or null; a new deformer for a bend record (appended,
// ID one above the highest); unlinking and freeing one (animations bound to it let go, its bend
// animation is destroyed).
QVAE_BendDeformer *QVAE_FindBendByRecordID(QVAE_Engine *e, MInt32 id);
MRESULT QVAE_CreateBendDeformer(QVAE_Engine *e, MAnimBend *rec);
void QVAE_DestroyBendDeformer(QVAE_Engine *e, QVAE_BendDeformer *b);

// Fills the four bend slots of the table.
void VQVAE_Bend_InitInterface(QVAE_Interface *vt);

#endif
