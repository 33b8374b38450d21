// Animations: track and user animations, transition templates, bindings with blend poses, the
// operations of the player, the easing curve, events and notifications, and the step that plays
// every animation once per engine step.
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

namespace {

constexpr MFloat kEpsilon = 1e-6f;

bool TemplateInEngine(const QVAE_Engine *e, const QVAE_TransitionTemplate t) {
  for (QVAE_TransitionTemplate p = e->hTemplates; p; p = p->pNext)
    if (p == t) return true;
  return false;
}

// a (-) b where a zero scale of b leaves a's scale as it is (never a division by zero).
void SafeMinus(const S3DMOTIONDATA *a, const S3DMOTIONDATA *b, S3DMOTIONDATA *out) {
  const MFloat *pa = &a->fScaleX;
  const MFloat *pb = &b->fScaleX;
  MFloat r[9];
  for (int i = 0; i < 3; ++i) r[i] = fabsf(pb[i]) > kEpsilon ? pa[i] / pb[i] : pa[i];
  for (int i = 3; i < 9; ++i) r[i] = pa[i] - pb[i];
  memcpy(&out->fScaleX, r, sizeof(r));
}

const S3DMOTIONDATA *KeyAsMotion(const MFloat *key) {
  return reinterpret_cast<const S3DMOTIONDATA *>(key);
}

bool ListPlayable(const AnimGenMatrixList *l) {
  const MInt32 need = AnimGenFloatsPerKey(l->lKind);
  return need > 0 && l->lKeyCount > 0 && l->plKeyFrames && l->pfKeyValues &&
         l->lFloatsPerKey >= need;
}

MInt32 ListIndexByNumber(const QVAE_AnimRec *a, MInt32 number) {
  if (!a->pTrack || !a->pTrack->pLists) return -1;
  for (MInt32 i = 0; i < a->pTrack->lListCount && i < a->lListCount; ++i)
    if (a->pTrack->pLists[i].lListNo == number) return i;
  return -1;
}

bool IsPreset(const QVAE_AnimRec *a) {
  return a->pGenerator != nullptr;
}

AnimGenerator *GenTable(const QVAE_AnimRec *a) {
  return *static_cast<AnimGenerator **>(a->pGenerator);
}

void Notify(QVAE_Engine *e, QVAE_AnimRec *a, MDWord code, MInt32 arg1, MInt32 arg2) {
  for (const QVAE_NotifySlot &s : e->notify)
    if (s.fn) s.fn(s.pUser, a, code, arg1, arg2);
}

// ---- keyframe evaluation --------------------------------------------------------------------

// Frames between two key frames of a list: key frames come from the file as they stand, so the
// difference is formed in 64 bits.
inline MFloat KeySpan(MInt32 from, MInt32 to) {
  return static_cast<MFloat>(static_cast<MInt64>(to) - from);
}

// The value of a list at time t (ms) of an animation of duration d; false when the list cannot
// be played. out receives AnimGenFloatsPerKey(kind) floats.
bool EvaluateList(const AnimGen3DAnimation *track, const AnimGenMatrixList *l, MInt32 t, MInt32 d,
                  MFloat *out) {
  const MInt32 n = AnimGenFloatsPerKey(l->lKind);
  const MInt32 stride = l->lFloatsPerKey;
  const MInt32 *f = l->plKeyFrames;
  const MInt32 keys = l->lKeyCount;
  MFloat h = 0.0f;
  if (d > 0)
    h = static_cast<MFloat>(static_cast<MInt64>(track->lEndFrame) - track->lStartFrame) *
        static_cast<MFloat>(t) / static_cast<MFloat>(d);
  const MInt32 o = QvFloatToInt32(h);
  MInt32 v = 0;
  MFloat u = 0.0f;
  if (keys == 1 || o < f[0]) {
    v = 0;  // a single key always yields that key
  } else if (o == f[0]) {
    v = 0;
    if (f[1] != f[0]) u = (h - static_cast<MFloat>(f[0])) / KeySpan(f[0], f[1]);
  } else if (o < f[keys - 1]) {
    v = 0;
    for (MInt32 k = keys - 2; k >= 0; --k) {
      if (f[k] <= o) {
        v = k;
        break;
      }
    }
    if (f[v + 1] != f[v]) u = (h - static_cast<MFloat>(f[v])) / KeySpan(f[v], f[v + 1]);
  } else {
    v = keys - 1;
  }
  const MFloat *k0 = l->pfKeyValues + static_cast<size_t>(v) * static_cast<size_t>(stride);
  if (fabsf(u) >= kEpsilon && v + 1 < keys) {
    const MFloat *k1 = k0 + stride;
    for (MInt32 i = 0; i < n; ++i) out[i] = k0[i] + u * (k1[i] - k0[i]);
  } else {
    for (MInt32 i = 0; i < n; ++i) out[i] = k0[i];
  }
  return true;
}

void BlendValue(const QVAE_Binding *b, MInt32 t, MInt32 d, MFloat *value) {
  const MFloat c = d > 0 ? static_cast<MFloat>(t) / static_cast<MFloat>(d) : 1.0f;
  const MFloat *s = &b->startPose.fScaleX;
  const MFloat *en = &b->endPose.fScaleX;
  if (b->lRelative) {
    for (int i = 0; i < 9; ++i) value[i] = (1.0f - c) * s[i] + c * en[i];
  } else {
    for (int i = 0; i < 3; ++i) value[i] *= (1.0f - c) * s[i] + c * en[i];
    for (int i = 3; i < 9; ++i) value[i] += (1.0f - c) * s[i] + c * en[i];
  }
}

void AddToTarget(QVAE_Binding *b, const MFloat *value) {
  switch (b->lKind) {
    case ANIMGEN_KIND_OBJECT: {
      auto *o = static_cast<QVAE_ObjectRec *>(b->pTarget);
      Matrix_9_Add(&o->oneShot, KeyAsMotion(value), &o->oneShot);
      o->lTransformDirty = 1;
      break;
    }
    case ANIMGEN_KIND_CAMERA: {
      auto *c = static_cast<QVAE_CameraNode *>(b->pTarget);
      Matrix_9_Add(&c->oneShot, KeyAsMotion(value), &c->oneShot);
      c->lDirty = 1;
      break;
    }
    case ANIMGEN_KIND_LIGHT: {
      auto *n = static_cast<QVAE_Node *>(b->pTarget);
      Matrix_9_Add(&n->oneShot, KeyAsMotion(value), &n->oneShot);
      n->lDirty = 1;
      break;
    }
    case ANIMGEN_KIND_OPACITY: {
      auto *o = static_cast<QVAE_ObjectRec *>(b->pTarget);
      o->colorOneShot[3] = value[0];
      o->lColorDirty = 1;
      break;
    }
    case ANIMGEN_KIND_COLOR: {
      auto *o = static_cast<QVAE_ObjectRec *>(b->pTarget);
      for (int i = 0; i < 3; ++i) o->colorOneShot[i] = value[i];
      o->lColorDirty = 1;
      break;
    }
    case ANIMGEN_KIND_BEND: {
      auto *d = static_cast<QVAE_BendDeformer *>(b->pTarget);
      Matrix_9_Add(&d->animated, KeyAsMotion(value), &d->animated);
      break;
    }
    case ANIMGEN_KIND_BEND_AMOUNT:
      static_cast<QVAE_BendDeformer *>(b->pTarget)->fAnimatedAmount += value[0];
      break;
    case ANIMGEN_KIND_TEXCOORD: {
      auto *o = static_cast<QVAE_ObjectRec *>(b->pTarget);
      for (int i = 0; i < 3; ++i) o->texOffset[i] += value[i];
      break;
    }
    default:
      break;
  }
}

// Whether the record's keyframe track may be read.
bool TrackReadable(const QVAE_AnimRec *a) {
  return a->pTrack && a->pTrack->pLists && a->ppBindings && (!IsPreset(a) || a->lGenerated == 1);
}

// ---- bindings ---------------------------------------------------------------------------------

void FreeChain(QVAE_Binding *b) {
  while (b) {
    QVAE_Binding *next = b->pNext;
    MMemFree(nullptr, b);
    b = next;
  }
}

void FreeAllBindings(QVAE_AnimRec *a) {
  if (!a->ppBindings) return;
  for (MInt32 i = 0; i < a->lListCount; ++i) {
    FreeChain(a->ppBindings[i]);
    a->ppBindings[i] = nullptr;
  }
}

void FreeHeads(QVAE_AnimRec *a) {
  FreeAllBindings(a);
  MMemFree(nullptr, a->ppBindings);
  a->ppBindings = nullptr;
  a->lListCount = 0;
}

void UnlinkBinding(QVAE_Binding **head, QVAE_Binding *b) {
  for (QVAE_Binding **pp = head; *pp; pp = &(*pp)->pNext) {
    if (*pp == b) {
      *pp = b->pNext;
      return;
    }
  }
}

// The current pose of a kind 0 or 1 target.
void CurrentPose(const QVAE_Binding *b, S3DMOTIONDATA *out) {
  if (b->lKind == ANIMGEN_KIND_OBJECT) {
    const auto *o = static_cast<const QVAE_ObjectRec *>(b->pTarget);
    Matrix_9_Add(&o->base, &o->persistent, out);
  } else {
    const auto *c = static_cast<const QVAE_CameraNode *>(b->pTarget);
    Matrix_9_Add(&c->base, &c->animated, out);
  }
}

// Sets one blend pose from its mode (1 keys, 2 given).
MRESULT SetPose(const QVAE_Binding *b, MUInt32 mode, const MFloat *key, const S3DMOTIONDATA *given,
                const S3DMOTIONDATA *current, S3DMOTIONDATA *pose) {
  if (mode == 1) {
    if (b->lRelative)
      SafeMinus(KeyAsMotion(key), current, pose);
    else
      Matrix_9_Reset(pose);
    return MERR_NONE;
  }
  if (mode == 2) {
    if (!given) return MERR_INVALID_PARAM;
    SafeMinus(given, current, pose);
    if (!b->lRelative) SafeMinus(pose, KeyAsMotion(key), pose);
    return MERR_NONE;
  }
  return MERR_INVALID_PARAM;
}

MRESULT ApplyPoses(QVAE_Binding *b, const AnimGenMatrixList *l, const QVAE_BlendPoses *p) {
  if (b->lKind != ANIMGEN_KIND_OBJECT && b->lKind != ANIMGEN_KIND_CAMERA) return MERR_INVALID_PARAM;
  if (l->lKeyCount < 1 || !l->pfKeyValues || l->lFloatsPerKey < 9) return MERR_INVALID_PARAM;
  S3DMOTIONDATA current;
  CurrentPose(b, &current);
  b->lRelative = p->lRelative;
  const MFloat *first = l->pfKeyValues;
  const MFloat *last = l->pfKeyValues + static_cast<size_t>(l->lKeyCount - 1) *
                                            static_cast<size_t>(l->lFloatsPerKey);
  const MUInt32 startMode = p->dwMode & 0xFFFFu;
  const MUInt32 endMode = p->dwMode >> 16;
  if (startMode != 0) {
    const MRESULT r = SetPose(b, startMode, first, p->pStartPose, &current, &b->startPose);
    if (r != MERR_NONE) return r;
    b->dwBlendFlags |= QVAE_BLEND_START;
  }
  if (endMode != 0) {
    const MRESULT r = SetPose(b, endMode, last, p->pEndPose, &current, &b->endPose);
    if (r != MERR_NONE) return r;
    b->dwBlendFlags |= QVAE_BLEND_END;
  }
  return MERR_NONE;
}

// Unbinding: the target of one list of the given kind for an object, or for a camera node.
struct UnbindTarget {
  QVAE_ObjectRec *obj;      // null when a camera node is unbound
  QVAE_CameraNode *camera;  // set when a camera node is unbound
};

MVoid *TargetForKind(const UnbindTarget &t, MInt32 kind) {
  if (!t.obj) return kind == ANIMGEN_KIND_CAMERA ? t.camera : nullptr;
  switch (kind) {
    case ANIMGEN_KIND_OBJECT:
    case ANIMGEN_KIND_OPACITY:
    case ANIMGEN_KIND_COLOR:
    case ANIMGEN_KIND_TEXCOORD:
      return t.obj;
    case ANIMGEN_KIND_CAMERA:
      return t.obj->pCamera;
    case ANIMGEN_KIND_LIGHT:
      return t.obj->pLight;
    default:
      return nullptr;
  }
}

void RaiseDirty(const QVAE_AnimRec *a, const UnbindTarget &t, MInt32 kind) {
  switch (kind) {
    case ANIMGEN_KIND_OBJECT:
      if (t.obj) t.obj->lTransformDirty = t.obj->lColorDirty = 1;
      break;
    case ANIMGEN_KIND_OPACITY:
    case ANIMGEN_KIND_COLOR:
      if (t.obj) t.obj->lColorDirty = 1;
      break;
    case ANIMGEN_KIND_CAMERA:
      if (t.obj && static_cast<MDWord>(a->lClass) == ANIMGEN_CLASS_HIT)
        t.obj->lTransformDirty = 1;
      else if (QVAE_CameraNode *c = static_cast<QVAE_CameraNode *>(TargetForKind(t, kind)))
        c->lDirty = 1;
      break;
    case ANIMGEN_KIND_LIGHT:
      if (t.obj && t.obj->pLight) t.obj->pLight->lDirty = 1;
      break;
    default:
      break;
  }
}

// Deals with the last output of a removed kind 0 or 1 binding.
void SettleOutput(const QVAE_AnimRec *a, const QVAE_Binding *b) {
  if (b->lKind == ANIMGEN_KIND_OBJECT) {
    auto *o = static_cast<QVAE_ObjectRec *>(b->pTarget);
    if (a->byState != QVAE_ANIM_IDLE) {
      Matrix_9_Add(&b->output, &o->persistent, &o->persistent);
      Matrix_9_Add(&o->base, &o->persistent, &o->world);
    } else {
      SafeMinus(&o->world, &b->output, &o->world);
    }
  } else if (b->lKind == ANIMGEN_KIND_CAMERA) {
    auto *c = static_cast<QVAE_CameraNode *>(b->pTarget);
    if (a->byState != QVAE_ANIM_IDLE) {
      Matrix_9_Add(&b->output, &c->animated, &c->animated);
      Matrix_9_Add(&c->base, &c->animated, &c->world);
    } else {
      SafeMinus(&c->world, &b->output, &c->world);
    }
  }
}

// `s_QVAE_UnbindSomethingFromAnimation`: list number 0 or less means all lists.
MRESULT UnbindSomething(QVAE_AnimRec *a, const UnbindTarget &t, MInt32 listNo) {
  if (!a->pTrack || !a->ppBindings) return IsPreset(a) ? MERR_NONE : MERR_BAD_STATE;
  MInt32 first = 0, last = a->lListCount - 1;
  if (listNo > 0) {
    const MInt32 i = ListIndexByNumber(a, listNo);
    if (i < 0) return MERR_INVALID_PARAM;
    first = last = i;
  }
  bool removed = false;
  for (MInt32 i = first; i <= last; ++i) {
    const MInt32 kind = a->pTrack->pLists[i].lKind;
    if (kind == ANIMGEN_KIND_VERTICES || !a->ppBindings[i]) continue;
    RaiseDirty(a, t, kind);
    MVoid *target = TargetForKind(t, kind);
    if (!target) continue;
    for (QVAE_Binding *b = a->ppBindings[i]; b; b = b->pNext) {
      if (b->pTarget != target || b->lKind != kind) continue;
      UnlinkBinding(&a->ppBindings[i], b);
      SettleOutput(a, b);
      MMemFree(nullptr, b);
      removed = true;
      break;
    }
  }
  if (!removed) return IsPreset(a) ? MERR_NONE : MERR_BAD_STATE;
  return MERR_NONE;
}

// Removes every binding whose target is the given record.
void DropTarget(QVAE_AnimRec *a, const MVoid *target) {
  if (!a->ppBindings) return;
  for (MInt32 i = 0; i < a->lListCount; ++i) {
    for (QVAE_Binding **pp = &a->ppBindings[i]; *pp;) {
      QVAE_Binding *b = *pp;
      if (b->pTarget == target) {
        *pp = b->pNext;
        MMemFree(nullptr, b);
      } else {
        pp = &b->pNext;
      }
    }
  }
}

// ---- the player ---------------------------------------------------------------------------------

// Applies an animation at its eased position (`s_Interpolate_Matrix_on_Animation`).
void ApplyAnimation(QVAE_AnimRec *a) {
  if (!TrackReadable(a)) return;
  const AnimGen3DAnimation *track = a->pTrack;
  const MInt32 d = a->lDuration;
  const MInt32 lists = a->lListCount < track->lListCount ? a->lListCount : track->lListCount;
  MFloat value[9];
  for (MInt32 i = 0; i < lists; ++i) {
    const AnimGenMatrixList *l = &track->pLists[i];
    QVAE_Binding *b = a->ppBindings[i];
    if (!b || !ListPlayable(l)) continue;
    for (; b; b = b->pNext) {
      MInt64 t64 = static_cast<MInt64>(b->lTimeOffset) + a->lEased;
      if (t64 < 0) t64 = 0;
      if (a->byLoopMode == 1) {
        if (t64 > d) t64 = d;
      } else if (t64 > d) {
        t64 = d > 0 ? t64 % d : 0;
      }
      const MInt32 t = static_cast<MInt32>(t64);
      EvaluateList(track, l, t, d, value);
      if ((l->lKind == ANIMGEN_KIND_OBJECT || l->lKind == ANIMGEN_KIND_CAMERA)) {
        if (b->dwBlendFlags) BlendValue(b, t, d, value);
        memcpy(&b->output, value, sizeof(b->output));
      }
      AddToTarget(b, value);
    }
  }
}

void Capture(QVAE_AnimRec *a) {
  if (!a->ppBindings) return;
  for (MInt32 i = 0; i < a->lListCount; ++i) {
    for (QVAE_Binding *b = a->ppBindings[i]; b; b = b->pNext) {
      if (b->dwBlendFlags) continue;
      if (b->lKind == ANIMGEN_KIND_OBJECT) {
        auto *o = static_cast<QVAE_ObjectRec *>(b->pTarget);
        Matrix_9_Add(&o->persistent, &b->output, &o->persistent);
        Matrix_9_Add(&o->world, &b->output, &o->world);
      } else if (b->lKind == ANIMGEN_KIND_CAMERA) {
        auto *c = static_cast<QVAE_CameraNode *>(b->pTarget);
        Matrix_9_Add(&c->animated, &b->output, &c->animated);
        Matrix_9_Add(&c->world, &b->output, &c->world);
      }
    }
  }
}

void Reset(QVAE_AnimRec *a) {
  a->byState = QVAE_ANIM_IDLE;
  a->byPending = QVAE_PENDING_RESET;
  a->lSeek = -1;
  a->dwLastTick = 0;
  a->lEased = a->lPrevEased = 0;
  if (!a->ppBindings) return;
  for (MInt32 i = 0; i < a->lListCount; ++i) {
    for (QVAE_Binding *b = a->ppBindings[i]; b; b = b->pNext) {
      switch (b->lKind) {
        case ANIMGEN_KIND_OBJECT: {
          auto *o = static_cast<QVAE_ObjectRec *>(b->pTarget);
          SafeMinus(&o->world, &b->output, &o->world);
          o->lTransformDirty = 1;
          break;
        }
        case ANIMGEN_KIND_CAMERA: {
          auto *c = static_cast<QVAE_CameraNode *>(b->pTarget);
          SafeMinus(&c->world, &b->output, &c->world);
          c->lDirty = 1;
          break;
        }
        case ANIMGEN_KIND_LIGHT: {
          auto *n = static_cast<QVAE_Node *>(b->pTarget);
          SafeMinus(&n->world, &b->output, &n->world);
          n->lDirty = 1;
          break;
        }
        case ANIMGEN_KIND_OPACITY:
        case ANIMGEN_KIND_COLOR: {
          auto *o = static_cast<QVAE_ObjectRec *>(b->pTarget);
          for (int k = 0; k < 4; ++k) {
            const MFloat c = o->colorBase[k] + o->colorOffset[k];
            o->colorCurrent[k] = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
          }
          o->lColorDirty = 0;
          break;
        }
        default:
          break;
      }
      Matrix_9_Reset(&b->output);
    }
  }
}

MInt32 EventTime(const QVAE_AnimRec *a, const QVAE_AnimEvent &ev, MInt32 previous) {
  if (ev.lKind == 1) return ev.lValue;
  if (ev.lKind == 2) {
    if (a->lFrameCount == 0) return 0;
    const MDWord t = static_cast<MDWord>(ev.lValue) * static_cast<MDWord>(a->lDuration) /
                     static_cast<MDWord>(a->lFrameCount);
    return static_cast<MInt32>(t);
  }
  return previous;
}

// Reports what the step found for one animation; the record may be destroyed by a callback.
void Report(QVAE_Engine *e, QVAE_AnimRec *a) {
  const MDWord code = a->dwReportCode;
  const MInt32 eased = a->lReportEased;
  const MInt32 prev = a->lReportPrev;
  const bool events = a->byReportEvents != 0;
  a->dwReportCode = 0;
  a->byReportEvents = 0;
  if (code) Notify(e, a, code, eased, 0);
  if (!events) return;
  // Events are copied first: a callback may change or destroy the record.
  QVAE_AnimEvent evs[QVAE_ANIM_EVENTS];
  const MInt32 count = a->lEventCount;
  memcpy(evs, a->events, sizeof(QVAE_AnimEvent) * static_cast<size_t>(count));
  const MInt32 lo = prev < eased ? prev : eased;
  const MInt32 hi = prev < eased ? eased : prev;
  MInt32 last = 0;
  for (MInt32 i = count - 1; i >= 0; --i) {
    const MInt32 t = EventTime(a, evs[i], last);
    last = t;
    if (t == eased || (t > lo && t < hi))
      Notify(e, a, static_cast<MDWord>(evs[i].lEventID), evs[i].lValue, evs[i].lKind);
  }
}

bool AnimInList(const QVAE_Engine *e, const QVAE_AnimRec *a) {
  for (const QVAE_AnimRec *p = e->hAnimations; p; p = p->pNext)
    if (p == a) return true;
  return false;
}

void StepOne(QVAE_Engine *e, QVAE_AnimRec *a, MDWord now) {
  const MUInt8 before = a->byState;
  bool seeked = false;
  if (before == QVAE_ANIM_PLAYING) {
    a->lPrevEased = a->lEased;
    const MInt32 s = a->lRangeStart, en = a->lRangeEnd;
    if (a->lSeek < 0) {
      const MDWord elapsed = a->dwLastTick ? now - a->dwLastTick : 0;
      a->dwLastTick = now;
      MInt64 delta = QvFloatToInt32(static_cast<MFloat>(elapsed) * a->fSpeed + 0.5f);
      if (a->byReverse) delta = -delta;
      MInt64 pos = static_cast<MInt64>(a->lPosition) + delta;
      bool reached = false;
      if (s < en) {
        if (!a->byReverse && pos >= en) pos = en, reached = true;
        if (a->byReverse && pos <= s) pos = s, reached = true;
      } else {
        if (!a->byReverse && pos >= s) pos = s, reached = true;
        if (a->byReverse && pos <= en) pos = en, reached = true;
      }
      a->lPosition = static_cast<MInt32>(pos);
      if (reached || a->byPending == QVAE_PENDING_END) {
        a->byPending = QVAE_PENDING_END;
        a->byState = QVAE_ANIM_STOPPED;
        a->lRangeStart = 0;
        a->lRangeEnd = a->lDuration;
      } else {
        e->dwDirty |= QVAE_DIRTY_ANIM_STEP;
      }
    } else {
      const MInt32 lo = s < en ? s : en, hi = s < en ? en : s;
      MInt32 p = a->lSeek;
      if (p < lo) p = lo;
      if (p > hi) p = hi;
      a->lPosition = p;
      seeked = true;
      e->dwDirty |= QVAE_DIRTY_ANIM_STEP;
    }
    a->lEased = QVAE_AnimEase(a, a->lPosition);
  } else if (a->lSeek >= 0) {
    a->lPosition = a->lSeek;
    a->lEased = a->lPrevEased = QVAE_AnimEase(a, a->lPosition);
    seeked = true;
  }

  if (e->lNotifyCount > 0) {
    MDWord code = 0;
    if (seeked) {
      code = QVAE_NOTIFY_SEEKED;
    } else if (a->byPending != QVAE_PENDING_NONE) {
      switch (a->byState) {
        case QVAE_ANIM_PLAYING:
          if (a->byPending == QVAE_PENDING_START) code = QVAE_NOTIFY_STARTED;
          if (a->byPending == QVAE_PENDING_RESUME) code = QVAE_NOTIFY_RESUMED;
          break;
        case QVAE_ANIM_PAUSED:
          code = QVAE_NOTIFY_PAUSED;
          break;
        case QVAE_ANIM_STOPPED:
          code = QVAE_NOTIFY_STOPPED;
          break;
        default:
          break;
      }
    }
    a->dwReportCode = code;
    a->lReportEased = a->lEased;
    a->lReportPrev = a->lPrevEased;
    a->byReportEvents = (before == QVAE_ANIM_PLAYING && a->lEventCount > 0) ? 1 : 0;
  }
  a->lSeek = -1;
  a->byPending = QVAE_PENDING_NONE;
  if (a->byState != QVAE_ANIM_IDLE) {
    ++e->lActiveAnimations;
    ApplyAnimation(a);
  }
}

// ---- records ---------------------------------------------------------------------------------

void LinkTail(QVAE_Engine *e, QVAE_AnimRec *a) {
  QVAE_AnimRec *tail = e->hAnimations;
  if (!tail) {
    e->hAnimations = a;
    return;
  }
  while (tail->pNext) tail = tail->pNext;
  tail->pNext = a;
  a->pPrev = tail;
}

void Unlink(QVAE_Engine *e, QVAE_AnimRec *a) {
  if (a->pPrev)
    a->pPrev->pNext = a->pNext;
  else if (e->hAnimations == a)
    e->hAnimations = a->pNext;
  if (a->pNext) a->pNext->pPrev = a->pPrev;
  a->pNext = a->pPrev = nullptr;
}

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
  MRESULT r = MERR_NONE;
  FreeHeads(a);
  if (a->pGenerator) {
    AnimGenerator *t = GenTable(a);
    r = t->Destroy ? t->Destroy(a->pGenerator) : MERR_NONE;
    a->pGenerator = nullptr;
  } else if (a->byOwnsTrack && a->pTrack) {
    for (MInt32 i = 0; a->pTrack->pLists && i < a->pTrack->lListCount; ++i)
      FreeListArrays(&a->pTrack->pLists[i]);
    MMemFree(nullptr, a->pTrack->pLists);
    MMemFree(nullptr, a->pTrack);
  }
  a->pTrack = nullptr;
  MMemFree(nullptr, a->pEasing);
  a->pEasing = nullptr;
  for (QVAE_BendDeformer *b = e->pBends; b; b = b->pNext)
    if (b->hBendAnimation == a) b->hBendAnimation = nullptr;
  MMemFree(nullptr, a);
  return r;
}

