// Animations: track animations and their records, the operations on an animation (play, pause,
// seek, ranges, speed, bindings with blend poses), the easing curve, events and notifications,
// and the engine step that plays every animation once (the player is in qvae_anim_play.cpp,
// transition templates and user animations in qvae_anim_template.cpp).
#include "engine/qvae_anim.h"

#include <math.h>
#include <string.h>

#include "engine/qvae_anim_internal.h"
#include "engine/qvae_object.h"
#include "engine/qvae_util.h"
#include "platform/qv_saturate.h"
#include "qvui/qverror.h"
#include "qvui/qvkernel.h"
#include "qvui/qvmem.h"

using namespace qvae;
using namespace qvae_anim;

namespace {

// Reads the function table pointer stored at the very start of the generator's memory, so a
// generator must begin with that pointer. The record must have a generator: callers test
// pGenerator or IsPreset first.
AnimGenerator *GenTable(const QVAE_AnimRec *a) {
  return *static_cast<AnimGenerator **>(a->pGenerator);
}

}  // namespace

namespace qvae_anim {

// ---- records ---------------------------------------------------------------------------------

void LinkTail(QVAE_Engine *e, QVAE_AnimRec *a) {
  // Appends at the end, so the list stays in the order of linking. The links of the new record are
  // not cleared here: it must come in with pNext and pPrev null, as a zeroed or unlinked record
  // does.
  QVAE_AnimRec *tail = e->hAnimations;
  if (!tail) {
    e->hAnimations = a;
    return;
  }
  while (tail->pNext) tail = tail->pNext;
  tail->pNext = a;
  a->pPrev = tail;
}

// Without a predecessor the head moves on only if this record is the head, so a record that was
// not linked leaves the list as it is. Clearing both links at the end lets the record be linked
// again.
void Unlink(QVAE_Engine *e, QVAE_AnimRec *a) {
  if (a->pPrev)
    a->pPrev->pNext = a->pNext;
  else if (e->hAnimations == a)
    e->hAnimations = a->pNext;
  if (a->pNext) a->pNext->pPrev = a->pPrev;
  a->pNext = a->pPrev = nullptr;
}

// Releases the four arrays of one track list but not the list itself, which is an element of
// pLists and goes with that block in FreeRecord. The pointers are cleared so that none is left
// pointing at freed memory.
void FreeListArrays(AnimGenMatrixList *l) {
  MMemFree(nullptr, l->plTargets);
  MMemFree(nullptr, l->plKeyFrames);
  MMemFree(nullptr, l->pfKeyValues);
  MMemFree(nullptr, l->pExtra);
  l->plTargets = nullptr;
  l->plKeyFrames = nullptr;
  l->pfKeyValues = nullptr;
  l->pExtra = nullptr;
}

// Frees what a record owns and the record; the generator's result is returned.
MRESULT FreeRecord(QVAE_Engine *e, QVAE_AnimRec *a) {
  // Bindings go first, then the track by ownership: a generator is asked to destroy itself, an
  // owned track is freed piece by piece, and a borrowed one is merely forgotten.
  MRESULT r = MERR_NONE;
  FreeHeads(a);
  if (a->pGenerator) {
    AnimGenerator *t = GenTable(a);
    // A failing Destroy does not stop the release. Its code is passed on to the caller, but the
    // record is freed all the same.
    r = t->Destroy ? t->Destroy(a->pGenerator) : MERR_NONE;
    a->pGenerator = nullptr;
  } else if (a->byOwnsTrack && a->pTrack) {
    for (MInt32 i = 0; a->pTrack->pLists && i < a->pTrack->lListCount; ++i)
      FreeListArrays(&a->pTrack->pLists[i]);
    MMemFree(nullptr, a->pTrack->pLists);
    MMemFree(nullptr, a->pTrack);
  }
  // For an animation made by s_QVAE_CreateAnimation the track lies in the model's own array, so
  // dropping the pointer is all that may be done here.
  a->pTrack = nullptr;
  MMemFree(nullptr, a->pEasing);
  a->pEasing = nullptr;
  // Bend deformers point back at the animation that drives them. The pointers to this record have
  // to go before its memory does.
  for (QVAE_BendDeformer *b = e->pBends; b; b = b->pNext)
    if (b->hBendAnimation == a) b->hBendAnimation = nullptr;
  MMemFree(nullptr, a);
  return r;
}

// Gives 0 for an empty list, so the first animation gets ID 1. With IDs 3 and 7 in the list the
// result is 7 and the next record becomes 8; once 7 is destroyed, that number can be given out
// again.
MUInt32 HighestID(const QVAE_Engine *e) {
  MUInt32 id = 0;
  for (const QVAE_AnimRec *p = e->hAnimations; p; p = p->pNext)
    if (p->dwID > id) id = p->dwID;
  return id;
}

// Reads the ID of the tail, the record linked last, without comparing IDs. An empty list gives 0.
MUInt32 LastID(const QVAE_Engine *e) {
  const QVAE_AnimRec *p = e->hAnimations;
  if (!p) return 0;
  while (p->pNext) p = p->pNext;
  return p->dwID;
}

// Allocates one binding list head for each track list, zeroed so that every list starts empty. A
// count of zero or less is no error: the record then has no heads and a list count of 0.
MRESULT AllocHeads(QVAE_AnimRec *a, MInt32 lists) {
  a->lListCount = lists > 0 ? lists : 0;
  a->ppBindings = nullptr;
  if (lists <= 0) return MERR_NONE;
  a->ppBindings = AllocZeroed<QVAE_Binding *>(static_cast<size_t>(lists));
  if (!a->ppBindings) {
    // The count must not outlive the failed allocation, or a loop over lListCount would index a
    // null array.
    a->lListCount = 0;
    return MERR_NO_MEMORY;
  }
  return MERR_NONE;
}

}  // namespace qvae_anim

