// Preset animations: CreatePreSetAnimation, the accessors every generator receives, how each
// class's parameter words become generator properties, and the generation and binding of the
// keyframes when a preset starts.
#include <string.h>

#include "animgen/animgen_base.h"
#include "engine/qvae_anim.h"
#include "engine/qvae_anim_internal.h"
#include "platform/qv_saturate.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

namespace {

// Creates a generator for a preset class, hands it the caller's parameter words as properties and
// wraps it in an animation record; the keyframes come later, from QVAE_PresetGenerate. Creation
// keeps a fixed order: generator, Init with the accessor table, engine, aspect and frame count,
// then the class's own properties. The record is linked into the engine only when all of that has
// succeeded. Through the accessors the generator reads the engine's objects, and
// QVAE_PresetSetAnimationProp clears lGenerated after passing it new values, which marks the
// keyframes as out of date.
QVAE_GeneratorFactory s_factory = nullptr;

MRESULT CreateGenerator(MHandle hQvcm, MDWord cls, MVoid **ppGen) {
  return s_factory ? s_factory(hQvcm, cls, ppGen) : ANIMGEN_CreateComponent(hQvcm, cls, ppGen);
}

AnimGenerator *Table(MVoid *gen) {
  // A generator is an opaque block whose first field points to its function table. It must not be
  // null here; the creation tests that before its first use.
  return *static_cast<AnimGenerator **>(gen);
}

// ---- accessors ------------------------------------------------------------------------------

QVAE_ObjectRec *Obj(MHandle h) {
  return static_cast<QVAE_ObjectRec *>(h);
}

MRESULT s_QVAE_Pre_GetNode(MHandle hEngine, MHandle hObject, MVoid **pp) {
  if (!hEngine || !hObject || !pp) return MERR_INVALID_PARAM;
  *pp = Obj(hObject)->pModelObject;
  return MERR_NONE;
}

MRESULT s_QVAE_Pre_GetMatrix(MHandle hEngine, MHandle hObject, MInt32 type, MVoid **pp) {
  if (!hEngine || !hObject || !pp) return MERR_INVALID_PARAM;
  QVAE_ObjectRec *o = Obj(hObject);
  // The pointers lead into the live record and are not copies, so they hold only while the object,
  // camera or light exists. Type 3 is the fourth colour component alone and type 5 the whole
  // colour; type 4 is not supported.
  switch (type) {
    case 0:
      *pp = &o->world;
      return MERR_NONE;
    case 1:
      // A missing camera or light is an error and leaves *pp unwritten, whereas the node, mesh and
      // material accessors pass a null field on as success.
      if (!o->pCamera) return MERR_INVALID_PARAM;
      *pp = &o->pCamera->world;
      return MERR_NONE;
    case 2:
      if (!o->pLight) return MERR_INVALID_PARAM;
      *pp = &o->pLight->world;
      return MERR_NONE;
    case 3:
      *pp = &o->colorCurrent[3];
      return MERR_NONE;
    case 5:
      *pp = o->colorCurrent;
      return MERR_NONE;
    default:
      return MERR_UNSUPPORTED;
  }
}

MRESULT s_QVAE_Pre_GetMesh(MHandle hEngine, MHandle hObject, MVoid **pp) {
  if (!hEngine || !hObject || !pp) return MERR_INVALID_PARAM;
  *pp = Obj(hObject)->pMesh;
  return MERR_NONE;
}

MRESULT s_QVAE_Pre_GetMaterial(MHandle hEngine, MHandle hObject, MVoid **pp) {
  if (!hEngine || !hObject || !pp) return MERR_INVALID_PARAM;
  *pp = Obj(hObject)->pMaterial;
  return MERR_NONE;
}

// The material's handle serves as its own ID and is passed back unchanged.
MRESULT s_QVAE_Pre_GetMaterialID(MHandle hEngine, MHandle hMaterial, MHandle *pp) {
  if (!hEngine || !hMaterial || !pp) return MERR_INVALID_PARAM;
  *pp = hMaterial;
  return MERR_NONE;
}

// Nothing is looked up: any non-null engine and handle give 1, just as the light accessor below
// gives 0.
MRESULT s_QVAE_Pre_GetTexture(MHandle hEngine, MHandle hAny, MDWord *p) {
  if (!hEngine || !hAny || !p) return MERR_INVALID_PARAM;
  *p = 1;
  return MERR_NONE;
}

MRESULT s_QVAE_Pre_GetCamera(MHandle hEngine, MHandle hObject, MVoid **pp) {
  if (!hEngine || !hObject || !pp) return MERR_INVALID_PARAM;
  const QVAE_ObjectRec *o = Obj(hObject);
  if (!o->pCamera) return MERR_INVALID_PARAM;
  *pp = o->pCamera->pRecord;
  return MERR_NONE;
}

MRESULT s_QVAE_Pre_GetLight(MHandle hEngine, MHandle hAny, MDWord *p) {
  if (!hEngine || !hAny || !p) return MERR_INVALID_PARAM;
  *p = 0;
  return MERR_NONE;
}

void ScreenRect(const QVAE_Engine *e, MRECT *r) {
  // A ratio of 0 (never set) counts as 1 rather than dividing by zero.
  const MFloat xr = e->fXRatio != 0.0f ? e->fXRatio : 1.0f;
  const MFloat yr = e->fYRatio != 0.0f ? e->fYRatio : 1.0f;
  // A right edge of 1080 with an fXRatio of 1.5 gives 720; the vertical edges are divided by their
  // own ratio.
  r->left = QvFloatToInt32(static_cast<MFloat>(e->viewport[0]) / xr);
  r->top = QvFloatToInt32(static_cast<MFloat>(e->viewport[1]) / yr);
  r->right = QvFloatToInt32(static_cast<MFloat>(e->viewport[2]) / xr);
  r->bottom = QvFloatToInt32(static_cast<MFloat>(e->viewport[3]) / yr);
}

MRESULT s_QVAE_Pre_GetRenderScreenSize(MHandle hEngine, MRECT *pRect) {
  if (!hEngine || !pRect) return MERR_INVALID_PARAM;
  ScreenRect(QVAE_FromHandle(hEngine), pRect);
  return MERR_NONE;
}

// The object is only tested for null; the answer is the same as for the render screen.
MRESULT s_QVAE_Pre_GetDefaultScreenSize(MHandle hEngine, MHandle hObject, MRECT *pRect) {
  if (!hEngine || !hObject || !pRect) return MERR_INVALID_PARAM;
  ScreenRect(QVAE_FromHandle(hEngine), pRect);
  return MERR_NONE;
}

// ---- parameter words --------------------------------------------------------------------------

MFloat Signed(MInt32 w) {
  return static_cast<MFloat>(w);
}
// The word's bits are read as unsigned before the conversion: -1 becomes about 4294967296 here but
// -1.0 in Signed, so the two are not interchangeable.
MFloat Unsigned(MInt32 w) {
  return static_cast<MFloat>(static_cast<MDWord>(w));
}
MInt32 LowByte(MInt32 w) {
  return static_cast<MInt32>(static_cast<MDWord>(w) & 0xFFu);
}

// A property value assembled from words and floats, in order.
struct Packed {
  MByte bytes[20];
  MDWord size = 0;
  Packed &I(MInt32 v) {
    memcpy(bytes + size, &v, 4);
    size += 4;
    return *this;
  }
  Packed &F(MFloat v) {
    memcpy(bytes + size, &v, 4);
    size += 4;
    return *this;
  }
};

struct PropSetter {
  MVoid *gen;
  MRESULT result = MERR_NONE;
  void Set(MDWord id, const MVoid *value, MDWord size) {
    // After the first failure later calls do nothing and result keeps that error, so a whole run
    // of properties can be sent and tested once at the end.
    if (result != MERR_NONE) return;
    AnimGenerator *t = Table(gen);
    result = t->SetProp ? t->SetProp(gen, id, const_cast<MVoid *>(value), size) : MERR_UNSUPPORTED;
  }
  void Set(MDWord id, Packed p) { Set(id, p.bytes, p.size); }
  void Word(MDWord id, const MInt32 *w) { Set(id, w, 4); }
};

// {low byte, unsigned / 10000, unsigned / 10000}: the rotation-like groups.
Packed Triple(MInt32 a, MInt32 b, MInt32 c) {
  // Words 0x102, 5000 and 10000 become 2, 0.5 and 1.0: only the low byte of the first word counts.
  Packed p;
  return p.I(LowByte(a)).F(Unsigned(b) / 10000.0f).F(Unsigned(c) / 10000.0f);
}

void ZoomCentreFactors(PropSetter &s, const MInt32 *w) {
  const MInt32 f = w[0];
  // Each property carries two values, so both flags of a pair must be set; one alone sends
  // nothing.
  if ((f & 0x2) && (f & 0x4))
    s.Set(30, Packed().F(Signed(w[2]) / 10000.0f).F(Signed(w[3]) / 10000.0f));
  if ((f & 0x8) && (f & 0x10)) {
    // Word 1 is the divisor, with 0 standing for 1000. Words 1500 and 2000 give 1.5 and 2.0 by
    // default, but 15 and 20 when word 1 is 100.
    const MFloat d = w[1] != 0 ? Signed(w[1]) : 1000.0f;
    s.Set(31, Packed().F(Signed(w[4]) / d).F(Signed(w[5]) / d));
  }
}

void TransformGroups(PropSetter &s, const MInt32 *w) {
  const MInt32 f = w[0];
  // The groups follow one another without gaps, and an absent one takes up no words, so p moves
  // only past groups whose flag is set. With flags 0x5 the first group is words 1 to 6 and the 0x4
  // group words 7 to 12; with all four flags the last value is word 18.
  MInt32 p = 1;
  if (f & 0x1) {
    const MInt32 *g = w + p;
    s.Set(34, Triple(g[0], g[1], g[2]));
    // Two small numbers share this word: 0x0302 is sent as 2 and then 3.
    const MDWord b = static_cast<MDWord>(g[3]);
    s.Set(37, Packed()
                  .I(static_cast<MInt32>(b & 0xFFu))
                  .I(static_cast<MInt32>((b >> 8) & 0xFFu))
                  .F(Signed(g[4]) / 10000.0f)
                  .F(Signed(g[5]) / 10000.0f));
    p += 6;
  }
  if (f & 0x2) {
    const MInt32 *g = w + p;
    s.Set(35, Triple(g[0], g[1], g[2]));
    s.Set(31, Packed().F(Unsigned(g[3]) / 1000.0f).F(Unsigned(g[4]) / 1000.0f));
    p += 5;
  }
  if (f & 0x4) {
    const MInt32 *g = w + p;
    s.Set(36, Triple(g[0], g[1], g[2]));
    s.Set(10, Packed().F(Signed(g[3]) / 100.0f));
    s.Word(8, &g[4]);
    s.Set(45, Packed().F(Signed(g[5]) / 100.0f));
    p += 6;
  }
  if (f & 0x8) s.Word(7, &w[p]);
}

MRESULT MultiStep(PropSetter &s, const QVAE_PresetMultiStep *m) {
  if (m->lSteps <= 0 || !m->plWord1 || !m->plWord2) return MERR_INVALID_PARAM;
  MInt32 n = m->lSteps;
  // The count is passed by address and the generator may write a smaller one back, so a local copy
  // is used and read again afterwards.
  s.Word(38, &n);
  // The generator may lower the count, never raise it past the arrays.
  if (n > m->lSteps) n = m->lSteps;
  for (MInt32 i = 0; i < n; ++i) {
    Packed p;
    p.I(m->plWord1[i]).I(m->plWord2[i]);
    // A missing array means no change: scale 1.0 and angle 0. Otherwise a scale word of 1500 gives
    // 1.5 and an angle word of 4500 gives 45.0. Property 39 is sent once per step, in order and
    // without an index.
    p.F(m->plScaleX ? Unsigned(m->plScaleX[i]) / 1000.0f : 1.0f);
    p.F(m->plScaleY ? Unsigned(m->plScaleY[i]) / 1000.0f : 1.0f);
    p.F(m->plAngle ? Signed(m->plAngle[i]) / 100.0f : 0.0f);
    s.Set(39, p);
  }
  if (m->plScaleX && m->plScaleY) s.Set(35, Triple(m->lWord3, m->lWord4, m->lWord5));
  if (m->plAngle) {
    s.Set(36, Triple(m->lWord8, m->lWord9, m->lWord10));
    s.Word(8, &m->lWord11);
  }
  s.Word(7, &m->lWord13);
  return s.result;
}

// Word 1, the reference object, is a 32-bit word. On a 32-bit build it holds the object's handle
// and goes to the generator as property 4 (a pointer to the handle) when it names one of the
// engine's objects; a 64-bit handle does not fit, so there the word is skipped and property
// 0x1039 names the object instead.
void RefObjectWord(PropSetter &s, const QVAE_Engine *e, const MInt32 *w, MHandle *ref) {
  if (!(w[0] & 0x1) || w[1] == 0) return;
#if UINTPTR_MAX == 0xFFFFFFFFu
  MHandle h = reinterpret_cast<MHandle>(static_cast<uintptr_t>(static_cast<MDWord>(w[1])));
  // The word comes from the caller, so the handle is looked up among the engine's objects before
  // it is used. An unknown one is ignored without an error and *ref stays as it was.
  if (!QVAE_AnimObjectInEngine(e, static_cast<const QVAE_ObjectRec *>(h))) return;
  s.Set(4, &h, sizeof(h));
  *ref = h;
#else
  (void)s;
  (void)e;
  (void)ref;
#endif
}

// Step 7 of the creation: the class's own properties.
MRESULT ClassProperties(MVoid *gen, MDWord cls, const QVAE_PresetParam *param, const QVAE_Engine *e,
                        MHandle *ref) {
  PropSetter s{gen};
  const MInt32 *w = param->alWords;
  const MInt32 f = w[0];
  switch (cls) {
    case ANIMGEN_CLASS_MOVE_OUT:
    case ANIMGEN_CLASS_MOVE_IN:
      RefObjectWord(s, e, w, ref);
      break;
    case ANIMGEN_CLASS_ZOOM_OUT:
    case ANIMGEN_CLASS_ZOOM_IN:
      RefObjectWord(s, e, w, ref);
      // Any non-zero word is sent as 1. As in the other cases, a flag that is not set means the
      // property is not sent at all.
      if (f & 0x2) s.Set(7, Packed().I(w[2] != 0 ? 1 : 0));
      if (f & 0x4) s.Word(14, &w[3]);
      break;
    case ANIMGEN_CLASS_ROTATE:
      RefObjectWord(s, e, w, ref);
      if (f & 0x2) s.Word(8, &w[2]);
      if (f & 0x4) s.Word(9, &w[3]);
      if (f & 0x8) s.Set(10, Packed().F(Signed(w[4]) / 100.0f));
      // The flags do not follow the word order here: 0x20 guards word 5 and 0x10 guards words 6 to
      // 8.
      if (f & 0x20) s.Set(45, Packed().F(Signed(w[5]) / 100.0f));
      if (f & 0x10) s.Set(36, Triple(w[6], w[7], w[8]));
      break;
    case ANIMGEN_CLASS_SHAKE:
    case ANIMGEN_CLASS_FLY_OUT:
    case ANIMGEN_CLASS_FLY_IN:
      // This error makes the creation destroy the generator it has just made, so no animation of
      // these classes comes from here.
      return MERR_UNSUPPORTED;
    case ANIMGEN_CLASS_ZOOM:
      ZoomCentreFactors(s, w);
      if (f & 0x20) s.Set(7, Packed().I(w[6] != 0 ? 1 : 0));
      break;
    case ANIMGEN_CLASS_ROTATE2:
      if (f & 0x2) s.Set(32, Packed().F(Signed(w[2]) / 10000.0f).F(Signed(w[3]) / 10000.0f));
      if (f & 0x8) s.Set(10, Packed().F(Signed(w[4]) / 100.0f));
      break;
    case ANIMGEN_CLASS_ZOOMEX:
    case ANIMGEN_CLASS_ZOOMQVPV:
      ZoomCentreFactors(s, w);
      break;
    case ANIMGEN_CLASS_DEFORMER_BEND:
      // The parameter block is passed on as 48 raw bytes, without converting single words.
      s.Set(33, param, 48);
      break;
    case ANIMGEN_CLASS_TRANSFORM:
      TransformGroups(s, w);
      break;
    case ANIMGEN_CLASS_TRANSFORM_EX:
      // For this class the pointer leads to a QVAE_PresetMultiStep, so the caller must have passed
      // that layout and not flag words.
      return MultiStep(s, reinterpret_cast<const QVAE_PresetMultiStep *>(param));
    default:
      break;  // hit, particles: none
  }
  return s.result;
}

MRESULT s_QVAE_CreatePreSetAnimation(MHandle hEngine, MDWord classID, QVAE_Animation *phAnim,
                                     MDWord framesAndRate,
                                     const struct _tag_QVAE_PresetParam *pParam) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !pParam || !phAnim) return MERR_INVALID_PARAM;
  if (classID < QVAE_ANIM_CLASS_PRESET_FIRST || classID > QVAE_ANIM_CLASS_PRESET_LAST)
    return MERR_INVALID_PARAM;
  // 0x00300018 means 48 frames at a rate of 24.
  const MDWord frames = framesAndRate >> 16;
  const MDWord rate = framesAndRate & 0xFFFFu;
  if (frames == 0) return MERR_INVALID_PARAM;
  auto *a = static_cast<QVAE_AnimRec *>(MMemAlloc(nullptr, sizeof(QVAE_AnimRec)));
  if (!a) return MERR_NO_MEMORY;
  MMemSet(a, 0, sizeof(*a));

  const MFloat width = static_cast<MFloat>(e->viewport[2] - e->viewport[0]);
  // Top minus bottom, which is negative for a y-down viewport: {0, 0, 1280, 720} gives -720 and a
  // ratio of about -1.78, whose sign is removed below.
  const MFloat height = static_cast<MFloat>(e->viewport[1] - e->viewport[3]);
  MFloat aspect = height != 0.0f ? width / height : 1.0f;  // no viewport yet: square
  if (aspect < 0.0f) aspect = -aspect;

  MVoid *gen = nullptr;
  MRESULT r = CreateGenerator(e->hQvcm, classID, &gen);
  // Success without an object counts as a failure, because the steps below read the generator's
  // table.
  if (r == MERR_NONE && !gen) r = MERR_INVALID_PARAM;
  if (r != MERR_NONE) {
    MMemFree(nullptr, a);
    return r;
  }
  PropSetter s{gen};
  // The particle class gets the aspect and the viewport size before Init; the aspect is sent once
  // more below, together with the properties common to the classes.
  if (classID == ANIMGEN_CLASS_PARTICLE) {
    const MInt32 vw = e->viewport[2] - e->viewport[0];
    const MInt32 vh = e->viewport[1] - e->viewport[3];
    s.Set(2, &aspect, 4);
    s.Word(22, &vw);
    s.Word(23, &vh);
  }
  if (s.result == MERR_NONE) {
    AnimGenInitInfo info;
    QVAE_PresetInitInfo(e, &info);
    AnimGenerator *t = Table(gen);
    // Init's result goes into the setter, so a failed Init also stops the property calls that
    // follow.
    s.result = t->Init ? t->Init(gen, &info) : MERR_UNSUPPORTED;
  }
  const MInt32 frameCount = static_cast<MInt32>(frames);
  s.Set(1, e, 4);  // the engine handle itself stands in the value's place
  s.Set(2, &aspect, 4);
  s.Word(3, &frameCount);
  r = s.result;
  MHandle ref = nullptr;
  if (r == MERR_NONE) r = ClassProperties(gen, classID, pParam, e, &ref);
  if (r != MERR_NONE) {
    AnimGenerator *t = Table(gen);
    // The record is not linked into the engine yet, so destroying the generator and freeing the
    // record undoes everything.
    if (t->Destroy) t->Destroy(gen);
    MMemFree(nullptr, a);
    return r;
  }
  memcpy(a->alPresetParam, pParam, sizeof(a->alPresetParam));
  a->pGenerator = gen;
  a->hRefObject = ref;
  a->lClass = static_cast<MInt32>(classID);
  a->fSpeed = 1.0f;
  a->lFrameCount = frameCount;
  a->lSeek = -1;
  // In milliseconds: 48 frames at rate 24 give 2000, and a rate of 0 counts as 24. There are at
  // most 65535 frames, so the product fits 32 bits.
  a->lDuration = static_cast<MInt32>(frames * 1000u / (rate ? rate : 24u));
  a->lRangeStart = 0;
  a->lRangeEnd = a->lDuration;
  QVAE_AnimLinkNew(e, a);
  *phAnim = a;
  return MERR_NONE;
}

}  // namespace