MUInt32 HighestID(const QVAE_Engine *e) {
  MUInt32 id = 0;
  for (const QVAE_AnimRec *p = e->hAnimations; p; p = p->pNext)
    if (p->dwID > id) id = p->dwID;
  return id;
}

MUInt32 LastID(const QVAE_Engine *e) {
  const QVAE_AnimRec *p = e->hAnimations;
  if (!p) return 0;
  while (p->pNext) p = p->pNext;
  return p->dwID;
}

MRESULT AllocHeads(QVAE_AnimRec *a, MInt32 lists) {
  a->lListCount = lists > 0 ? lists : 0;
  a->ppBindings = nullptr;
  if (lists <= 0) return MERR_NONE;
  a->ppBindings = AllocZeroed<QVAE_Binding *>(static_cast<size_t>(lists));
  if (!a->ppBindings) {
    a->lListCount = 0;
    return MERR_NO_MEMORY;
  }
  return MERR_NONE;
}

// ---- slots
// ---------------------------------------------------------------------------------------

MRESULT s_QVAE_CreateAnimation(MHandle hEngine, MInt32 lResID, MInt32 lModelID, MInt32 lTrackID,
                               QVAE_Animation *phAnim) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !phAnim) return MERR_INVALID_PARAM;
  MAnim3DModel *model = nullptr;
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
  QVAE_AnimRec *a = AllocZeroed<QVAE_AnimRec>();
  if (!a) return MERR_NO_MEMORY;
  if (AllocHeads(a, track->lListCount) != MERR_NONE) {
    MMemFree(nullptr, a);
    return MERR_NO_MEMORY;
  }
  a->dwID = HighestID(e) + 1;
  a->lResID = lResID;
  a->lModelID = lModelID;
  a->lTrackID = lTrackID;
  a->lClass = static_cast<MInt32>(QVAE_ANIM_CLASS_TRACK);
  a->lGenerated = 1;
  a->pTrack = track;
  a->lFrameCount = frames;
  a->lDuration = duration;
  a->lRangeStart = 0;
  a->lRangeEnd = a->lDuration;
  a->lSeek = -1;
  a->fSpeed = 1.0f;
  LinkTail(e, a);
  *phAnim = a;
  return MERR_NONE;
}