namespace {

// ---- slots
// ---------------------------------------------------------------------------------------

MRESULT s_QVAE_CreateAnimation(MHandle hEngine, MInt32 lResID, MInt32 lModelID, MInt32 lTrackID,
                               QVAE_Animation *phAnim) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !phAnim) return MERR_INVALID_PARAM;
  MAnim3DModel *model = nullptr;
  // Whatever error the resource read gives, the caller sees MERR_INVALID_PARAM.
  MRESULT r = QVAE_ReadRes(e, lResID, lModelID, &model);
  if (r != MERR_NONE || !model) return MERR_INVALID_PARAM;
  // The first track with the ID.
  AnimGen3DAnimation *track = nullptr;
  for (MInt32 i = 0; model->pTracks && i < model->lTrackCount && !track; ++i)
    if (model->pTracks[i].lID == lTrackID) track = &model->pTracks[i];
  if (!track) return MERR_INVALID_PARAM;
  // A track that ends before it starts, or whose length does not fit, cannot be played.
  MInt32 frames = 0, duration = 0;
  if (!QVAE_TrackTiming(track, &frames, &duration)) return MERR_INVALID_PARAM;
  if (track->lListCount > 0 && !track->pLists) return MERR_INVALID_PARAM;
  // The record comes zeroed, so fields not set below, such as byOwnsTrack, pGenerator and the
  // links, start at zero.
  QVAE_AnimRec *a = AllocZeroed<QVAE_AnimRec>();
  if (!a) return MERR_NO_MEMORY;
  if (AllocHeads(a, track->lListCount) != MERR_NONE) {
    MMemFree(nullptr, a);
    return MERR_NO_MEMORY;
  }
  // The new ID is one above the highest in the list, taken while the record is not linked yet.
  a->dwID = HighestID(e) + 1;
  a->lResID = lResID;
  a->lModelID = lModelID;
  a->lTrackID = lTrackID;
  a->lClass = static_cast<MInt32>(QVAE_ANIM_CLASS_TRACK);
  // A track from a model is ready as it is. The flag matters for presets, whose track has to be
  // generated before they play.
  a->lGenerated = 1;
  // Borrowed from the model, not copied. byOwnsTrack stays 0, so FreeRecord leaves the track
  // alone, and the model has to outlive the animation.
  a->pTrack = track;
  a->lFrameCount = frames;
  a->lDuration = duration;
  a->lRangeStart = 0;
  a->lRangeEnd = a->lDuration;
  // -1 stands for "no seek", which is why the seek operation refuses negative times.
  a->lSeek = -1;
  a->fSpeed = 1.0f;
  // Linked last, when nothing can fail any more, so the error paths above never have to unlink.
  LinkTail(e, a);
  *phAnim = a;
  return MERR_NONE;
}

MRESULT s_QVAE_DestroyAnimation(MHandle hEngine, QVAE_Animation hAnim) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !hAnim || !e->hAnimations || !AnimInList(e, hAnim)) return MERR_INVALID_PARAM;
  // Unlinked before it is freed, so the list never holds a dead record. An error returned from
  // here comes from the generator; the handle is gone in that case too.
  Unlink(e, hAnim);
  return FreeRecord(e, hAnim);
}

// Accepts 0 up to one less than the duration: with a duration of 1000, 999 passes and 1000 is
// refused. With a duration of 0 no offset passes.
MRESULT CheckOffset(const QVAE_AnimRec *a, MInt32 offset) {
  return (offset < 0 || offset >= a->lDuration) ? MERR_INVALID_PARAM : MERR_NONE;
}

MRESULT s_QVAE_AnimationBindObj(MHandle hEngine, QVAE_Animation hAnim, QVAE_Object hObject,
                                MInt32 lListNo, MInt32 lTimeOffset,
                                const struct _tag_QVAE_BlendPoses *pPoses) {
  // Presets and track animations part ways here. A preset hands the object to its generator and
  // ignores lListNo, while a track animation binds it to the list with that number through
  // QVAE_AnimBindTarget.
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !hAnim || !hObject || !AnimInList(e, hAnim) || !ObjectInEngine(e, hObject))
    return MERR_INVALID_PARAM;
  QVAE_AnimRec *a = hAnim;
  if (CheckOffset(a, lTimeOffset) != MERR_NONE) return MERR_INVALID_PARAM;
  if (IsPreset(a)) {
    // A new object makes the generated track stale, and it is generated again only on play,
    // capture and play, or seek. So a preset takes no objects while it is playing or paused.
    if (a->byState == QVAE_ANIM_PLAYING || a->byState == QVAE_ANIM_PAUSED)
      return MERR_INVALID_PARAM;
    const MDWord cls = static_cast<MDWord>(a->lClass);
    // The blend mode reaches the generator for the two move classes alone. Other presets get 0,
    // whatever pPoses holds.
    const MInt32 bind = (pPoses && (cls == ANIMGEN_CLASS_MOVE_OUT || cls == ANIMGEN_CLASS_MOVE_IN))
                            ? static_cast<MInt32>(pPoses->dwMode)
                            : 0;
    AnimGenerator *t = GenTable(a);
    if (!t->AddObj) return MERR_UNSUPPORTED;
    const MRESULT r = t->AddObj(a->pGenerator, hObject, bind);
    if (r != MERR_NONE) return r;
    // Count and stale mark change only after the generator has accepted the object, so a refusal
    // leaves the record as it was.
    ++a->lBoundCount;
    a->lGenerated = 0;
    e->dwDirty |= QVAE_DIRTY_BIND_OBJECT;
    return MERR_NONE;
  }
  // Callers give a list number, while the arrays go by index. A negative index means that no list
  // matches.
  const MInt32 i = ListIndexByNumber(a, lListNo);
  if (i < 0) return MERR_INVALID_PARAM;
  const MInt32 kind = a->pTrack->pLists[i].lKind;
  MVoid *target = nullptr;
  // The kind of the list decides what is driven: the object itself, or the light or camera
  // attached to it. An object without that light or camera leaves target null and is refused
  // below.
  switch (kind) {
    case ANIMGEN_KIND_OBJECT:
    case ANIMGEN_KIND_OPACITY:
    case ANIMGEN_KIND_COLOR:
    case ANIMGEN_KIND_TEXCOORD:
      target = hObject;
      break;
    case ANIMGEN_KIND_LIGHT:
      target = hObject->pLight;
      break;
    case ANIMGEN_KIND_CAMERA:
      target = hObject->pCamera;
      break;
    default:
      return MERR_UNSUPPORTED;
  }
  if (!target) return MERR_INVALID_PARAM;
  const MRESULT r = QVAE_AnimBindTarget(a, i, target, lTimeOffset, pPoses);
  if (r == MERR_NONE) e->dwDirty |= QVAE_DIRTY_BIND_OBJECT;
  return r;
}