void QVAE_PresetInitInfo(QVAE_Engine *e, AnimGenInitInfo *info) {
  info->hEngine = e;
  info->fnGetNode = s_QVAE_Pre_GetNode;
  info->fnGetMatrix = s_QVAE_Pre_GetMatrix;
  info->fnGetMesh = s_QVAE_Pre_GetMesh;
  info->fnGetMaterial = s_QVAE_Pre_GetMaterial;
  info->fnGetTexture = s_QVAE_Pre_GetTexture;
  info->fnGetCamera = s_QVAE_Pre_GetCamera;
  info->fnGetLight = s_QVAE_Pre_GetLight;
  info->fnGetRenderScreenSize = s_QVAE_Pre_GetRenderScreenSize;
  info->fnGetDefaultScreenSize = s_QVAE_Pre_GetDefaultScreenSize;
  info->fnGetMaterialID = s_QVAE_Pre_GetMaterialID;
}

void QVAE_SetGeneratorFactory(QVAE_GeneratorFactory fn) {
  // Null brings back ANIMGEN_CreateComponent. Generators that already exist are not affected.
  s_factory = fn;
}

MRESULT QVAE_PresetGenerate(QVAE_Engine *e, QVAE_AnimRec *a) {
  const MDWord cls = static_cast<MDWord>(a->lClass);
  // Particle presets succeed at once, without a track or bindings.
  if (cls == ANIMGEN_CLASS_PARTICLE) return MERR_NONE;
  MVoid *gen = a->pGenerator;
  AnimGenerator *t = Table(gen);
  // ClassProperties does not send word 2 of the move classes; it goes to the generator here,
  // before the track is requested.
  if ((cls == ANIMGEN_CLASS_MOVE_OUT || cls == ANIMGEN_CLASS_MOVE_IN) &&
      (a->alPresetParam[0] & 0x2)) {
    const MRESULT r = t->SetProp ? t->SetProp(gen, 5, &a->alPresetParam[2], 4) : MERR_UNSUPPORTED;
    if (r != MERR_NONE) return r;
  }
  // The hit preset works with at most one bound object.
  if (cls == ANIMGEN_CLASS_HIT && a->lBoundCount > 1) return MERR_INVALID_PARAM;
  AnimGen3DAnimation *track = nullptr;
  MRESULT r = t->Get3DAnimation ? t->Get3DAnimation(gen, &track) : MERR_UNSUPPORTED;
  if (r != MERR_NONE) return r;
  // The track is checked before the old bindings are freed, so the error returns up to this point
  // leave the record's previous track and bindings in place.
  if (!track || track->lListCount < 0 || (track->lListCount > 0 && !track->pLists))
    return MERR_INVALID_PARAM;
  QVAE_AnimFreeBindings(a);
  a->pTrack = track;
  a->lGenerated = 1;
  r = qvae_anim::AllocHeads(a, track->lListCount);
  for (MInt32 i = track->lListCount - 1; r == MERR_NONE && i >= 0; --i) {
    const AnimGenMatrixList *l = &track->pLists[i];
    const MHandle *targets = AnimGenListTargets(l);
    // A list without a target array is passed over; that is not an error.
    for (MInt32 k = 0; r == MERR_NONE && targets && k < l->lTargetCount; ++k) {
      auto *o = static_cast<QVAE_ObjectRec *>(targets[k]);
      // The targets come from the generator, so each is looked up in the engine before its camera
      // or light is read.
      if (!o || !QVAE_AnimObjectInEngine(e, o)) {
        r = MERR_INVALID_PARAM;
        break;
      }
      MVoid *target = nullptr;
      switch (l->lKind) {
        case ANIMGEN_KIND_OBJECT:
        case ANIMGEN_KIND_OPACITY:
        case ANIMGEN_KIND_COLOR:
          target = o;
          break;
        case ANIMGEN_KIND_CAMERA:
          // Camera and light keyframes bind to the record attached to the object and not to the
          // object itself; that record may be absent, hence the null test below.
          target = o->pCamera;
          break;
        case ANIMGEN_KIND_LIGHT:
          target = o->pLight;
          break;
        default:
          r = MERR_UNSUPPORTED;
          break;
      }
      // The break in the default case leaves only the switch; this one leaves the target loop, and
      // the test of r in the outer loop then ends that too.
      if (r != MERR_NONE) break;
      if (!target) {
        r = MERR_INVALID_PARAM;
        break;
      }
      r = QVAE_AnimBindTarget(a, i, target, 0, nullptr);
    }
  }
  if (r != MERR_NONE) {
    // Half-bound keyframes are not played: the next start tries again.
    QVAE_AnimFreeBindings(a);
    a->lGenerated = 0;
  }
  return r;
}

