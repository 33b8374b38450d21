// Transition templates (key lists made from a description, played by animations created from
// them) and user animations (key lists copied from the caller's parts).
#include <math.h>
#include <string.h>

#include "engine/qvae_anim.h"
#include "engine/qvae_anim_internal.h"
#include "engine/qvae_object.h"
#include "engine/qvae_util.h"
#include "platform/qv_saturate.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

using namespace qvae;
using namespace qvae_anim;

// Turns key descriptions into relative key lists, kept as templates in a linked list on the
// engine, and builds user animations by copying those lists into a new track. A template is
// matched by pointer against that list before its fields are read, so a stale handle is refused
// without being dereferenced. Both creators link the new record first and fill it afterwards; a
// failure unlinks and frees it. Since a part copies the keys, a template may be destroyed while
// animations made from it live on.
static bool TemplateInEngine(const QVAE_Engine *e, const QVAE_TransitionTemplate t) {
  for (QVAE_TransitionTemplate p = e->hTemplates; p; p = p->pNext)
    if (p == t) return true;
  return false;
}

// Accepts a template whose list is missing or only partly filled, as a failed build leaves it. The
// caller unlinks it first.
static void FreeTemplate(QVAE_TransitionTemplate t) {
  if (t->pList) {
    FreeListArrays(t->pList);
    MMemFree(nullptr, t->pList);
  }
  MMemFree(nullptr, t);
}

// Walks the links rather than the nodes, so removing the head needs no special case.
static void UnlinkTemplate(QVAE_Engine *e, QVAE_TransitionTemplate t) {
  for (QVAE_TransitionTemplate *pp = &e->hTemplates; *pp; pp = &(*pp)->pNext) {
    if (*pp == t) {
      *pp = t->pNext;
      return;
    }
  }
}

// Stores every key relative to the first one, so a template describes a change and not an absolute
// pose.
static MRESULT BuildTemplateList(QVAE_TransitionTemplate t, const QVAE_TemplateDesc *d) {
  AnimGenMatrixList *l = AllocZeroed<AnimGenMatrixList>();
  if (!l) return MERR_NO_MEMORY;
  // Attached before the first check that can fail, so FreeTemplate in the caller releases whatever
  // was allocated.
  t->pList = l;
  const MInt32 n = d->lKeyCount;
  const MInt32 floats = t->byType == 0 ? 9 : (t->byType == 1 ? 1 : 3);
  l->lKind = t->byType == 0 ? ANIMGEN_KIND_OBJECT
                            : (t->byType == 1 ? ANIMGEN_KIND_OPACITY : ANIMGEN_KIND_TEXCOORD);
  l->lFloatsPerKey = floats;
  l->lKeyCount = n;
  l->plKeyFrames = AllocZeroed<MInt32>(static_cast<size_t>(n));
  l->pfKeyValues = AllocZeroed<MFloat>(static_cast<size_t>(n) * static_cast<size_t>(floats));
  if (!l->plKeyFrames || !l->pfKeyValues) return MERR_NO_MEMORY;
  const MFloat *first = d->pKeys[0].afValues;
  for (MInt32 k = 0; k < n; ++k) {
    const QVAE_TemplateKey &key = d->pKeys[k];
    // Frames run from 0 to lFrameCount - 1, which keeps the fraction CopyPart computes below 1.
    if (key.lFrame < 0 || key.lFrame >= d->lFrameCount) return MERR_INVALID_PARAM;
    l->plKeyFrames[k] = key.lFrame;
    MFloat *out = l->pfKeyValues + static_cast<size_t>(k) * static_cast<size_t>(floats);
    if (t->byType == 0) {
      for (int i = 0; i < 3; ++i) {
        // Scale is stored as a ratio, so neither the key nor its divisor, the first key, may be
        // close to zero. Scales 2 then 4 give 1 and 2.
        if (fabsf(key.afValues[i]) <= kEpsilon || fabsf(first[i]) <= kEpsilon)
          return MERR_INVALID_PARAM;
        out[i] = key.afValues[i] / first[i];
      }
      // Rotation and translation are differences: x of 10 then 30 gives 0 and 20.
      for (int i = 3; i < 9; ++i) out[i] = key.afValues[i] - first[i];
    } else if (t->byType == 1) {
      // Written as a negated range test so that NaN is refused too.
      if (!(key.afValues[0] >= 0.0f && key.afValues[0] <= 1.0f)) return MERR_INVALID_PARAM;
      out[0] = key.afValues[0] - first[0];
    } else {
      for (int i = 0; i < 3; ++i) out[i] = key.afValues[i] - first[i];
    }
  }
  return MERR_NONE;
}