MRESULT s_QVAE_DestroyAnimation(MHandle hEngine, QVAE_Animation hAnim) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !hAnim || !e->hAnimations || !AnimInList(e, hAnim)) return MERR_INVALID_PARAM;
  Unlink(e, hAnim);
  return FreeRecord(e, hAnim);
}

MRESULT CheckOffset(const QVAE_AnimRec *a, MInt32 offset) {
  return (offset < 0 || offset >= a->lDuration) ? MERR_INVALID_PARAM : MERR_NONE;
}

MRESULT s_QVAE_AnimationBindObj(MHandle hEngine, QVAE_Animation hAnim, QVAE_Object hObject,
                                MInt32 lListNo, MInt32 lTimeOffset,
                                const struct _tag_QVAE_BlendPoses *pPoses) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !hAnim || !hObject || !AnimInList(e, hAnim) || !ObjectInEngine(e, hObject))
    return MERR_INVALID_PARAM;
  QVAE_AnimRec *a = hAnim;
  if (CheckOffset(a, lTimeOffset) != MERR_NONE) return MERR_INVALID_PARAM;
  if (IsPreset(a)) {
    if (a->byState == QVAE_ANIM_PLAYING || a->byState == QVAE_ANIM_PAUSED)
      return MERR_INVALID_PARAM;
    const MDWord cls = static_cast<MDWord>(a->lClass);
    const MInt32 bind = (pPoses && (cls == ANIMGEN_CLASS_MOVE_OUT || cls == ANIMGEN_CLASS_MOVE_IN))
                            ? static_cast<MInt32>(pPoses->dwMode)
                            : 0;
    AnimGenerator *t = GenTable(a);
    if (!t->AddObj) return MERR_UNSUPPORTED;
    const MRESULT r = t->AddObj(a->pGenerator, hObject, bind);
    if (r != MERR_NONE) return r;
    ++a->lBoundCount;
    a->lGenerated = 0;
    e->dwDirty |= QVAE_DIRTY_BIND_OBJECT;
    return MERR_NONE;
  }
  const MInt32 i = ListIndexByNumber(a, lListNo);
  if (i < 0) return MERR_INVALID_PARAM;
  const MInt32 kind = a->pTrack->pLists[i].lKind;
  MVoid *target = nullptr;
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
  const MRESULT r = QVAE_AnimBindTarget(a, i, hObject, 0, nullptr);
  if (r == MERR_NONE) e->dwDirty |= QVAE_DIRTY_BIND_TEXUV;
  return r;
}

