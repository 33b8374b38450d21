// Shake generator (0xFE0006): the first bound object wobbles. One list squashes it in depth
// over ten keys at frames 0, 10, ..., 90; a second list (vertex positions) stretches its mesh
// sideways through a free-form deformation lattice, pulling the middles of the box's left and
// right faces outwards and letting them go again. The widest stretch (key 5) is also written
// into the mesh.
//
// The deformation always starts from the positions the mesh had before the first generation for
// that object, saved then, so that regenerating does not stretch the mesh further each time.
#include "animgen/animgen_keyframe.h"
#include "qvui/qvmem.h"

namespace {

constexpr MDWord kPropLatticeSize = 12;
constexpr MDWord kPropOrders = 13;
constexpr MInt32 kKeys = 10;
constexpr MInt32 kFrameStep = 10;
constexpr MInt32 kWidestKey = 5;
constexpr double kSquash = -0.4;
constexpr MDWord kMaxBytes = 0x7FFFFFFFu;

// How far key i is from the rest: 0, 1, 2, 3, 4, 4, 3, 2, 1, 0.
MInt32 Excursion(MInt32 i) {
  return i < 5 ? i : 9 - i;
}

// Frees a heap block when the generation run ends.
struct HeapBlock {
  MVoid *p = nullptr;
  ~HeapBlock() { MMemFree(nullptr, p); }
};

void FreeRest(AnimGenRecord *rec) {
  AnimGenClassArea &a = rec->cls;
  MMemFree(nullptr, a.pfRestPositions);
  a.pfRestPositions = nullptr;
  a.hRestObject = nullptr;
  a.pRestMesh = nullptr;
  a.lRestCount = 0;
}

// Where the mesh's positions are: the first vertex and the distance between vertices (the stride
// rounded down to whole floats). False when `comps` floats per vertex cannot be read and written
// without leaving the vertex.
bool PositionLayout(const MAnimMesh *mesh, MInt32 comps, MByte **base, size_t *stride) {
  if (mesh->positions.lStride <= 0) return false;
  const MUInt64 stride4 = static_cast<MUInt64>(mesh->positions.lStride) & ~static_cast<MUInt64>(3);
  const MUInt64 offset = mesh->pInterleaved ? static_cast<MUInt64>(mesh->positions.uOffset) : 0;
  const MUInt64 bytes = static_cast<MUInt64>(comps) * sizeof(MFloat);
  if (bytes > stride4 || offset > stride4 - bytes) return false;
  *base = mesh->pInterleaved ? static_cast<MByte *>(mesh->pInterleaved) + offset
                             : static_cast<MByte *>(mesh->positions.pData);
  *stride = static_cast<size_t>(stride4);
  return *base != nullptr;
}

// The rest positions of the object (three floats a vertex, missing components 0), saved from
// the mesh unless they are saved for this object and mesh already.
MRESULT RestPositions(AnimGenRecord *rec, MHandle object, const MAnimMesh *mesh, MInt32 count,
                      MInt32 read, const MByte *base, size_t stride) {
  AnimGenClassArea &a = rec->cls;
  if (a.pfRestPositions && a.hRestObject == object && a.pRestMesh == mesh && a.lRestCount == count)
    return MERR_NONE;
  FreeRest(rec);
  const MUInt64 bytes = static_cast<MUInt64>(count) * 3 * sizeof(MFloat);
  if (bytes > kMaxBytes) return MERR_NO_MEMORY;
  MFloat *rest = static_cast<MFloat *>(MMemAlloc(nullptr, static_cast<MDWord>(bytes)));
  if (!rest) return MERR_NO_MEMORY;
  for (MInt32 v = 0; v < count; ++v) {
    MFloat *p = rest + 3 * static_cast<size_t>(v);
    p[0] = p[1] = p[2] = 0.0f;
    std::memcpy(p, base + static_cast<size_t>(v) * stride, static_cast<size_t>(read) * 4);
  }
  a.pfRestPositions = rest;
  a.hRestObject = object;
  a.pRestMesh = mesh;
  a.lRestCount = count;
  return MERR_NONE;
}

MRESULT s_SK_Process(AnimGenRecord *rec) {
  if (QVAG_GetObjCount(rec) <= 0) return MERR_NONE;
  const MHandle target = rec->pObjList->hObject;
  MRESULT r = AnimGenAllocAnimation(rec, ANIMGEN_CLASS_SHAKE, 2);
  if (r != MERR_NONE) return r;
  MInt32 frames[kKeys];
  for (MInt32 i = 0; i < kKeys; ++i) frames[i] = i * kFrameStep;

  // The squash in depth.
  if ((r = KfObjectList(rec, 0, 1, ANIMGEN_KIND_OBJECT, target, kKeys, frames)) != MERR_NONE)
    return r;
  for (MInt32 i = 0; i < kKeys; ++i)
    KfKey(rec, 0, i)[2] = static_cast<MFloat>(1.0 + Excursion(i) * kSquash / 9.0);

  const AnimGenInitInfo &in = rec->info;
  if (!in.fnGetMesh) return MERR_INVALID_PARAM;
  MVoid *p = nullptr;
  if ((r = in.fnGetMesh(in.hEngine, target, &p)) != MERR_NONE) return r;
  const MAnimMesh *mesh = static_cast<const MAnimMesh *>(p);
  if (!mesh) return MERR_INVALID_PARAM;
  const MInt32 count = mesh->lVertexCount, comps = mesh->positions.lComponentCount;
  if (count < 0 || comps <= 0) return MERR_INVALID_PARAM;
  MByte *base = nullptr;
  size_t stride = 0;
  if (count > 0 && !PositionLayout(mesh, comps, &base, &stride)) return MERR_INVALID_PARAM;
  const MUInt64 floats = static_cast<MUInt64>(count) * static_cast<MUInt64>(comps);
  if (floats > kMaxBytes) return MERR_NO_MEMORY;

  // The vertex positions, comps floats a vertex; only the first three are positions.
  AnimGenMatrixList *l = &rec->anim.pLists[1];
  if ((r = AnimGenAllocList(l, 2, ANIMGEN_KIND_VERTICES, 1, kKeys, static_cast<MInt32>(floats))) !=
      MERR_NONE)
    return r;
  AnimGenListTargets(l)[0] = target;
  for (MInt32 i = 0; i < kKeys; ++i) l->plKeyFrames[i] = frames[i];
  if (count == 0) return MERR_NONE;

  const MInt32 used = comps < 3 ? comps : 3;
  if ((r = RestPositions(rec, target, mesh, count, used, base, stride)) != MERR_NONE) return r;
  const MUInt64 bytes = static_cast<MUInt64>(count) * 2 * sizeof(AnimGenFFDVertex);
  if (bytes > kMaxBytes) return MERR_NO_MEMORY;
  HeapBlock block;
  block.p = MMemAlloc(nullptr, static_cast<MDWord>(bytes));
  if (!block.p) return MERR_NO_MEMORY;
  AnimGenFFDVertex *rest = static_cast<AnimGenFFDVertex *>(block.p), *work = rest + count;
  for (MInt32 v = 0; v < count; ++v) {
    std::memcpy(rest[v].afPos, rec->cls.pfRestPositions + 3 * static_cast<size_t>(v),
                3 * sizeof(MFloat));
    rest[v].afSTU[0] = rest[v].afSTU[1] = rest[v].afSTU[2] = 0.0f;
  }
  AnimGenLattice lat;
  const MInt32 *size = rec->alLatticeSize, *order = rec->alSplineOrder;
  if ((r = QVAG_CreateLattice(rest, count, size[0], size[1], size[2], order[0], order[1], order[2],
                              &lat)) != MERR_NONE)
    return r;
  QVAG_ComputeSTUs(rest, count, &lat);
  const MInt32 mj = lat.lSizeT / 2, mk = lat.lSizeU / 2, last = lat.lSizeS - 1;
  const MFloat step = lat.afS[0] / 5.0f;  // the box's width over 5
  for (MInt32 i = 0; i < kKeys; ++i) {
    std::memcpy(work, rest, static_cast<size_t>(count) * sizeof(AnimGenFFDVertex));
    const MFloat d = static_cast<MFloat>(Excursion(i)) * step;
    const MFloat left[3] = {-d, 0.0f, 0.0f}, right[3] = {d, 0.0f, 0.0f};
    QVAG_FFD_Move(&lat, work, count, 0, mj, mk, left);
    QVAG_FFD_Move(&lat, work, count, last, mj, mk, right);
    MFloat *key = l->pfKeyValues + static_cast<size_t>(i) * static_cast<size_t>(floats);
    for (MInt32 v = 0; v < count; ++v) {
      std::memcpy(key + static_cast<size_t>(v) * static_cast<size_t>(comps), work[v].afPos,
                  static_cast<size_t>(used) * sizeof(MFloat));
      if (i == kWidestKey)
        std::memcpy(base + static_cast<size_t>(v) * stride, work[v].afPos,
                    static_cast<size_t>(used) * sizeof(MFloat));
    }
  }
  QVAG_DestroyLattice(&lat);
  return MERR_NONE;
}

MRESULT s_SK_SetClassProp(AnimGenRecord *rec, MDWord id, MVoid *value, MDWord size) {
  switch (id) {
    case kPropLatticeSize:
      return KfSetWords(rec, rec->alLatticeSize, value, size, 12, 0);
    case kPropOrders:
      return KfSetWords(rec, rec->alSplineOrder, value, size, 12, 0);
    default:
      return MERR_NONE;
  }
}

// Init starts the class area over and Destroy frees the object: both free the saved positions.
MRESULT s_SK_Init(MHandle hGen, const AnimGenInitInfo *pInfo) {
  AnimGenRecord *rec = AnimGenRecordOf(hGen);
  if (!rec || !pInfo) return MERR_INVALID_PARAM;
  FreeRest(rec);
  return s_QVAG_Init(hGen, pInfo);
}

MRESULT s_SK_Destroy(MHandle hGen) {
  AnimGenRecord *rec = AnimGenRecordOf(hGen);
  if (!rec) return MERR_INVALID_PARAM;
  FreeRest(rec);
  return s_QVAG_Destroy(hGen);
}

MVoid VSK_InitInterface(AnimGenerator *t) {
  VQVAG_InitInterface<ANIMGEN_CLASS_SHAKE, s_SK_Process, s_SK_SetClassProp>(t);
  t->Init = s_SK_Init;
  t->Destroy = s_SK_Destroy;
}

}  // namespace

MRESULT ANIMGEN_CreateSK(MHandle hQvcm, MVoid **ppGen) {
  return AnimGenCreateKeyframe(hQvcm, ppGen, VSK_InitInterface);
}