MRESULT s_QVAE_AnimationBindCameraByHandle(MHandle hEngine, QVAE_Animation hAnim,
                                           QVAE_Camera hCamera, MInt32 lListNo, MInt32 lTimeOffset,
                                           const struct _tag_QVAE_BlendPoses *pPoses) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !hAnim || !hCamera || !AnimInList(e, hAnim) || !CameraInEngine(e, hCamera))
    return MERR_INVALID_PARAM;
  QVAE_AnimRec *a = hAnim;
  // Presets are refused because their bindings go through the generator, which is given objects
  // here and not cameras.
  if (IsPreset(a) || CheckOffset(a, lTimeOffset) != MERR_NONE) return MERR_INVALID_PARAM;
  const MInt32 i = ListIndexByNumber(a, lListNo);
  if (i < 0 || a->pTrack->pLists[i].lKind != ANIMGEN_KIND_CAMERA) return MERR_INVALID_PARAM;
  return QVAE_AnimBindTarget(a, i, hCamera, lTimeOffset, pPoses);
}

MRESULT s_QVAE_AnimationBindCamera(MHandle hEngine, QVAE_Animation hAnim, const MInt32 *plCameraID,
                                   MInt32 lListNo, MInt32 lTimeOffset,
                                   const struct _tag_QVAE_BlendPoses *pPoses) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !hAnim || !plCameraID || !AnimInList(e, hAnim)) return MERR_INVALID_PARAM;
  // Binds each camera node that has this ID and comes from the same model and resource as the
  // animation, since the ID alone may occur in other models. The first failure ends the walk and
  // leaves earlier cameras bound. No match at all counts as success.
  for (QVAE_CameraNode *c = e->pCameras; c; c = c->pNext) {
    if (c->lCameraID != *plCameraID || c->lModelID != hAnim->lModelID || c->lResID != hAnim->lResID)
      continue;
    const MRESULT r = s_QVAE_AnimationBindCameraByHandle(e, hAnim, c, lListNo, lTimeOffset, pPoses);
    if (r != MERR_NONE) return r;
  }
  return MERR_NONE;
}

MRESULT s_QVAE_ObjectBindAnimTexUV(MHandle hEngine, QVAE_Animation hAnim, QVAE_Object hObject,
                                   MInt32 lListNo) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !hAnim || !hObject || !AnimInList(e, hAnim) || !ObjectInEngine(e, hObject))
    return MERR_INVALID_PARAM;
  QVAE_AnimRec *a = hAnim;
  if (IsPreset(a)) return MERR_INVALID_PARAM;
  const MInt32 i = ListIndexByNumber(a, lListNo);
  if (i < 0 || a->pTrack->pLists[i].lKind != ANIMGEN_KIND_TEXCOORD) return MERR_INVALID_PARAM;
  // A texture coordinate binding starts at offset 0 and blends no poses. The list must be of that
  // one kind, unlike in s_QVAE_AnimationBindObj, which also takes other kinds.
  const MRESULT r = QVAE_AnimBindTarget(a, i, hObject, 0, nullptr);
  if (r == MERR_NONE) e->dwDirty |= QVAE_DIRTY_BIND_TEXUV;
  return r;
}

MRESULT s_QVAE_AnimationUnbindObj(MHandle hEngine, QVAE_Animation hAnim, QVAE_Object hObject,
                                  MInt32 lListNo) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !hAnim || !AnimInList(e, hAnim)) return MERR_INVALID_PARAM;
  QVAE_AnimRec *a = hAnim;
  // A null object means "unbind everything", and lListNo is then ignored. For a preset the
  // generator's own set of objects has to be emptied as well as the record's bindings.
  if (!hObject) {
    FreeAllBindings(a);
    if (IsPreset(a)) {
      AnimGenerator *t = GenTable(a);
      const MRESULT r = t->RemoveAllObj ? t->RemoveAllObj(a->pGenerator) : MERR_NONE;
      // Reset before the generator's result is looked at, so the next play generates the track
      // again even if RemoveAllObj failed.
      a->lBoundCount = 0;
      a->lGenerated = 0;
      if (r != MERR_NONE) return r;
    }
    e->dwDirty |= QVAE_DIRTY_UNBIND_OBJECT;
    return MERR_NONE;
  }
  if (!ObjectInEngine(e, hObject)) return MERR_INVALID_PARAM;
  // An UnbindTarget names an object or a camera, and the other member is null.
  const UnbindTarget t = {hObject, nullptr};
  MRESULT r;
  if (IsPreset(a)) {
    AnimGenerator *g = GenTable(a);
    // The generator lets go of the object first. If it refuses, count, stale mark and bindings
    // stay untouched.
    r = g->DeleteObj ? g->DeleteObj(a->pGenerator, hObject) : MERR_NONE;
    if (r != MERR_NONE) return r;
    // The guard keeps the count from going below zero.
    if (a->lBoundCount > 0) --a->lBoundCount;
    a->lGenerated = 0;
    // The caller's list number has no say for a preset; 0 is passed in its place.
    r = UnbindSomething(a, t, 0);
  } else {
    r = UnbindSomething(a, t, lListNo);
  }
  if (r == MERR_NONE) e->dwDirty |= QVAE_DIRTY_UNBIND_OBJECT;
  return r;
}