MRESULT s_QVAE_AnimationUnbindObj(MHandle hEngine, QVAE_Animation hAnim, QVAE_Object hObject,
                                  MInt32 lListNo) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !hAnim || !AnimInList(e, hAnim)) return MERR_INVALID_PARAM;
  QVAE_AnimRec *a = hAnim;
  if (!hObject) {
    FreeAllBindings(a);
    if (IsPreset(a)) {
      AnimGenerator *t = GenTable(a);
      const MRESULT r = t->RemoveAllObj ? t->RemoveAllObj(a->pGenerator) : MERR_NONE;
      a->lBoundCount = 0;
      a->lGenerated = 0;
      if (r != MERR_NONE) return r;
    }
    e->dwDirty |= QVAE_DIRTY_UNBIND_OBJECT;
    return MERR_NONE;
  }
  if (!ObjectInEngine(e, hObject)) return MERR_INVALID_PARAM;
  const UnbindTarget t = {hObject, nullptr};
  MRESULT r;
  if (IsPreset(a)) {
    AnimGenerator *g = GenTable(a);
    r = g->DeleteObj ? g->DeleteObj(a->pGenerator, hObject) : MERR_NONE;
    if (r != MERR_NONE) return r;
    if (a->lBoundCount > 0) --a->lBoundCount;
    a->lGenerated = 0;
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
  for (QVAE_CameraNode *c = e->pCameras; c; c = c->pNext) {
    if (c->lCameraID != *plCameraID || c->lModelID != hAnim->lModelID || c->lResID != hAnim->lResID)
      continue;
    const MRESULT r = s_QVAE_AnimationUnbindCameraByHandle(e, hAnim, c, lListNo);
    if (r != MERR_NONE) return r;
  }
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
  if (IsPreset(a) && a->lGenerated == 0 &&
      (op == QVAE_ANIMOP_PLAY || op == QVAE_ANIMOP_CAPTURE_PLAY || op == QVAE_ANIMOP_SEEK)) {
    const MRESULT r = QVAE_PresetGenerate(e, a);
    if (r != MERR_NONE) return r;
  }
  if (!a->pTrack) return MERR_INVALID_PARAM;
  e->dwDirty |= QVAE_DIRTY_ANIM_OPERATE;
  switch (op) {
    case QVAE_ANIMOP_PLAY: {
      MInt32 from = 0, to = a->lDuration;
      if (pParam) {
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
      Capture(a);
      a->lRangeStart = 0;
      a->lRangeEnd = a->lDuration;
      break;
    case QVAE_ANIMOP_PAUSE:
      if (a->byState != QVAE_ANIM_PLAYING) return QVAE_ERR_ANIM_NOT_PLAYING;
      a->byState = QVAE_ANIM_PAUSED;
      a->byPending = QVAE_PENDING_PAUSE;
      a->lSeek = -1;
      return MERR_NONE;
    case QVAE_ANIMOP_STOP:
      if (a->byState == QVAE_ANIM_IDLE) return QVAE_ERR_ANIM_IDLE;
      a->byState = QVAE_ANIM_STOPPED;
      a->byPending = QVAE_PENDING_STOPPED;
      a->lPosition = a->lEased = a->lPrevEased = a->lRangeEnd;
      a->lSeek = -1;
      a->dwLastTick = MGetCurTimeStamp();
      return MERR_NONE;
    case QVAE_ANIMOP_RESUME:
      if (a->byState != QVAE_ANIM_PAUSED) return QVAE_ERR_ANIM_NOT_PAUSED;
      a->byState = QVAE_ANIM_PLAYING;
      a->byPending = QVAE_PENDING_RESUME;
      a->lSeek = -1;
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
  a->byReverse = a->lRangeStart >= a->lRangeEnd ? 1 : 0;
  a->lPosition = a->lEased = a->lPrevEased = a->lRangeStart;
  a->lSeek = -1;
  a->byPending = QVAE_PENDING_START;
  a->dwLastTick = 0;
  return MERR_NONE;
}

MRESULT SetEasing(QVAE_Engine *e, QVAE_AnimRec *a, MVoid *pValue, MInt32 size) {
  if (size != static_cast<MInt32>(sizeof(QVAE_EasingCurve)) || !pValue) return MERR_INVALID_PARAM;
  if (a->byState != QVAE_ANIM_IDLE) return MERR_INVALID_PARAM;
  QVAE_EasingCurve c;
  memcpy(&c, pValue, sizeof(c));
  if (c.lCount == 0) {
    MMemFree(nullptr, a->pEasing);
    a->pEasing = nullptr;
    a->lEasingCount = 0;
    return MERR_NONE;  // removing a curve is not a change that needs a step
  }
  if (c.lCount < 4 || (c.lCount - 4) % 3 != 0 || !c.pPoints) return MERR_INVALID_PARAM;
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
  for (MInt32 i = 0; i < a->lEventCount; ++i) {
    if (a->events[i].lEventID == eventID) {
      a->events[i].lValue = value;
      a->events[i].lKind = kind;
      return MERR_NONE;
    }
  }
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
  if (pReq->lTime < 0 || pReq->lTime > a->lDuration) return MERR_INVALID_PARAM;
  if (!TrackReadable(a)) return MERR_INVALID_PARAM;
  a->lEased = QVAE_AnimEase(a, pReq->lTime);
  ApplyAnimation(a);
  S3DMOTIONDATA t;
  Matrix_9_Add(&o->base, &o->persistent, &t);
  Matrix_9_Add(&t, &o->oneShot, &t);
  MRESULT r = MERR_NONE;
  if (pTransform) memcpy(pTransform, &t, sizeof(t));
  if (pRect) {
    MFloat rect[4] = {0, 0, 0, 0};
    r = QVAE_GetCircumRect(e, o, &t, rect);
    if (r == MERR_NONE) {
      pRect[0] = rect[0] + o->fOffset2DX;
      pRect[1] = rect[1] - o->fOffset2DY;
      pRect[2] = rect[2] + o->fOffset2DX;
      pRect[3] = rect[3] - o->fOffset2DY;
    }
  }
  for (QVAE_ObjectRec *p = e->pObjectHead; p; p = p->pNext) Matrix_9_Reset(&p->oneShot);
  return r;
}

// ---- templates and user animations
// ---------------------------------------------------------------

void FreeTemplate(QVAE_TransitionTemplate t) {
  if (t->pList) {
    FreeListArrays(t->pList);
    MMemFree(nullptr, t->pList);
  }
  MMemFree(nullptr, t);
}

void UnlinkTemplate(QVAE_Engine *e, QVAE_TransitionTemplate t) {
  for (QVAE_TransitionTemplate *pp = &e->hTemplates; *pp; pp = &(*pp)->pNext) {
    if (*pp == t) {
      *pp = t->pNext;
      return;
    }
  }
}

MRESULT BuildTemplateList(QVAE_TransitionTemplate t, const QVAE_TemplateDesc *d) {
  AnimGenMatrixList *l = AllocZeroed<AnimGenMatrixList>();
  if (!l) return MERR_NO_MEMORY;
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
    if (key.lFrame < 0 || key.lFrame >= d->lFrameCount) return MERR_INVALID_PARAM;
    l->plKeyFrames[k] = key.lFrame;
    MFloat *out = l->pfKeyValues + static_cast<size_t>(k) * static_cast<size_t>(floats);
    if (t->byType == 0) {
      for (int i = 0; i < 3; ++i) {
        if (fabsf(key.afValues[i]) <= kEpsilon || fabsf(first[i]) <= kEpsilon)
          return MERR_INVALID_PARAM;
        out[i] = key.afValues[i] / first[i];
      }
      for (int i = 3; i < 9; ++i) out[i] = key.afValues[i] - first[i];
    } else if (t->byType == 1) {
      if (!(key.afValues[0] >= 0.0f && key.afValues[0] <= 1.0f)) return MERR_INVALID_PARAM;
      out[0] = key.afValues[0] - first[0];
    } else {
      for (int i = 0; i < 3; ++i) out[i] = key.afValues[i] - first[i];
    }
  }
  return MERR_NONE;
}

MRESULT s_QVAE_CreateTransitionTemplate(MHandle hEngine, const struct _tag_QVAE_TemplateDesc *pDesc,
                                        QVAE_TransitionTemplate *phTemplate) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !pDesc || !phTemplate) return MERR_INVALID_PARAM;
  if (pDesc->lFrameCount <= 1 || pDesc->lKeyCount < 1 || !pDesc->pKeys) return MERR_INVALID_PARAM;
  const MUInt8 type = static_cast<MUInt8>(pDesc->lType & 0xFF);
  if (type > 2) return MERR_UNSUPPORTED;
  QVAE_TransitionTemplate t = AllocZeroed<struct _tag_QVAE_TransitionTemplate>();
  if (!t) return MERR_INVALID_PARAM;
  MUInt32 last = 0;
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

MRESULT s_QVAE_DestroyTransitionTemplate(MHandle hEngine, QVAE_TransitionTemplate hTemplate) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !hTemplate) return MERR_INVALID_PARAM;
  if (!TemplateInEngine(e, hTemplate)) return MERR_NONE;
  UnlinkTemplate(e, hTemplate);
  FreeTemplate(hTemplate);
  return MERR_NONE;
}

