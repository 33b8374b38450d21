// The animation manager: the animations and transition templates that the host makes outside
// the UI description (engine animations of a widget's model resource by resource ID, user
// key-frame animations, transition templates). It makes them through the application's engine,
// records their handles, binds user animations to widget objects and operates them. The engine
// owns what it made: destroying the manager forgets the records only.
#ifndef QVUI_UI_CORE_DMANIMMGR_H
#define QVUI_UI_CORE_DMANIMMGR_H

#include <stdint.h>

#include "platform/dmli.h"
#include "qvui/qvae.h"
#include "qvui/qvtypes.h"

struct _tag_QVAE_UserAnimPart;

// The classes of user animations.
#define DMAM_CLASS_USER_OBJECT 0xFF0000u  // type byte 0
#define DMAM_CLASS_USER_CAMERA 0xFF0001u  // type byte non-zero
// The kind byte of an animation made by resource ID.
#define DMAM_KIND_BY_ID 0xFFu

// One record: the engine handle, a kind byte and two words (by resource ID: 0xFF, -1, -1; a
// user animation: its type byte, frame count and key count; a template: its type byte, frame
// count and key count).
typedef struct _tag_DMAM_AnimRecord {
  MHandle handle;
  MUInt8 kind;
  MInt32 lWord1;
  MInt32 lWord2;
} DMAM_AnimRecord;

typedef struct _tag_DMAnimMgr {
  MHandle app;
  DMLIList *templates;  // DMAM_AnimRecord
  DMLIList *userAnims;  // DMAM_AnimRecord
} DMAnimMgr;

// The creation record: the application.
typedef struct _tag_DMAM_CreateParam {
  MHandle app;
} DMAM_CreateParam;

// A user animation: {type byte, frame count, key count, keys}. The keys are the engine's parts
// {template, start frame, end frame, out list number}; the list numbers come back in them.
typedef struct _tag_DMAM_UserAnimDesc {
  MUInt8 type;
  MInt32 lFrameCount;
  MInt32 lKeyCount;
  struct _tag_QVAE_UserAnimPart *pKeys;
} DMAM_UserAnimDesc;

// A transition template: {type byte, frame count, key count, keys}; the engine's description.
typedef struct _tag_DMAM_TemplateDesc {
  MUInt8 type;
  MInt32 lFrameCount;
  MInt32 lKeyCount;
  const MVoid *pKeys;  // the engine's 40-byte template keys; null gives 2
} DMAM_TemplateDesc;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(DMAM_UserAnimDesc) == 16, "the user animation description is four words");
static_assert(sizeof(DMAM_TemplateDesc) == 16, "the template description is four words");
#endif

// 2 for null, 4 no memory.
MRESULT DMAM_Create(const DMAM_CreateParam *param, DMAnimMgr **manager);
// Forgets every record and frees the manager; 2 for null.
MRESULT DMAM_Destroy(DMAnimMgr *manager);
// The animation of a track of the widget's model resource. 2 for a null manager or out pointer
// or without engine, 5 when the widget has no animation agent; the engine's error; 4 when the
// record cannot be made (the animation exists all the same).
MRESULT DMAM_CreateAnimationByID(DMAnimMgr *manager, MHandle widget, MInt32 resId,
                                 QVAE_Animation *anim);
// A user animation (class DMAM_CLASS_USER_...). 2 for null arguments, null keys or without
// engine; the engine's error; 4 when the record cannot be made.
MRESULT DMAM_CreateUserAnimation(DMAnimMgr *manager, DMAM_UserAnimDesc *desc, QVAE_Animation *anim);
// Destroys the animation in the engine and forgets its record; the engine's result (2 without
// engine). The parameter is not used.
MRESULT DMAM_DeleteUserAnimation(DMAnimMgr *manager, QVAE_Animation anim, MInt32 param);
// A transition template. 2 for null arguments or null keys (the engine is not called), 5
// without engine; the engine's error; 4 when the record cannot be made.
MRESULT DMAM_CreateTransitionTemplate(DMAnimMgr *manager, const DMAM_TemplateDesc *desc,
                                      QVAE_TransitionTemplate *tmpl);
MRESULT DMAM_DeleteTransitionTemplate(DMAnimMgr *manager, QVAE_TransitionTemplate tmpl,
                                      MInt32 param);
// Binds the element's object of the widget to a track (time offset = argument); the engine's
// result; 2 without engine.
MRESULT DMAM_BindUserAnimation(DMAnimMgr *manager, QVAE_Animation anim, MInt32 track,
                               MInt32 argument, MHandle widget, MDWord elementId);
MRESULT DMAM_UnbindUserAnimation(DMAnimMgr *manager, QVAE_Animation anim, MInt32 track,
                                 MHandle widget, MDWord elementId);
// Engine AnimationOperate with the operation's low 8 bits. 2 for null or without engine.
MRESULT DMAM_UserAnimOperate(DMAnimMgr *manager, QVAE_Animation anim, MDWord operation,
                             MVoid *param);

#endif
