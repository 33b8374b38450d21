// Fuzzes the keyframe generators with the settings a UI file can carry: the input picks a class,
// its properties (any bit pattern, so NaN and infinity too), a frame count, and up to three
// objects with small meshes, cameras and screen rectangles behind substitute engine accessors.
// Whatever comes in, generation must not touch memory it does not own, and the frames of every
// list must ascend. The key plan of the third zoom and the deformation lattice are also run on
// the raw floats.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "animgen/animgen_keyframe.h"
#include "qvui/qvcm.h"

namespace {

class Reader {
 public:
  Reader(const uint8_t *d, size_t n) : d_(d), n_(n) {}
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    return v;
  }
  uint8_t Byte() { return pos_ < n_ ? d_[pos_++] : 0; }
  float F32() {
    const uint32_t u = U32();
    float f;
    memcpy(&f, &u, 4);
    return f;
  }
  // A float that is mostly tame: small values in steps of 1/16, now and then any bit pattern.
  float Tame() {
    const uint8_t sel = Byte();
    if (sel < 16) return F32();
    return static_cast<float>(static_cast<int8_t>(Byte())) / 16.0f;
  }

 private:
  const uint8_t *d_;
  size_t n_;
  size_t pos_ = 0;
};

struct Obj {
  MAnimObject node;
  S3DMOTIONDATA world, camera;
  MAnimCamera cam;
  MAnimMesh mesh;
  std::vector<MFloat> positions;
  MRECT rect;
};

MRECT g_screen;
int g_engine;

Obj *O(MHandle e, MHandle o) {
  return e && o ? static_cast<Obj *>(o) : nullptr;
}
MRESULT GetNode(MHandle e, MHandle o, MVoid **out) {
  if (!O(e, o)) return 2;
  *out = &static_cast<Obj *>(o)->node;
  return 0;
}
MRESULT GetMatrix(MHandle e, MHandle o, MInt32 kind, MVoid **out) {
  Obj *f = O(e, o);
  if (!f) return 2;
  if (kind == 0)
    *out = &f->world;
  else if (kind == 1)
    *out = &f->camera;
  else
    return 3;
  return 0;
}
MRESULT GetMesh(MHandle e, MHandle o, MVoid **out) {
  Obj *f = O(e, o);
  if (!f) return 2;
  *out = &f->mesh;
  return 0;
}
MRESULT GetCamera(MHandle e, MHandle o, MVoid **out) {
  Obj *f = O(e, o);
  if (!f) return 2;
  *out = &f->cam;
  return 0;
}
MRESULT GetRender(MHandle e, MRECT *r) {
  if (!e) return 2;
  *r = g_screen;
  return 0;
}
MRESULT GetDefault(MHandle e, MHandle o, MRECT *r) {
  Obj *f = O(e, o);
  if (!f) return 2;
  *r = f->rect;
  return 0;
}
MRESULT GetMaterialID(MHandle e, MHandle o, MHandle *id) {
  if (!O(e, o)) return 2;
  *id = o;
  return 0;
}

const MDWord kClasses[] = {
    ANIMGEN_CLASS_MOVE_OUT, ANIMGEN_CLASS_MOVE_IN,   ANIMGEN_CLASS_ZOOM_OUT,
    ANIMGEN_CLASS_ZOOM_IN,  ANIMGEN_CLASS_FLY_OUT,   ANIMGEN_CLASS_FLY_IN,
    ANIMGEN_CLASS_HIT,      ANIMGEN_CLASS_PARTICLE,  ANIMGEN_CLASS_ZOOM,
    ANIMGEN_CLASS_ZOOMEX,   ANIMGEN_CLASS_ZOOMQVPV,  ANIMGEN_CLASS_ROTATE,
    ANIMGEN_CLASS_ROTATE2,  ANIMGEN_CLASS_TRANSFORM, ANIMGEN_CLASS_TRANSFORM_EX,
    ANIMGEN_CLASS_SHAKE,
};