MRESULT s_QVAE_AnimationUnbindCameraByHandle(MHandle hEngine, QVAE_Animation hAnim,
                                             QVAE_Camera hCamera, MInt32 lListNo) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !hAnim || !hCamera || !AnimInList(e, hAnim) || !CameraInEngine(e, hCamera))
    return MERR_INVALID_PARAM;
  const UnbindTarget t = {nullptr, hCamera};
  const MRESULT r = UnbindSomething(hAnim, t, lListNo);
  if (r == MERR_NONE) e->dwDirty |= QVAE_DIRTY_UNBIND_CAMERA_HANDLE;
  return r;
}

MRESULT s_QVAE_AnimationUnbindCamera(MHandle hEngine, QVAE_Animation hAnim,
                                     const MInt32 *plCameraID, MInt32 lListNo) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !hAnim || !plCameraID || !AnimInList(e, hAnim)) return MERR_INVALID_PARAM;
  // Picks cameras by the same three-way match as binding does, and stops at the first one that
  // fails.
  for (QVAE_CameraNode *c = e->pCameras; c; c = c->pNext) {
    if (c->lCameraID != *plCameraID || c->lModelID != hAnim->lModelID || c->lResID != hAnim->lResID)
      continue;
    const MRESULT r = s_QVAE_AnimationUnbindCameraByHandle(e, hAnim, c, lListNo);
    if (r != MERR_NONE) return r;
  }
  // Each call by handle has set its own dirty bit. It is replaced by the bit of this operation,
  // which is set even when no camera matched.
  e->dwDirty &= ~QVAE_DIRTY_UNBIND_CAMERA_HANDLE;
  e->dwDirty |= QVAE_DIRTY_UNBIND_CAMERA;
  return MERR_NONE;
}

MRESULT s_QVAE_ObjectUnbindAnimTexUV(MHandle hEngine, QVAE_Animation hAnim, QVAE_Object hObject,
                                     MInt32 lListNo) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !hAnim || !AnimInList(e, hAnim)) return MERR_INVALID_PARAM;
  QVAE_AnimRec *a = hAnim;
  MRESULT r;
  // A null object passes over both the object check and lListNo, and frees the bindings of the
  // animation as a whole.
  if (!hObject) {
    FreeAllBindings(a);
    r = MERR_NONE;
  } else {
    if (!ObjectInEngine(e, hObject)) return MERR_INVALID_PARAM;
    const UnbindTarget t = {hObject, nullptr};
    r = UnbindSomething(a, t, lListNo);
  }
  if (r == MERR_NONE) e->dwDirty |= QVAE_DIRTY_UNBIND_TEXUV;
  return r;
}

MRESULT s_QVAE_AnimationOperate(MHandle hEngine, QVAE_Animation hAnim, MInt32 op, MVoid *pParam) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !hAnim || !AnimInList(e, hAnim)) return MERR_INVALID_PARAM;
  QVAE_AnimRec *a = hAnim;
  // Binding and unbinding objects just mark a preset's track as stale; the work is done here, when
  // a track is needed. It must come before the switch, since the play range is checked against
  // lDuration.
  if (IsPreset(a) && a->lGenerated == 0 &&
      (op == QVAE_ANIMOP_PLAY || op == QVAE_ANIMOP_CAPTURE_PLAY || op == QVAE_ANIMOP_SEEK)) {
    const MRESULT r = QVAE_PresetGenerate(e, a);
    if (r != MERR_NONE) return r;
  }
  if (!a->pTrack) return MERR_INVALID_PARAM;
  // Set before the operation is examined, so one that is refused below has set it too.
  e->dwDirty |= QVAE_DIRTY_ANIM_OPERATE;
  // Play and capture and play set a range, then break to the common start below the switch. The
  // other operations return from within their case.
  switch (op) {
    case QVAE_ANIMOP_PLAY: {
      MInt32 from = 0, to = a->lDuration;
      if (pParam) {
        // pParam points at two integers, start and end, and null means the whole animation. Both
        // must lie within 0 and the duration and must differ. The start may be the larger one,
        // which plays backwards.
        const MInt32 *p = static_cast<const MInt32 *>(pParam);
        from = p[0];
        to = p[1];
        if (from == to || from > a->lDuration || to > a->lDuration || from < 0 || to < 0)
          return MERR_INVALID_PARAM;
      }
      a->lRangeStart = from;
      a->lRangeEnd = to;
      break;
    }
    case QVAE_ANIMOP_CAPTURE_PLAY:
      // Runs while the record still holds the position of the previous run; the common start
      // overwrites it.
      Capture(a);
      a->lRangeStart = 0;
      a->lRangeEnd = a->lDuration;
      break;
    case QVAE_ANIMOP_PAUSE:
      if (a->byState != QVAE_ANIM_PLAYING) return QVAE_ERR_ANIM_NOT_PLAYING;
      a->byState = QVAE_ANIM_PAUSED;
      a->byPending = QVAE_PENDING_PAUSE;
      // Drops a seek that is still waiting, as do stop, resume and a new start.
      a->lSeek = -1;
      return MERR_NONE;
    case QVAE_ANIMOP_STOP:
      if (a->byState == QVAE_ANIM_IDLE) return QVAE_ERR_ANIM_IDLE;
      a->byState = QVAE_ANIM_STOPPED;
      a->byPending = QVAE_PENDING_STOPPED;
      // Stopping jumps to the end of the range, not to the place reached. After a play from 800 to
      // 200 the position becomes 200.
      a->lPosition = a->lEased = a->lPrevEased = a->lRangeEnd;
      a->lSeek = -1;
      a->dwLastTick = MGetCurTimeStamp();
      return MERR_NONE;
    case QVAE_ANIMOP_RESUME:
      if (a->byState != QVAE_ANIM_PAUSED) return QVAE_ERR_ANIM_NOT_PAUSED;
      a->byState = QVAE_ANIM_PLAYING;
      a->byPending = QVAE_PENDING_RESUME;
      a->lSeek = -1;
      // Takes a fresh tick, so that dwLastTick no longer dates from before the pause.
      a->dwLastTick = MGetCurTimeStamp();
      return MERR_NONE;
    case QVAE_ANIMOP_RESET:
      Reset(a);
      return MERR_NONE;
    case QVAE_ANIMOP_SEEK: {
      if (!pParam) return MERR_INVALID_PARAM;
      const MInt32 t = *static_cast<const MInt32 *>(pParam);
      if (t < 0) return MERR_INVALID_PARAM;  // -1 would read as "no seek"
      a->byPending = QVAE_PENDING_SEEK;
      a->lSeek = t;
      // A seek during play keeps playing and leaves the tick alone. In any other state the
      // animation ends up paused, so an idle or stopped one can be placed at a time without being
      // started.
      if (a->byState == QVAE_ANIM_PAUSED) {
        a->dwLastTick = MGetCurTimeStamp();
      } else if (a->byState != QVAE_ANIM_PLAYING) {
        a->dwLastTick = MGetCurTimeStamp();
        a->byState = QVAE_ANIM_PAUSED;
      }
      return MERR_NONE;
    }
    case QVAE_ANIMOP_REVERSE:
      if (a->byState != QVAE_ANIM_PLAYING) return QVAE_ERR_ANIM_NOT_PLAYING;
      // Flips the direction only; the range and the present position stay. A second call restores
      // the first direction.
      a->byReverse = a->byReverse ? 0 : 1;
      return MERR_NONE;
    case QVAE_ANIMOP_CAPTURE:
      if (a->byState == QVAE_ANIM_IDLE) return QVAE_ERR_ANIM_IDLE;
      Capture(a);
      return MERR_NONE;
    default:
      return QVAE_ERR_ANIM_NO_OPERATION;
  }
  // Operations 1 and 2 start a run.
  a->byState = QVAE_ANIM_PLAYING;
  // The order of the range sets the direction: 0 to 1000 runs forward, 800 to 200 in reverse. This
  // also discards a flip left by the reverse operation.
  a->byReverse = a->lRangeStart >= a->lRangeEnd ? 1 : 0;
  a->lPosition = a->lEased = a->lPrevEased = a->lRangeStart;
  a->lSeek = -1;
  a->byPending = QVAE_PENDING_START;
  a->dwLastTick = 0;
  return MERR_NONE;
}