static MRESULT s_QVAE_CreateTransitionTemplate(MHandle hEngine,
                                               const struct _tag_QVAE_TemplateDesc *pDesc,
                                               QVAE_TransitionTemplate *phTemplate) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !pDesc || !phTemplate) return MERR_INVALID_PARAM;
  if (pDesc->lFrameCount <= 1 || pDesc->lKeyCount < 1 || !pDesc->pKeys) return MERR_INVALID_PARAM;
  const MUInt8 type = static_cast<MUInt8>(pDesc->lType & 0xFF);
  if (type > 2) return MERR_UNSUPPORTED;
  QVAE_TransitionTemplate t = AllocZeroed<struct _tag_QVAE_TransitionTemplate>();
  if (!t) return MERR_INVALID_PARAM;
  MUInt32 last = 0;
  // IDs grow along the list because new templates go to the tail, so the last ID plus one is
  // unused.
  QVAE_TransitionTemplate *tail = &e->hTemplates;
  while (*tail) {
    last = (*tail)->dwID;
    tail = &(*tail)->pNext;
  }
  t->dwID = last + 1;
  t->byType = type;
  t->lFrameCount = pDesc->lFrameCount;
  *tail = t;
  const MRESULT r = BuildTemplateList(t, pDesc);
  if (r != MERR_NONE) {
    UnlinkTemplate(e, t);
    FreeTemplate(t);
    return r;
  }
  *phTemplate = t;
  return MERR_NONE;
}

// A handle that is not in the engine counts as already destroyed and succeeds; only a null one is
// an error.
static MRESULT s_QVAE_DestroyTransitionTemplate(MHandle hEngine,
                                                QVAE_TransitionTemplate hTemplate) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !hTemplate) return MERR_INVALID_PARAM;
  if (!TemplateInEngine(e, hTemplate)) return MERR_NONE;
  UnlinkTemplate(e, hTemplate);
  FreeTemplate(hTemplate);
  return MERR_NONE;
}

// Fills one zeroed list from the part's template. On failure it leaves the partial list to the
// caller, which frees the whole animation.
static MRESULT CopyPart(QVAE_Engine *e, const QVAE_UserAnimDesc *d, MInt32 index,
                        AnimGenMatrixList *dst) {
  QVAE_UserAnimPart &part = d->pParts[index];
  QVAE_TransitionTemplate t = part.hTemplate;
  if (!t || !TemplateInEngine(e, t) || !t->pList) return MERR_INVALID_PARAM;
  if (part.lStartFrame >= part.lEndFrame) return MERR_INVALID_PARAM;
  const AnimGenMatrixList *src = t->pList;
  dst->lListNo = index + 1;
  dst->lKind = src->lKind;
  // Object keys serve cameras as well; the animation's class decides which. Opacity and texture
  // lists keep their kind.
  if (t->byType == 0)
    dst->lKind = static_cast<MDWord>(d->lClass) == QVAE_ANIM_CLASS_USER_FIRST ? ANIMGEN_KIND_OBJECT
                                                                              : ANIMGEN_KIND_CAMERA;
  dst->lFloatsPerKey = src->lFloatsPerKey;
  dst->lKeyCount = src->lKeyCount;
  // Stays 0 until the targets have been copied, so the count never promises an array that is not
  // there.
  dst->lTargetCount = 0;
  const size_t keys = static_cast<size_t>(src->lKeyCount);
  const size_t floats = keys * static_cast<size_t>(src->lFloatsPerKey);
  dst->plKeyFrames = AllocZeroed<MInt32>(keys);
  dst->pfKeyValues = AllocZeroed<MFloat>(floats);
  if (!dst->plKeyFrames || !dst->pfKeyValues) return MERR_NO_MEMORY;
  memcpy(dst->pfKeyValues, src->pfKeyValues, floats * sizeof(MFloat));
  if (src->plTargets && src->lTargetCount > 0) {
    dst->plTargets = AllocZeroed<MInt32>(static_cast<size_t>(src->lTargetCount));
    if (!dst->plTargets) return MERR_NO_MEMORY;
    memcpy(dst->plTargets, src->plTargets, sizeof(MInt32) * static_cast<size_t>(src->lTargetCount));
    dst->lTargetCount = src->lTargetCount;
  }
  if (src->pExtra) {
    dst->pExtra = AllocZeroed<MInt32>(9);
    if (!dst->pExtra) return MERR_NO_MEMORY;
    memcpy(dst->pExtra, src->pExtra, 9 * sizeof(MInt32));
  }
  const MFloat span = KeySpan(part.lStartFrame, part.lEndFrame);
  for (size_t k = 0; k < keys; ++k) {
    // Maps template frames onto the part's range. Frame 9 of 10 in a part from 0 to 50 gives 0.9 *
    // 50 + 0.5 = 45.5, stored as 45.
    const MFloat f = static_cast<MFloat>(src->plKeyFrames[k]) / static_cast<MFloat>(t->lFrameCount);
    dst->plKeyFrames[k] = QvFloatToInt32(f * span + static_cast<MFloat>(part.lStartFrame) + 0.5f);
  }
  // Written back into the caller's part, as the 1-based number with which the list is bound.
  part.lListNo = index + 1;
  return MERR_NONE;
}

