// The animation player: keyframe lists evaluated at the eased time, blended with the start and
// end poses and added into their targets; bindings and their removal; the step of one animation
// with its seeks, ranges, loops, events and reports.
#include <math.h>
#include <string.h>

#include "engine/qvae_anim.h"
#include "engine/qvae_anim_internal.h"
#include "engine/qvae_object.h"
#include "engine/qvae_util.h"
#include "platform/qv_saturate.h"
#include "qvui/qverror.h"
#include "qvui/qvkernel.h"
#include "qvui/qvmem.h"

using namespace qvae;

namespace qvae_anim {

// a (-) b where a zero scale of b leaves a's scale as it is (never a division by zero).
static void SafeMinus(const S3DMOTIONDATA *a, const S3DMOTIONDATA *b, S3DMOTIONDATA *out) {
  // Treats the pose as nine consecutive floats from fScaleX on: the first three are scales and are
  // divided, the other six are subtracted. A scale of 3 taken against 2 gives 1.5.
  const MFloat *pa = &a->fScaleX;
  const MFloat *pb = &b->fScaleX;
  // The result is built in a local array because SetPose passes the same pose as input and output.
  MFloat r[9];
  for (int i = 0; i < 3; ++i) r[i] = fabsf(pb[i]) > kEpsilon ? pa[i] / pb[i] : pa[i];
  for (int i = 3; i < 9; ++i) r[i] = pa[i] - pb[i];
  memcpy(&out->fScaleX, r, sizeof(r));
}

// The key must hold at least nine floats, in the member order of S3DMOTIONDATA.
static const S3DMOTIONDATA *KeyAsMotion(const MFloat *key) {
  return reinterpret_cast<const S3DMOTIONDATA *>(key);
}

// ApplyAnimation calls this before EvaluateList, which reads the key arrays without checks of its
// own. A key may be wider than its kind needs, but not narrower.
static bool ListPlayable(const AnimGenMatrixList *l) {
  const MInt32 need = AnimGenFloatsPerKey(l->lKind);
  return need > 0 && l->lKeyCount > 0 && l->plKeyFrames && l->pfKeyValues &&
         l->lFloatsPerKey >= need;
}

// Callbacks run inside this call, in slot order, so whatever they change is visible as soon as it
// returns.
static void Notify(QVAE_Engine *e, QVAE_AnimRec *a, MDWord code, MInt32 arg1, MInt32 arg2) {
  for (const QVAE_NotifySlot &s : e->notify)
    if (s.fn) s.fn(s.pUser, a, code, arg1, arg2);
}

// ---- keyframe evaluation --------------------------------------------------------------------

// The value of a list at time t (ms) of an animation of duration d; false when the list cannot
// be played. out receives AnimGenFloatsPerKey(kind) floats.
static bool EvaluateList(const AnimGen3DAnimation *track, const AnimGenMatrixList *l, MInt32 t,
                         MInt32 d, MFloat *out) {
  // n is how many floats are written to out, stride is how far apart the keys lie; the two differ
  // when a list stores wider keys than its kind needs.
  const MInt32 n = AnimGenFloatsPerKey(l->lKind);
  const MInt32 stride = l->lFloatsPerKey;
  const MInt32 *f = l->plKeyFrames;
  const MInt32 keys = l->lKeyCount;
  // h is the frame position as a fraction, counted from zero. With frames 0 to 30 and a duration
  // of 1000 ms, t = 500 gives 15. A duration of zero leaves it at frame 0 and avoids the division.
  MFloat h = 0.0f;
  if (d > 0)
    h = static_cast<MFloat>(static_cast<MInt64>(track->lEndFrame) - track->lStartFrame) *
        static_cast<MFloat>(t) / static_cast<MFloat>(d);
  // The whole frame o selects the key, while h keeps the fraction for the weight u.
  const MInt32 o = QvFloatToInt32(h);
  MInt32 v = 0;
  MFloat u = 0.0f;
  if (keys == 1 || o < f[0]) {
    v = 0;  // a single key always yields that key
  } else if (o == f[0]) {
    v = 0;
    // Two keys on the same frame have no span to divide by, so u stays 0 and the key is taken as
    // it is.
    if (f[1] != f[0]) u = (h - static_cast<MFloat>(f[0])) / KeySpan(f[0], f[1]);
  } else if (o < f[keys - 1]) {
    v = 0;
    // Searching from the back finds the last key at or before o, so the later of two keys on one
    // frame wins. With keys at 0, 10 and 20 and h = 15, v becomes 1 and u becomes 0.5.
    for (MInt32 k = keys - 2; k >= 0; --k) {
      if (f[k] <= o) {
        v = k;
        break;
      }
    }
    if (f[v + 1] != f[v]) u = (h - static_cast<MFloat>(f[v])) / KeySpan(f[v], f[v + 1]);
  } else {
    // At or beyond the last key frame the last key is held.
    v = keys - 1;
  }
  const MFloat *k0 = l->pfKeyValues + static_cast<size_t>(v) * static_cast<size_t>(stride);
  // The second key is read only when there is a weight for it and it exists; otherwise the key is
  // copied unchanged.
  if (fabsf(u) >= kEpsilon && v + 1 < keys) {
    const MFloat *k1 = k0 + stride;
    for (MInt32 i = 0; i < n; ++i) out[i] = k0[i] + u * (k1[i] - k0[i]);
  } else {
    for (MInt32 i = 0; i < n; ++i) out[i] = k0[i];
  }
  return true;
}

// Mixes the start and end poses by the share of time passed: at t = 250 of 1000, c is 0.25, so
// start scale 1 and end scale 2 give 1.25. With a duration of zero the end pose counts in full.
static void BlendValue(const QVAE_Binding *b, MInt32 t, MInt32 d, MFloat *value) {
  const MFloat c = d > 0 ? static_cast<MFloat>(t) / static_cast<MFloat>(d) : 1.0f;
  const MFloat *s = &b->startPose.fScaleX;
  const MFloat *en = &b->endPose.fScaleX;
  // A relative binding drops the keyframe value and moves straight from one pose to the other.
  // Otherwise the mixed pose is laid over the keyframe value: scales multiply, the rest adds.
  if (b->lRelative) {
    for (int i = 0; i < 9; ++i) value[i] = (1.0f - c) * s[i] + c * en[i];
  } else {
    for (int i = 0; i < 3; ++i) value[i] *= (1.0f - c) * s[i] + c * en[i];
    for (int i = 3; i < 9; ++i) value[i] += (1.0f - c) * s[i] + c * en[i];
  }
}

// Transforms, bend amounts and texture offsets accumulate, so several animations can drive one
// target within a step. Opacity and colour are assigned, so the animation applied last wins.
static void AddToTarget(QVAE_Binding *b, const MFloat *value) {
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
  // A preset's lists count only once lGenerated is 1; a track animation needs just its lists and
  // binding heads.
  return a->pTrack && a->pTrack->pLists && a->ppBindings && (!IsPreset(a) || a->lGenerated == 1);
}

// ---- bindings ---------------------------------------------------------------------------------

static void FreeChain(QVAE_Binding *b) {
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
    // The head array itself survives with empty chains, so new bindings can be added to it.
    a->ppBindings[i] = nullptr;
  }
}