MRESULT CopyPart(QVAE_Engine *e, const QVAE_UserAnimDesc *d, MInt32 index, AnimGenMatrixList *dst) {
  QVAE_UserAnimPart &part = d->pParts[index];
  QVAE_TransitionTemplate t = part.hTemplate;
  if (!t || !TemplateInEngine(e, t) || !t->pList) return MERR_INVALID_PARAM;
  if (part.lStartFrame >= part.lEndFrame) return MERR_INVALID_PARAM;
  const AnimGenMatrixList *src = t->pList;
  dst->lListNo = index + 1;
  dst->lKind = src->lKind;
  if (t->byType == 0)
    dst->lKind = static_cast<MDWord>(d->lClass) == QVAE_ANIM_CLASS_USER_FIRST ? ANIMGEN_KIND_OBJECT
                                                                              : ANIMGEN_KIND_CAMERA;
  dst->lFloatsPerKey = src->lFloatsPerKey;
  dst->lKeyCount = src->lKeyCount;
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
    const MFloat f = static_cast<MFloat>(src->plKeyFrames[k]) / static_cast<MFloat>(t->lFrameCount);
    dst->plKeyFrames[k] = QvFloatToInt32(f * span + static_cast<MFloat>(part.lStartFrame) + 0.5f);
  }
  part.lListNo = index + 1;
  return MERR_NONE;
}