// Properties a class may read: the IDs and their value sizes.
struct Prop {
  MDWord id;
  MDWord size;
};
const Prop kProps[] = {{2, 4},
                       {4, sizeof(MHandle)},
                       {5, 4},
                       {6, 4},
                       {7, 4},
                       {8, 4},
                       {9, 4},
                       {10, 4},
                       {11, sizeof(AnimGenObjDirection)},
                       {12, 12},
                       {13, 12},
                       {14, 4},
                       {21, 4},
                       {22, 4},
                       {23, 4},
                       {30, 8},
                       {31, 8},
                       {32, 8},
                       {34, 12},
                       {35, 12},
                       {36, 12},
                       {37, 16},
                       {38, 4},
                       {39, 20},
                       {45, 4}};

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckTrack(const AnimGen3DAnimation *a) {
  if (!a) return;
  Check(a->lListCount >= 0);
  for (MInt32 i = 0; i < a->lListCount; ++i) {
    const AnimGenMatrixList &l = a->pLists[i];
    for (MInt32 k = 0; k < l.lKeyCount; ++k) {
      Check(l.plKeyFrames[k] >= 0);
      if (k > 0) Check(l.plKeyFrames[k] >= l.plKeyFrames[k - 1]);
    }
  }
}

void Plan(Reader &r) {
  const AnimGenProjRect g = {r.F32(), r.F32(), r.F32(), r.F32()};
  ZoomPlan p;
  const MInt32 frames = 1 + (r.Byte() % 200);
  AnimGenBuildZoomPlan(g, r.F32(), r.F32(), r.F32(), r.F32(), frames, &p);
  Check(p.count >= 2 && p.count <= kZoomPlanMaxKeys);
  Check(p.keys[0].frame == 0.0f);
  for (MInt32 k = 1; k < p.count; ++k) {
    Check(p.keys[k].frame >= p.keys[k - 1].frame);
    Check(p.keys[k].frame <= static_cast<MFloat>(frames - 1));
  }
}