void FreeHeads(QVAE_AnimRec *a) {
  FreeAllBindings(a);
  MMemFree(nullptr, a->ppBindings);
  a->ppBindings = nullptr;
  // Loops over the lists run up to lListCount, so it must drop to zero together with the heads.
  a->lListCount = 0;
}

// Walks the links rather than the nodes, so the first binding needs no special case. The binding
// is not freed; that is left to the caller.
void UnlinkBinding(QVAE_Binding **head, QVAE_Binding *b) {
  for (QVAE_Binding **pp = head; *pp; pp = &(*pp)->pNext) {
    if (*pp == b) {
      *pp = b->pNext;
      return;
    }
  }
}

// The current pose of a kind 0 or 1 target.
static void CurrentPose(const QVAE_Binding *b, S3DMOTIONDATA *out) {
  // The pose is taken without the one-shot delta of the current step, so blending starts from the
  // target's kept transform.
  if (b->lKind == ANIMGEN_KIND_OBJECT) {
    const auto *o = static_cast<const QVAE_ObjectRec *>(b->pTarget);
    Matrix_9_Add(&o->base, &o->persistent, out);
  } else {
    const auto *c = static_cast<const QVAE_CameraNode *>(b->pTarget);
    Matrix_9_Add(&c->base, &c->animated, out);
  }
}