MRESULT s_QVAE_CreateUserAnimation(MHandle hEngine, struct _tag_QVAE_UserAnimDesc *pDesc,
                                   QVAE_Animation *phAnim) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !pDesc || !phAnim) return MERR_INVALID_PARAM;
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
      if (r == MERR_NONE) a->pTrack->lListCount = pDesc->lPartCount;
    }
    for (MInt32 i = 0; r == MERR_NONE && i < pDesc->lPartCount; ++i)
      r = CopyPart(e, pDesc, i, &a->pTrack->pLists[i]);
    if (r == MERR_NONE) r = AllocHeads(a, pDesc->lPartCount);
  }
  if (r != MERR_NONE) {
    Unlink(e, a);
    FreeRecord(e, a);
    return r;
  }
  a->lGenerated = 1;
  *phAnim = a;
  return MERR_NONE;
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

MRESULT QVAE_AnimAllocHeads(QVAE_AnimRec *a, MInt32 lists) {
  return AllocHeads(a, lists);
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

MInt32 QVAE_AnimEase(const QVAE_AnimRec *a, MInt32 t) {
  if (a->lEasingCount < 4 || !a->pEasing) return t;
  const MInt32 d = a->lDuration;
  if (d <= 0 || t <= 0) return t <= 0 ? 0 : d;
  const MDWord av = static_cast<MDWord>(t) * 1000u / static_cast<MDWord>(d);
  if (av >= 1000u) return d;
  if (av == 0) return 0;
  const MInt32 x = static_cast<MInt32>(av);
  const QVAE_EasingPoint *p = a->pEasing;
  const MInt32 n = a->lEasingCount;
  MInt32 endIdx = -1;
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
    const MFloat m = span != 0.0f ? static_cast<MFloat>(x - p0.x) / span : 1.0f;
    const MFloat o = 1.0f - m;
    y = static_cast<MFloat>(p0.y) * o * o * o + 3.0f * static_cast<MFloat>(p1.y) * m * o * o +
        3.0f * static_cast<MFloat>(p2.y) * m * m * o + static_cast<MFloat>(p3.y) * m * m * m;
  }
  return QvFloatToInt32(static_cast<MFloat>(d) * y / 1000.0f);
}