MRESULT SetEasing(QVAE_Engine *e, QVAE_AnimRec *a, MVoid *pValue, MInt32 size) {
  if (size != static_cast<MInt32>(sizeof(QVAE_EasingCurve)) || !pValue) return MERR_INVALID_PARAM;
  // The curve can be changed only while the animation is idle, so the easing cannot shift in the
  // middle of a run.
  if (a->byState != QVAE_ANIM_IDLE) return MERR_INVALID_PARAM;
  QVAE_EasingCurve c;
  // pValue is untyped, so it is copied out instead of being read through a cast that would depend
  // on its alignment.
  memcpy(&c, pValue, sizeof(c));
  if (c.lCount == 0) {
    MMemFree(nullptr, a->pEasing);
    a->pEasing = nullptr;
    a->lEasingCount = 0;
    return MERR_NONE;  // removing a curve is not a change that needs a step
  }
  // Cubic segments share their end points, so the first takes four points and each further one
  // three more: 4, 7 and 10 are accepted, 5 and 6 are not.
  if (c.lCount < 4 || (c.lCount - 4) % 3 != 0 || !c.pPoints) return MERR_INVALID_PARAM;
  // The new array is complete before the old one is freed, so running out of memory keeps the old
  // curve. The record owns this copy, and the caller may release its own points.
  QVAE_EasingPoint *pts = AllocZeroed<QVAE_EasingPoint>(static_cast<size_t>(c.lCount));
  if (!pts) return MERR_NO_MEMORY;
  memcpy(pts, c.pPoints, sizeof(QVAE_EasingPoint) * static_cast<size_t>(c.lCount));
  MMemFree(nullptr, a->pEasing);
  a->pEasing = pts;
  a->lEasingCount = c.lCount;
  e->dwDirty |= QVAE_DIRTY_ANIM_PROP;
  return MERR_NONE;
}

MRESULT s_QVAE_SetAnimationProp(MHandle hEngine, QVAE_Animation hAnim, MDWord propID, MVoid *pValue,
                                MInt32 size) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !hAnim || !AnimInList(e, hAnim)) return MERR_INVALID_PARAM;
  QVAE_AnimRec *a = hAnim;
  MRESULT r;
  switch (propID) {
    case QVAE_ANIMPROP_EASING:
      // Returns directly because SetEasing sets the dirty bit itself, and not when a curve is
      // removed.
      return SetEasing(e, a, pValue, size);
    case QVAE_ANIMPROP_REF_OBJECT:
    case QVAE_ANIMPROP_ROTATION:
      r = QVAE_PresetSetAnimationProp(e, a, propID, pValue, size);
      break;
    case QVAE_ANIMPROP_LOOP_MODE:
      if (size != 1 || !pValue) return MERR_INVALID_PARAM;
      a->byLoopMode = *static_cast<const MUInt8 *>(pValue);
      r = MERR_NONE;
      break;
    case QVAE_ANIMPROP_SPEED: {
      if (size != 4 || !pValue) return MERR_INVALID_PARAM;
      MFloat f;
      memcpy(&f, pValue, sizeof(f));
      // Written as a negation so that NaN is refused along with zero and negative speeds; a test
      // for f <= 0 would let NaN through.
      if (!(f > 0.0f)) return MERR_INVALID_PARAM;
      a->fSpeed = f;
      r = MERR_NONE;
      break;
    }
    case QVAE_ANIMPROP_DURATION:
    case QVAE_ANIMPROP_STATE:
    case QVAE_ANIMPROP_REVERSE:
    case QVAE_ANIMPROP_EASED_POSITION:
      return MERR_UNSUPPORTED;  // read-only
    default:
      e->dwDirty |= QVAE_DIRTY_ANIM_PROP;
      return MERR_UNSUPPORTED;
  }
  if (r == MERR_NONE) e->dwDirty |= QVAE_DIRTY_ANIM_PROP;
  return r;
}