static MRESULT s_QVAE_CreateUserAnimation(MHandle hEngine, struct _tag_QVAE_UserAnimDesc *pDesc,
                                          QVAE_Animation *phAnim) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !pDesc || !phAnim) return MERR_INVALID_PARAM;
  // Accepts classes from 0xFF0000 up to the largest positive value.
  if (static_cast<MDWord>(pDesc->lClass) <= 0xFEFFFFu || pDesc->lClass < 0 ||
      pDesc->lFrameCount <= 1)
    return MERR_INVALID_PARAM;
  if (pDesc->lPartCount < 0 || (pDesc->lPartCount > 0 && !pDesc->pParts)) return MERR_INVALID_PARAM;
  QVAE_AnimRec *a = AllocZeroed<QVAE_AnimRec>();
  if (!a) return MERR_NO_MEMORY;
  a->dwID = LastID(e) + 1;
  a->lClass = pDesc->lClass;
  a->lSeek = -1;
  a->fSpeed = 1.0f;
  // Duration equals the frame count, so one unit of time is one frame here.
  a->lFrameCount = a->lDuration = a->lRangeEnd = pDesc->lFrameCount;
  a->byOwnsTrack = 1;
  LinkTail(e, a);
  MRESULT r = MERR_NO_MEMORY;
  a->pTrack = AllocZeroed<AnimGen3DAnimation>();
  if (a->pTrack) {
    a->pTrack->lID = static_cast<MInt32>(a->dwID);
    a->pTrack->lStartFrame = 0;
    a->pTrack->lEndFrame = pDesc->lFrameCount - 1;
    a->pTrack->lFramesPerSecond = 1;
    r = MERR_NONE;
    if (pDesc->lPartCount > 0) {
      a->pTrack->pLists = AllocZeroed<AnimGenMatrixList>(static_cast<size_t>(pDesc->lPartCount));
      r = a->pTrack->pLists ? MERR_NONE : MERR_NO_MEMORY;
      // Set only once the array exists. Lists not yet filled are zeroed, so freeing after a failed
      // part finds null arrays in them.
      if (r == MERR_NONE) a->pTrack->lListCount = pDesc->lPartCount;
    }
    for (MInt32 i = 0; r == MERR_NONE && i < pDesc->lPartCount; ++i)
      r = CopyPart(e, pDesc, i, &a->pTrack->pLists[i]);
    // Needed even without parts; it prepares the binding heads, one chain per list.
    if (r == MERR_NONE) r = AllocHeads(a, pDesc->lPartCount);
  }
  if (r != MERR_NONE) {
    // The record was linked before its track was built, so it must leave the engine's list before
    // it is freed.
    Unlink(e, a);
    FreeRecord(e, a);
    return r;
  }
  a->lGenerated = 1;
  *phAnim = a;
  return MERR_NONE;
}

// Moves the head on before freeing, since the next pointer lies in the freed template.
void QVAE_AnimFreeTemplates(QVAE_Engine *e) {
  while (e->hTemplates) {
    QVAE_TransitionTemplate t = e->hTemplates;
    e->hTemplates = t->pNext;
    FreeTemplate(t);
  }
}

void VQVAE_AnimTemplate_InitInterface(QVAE_Interface *vt) {
  vt->CreateTransitionTemplate = s_QVAE_CreateTransitionTemplate;
  vt->DestroyTransitionTemplate = s_QVAE_DestroyTransitionTemplate;
  vt->CreateUserAnimation = s_QVAE_CreateUserAnimation;
}