// The lattice on its own: vertices of any bit pattern, small sizes and orders (refused ones
// among them), moves of any control point, in the lattice or not, and the basis on raw values.
void Lattice(Reader &r) {
  AnimGenFFDVertex v[12];
  const MInt32 count = r.Byte() % 13;
  for (MInt32 i = 0; i < count; ++i)
    for (int a = 0; a < 3; ++a) v[i].afPos[a] = r.Tame() * 4;
  MInt32 dims[6];
  for (MInt32 &d : dims) d = static_cast<int8_t>(r.Byte()) % 12;
  AnimGenLattice lat;
  if (QVAG_CreateLattice(v, count, dims[0], dims[1], dims[2], dims[3], dims[4], dims[5], &lat) ==
      0) {
    QVAG_ComputeSTUs(v, count, &lat);
    const int moves = r.Byte() % 6;
    for (int m = 0; m < moves; ++m) {
      const MFloat d[3] = {r.Tame(), r.Tame(), r.Tame()};
      QVAG_FFD_Move(&lat, v, count, static_cast<int8_t>(r.Byte()) % 14,
                    static_cast<int8_t>(r.Byte()) % 14, static_cast<int8_t>(r.Byte()) % 14, d);
    }
    Check(QVAG_DestroyLattice(&lat) == 0 && !lat.pppPoints);
  }
  const MInt32 i = static_cast<int8_t>(r.Byte()), k = static_cast<int8_t>(r.Byte()) % 12;
  BSplineBase(i, k, k, r.F32(), static_cast<int8_t>(r.Byte()));
  CompKnot(static_cast<MInt32>(r.U32()), 0, static_cast<MInt32>(r.U32()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Reader r(data, size);
  Plan(r);
  MHandle cm = nullptr;
  if (QVCM_Create(nullptr, &cm) != 0) return 0;
  const MDWord cls = kClasses[r.Byte() % (sizeof(kClasses) / sizeof(kClasses[0]))];
  MVoid *gen = nullptr;
  if (ANIMGEN_CreateComponent(cm, cls, &gen) != 0 || !gen) {
    QVCM_Destroy(cm);
    return 0;
  }
  const AnimGenerator *t = *static_cast<AnimGenerator *const *>(gen);
  AnimGenInitInfo info{};
  info.hEngine = &g_engine;
  info.fnGetNode = GetNode;
  info.fnGetMatrix = GetMatrix;
  info.fnGetMesh = GetMesh;
  info.fnGetCamera = GetCamera;
  info.fnGetRenderScreenSize = GetRender;
  info.fnGetDefaultScreenSize = GetDefault;
  info.fnGetMaterialID = GetMaterialID;
  t->Init(gen, &info);
  MInt32 frames = 1 + r.Byte();
  t->SetProp(gen, 3, &frames, 4);

  g_screen =
      MRECT{static_cast<int8_t>(r.Byte()), static_cast<int8_t>(r.Byte()),
            static_cast<MInt32>(r.U32() % 2000) - 100, static_cast<MInt32>(r.U32() % 2000) - 100};
  Obj objs[3];
  const int count = r.Byte() % 4;
  for (int i = 0; i < count; ++i) {
    Obj &o = objs[i];
    o.world = S3DMOTIONDATA{1 + r.Tame(), 1 + r.Tame(), 1,        r.Tame() * 8, r.Tame() * 8,
                            r.Tame() * 8, r.Tame(),     r.Tame(), r.Tame()};
    o.node = MAnimObject{};
    o.node.transform = o.world;
    o.camera = S3DMOTIONDATA{1,        10 + r.Tame(), 1,        90 + r.Tame(), r.Tame(),
                             r.Tame(), r.Tame(),      r.Tame(), 10 + r.Tame()};
    o.cam = MAnimCamera{};
    o.cam.lProjectionType = r.Byte() & 1;
    o.cam.fFieldOfView = 1.0f + r.Tame() / 8;
    o.cam.fNear = 1 + r.Tame();
    const int verts = r.Byte() % 7;
    // Three to five components a vertex; bytes from 0x80 give one or two.
    const uint8_t cb = r.Byte();
    const int comps = cb < 0x80 ? 3 + cb % 3 : 1 + cb % 2;
    for (int v = 0; v < verts * comps; ++v) o.positions.push_back(r.Tame());
    o.mesh = MAnimMesh{};
    o.mesh.lVertexCount = verts;
    o.mesh.positions.lComponentCount = comps;
    o.mesh.positions.lStride = comps * 4;
    o.mesh.positions.pData = o.positions.empty() ? nullptr : o.positions.data();
    o.rect =
        MRECT{static_cast<int8_t>(r.Byte()), static_cast<int8_t>(r.Byte()),
              static_cast<MInt32>(r.U32() % 2000) - 100, static_cast<MInt32>(r.U32() % 2000) - 100};
    t->AddObj(gen, &o, static_cast<MInt32>(r.Byte() % 12) - 1);
  }
  // Properties: a handful of (ID, value) pairs.
  const int props = r.Byte() % 12;
  for (int i = 0; i < props; ++i) {
    const Prop &p = kProps[r.Byte() % (sizeof(kProps) / sizeof(kProps[0]))];
    uint8_t value[24] = {};
    if (p.id == 4) {
      const int which = r.Byte() % 4;
      MHandle h = which < count ? static_cast<MHandle>(&objs[which]) : nullptr;
      memcpy(value, &h, sizeof(h));
    } else if (p.id == 11) {
      AnimGenObjDirection d{count > 0 ? &objs[0] : nullptr, static_cast<MInt32>(r.Byte() % 12)};
      memcpy(value, &d, sizeof(d));
    } else if (p.id == 12 || p.id == 13 || p.id == 38) {
      // Counts and sizes stay small enough to allocate; negative and refused ones included.
      for (MDWord w = 0; w < p.size / 4; ++w) {
        const MInt32 n = static_cast<int8_t>(r.Byte()) % 12;
        memcpy(value + 4 * w, &n, 4);
      }
    } else if (p.id == 39) {
      // One step: a number that mostly names one, an end anywhere near the frames.
      const MDWord number = r.Byte() % 6;
      const MInt32 end = static_cast<int16_t>(r.U32() & 0xFFFF) % 300;
      const MFloat f[3] = {r.Tame(), r.Tame(), r.Tame() * 16};
      memcpy(value, &number, 4);
      memcpy(value + 4, &end, 4);
      memcpy(value + 8, f, 12);
    } else {
      for (MDWord b = 0; b < p.size; ++b) value[b] = r.Byte();
    }
    t->SetProp(gen, p.id, value, p.size);
  }
  // Generate twice, the second time after a change.
  for (int round = 0; round < 2; ++round) {
    AnimGen3DAnimation *a = nullptr;
    if (t->Get3DAnimation(gen, &a) == 0) CheckTrack(a);
    frames = 1 + r.Byte();
    t->SetProp(gen, 3, &frames, 4);
  }
  t->Destroy(gen);
  QVCM_Destroy(cm);
  Lattice(r);
  return 0;
}