MRESULT s_QVAE_GetAnimationProp(MHandle hEngine, QVAE_Animation hAnim, MDWord propID, MVoid *pValue,
                                MInt32 size) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !hAnim || !AnimInList(e, hAnim)) return MERR_INVALID_PARAM;
  const QVAE_AnimRec *a = hAnim;
  switch (propID) {
    case QVAE_ANIMPROP_DURATION:
    case QVAE_ANIMPROP_EASED_POSITION: {
      // The size has to match exactly, four bytes for the two integers here and one byte for the
      // state, direction and loop mode below.
      if (size != 4 || !pValue) return MERR_INVALID_PARAM;
      const MInt32 v = propID == QVAE_ANIMPROP_DURATION ? a->lDuration : a->lEased;
      memcpy(pValue, &v, sizeof(v));
      return MERR_NONE;
    }
    case QVAE_ANIMPROP_STATE:
    case QVAE_ANIMPROP_REVERSE:
    case QVAE_ANIMPROP_LOOP_MODE:
      if (size != 1 || !pValue) return MERR_INVALID_PARAM;
      *static_cast<MUInt8 *>(pValue) = propID == QVAE_ANIMPROP_STATE     ? a->byState
                                       : propID == QVAE_ANIMPROP_REVERSE ? a->byReverse
                                                                         : a->byLoopMode;
      return MERR_NONE;
    default:
      return MERR_UNSUPPORTED;
  }
}

MRESULT s_QVAE_SetEvent(MHandle hEngine, QVAE_Animation hAnim, MInt32 value, MInt32 eventID,
                        MInt32 kind) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !hAnim || !AnimInList(e, hAnim)) return MERR_INVALID_PARAM;
  QVAE_AnimRec *a = hAnim;
  // The event ID is the key: setting a known ID again changes its value and kind in place, which
  // works even when the table is full.
  for (MInt32 i = 0; i < a->lEventCount; ++i) {
    if (a->events[i].lEventID == eventID) {
      a->events[i].lValue = value;
      a->events[i].lKind = kind;
      return MERR_NONE;
    }
  }
  // A new ID needs a free slot. The table has a fixed size of QVAE_ANIM_EVENTS entries and does
  // not grow.
  if (a->lEventCount >= QVAE_ANIM_EVENTS) return MERR_INVALID_PARAM;
  a->events[a->lEventCount++] = {eventID, value, kind};
  return MERR_NONE;
}

MRESULT s_QVAE_AnimationPredict(MHandle hEngine, const struct _tag_QVAE_PredictRequest *pReq,
                                MFloat *pTransform, MFloat *pRect) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !pReq || (!pTransform && !pRect)) return MERR_INVALID_PARAM;
  QVAE_AnimRec *a = pReq->hAnim;
  QVAE_ObjectRec *o = pReq->hObject;
  if (!a || !o || !AnimInList(e, a) || !ObjectInEngine(e, o)) return MERR_INVALID_PARAM;
  // Both ends are allowed, so the final state at the full duration can be asked for, unlike a bind
  // offset, which must be less than the duration.
  if (pReq->lTime < 0 || pReq->lTime > a->lDuration) return MERR_INVALID_PARAM;
  if (!TrackReadable(a)) return MERR_INVALID_PARAM;
  a->lEased = QVAE_AnimEase(a, pReq->lTime);
  // The prediction plays the animation for real at the eased time. The result lands in the
  // objects' oneShot transforms, which are cleared again at the end.
  ApplyAnimation(a);
  S3DMOTIONDATA t;
  // The full transform is the sum of base, persistent and oneShot. It is built in a local, so the
  // object's own parts are not changed by the addition.
  Matrix_9_Add(&o->base, &o->persistent, &t);
  Matrix_9_Add(&t, &o->oneShot, &t);
  MRESULT r = MERR_NONE;
  // The caller's buffer must have room for a whole S3DMOTIONDATA, and pRect for four floats.
  if (pTransform) memcpy(pTransform, &t, sizeof(t));
  if (pRect) {
    MFloat rect[4] = {0, 0, 0, 0};
    r = QVAE_GetCircumRect(e, o, &t, rect);
    if (r == MERR_NONE) {
      // The 2D offset is added in x and subtracted in y. A rectangle of 10, 20, 30, 40 with an
      // offset of 5, 3 becomes 15, 17, 35, 37. On failure pRect is not written.
      pRect[0] = rect[0] + o->fOffset2DX;
      pRect[1] = rect[1] - o->fOffset2DY;
      pRect[2] = rect[2] + o->fOffset2DX;
      pRect[3] = rect[3] - o->fOffset2DY;
    }
  }
  // The animation may be bound to more objects than the one asked about, so the oneShot of each
  // object in the engine is cleared, also when the rectangle failed.
  for (QVAE_ObjectRec *p = e->pObjectHead; p; p = p->pNext) Matrix_9_Reset(&p->oneShot);
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared with the preset part and the engine.