// Sets one blend pose from its mode (1 keys, 2 given).
static MRESULT SetPose(const QVAE_Binding *b, MUInt32 mode, const MFloat *key,
                       const S3DMOTIONDATA *given, const S3DMOTIONDATA *current,
                       S3DMOTIONDATA *pose) {
  if (mode == 1) {
    // In the keys mode a relative binding stores how far the key lies from the current pose, since
    // BlendValue will ignore the keys. Otherwise the pose is reset and the keys drive the motion.
    if (b->lRelative)
      SafeMinus(KeyAsMotion(key), current, pose);
    else
      Matrix_9_Reset(pose);
    return MERR_NONE;
  }
  if (mode == 2) {
    if (!given) return MERR_INVALID_PARAM;
    // The caller's pose is turned into a delta from the current one. For an absolute binding the
    // key is taken out as well, because BlendValue adds it back: given 100, current 40 and key 10
    // store 50, and 10 + 50 is the needed 60.
    SafeMinus(given, current, pose);
    if (!b->lRelative) SafeMinus(pose, KeyAsMotion(key), pose);
    return MERR_NONE;
  }
  return MERR_INVALID_PARAM;
}

MRESULT ApplyPoses(QVAE_Binding *b, const AnimGenMatrixList *l, const QVAE_BlendPoses *p) {
  if (b->lKind != ANIMGEN_KIND_OBJECT && b->lKind != ANIMGEN_KIND_CAMERA) return MERR_INVALID_PARAM;
  // KeyAsMotion reads nine floats from the first and last key, so narrower lists are refused here.
  if (l->lKeyCount < 1 || !l->pfKeyValues || l->lFloatsPerKey < 9) return MERR_INVALID_PARAM;
  S3DMOTIONDATA current;
  CurrentPose(b, &current);
  b->lRelative = p->lRelative;
  // The start pose is measured against the first key and the end pose against the last.
  const MFloat *first = l->pfKeyValues;
  const MFloat *last = l->pfKeyValues + static_cast<size_t>(l->lKeyCount - 1) *
                                            static_cast<size_t>(l->lFloatsPerKey);
  // The two modes share one word: 0x00020001 means start mode 1 (keys) and end mode 2 (given).
  // Mode 0 leaves that pose and its flag as they were.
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

static MVoid *TargetForKind(const UnbindTarget &t, MInt32 kind) {
  // Without an object a camera node is being unbound, so lists of other kinds have no target. Bend
  // kinds get null in either case.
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

static void RaiseDirty(const QVAE_AnimRec *a, const UnbindTarget &t, MInt32 kind) {
  switch (kind) {
    case ANIMGEN_KIND_OBJECT:
      // An object list marks the colour dirty along with the transform.
      if (t.obj) t.obj->lTransformDirty = t.obj->lColorDirty = 1;
      break;
    case ANIMGEN_KIND_OPACITY:
    case ANIMGEN_KIND_COLOR:
      if (t.obj) t.obj->lColorDirty = 1;
      break;
    case ANIMGEN_KIND_CAMERA:
      // For animations of class ANIMGEN_CLASS_HIT a camera list marks the object's transform
      // instead of the camera node.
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
static void SettleOutput(const QVAE_AnimRec *a, const QVAE_Binding *b) {
  if (b->lKind == ANIMGEN_KIND_OBJECT) {
    auto *o = static_cast<QVAE_ObjectRec *>(b->pTarget);
    // While the animation is playing, paused or stopped, its last output is folded into the kept
    // transform, so the target stays where it was. The world pose is rebuilt after that because it
    // depends on the kept one. When idle, the output is taken back out of the world pose.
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
  // A preset may have no track or heads yet, so unbinding from it counts as success; a track
  // animation reports a bad state.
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
    // At most one binding is removed per list. The loop must end there, since b has been freed and
    // its pNext can no longer be read.
    for (QVAE_Binding *b = a->ppBindings[i]; b; b = b->pNext) {
      if (b->pTarget != target || b->lKind != kind) continue;
      UnlinkBinding(&a->ppBindings[i], b);
      SettleOutput(a, b);
      MMemFree(nullptr, b);
      removed = true;
      break;
    }
  }
  // Finding nothing to remove is an error for a track animation but not for a preset.
  if (!removed) return IsPreset(a) ? MERR_NONE : MERR_BAD_STATE;
  return MERR_NONE;
}

// Removes every binding whose target is the given record.
void DropTarget(QVAE_AnimRec *a, const MVoid *target) {
  if (!a->ppBindings) return;
  for (MInt32 i = 0; i < a->lListCount; ++i) {
    // The target is compared by address and not read, and its last output is not settled, unlike
    // in UnbindSomething. After a removal pp stays put, as it already points at the next binding.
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
  // The track and the heads may hold different numbers of lists, so the smaller count bounds both
  // arrays.
  const MInt32 lists = a->lListCount < track->lListCount ? a->lListCount : track->lListCount;
  MFloat value[9];
  for (MInt32 i = 0; i < lists; ++i) {
    const AnimGenMatrixList *l = &track->pLists[i];
    QVAE_Binding *b = a->ppBindings[i];
    if (!b || !ListPlayable(l)) continue;
    for (; b; b = b->pNext) {
      // The sum is formed in 64 bits so that a large offset cannot overflow; it is then brought
      // into 0 to d.
      MInt64 t64 = static_cast<MInt64>(b->lTimeOffset) + a->lEased;
      if (t64 < 0) t64 = 0;
      // Loop mode 1 holds the end, other modes wrap. With d = 1000, offset 300 and eased position
      // 900, the time 1200 becomes 1000 or 200. A time of exactly d does not wrap, so the last key
      // is still reached.
      if (a->byLoopMode == 1) {
        if (t64 > d) t64 = d;
      } else if (t64 > d) {
        t64 = d > 0 ? t64 % d : 0;
      }
      const MInt32 t = static_cast<MInt32>(t64);
      EvaluateList(track, l, t, d, value);
      if ((l->lKind == ANIMGEN_KIND_OBJECT || l->lKind == ANIMGEN_KIND_CAMERA)) {
        // Blending comes before the copy, because Capture, Reset and SettleOutput need the output
        // as it was really applied.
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
      // Bindings with blend poses are left out of the capture.
      if (b->dwBlendFlags) continue;
      if (b->lKind == ANIMGEN_KIND_OBJECT) {
        auto *o = static_cast<QVAE_ObjectRec *>(b->pTarget);
        // The output goes into both the kept and the world transform, so the world pose agrees
        // without waiting for a rebuild.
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

// Puts the player fields back and takes the last outputs out of the targets. A dwLastTick of 0
// makes the next playing step count no elapsed time, and an lSeek of -1 means no seek is waiting.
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
          // The colour is rebuilt from base and offset without the animated part, clamped to 0 to
          // 1: 0.8 + 0.4 gives 1.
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
      // Cleared so that a later reset or unbinding does not take the same output out again.
      Matrix_9_Reset(&b->output);
    }
  }
}

static MInt32 EventTime(const QVAE_AnimRec *a, const QVAE_AnimEvent &ev, MInt32 previous) {
  if (ev.lKind == 1) return ev.lValue;
  if (ev.lKind == 2) {
    // Frames become milliseconds by the share of the duration: frame 15 of 30 in 1000 ms is 500. A
    // frame count of zero yields 0 rather than a division by zero.
    if (a->lFrameCount == 0) return 0;
    const MDWord t = static_cast<MDWord>(ev.lValue) * static_cast<MDWord>(a->lDuration) /
                     static_cast<MDWord>(a->lFrameCount);
    return static_cast<MInt32>(t);
  }
  // An event of another kind takes the time of the event handled just before it, which is the
  // following one in the array.
  return previous;
}

// Reports what the step found for one animation; the record may be destroyed by a callback.
void Report(QVAE_Engine *e, QVAE_AnimRec *a) {
  const MDWord code = a->dwReportCode;
  const MInt32 eased = a->lReportEased;
  const MInt32 prev = a->lReportPrev;
  const bool events = a->byReportEvents != 0;
  // The stored report is copied to locals and cleared before the first callback runs, so it is not
  // sent twice.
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
    // The new position counts and the previous one does not, in either direction. Moving from 100
    // to 200 fires events at 101 to 200, and moving back from 200 to 100 fires those at 100 to
    // 199.
    if (t == eased || (t > lo && t < hi))
      Notify(e, a, static_cast<MDWord>(evs[i].lEventID), evs[i].lValue, evs[i].lKind);
  }
}

bool AnimInList(const QVAE_Engine *e, const QVAE_AnimRec *a) {
  // Compares addresses without reading the record, so it can be asked about a pointer whose record
  // may be gone.
  for (const QVAE_AnimRec *p = e->hAnimations; p; p = p->pNext)
    if (p == a) return true;
  return false;
}

void StepOne(QVAE_Engine *e, QVAE_AnimRec *a, MDWord now) {
  // The state at entry is kept because this step may stop the animation, and its last stretch must
  // still report events.
  const MUInt8 before = a->byState;
  bool seeked = false;
  if (before == QVAE_ANIM_PLAYING) {
    a->lPrevEased = a->lEased;
    const MInt32 s = a->lRangeStart, en = a->lRangeEnd;
    if (a->lSeek < 0) {
      // The first step after a start has no earlier tick and so advances by nothing. The unsigned
      // difference stays right when the tick counter wraps.
      const MDWord elapsed = a->dwLastTick ? now - a->dwLastTick : 0;
      a->dwLastTick = now;
      MInt64 delta = QvFloatToInt32(static_cast<MFloat>(elapsed) * a->fSpeed + 0.5f);
      if (a->byReverse) delta = -delta;
      MInt64 pos = static_cast<MInt64>(a->lPosition) + delta;
      bool reached = false;
      // The range may be given in either order: forward play stops at the larger bound, reverse
      // play at the smaller. In a range of 200 to 800, position 790 plus 33 is cut to 800 and ends
      // the animation.
      if (s < en) {
        if (!a->byReverse && pos >= en) pos = en, reached = true;
        if (a->byReverse && pos <= s) pos = s, reached = true;
      } else {
        if (!a->byReverse && pos >= s) pos = s, reached = true;
        if (a->byReverse && pos <= en) pos = en, reached = true;
      }
      a->lPosition = static_cast<MInt32>(pos);
      // A pending end stops the animation even when the bound has not been reached.
      if (reached || a->byPending == QVAE_PENDING_END) {
        a->byPending = QVAE_PENDING_END;
        a->byState = QVAE_ANIM_STOPPED;
        // The range goes back to the whole duration, so a partial range lasts for one run.
        a->lRangeStart = 0;
        a->lRangeEnd = a->lDuration;
      } else {
        e->dwDirty |= QVAE_DIRTY_ANIM_STEP;
      }
    } else {
      // A seek while playing replaces the advance of this step and is clamped into the range,
      // whichever way round its bounds are.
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
    // Outside playback a seek is not limited to the range. Both eased positions are set equal, so
    // the jump leaves no stretch behind it.
    a->lEased = a->lPrevEased = QVAE_AnimEase(a, a->lPosition);
    seeked = true;
  }

  // Results are only stored here and sent later by Report, because a callback may destroy records.
  // Without registered callbacks nothing is stored.
  if (e->lNotifyCount > 0) {
    MDWord code = 0;
    // A seek takes precedence over any pending code. When playing, the pending value picks the
    // code; when paused or stopped, the state alone does.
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
  // Seek and pending are used up by one step, and must be cleared after the code above has read
  // them.
  a->lSeek = -1;
  a->byPending = QVAE_PENDING_NONE;
  // Paused and stopped animations are applied too: their values are one-shot, so the pose would be
  // lost if it were not added again each step.
  if (a->byState != QVAE_ANIM_IDLE) {
    ++e->lActiveAnimations;
    ApplyAnimation(a);
  }
}

}  // namespace qvae_anim