MRESULT QVAE_PresetSetAnimationProp(QVAE_Engine *e, QVAE_AnimRec *a, MDWord propID, MVoid *pValue,
                                    MInt32 size) {
  const MDWord cls = static_cast<MDWord>(a->lClass);
  if (propID == QVAE_ANIMPROP_REF_OBJECT) {
    if (size != static_cast<MInt32>(sizeof(MHandle))) return MERR_INVALID_PARAM;
    if (!a->pGenerator) return MERR_INVALID_PARAM;
    // Only classes numbered from move-out to rotate take a reference object; for the others the
    // request is accepted and ignored.
    if (cls < ANIMGEN_CLASS_MOVE_OUT || cls > ANIMGEN_CLASS_ROTATE) return MERR_NONE;
    MHandle ref = pValue;  // the value argument is the handle itself
    // Only one of the engine's objects (or none, for the whole screen) may be named: the
    // generator reads the reference through the engine's accessors.
    if (ref && !QVAE_AnimObjectInEngine(e, static_cast<const QVAE_ObjectRec *>(ref)))
      return MERR_INVALID_PARAM;
    AnimGenerator *t = Table(a->pGenerator);
    const MRESULT r =
        t->SetProp ? t->SetProp(a->pGenerator, 4, &ref, sizeof(ref)) : MERR_UNSUPPORTED;
    if (r == MERR_NONE) a->hRefObject = ref;
    // Cleared even when the generator refused the value, so the keyframes are generated afresh
    // from whatever it then holds.
    a->lGenerated = 0;
    return r;
  }
  // 0x1050: rotation parameters of the rotate preset.
  if (size != 24 || !pValue) return MERR_INVALID_PARAM;
  if (cls != ANIMGEN_CLASS_ROTATE || !a->pGenerator) return MERR_INVALID_PARAM;
  MInt32 w[6];
  memcpy(w, pValue, sizeof(w));
  PropSetter s{a->pGenerator};
  s.Word(8, &w[0]);
  s.Word(10, &w[1]);
  s.Word(45, &w[2]);
  s.Set(36, Triple(w[3], w[4], w[5]));
  // Some of the properties may have gone in before one failed, so the keyframes count as out of
  // date either way.
  a->lGenerated = 0;
  return s.result;
}

void VQVAE_Preset_InitInterface(QVAE_Interface *vt) {
  vt->CreatePreSetAnimation = s_QVAE_CreatePreSetAnimation;
}