MRESULT QVAE_AnimBindTarget(QVAE_AnimRec *a, MInt32 listIndex, MVoid *target, MInt32 offset,
                            const QVAE_BlendPoses *poses) {
  if (!a->ppBindings || listIndex < 0 || listIndex >= a->lListCount || !target)
    return MERR_INVALID_PARAM;
  const AnimGenMatrixList *l = &a->pTrack->pLists[listIndex];
  const MInt32 kind = l->lKind;
  QVAE_Binding *b = nullptr;
  // Walks by the address of each link, so that tail ends at the place where a new binding belongs,
  // be it the empty head or the last pNext. A binding of the same target and kind is reused, so
  // binding twice does not apply the animation twice.
  QVAE_Binding **tail = &a->ppBindings[listIndex];
  for (; *tail; tail = &(*tail)->pNext) {
    if ((*tail)->pTarget == target && (*tail)->lKind == kind) {
      b = *tail;
      break;
    }
  }
  const bool fresh = b == nullptr;
  if (fresh) {
    b = AllocZeroed<QVAE_Binding>();
    if (!b) return MERR_NO_MEMORY;
    *tail = b;
  }
  // A reused binding is set up from scratch like a new one, so its former offset and poses do not
  // carry over.
  b->dwBlendFlags = 0;
  b->lKind = kind;
  b->lTimeOffset = offset;
  b->pTarget = target;
  b->lRelative = 0;
  Matrix_9_Reset(&b->output);
  // A pose that is not set blends nothing in.
  Matrix_9_Reset(&b->startPose);
  Matrix_9_Reset(&b->endPose);
  if (poses) {
    const MRESULT r = ApplyPoses(b, l, poses);
    if (r != MERR_NONE) {
      // If the poses are refused, a new binding is taken out again and freed. One that existed
      // before stays bound, with blending off and its earlier settings already replaced.
      if (fresh) {
        UnlinkBinding(&a->ppBindings[listIndex], b);
        MMemFree(nullptr, b);
      } else {
        b->dwBlendFlags = 0;
      }
      return r;
    }
  }
  return MERR_NONE;
}

void QVAE_AnimFreeBindings(QVAE_AnimRec *a) {
  FreeHeads(a);
}

MRESULT QVAE_AnimLinkNew(QVAE_Engine *e, QVAE_AnimRec *a) {
  a->dwID = HighestID(e) + 1;
  LinkTail(e, a);
  return MERR_NONE;
}

bool QVAE_AnimInEngine(const QVAE_Engine *e, const QVAE_AnimRec *a) {
  return AnimInList(e, a);
}

bool QVAE_AnimObjectInEngine(const QVAE_Engine *e, const QVAE_ObjectRec *o) {
  return ObjectInEngine(e, o);
}

// Maps a time to its eased time, working in thousandths of the duration on both axes. With a
// duration of 4000 and one segment with x from 0 to 1000 and y values 0, 0, 1000, 1000, time 1000
// gives x = 250, y = 156.25 and a result of 625. Without a usable curve the time comes back
// unchanged.
MInt32 QVAE_AnimEase(const QVAE_AnimRec *a, MInt32 t) {
  if (a->lEasingCount < 4 || !a->pEasing) return t;
  const MInt32 d = a->lDuration;
  // Guards the division below: a time of zero or less gives 0, and a duration of zero or less
  // gives the duration.
  if (d <= 0 || t <= 0) return t <= 0 ? 0 : d;
  const MDWord av = static_cast<MDWord>(t) * 1000u / static_cast<MDWord>(d);
  // The ends are fixed whatever the curve says, so the animation reaches exactly its duration.
  // Small times round down to 0: 2 of 3000 is less than a thousandth.
  if (av >= 1000u) return d;
  if (av == 0) return 0;
  const MInt32 x = static_cast<MInt32>(av);
  const QVAE_EasingPoint *p = a->pEasing;
  const MInt32 n = a->lEasingCount;
  MInt32 endIdx = -1;
  // Segment ends sit at indexes 3, 6, 9 and so on, and the first at or past x closes the segment
  // wanted. This relies on the ends rising in x. With ends at 400 and 1000, x = 600 picks the
  // points 3 to 6.
  for (MInt32 i = 3; i < n; i += 3) {
    if (p[i].x >= x) {
      endIdx = i;
      break;
    }
  }
  MFloat y;
  if (endIdx < 0) {
    y = static_cast<MFloat>(p[n - 1].y);  // the curve ends before x: its last value holds
  } else if (p[endIdx].x == x) {
    y = static_cast<MFloat>(p[endIdx].y);
  } else {
    const QVAE_EasingPoint &p0 = p[endIdx - 3], &p1 = p[endIdx - 2], &p2 = p[endIdx - 1],
                           &p3 = p[endIdx];
    const MFloat span = static_cast<MFloat>(p3.x - p0.x);
    // The parameter is the linear share of x between the segment's ends. The x of the two inner
    // points is not used, so no equation has to be solved for it. A segment without width takes
    // the value of its last point.
    const MFloat m = span != 0.0f ? static_cast<MFloat>(x - p0.x) / span : 1.0f;
    const MFloat o = 1.0f - m;
    y = static_cast<MFloat>(p0.y) * o * o * o + 3.0f * static_cast<MFloat>(p1.y) * m * o * o +
        3.0f * static_cast<MFloat>(p2.y) * m * m * o + static_cast<MFloat>(p3.y) * m * m * m;
  }
  // y is not clamped, so a curve may overshoot: y = 1100 with a duration of 1000 gives 1100.
  return QvFloatToInt32(static_cast<MFloat>(d) * y / 1000.0f);
}

MRESULT s_Anim_Step(QVAE_Engine *engine, MDWord now) {
  if (!engine) return MERR_INVALID_PARAM;
  engine->lActiveAnimations = 0;
  bool reports = false;
  for (QVAE_AnimRec *a = engine->hAnimations; a; a = a->pNext) {
    // Idle animations are neither stepped nor checked for reports.
    if (a->byState == QVAE_ANIM_IDLE) continue;
    StepOne(engine, a, now);
    // Only notes that a second walk is needed. What to report stays in the record until that walk.
    if (a->dwReportCode || a->byReportEvents) reports = true;
  }
  if (!reports) return MERR_NONE;
  // Callbacks run once every animation has been stepped; one may destroy animations, so the
  // walk starts again whenever the current record is gone (reported records are cleared).
  for (QVAE_AnimRec *a = engine->hAnimations; a;) {
    if (!a->dwReportCode && !a->byReportEvents) {
      a = a->pNext;
      continue;
    }
    Report(engine, a);
    a = AnimInList(engine, a) ? a->pNext : engine->hAnimations;
  }
  return MERR_NONE;
}