MRESULT s_Anim_Step(QVAE_Engine *engine, MDWord now) {
  if (!engine) return MERR_INVALID_PARAM;
  engine->lActiveAnimations = 0;
  bool reports = false;
  for (QVAE_AnimRec *a = engine->hAnimations; a; a = a->pNext) {
    if (a->byState == QVAE_ANIM_IDLE) continue;
    StepOne(engine, a, now);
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
  return hAnim ? hAnim->pGenerator : nullptr;
}

MRESULT QVAE_AnimBindBendLists(QVAE_Engine *e, QVAE_Animation hAnim, QVAE_BendDeformer *b,
                               MInt32 lTransformList, MInt32 lAmountList) {
  if (!e || !hAnim || !b || !AnimInList(e, hAnim)) return MERR_INVALID_PARAM;
  QVAE_AnimRec *a = hAnim;
  if (static_cast<MDWord>(a->lClass) != QVAE_ANIM_CLASS_TRACK) return MERR_INVALID_PARAM;
  if (!a->pTrack || a->lListCount == 0) return MERR_NONE;
  const MInt32 numbers[2] = {lTransformList, lAmountList};
  const MInt32 kinds[2] = {ANIMGEN_KIND_BEND, ANIMGEN_KIND_BEND_AMOUNT};
  MInt32 idx[2] = {-1, -1};
  for (int k = 0; k < 2; ++k) {
    if (numbers[k] <= 0) continue;
    idx[k] = ListIndexByNumber(a, numbers[k]);
    if (idx[k] < 0 || a->pTrack->pLists[idx[k]].lKind != kinds[k]) return MERR_INVALID_PARAM;
  }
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
        if (t->SetProp) t->SetProp(a->pGenerator, 4, &none, sizeof(none));
        a->hRefObject = nullptr;
      }
      a->lGenerated = 0;
    }
  }
}

void QVAE_AnimForgetTarget(QVAE_Engine *e, MVoid *target) {
  if (!e || !target) return;
  for (QVAE_AnimRec *a = e->hAnimations; a; a = a->pNext) DropTarget(a, target);
}

void QVAE_DestroyAllAnimations(QVAE_Engine *e) {
  if (!e) return;
  while (e->hAnimations) {
    QVAE_AnimRec *a = e->hAnimations;
    Unlink(e, a);
    FreeRecord(e, a);
  }
  while (e->hTemplates) {
    QVAE_TransitionTemplate t = e->hTemplates;
    e->hTemplates = t->pNext;
    FreeTemplate(t);
  }
}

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
  vt->CreateTransitionTemplate = s_QVAE_CreateTransitionTemplate;
  vt->DestroyTransitionTemplate = s_QVAE_DestroyTransitionTemplate;
  vt->CreateUserAnimation = s_QVAE_CreateUserAnimation;
  vt->AnimationUnbindCameraByHandle = s_QVAE_AnimationUnbindCameraByHandle;
  VQVAE_Preset_InitInterface(vt);
}