MVoid *QVAE_AnimGenerator(QVAE_Animation hAnim) {
  // Gives null for an animation without a generator. The record keeps ownership, so the pointer is
  // good until the animation is destroyed.
  return hAnim ? hAnim->pGenerator : nullptr;
}

MRESULT QVAE_AnimBindBendLists(QVAE_Engine *e, QVAE_Animation hAnim, QVAE_BendDeformer *b,
                               MInt32 lTransformList, MInt32 lAmountList) {
  if (!e || !hAnim || !b || !AnimInList(e, hAnim)) return MERR_INVALID_PARAM;
  QVAE_AnimRec *a = hAnim;
  if (static_cast<MDWord>(a->lClass) != QVAE_ANIM_CLASS_TRACK) return MERR_INVALID_PARAM;
  // A track without lists has nothing to bind, which counts as success.
  if (!a->pTrack || a->lListCount == 0) return MERR_NONE;
  const MInt32 numbers[2] = {lTransformList, lAmountList};
  const MInt32 kinds[2] = {ANIMGEN_KIND_BEND, ANIMGEN_KIND_BEND_AMOUNT};
  MInt32 idx[2] = {-1, -1};
  for (int k = 0; k < 2; ++k) {
    // A number of zero or less means that this list is not wanted; its index stays -1 and the
    // second loop skips it.
    if (numbers[k] <= 0) continue;
    idx[k] = ListIndexByNumber(a, numbers[k]);
    if (idx[k] < 0 || a->pTrack->pLists[idx[k]].lKind != kinds[k]) return MERR_INVALID_PARAM;
  }
  // Both numbers have been checked by now, so a wrong second one cannot leave the first list
  // bound. A failure in this loop can still do so.
  for (int k = 0; k < 2; ++k) {
    if (idx[k] < 0) continue;
    const MRESULT r = QVAE_AnimBindTarget(a, idx[k], b, 0, nullptr);
    if (r != MERR_NONE) return r;
  }
  return MERR_NONE;
}

void QVAE_AnimUnbindBend(QVAE_Engine *e, QVAE_Animation hAnim, QVAE_BendDeformer *b) {
  if (!e || !hAnim || !b || !AnimInList(e, hAnim)) return;
  DropTarget(hAnim, b);
}

// Removes each reference the animations hold to an object: bindings, the generator's entry and the
// reference object. It compares pointers, so it must run before the object's memory can be reused.
void QVAE_AnimForgetObject(QVAE_Engine *e, QVAE_ObjectRec *obj) {
  if (!e || !obj) return;
  for (QVAE_AnimRec *a = e->hAnimations; a; a = a->pNext) {
    DropTarget(a, obj);
    if (IsPreset(a)) {
      AnimGenerator *t = GenTable(a);
      if (t->DeleteObj) t->DeleteObj(a->pGenerator, obj);
      if (a->hRefObject == obj) {
        // The preset moves relative to the whole screen from now on.
        MHandle none = nullptr;
        // The null handle is passed by address with the size of a handle, since SetProp takes a
        // pointer to the value.
        if (t->SetProp) t->SetProp(a->pGenerator, 4, &none, sizeof(none));
        a->hRefObject = nullptr;
      }
      // The track was generated with the object in it, so the next play or seek has to build it
      // again.
      a->lGenerated = 0;
    }
  }
}

// The plain form for targets other than objects: bindings to this pointer are dropped, and
// generators are not told.
void QVAE_AnimForgetTarget(QVAE_Engine *e, MVoid *target) {
  if (!e || !target) return;
  for (QVAE_AnimRec *a = e->hAnimations; a; a = a->pNext) DropTarget(a, target);
}

void QVAE_DestroyAllAnimations(QVAE_Engine *e) {
  if (!e) return;
  // Takes the head each time until the list is empty. Unlinking moves the head on, so it must come
  // before the record is freed. Results of the generators are ignored, since teardown has to go
  // through to the end.
  while (e->hAnimations) {
    QVAE_AnimRec *a = e->hAnimations;
    Unlink(e, a);
    FreeRecord(e, a);
  }
  QVAE_AnimFreeTemplates(e);
}

// The slot functions have internal linkage, so other files reach them through this table alone.
// The template and preset parts add their own slots to the same table.
void VQVAE_Anim_InitInterface(QVAE_Interface *vt) {
  vt->CreateAnimation = s_QVAE_CreateAnimation;
  vt->DestroyAnimation = s_QVAE_DestroyAnimation;
  vt->AnimationBindObj = s_QVAE_AnimationBindObj;
  vt->AnimationUnbindObj = s_QVAE_AnimationUnbindObj;
  vt->AnimationOperate = s_QVAE_AnimationOperate;
  vt->SetAnimationProp = s_QVAE_SetAnimationProp;
  vt->GetAnimationProp = s_QVAE_GetAnimationProp;
  vt->SetEvent = s_QVAE_SetEvent;
  vt->AnimationBindCameraByHandle = s_QVAE_AnimationBindCameraByHandle;
  vt->AnimationPredict = s_QVAE_AnimationPredict;
  vt->AnimationBindCamera = s_QVAE_AnimationBindCamera;
  vt->AnimationUnbindCamera = s_QVAE_AnimationUnbindCamera;
  vt->ObjectBindAnimTexUV = s_QVAE_ObjectBindAnimTexUV;
  vt->ObjectUnbindAnimTexUV = s_QVAE_ObjectUnbindAnimTexUV;
  VQVAE_AnimTemplate_InitInterface(vt);
  vt->AnimationUnbindCameraByHandle = s_QVAE_AnimationUnbindCameraByHandle;
  VQVAE_Preset_InitInterface(vt);
}
